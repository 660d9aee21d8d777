/*
 * Groups the model's keys in a map by a string made from their base text, then reads each group:
 * one obsolete key with one new key is a carry, more on either side is a tie. A planned carry
 * points into the model's keys, so it holds only while that vector stays as it is. CarriedEntry
 * reads the record of its key unchecked and needs a key that CanBeCarried accepts.
 */
#include "CarriedTexts.h"

#include <map>
#include <string>

#include "LanguageFile.h"
#include "TextMarks.h"
#include "vcl/StringLists.h"
#include "vcl/SysUtils.h"

namespace translate {

namespace {

// The base text `text` of `key` in a form two keys pair by exactly when they share it.
std::string PairingText(const KeyState& key, const AnsiString& text) {
  if (SameText(key.section, LanguageFile::kMessagesSection))
    if (auto form = LanguageFile::ReadPluralFormKey(key.key))
      return "form " + std::to_string(form->Form) + ":" + text;
  if (!IsListKey(key.key)) return "text:" + text;
  std::string items = "list";
  // The length before each item keeps lists apart: the one item "a:1:b" gives "list:5:a:1:b", the
  // two items "a" and "b" give "list:1:a:1:b".
  for (const AnsiString& item : DecodeCommaText(text))
    items += ":" + std::to_string(item.size()) + ":" + item;
  return items;
}

bool IsNew(const KeyState& key) {
  return key.state != TextState::Obsolete && !key.present && key.inherited.empty();
}

struct Candidates {
  std::vector<size_t> obsolete, added;  // indices into the model's keys
};

}  // namespace

bool CanBeCarried(const KeyState& key) {
  return key.state == TextState::Obsolete && !key.value.empty() && key.entry.record &&
         key.entry.record->valueHash == ValueHash(key.value);
}

std::vector<Carry> PlanCarries(const TranslationModel& model) {
  std::map<std::string, Candidates> byText;
  for (size_t i = 0; i < model.keys.size(); ++i) {
    const KeyState& key = model.keys[i];
    if (CanBeCarried(key))
      byText[PairingText(key, key.entry.record->baseText)].obsolete.push_back(i);
    else if (IsNew(key))
      byText[PairingText(key, key.baseText)].added.push_back(i);
  }
  std::vector<Carry> carries(model.keys.size());
  for (const auto& [text, candidates] : byText) {
    // Without an obsolete key there is no tie to report, even when two new keys share the text.
    if (candidates.obsolete.empty()) continue;
    for (size_t i : candidates.added) {
      Carry& carry = carries[i];
      if (candidates.obsolete.size() == 1 && candidates.added.size() == 1) {
        carry.from = &model.keys[candidates.obsolete.front()];
      } else {
        carry.obsoleteKeys = candidates.obsolete.size();
        carry.newKeys = candidates.added.size();
      }
    }
  }
  return carries;
}

StateEntry CarriedEntry(const KeyState& from) {
  StateEntry entry;
  entry.record = BaseRecord{ValueHash(from.value), from.entry.record->baseText, false, true};
  return entry;
}

}  // namespace translate
