// Which translations of obsolete keys an update carries to the keys new in the base.
//
// A form or a component the base renames leaves a translation with keys the base no longer has
// (obsolete) beside keys it lacks (new), holding the same texts. The value of an obsolete key is
// carried to a new key when the base text recorded for it in [Translation state]
// (TranslationState.h) is the new key's base text and that base text pairs exactly one obsolete
// key with exactly one new key:
//  - An obsolete key is a candidate when it has a value and a record made for that value. One
//    without a record, or whose value was edited after its record was made, is not: which base
//    text its value answers to is unknown.
//  - A new key is one an update adds: the translation lacks it and no file of its fallback chain
//    gives it. A key the translation holds, even with an empty value, is left to the translator.
//  - Texts are compared byte for byte, with the two readings the state keeps elsewhere too: a
//    list (Items, Lines) pairs only with a list, its items compared however its comma text is
//    written; a plural form "Id[k]" of Messages pairs only with form k of another plural
//    message, so that each form of a renamed message finds its own.
//  - Sections and key names play no part: the keys of a renamed form go to its new section.
//  - A base text with several candidates on either side (two obsolete keys with it, or two new
//    keys) carries nothing; each of its new keys is told how many there were.
#pragma once

#include <vector>

#include "TranslationState.h"

namespace translate {

// What is carried to one key.
struct Carry {
  const KeyState* from = nullptr;  // the obsolete key whose value is carried, when one is
  // When nothing is carried for a tie: the candidates of the base text on either side.
  size_t obsoleteKeys = 0, newKeys = 0;
  bool Tied() const { return obsoleteKeys > 1 || newKeys > 1; }
};

// Whether the value of `key` can be carried to a new key: it is obsolete, and a candidate as
// above.
bool CanBeCarried(const KeyState& key);

// For each key of `model.keys`, at its index: what is carried to it. A key that is not new, or
// whose base text no candidate had, gets neither a key nor a tie.
std::vector<Carry> PlanCarries(const TranslationModel& model);

// The state entry of a key given the value of `from`: the base text recorded for `from`, the
// hash of its value, marked carried (so the key is outdated until it is reviewed or edited), and
// not obsolete.
StateEntry CarriedEntry(const KeyState& from);

}  // namespace translate
