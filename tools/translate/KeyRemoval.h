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
// `bytes` does, less those keys. Names match without regard to ASCII letter case.
std::string WithoutKeys(std::string_view bytes,
                        const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace translate
