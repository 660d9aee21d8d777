// The forms of the base's plural messages as a translation needs them.
//
// The base holds each plural message in its own language's forms ("Notes[0]", "Notes[1]" for
// English); a translation holds it in the forms of its own plural rule ("Notes[0]" to
// "Notes[2]" for Russian). Checks and updates compare the translation's form k with the base's
// form k, or with the base's last form where the base has fewer forms.
#pragma once

#include <string_view>
#include <vector>

#include "vcl/System.h"

namespace translate {

// One key a translation needs, and the base key whose text it answers to.
struct NeededKey {
  AnsiString key;
  size_t from = 0;  // index into the base's keys
  // Of a form of a plural message: the form's index in the translation (-1 for any other key),
  // and the indexes of the base's own first and last forms of the message (a PO file's msgid
  // and msgid_plural).
  int form = -1;
  size_t baseFirst = 0, baseLast = 0;
};

// The keys of the base's section `section` (given in file order) as a translation with
// `formCount` plural forms needs them, in the base's order: in the Messages section, the forms
// of a plural message (keys "Id[k]", LanguageFile::ReadPluralFormKey) become "Id[0]" to
// "Id[formCount - 1]" at the place of its first form, one after the other; every other key stays
// as it is.
std::vector<NeededKey> KeysNeededBy(std::string_view section,
                                    const std::vector<std::string_view>& baseKeys, int formCount);

}  // namespace translate
