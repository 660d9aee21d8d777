#include "LanguageLines.h"

#include <algorithm>
#include <cstdio>

#include "EntryIndex.h"
#include "LanguageFile.h"
#include "vcl/IniLines.h"
#include "vcl/Utf8.h"

namespace cli {

namespace {

std::string Hex(unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", byte);
  return buffer;
}

// "UTF-16LE" or "UTF-16BE" when the file starts like UTF-16 text (a byte-order mark, or an
// ASCII character with a zero byte beside it), else "".
std::string Utf16Form(std::string_view bytes) {
  if (bytes.size() < 2) return "";
  auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  // Without a mark the first two bytes of plain text decide: "[" stored as 5B 00 gives UTF-16LE,
  // as 00 5B UTF-16BE. Two zero bytes match neither.
  if ((b0 == 0xFF && b1 == 0xFE) || (b0 != 0 && b0 < 0x80 && b1 == 0)) return "UTF-16LE";
  if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 != 0 && b1 < 0x80)) return "UTF-16BE";
  return "";
}

class Scanner {
 public:
  // Passes each section's keys to `section` when given one, else keeps them all in `result`.
  Scanner(const AnsiString& file, LanguageLines& result, const SectionKeys* section = nullptr)
      : file_(file), result_(result), onSection_(section) {}

  void Line(std::string_view line, int number) {
    number_ = number;
    CheckEncoding(line);
    const TIniLine read = ReadIniLine(line);
    if (read.Kind == TIniLine::TKind::Section) SectionLine(read.Name);
    if (read.Kind == TIniLine::TKind::Key) KeyLine(read.Name, read.Value);
  }

  void Finish() {
    ReportIgnoredKeys();
    PassSection();
  }

 private:
  void Add(const AnsiString& section, const AnsiString& key, const char* kind,
           std::string message) {
    result_.findings.push_back({file_, number_, section, key, kind, std::move(message)});
  }

  void CheckEncoding(std::string_view line) {
    size_t bad = lexora::FirstInvalidUtf8Byte(line);
    if (bad == std::string_view::npos) return;
    Add("", "", "encoding",
        "byte " + Hex(static_cast<unsigned char>(line[bad])) + " at column " +
            std::to_string(bad + 1) +
            " is not UTF-8: the line is read as its bytes stand; save the file as UTF-8");
  }

  void SectionLine(std::string_view name) {
    ReportIgnoredKeys();
    PassSection();
    section_ = name;
    sections_.push_back({section_, "", "", number_});
    const Name* first = sectionIndex_.Add(sections_, sections_.size() - 1);
    if (first) sections_.pop_back();
    keyIndex_.Clear();  // a section's keys are all seen before the next section begins
    inSection_ = true;
    ignoring_ = first != nullptr;
    ignoredKeys_ = 0;
    ignoredFrom_ = number_;
    firstLine_ = first ? first->line : number_;
  }

  void KeyLine(std::string_view key, std::string_view value) {
    if (key.empty()) return;
    if (!inSection_) {
      Add("", AnsiString(key), "outside-section",
          "a key line before the first section line is ignored");
      return;
    }
    if (ignoring_) {
      ++ignoredKeys_;
      return;
    }
    std::vector<Name>& keys = result_.keys;
    keys.push_back({section_, key, value, number_});
    const Name* first = keyIndex_.Add(keys, keys.size() - 1);
    if (!first) return;
    const int firstLine = first->line;
    keys.pop_back();
    Add(AnsiString(section_), AnsiString(key), "duplicate-key",
        "given again; this line is ignored, the key's line " + std::to_string(firstLine) +
            " counts");
  }

  // Hands the keys of the section that ends on, when they are passed a section at a time. The
  // key index goes with them: it is cleared at each section line.
  void PassSection() {
    if (!onSection_ || result_.keys.empty()) return;
    (*onSection_)(result_.keys);
    result_.keys.clear();
  }

  // The finding of a section given again, once its ignored keys are counted.
  void ReportIgnoredKeys() {
    if (!ignoring_) return;
    int line = number_;
    // Add uses number_, but this runs at the next section line or the end of the file; number_
    // goes back to the repeated section's own line for the finding and is restored after it.
    number_ = ignoredFrom_;
    Add(AnsiString(section_), "", "duplicate-section",
        "[" + AnsiString(section_) + "] given again; " +
            (ignoredKeys_ == 1 ? std::string("the key") : std::to_string(ignoredKeys_) + " keys") +
            " under this line " + (ignoredKeys_ == 1 ? "is" : "are") +
            " ignored, the section's line " + std::to_string(firstLine_) + " counts");
    number_ = line;
    ignoring_ = false;
  }

  const AnsiString& file_;
  LanguageLines& result_;
  const SectionKeys* onSection_;
  int number_ = 0;
  using Name = LanguageEntries::Entry;
  std::string_view section_;
  std::vector<Name> sections_;  // the first line of each section, its key empty
  EntryIndex<Name> sectionIndex_;
  EntryIndex<Name> keyIndex_;  // the keys of the current section
  bool inSection_ = false;
  bool ignoring_ = false;  // under a later line of a section already seen
  int ignoredKeys_ = 0;
  int ignoredFrom_ = 0;
  int firstLine_ = 0;
};

}  // namespace

namespace {

// The scan of ScanLanguageLines, with each section's keys passed to `section` when it is given.
LanguageLines Scan(const AnsiString& file, std::string_view bytes, const SectionKeys* section) {
  LanguageLines result;
  const std::string form = Utf16Form(bytes);
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (!section)
    result.keys.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  Scanner scanner(file, result, section);
  int number = 0;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    std::string_view line = bytes.substr(start, end == std::string_view::npos ? end : end - start);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    scanner.Line(line, ++number);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  scanner.Finish();
  if (!form.empty()) {
    // The keys stay as the reader finds them; what the lines say is garbage and not reported.
    result.findings = {
        {file, 1, "", "", "encoding",
         "the file is " + form + " text, which is read as garbage; save it as UTF-8"}};
    return result;
  }
  std::stable_sort(result.findings.begin(), result.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return result;
}

}  // namespace

LanguageLines ScanLanguageLines(const AnsiString& file, std::string_view bytes) {
  return Scan(file, bytes, nullptr);
}

std::vector<Finding> ScanLanguageSections(const AnsiString& file, std::string_view bytes,
                                          const SectionKeys& section) {
  return Scan(file, bytes, &section).findings;
}

}  // namespace cli
