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
// The number of characters marked as accelerators (LanguageFile::ShowCaption): "&" not doubled
// and not ending the text ("&&" shows one "&").
int AcceleratorCount(std::string_view text);
// Whether a key holds a list in comma text: its property is Items or Lines.
bool IsListKey(std::string_view key);

}  // namespace translate
