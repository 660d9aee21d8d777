// Language files as the checks see them, the findings of a check, and the comparison of a
// translation with the base-language file it was made from.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "EntryIndex.h"
#include "TranslationState.h"
#include "vcl/JsonWriter.h"
#include "vcl/System.h"

namespace cli {

using translate::EntryIndex;

// One thing a check reports, at its place: the file as named on the command line and the line
// (from 1; 0 when no line applies) of the key or section concerned.
struct Finding {
  AnsiString file;
  int line = 0;
  AnsiString section, key;  // either may be empty
  std::string kind;         // "missing", "empty", "identical", "stale", "placeholders", ...
  std::string message;
};

// "FILE:LINE: Section/Key: kind: message", the form editors and CI annotations take; without
// ":LINE" when the finding has no line, and with only the name it has ("Section: ", "Key: ")
// or none.
std::string FormatFinding(const Finding& finding);
// Writes the finding as a JSON object on one line: file, line (null without one), section, key,
// kind, message.
void WriteFinding(lexora::JsonWriter& json, const Finding& finding);

// Sections and keys match without regard to ASCII letter case, as in the INI file itself: the
// identity of a key in its section.
std::string EntryId(std::string_view section, std::string_view key);

// Every section and key of a language file with its value as TIniFile reads it, in file order.
struct LanguageEntries {
  // Views into the file's bytes, or into the decoded value, that `storage` keeps.
  struct Entry {
    std::string_view section, key, value;
    int line = 0;  // of the key line that counts
  };
  AnsiString file;         // as named
  AnsiString displayName;  // key "Language" of section "Language"; empty when missing
  bool hasDisplayName = false;
  int displayNameLine = 0;
  AnsiString locale;       // key "Locale" of section "Language"; empty when missing
  AnsiString pluralForms;  // key "Plural-Forms" of section "Language"; empty when missing
  int pluralFormsLine = 0;
  std::vector<Entry> entries;  // the header and the translation state excluded
  // What [Translation state] records, by EntryId (TranslationState.h).
  std::map<std::string, translate::StateEntry> states;
  std::vector<Finding> fileFindings;  // what the scan of the bytes found (LanguageLines.h)

  std::shared_ptr<const void> storage;  // what the views of `entries` point into

  // The texts the file holds: its keys with a non-empty value, the forms of a plural message of
  // [Messages] counted once.
  size_t TextCount() const;
  // The entry of `key` in `section`, or nullptr. The first call indexes the entries.
  const Entry* Find(std::string_view section, std::string_view key) const;

 private:
  mutable EntryIndex<Entry> byName_;
  mutable bool indexed_ = false;
};

// Reads the language file `path`. Raises EInOutError "<path>: <reason>" when it is missing, is
// a folder or cannot be read.
LanguageEntries ReadLanguageEntries(const AnsiString& path);

// The bytes of a language file, read whole, for a base that a comparison walks a section at a
// time instead of holding all its entries.
struct LanguageBytes {
  AnsiString file;  // as named
  std::shared_ptr<const AnsiString> bytes;
};

// Reads the language file `path`; raises as ReadLanguageEntries does.
LanguageBytes ReadLanguageBytes(const AnsiString& path);
// The entries of the file read, their views into its bytes.
LanguageEntries EntriesOf(const LanguageBytes& file);

// How the texts of a base file fare in a translation, as check and stats count them and print
// in their help.
constexpr const char* kCountsDefinition =
    "A text is a key of the base file, outside [Language], with a non-empty value.\n"
    "Each text is translated, outdated, identical or untranslated:\n"
    "  translated    the translation gives it a text of its own (or the base's text\n"
    "                when that has no letters, like \"...\" or \"%d\")\n"
    "  outdated      the base text changed since the translation was made, and the\n"
    "                translation has not been edited since (lexora update records\n"
    "                the base text each translation was made from)\n"
    "  identical     the translation gives it the base's text, letter for letter:\n"
    "                most likely not translated yet; one meant to stay (\"OK\") counts\n"
    "                as translated once confirmed by import (lexora help import)\n"
    "  untranslated  the translation lacks the key (missing) or leaves it empty\n"
    "A plural message (Id[0], Id[1] ... in [Messages]) is one text in the forms the\n"
    "translation's plural rule needs: untranslated when its first form has no text,\n"
    "outdated when a form is or when another form has no text, identical when every\n"
    "form is the base's, else translated.\n"
    "  inherited     (a translation that builds on another file than the base, such\n"
    "                as a regional variant: [Language] Fallback=) the translation\n"
    "                does not give it, a file of its fallback chain before the base\n"
    "                does; it counts towards the percent as translated\n"
    "Stale keys are keys of the translation that the base does not have.";

struct TextCounts {
  size_t texts = 0;
  size_t translated = 0;
  size_t outdated = 0;
  size_t identical = 0;
  size_t untranslated = 0;
  size_t inherited = 0;
  size_t stale = 0;
  // The translation builds on files other than the base (the outputs show `inherited` then).
  bool buildsOnFallbacks = false;
  // translated and inherited of texts, rounded down; 100 for a base without texts.
  int Percent() const;
};

// The files a translation builds on before the base: its fallback chain ([Language] Fallback=,
// LanguageChain.h) without the translation itself, nearest first, up to the base file (which
// is not among them) or the chain's end.
struct Fallbacks {
  std::vector<LanguageEntries> files;
  // A chain that loops or names a missing file, kind "fallback", at the line of "Fallback=" in
  // the file that names it.
  std::vector<Finding> findings;

  // The nearest fallback that gives `key` in `section` a non-empty value, or nullptr.
  const LanguageEntries* Giving(std::string_view section, std::string_view key) const;
};

// Reads the fallbacks of the translation `translationPath` made from `basePath`. Raises
// EInOutError "<path>: <reason>" when a file of the chain exists but cannot be read.
Fallbacks ReadFallbacks(const AnsiString& translationPath, const AnsiString& basePath);

// Receives the findings of a comparison one at a time, in their order, so that no list of them
// is held; each finding lives only for the call.
using FindingSink = std::function<void(const Finding&)>;

// The findings of a check, counted as they pass, and its text counts.
struct Comparison {
  size_t findings = 0;
  std::map<std::string, size_t> findingsByKind;
  TextCounts counts;

  // Counts `finding` in.
  void Count(const Finding& finding);
};

// Counts the texts of the translation against its base, and passes `sink` the findings in this
// order: those of the translation's own file first (and "plural-forms" for a Plural-Forms
// header that is bad, with its column), then those of its fallback chain's header (a
// fallback's own file findings are its check's), then one per text in base order ("missing",
// "empty", "outdated", "identical", "placeholders", "accelerators", "list-count", "blanks"),
// then the stale keys. Without a sink no finding is made, and only the texts are counted. A
// missing key is placed at its line in the base file. A plural message of the base is compared
// form by form in the translation's own forms (PluralForms.h): a form the translation's rule
// needs and it lacks is missing, a form beyond its rule is stale; the message counts as one
// text, in the state PluralMessageState (TranslationState.h) gives it. A text the translation
// does not give but one of `fallbacks` does is inherited: neither missing nor empty (a plural
// message when each of its forms is; a form inherited beside forms of the translation's own
// counts as given).
TextCounts CompareWithBase(const LanguageEntries& translation, const LanguageEntries& base,
                           const Fallbacks& fallbacks = {}, const FindingSink& sink = {});
// The same comparison with a base whose entries are made a section at a time as it is walked,
// so that only one section's are held: the same counts, the same findings in the same order.
TextCounts CompareWithBase(const LanguageEntries& translation, const LanguageBytes& base,
                           const Fallbacks& fallbacks = {}, const FindingSink& sink = {});

// "N findings (a kind1, b kind2); T texts: x translated, o outdated, y identical,
// z untranslated", and ", i inherited" for a translation that builds on fallbacks.
std::string Summary(const Comparison& comparison);

}  // namespace cli
