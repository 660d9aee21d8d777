// Shared pieces of the lexora command-line tool: argument parsing, errors, progress and JSON.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/System.h"

namespace cli {

enum ExitCode { kSuccess = 0, kFindings = 1, kFailure = 2 };

// Bad usage: reported with the command's usage line, exit status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parsed arguments of one subcommand.
struct Args {
  std::vector<AnsiString> positional;
  std::map<AnsiString, AnsiString> values;  // options that take a value
  std::set<AnsiString> flags;               // options without a value
  bool help = false;

  bool Has(const AnsiString& flag) const { return flags.count(flag) != 0; }
  // The option's value, or `fallback` when it was not given.
  AnsiString Value(const AnsiString& option, const AnsiString& fallback = "") const;
  bool HasValue(const AnsiString& option) const { return values.count(option) != 0; }
};

// Parses `argv` (the words after the subcommand). `valued` lists the options that take a value
// ("-o", "--dir"), given as the next word or, for a long option, after "=" ("--dir=lang");
// `flags` the others. "--help" and "-h" set `help`; "--" ends the options. Raises UsageError
// for an unknown option, a missing value, or a value given to a flag.
Args Parse(const std::vector<AnsiString>& argv, const std::set<AnsiString>& valued,
           const std::set<AnsiString>& flags);

// A subcommand of the tool.
struct Command {
  const char* name;
  const char* usage;    // the usage line after "lexora "
  const char* summary;  // one line for the command list
  const char* details;  // the rest of its --help text
  std::function<int(const Args&)> run;
  std::set<AnsiString> valued;
  std::set<AnsiString> flags;
};

// Prints "lexora: <message>" to standard error. Messages of the platform already name the file
// and line ("<file>:<line>: <what>").
void PrintError(const std::string& message);

// A folder argument as a language folder: with a trailing "/" added when it has none.
AnsiString AsFolder(AnsiString folder);

// Inputs named on the command line must be there: these raise EInOutError "<path>: <reason>"
// unless `path` names a regular file that can be opened for reading (a folder is refused with
// EISDIR, a device or a pipe as "not a regular file"), or, for RequireFolder, a folder that can
// be listed.
void RequireReadableFile(const AnsiString& path);
void RequireFolder(const AnsiString& folder);

// Shows "label n/total" on standard error, only when it is a terminal and the work has run for
// more than a second; the line is cleared when the progress ends.
class Progress {
 public:
  Progress(std::string label, size_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void Step();

 private:
  std::string label_;
  size_t total_;
  size_t done_ = 0;
  bool terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

// How JSON output (written with lexora::JsonWriter, vcl/JsonWriter.h) shows bytes, for the help
// of the commands that write it.
inline constexpr char kJsonBytes[] =
    "Names and texts are JSON strings; a byte that is not part of a UTF-8 character\n"
    "appears as the character of the same number (\\u0080 to \\u00ff, its Latin-1 reading).\n";

// `text` fit to show on a terminal: each control byte (except line feed and tab), DEL, each
// C1 control character (U+0080 to U+009F) and each byte that is not part of a well-formed
// UTF-8 character is shown as \xHH, so that a file cannot send escape sequences to it.
std::string EscapedForTerminal(std::string_view text);

// Makes std::cout and std::cerr write to standard output and standard error themselves, each
// showing what it writes as EscapedForTerminal does when it writes to a terminal, and
// remembering why a write failed.
void SetUpStandardStreams();

// Writes out what std::cout holds. False, with "lexora: standard output: <reason>" printed,
// when anything written to it was lost.
bool FlushStandardOutput();

}  // namespace cli
