#include "KeyRemoval.h"

#include <set>

#include "LanguageFile.h"
#include "vcl/IniLines.h"

namespace translate {

std::string WithoutKeys(std::string_view bytes,
                        const std::vector<std::pair<std::string, std::string>>& keys) {
  std::set<std::pair<std::string, std::string>> doomed;
  for (const auto& [section, key] : keys)
    doomed.emplace(LanguageFile::NameKey(section), LanguageFile::NameKey(key));
  std::string out;
  out.reserve(bytes.size());
  size_t at = 0;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    out.append(bytes.substr(0, 3));
    at = 3;
  }
  std::set<std::string> seenSections;
  std::string section;
  bool counting = false;  // inside the first occurrence of a section
  while (at < bytes.size()) {
    const size_t lineFeed = bytes.find('\n', at);
    const size_t next = lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1;
    const std::string_view line = bytes.substr(at, next - at);
    std::string_view text = line;
    if (lineFeed != std::string_view::npos) {
      text.remove_suffix(1);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    }
    const TIniLine read = ReadIniLine(text);
    bool keep = true;
    if (read.Kind == TIniLine::TKind::Section) {
      section = LanguageFile::NameKey(read.Name);
      counting = seenSections.insert(section).second;
    } else if (counting && read.Kind == TIniLine::TKind::Key) {
      keep = read.Name.empty() || !doomed.count({section, LanguageFile::NameKey(read.Name)});
    }
    if (keep) out.append(line);
    at = next;
  }
  return out;
}

}  // namespace translate
