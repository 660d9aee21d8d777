#include "Cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "Utf8.h"
#include "vcl/FileSystem.h"

namespace cli {

AnsiString Args::Value(const AnsiString& option, const AnsiString& fallback) const {
  auto it = values.find(option);
  return it == values.end() ? fallback : it->second;
}

namespace {

// "--name=value" as its two parts; nothing for any other word.
bool SplitLongOption(const AnsiString& word, AnsiString& name, AnsiString& value) {
  size_t equals = word.find('=');
  if (word.compare(0, 2, "--") != 0 || equals == std::string::npos) return false;
  name = word.substr(0, equals);
  value = word.substr(equals + 1);
  return true;
}

}  // namespace

Args Parse(const std::vector<AnsiString>& argv, const std::set<AnsiString>& valued,
           const std::set<AnsiString>& flags) {
  Args args;
  bool optionsEnded = false;
  for (size_t i = 0; i < argv.size(); ++i) {
    const AnsiString& word = argv[i];
    AnsiString name, value;
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      args.positional.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "--help" || word == "-h") {
      args.help = true;
    } else if (SplitLongOption(word, name, value)) {
      if (flags.count(name)) throw UsageError("option " + name + " takes no value");
      if (!valued.count(name)) throw UsageError("unknown option " + name);
      args.values[name] = value;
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

void RequireReadableFile(const AnsiString& path) {
  lexora::FileOps& ops = lexora::CurrentFileOps();
  // Non-blocking, so that opening a pipe nobody writes to does not wait.
  int fd = lexora::RetryingEintr(
      [&] { return ops.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0); });
  if (fd < 0) lexora::ThrowInOutError(path, errno);
  struct stat info;
  int error = ops.Fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  ops.Close(fd);
  if (error) lexora::ThrowInOutError(path, error);
}

void RequireFolder(const AnsiString& folder) {
  lexora::FolderListing listing = lexora::ListFolder(folder);
  if (listing.error) lexora::ThrowInOutError(folder, listing.error);
}

Progress::Progress(std::string label, size_t total)
    : label_(std::move(label)),
      total_(total),
      terminal_(isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()) {}

// Progress goes to stderr's own stream, past the escaping of std::cerr: its control
// sequences are the tool's own.
Progress::~Progress() {
  if (shown_) std::fputs("\r\033[K", stderr), std::fflush(stderr);
}

void Progress::Step() {
  ++done_;
  if (!terminal_) return;
  if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
  shown_ = true;
  std::fprintf(stderr, "\r%s %zu/%zu", label_.c_str(), done_, total_);
  std::fflush(stderr);
}

namespace {

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, format, value);
  out += buffer;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = Utf8CharLength(text, i);
    if (length > 1) {
      out.append(text, i, length);
      i += length;
      continue;
    }
    ++i;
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
        if (c < 0x20 || length == 0)
          AppendEscape(out, "\\u%04x", c);
        else
          out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string EscapedForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = Utf8CharLength(text, i);
    bool c1Control = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length == 0 || c1Control || (length == 1 && (c < 0x20 || c == 0x7F) && c != '\n' &&
                                     c != '\t')) {
      for (size_t k = 0; k < (length ? length : 1); ++k)
        AppendEscape(out, "\\x%02x", static_cast<unsigned char>(text[i + k]));
    } else {
      out.append(text.substr(i, length));
    }
    i += length ? length : 1;
  }
  return out;
}

namespace {

// Passes what is written on to `inner` as EscapedForTerminal shows it, a line at a time, so
// that no character is cut in two.
class EscapingBuffer : public std::streambuf {
 public:
  explicit EscapingBuffer(std::streambuf* inner) : inner_(inner) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? 0 : c;
    pending_ += traits_type::to_char_type(c);
    if (c == '\n' && !PassOn(pending_.size())) return traits_type::eof();
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<size_t>(count));
    size_t lineEnd = pending_.rfind('\n');
    if (lineEnd != std::string::npos && !PassOn(lineEnd + 1)) return 0;
    return count;
  }
  int sync() override { return PassOn(pending_.size()) && inner_->pubsync() == 0 ? 0 : -1; }

 private:
  bool PassOn(size_t count) {
    std::string shown = EscapedForTerminal(std::string_view(pending_).substr(0, count));
    pending_.erase(0, count);
    return inner_->sputn(shown.data(), static_cast<std::streamsize>(shown.size())) ==
           static_cast<std::streamsize>(shown.size());
  }

  std::streambuf* inner_;
  std::string pending_;
};

void EscapeIfTerminal(std::ostream& stream, int fd) {
  if (!isatty(fd)) return;
  // Never freed: the streams are flushed at the very end of the process.
  stream.rdbuf(new EscapingBuffer(stream.rdbuf()));
}

}  // namespace

void EscapeOutputToTerminals() {
  EscapeIfTerminal(std::cout, STDOUT_FILENO);
  EscapeIfTerminal(std::cerr, STDERR_FILENO);
}

bool FlushStandardOutput() {
  std::cout.flush();
  errno = 0;
  bool flushed = std::fflush(stdout) == 0;
  int error = errno;
  if (flushed && std::cout && !std::ferror(stdout)) return true;
  PrintError(std::string("standard output: ") + std::strerror(error ? error : EIO));
  return false;
}

}  // namespace cli
