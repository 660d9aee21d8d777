#include "PluralForms.h"

#include <map>

#include "LanguageFile.h"
#include "vcl/SysUtils.h"

namespace translate {

namespace {

struct BaseForms {
  std::map<int, size_t> byForm;  // form -> index into the base's keys
  bool emitted = false;
};

// The base key the translation's form `form` answers to: the base's own form `form`, else the
// last base form before it, else the first the base has.
size_t SourceOf(const BaseForms& forms, int form) {
  auto after = forms.byForm.upper_bound(form);
  if (after == forms.byForm.begin()) return after->second;
  return std::prev(after)->second;
}

}  // namespace

std::vector<NeededKey> KeysNeededBy(std::string_view section,
                                    const std::vector<std::string_view>& baseKeys, int formCount) {
  std::vector<NeededKey> needed;
  const bool messages = SameText(section, LanguageFile::kMessagesSection);
  std::map<AnsiString, BaseForms> plural;  // by the id's name key
  if (messages)
    for (size_t i = 0; i < baseKeys.size(); ++i)
      if (auto form = LanguageFile::ReadPluralFormKey(baseKeys[i]))
        plural[LanguageFile::NameKey(form->Id)].byForm.emplace(form->Form, i);
  for (size_t i = 0; i < baseKeys.size(); ++i) {
    const auto form = messages ? LanguageFile::ReadPluralFormKey(baseKeys[i]) : std::nullopt;
    if (!form) {
      needed.push_back({AnsiString(baseKeys[i]), i});
      continue;
    }
    BaseForms& forms = plural[LanguageFile::NameKey(form->Id)];
    if (forms.emitted) continue;
    forms.emitted = true;
    for (int k = 0; k < formCount; ++k)
      needed.push_back({LanguageFile::PluralFormKey(form->Id, k), SourceOf(forms, k), k,
                        forms.byForm.begin()->second, forms.byForm.rbegin()->second});
  }
  return needed;
}

}  // namespace translate
