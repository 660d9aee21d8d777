#include "LanguageCompare.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>

#include "Cli.h"
#include "LanguageLines.h"
#include "vcl/Classes.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"

namespace cli {

std::string FormatFinding(const Finding& f) {
  std::string place = f.file + (f.line ? ":" + std::to_string(f.line) : "") + ": ";
  std::string name =
      f.section.empty() || f.key.empty() ? f.section + f.key : f.section + "/" + f.key;
  return place + (name.empty() ? "" : name + ": ") + f.kind + ": " + f.message;
}

std::string FindingJson(const Finding& f) {
  return "{\"file\": " + JsonString(f.file) +
         ", \"line\": " + (f.line ? std::to_string(f.line) : "null") +
         ", \"section\": " + JsonString(f.section) + ", \"key\": " + JsonString(f.key) +
         ", \"kind\": " + JsonString(f.kind) + ", \"message\": " + JsonString(f.message) + "}";
}

std::string Upper(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string EntryId(const AnsiString& section, const AnsiString& key) {
  return Upper(section) + "\n" + Upper(key);
}

namespace {

const char kHeader[] = "Language";

bool IsListKey(const std::string& key) {
  std::string upper = Upper(key);
  auto endsWith = [&](const std::string& suffix) {
    return upper.size() >= suffix.size() &&
           upper.compare(upper.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return endsWith(".ITEMS") || endsWith(".LINES");
}

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : " ") + s;
  return out.empty() ? "none" : out;
}

size_t LeadingBlanks(const std::string& text) {
  size_t n = 0;
  while (n < text.size() && (text[n] == ' ' || text[n] == '\t')) ++n;
  return n;
}

size_t TrailingBlanks(const std::string& text) {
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
  if (ourTrail != baseTrail && ourTrail < ours.value.size())
    add("blanks", "the text ends with " + Blanks(ourTrail) + ", the base's with " +
                      std::to_string(baseTrail) + ": " + Quote(ours.value));
}

// What the translation recorded as the base text of `base`'s key, if anything.
const std::optional<translate::BaseRecord>& RecordOf(const LanguageEntries& translation,
                                                     const LanguageEntries::Entry& base) {
  static const std::optional<translate::BaseRecord> none;
  auto state = translation.states.find(EntryId(base.section, base.key));
  return state == translation.states.end() ? none : state->second.record;
}

// The findings of a key both files give a text, which is in `state`.
void CompareTexts(const LanguageEntries::Entry& base, const LanguageEntries::Entry& ours,
                  translate::TextState state, const std::optional<translate::BaseRecord>& record,
                  const AnsiString& file, std::vector<Finding>& findings) {
  auto add = [&](const char* kind, std::string message) {
    findings.push_back({file, ours.line, ours.section, ours.key, kind, std::move(message)});
  };
  if (state == translate::TextState::Outdated)
    add("outdated", "base changed from " + Quote(record->baseText) + " to " + Quote(base.value));
  if (state == translate::TextState::Identical)
    add("identical", "same text as the base: " + Quote(base.value));
  if (Placeholders(ours.value) != Placeholders(base.value))
    add("placeholders", "base has " + Joined(Placeholders(base.value)) + ", translation " +
                            Joined(Placeholders(ours.value)));
  if (AcceleratorCount(ours.value) != AcceleratorCount(base.value))
    add("accelerators", "base has " + std::to_string(AcceleratorCount(base.value)) +
                            " '&', translation " + std::to_string(AcceleratorCount(ours.value)));
  if (IsListKey(base.key)) {
    size_t baseItems = DecodeCommaText(base.value).size();
    size_t ourItems = DecodeCommaText(ours.value).size();
    if (baseItems != ourItems)
      add("list-count", "base has " + std::to_string(baseItems) + " items, translation " +
                            std::to_string(ourItems));
  }
  CompareBlanks(base, ours, add);
}

}  // namespace

size_t LanguageEntries::TextCount() const {
  return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                           [](const Entry& e) { return !e.value.empty(); }));
}

namespace {

void ReadStates(const std::vector<std::pair<AnsiString, AnsiString>>& values,
                std::map<std::string, translate::StateEntry>& states) {
  for (const auto& [stateKey, value] : values) {
    const size_t slash = stateKey.find('/');
    if (slash == AnsiString::npos) continue;
    states.emplace(EntryId(stateKey.substr(0, slash), stateKey.substr(slash + 1)),
                   translate::ParseStateEntry(value));
  }
}

}  // namespace

LanguageEntries ReadLanguageEntries(const AnsiString& path) {
  lexora::FileContents contents = lexora::ReadWholeFile(path);
  if (contents.status != lexora::ReadStatus::Ok) lexora::ThrowInOutError(path, contents.error);
  LanguageLines lines = ScanLanguageLines(path, contents.bytes);
  LanguageEntries result;
  result.file = path;
  result.fileFindings = std::move(lines.findings);
  TIniFile file(path);
  result.hasDisplayName = file.ValueExists(kHeader, kHeader);
  result.displayName = file.ReadString(kHeader, kHeader, "");
  result.displayNameLine = lines.LineOf(kHeader, kHeader);
  std::vector<AnsiString> sections;
  file.ReadSections(sections);
  std::vector<std::pair<AnsiString, AnsiString>> values;
  for (const AnsiString& section : sections) {
    if (SameText(section, kHeader)) continue;
    file.ReadSectionValues(section, values);
    if (SameText(section, translate::kStateSection)) {
      ReadStates(values, result.states);
      continue;
    }
    for (auto& [key, value] : values)
      result.entries.push_back({section, key, value, lines.LineOf(section, key)});
  }
  return result;
}

int TextCounts::Percent() const {
  return texts ? static_cast<int>(100 * translated / texts) : 100;
}

Comparison CompareWithBase(const LanguageEntries& translation, const LanguageEntries& base) {
  Comparison result;
  result.findings = translation.fileFindings;
  if (translation.displayName.empty())
    result.findings.push_back(
        {translation.file, translation.displayNameLine ? translation.displayNameLine : 1, kHeader,
         kHeader, "display-name",
         translation.hasDisplayName ? "the display name is empty" : "the file names no language"});
  std::map<std::string, const LanguageEntries::Entry*> ours;
  for (const auto& e : translation.entries) ours.emplace(EntryId(e.section, e.key), &e);
  std::set<std::string> baseIds;
  TextCounts& counts = result.counts;
  for (const auto& b : base.entries) {
    baseIds.insert(EntryId(b.section, b.key));
    if (b.value.empty()) continue;  // nothing to translate
    ++counts.texts;
    auto found = ours.find(EntryId(b.section, b.key));
    if (found == ours.end()) {
      ++counts.untranslated;
      result.findings.push_back(
          {base.file, b.line, b.section, b.key, "missing", "base: " + Quote(b.value)});
    } else if (found->second->value.empty()) {
      ++counts.untranslated;
      result.findings.push_back({translation.file, found->second->line, b.section, b.key, "empty",
                                 "base: " + Quote(b.value)});
    } else {
      const auto& record = RecordOf(translation, b);
      const translate::TextState state = translate::Classify(found->second->value, b.value, record);
      ++(state == translate::TextState::Outdated    ? counts.outdated
         : state == translate::TextState::Identical ? counts.identical
                                                    : counts.translated);
      CompareTexts(b, *found->second, state, record, translation.file, result.findings);
    }
  }
  for (const auto& e : translation.entries) {
    if (baseIds.count(EntryId(e.section, e.key))) continue;
    ++counts.stale;
    auto state = translation.states.find(EntryId(e.section, e.key));
    const bool marked = state != translation.states.end() && state->second.obsolete;
    result.findings.push_back(
        {translation.file, e.line, e.section, e.key, "stale",
         marked ? "not in the base; kept, marked obsolete" : "not in the base"});
  }
  return result;
}

std::string Summary(const Comparison& c) {
  std::map<std::string, int> byKind;
  for (const Finding& f : c.findings) ++byKind[f.kind];
  std::ostringstream out;
  out << c.findings.size() << (c.findings.size() == 1 ? " finding" : " findings");
  const char* separator = " (";
  for (const auto& [kind, count] : byKind) {
    out << separator << count << " " << kind;
    separator = ", ";
  }
  if (!byKind.empty()) out << ")";
  const TextCounts& n = c.counts;
  out << "; " << n.texts << (n.texts == 1 ? " text: " : " texts: ") << n.translated
      << " translated, " << n.outdated << " outdated, " << n.identical << " identical, "
      << n.untranslated << " untranslated";
  return out.str();
}
std::vector<std::string> Placeholders(const std::string& text) {
  std::vector<std::string> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    auto digits = [&] {
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    };
    size_t indexStart = j;
    digits();
    if (j < text.size() && text[j] == ':' && j > indexStart)
      ++j;  // "%1:s"
    else
      j = indexStart;
    if (j < text.size() && text[j] == '-') ++j;
    digits();
    if (j < text.size() && text[j] == '.') {
      ++j;
      digits();
    }
    if (j < text.size() && std::strchr("sdfxXeEgGnmpuc", text[j]) && text[j] != '\0') {
      found.push_back(text.substr(i, j - i + 1));
      i = j;
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

int AcceleratorCount(const std::string& text) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
      continue;
    }
    ++count;
  }
  return count;
}

}  // namespace cli
