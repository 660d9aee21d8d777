#include "KeyRemoval.h"

#include <set>

#include "LanguageFile.h"

namespace translate {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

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
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    bool keep = true;
    if (!text.empty() && text.front() == '[') {
      std::string_view name = text.substr(1);
      if (const size_t close = name.rfind(']'); close != std::string_view::npos)
        name = name.substr(0, close);
      section = LanguageFile::NameKey(Trimmed(name));
      counting = seenSections.insert(section).second;
    } else if (counting && !text.empty() && text.front() != ';' && text.front() != '#') {
      if (const size_t equals = text.find('='); equals != std::string_view::npos) {
        const std::string_view key = Trimmed(text.substr(0, equals));
        keep = key.empty() || !doomed.count({section, LanguageFile::NameKey(key)});
      }
    }
    if (keep) out.append(line);
    at = next;
  }
  return out;
}

}  // namespace translate
