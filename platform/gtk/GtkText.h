// Texts as GTK shows them: captions with their mnemonic, and the memo's lines.
#pragma once

#include <string>
#include <string_view>

namespace lexora::gtk {

// A caption as ShowCaption shows it, in GTK's notation: "_" before the first marked character
// (the mnemonic), "__" for a literal "_".
std::string MnemonicLabel(std::string_view caption);

// A caption shown without mnemonic: its text as ShowCaption shows it.
std::string PlainLabel(std::string_view caption);

// Bytes that are not UTF-8 replaced by U+FFFD, since GTK takes UTF-8 only.
std::string ValidUtf8(std::string_view text);

}  // namespace lexora::gtk
