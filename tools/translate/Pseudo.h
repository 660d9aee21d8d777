// A pseudo-translation of a base language file, for testing layouts before any translator is
// involved: each text is accented, lengthened and bracketed, so that a form shows at a glance
// which controls are too small for a longer language and which texts do not come from the
// language file at all (they are shown without brackets).
#pragma once

#include <string_view>

#include "vcl/System.h"

namespace translate {

struct PseudoOptions {
  int expandPercent = 35;    // padding added, in percent of the text's characters
  bool rightToLeft = false;  // a right-to-left pseudo-language (below)
};

// The pseudo-translation of one text: every ASCII letter accented ("Open" -> "Öþéñ") except
// the one an "&" marks as accelerator, placeholders ("%s", "%1:d") and "&" marks kept as they
// are, padding of "·" added for expandPercent of the text's characters (rounded), and the whole
// between "[" and "]", blanks at either end left outside (they are part of the layout). A text
// with no letter outside its placeholders ("-", "...", "%d") is kept as it is: a menu separator
// must stay "-".
// Right to left, the bracketed text is put between RIGHT-TO-LEFT OVERRIDE (U+202E) and POP
// DIRECTIONAL FORMATTING (U+202C), so that the bidirectional algorithm shows it reversed as a
// right-to-left language runs, and each placeholder between LEFT-TO-RIGHT OVERRIDE (U+202D) and
// U+202C, so that it still reads as written; the marks are invisible and neither letters nor
// placeholders.
AnsiString PseudoText(std::string_view text, const PseudoOptions& options = {});

// The pseudo-translation of the value of `key`: a list (Items, Lines) has each of its items
// transformed and is encoded as comma text again; any other value is one text.
AnsiString PseudoValue(std::string_view key, std::string_view value,
                       const PseudoOptions& options = {});

// Writes the pseudo-translation of the base at `basePath` to `outPath`, replacing the file at
// once (crash-safe): display name "Pseudo (<the base's name>)", locale "qps-ploc" (right to
// left: "Pseudo right to left (<name>)", locale "qps-plocm" and RightToLeft=1), the base's
// plural rule (as Plural-Forms= where the pseudo-locale's rule, n != 1, differs from it), every
// section and key of the base in the base's order (a plural message in the base's own forms),
// each value as PseudoValue makes it, no translation state. Raises EInOutError "<path>: <reason>"
// when the base cannot be read or the file cannot be written, and when `outPath` names the base
// file itself.
void WritePseudoLanguage(const AnsiString& basePath, const AnsiString& outPath,
                         const PseudoOptions& options = {});

}  // namespace translate
