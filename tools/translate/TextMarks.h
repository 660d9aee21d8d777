// What a translation must keep of its base text: format placeholders, "&" accelerator marks
// and the items of a list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace translate {

// The length of the format placeholder at `at` ("%s", "%d", "%1:s", "%-8.2f"), or 0 when none
// starts there. "%%" is no placeholder.
size_t PlaceholderLength(std::string_view text, size_t at);
// The placeholders of a text, sorted.
std::vector<std::string> Placeholders(std::string_view text);
// How gettext tools are to check a text's placeholders: as Object Pascal format strings (the
// placeholders PlaceholderLength knows are theirs), or not at all.
enum class FormatMark {
  None,                  // no "%" but in "%%": nothing to check
  ObjectPascalFormat,    // placeholders, and every other "%" doubled: "object-pascal-format"
  NoObjectPascalFormat,  // a "%" that begins no placeholder ("100% done"):
                         // "no-object-pascal-format"
};
FormatMark FormatMarkOf(std::string_view text);
// The gettext flag of a mark: "object-pascal-format", "no-object-pascal-format", or "".
const char* FormatFlag(FormatMark mark);

// The number of characters marked as accelerators (LanguageFile::ShowCaption): "&" not doubled
// and not ending the text ("&&" shows one "&").
int AcceleratorCount(std::string_view text);
// Whether a key holds a list in comma text: its property is Items or Lines.
bool IsListKey(std::string_view key);

}  // namespace translate
