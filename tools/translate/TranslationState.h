// What a translation knows about each of its texts beside its base: whether it is translated,
// untranslated, the same as the base, outdated (the base changed since it was translated) or
// obsolete (the base no longer has the key).
//
// A translation remembers, per translated key, the base text it was translated from, in a
// section of its own, "[Translation state]". Its name holds a blank, so it can never be the name
// of a component, and TQLexora reads only the sections of its root components, "Language" and
// "Messages": the section changes nothing a program shows. One line per key:
//
//   [Translation state]
//   MainForm/CancelButton.Caption=3f1a09c2 Cancel
//   MainForm/OldLabel.Caption=obsolete 77c0e1b4 Old text
//   MainForm/GoneHint.Hint=obsolete
//   OptionsForm/OkButton.Caption=reviewed 0b5d8a61 OK
//   MainForm/AcceptButton.Caption=carried 0b5d8a61 OK
//
// The key is "Section/Key" (section names are identifiers, so the first "/" splits it). The
// value is an optional word "obsolete", then optionally a record of the base: an optional word
// "carried" or "reviewed", eight lower-case hex digits, a blank and the base text. The digits are
// the value hash (ValueHash) of the translation's value when the base text was recorded. "reviewed"
// says that a translator confirmed that value for that base text (an import of it, not fuzzy): a
// text the same as its base is then meant to be, and is not counted as identical while both stay.
// "carried" says that an update took the value from an obsolete key with the same base text (a
// renamed form or component, Update.h) and nobody has reviewed it since. A key is outdated while
// the base text differs from the recorded one, or the record is carried, and the translation
// still holds the value it was recorded with; once the translator edits the value, its hash differs
// and the key counts as translated again (the translator has seen the new base). An empty or
// unreadable value records nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "EntryIndex.h"
#include "LanguageChain.h"
#include "LanguageFile.h"
#include "vcl/IniFiles.h"
#include "vcl/System.h"

namespace translate {

inline constexpr char kStateSection[] = "Translation state";
using LanguageFile::kLocaleKey;

// The 32-bit FNV-1a hash of a value's bytes.
uint32_t ValueHash(std::string_view value);

// The base text a translation was made from, and the hash of the value it was made as.
struct BaseRecord {
  uint32_t valueHash = 0;
  AnsiString baseText;
  bool reviewed = false;  // a translator confirmed the value for the base text
  bool carried = false;   // taken from an obsolete key by an update, not reviewed since
  bool operator==(const BaseRecord&) const = default;
  // The record confirms `value` as the translation of `text`.
  bool Confirms(std::string_view value, std::string_view text) const;
};

// One line of the state section.
struct StateEntry {
  bool obsolete = false;
  std::optional<BaseRecord> record;
  bool operator==(const StateEntry&) const = default;
};

// The state key of `key` in `section`: "Section/Key".
AnsiString StateKey(std::string_view section, std::string_view key);
StateEntry ParseStateEntry(std::string_view value);
// The value that ParseStateEntry reads back as `entry`; "" for an entry that records nothing.
AnsiString FormatStateEntry(const StateEntry& entry);
// The same into `value`, whose room is used again.
void FormatStateEntry(const StateEntry& entry, AnsiString& value);

enum class TextState {
  Translated,    // a text of its own, made from the current base text (or of unknown origin)
  Untranslated,  // missing or empty: the program shows the base text
  Identical,     // the same as the base text, which has letters: most likely not translated
                 // (unless a reviewed record confirms it)
  Outdated,      // the base text changed since the translation was made, or the translation was
                 // carried from an obsolete key, and it was not edited
  Obsolete,      // the base no longer has the key; the translation keeps it
};

// "translated", "untranslated", "identical", "outdated", "obsolete".
const char* StateName(TextState state);

// Whether a text has anything to translate: a letter (any byte of 0x80 or more counts as one)
// outside its placeholders, so "%d" and "%1:s" have none.
bool HasLetter(std::string_view text);

// The state of a key the base has, with the text `baseText`, whose translation holds `value`
// ("" when missing) and recorded `record`.
TextState Classify(std::string_view value, std::string_view baseText,
                   const std::optional<BaseRecord>& record);

// The state of one form of a plural message, for PluralMessageState.
struct FormState {
  TextState state = TextState::Untranslated;
  bool sameAsBase = false;  // the form holds the base text it answers to
};

// The state of a plural message, one text however many forms it has, from the states of the
// forms the translation's plural rule needs:
//   untranslated  its first form has no text (as gettext counts a plural entry: by msgstr[0]);
//   outdated      a form is outdated, or another form has no text (it needs a translator's
//                 look, as gettext's msgmerge marks an entry fuzzy that lacks forms);
//   identical     every form holds the base text it answers to, and one of them has letters;
//   translated    otherwise.
TextState PluralMessageState(const std::vector<FormState>& forms);

struct KeyState {
  AnsiString section, key;  // as the base writes them (as the translation does for obsolete keys)
  // Of a form of a plural message of the base: the form's index in the translation's rule (-1
  // for any other key), the message id, and the base's own first and last forms (a PO file's
  // msgid and msgid_plural).
  int form = -1;
  AnsiString pluralId, baseFirst, baseLast;
  TextState state = TextState::Untranslated;
  bool present = false;  // the translation has the key (perhaps with an empty value)
  AnsiString value;      // the translation's value
  AnsiString baseText;   // the base's text now; "" for an obsolete key
  StateEntry entry;      // what the state section records for the key
  // Where the translation gives no text (missing or empty): the text the nearest file of its
  // fallback chain before the base gives (FallbackPaths), and that file's path; else empty.
  AnsiString inherited, inheritedFrom;
  // The base text the translation was made from, for an outdated key.
  const AnsiString& PreviousBaseText() const { return entry.record->baseText; }
};

// A translation read beside its base: the header, and every text of the base that has
// something to translate (a non-empty base value, any section but "Language" and the state
// section) in the base's order, a plural message in the translation's forms (PluralForms.h; all
// of them while one of the base's forms has a text), followed by the keys of the translation that
// the base does not have (Obsolete) in the translation's order. Keys the base holds with an empty
// value have nothing to translate and are not listed.
struct TranslationModel {
  AnsiString displayName;  // "Language" of [Language]; empty when missing
  bool hasDisplayName = false;
  AnsiString locale;               // "Locale" of [Language], e.g. "de-AT"; empty when missing
  AnsiString pluralForms;          // the header of the translation's plural rule
  bool buildsOnFallbacks = false;  // FallbackPaths is not empty
  std::vector<KeyState> keys;

  // One text of the base: a key, or a plural message with all the forms the translation needs.
  struct Text {
    size_t first = 0, count = 1;  // keys[first] to keys[first + count - 1]
    bool plural = false;
    TextState state = TextState::Untranslated;  // of a plural message: PluralMessageState
  };
  // The texts of the base in its order (the keys before the obsolete ones), as check and stats
  // count them: a plural message is one text.
  std::vector<Text> texts;

  size_t Count(TextState state) const;
  // The entry of `key` in `section` (ASCII letter case ignored, as in the file), or nullptr.
  const KeyState* Find(std::string_view section, std::string_view key) const;

 private:
  mutable EntryIndex<KeyState> index_;  // of keys[0] to keys[indexed_ - 1]
  mutable size_t indexed_ = 0;
};

// The paths of the files a translation builds on before its base: its fallback chain
// ([Language] Fallback=, LanguageChain.h) without the translation itself, nearest first, up to
// the base file (not included) or the chain's end. `chain`, when given, receives the whole chain.
std::vector<AnsiString> FallbackPaths(const AnsiString& translationPath, const AnsiString& basePath,
                                      lexora::LanguageChain* chain = nullptr);

// Reads both files, and the translation's fallbacks (FallbackPaths), through the platform's INI
// file. Raises EInOutError "<path>: <reason>" when either is missing or cannot be read.
TranslationModel ReadTranslationModel(const AnsiString& translationPath,
                                      const AnsiString& basePath);

// A translation read beside its base one text at a time, in the order of TranslationModel,
// holding the files and the keys of one text at a time rather than every key of both.
class TranslationWalk {
 public:
  // Raises EInOutError "<path>: <reason>" when either file is missing or cannot be read.
  TranslationWalk(const AnsiString& translationPath, const AnsiString& basePath);
  ~TranslationWalk();
  TranslationWalk(const TranslationWalk&) = delete;
  TranslationWalk& operator=(const TranslationWalk&) = delete;

  // The model's header: every field but `keys` and `texts`, which stay empty.
  const TranslationModel& Header() const { return header_; }

  // The texts of the base with their keys (Text::first counts the keys of the texts before),
  // then the obsolete keys, in the order of TranslationModel. Walks the files once. Raises
  // EInOutError "<path>: <reason>" after the walk when reading either file failed part of the
  // way: what was visited then is not what the file holds.
  using TextVisit = std::function<void(const TranslationModel::Text&, std::span<const KeyState>)>;
  using KeyVisit = std::function<void(const KeyState&)>;
  void Walk(const TextVisit& text, const KeyVisit& obsolete);

 private:
  struct Files;
  std::unique_ptr<Files> files_;
  TranslationModel header_;
};

// The bytes of the file `path`. Raises EInOutError "<path>: <reason>" when it is missing, is a
// folder or cannot be read.
AnsiString ReadableFileContents(const AnsiString& path);
// Raises as ReadableFileContents does when the file `path` is missing, is not a regular file or
// cannot be opened for reading; reads none of its bytes.
void RaiseUnlessReadable(const AnsiString& path);
// Raises EInOutError "<path>: <reason>" when reading `file` met an error (TIniFile::ReadError),
// which its reads then told as the file's end.
void RaiseOnReadError(const TIniFile& file);

// The state entry that records `baseText` as the text a translation holding `value` was made
// from, keeping the obsolete mark of `current`. Writing it marks the key as reviewed. The record
// is marked "reviewed" when `reviewed` is set, or when `current` already confirms that value for
// that base text.
StateEntry RecordedEntry(const StateEntry& current, std::string_view baseText,
                         std::string_view value, bool reviewed = false);

}  // namespace translate
