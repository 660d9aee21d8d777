// Language files exchanged with translation tools: a translation and its base become a
// catalog (Catalog.h) for a PO or XLIFF file, and a catalog read back from such a file goes into
// the translation.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Catalog.h"
#include "FormOrigins.h"
#include "InputBytes.h"
#include "vcl/System.h"

namespace exchange {

// The catalog of the translation at `translationPath` made from the base at `basePath`: one
// entry per text of the base with a value, in the base's order (sections, then keys), its
// context "Section/Key", its source the base text and its target the translation's value (empty
// when the translation lacks the key or leaves it empty); lists ("*.Items", "*.Lines") one item
// per line; outdated texts fuzzy, with the base text they were made from; identical texts (the
// base's text, not confirmed as meant) fuzzy too, for the translator to confirm. A plural
// message of [Messages] is one entry, context "Messages/Id", in the forms of the translation's
// plural rule (catalog.pluralForms), in the state PluralMessageState gives it (TranslationState.h),
// its note and comment those above its first form. Keys of the
// translation the base no longer has follow as obsolete entries. The
// languages come from "Locale=" in [Language] of each file, the display name from "Language=".
// Each entry gets the class, form and line of its component from `origins` when they know it,
// the base's comment above its key as its note and the translation's as its comment
// (KeyComments.h).
//
// Raises EInOutError "<path>: <reason>" when a file cannot be read, and ExchangeError
// "<path>: [Section] Key: <why>" for a value that a PO or XLIFF file cannot hold: text that is not
// UTF-8 or holds control bytes, or a list item with a line break; and for a translator's comment
// that import could not keep. (A note of the base that is not UTF-8 is left out.)
Catalog ExportCatalog(const AnsiString& translationPath, const AnsiString& basePath,
                      const FormOrigins& origins = {});
// The same catalog handed to `sink` entry by entry as it is made, holding one entry at a time;
// returns its missingKeys. The errors come when the entry at fault is made, after the entries
// before it went to the sink.
size_t ExportCatalog(const AnsiString& translationPath, const AnsiString& basePath,
                     const FormOrigins& origins, CatalogSink& sink);

// What an import changed.
struct ImportSummary {
  std::vector<std::string> changed;   // the contexts whose values were written, in file order
  std::vector<std::string> reviewed;  // outdated texts taken unchanged: no longer outdated
  // Texts the same as their base taken unchanged: meant to be so, no longer reported identical.
  std::vector<std::string> confirmed;
  std::vector<std::string> commented;  // the contexts whose translator's comment changed
  size_t fuzzySkipped = 0;             // fuzzy entries, whose translations are not taken
  size_t unchanged = 0;                // entries whose translation the file already holds
  size_t inherited = 0;  // entries whose translation the file leaves to its fallback, which
                         // gives that very text: not written
};

// Writes the translations of `catalog` (read from `catalogName`, which its messages name) into
// the translation at `translationPath`. Checks everything first and writes nothing when
// anything is wrong. A catalog in another language than the translation's locale (both named,
// their languages compared without region: "de" fits "de-AT", "fr" does not) is refused whole,
// at the line that names its language. Otherwise ExchangeError lists every problem as
// "<catalogName>:<line>: <what>", one per line, for a second entry of one context (letter case
// ignored, as in the file), a translation without context, a translation whose context the
// translation file lacks (or that is no "Section/Key"), a translation or source that export
// could not write back (Unexchangeable: not UTF-8, or a control byte other than tab, LF and CR),
// a list whose item count differs from its source's, a plural entry outside [Messages] or with
// another number of forms than the translation's plural rule has (fuzzy or not), a comment that
// a comment line cannot keep
// (KeyComments.h) and a comment on a key the translation lacks. Then writes once, through the
// crash-safe save, only the values that differ (a list compared item by item) and the comments
// that differ from the file's (above their keys, of fuzzy and empty entries too), keeping every
// other byte of the file.
//
// A translation that builds on other files ([Language] Fallback=, a regional variant) takes
// only what differs from them: an entry for a key the file lacks, or leaves empty, whose
// translation is the very text its nearest fallback gives is not written (the file keeps
// inheriting it); one with another text is written, adding the key the context names when
// the file lacks it.
//
// Entries that are not taken: obsolete ones, fuzzy ones (gettext's rule: a fuzzy translation is
// not used; clear the mark to take it) and empty ones (an empty target is an untranslated text,
// never an order to empty the value). A plural entry is taken form by form, each form with a
// text into its key "Id[k]" as an entry of its own (its comment goes above the first form).
//
// Each text taken is recorded in the translation's state section as made from the entry's
// source, when its value changes or when it was outdated (the translator reviewed it against the
// new base text and cleared the fuzzy mark): it counts as translated from then on. A text taken
// as the same as its base text (which has letters: "OK") is recorded as reviewed, so that check
// counts it as translated rather than as identical while the value and the base text stay.
//
// Raises EInOutError "<path>: <reason>" when the translation cannot be read or saved; the file
// is then as it was.
ImportSummary ImportCatalog(const Catalog& catalog, const std::string& catalogName,
                            const AnsiString& translationPath);

// ImportCatalog made one entry at a time, as a reader of a PO or XLIFF file gives them, so that
// neither the catalog nor a copy of the translation's texts is held whole: beside the
// translation's own document, an import holds its writes until they are made (their texts, a
// few dozen bytes each), the line of each key's first entry, and the first 20 problems of each
// kind. Give it the entries in file order (Add), then the catalog read without its entries
// (Finish: its languages), which checks, writes and tells as ImportCatalog does, in the same
// order: a translation that cannot be read, a catalog in another language, a fallback chain that
// cannot be read, the problems of the entries. Nothing is written before Finish, nor when the
// reader fails before it.
class CatalogImport {
 public:
  CatalogImport(std::string catalogName, AnsiString translationPath);
  ~CatalogImport();
  CatalogImport(const CatalogImport&) = delete;
  CatalogImport& operator=(const CatalogImport&) = delete;

  void Add(const CatalogEntry& entry);
  ImportSummary Finish(const Catalog& read);

 private:
  struct Translation;
  void TakeKey(const CatalogEntry& entry, bool first);
  int* FirstLineSlot(const CatalogEntry& entry, bool split, const std::string& section,
                     const std::string& key, uint32_t text);

  std::string catalogName_;
  AnsiString translationPath_;
  AnsiString locale_;
  std::exception_ptr unreadable_;  // reading the translation failed
  std::exception_ptr unusable_;    // reading what it builds on failed
  std::unique_ptr<Translation> translation_;
  ProblemList pluralProblems_;  // plural entries that are no message of the translation's rule
  ProblemList problems_;        // the other problems, told after those
  ImportSummary summary_;       // the counts
};

// Reads the entries of an exchange file, one at a time: ReadPoEntries, ReadXliffEntries.
using EntryReader = void (*)(InputBytes& bytes, const std::string& sourceName, Catalog& catalog,
                             const EntryVisitor& visit);

// ImportCatalog of the exchange file at `path`, read by `read` as the import goes (CatalogImport)
// through the platform's file seam: neither file is held whole. Raises what reading the file
// whole and then ImportCatalog raise, in that order: EInOutError "<path>: <reason>" when the
// file cannot be read, ExchangeError for a malformed one, then what ImportCatalog raises. With
// `kept`, also keeps the catalog read there.
ImportSummary ImportFile(EntryReader read, const AnsiString& path,
                         const AnsiString& translationPath, Catalog* kept = nullptr);

}  // namespace exchange
