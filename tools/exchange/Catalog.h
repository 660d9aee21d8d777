// A translation catalog: the texts of one language file beside those of its base, as they are
// exchanged with translation tools in PO or XLIFF files. The readers and writers of those
// formats (PoFormat.h, XliffFormat.h) work on this model alone; Exchange.h builds it from
// language files and writes it back into one.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

// One form of a plural message: the translation's text for it and the base text it answers to.
struct PluralForm {
  std::string source;
  std::string target;          // empty when untranslated
  std::string previousSource;  // of an outdated form: the base text it was translated from
  bool operator==(const PluralForm&) const = default;
};

// One text. A list property (comma text) is one entry whose source and target hold one item
// per line. A plural message (context "Messages/Id", its keys Id[0], Id[1] ...) is one entry with
// one form per form of the translation's plural rule, in place of a target.
struct CatalogEntry {
  std::string context;         // "Section/Key", e.g. "MainForm/SaveButton.Caption"
  std::string source;          // the base text
  std::string target;          // the translation; empty when untranslated
  std::string previousSource;  // of an outdated text: the base text it was translated from
  bool fuzzy = false;          // the translation needs review (outdated)
  bool obsolete = false;       // the key is no longer in the base; its translation is kept
  std::string note;            // the base's note for translators on the key (KeyComments.h)
  std::string comment;         // the translator's own comment, kept in the translation
  // A text the translation does not give and a file it builds on does ([Language] Fallback=):
  // that text (a list one item per line) and the file's name. The target stays empty.
  std::string inherited, inheritedFrom;
  std::string componentClass;  // the class of the component the text belongs to, when known
  std::string formFile;        // the stored form defining that component, when known
  int formLine = 0;            // and the line of its definition there
  int roomWidth = 0;           // the pixels its control gives the text, when known (0: not)
  int roomHeight = 0;          // and of height, for lines that wrap (0: one line)
  std::string roomFont;        // the font the room is measured in
  int line = 0;                // read from a file: the line where the entry starts
  // Of a plural message: `source` and `sourcePlural` are the base's first and last forms (PO's
  // msgid and msgid_plural), `previousSource` and `previousSourcePlural` those an outdated
  // translation was made from, and `forms` the translation's forms (PO's msgstr[0], msgstr[1]
  // ...). `target` is not used.
  bool plural = false;
  std::string sourcePlural, previousSourcePlural;
  std::vector<PluralForm> forms;

  // Whether the entry has no translation: an empty target, or (as gettext counts a plural
  // message) an empty first form.
  bool Untranslated() const;
};

struct Catalog {
  std::string sourceLanguage;  // language codes as in "Locale=" (de-AT); may be empty
  std::string targetLanguage;
  int targetLanguageLine = 0;  // read from a file: the line that names the target language
  std::string displayName;     // the translation's display name
  // The translation's plural rule as gettext writes it (PO's Plural-Forms header); when empty,
  // the rule of the target language.
  std::string pluralForms;
  std::vector<CatalogEntry> entries;
  // Made by an export: the texts of the base whose key the translation lacks and no fallback
  // gives. Their translations cannot be imported until `lexora update` has added the keys.
  size_t missingKeys = 0;
};

// Takes the entries of a catalog one at a time, in file order, as a reader gives them.
using EntryVisitor = std::function<void(CatalogEntry&&)>;

// Takes a catalog one entry at a time, as a writer of an exchange file does: Begin with the
// catalog's header (every field but its entries), Add for each entry in catalog order, then End.
class CatalogSink {
 public:
  virtual ~CatalogSink() = default;
  virtual void Begin(const Catalog& header) = 0;
  virtual void Add(const CatalogEntry& entry) = 0;
  virtual void End() = 0;
};

// Hands `catalog` to `sink`: its header, each entry, the end.
void WriteCatalog(const Catalog& catalog, CatalogSink& sink);

// Where a writer puts the bytes of its file, in pieces, in order.
using ByteOutput = std::function<void(std::string_view bytes)>;

// Malformed or unusable input, the message naming the file and line: "<file>:<line>: <what>",
// or "<file>: <what>" where no line applies.
class ExchangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The note an exchange file shows beside an inherited entry: "inherited from german.lng:" and
// the inherited text, on a line of its own.
std::string InheritedNote(const CatalogEntry& entry);

// "<file>:<line>: <what>" (without the line when it is 0).
[[noreturn]] void ThrowAt(const std::string& file, int line, const std::string& what);
// "<file>:<line>: <what>" for a problem at `line` of `file`, without the line when it is 0.
std::string AtLine(const std::string& file, int line, const std::string& what);

// Raises ExchangeError listing `problems` (each "<file>:<line>: <what>"), one per line: the
// first 20 of them, then "<file>: N more problems" for the rest.
[[noreturn]] void ThrowProblems(const std::vector<std::string>& problems, const std::string& file);

// Problems gathered in order, each "<file>:<line>: <what>", as ThrowProblems lists them: the
// first 20 kept, the rest only counted, so that a file of a million problems holds no more.
class ProblemList {
 public:
  void Add(std::string problem);
  // Appends the problems of `later` after these.
  void Append(const ProblemList& later);
  bool Empty() const { return count_ == 0; }
  size_t Count() const { return count_; }
  // Raises ExchangeError as ThrowProblems does.
  [[noreturn]] void Throw(const std::string& file) const;

 private:
  std::vector<std::string> shown_;
  size_t count_ = 0;
};

// The room of an entry in words, as the extracted comment and the note say it: "room: 75 px wide
// in DejaVu Sans 12 px", "room: 200 x 80 px, lines wrap, in ..."; "" when unknown.
std::string RoomNote(const CatalogEntry& e);

// What identifies a key of a language file: its section and key with ASCII letters
// upper-cased, as the file matches names without regard to their case.
std::string KeyId(std::string_view section, std::string_view key);

// The list of a comma text as lines, and back: the items joined with LF.
std::string ListAsLines(const std::string& commaText);
std::string LinesAsList(const std::string& lines);
// The number of items of a list given as lines (one more than its line breaks).
size_t LineCount(const std::string& lines);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or codes past U+10FFFF);
// else the offset of the first byte that is not.
bool IsUtf8(const std::string& text, size_t* badOffset = nullptr);

// `text` for a header field or an attribute of an exchange file: control bytes become blanks,
// and text that is not UTF-8 becomes "".
std::string HeaderText(std::string text);

// Why `text` cannot be exchanged with translation tools, or "" when it can: PO and XLIFF files
// hold UTF-8 text without NUL and without control bytes other than tab, LF and CR.
std::string Unexchangeable(const std::string& text);

}  // namespace exchange
