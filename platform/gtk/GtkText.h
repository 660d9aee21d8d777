// Texts as GTK shows them: captions with their mnemonic, and the memo's lines.
#pragma once

#include <string>
#include <string_view>

namespace lexora::gtk {

// A caption whose "&" marks the mnemonic ("&&" a literal "&") in GTK's notation, where "_"
// marks it and "__" is a literal "_". A lone "&" at the end stays a literal "&".
std::string MnemonicLabel(std::string_view caption);

// A caption shown without mnemonic: every "&" that marks one dropped, "&&" shown as "&".
std::string PlainLabel(std::string_view caption);

// Bytes that are not UTF-8 replaced by U+FFFD, since GTK takes UTF-8 only.
std::string ValidUtf8(std::string_view text);

}  // namespace lexora::gtk
