// Removing keys from the text of a language file, keeping every other byte.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace translate {

// `bytes`, a language file, without the lines of `keys` (section, key): every key line of such
// a key in the first occurrence of its section, with its line break, goes; everything else stays
// byte for byte. Lines are found as TIniFile reads them (vcl/IniFiles.h), so the result reads as
// `bytes` does, less those keys. Names match without regard to ASCII letter case. With
// `dropEmptiedSections`, the header of a section that the removal leaves without any line but
// blank ones goes too (the result then lacks that section as well).
std::string WithoutKeys(std::string_view bytes,
                        const std::vector<std::pair<std::string, std::string>>& keys,
                        bool dropEmptiedSections = false);

// `bytes`, a language file, with `lines` (whole lines, each ended by "\n") put right before the
// header of the first occurrence of `section`, their line breaks made CRLF when that header's
// is; `bytes` with `lines` appended (after a line break, when its last line has none) when it
// has no such section.
std::string WithLinesBefore(std::string_view bytes, std::string_view section,
                            std::string_view lines);

}  // namespace translate
