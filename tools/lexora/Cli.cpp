/*
 * Parses a command's words, checks the inputs they name, and carries what the tool prints. Parse
 * fills an Args and throws UsageError on words it cannot place; Value looks up the result.
 * SetUpStandardStreams must come before any output that needs escaping or failure tracking: it
 * gives std::cout and std::cerr an OutputBuffer each, and FlushStandardOutput later asks the one
 * of std::cout for its first error. Progress bypasses those buffers and draws through C stdio.
 */
#include "Cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "vcl/FileSystem.h"
#include "vcl/Utf8.h"

namespace cli {

AnsiString Args::Value(const AnsiString& option, const AnsiString& fallback) const {
  auto it = values.find(option);
  return it == values.end() ? fallback : it->second;
}

namespace {

// "--name=value" as its two parts; nothing for any other word.
bool SplitLongOption(const AnsiString& word, AnsiString& name, AnsiString& value) {
  // Splits at the first "=", so "--dir=a=b" gives "--dir" and "a=b", and "--dir=" gives an empty
  // value that still counts as given.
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
    // A lone "-" is a positional word, and so is everything after "--", even a word that starts
    // with "-".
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
      // The next word is taken whatever it looks like: "-o --json" gives -o the value "--json". A
      // repeated option keeps its last value.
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
  // An empty folder stays empty, since a lone "/" would name the root folder.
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
  // Closing may change errno, so the error of Fstat is kept first; the throws come after the
  // descriptor is released.
  int error = ops.Fstat(fd, &info) != 0 ? errno : 0;
  ops.Close(fd);
  if (error) lexora::ThrowInOutError(path, error);
  // Opening a folder read-only succeeds, so folders have to be refused here by type.
  if (S_ISDIR(info.st_mode)) lexora::ThrowInOutError(path, EISDIR);
  if (!S_ISREG(info.st_mode))
    throw EInOutError(lexora::ReadFailureMessage(path, {lexora::ReadStatus::NotAFile, EINVAL, {}}));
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
  // Work that ends within the first second draws nothing; once a line is shown, each step redraws
  // it.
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

std::string EscapedForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = lexora::Utf8CharLength(text, i);
    // U+0080 to U+009F are encoded as C2 80 to C2 9F, so the second byte decides. U+009B is shown
    // as \xc2\x9b.
    bool c1Control = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length == 0 || c1Control ||
        (length == 1 && (c < 0x20 || c == 0x7F) && c != '\n' && c != '\t')) {
      // A length of 0 marks a byte outside any character; it is shown alone and the scan goes on
      // with the next byte.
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

// Writes what the stream is given to a descriptor, through a buffer, shown as
// EscapedForTerminal shows it when `escape` is set (then a line at a time, so that no character
// is cut in two). Remembers why the first write failed.
class OutputBuffer : public std::streambuf {
 public:
  OutputBuffer(int fd, bool escape) : fd_(fd), escape_(escape) {}
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? 0 : c;
    char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<size_t>(count));
    bool passed = true;
    if (escape_) {
      // What is pending before this text holds no line break: each was passed on at once.
      size_t lineEnd = std::string_view(text, static_cast<size_t>(count)).rfind('\n');
      // With "x" pending, "ab\ncd" passes on 6 - 5 + 2 + 1 = 4 bytes, "xab\n", and "cd" waits for
      // its line break or a sync.
      if (lineEnd != std::string_view::npos)
        passed = PassOn(pending_.size() - static_cast<size_t>(count) + lineEnd + 1);
    } else if (pending_.size() >= kBufferSize) {
      passed = PassOn(pending_.size());
    }
    return passed ? count : 0;
  }
  int sync() override { return PassOn(pending_.size()) ? 0 : -1; }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;

  // Sends the first `count` pending bytes. They are dropped even when the write fails, so that
  // lost output does not pile up, and after the first error nothing more is written.
  bool PassOn(size_t count) {
    std::string_view part = std::string_view(pending_).substr(0, count);
    std::string escaped = escape_ ? EscapedForTerminal(part) : std::string();
    if (escape_) part = escaped;
    bool written = error_ == 0 && lexora::WriteFully(fd_, part.data(), part.size());
    if (!written && error_ == 0) error_ = errno;
    pending_.erase(0, count);
    return written;
  }

  int fd_;
  bool escape_;
  int error_ = 0;
  std::string pending_;
};

// Never freed: the streams are flushed at the very end of the process.
OutputBuffer* standardOutput = nullptr;

OutputBuffer* Install(std::ostream& stream, int fd) {
  auto* buffer = new OutputBuffer(fd, isatty(fd) != 0);
  stream.rdbuf(buffer);
  return buffer;
}

}  // namespace

void SetUpStandardStreams() {
  standardOutput = Install(std::cout, STDOUT_FILENO);
  // std::cerr has unitbuf set by default, so its text is synced out after each insertion, line
  // break or not.
  Install(std::cerr, STDERR_FILENO);
}

bool FlushStandardOutput() {
  std::cout.flush();
  // Without SetUpStandardStreams there is no buffer to ask, and the result is true.
  if (!standardOutput || (std::cout && standardOutput->Error() == 0)) return true;
  int error = standardOutput->Error();
  // EIO stands in when the stream failed without the buffer having noted an errno.
  PrintError(std::string("standard output: ") + std::strerror(error ? error : EIO));
  return false;
}

}  // namespace cli
