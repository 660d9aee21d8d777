#include "Exchange.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>

#include "FileRewrite.h"
#include "KeyComments.h"
#include "LanguageChain.h"
#include "LanguageFile.h"
#include "PluralRules.h"
#include "TextMarks.h"
#include "TranslationState.h"
#include "vcl/Classes.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace exchange {

namespace {

// The text of a value as exchanged: a list one item per line. Refuses what PO and XLIFF cannot
// hold, naming the file, section and key.
std::string Exchanged(const AnsiString& section, const AnsiString& key, const AnsiString& value,
                      const AnsiString& path) {
  auto refuse = [&](const std::string& why) {
    throw ExchangeError(path + ": [" + section + "] " + key + ": " + why);
  };
  if (std::string why = Unexchangeable(value); !why.empty())
    refuse("the value is " + why + "; PO and XLIFF files hold UTF-8 text");
  if (!translate::IsListKey(key)) return value;
  for (const AnsiString& item : DecodeCommaText(value))
    if (item.find('\n') != std::string::npos)
      refuse("a list item holds a line break, which one item per line cannot show");
  return ListAsLines(value);
}

// Why an entry read from a file cannot be taken by the rule `Exchanged` refuses values with, or
// "" when it can.
std::string UnexchangeableEntry(const CatalogEntry& e) {
  for (auto [text, name] : {std::pair{&e.target, "translation"}, std::pair{&e.source, "source"}})
    if (std::string why = Unexchangeable(*text); !why.empty())
      return "the " + std::string(name) + " of \"" + e.context +
             "\" holds what export could not write back: " + why;
  return "";
}

void AddOrigin(CatalogEntry& e, const translate::KeyState& k, const FormOrigins& origins) {
  if (const ComponentOrigin* origin = origins.Find(k.section, k.key)) {
    e.componentClass = origin->componentClass;
    e.formFile = origin->formFile;
    e.formLine = origin->line;
    if (origin->room) {
      e.roomWidth = origin->room->width;
      e.roomHeight = origin->room->height;
      e.roomFont = origin->room->font;
    }
  }
}

std::vector<AnsiString> Lines(const std::string& text) {
  std::vector<AnsiString> items;
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    items.emplace_back(text.substr(start, end - start));
    if (end == std::string::npos) return items;
    start = end + 1;
  }
}

// A note of the base as exchanged: a line that is not UTF-8 is left out, control bytes but tab
// become blanks (a note is only read, never written back).
std::string ExchangedNote(const std::string& note) {
  std::string kept;
  for (const AnsiString& line : Lines(note)) {
    if (!IsUtf8(line)) continue;
    if (!kept.empty()) kept += '\n';
    for (char c : line) kept += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? ' ' : c;
  }
  return kept;
}

// Why a translator's comment cannot be exchanged and kept, or "".
std::string UnexchangeableComment(const std::string& comment) {
  if (std::string why = Unexchangeable(comment); !why.empty()) return why;
  return translate::UnstorableComment(comment);
}

std::string CommentOf(const std::map<std::string, std::string>& comments, std::string_view section,
                      std::string_view key) {
  auto found = comments.find(translate::CommentKey(section, key));
  return found == comments.end() ? std::string() : found->second;
}

// The entry of a text of one key: context "Section/Key".
CatalogEntry TextEntry(const translate::KeyState& k, const AnsiString& translationPath,
                       const AnsiString& basePath) {
  CatalogEntry e;
  e.context = k.section + "/" + k.key;
  e.target = Exchanged(k.section, k.key, k.value, translationPath);
  e.source = Exchanged(k.section, k.key, k.baseText, basePath);
  if (k.state == translate::TextState::Outdated)
    e.previousSource = Exchanged(k.section, k.key, k.PreviousBaseText(), translationPath);
  if (!k.inherited.empty()) {
    e.inherited = Exchanged(k.section, k.key, k.inherited, k.inheritedFrom);
    e.inheritedFrom = ExtractFileName(k.inheritedFrom);
  }
  return e;
}

// The entry of a plural message given as the keys of its forms: context "Messages/Id", the
// base's first and last forms as its source, the translation's forms. Where a form is outdated,
// the previous base texts are those it was made from, the others as they are.
CatalogEntry PluralEntry(std::span<const translate::KeyState> forms,
                         const AnsiString& translationPath, const AnsiString& basePath) {
  const translate::KeyState& first = forms.front();
  CatalogEntry e;
  e.plural = true;
  e.context = first.section + "/" + first.pluralId;
  e.source = Exchanged(first.section, first.key, first.baseFirst, basePath);
  e.sourcePlural = Exchanged(first.section, first.key, first.baseLast, basePath);
  bool outdated = false;
  std::string previousLast = e.sourcePlural;
  for (const translate::KeyState& k : forms) {
    PluralForm form{Exchanged(k.section, k.key, k.baseText, basePath),
                    Exchanged(k.section, k.key, k.value, translationPath), ""};
    if (k.state == translate::TextState::Outdated) {
      form.previousSource = Exchanged(k.section, k.key, k.PreviousBaseText(), translationPath);
      outdated = true;
      if (k.form > 0) previousLast = form.previousSource;
    }
    if (!k.inherited.empty()) {  // the forms a fallback gives, one a line
      e.inherited += (e.inherited.empty() ? "" : "\n") +
                     Exchanged(k.section, k.key, k.inherited, k.inheritedFrom);
      if (e.inheritedFrom.empty()) e.inheritedFrom = ExtractFileName(k.inheritedFrom);
    }
    e.forms.push_back(std::move(form));
  }
  if (outdated) {
    const std::string& previousFirst = e.forms.front().previousSource;
    e.previousSource = previousFirst.empty() ? e.source : previousFirst;
    e.previousSourcePlural = previousLast;
  }
  return e;
}

// The translator's comment above the key of `k` in the translation, refused when it cannot be
// exchanged and kept.
void AddComment(CatalogEntry& e, const std::map<std::string, std::string>& comments,
                const translate::KeyState& k, const AnsiString& translationPath) {
  e.comment = CommentOf(comments, k.section, k.key);
  if (std::string why = UnexchangeableComment(e.comment); !why.empty())
    throw ExchangeError(translationPath + ": [" + k.section + "] " + k.key +
                        ": the comment above the key is " + why);
}

// --- import

struct Value {
  AnsiString section, key, value;
};

// The texts of a translation in file order, [Language] and the state section left out: the
// names of their sections and keys as the file writes them, found by KeyId (letter case
// ignored); their values are the file's. Each also keeps the line of the first entry of an
// import that names it. Holds the names alone, hashed, a few dozen bytes a key.
class TranslationTexts {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr int kUnseen = -1;

  explicit TranslationTexts(const TIniFile& file) {
    std::vector<AnsiString> sections, keys;
    file.ReadSections(sections);
    for (const AnsiString& section : sections) {
      if (SameText(section, LanguageFile::kHeaderSection) ||
          SameText(section, translate::kStateSection))
        continue;
      file.ReadSection(section, keys);
      for (const AnsiString& key : keys) {
        texts_.push_back({static_cast<uint32_t>(sections_.size()), names_.size(),
                          static_cast<uint32_t>(key.size()), kUnseen});
        names_ += key;
      }
      sections_.push_back(section);
    }
    slots_.assign(std::bit_ceil(texts_.size() * 2 + 2), kNone);
    for (uint32_t t = 0; t < texts_.size(); ++t)
      slots_[FreeSlot(Section(t), Key(t))] = t;  // each key once, as ReadSection gives them
  }

  // The text of `key` in `section`, or kNone.
  // The text of `key` in `section`, or kNone. An import's entries mostly come in the file's
  // order: the text after the one found last is tried first.
  uint32_t Find(std::string_view section, std::string_view key) const {
    if (const uint32_t next = last_ + 1; next < texts_.size() && Is(next, section, key))
      return last_ = next;
    const size_t mask = slots_.size() - 1;
    for (size_t at = Hash(section, key) & mask; slots_[at] != kNone; at = (at + 1) & mask)
      if (Is(slots_[at], section, key)) return last_ = slots_[at];
    return kNone;
  }
  const AnsiString& Section(uint32_t text) const { return sections_[texts_[text].section]; }
  std::string_view Key(uint32_t text) const {
    return std::string_view(names_).substr(texts_[text].key, texts_[text].keyLength);
  }
  Value ValueOf(const TIniFile& file, uint32_t text) const {
    AnsiString key(Key(text));
    AnsiString value = file.ReadString(Section(text), key, "");
    return {Section(text), std::move(key), std::move(value)};
  }
  // The line of the first entry for the text, kUnseen before it.
  int& FirstLine(uint32_t text) { return texts_[text].firstLine; }

 private:
  struct Text {
    uint32_t section;
    size_t key;  // in names_
    uint32_t keyLength;
    int firstLine;
  };

  // Whether names match as the file matches them (LanguageFile::NameKey).
  static bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (UpCase(a[i]) != UpCase(b[i])) return false;
    return true;
  }
  bool Is(uint32_t text, std::string_view section, std::string_view key) const {
    return SameName(Key(text), key) && SameName(Section(text), section);
  }
  // The hash of KeyId(section, key), without making it.
  static size_t Hash(std::string_view section, std::string_view key) {
    size_t h = 1469598103934665603ULL;
    auto add = [&](char c) { h = (h ^ static_cast<unsigned char>(UpCase(c))) * 1099511628211ULL; };
    for (char c : section) add(c);
    add('\n');
    for (char c : key) add(c);
    return h ^ (h >> 29);
  }
  size_t FreeSlot(std::string_view section, std::string_view key) const {
    const size_t mask = slots_.size() - 1;
    size_t at = Hash(section, key) & mask;
    while (slots_[at] != kNone) at = (at + 1) & mask;
    return at;
  }

  std::vector<AnsiString> sections_;
  std::string names_;  // the keys' names, one after another
  std::vector<Text> texts_;
  std::vector<uint32_t> slots_;    // open addressing over texts_, kNone where free
  mutable uint32_t last_ = kNone;  // the text found last
};

// The texts the files a translation builds on give ([Language] Fallback=, LanguageChain.h).
class FallbackTexts {
 public:
  explicit FallbackTexts(const AnsiString& translationPath)
      : files_(lexora::OpenLanguageChain(ExtractFilePath(translationPath),
                                         ExtractFileName(translationPath))
                   .files) {}
  // The nearest fallback's non-empty text of `key` in `section`, if any.
  std::optional<AnsiString> Find(const AnsiString& section, const AnsiString& key) const {
    for (size_t i = 1; i < files_.size(); ++i)
      if (AnsiString text = files_[i]->ReadString(section, key, ""); !text.empty()) return text;
    return std::nullopt;
  }

 private:
  std::vector<std::unique_ptr<TIniFile>> files_;  // the translation's own first
};

// A write of an import: a value, the state record beside it, or both.
struct Write {
  std::string_view context, section, key, value;
  std::optional<std::string_view> record;  // the new line of the state section, if it changes
  bool valueChanged;
  bool sameAsBase;  // the value is the base text, confirmed
};

// Texts kept one after another in blocks that never move, for a list read once in the order it
// was made: each block is freed as soon as the last item whose texts begin in it is read.
class TextBlocks {
 public:
  // `size` bytes of room for the texts of one more item.
  char* Room(size_t size) {
    if (size > kBlockSize) {
      used_ = kBlockSize;  // the next item begins a block of its own
      return blocks_.emplace_back(Block{std::make_unique<char[]>(size), 1}).bytes.get();
    }
    if (blocks_.empty() || used_ + size > kBlockSize) {
      blocks_.emplace_back(Block{std::make_unique<char[]>(kBlockSize), 0});
      used_ = 0;
    }
    char* room = blocks_.back().bytes.get() + used_;
    used_ += size;
    ++blocks_.back().items;
    return room;
  }
  // The first item not read yet has been read.
  void Read() {
    if (--blocks_.front().items == 0) blocks_.pop_front();
  }

 private:
  static constexpr size_t kBlockSize = 1 << 20;
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t items;  // not read yet, whose texts begin in it
  };
  std::deque<Block> blocks_;
  size_t used_ = 0;  // of the last block
};

uint32_t TextLength(std::string_view text) {
  if (text.size() > UINT32_MAX) throw ExchangeError("a text of more than 4 GiB");
  return static_cast<uint32_t>(text.size());
}

// The writes of an import, held until everything has been checked: their texts in TextBlocks,
// a few bytes beside them.
class WriteList {
 public:
  void Add(const Write& w) {
    const bool contextIsPlace = w.context.size() == w.section.size() + 1 + w.key.size() &&
                                w.context.substr(0, w.section.size()) == w.section &&
                                w.context[w.section.size()] == '/' &&
                                w.context.substr(w.section.size() + 1) == w.key;
    const std::string_view parts[5] = {contextIsPlace ? std::string_view() : w.context, w.section,
                                       w.key, w.value, w.record.value_or(std::string_view())};
    Packed p{nullptr, {}, contextIsPlace, w.record.has_value(), w.valueChanged, w.sameAsBase};
    size_t size = 0;
    for (int i = 0; i < 5; ++i) size += p.lengths[i] = TextLength(parts[i]);
    char* to = p.begin = texts_.Room(size);
    for (std::string_view part : parts) to = std::copy(part.begin(), part.end(), to);
    writes_.push_back(p);
  }
  bool Empty() const { return writes_.empty(); }
  // Calls visit(write) for each write in the order added, freeing their texts as it goes: the
  // list is empty afterwards.
  template <class Visit>
  void Drain(const Visit& visit) {
    std::string context;
    for (; !writes_.empty(); writes_.pop_front(), texts_.Read())
      visit(Unpacked(writes_.front(), context));
  }

 private:
  struct Packed {
    char* begin;  // in texts_
    uint32_t
        lengths[5];  // of the context (0 when it is "Section/Key"), section, key, value, record
    bool contextIsPlace, hasRecord, valueChanged, sameAsBase;
  };

  // The write `p` stands for; `context` holds its context when that is "Section/Key".
  static Write Unpacked(const Packed& p, std::string& context) {
    std::string_view parts[5];
    const char* at = p.begin;
    for (int i = 0; i < 5; ++i) {
      parts[i] = std::string_view(at, p.lengths[i]);
      at += p.lengths[i];
    }
    if (p.contextIsPlace) {
      context.assign(parts[1]);
      context += '/';
      context += parts[2];
      parts[0] = context;
    }
    return Write{parts[0],
                 parts[1],
                 parts[2],
                 parts[3],
                 p.hasRecord ? std::optional<std::string_view>(parts[4]) : std::nullopt,
                 p.valueChanged,
                 p.sameAsBase};
  }

  TextBlocks texts_;
  std::deque<Packed> writes_;
};

// The contexts of the writes made, each in the list of the summary it goes to, held compactly
// while the file is saved.
class WrittenContexts {
 public:
  void Add(std::string_view context, std::vector<std::string> ImportSummary::*list) {
    char* room = texts_.Room(context.size());
    std::copy(context.begin(), context.end(), room);
    contexts_.push_back({room, TextLength(context), list});
  }
  // Moves the contexts into their lists of `summary`, in order.
  void Into(ImportSummary& summary) {
    for (; !contexts_.empty(); contexts_.pop_front(), texts_.Read()) {
      const Context& c = contexts_.front();
      (summary.*c.list).emplace_back(c.begin, c.length);
    }
  }

 private:
  struct Context {
    const char* begin;
    uint32_t length;
    std::vector<std::string> ImportSummary::*list;
  };
  TextBlocks texts_;
  std::deque<Context> contexts_;
};

// The section and key of a context "Section/Key": section names hold no "/", message
// identifiers may.
bool SplitContext(const std::string& context, std::string& section, std::string& key) {
  size_t slash = context.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == context.size()) return false;
  section = context.substr(0, slash);
  key = context.substr(slash + 1);
  return true;
}

}  // namespace

size_t ExportCatalog(const AnsiString& translationPath, const AnsiString& basePath,
                     const FormOrigins& origins, CatalogSink& sink) {
  using translate::TextState;
  translate::TranslationWalk walk(translationPath, basePath);
  const translate::TranslationModel& model = walk.Header();
  Catalog header;
  header.sourceLanguage = HeaderText(
      TIniFile(basePath).ReadString(LanguageFile::kHeaderSection, translate::kLocaleKey, ""));
  header.targetLanguage = HeaderText(model.locale);
  header.displayName = HeaderText(model.displayName);
  header.pluralForms = HeaderText(model.pluralForms);
  const auto notes = translate::CommentsAboveKeys(translate::ReadableFileContents(basePath));
  const auto comments =
      translate::CommentsAboveKeys(translate::ReadableFileContents(translationPath));
  sink.Begin(header);
  size_t missingKeys = 0;
  auto text = [&](const translate::TranslationModel::Text& text,
                  std::span<const translate::KeyState> keys) {
    CatalogEntry e = text.plural ? PluralEntry(keys, translationPath, basePath)
                                 : TextEntry(keys.front(), translationPath, basePath);
    if (e.source.empty()) return;  // a list of one empty item: nothing to translate
    for (const translate::KeyState& k : keys) missingKeys += !k.present && k.inherited.empty();
    // The same as the base and not confirmed: the translator confirms it by clearing the mark.
    e.fuzzy = text.state == TextState::Outdated || text.state == TextState::Identical;
    // A plural message's note and comment are those above its first form.
    AddComment(e, comments, keys.front(), translationPath);
    e.note = ExchangedNote(CommentOf(notes, keys.front().section, keys.front().key));
    AddOrigin(e, keys.front(), origins);
    sink.Add(e);
  };
  auto obsolete = [&](const translate::KeyState& k) {
    CatalogEntry e;
    e.context = k.section + "/" + k.key;
    e.target = Exchanged(k.section, k.key, k.value, translationPath);
    if (e.target.empty()) return;  // nothing kept
    AddComment(e, comments, k, translationPath);
    e.obsolete = true;
    // The base text it was made from, when recorded; else the translation stands for it.
    e.source = k.entry.record
                   ? Exchanged(k.section, k.key, k.entry.record->baseText, translationPath)
                   : e.target;
    if (e.source.empty()) e.source = e.target;
    sink.Add(e);
  };
  walk.Walk(text, obsolete);
  sink.End();
  return missingKeys;
}

Catalog ExportCatalog(const AnsiString& translationPath, const AnsiString& basePath,
                      const FormOrigins& origins) {
  struct Collect final : CatalogSink {
    Catalog catalog;
    void Begin(const Catalog& header) override { catalog = header; }
    void Add(const CatalogEntry& e) override { catalog.entries.push_back(e); }
    void End() override {}
  } collect;
  collect.catalog.missingKeys = ExportCatalog(translationPath, basePath, origins, collect);
  return std::move(collect.catalog);
}

namespace {

// A translation taken as the same as its base text, which has letters: the translator confirmed
// a text that check would otherwise report as identical.
bool SameAsItsSource(const AnsiString& value, const AnsiString& baseText) {
  return value == baseText && translate::HasLetter(baseText);
}

// The state record of a key after its translation `value` was taken from an entry made from
// `source`, when the file must change for it: the value changed, or an outdated record (made
// for the value the file still holds, from another base text) now names the base text the
// translator reviewed. nullopt when the record stays as it is.
std::optional<AnsiString> NewStateRecord(const TIniFile& file, const Value& existing,
                                         const AnsiString& value, const CatalogEntry& e) {
  const AnsiString stateKey = translate::StateKey(existing.section, existing.key);
  const AnsiString stored = file.ReadString(translate::kStateSection, stateKey, "");
  const translate::StateEntry current = translate::ParseStateEntry(stored);
  const AnsiString baseText = translate::IsListKey(existing.key) ? LinesAsList(e.source) : e.source;
  const bool reviewed = translate::Classify(existing.value, baseText, current.record) ==
                        translate::TextState::Outdated;
  const bool meantSame = SameAsItsSource(value, baseText);
  if (value == existing.value && !reviewed && !meantSame) return std::nullopt;
  AnsiString recorded =
      translate::FormatStateEntry(translate::RecordedEntry(current, baseText, value, meantSame));
  if (recorded == stored) return std::nullopt;
  return recorded;
}

}  // namespace

// The language of a locale code without its region, lower-cased: "de_AT" and "DE-de" -> "de".
std::string PrimaryLanguage(const std::string& code) {
  std::string language = code.substr(0, code.find_first_of("-_.@"));
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return language;
}

namespace {

// The translators' comments an import changes: those of the entries that differ from the
// translation's, each kept above its key.
class CommentChanges {
 public:
  explicit CommentChanges(std::string_view translationBytes)
      : current_(translate::CommentsAboveKeys(translationBytes)) {}

  // The problem with the comment of `e` on the key `existing` (null when the translation lacks
  // it), or "" when there is none; a changed comment is noted.
  std::string Take(const CatalogEntry& e, const Value* existing) {
    if (!existing) {
      if (e.comment.empty() || (!e.target.empty() && !e.fuzzy)) return "";  // said elsewhere
      return "the comment of \"" + e.context + "\" belongs to no key of the translation";
    }
    if (e.comment == CommentOf(current_, existing->section, existing->key)) return "";
    if (std::string why = UnexchangeableComment(e.comment); !why.empty())
      return "the comment of \"" + e.context + "\" cannot be kept: " + why;
    changes_.push_back({existing->section, existing->key, e.comment});
    contexts_.push_back(e.context);
    return "";
  }

  const std::vector<translate::KeyComment>& Changes() const { return changes_; }
  const std::vector<std::string>& Contexts() const { return contexts_; }

 private:
  std::map<std::string, std::string> current_;
  std::vector<translate::KeyComment> changes_;
  std::vector<std::string> contexts_;
};

}  // namespace

// What an import knows of the translation, read when it starts.
struct CatalogImport::Translation {
  explicit Translation(const AnsiString& path)
      : file(path),
        current(file),
        comments(translate::ReadableFileContents(path)),
        fallbacks(path),
        rule(lexora::PluralRuleOfFile(file)) {}

  TIniFile file;
  TranslationTexts current;
  CommentChanges comments;
  FallbackTexts fallbacks;
  lexora::TPluralRule rule;
  std::map<std::string, int> seenElsewhere;  // entries of keys not in `current`: line of the first
  WriteList writes;
};

CatalogImport::CatalogImport(std::string catalogName, AnsiString translationPath)
    : catalogName_(std::move(catalogName)), translationPath_(std::move(translationPath)) {
  // The failures of reading the translation are told after those of the catalog, in the order
  // a whole catalog read first meets them: a file that cannot be read, then a catalog in another
  // language (known once it is read), then what else the translation holds.
  try {
    translate::ReadableFileContents(translationPath_);  // a missing file is no empty one
    locale_ = TIniFile(translationPath_)
                  .ReadString(LanguageFile::kHeaderSection, translate::kLocaleKey, "");
  } catch (...) {
    unreadable_ = std::current_exception();
    return;
  }
  try {
    translation_ = std::make_unique<Translation>(translationPath_);
  } catch (...) {
    unusable_ = std::current_exception();
  }
}

CatalogImport::~CatalogImport() = default;

void CatalogImport::Add(const CatalogEntry& e) {
  if (!translation_ || e.obsolete) return;
  if (!e.plural) return TakeKey(e, true);
  auto problem = [&](const std::string& what) {
    pluralProblems_.Add(AtLine(catalogName_, e.line, what));
  };
  const lexora::TPluralRule& rule = translation_->rule;
  std::string section, id;
  if (e.context.empty()) {
    // Kept whole, to be refused if it has a translation.
    CatalogEntry whole = e;
    whole.plural = false;
    whole.target = e.Untranslated() ? "" : e.forms.front().target;
    TakeKey(whole, true);
  } else if (!SplitContext(e.context, section, id) ||
             !SameText(section, LanguageFile::kMessagesSection)) {
    problem("the plural entry \"" + e.context + "\" is no message: only [" +
            LanguageFile::kMessagesSection + "] holds plural messages");
  } else if (e.forms.size() != static_cast<size_t>(rule.FormCount())) {
    problem("the plural entry \"" + e.context + "\" has " + std::to_string(e.forms.size()) +
            (e.forms.size() == 1 ? " form; " : " forms; ") + translationPath_ + " has " +
            std::to_string(rule.FormCount()) + " by its plural rule, " + rule.Header());
  } else {
    // Each form an entry of its key "Messages/Id[k]", with the message's line and fuzzy mark.
    for (size_t k = 0; k < e.forms.size(); ++k) {
      CatalogEntry form = e;
      form.plural = false;
      form.forms.clear();
      form.context = section + "/" + LanguageFile::PluralFormKey(id, static_cast<int>(k));
      form.source = e.forms[k].source;
      form.target = e.forms[k].target;
      form.previousSource = e.forms[k].previousSource;
      TakeKey(form, k == 0);
    }
  }
}

int* CatalogImport::FirstLineSlot(const CatalogEntry& e, bool split, const std::string& section,
                                  const std::string& key, uint32_t text) {
  Translation& t = *translation_;
  if (text != TranslationTexts::kNone) return &t.current.FirstLine(text);
  if (split)
    return &t.seenElsewhere.try_emplace(KeyId(section, key), TranslationTexts::kUnseen)
                .first->second;
  // A context without "/" that spells the KeyId of a text of the file is that text's.
  if (const size_t lf = e.context.find('\n'); lf != std::string::npos) {
    const std::string_view s = std::string_view(e.context).substr(0, lf);
    const std::string_view k = std::string_view(e.context).substr(lf + 1);
    if (LanguageFile::NameKey(s) == s && LanguageFile::NameKey(k) == k)
      if (const uint32_t same = t.current.Find(s, k); same != TranslationTexts::kNone)
        return &t.current.FirstLine(same);
  }
  return &t.seenElsewhere.try_emplace(e.context, TranslationTexts::kUnseen).first->second;
}

void CatalogImport::TakeKey(const CatalogEntry& e, bool first) {
  Translation& t = *translation_;
  auto problem = [&](const std::string& what) {
    problems_.Add(AtLine(catalogName_, e.line, what));
  };
  std::string section, key;
  const bool split = SplitContext(e.context, section, key);
  const uint32_t text = split ? t.current.Find(section, key) : TranslationTexts::kNone;
  int& firstLine = *FirstLineSlot(e, split, section, key, text);
  if (firstLine != TranslationTexts::kUnseen) {
    problem("duplicate entry for \"" + e.context + "\" (first at line " +
            std::to_string(firstLine) + ")");
    return;
  }
  firstLine = e.line;
  const std::optional<Value> existing = text == TranslationTexts::kNone
                                            ? std::nullopt
                                            : std::optional<Value>(t.current.ValueOf(t.file, text));
  // A plural message's comment is kept above its first form.
  const std::string commentProblem =
      first ? t.comments.Take(e, existing ? &*existing : nullptr) : "";
  if (!commentProblem.empty()) problem(commentProblem);
  if (e.fuzzy) {
    summary_.fuzzySkipped += first;
    return;
  }
  if (e.target.empty()) return;  // untranslated: nothing to take, whatever its context
  if (e.context.empty()) {
    problem(
        "the entry has no context, so the key it translates is unknown (lexora export "
        "gives each entry its key as PO msgctxt, XLIFF resname)");
    return;
  }
  // The translation becomes the value and its source the recorded base text: both must be
  // texts an export can write again.
  if (std::string why = UnexchangeableEntry(e); !why.empty()) {
    problem(why);
    return;
  }
  const std::optional<AnsiString> inherited = split ? t.fallbacks.Find(section, key) : std::nullopt;
  if (!existing && !inherited) {
    problem("unknown context \"" + e.context + "\": " + translationPath_ +
            " has no such key (run 'lexora update' to add the base's new keys)");
    return;
  }
  // A key the file lacks and its fallback gives is written as the context names it.
  const Value place = existing ? *existing : Value{section, key, ""};
  AnsiString value = e.target;
  if (translate::IsListKey(place.key)) {
    std::vector<AnsiString> items = Lines(e.target);
    if (items == DecodeCommaText(place.value)) {
      value = place.value;  // the same list, however it is written
    } else if (inherited && place.value.empty() && items == DecodeCommaText(*inherited)) {
      value = *inherited;
    } else if (items.size() != LineCount(e.source)) {
      problem("the list \"" + e.context + "\" has " + std::to_string(LineCount(e.source)) +
              " items, its translation " + std::to_string(items.size()));
      return;
    } else {
      value = EncodeCommaText(items);
    }
  }
  if (inherited && place.value.empty() && value == *inherited) {
    ++summary_.inherited;  // the file gives no text, and its fallback gives just this one
    return;
  }
  const std::optional<AnsiString> record = NewStateRecord(t.file, place, value, e);
  if (value == place.value && !record) {
    ++summary_.unchanged;
    return;
  }
  t.writes.Add(
      {e.context, place.section, place.key, value,
       record ? std::optional<std::string_view>(*record) : std::nullopt, value != place.value,
       SameAsItsSource(value, translate::IsListKey(place.key) ? LinesAsList(e.source) : e.source)});
}

ImportSummary CatalogImport::Finish(const Catalog& read) {
  if (unreadable_) std::rethrow_exception(unreadable_);
  if (!locale_.empty() && !read.targetLanguage.empty() &&
      PrimaryLanguage(locale_) != PrimaryLanguage(read.targetLanguage))
    ThrowAt(catalogName_, read.targetLanguageLine,
            "the file is in language \"" + read.targetLanguage + "\", " + translationPath_ +
                " in \"" + locale_ + "\" (its Locale=): it is not this file's translation");
  if (unusable_) std::rethrow_exception(unusable_);
  ProblemList problems = pluralProblems_;
  problems.Append(problems_);
  if (!problems.Empty()) problems.Throw(catalogName_);
  std::unique_ptr<Translation> t = std::move(translation_);
  // Each write leaves the list as it goes into the file's document, its context kept for the
  // summary.
  WrittenContexts written;
  auto writeValues = [&](TIniFile& target) {
    t->writes.Drain([&](const Write& w) {
      if (w.valueChanged) target.WriteString(w.section, w.key, w.value);
      if (w.record)
        target.WriteString(std::string_view(translate::kStateSection),
                           std::string_view(translate::StateKey(w.section, w.key)), *w.record);
      written.Add(w.context, w.valueChanged ? &ImportSummary::changed
                             : w.sameAsBase ? &ImportSummary::confirmed
                                            : &ImportSummary::reviewed);
    });
    target.UpdateFile();
  };
  const std::vector<translate::KeyComment>& comments = t->comments.Changes();
  if (!comments.empty())
    translate::RewriteFile(
        translationPath_,
        [&](std::string_view text) { return translate::WithCommentsAbove(text, comments); },
        writeValues);
  else if (!t->writes.Empty())
    writeValues(t->file);
  ImportSummary summary = summary_;
  summary.commented = t->comments.Contexts();
  t.reset();  // the translation is saved: what was read of it goes before the summary is made
  written.Into(summary);
  return summary;
}

ImportSummary ImportCatalog(const Catalog& catalog, const std::string& catalogName,
                            const AnsiString& translationPath) {
  CatalogImport import(catalogName, translationPath);
  for (const CatalogEntry& e : catalog.entries) import.Add(e);
  return import.Finish(catalog);
}

}  // namespace exchange
