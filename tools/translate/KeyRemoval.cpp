/*
 * Both functions go through the bytes line by line, strip the line break only to classify the line
 * with ReadIniLine, and copy the original bytes, so what stays is not rewritten. WithoutKeys
 * copies each section header at once and cuts it out again at the section's end if the removal
 * emptied it. WithLinesBefore stops at the first matching header and otherwise appends.
 */
#include "KeyRemoval.h"

#include <set>

#include "LanguageFile.h"
#include "vcl/IniLines.h"

namespace translate {

std::string WithoutKeys(std::string_view bytes,
                        const std::vector<std::pair<std::string, std::string>>& keys,
                        bool dropEmptiedSections) {
  std::set<std::pair<std::string, std::string>> doomed;
  for (const auto& [section, key] : keys)
    doomed.emplace(LanguageFile::NameKey(section), LanguageFile::NameKey(key));
  std::string out;
  out.reserve(bytes.size());
  size_t at = 0;
  // Copied first, the BOM stays even when the first header is cut out.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    out.append(bytes.substr(0, 3));
    at = 3;
  }
  std::set<std::string> seenSections;
  std::string section;
  bool counting = false;  // inside the first occurrence of a section
  // The header of the section being read, while the removal may yet leave it empty: it is
  // written once a line of it other than a blank one stays, and left out when none does.
  size_t headerAt = std::string::npos;
  bool removedAny = false, keptAny = false;
  auto endSection = [&] {
    // A section that had no keys to begin with keeps its header, since nothing was removed from
    // it. Only the header line is cut: "[A]", "x=1" and a blank line, less x, leave the blank
    // line.
    if (dropEmptiedSections && headerAt != std::string::npos && removedAny && !keptAny) {
      const size_t headerEnd = out.find('\n', headerAt);
      out.erase(headerAt,
                headerEnd == std::string::npos ? std::string::npos : headerEnd + 1 - headerAt);
    }
    headerAt = std::string::npos;
    removedAny = keptAny = false;
  };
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
      endSection();
      section = LanguageFile::NameKey(read.Name);
      counting = seenSections.insert(section).second;
      if (counting) headerAt = out.size();
    } else {
      // Repeats of a doomed key go as well; if only its first line went, the next one would become
      // the first and be read in its place.
      if (counting && read.Kind == TIniLine::TKind::Key)
        keep = read.Name.empty() || !doomed.count({section, LanguageFile::NameKey(read.Name)});
      removedAny = removedAny || !keep;
      // A comment line counts as kept and so holds the header.
      keptAny = keptAny || (keep && !TrimIniBlanks(text).empty());
    }
    if (keep) out.append(line);
    at = next;
  }
  // No header follows the last section, so it is closed here.
  endSection();
  return out;
}

std::string WithLinesBefore(std::string_view bytes, std::string_view section,
                            std::string_view lines) {
  const std::string wanted = LanguageFile::NameKey(section);
  for (size_t at = 0; at < bytes.size();) {
    const size_t lineFeed = bytes.find('\n', at);
    const size_t next = lineFeed == std::string_view::npos ? bytes.size() : lineFeed + 1;
    std::string_view text = bytes.substr(at, next - at);
    const bool crlf = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
    if (at == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") {
      text.remove_prefix(3);
      // Past the BOM, which must stay the first bytes of the file.
      at += 3;
    }
    std::string_view content = text;
    if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    const TIniLine read = ReadIniLine(content);
    if (read.Kind == TIniLine::TKind::Section && LanguageFile::NameKey(read.Name) == wanted) {
      std::string inserted(lines);
      // Each search resumes behind the LF just handled: in "a", LF, "b", LF the first LF is at 1,
      // moves to 2 with the CR before it, and the search goes on at 3.
      if (crlf)
        for (size_t i = 0; (i = inserted.find('\n', i)) != std::string::npos; i += 2)
          inserted.insert(i, 1, '\r');
      return std::string(bytes.substr(0, at)) + inserted + std::string(bytes.substr(at));
    }
    at = next;
  }
  std::string out(bytes);
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out + std::string(lines);
}

}  // namespace translate
