#include "Cli.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace cli {

AnsiString Args::Value(const AnsiString& option, const AnsiString& fallback) const {
  auto it = values.find(option);
  return it == values.end() ? fallback : it->second;
}

Args Parse(const std::vector<AnsiString>& argv, const std::set<AnsiString>& valued,
           const std::set<AnsiString>& flags) {
  Args args;
  bool optionsEnded = false;
  for (size_t i = 0; i < argv.size(); ++i) {
    const AnsiString& word = argv[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      args.positional.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "--help" || word == "-h") {
      args.help = true;
    } else if (valued.count(word)) {
      if (i + 1 == argv.size()) throw UsageError("option " + word + " needs a value");
      args.values[word] = argv[++i];
    } else if (flags.count(word)) {
      args.flags.insert(word);
    } else {
      throw UsageError("unknown option " + word);
    }
  }
  return args;
}

void PrintError(const std::string& message) {
  std::cerr << "lexora: " << message << "\n";
}

AnsiString AsFolder(AnsiString folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

Progress::Progress(std::string label, size_t total)
    : label_(std::move(label)),
      total_(total),
      terminal_(isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() {
  if (shown_) std::cerr << "\r\033[K" << std::flush;
}

void Progress::Step() {
  ++done_;
  if (!terminal_) return;
  if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
  shown_ = true;
  std::cerr << "\r" << label_ << " " << done_ << "/" << total_ << std::flush;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace cli
