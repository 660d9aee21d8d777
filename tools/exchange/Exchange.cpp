#include "Exchange.h"

#include <cctype>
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

// The texts of a translation in file order, [Language] and the state section left out.
class TranslationTexts {
 public:
  explicit TranslationTexts(const TIniFile& file) {
    std::vector<AnsiString> sections;
    file.ReadSections(sections);
    std::vector<std::pair<AnsiString, AnsiString>> values;
    for (const AnsiString& section : sections) {
      if (SameText(section, LanguageFile::kHeaderSection) ||
          SameText(section, translate::kStateSection))
        continue;
      file.ReadSectionValues(section, values);
      for (auto& [key, value] : values) {
        index_.emplace(KeyId(section, key), values_.size());
        values_.push_back({section, key, value});
      }
    }
  }
  const Value* Find(std::string_view section, std::string_view key) const {
    auto found = index_.find(KeyId(section, key));
    return found == index_.end() ? nullptr : &values_[found->second];
  }

 private:
  std::vector<Value> values_;
  std::map<std::string, size_t> index_;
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

struct Write {
  AnsiString section, key, value;
  std::optional<AnsiString> record;  // the new line of the state section, if it changes
  std::string context;
  bool valueChanged;
  bool sameAsBase;  // the value is the base text, confirmed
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

// An entry for one key: an entry of the catalog, or one form of a plural entry.
struct KeyEntry {
  CatalogEntry entry;
  bool first = true;  // the catalog entry's first key: it carries its comment and fuzzy mark
};

// The entries of a catalog that are not obsolete, each for one key: a plural message's forms
// become entries of their keys "Messages/Id[k]", each with the message's line and fuzzy mark.
// A plural entry must be a message with as many forms as `rule` has, else it is a problem and
// left out; one without context is kept whole (to be refused if it has a translation).
std::vector<KeyEntry> OneEntryPerKey(const Catalog& catalog, const lexora::TPluralRule& rule,
                                     const AnsiString& translationPath,
                                     std::vector<std::string>& problems,
                                     const std::string& catalogName) {
  std::vector<KeyEntry> entries;
  for (const CatalogEntry& e : catalog.entries) {
    if (e.obsolete) continue;
    if (!e.plural) {
      entries.push_back({e});
      continue;
    }
    auto problem = [&](const std::string& what) {
      problems.push_back(AtLine(catalogName, e.line, what));
    };
    std::string section, id;
    if (e.context.empty()) {
      CatalogEntry whole = e;
      whole.plural = false;
      whole.target = e.Untranslated() ? "" : e.forms.front().target;
      entries.push_back({std::move(whole)});
    } else if (!SplitContext(e.context, section, id) ||
               !SameText(section, LanguageFile::kMessagesSection)) {
      problem("the plural entry \"" + e.context + "\" is no message: only [" +
              LanguageFile::kMessagesSection + "] holds plural messages");
    } else if (e.forms.size() != static_cast<size_t>(rule.FormCount())) {
      problem("the plural entry \"" + e.context + "\" has " + std::to_string(e.forms.size()) +
              (e.forms.size() == 1 ? " form; " : " forms; ") + translationPath + " has " +
              std::to_string(rule.FormCount()) + " by its plural rule, " + rule.Header());
    } else {
      for (size_t k = 0; k < e.forms.size(); ++k) {
        CatalogEntry form = e;
        form.plural = false;
        form.forms.clear();
        form.context = section + "/" + LanguageFile::PluralFormKey(id, static_cast<int>(k));
        form.source = e.forms[k].source;
        form.target = e.forms[k].target;
        form.previousSource = e.forms[k].previousSource;
        entries.push_back({std::move(form), k == 0});
      }
    }
  }
  return entries;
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

ImportSummary ImportCatalog(const Catalog& catalog, const std::string& catalogName,
                            const AnsiString& translationPath) {
  // A missing file is no empty one.
  const AnsiString bytes = translate::ReadableFileContents(translationPath);
  TIniFile file(translationPath);
  const AnsiString locale =
      file.ReadString(LanguageFile::kHeaderSection, translate::kLocaleKey, "");
  if (!locale.empty() && !catalog.targetLanguage.empty() &&
      PrimaryLanguage(locale) != PrimaryLanguage(catalog.targetLanguage))
    ThrowAt(catalogName, catalog.targetLanguageLine,
            "the file is in language \"" + catalog.targetLanguage + "\", " + translationPath +
                " in \"" + locale + "\" (its Locale=): it is not this file's translation");
  const TranslationTexts current(file);
  CommentChanges comments(bytes);
  const FallbackTexts fallbacks(translationPath);
  ImportSummary summary;
  std::vector<Write> writes;
  std::vector<std::string> problems;
  std::map<std::string, int> seen;  // KeyId -> line of its first entry
  auto problem = [&](const CatalogEntry& e, const std::string& what) {
    problems.push_back(AtLine(catalogName, e.line, what));
  };
  for (const auto& [e, first] : OneEntryPerKey(catalog, lexora::PluralRuleOfFile(file),
                                               translationPath, problems, catalogName)) {
    std::string section, key;
    const bool split = SplitContext(e.context, section, key);
    auto [earlier, isNew] = seen.emplace(split ? KeyId(section, key) : e.context, e.line);
    if (!isNew) {
      problem(e, "duplicate entry for \"" + e.context + "\" (first at line " +
                     std::to_string(earlier->second) + ")");
      continue;
    }
    // A plural message's comment is kept above its first form.
    const std::string commentProblem =
        first ? comments.Take(e, split ? current.Find(section, key) : nullptr) : "";
    if (!commentProblem.empty()) problem(e, commentProblem);
    if (e.fuzzy) {
      summary.fuzzySkipped += first;
      continue;
    }
    if (e.target.empty()) continue;  // untranslated: nothing to take, whatever its context
    if (e.context.empty()) {
      problem(e,
              "the entry has no context, so the key it translates is unknown (lexora export "
              "gives each entry its key as PO msgctxt, XLIFF resname)");
      continue;
    }
    // The translation becomes the value and its source the recorded base text: both must be
    // texts an export can write again.
    if (std::string why = UnexchangeableEntry(e); !why.empty()) {
      problem(e, why);
      continue;
    }
    const Value* existing = split ? current.Find(section, key) : nullptr;
    const std::optional<AnsiString> inherited = split ? fallbacks.Find(section, key) : std::nullopt;
    if (!existing && !inherited) {
      problem(e, "unknown context \"" + e.context + "\": " + translationPath +
                     " has no such key (run 'lexora update' to add the base's new keys)");
      continue;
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
        problem(e, "the list \"" + e.context + "\" has " + std::to_string(LineCount(e.source)) +
                       " items, its translation " + std::to_string(items.size()));
        continue;
      } else {
        value = EncodeCommaText(items);
      }
    }
    if (inherited && place.value.empty() && value == *inherited) {
      ++summary.inherited;  // the file gives no text, and its fallback gives just this one
      continue;
    }
    std::optional<AnsiString> record = NewStateRecord(file, place, value, e);
    if (value == place.value && !record) {
      ++summary.unchanged;
      continue;
    }
    writes.push_back({place.section, place.key, value, record, e.context, value != place.value,
                      SameAsItsSource(value, translate::IsListKey(place.key) ? LinesAsList(e.source)
                                                                             : e.source)});
  }
  if (!problems.empty()) ThrowProblems(problems, catalogName);
  auto writeValues = [&](TIniFile& target) {
    for (const Write& w : writes) {
      if (w.valueChanged) target.WriteString(w.section, w.key, w.value);
      if (w.record)
        target.WriteString(translate::kStateSection, translate::StateKey(w.section, w.key),
                           *w.record);
    }
    target.UpdateFile();
  };
  if (!comments.Changes().empty())
    translate::RewriteFile(
        translationPath,
        [&](std::string_view text) {
          return translate::WithCommentsAbove(text, comments.Changes());
        },
        writeValues);
  else if (!writes.empty())
    writeValues(file);
  for (const Write& w : writes)
    (w.valueChanged ? summary.changed
     : w.sameAsBase ? summary.confirmed
                    : summary.reviewed)
        .push_back(w.context);
  summary.commented = comments.Contexts();
  return summary;
}

}  // namespace exchange
