#include "TranslationState.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

#include "EntryIndex.h"
#include "LanguageFile.h"
#include "PluralForms.h"
#include "PluralRules.h"
#include "TextMarks.h"
#include "vcl/Classes.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace translate {

namespace {

constexpr std::string_view kObsoleteWord = "obsolete";
constexpr std::string_view kReviewedWord = "reviewed";
constexpr std::string_view kCarriedWord = "carried";
constexpr size_t kHashDigits = 8;

std::optional<uint32_t> ParseHash(std::string_view digits) {
  if (digits.size() != kHashDigits) return std::nullopt;
  uint32_t hash = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return std::nullopt;
    hash = hash << 4 | static_cast<uint32_t>(digit);
  }
  return hash;
}

void AppendHash(AnsiString& text, uint32_t hash) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[hash >> shift & 0xf];
}

bool IsBookkeeping(const AnsiString& section) {
  return SameText(section, LanguageFile::kHeaderSection) || SameText(section, kStateSection);
}

using SectionValues = std::vector<std::pair<AnsiString, AnsiString>>;

// A list's base text counts as unchanged while it holds the same items, however its comma text
// is written ("a, b" or "a,b"): `record` with the base's own text then, else `record`.
std::optional<BaseRecord> SameListAs(std::string_view key, const AnsiString& baseText,
                                     const std::optional<BaseRecord>& record) {
  if (!record || record->baseText == baseText || !IsListKey(key) ||
      DecodeCommaText(record->baseText) != DecodeCommaText(baseText))
    return record;
  BaseRecord same = *record;
  same.baseText = baseText;
  return same;
}

// Takes `word` and the blank after it (or the end) from the front of `value`.
bool TakeWord(std::string_view& value, std::string_view word) {
  if (value.substr(0, word.size()) != word ||
      (value.size() != word.size() && value[word.size()] != ' '))
    return false;
  value.remove_prefix(std::min(value.size(), word.size() + 1));
  return true;
}

}  // namespace

uint32_t ValueHash(std::string_view value) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : value) hash = (hash ^ c) * 16777619u;
  return hash;
}

AnsiString StateKey(std::string_view section, std::string_view key) {
  AnsiString stateKey(section);
  stateKey += '/';
  stateKey += key;
  return stateKey;
}

bool BaseRecord::Confirms(std::string_view value, std::string_view text) const {
  return reviewed && baseText == text && valueHash == ValueHash(value);
}

StateEntry ParseStateEntry(std::string_view value) {
  StateEntry entry;
  entry.obsolete = TakeWord(value, kObsoleteWord);
  const bool carried = TakeWord(value, kCarriedWord);
  const bool reviewed = !carried && TakeWord(value, kReviewedWord);
  if (value.size() > kHashDigits && value[kHashDigits] == ' ')
    if (std::optional<uint32_t> hash = ParseHash(value.substr(0, kHashDigits)))
      entry.record =
          BaseRecord{*hash, AnsiString(value.substr(kHashDigits + 1)), reviewed, carried};
  return entry;
}

AnsiString FormatStateEntry(const StateEntry& entry) {
  AnsiString value;
  if (entry.obsolete) value = kObsoleteWord;
  if (entry.record) {
    if (!value.empty()) value += ' ';
    if (entry.record->carried)
      value += AnsiString(kCarriedWord) + ' ';
    else if (entry.record->reviewed)
      value += AnsiString(kReviewedWord) + ' ';
    AppendHash(value, entry.record->valueHash);
    value += ' ';
    value += entry.record->baseText;
  }
  return value;
}

const char* StateName(TextState state) {
  switch (state) {
    case TextState::Translated:
      return "translated";
    case TextState::Untranslated:
      return "untranslated";
    case TextState::Identical:
      return "identical";
    case TextState::Outdated:
      return "outdated";
    case TextState::Obsolete:
      return "obsolete";
  }
  return "?";
}

bool HasLetter(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (const size_t length = PlaceholderLength(text, i)) {
      i += length - 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isalpha(c) || c >= 0x80) return true;
  }
  return false;
}

TextState Classify(std::string_view value, std::string_view baseText,
                   const std::optional<BaseRecord>& record) {
  if (value.empty()) return TextState::Untranslated;
  if (record && (record->baseText != baseText || record->carried) &&
      record->valueHash == ValueHash(value))
    return TextState::Outdated;
  if (value == baseText && HasLetter(baseText) && !(record && record->Confirms(value, baseText)))
    return TextState::Identical;
  return TextState::Translated;
}

StateEntry RecordedEntry(const StateEntry& current, std::string_view baseText,
                         std::string_view value, bool reviewed) {
  StateEntry entry = current;
  reviewed = reviewed || (current.record && current.record->Confirms(value, baseText));
  entry.record = BaseRecord{ValueHash(value), AnsiString(baseText), reviewed};
  return entry;
}

TextState PluralMessageState(const std::vector<FormState>& forms) {
  auto any = [&](auto test) { return std::any_of(forms.begin(), forms.end(), test); };
  auto is = [](TextState state) {
    return [state](const FormState& f) { return f.state == state; };
  };
  if (forms.empty() || forms.front().state == TextState::Untranslated)
    return TextState::Untranslated;
  if (any(is(TextState::Outdated)) || any(is(TextState::Untranslated))) return TextState::Outdated;
  if (any(is(TextState::Identical)) && !any([](const FormState& f) { return !f.sameAsBase; }))
    return TextState::Identical;
  return TextState::Translated;
}

size_t TranslationModel::Count(TextState state) const {
  size_t count = 0;
  for (const KeyState& key : keys) count += key.state == state;
  return count;
}

const KeyState* TranslationModel::Find(std::string_view section, std::string_view key) const {
  if (indexed_ != keys.size()) {
    index_.Clear();
    index_.Reserve(keys, keys.size());
    for (size_t i = 0; i < keys.size(); ++i) index_.Add(keys, i);
    indexed_ = keys.size();
  }
  return index_.Find(keys, section, key);
}

AnsiString ReadableFileContents(const AnsiString& path) {
  return lexora::ReadWholeFileOrRaise(path);
}

void RaiseUnlessReadable(const AnsiString& path) {
  // No byte is read: a file of any size is refused as too large once it is open and known to be
  // a regular file.
  const lexora::FileContents probe = lexora::ReadWholeFile(path, 0);
  if (probe.status != lexora::ReadStatus::Ok && probe.status != lexora::ReadStatus::TooLarge)
    throw EInOutError(lexora::ReadFailureMessage(path, probe));
}

void RaiseOnReadError(const TIniFile& file) {
  if (const int error = file.ReadError()) lexora::ThrowInOutError(file.FileName(), error);
}

std::vector<AnsiString> FallbackPaths(const AnsiString& translationPath, const AnsiString& basePath,
                                      lexora::LanguageChain* chain) {
  const AnsiString folder = ExtractFilePath(translationPath);
  lexora::LanguageChain resolved =
      lexora::ResolveLanguageChain(folder, ExtractFileName(translationPath));
  const lexora::FileIdentity base = lexora::IdentityOf(basePath);
  std::vector<AnsiString> paths;
  for (size_t i = 1; i < resolved.files.size(); ++i) {
    AnsiString path = folder + resolved.files[i];
    if (lexora::IdentityOf(path) == base) break;
    paths.push_back(std::move(path));
  }
  if (chain) *chain = std::move(resolved);
  return paths;
}

namespace {

// Gives `state`, a key the translation gives no text, the text of the nearest fallback.
void Inherit(KeyState& state, const std::vector<std::unique_ptr<TIniFile>>& fallbacks) {
  for (const auto& file : fallbacks) {
    AnsiString text = file->ReadString(state.section, state.key, "");
    if (text.empty()) continue;
    state.inherited = std::move(text);
    state.inheritedFrom = file->FileName();
    return;
  }
}

}  // namespace

namespace {

// A key of one section of a file, found by name (its section left empty).
struct NamedKey {
  std::string_view section, key;
  size_t index;  // into the section's values
};

// The keys of `values`, indexed by name.
class SectionIndex {
 public:
  explicit SectionIndex(const SectionValues& values) {
    keys_.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) keys_.push_back({"", values[i].first, i});
    index_.Reserve(keys_, keys_.size());
    for (size_t i = 0; i < keys_.size(); ++i) index_.Add(keys_, i);
  }
  // The index into the values of `key`, or SIZE_MAX.
  size_t Find(std::string_view key) const {
    const NamedKey* found = index_.Find(keys_, "", key);
    return found ? found->index : SIZE_MAX;
  }

 private:
  std::vector<NamedKey> keys_;
  EntryIndex<NamedKey> index_;
};

// Reads a translation beside its base one section of the base at a time, handing each key to
// its visitor in the model's order.
class ModelReader {
 public:
  ModelReader(const AnsiString& translationPath, const AnsiString& basePath,
              TranslationModel& model)
      : translation_(translationPath), base_(basePath) {
    model.hasDisplayName =
        translation_.ValueExists(LanguageFile::kHeaderSection, LanguageFile::kDisplayNameKey);
    model.displayName =
        translation_.ReadString(LanguageFile::kHeaderSection, LanguageFile::kDisplayNameKey, "");
    model.locale = translation_.ReadString(LanguageFile::kHeaderSection, kLocaleKey, "");
    for (const AnsiString& path : FallbackPaths(translationPath, basePath))
      fallbacks_.push_back(std::make_unique<TIniFile>(path));
    model.buildsOnFallbacks = !fallbacks_.empty();
    rule_ = lexora::PluralRuleOfFile(translation_);
    model.pluralForms = rule_.Header();
  }

  void Visit(const std::function<void(KeyState&)>& visit) {
    std::vector<AnsiString> baseSections, sections;
    base_.ReadSections(baseSections);
    translation_.ReadSections(sections);
    std::vector<NamedKey> named;
    for (size_t i = 0; i < sections.size(); ++i) named.push_back({"", sections[i], i});
    EntryIndex<NamedKey> byName;
    byName.Reserve(named, named.size());
    for (size_t i = 0; i < named.size(); ++i) byName.Add(named, i);
    // The keys of each section of the translation that the base lacks, once its base section
    // is read; the sections the base lacks are read at the end.
    std::vector<std::vector<KeyState>> obsolete(sections.size());
    std::vector<bool> inBase(sections.size());
    for (const AnsiString& section : baseSections) {
      if (IsBookkeeping(section)) continue;
      const NamedKey* given = byName.Find(named, "", section);
      if (given) inBase[given->index] = true;
      VisitSection(section, given ? sections[given->index] : AnsiString(), given != nullptr,
                   given ? &obsolete[given->index] : nullptr, visit);
    }
    SectionValues values;
    for (size_t i = 0; i < sections.size(); ++i) {
      if (IsBookkeeping(sections[i])) continue;
      if (!inBase[i]) {
        translation_.ReadSectionValues(sections[i], values);
        for (const auto& [key, value] : values)
          obsolete[i].push_back(Obsolete(sections[i], key, value));
      }
      for (KeyState& state : obsolete[i]) visit(state);
      obsolete[i] = {};
    }
    RaiseOnReadError(translation_);
    RaiseOnReadError(base_);
  }

 private:
  // The keys of the base's `section` as the translation needs them, and the keys of the
  // translation's section of that name (`given`, as the translation writes it) the base lacks
  // into `obsolete`.
  void VisitSection(const AnsiString& section, const AnsiString& given, bool translated,
                    std::vector<KeyState>* obsolete, const std::function<void(KeyState&)>& visit) {
    SectionValues baseKeys, values;
    base_.ReadSectionValues(section, baseKeys);
    if (translated) translation_.ReadSectionValues(section, values);
    const SectionIndex index(values);
    std::vector<bool> inBase(values.size());
    std::vector<std::string_view> names;
    names.reserve(baseKeys.size());
    for (const auto& [key, baseText] : baseKeys) names.push_back(key);
    for (const NeededKey& needed : KeysNeededBy(section, names, rule_.FormCount())) {
      const AnsiString& key = needed.key;
      const AnsiString& baseText = baseKeys[needed.from].second;
      const size_t found = index.Find(key);
      if (found != SIZE_MAX) inBase[found] = true;
      const AnsiString* baseFirst = needed.form >= 0 ? &baseKeys[needed.baseFirst].second : nullptr;
      const AnsiString* baseLast = needed.form >= 0 ? &baseKeys[needed.baseLast].second : nullptr;
      if (baseText.empty() && (!baseFirst || (baseFirst->empty() && baseLast->empty()))) continue;
      KeyState state;
      if (baseFirst) {
        state.form = needed.form;
        state.baseFirst = *baseFirst;
        state.baseLast = *baseLast;
        state.pluralId = LanguageFile::ReadPluralFormKey(key)->Id;
      }
      state.section = section;
      state.key = key;
      if (found != SIZE_MAX) {
        state.present = true;
        state.value = std::move(values[found].second);
      }
      state.baseText = baseText;
      state.entry = EntryOf(section, key);
      state.state = Classify(state.value, baseText, SameListAs(key, baseText, state.entry.record));
      if (state.value.empty()) Inherit(state, fallbacks_);
      visit(state);
    }
    for (size_t i = 0; i < values.size(); ++i)
      if (!inBase[i]) obsolete->push_back(Obsolete(given, values[i].first, values[i].second));
  }

  KeyState Obsolete(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
    KeyState state;
    state.section = section;
    state.key = key;
    state.state = TextState::Obsolete;
    state.present = true;
    state.value = value;
    state.entry = EntryOf(section, key);
    return state;
  }

  StateEntry EntryOf(std::string_view section, std::string_view key) {
    stateKey_.assign(section);
    stateKey_ += '/';
    stateKey_ += key;
    return ParseStateEntry(
        translation_.ReadString(std::string_view(kStateSection), std::string_view(stateKey_), ""));
  }

  TIniFile translation_, base_;
  std::vector<std::unique_ptr<TIniFile>> fallbacks_;
  lexora::TPluralRule rule_;
  AnsiString stateKey_;
};

// Adds `state`, the next key of `model`, to the texts: a key of its own, or a form of the plural
// message its first form began.
void AddToTexts(TranslationModel& model, const KeyState& state, std::vector<FormState>& forms,
                size_t& ownForms) {
  if (state.state == TextState::Obsolete) return;
  if (state.form <= 0) {
    model.texts.push_back({model.keys.size() - 1, 0, state.form == 0, state.state});
    forms.clear();
    ownForms = 0;
  }
  TranslationModel::Text& text = model.texts.back();
  ++text.count;
  if (!text.plural) return;
  // A form a fallback gives counts as given beside forms of the translation's own.
  forms.push_back(state.inherited.empty() ? FormState{state.state, state.value == state.baseText}
                                          : FormState{TextState::Translated, false});
  ownForms += state.inherited.empty();
  text.state = ownForms ? PluralMessageState(forms) : TextState::Untranslated;
}

}  // namespace

void VisitTranslationModel(const AnsiString& translationPath, const AnsiString& basePath,
                           TranslationModel& model, const std::function<void(KeyState&)>& visit) {
  RaiseUnlessReadable(translationPath);
  RaiseUnlessReadable(basePath);
  ModelReader(translationPath, basePath, model).Visit(visit);
}

TranslationModel ReadTranslationModel(const AnsiString& translationPath,
                                      const AnsiString& basePath) {
  TranslationModel model;
  std::vector<FormState> forms;  // of the plural message being read
  size_t ownForms = 0;           // of them, those the fallbacks do not give
  VisitTranslationModel(translationPath, basePath, model, [&](KeyState& state) {
    model.keys.push_back(std::move(state));
    AddToTexts(model, model.keys.back(), forms, ownForms);
  });
  return model;
}

}  // namespace translate
