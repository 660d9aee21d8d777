#include "TranslationState.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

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
  // Exactly eight digits of four bits fill the 32-bit hash, so the shifts below lose nothing.
  // Upper-case digits are refused.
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
  // The bytes are taken as unsigned so that those from 0x80 up are not sign-extended into the high
  // bits. The product wraps modulo 2^32 by design, and an empty value yields the start value.
  // Hashes are stored in files, so changing this function would make existing records stop
  // matching.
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
  FormatStateEntry(entry, value);
  return value;
}

void FormatStateEntry(const StateEntry& entry, AnsiString& value) {
  value.clear();
  if (entry.obsolete) value = kObsoleteWord;
  if (entry.record) {
    if (!value.empty()) value += ' ';
    if (entry.record->carried)
      (value += kCarriedWord) += ' ';
    else if (entry.record->reviewed)
      (value += kReviewedWord) += ' ';
    AppendHash(value, entry.record->valueHash);
    value += ' ';
    value += entry.record->baseText;
  }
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
    // Stepping over the whole placeholder keeps its conversion letter, such as the d of "%d", from
    // counting as a letter.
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

struct TranslationWalk::Files {
  Files(const AnsiString& translationPath, const AnsiString& basePath)
      : translation(translationPath), base(basePath) {
    for (const AnsiString& path : FallbackPaths(translationPath, basePath))
      fallbacks.push_back(std::make_unique<TIniFile>(path));
  }
  TIniFile translation, base;
  std::vector<std::unique_ptr<TIniFile>> fallbacks;
  // The name keys of the plural messages of the base's [Messages], found by the walk of the
  // base: the keys of their forms that the translation's rule has are the base's.
  std::set<AnsiString> pluralIds;
  lexora::TPluralRule rule;

  // The sections of `file` that hold texts, in file order.
  static std::vector<AnsiString> TextSectionNames(const TIniFile& file) {
    std::vector<AnsiString> names;
    file.ReadSections(names);
    std::erase_if(names, IsBookkeeping);
    return names;
  }

  // What the state section records for `key` in `section`.
  StateEntry RecordOf(std::string_view section, std::string_view key) {
    if (!hasStates) return {};
    stateKey.assign(section);
    stateKey += '/';
    stateKey += key;
    return ParseStateEntry(
        translation.ReadString(std::string_view(kStateSection), std::string_view(stateKey), ""));
  }
  bool hasStates = false;  // the translation has a state section
  AnsiString stateKey;     // the last one looked up

  // The translation's entries of the base's section being walked, met in the base's order:
  // where both files list a section's keys alike, each key is the next entry, and no key is
  // looked up by name.
  struct InOrder {
    SectionValues entries;
    std::vector<bool> taken;  // the entries met by a key of the base
    size_t next = 0;          // the entry the next key of the base most likely is
  };
  InOrder inOrder;

  void StartSection(const AnsiString& section) {
    translation.ReadSectionValues(section, inOrder.entries);
    inOrder.taken.assign(inOrder.entries.size(), false);
    inOrder.next = 0;
  }

  // The value of `key` in the translation's section being walked, `section`, when it has the
  // key: the next entry or the one after it (past a key the base lacks), else a lookup.
  std::optional<AnsiString> ValueOf(const AnsiString& section, const AnsiString& key) {
    auto& [entries, taken, next] = inOrder;
    for (size_t at = next; at < entries.size() && at <= next + 1; ++at) {
      if (!SameText(entries[at].first, key)) continue;
      taken[at] = true;
      next = at + 1;
      return std::move(entries[at].second);
    }
    constexpr std::string_view kLineFeed = "\n";
    AnsiString value = translation.ReadString(std::string_view(section), key, kLineFeed);
    if (value == kLineFeed && !translation.ValueExists(section, key)) return std::nullopt;
    return value;
  }

  // The keys of the translation's section just walked that the base lacks, kept for the walk
  // of the obsolete keys; only entries no key of the base met are looked up in the base.
  void EndSection(const AnsiString& section) {
    std::vector<AnsiString>& obsolete = obsoleteKeys[LanguageFile::NameKey(section)];
    for (size_t i = 0; i < inOrder.entries.size(); ++i)
      if (!inOrder.taken[i] && !InBase(section, inOrder.entries[i].first))
        obsolete.push_back(std::move(inOrder.entries[i].first));
  }
  // By the folded name of each section of the base.
  std::map<AnsiString, std::vector<AnsiString>> obsoleteKeys;

  // The keys of the translation's `section` the base lacks, in file order.
  void ObsoleteKeysOf(const AnsiString& section, std::vector<AnsiString>& keys) const {
    if (const auto walked = obsoleteKeys.find(LanguageFile::NameKey(section));
        walked != obsoleteKeys.end()) {
      keys = walked->second;
      return;
    }
    translation.ReadSection(section, keys);
    std::erase_if(keys, [&](const AnsiString& key) { return InBase(section, key); });
  }

  // Whether the key of the translation is one the base has, as KeysNeededBy gives its keys: in
  // [Messages], a form the translation's rule has of a plural message of the base.
  bool InBase(const AnsiString& section, const AnsiString& key) const {
    if (SameText(section, LanguageFile::kMessagesSection))
      if (const auto form = LanguageFile::ReadPluralFormKey(key))
        return form->Form < rule.FormCount() && pluralIds.count(LanguageFile::NameKey(form->Id));
    return base.ValueExists(section, key);
  }
};

TranslationWalk::TranslationWalk(const AnsiString& translationPath, const AnsiString& basePath) {
  RaiseUnlessReadable(translationPath);
  RaiseUnlessReadable(basePath);
  files_ = std::make_unique<Files>(translationPath, basePath);
  const TIniFile& translation = files_->translation;
  header_.hasDisplayName =
      translation.ValueExists(LanguageFile::kHeaderSection, LanguageFile::kDisplayNameKey);
  header_.displayName =
      translation.ReadString(LanguageFile::kHeaderSection, LanguageFile::kDisplayNameKey, "");
  header_.locale = translation.ReadString(LanguageFile::kHeaderSection, kLocaleKey, "");
  header_.buildsOnFallbacks = !files_->fallbacks.empty();
  files_->rule = lexora::PluralRuleOfFile(translation);
  header_.pluralForms = files_->rule.Header();
}

TranslationWalk::~TranslationWalk() = default;

void TranslationWalk::Walk(const TextVisit& visitText, const KeyVisit& visitObsolete) {
  Files& files = *files_;
  const TIniFile& translation = files.translation;
  files.hasStates = translation.SectionExists(kStateSection);
  size_t walked = 0;           // the keys of the texts visited
  std::vector<KeyState> keys;  // of the text being read
  TranslationModel::Text text;
  auto visit = [&] {
    if (keys.empty()) return;
    visitText(text, keys);
    walked += keys.size();
    keys.clear();
  };
  SectionValues baseKeys;
  for (const AnsiString& section : Files::TextSectionNames(files.base)) {
    files.base.ReadSectionValues(section, baseKeys);
    files.StartSection(section);
    std::vector<std::string_view> names;
    for (const auto& [key, baseText] : baseKeys) names.push_back(key);
    std::vector<FormState> forms;  // of the plural message being read
    size_t ownForms = 0;           // of them, those the fallbacks do not give
    for (const NeededKey& needed : KeysNeededBy(section, names, files.rule.FormCount())) {
      const AnsiString& key = needed.key;
      const AnsiString& baseText = baseKeys[needed.from].second;
      KeyState state;
      if (needed.form >= 0) {
        state.form = needed.form;
        state.baseFirst = baseKeys[needed.baseFirst].second;
        state.baseLast = baseKeys[needed.baseLast].second;
        state.pluralId = LanguageFile::ReadPluralFormKey(key)->Id;
        files.pluralIds.insert(LanguageFile::NameKey(state.pluralId));
      }
      if (baseText.empty() && (needed.form < 0 || (state.baseFirst + state.baseLast).empty()))
        continue;
      state.section = section;
      state.key = key;
      if (std::optional<AnsiString> value = files.ValueOf(section, key)) {
        state.present = true;
        state.value = std::move(*value);
      }
      state.baseText = baseText;
      state.entry = files.RecordOf(section, key);
      state.state = Classify(state.value, baseText, SameListAs(key, baseText, state.entry.record));
      if (state.value.empty()) Inherit(state, files.fallbacks);
      if (state.form <= 0) {
        visit();
        text = {walked, 0, state.form == 0, state.state};
        forms.clear();
        ownForms = 0;
      }
      ++text.count;
      if (text.plural) {
        // A form a fallback gives counts as given beside forms of the translation's own.
        forms.push_back(state.inherited.empty() ? FormState{state.state, state.value == baseText}
                                                : FormState{TextState::Translated, false});
        ownForms += state.inherited.empty();
        text.state = ownForms ? PluralMessageState(forms) : TextState::Untranslated;
      }
      keys.push_back(std::move(state));
    }
    files.EndSection(section);
  }
  visit();
  std::vector<AnsiString> names;
  for (const AnsiString& section : Files::TextSectionNames(translation)) {
    files.ObsoleteKeysOf(section, names);
    for (AnsiString& key : names) {
      KeyState state;
      state.section = section;
      state.key = std::move(key);
      state.state = TextState::Obsolete;
      state.present = true;
      state.value = translation.ReadString(section, state.key, "");
      state.entry = files.RecordOf(section, state.key);
      visitObsolete(state);
    }
  }
  // A read that failed part of the way read as the file's end: what was visited is not the file.
  RaiseOnReadError(translation);
  RaiseOnReadError(files.base);
}

TranslationModel ReadTranslationModel(const AnsiString& translationPath,
                                      const AnsiString& basePath) {
  TranslationWalk walk(translationPath, basePath);
  TranslationModel model = walk.Header();
  walk.Walk(
      [&](const TranslationModel::Text& text, std::span<const KeyState> keys) {
        model.texts.push_back(text);
        model.keys.insert(model.keys.end(), keys.begin(), keys.end());
      },
      [&](const KeyState& key) { model.keys.push_back(key); });
  return model;
}

}  // namespace translate
