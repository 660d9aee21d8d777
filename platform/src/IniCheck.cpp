/*
 * Lists what is wrong with an INI file as "path:line: message" strings and changes nothing. The
 * file is read whole and walked line by line, with one flag telling whether a section header has
 * been met. A line can yield two or three problems, and an unreadable file yields just the read
 * error.
 */
#include "vcl/IniCheck.h"

#include <string_view>

#include "vcl/FileSystem.h"

namespace {

bool IsUtf8(std::string_view s) {
  // The high bits of a lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes, and the
  // second must look like 10xxxxxx. A sequence cut off by the end of the line fails.
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t length = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (length == 0 || i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += length;
  }
  return true;
}

std::string_view WithoutLeadingBlanks(std::string_view line) {
  const size_t start = line.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

}  // namespace

std::vector<AnsiString> IniFileProblems(const AnsiString& path) {
  std::vector<AnsiString> problems;
  const lexora::FileContents file = lexora::ReadWholeFile(path);
  if (file.status != lexora::ReadStatus::Ok) {
    problems.push_back(lexora::InOutMessage(path, file.error));
    return problems;
  }
  std::string_view text = file.bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool inSection = false;
  int number = 0;
  for (size_t start = 0; start < text.size();) {
    ++number;
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const AnsiString where = path + ":" + std::to_string(number) + ": ";
    const std::string_view content = WithoutLeadingBlanks(line);
    if (!IsUtf8(line)) problems.push_back(where + "not UTF-8");
    if (content.starts_with('[')) {
      inSection = true;
    } else if (!content.empty() && content[0] != ';' && content[0] != '#') {
      if (content.find('=') == std::string_view::npos)
        problems.push_back(where + "not a section, a key or a comment");
      else if (!inSection)
        problems.push_back(where + "a key before the first section");
    }
    // Text that ends in a line break leaves start at text.size(), so the loop ends without coming
    // here; so does an empty file.
    if (end == std::string_view::npos) {
      problems.push_back(where + "the last line has no line break (the file may be half written)");
      break;
    }
    start = end + 1;
  }
  return problems;
}
