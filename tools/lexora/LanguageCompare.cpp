#include "LanguageCompare.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <span>
#include <sstream>

#include "Cli.h"
#include "LanguageChain.h"
#include "LanguageFile.h"
#include "LanguageLines.h"
#include "PluralForms.h"
#include "PluralRules.h"
#include "TextMarks.h"
#include "vcl/Classes.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace cli {

std::string FormatFinding(const Finding& f) {
  std::string place = f.file + (f.line ? ":" + std::to_string(f.line) : "") + ": ";
  // When either part is empty, joining them gives just the other, so no stray slash appears; with
  // both empty no name is printed.
  std::string name =
      f.section.empty() || f.key.empty() ? f.section + f.key : f.section + "/" + f.key;
  return place + (name.empty() ? "" : name + ": ") + f.kind + ": " + f.message;
}

void WriteFinding(lexora::JsonWriter& json, const Finding& f) {
  auto finding = json.Object(lexora::JsonWriter::OneLine);
  json.String("file", f.file);
  if (f.line)
    json.Number("line", f.line);
  else
    json.Null("line");
  json.String("section", f.section);
  json.String("key", f.key);
  json.String("kind", f.kind);
  json.String("message", f.message);
}

std::string EntryId(std::string_view section, std::string_view key) {
  // Names read from a line hold no line break, so the separator keeps pairs apart: "A" with "BC"
  // and "AB" with "C" give different ids.
  return LanguageFile::NameKey(section) + "\n" + LanguageFile::NameKey(key);
}

namespace {

using translate::AcceleratorCount;
using translate::Placeholders;

constexpr const char* kHeader = LanguageFile::kHeaderSection;
constexpr const char* kDisplayName = LanguageFile::kDisplayNameKey;

std::string Quote(std::string_view text) {
  return "\"" + AnsiString(text) + "\"";
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : " ") + s;
  return out.empty() ? "none" : out;
}

size_t LeadingBlanks(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && (text[n] == ' ' || text[n] == '\t')) ++n;
  return n;
}

size_t TrailingBlanks(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && (text[text.size() - 1 - n] == ' ' || text[text.size() - 1 - n] == '\t'))
    ++n;
  return n;
}

std::string Blanks(size_t n) {
  return std::to_string(n) + (n == 1 ? " blank" : " blanks");
}

void CompareBlanks(const LanguageEntries::Entry& base, const LanguageEntries::Entry& ours,
                   const std::function<void(const char*, std::string)>& add) {
  size_t baseLead = LeadingBlanks(base.value), ourLead = LeadingBlanks(ours.value);
  if (ourLead != baseLead)
    add("blanks", "the text begins with " + Blanks(ourLead) + ", the base's with " +
                      std::to_string(baseLead) +
                      " (blanks after \"=\" are part of the text): " + Quote(ours.value));
  size_t baseTrail = TrailingBlanks(base.value), ourTrail = TrailingBlanks(ours.value);
  // A translation made of blanks only is left to the check above, or the same blanks would be
  // reported twice: for "Name" and a translation of two blanks, the leading counts 0 and 2 already
  // differ, and ourTrail equals the size.
  if (ourTrail != baseTrail && ourTrail < ours.value.size())
    add("blanks", "the text ends with " + Blanks(ourTrail) + ", the base's with " +
                      std::to_string(baseTrail) + ": " + Quote(ours.value));
}

// What the translation recorded as the base text of `base`'s key, if anything.
const std::optional<translate::BaseRecord>& RecordOf(const LanguageEntries& translation,
                                                     const LanguageEntries::Entry& base) {
  // The function returns a reference, so the empty result must outlive the call; without static
  // the caller would get a dangling one.
  static const std::optional<translate::BaseRecord> none;
  if (translation.states.empty()) return none;
  auto state = translation.states.find(EntryId(base.section, base.key));
  return state == translation.states.end() ? none : state->second.record;
}

// The findings of a key both files give a text, which is in `state`.
void CompareTexts(const LanguageEntries::Entry& base, const LanguageEntries::Entry& ours,
                  translate::TextState state, const std::optional<translate::BaseRecord>& record,
                  const AnsiString& file, const FindingSink& sink) {
  auto add = [&](const char* kind, std::string message) {
    sink({file, ours.line, AnsiString(ours.section), AnsiString(ours.key), kind,
          std::move(message)});
  };
  if (state == translate::TextState::Outdated)
    add("outdated",
        record->carried && record->baseText == base.value
            ? "carried from an obsolete key with the same base text " + Quote(base.value) +
                  ", not reviewed"
            : "base changed from " + Quote(record->baseText) + " to " + Quote(base.value));
  if (state == translate::TextState::Identical)
    add("identical", "same text as the base: " + Quote(base.value));
  if (Placeholders(ours.value) != Placeholders(base.value))
    add("placeholders", "base has " + Joined(Placeholders(base.value)) + ", translation " +
                            Joined(Placeholders(ours.value)));
  if (AcceleratorCount(ours.value) != AcceleratorCount(base.value))
    add("accelerators", "base has " + std::to_string(AcceleratorCount(base.value)) +
                            " '&', translation " + std::to_string(AcceleratorCount(ours.value)));
  if (translate::IsListKey(base.key)) {
    size_t baseItems = DecodeCommaText(base.value).size();
    size_t ourItems = DecodeCommaText(ours.value).size();
    if (baseItems != ourItems)
      add("list-count", "base has " + std::to_string(baseItems) + " items, translation " +
                            std::to_string(ourItems));
  }
  CompareBlanks(base, ours, add);
}

}  // namespace

const LanguageEntries::Entry* LanguageEntries::Find(std::string_view section,
                                                    std::string_view key) const {
  // The index is filled once and not refreshed, so later changes to entries would not reach it.
  // This const method writes mutable members on its first call, so threads sharing the object must
  // not race into it.
  if (!indexed_) {
    byName_.Reserve(entries, entries.size());
    for (size_t i = 0; i < entries.size(); ++i) byName_.Add(entries, i);
    indexed_ = true;
  }
  return byName_.Find(entries, section, key);
}

size_t LanguageEntries::TextCount() const {
  std::set<std::string> pluralIds;  // the messages of which a form was counted
  size_t count = 0;
  for (const Entry& e : entries) {
    if (e.value.empty()) continue;
    const auto form = SameText(e.section, LanguageFile::kMessagesSection)
                          ? LanguageFile::ReadPluralFormKey(e.key)
                          : std::nullopt;
    count += !form || pluralIds.insert(LanguageFile::NameKey(form->Id)).second;
  }
  return count;
}

namespace {

// What the views of the entries of a file point into: its bytes, and the values that are stored
// encoded, decoded.
struct EntryTexts {
  std::shared_ptr<const AnsiString> bytes;
  // A deque, because emplace_back leaves its earlier elements where they are; in a growing vector
  // short strings would move and the views into them would dangle.
  std::deque<AnsiString> decoded;
};

// Points the views of the values that are stored encoded at their decoded texts, which
// `decoded` keeps.
void DecodeValues(std::vector<LanguageEntries::Entry>& entries, std::deque<AnsiString>& decoded) {
  for (auto& e : entries)
    if (e.value.starts_with("\\^")) e.value = decoded.emplace_back(DecodeIniValue(e.value));
}

bool IsHeaderOrStates(std::string_view section) {
  return SameText(section, kHeader) || SameText(section, translate::kStateSection);
}

// Takes the header and the translation state out of the entries: the display name, and what
// each "Section/Key" of the state records.
void TakeHeaderAndStates(LanguageEntries& result) {
  auto inHeader = [](const LanguageEntries::Entry& e) { return SameText(e.section, kHeader); };
  auto inStates = [](const LanguageEntries::Entry& e) {
    return SameText(e.section, translate::kStateSection);
  };
  for (const auto& e : result.entries) {
    if (inHeader(e) && SameText(e.key, kDisplayName)) {
      result.hasDisplayName = true;
      result.displayName = AnsiString(e.value);
      result.displayNameLine = e.line;
    }
    if (inHeader(e) && SameText(e.key, LanguageFile::kLocaleKey) && result.locale.empty())
      result.locale = AnsiString(e.value);
    if (inHeader(e) && SameText(e.key, LanguageFile::kPluralFormsKey) && !result.pluralFormsLine) {
      result.pluralForms = AnsiString(e.value);
      result.pluralFormsLine = e.line;
    }
    const size_t slash = e.key.find('/');
    if (inStates(e) && slash != std::string_view::npos)
      result.states.emplace(EntryId(e.key.substr(0, slash), e.key.substr(slash + 1)),
                            translate::ParseStateEntry(e.value));
  }
  std::erase_if(result.entries, [&](const auto& e) { return IsHeaderOrStates(e.section); });
}

// Finds the entries of a translation that have the names of the base's entries, one base entry
// after the other. A translation made from its base has its keys in the base's order: the entry
// after the last one found is tried first, and only a key out of that order is looked up by name.
class EntryMatcher {
 public:
  explicit EntryMatcher(const LanguageEntries& translation)
      : entries_(translation.entries), translation_(translation), matched_(entries_.size()) {}

  const LanguageEntries::Entry* Of(const LanguageEntries::Entry& base) {
    const LanguageEntries::Entry* found = nullptr;
    // With base A, B, C and a translation A, X, B, C: A matches at 0; B is not at 1, so Find gives
    // 2; C is then met at 3 without a lookup, and X stays unmatched. A key the translation lacks
    // leaves next_ alone, so the following base key can still match directly.
    if (next_ < entries_.size() && SameName(entries_[next_], base))
      found = &entries_[next_];
    else
      found = translation_.Find(base.section, base.key);
    if (!found) return nullptr;
    // The pointer must lead into entries_, since its distance from the start serves as the index.
    next_ = static_cast<size_t>(found - entries_.data());
    matched_[next_++] = true;
    return found;
  }

  // Whether `entry`, an entry of the translation, had the name of a base entry.
  bool Matched(const LanguageEntries::Entry& entry) const {
    return matched_[static_cast<size_t>(&entry - entries_.data())];
  }

 private:
  static bool SameName(const LanguageEntries::Entry& a, const LanguageEntries::Entry& b) {
    return SameText(a.key, b.key) && SameText(a.section, b.section);
  }

  const std::vector<LanguageEntries::Entry>& entries_;
  const LanguageEntries& translation_;
  std::vector<bool> matched_;
  size_t next_ = 0;
};

}  // namespace

LanguageBytes ReadLanguageBytes(const AnsiString& path) {
  return {path, std::make_shared<const AnsiString>(lexora::ReadWholeFileOrRaise(path))};
}

LanguageEntries EntriesOf(const LanguageBytes& file) {
  auto texts = std::make_shared<EntryTexts>();
  texts->bytes = file.bytes;
  LanguageLines lines = ScanLanguageLines(file.file, *file.bytes);
  LanguageEntries result;
  result.file = file.file;
  result.fileFindings = std::move(lines.findings);
  result.entries = std::move(lines.keys);
  DecodeValues(result.entries, texts->decoded);
  TakeHeaderAndStates(result);
  result.storage = std::move(texts);
  return result;
}

LanguageEntries ReadLanguageEntries(const AnsiString& path) {
  return EntriesOf(ReadLanguageBytes(path));
}

int TextCounts::Percent() const {
  return texts ? static_cast<int>(100 * (translated + inherited) / texts) : 100;
}

const LanguageEntries* Fallbacks::Giving(std::string_view section, std::string_view key) const {
  for (const LanguageEntries& file : files)
    if (const LanguageEntries::Entry* e = file.Find(section, key); e && !e->value.empty())
      return &file;
  return nullptr;
}

Fallbacks ReadFallbacks(const AnsiString& translationPath, const AnsiString& basePath) {
  lexora::LanguageChain chain;
  Fallbacks fallbacks;
  const std::vector<AnsiString> paths = translate::FallbackPaths(translationPath, basePath, &chain);
  for (const AnsiString& path : paths) fallbacks.files.push_back(ReadLanguageEntries(path));
  // A stop past the base changes nothing the base does not give.
  if (paths.size() + 1 == chain.files.size() && chain.end != lexora::LanguageChain::TEnd::Complete)
    fallbacks.findings.push_back({ExtractFilePath(translationPath) + chain.files.back(),
                                  chain.stopLine, kHeader, LanguageFile::kFallbackKey, "fallback",
                                  lexora::ChainStopReason(chain)});
  return fallbacks;
}

namespace {

// The translation's plural rule, and a finding when its own header is bad.
lexora::TPluralRule RuleOf(const LanguageEntries& translation, const FindingSink& sink) {
  if (!translation.pluralForms.empty()) {
    lexora::TPluralFormsParse parsed = lexora::ParsePluralForms(translation.pluralForms);
    if (parsed.Rule) return std::move(*parsed.Rule);
    if (sink)
      sink({translation.file, translation.pluralFormsLine, kHeader, LanguageFile::kPluralFormsKey,
            "plural-forms", parsed.Error.Message() + "; the rule of the locale is used"});
  }
  if (auto rule = lexora::PluralRuleForLocale(translation.locale)) return std::move(*rule);
  return lexora::TPluralRule();
}

// Calls visit(entry, form) for each entry of `section`, the keys of one section of the base, as
// the translation needs it, in base order: its plural messages in the translation's forms (form:
// which form, -1 for any other key). The key of a form the base does not have lives for the
// call. Only [Messages] holds plural forms: each other section passes its own entries.
template <class Visit>
void ForEachNeededEntry(std::span<const LanguageEntries::Entry> section, int formCount,
                        Visit visit) {
  const std::string_view name = section.front().section;
  if (!SameText(name, LanguageFile::kMessagesSection)) {
    for (const LanguageEntries::Entry& e : section) visit(e, -1);
    return;
  }
  std::vector<std::string_view> keys;
  for (const LanguageEntries::Entry& e : section) keys.push_back(e.key);
  for (const translate::NeededKey& k : translate::KeysNeededBy(name, keys, formCount)) {
    LanguageEntries::Entry e = section[k.from];
    if (k.key != e.key) e.key = k.key;
    visit(e, k.form);
  }
}

// Counts texts as they are compared: a key at once, a plural message once its last form is in
// (inherited when each of its forms is, a form inherited beside the translation's own as given).
class TextCounter {
 public:
  explicit TextCounter(TextCounts& counts) : counts_(counts) {}

  // The text of the key, or form `form` of a plural message (-1 for any other key).
  void Add(int form, translate::TextState state, bool sameAsBase) {
    if (form <= 0) EndMessage();
    if (form < 0) {
      Count(state);
    } else {
      forms_.push_back({state, sameAsBase});
      allInherited_ = false;
    }
  }
  // After the last text: counts the plural message still open.
  void Finish() { EndMessage(); }
  // A text the translation leaves to a file of its fallback chain.
  void AddInherited(int form) {
    if (form <= 0) EndMessage();
    if (form < 0) {
      CountInherited();
    } else {
      forms_.push_back({translate::TextState::Translated, false});
    }
  }

 private:
  void EndMessage() {
    if (!forms_.empty() && allInherited_)
      CountInherited();
    else if (!forms_.empty())
      Count(translate::PluralMessageState(forms_));
    forms_.clear();
    allInherited_ = true;
  }
  void CountInherited() {
    ++counts_.texts;
    ++counts_.inherited;
  }
  void Count(translate::TextState state) {
    using translate::TextState;
    ++counts_.texts;
    ++(state == TextState::Outdated       ? counts_.outdated
       : state == TextState::Identical    ? counts_.identical
       : state == TextState::Untranslated ? counts_.untranslated
                                          : counts_.translated);
  }

  TextCounts& counts_;
  std::vector<translate::FormState> forms_;
  bool allInherited_ = true;  // of the plural message's forms so far
};

}  // namespace

namespace {

// One comparison, given the base a section at a time (each section once, in the base's order).
// Makes the findings of the translation's header at once, those of each text as its section is
// given, and those of the stale keys at the end.
class Comparer {
 public:
  Comparer(const LanguageEntries& translation, const AnsiString& baseFile,
           const Fallbacks& fallbacks, const FindingSink& sink)
      : translation_(translation),
        baseFile_(baseFile),
        fallbacks_(fallbacks),
        sink_(sink),
        matcher_(translation) {
    counts_.buildsOnFallbacks = !fallbacks.files.empty();
    if (sink) HeaderFindings();
    formCount_ = RuleOf(translation, sink).FormCount();
  }

  // The keys of one section of the base, the header and the translation state excluded.
  void Section(std::span<const LanguageEntries::Entry> section) {
    ForEachNeededEntry(section, formCount_,
                       [&](const LanguageEntries::Entry& b, int form) { Text(b, form); });
  }

  TextCounts Finish() {
    counter_.Finish();
    for (const auto& e : translation_.entries) {
      if (matcher_.Matched(e)) continue;
      ++counts_.stale;
      if (!sink_) continue;
      auto state = translation_.states.find(EntryId(e.section, e.key));
      const bool marked = state != translation_.states.end() && state->second.obsolete;
      sink_({translation_.file, e.line, AnsiString(e.section), AnsiString(e.key), "stale",
             marked ? "not in the base; kept, marked obsolete" : "not in the base"});
    }
    return counts_;
  }

 private:
  void HeaderFindings() {
    for (const Finding& f : translation_.fileFindings) sink_(f);
    for (const Finding& f : fallbacks_.findings) sink_(f);
    if (translation_.displayName.empty())
      sink_({translation_.file, translation_.displayNameLine ? translation_.displayNameLine : 1,
             kHeader, kDisplayName, "display-name",
             translation_.hasDisplayName ? "the display name is empty"
                                         : "the file names no language"});
  }

  // Entry `b` of the base, or form `form` of a plural message.
  void Text(const LanguageEntries::Entry& b, int form) {
    const LanguageEntries::Entry* ours = matcher_.Of(b);
    if (b.value.empty()) return;  // nothing to translate
    auto untranslated = [&](const AnsiString& file, int line, const char* kind) {
      counter_.Add(form, translate::TextState::Untranslated, false);
      if (sink_)
        sink_({file, line, AnsiString(b.section), AnsiString(b.key), kind,
               "base: " + Quote(b.value)});
    };
    if ((!ours || ours->value.empty()) && fallbacks_.Giving(b.section, b.key)) {
      counter_.AddInherited(form);
    } else if (!ours) {
      untranslated(baseFile_, b.line, "missing");
    } else if (ours->value.empty()) {
      untranslated(translation_.file, ours->line, "empty");
    } else {
      const auto& record = RecordOf(translation_, b);
      const translate::TextState state = translate::Classify(ours->value, b.value, record);
      counter_.Add(form, state, ours->value == b.value);
      if (sink_) CompareTexts(b, *ours, state, record, translation_.file, sink_);
    }
  }

  const LanguageEntries& translation_;
  const AnsiString& baseFile_;
  const Fallbacks& fallbacks_;
  const FindingSink& sink_;
  EntryMatcher matcher_;
  TextCounts counts_;
  TextCounter counter_{counts_};
  int formCount_ = 1;
};

}  // namespace

TextCounts CompareWithBase(const LanguageEntries& translation, const LanguageEntries& base,
                           const Fallbacks& fallbacks, const FindingSink& sink) {
  Comparer comparer(translation, base.file, fallbacks, sink);
  std::span<const LanguageEntries::Entry> rest = base.entries;
  while (!rest.empty()) {
    size_t end = 1;
    while (end < rest.size() && rest[end].section == rest.front().section) ++end;
    comparer.Section(rest.first(end));
    rest = rest.subspan(end);
  }
  return comparer.Finish();
}

TextCounts CompareWithBase(const LanguageEntries& translation, const LanguageBytes& base,
                           const Fallbacks& fallbacks, const FindingSink& sink) {
  Comparer comparer(translation, base.file, fallbacks, sink);
  std::deque<AnsiString> decoded;
  ScanLanguageSections(base.file, *base.bytes, [&](std::vector<LanguageEntries::Entry>& keys) {
    if (IsHeaderOrStates(keys.front().section)) return;
    decoded.clear();
    DecodeValues(keys, decoded);
    comparer.Section(keys);
  });
  return comparer.Finish();
}

void Comparison::Count(const Finding& finding) {
  ++findings;
  ++findingsByKind[finding.kind];
}

std::string Summary(const Comparison& c) {
  std::ostringstream out;
  out << c.findings << (c.findings == 1 ? " finding" : " findings");
  const char* separator = " (";
  for (const auto& [kind, count] : c.findingsByKind) {
    out << separator << count << " " << kind;
    separator = ", ";
  }
  if (!c.findingsByKind.empty()) out << ")";
  const TextCounts& n = c.counts;
  out << "; " << n.texts << (n.texts == 1 ? " text: " : " texts: ") << n.translated
      << " translated, " << n.outdated << " outdated, " << n.identical << " identical, "
      << n.untranslated << " untranslated";
  if (n.buildsOnFallbacks) out << ", " << n.inherited << " inherited";
  return out.str();
}

}  // namespace cli
