/*
 * Scans texts for the marks a translation has to preserve. PlaceholderLength is the one parser of
 * "%" sequences here; Placeholders and FormatMarkOf step through a text with it, jumping over each
 * match and each "%%". Accelerators are counted by LanguageFile::ShowCaption, and list keys are
 * told by their suffix.
 */
#include "TextMarks.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "LanguageFile.h"

namespace translate {

size_t PlaceholderLength(std::string_view text, size_t at) {
  if (at >= text.size() || text[at] != '%') return 0;
  size_t j = at + 1;
  auto digits = [&] {
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
  };
  const size_t indexStart = j;
  digits();
  // Digits are an argument index only before a colon; in "%8d" the scan goes back and reads the 8
  // as width.
  if (j < text.size() && text[j] == ':' && j > indexStart)
    ++j;  // "%1:s"
  else
    j = indexStart;
  if (j < text.size() && text[j] == '-') ++j;
  digits();
  if (j < text.size() && text[j] == '.') {
    ++j;
    digits();
  }
  // strchr also matches the terminating zero, so a zero byte in the text is ruled out first.
  if (j < text.size() && text[j] != '\0' && std::strchr("sdfxXeEgGnmpuc", text[j]))
    return j - at + 1;
  return 0;
}

std::vector<std::string> Placeholders(std::string_view text) {
  std::vector<std::string> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    if (const size_t length = PlaceholderLength(text, i)) {
      found.emplace_back(text.substr(i, length));
      i += length - 1;
    }
  }
  // Two texts with the same placeholders in a different order thus give equal lists.
  std::sort(found.begin(), found.end());
  return found;
}

FormatMark FormatMarkOf(std::string_view text) {
  bool placeholders = false;
  for (size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 1)) {
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
    } else if (const size_t length = PlaceholderLength(text, i)) {
      placeholders = true;
      i += length - 1;
    } else {
      // One stray "%" decides for the whole text, even after valid placeholders.
      return FormatMark::NoObjectPascalFormat;
    }
  }
  return placeholders ? FormatMark::ObjectPascalFormat : FormatMark::None;
}

const char* FormatFlag(FormatMark mark) {
  switch (mark) {
    case FormatMark::ObjectPascalFormat:
      return "object-pascal-format";
    case FormatMark::NoObjectPascalFormat:
      return "no-object-pascal-format";
    case FormatMark::None:
      break;
  }
  return "";
}

int AcceleratorCount(std::string_view text) {
  // Most texts have no "&": they are counted without building the caption as shown.
  if (text.find('&') == std::string_view::npos) return 0;
  return LanguageFile::ShowCaption(text).Marks;
}

bool IsListKey(std::string_view key) {
  auto endsWith = [&](std::string_view suffix) {
    // Without this the subtraction below would wrap for a short key and substr would throw.
    if (key.size() < suffix.size()) return false;
    return SameText(key.substr(key.size() - suffix.size()), suffix);
  };
  return endsWith(".items") || endsWith(".lines");
}

}  // namespace translate
