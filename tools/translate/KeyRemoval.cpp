#include "KeyRemoval.h"

#include <set>

#include "IniLineWalk.h"
#include "LanguageFile.h"

namespace translate {

std::string WithoutKeys(std::string_view bytes,
                        const std::vector<std::pair<std::string, std::string>>& keys) {
  std::set<std::pair<std::string, std::string>> doomed;
  for (const auto& [section, key] : keys)
    doomed.emplace(LanguageFile::NameKey(section), LanguageFile::NameKey(key));
  std::string out;
  out.reserve(bytes.size());
  WalkIniLines(bytes, [&](const WalkedLine& line) {
    const bool gone =
        line.inFirstSection && line.read.Kind == TIniLine::TKind::Key && !line.read.Name.empty() &&
        doomed.count({LanguageFile::NameKey(line.section), LanguageFile::NameKey(line.read.Name)});
    if (!gone) out.append(line.whole);  // (the first line, with a BOM, is never a key's)
  });
  return out;
}

}  // namespace translate
