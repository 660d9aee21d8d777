#include "LanguageCompare.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "vcl/Classes.h"
#include "vcl/IniFiles.h"

namespace cli {

namespace {

const char kHeader[] = "Language";

std::string Upper(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Sections and keys match without regard to ASCII letter case, as in the INI file itself.
std::string EntryId(const LanguageEntries::Entry& e) {
  return Upper(e.section) + "\n" + Upper(e.key);
}

bool HasLetter(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalpha(u) || u >= 0x80;
  });
}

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

void CompareTexts(const LanguageEntries::Entry& base, const LanguageEntries::Entry& ours,
                  std::vector<Finding>& findings) {
  auto add = [&](const char* kind, std::string detail) {
    findings.push_back({kind, ours.section, ours.key, std::move(detail)});
  };
  if (ours.value == base.value && HasLetter(base.value))
    add("untranslated", "same text as the base: " + Quote(base.value));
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
}

}  // namespace

LanguageEntries ReadLanguageEntries(const AnsiString& path) {
  LanguageEntries result;
  TIniFile file(path);
  result.hasDisplayName = file.ValueExists(kHeader, kHeader);
  result.displayName = file.ReadString(kHeader, kHeader, "");
  std::vector<AnsiString> sections;
  file.ReadSections(sections);
  std::vector<std::pair<AnsiString, AnsiString>> values;
  for (const AnsiString& section : sections) {
    if (SameText(section, kHeader)) continue;
    file.ReadSectionValues(section, values);
    for (auto& [key, value] : values) result.entries.push_back({section, key, value});
  }
  return result;
}

Comparison CompareWithBase(const LanguageEntries& translation, const LanguageEntries& base) {
  Comparison result;
  if (translation.displayName.empty())
    result.findings.push_back(
        {"display-name", kHeader, kHeader,
         translation.hasDisplayName ? "the display name is empty" : "the file names no language"});
  std::map<std::string, const LanguageEntries::Entry*> ours;
  for (const auto& e : translation.entries) ours.emplace(EntryId(e), &e);
  std::set<std::string> baseIds;
  for (const auto& b : base.entries) {
    baseIds.insert(EntryId(b));
    auto found = ours.find(EntryId(b));
    if (b.value.empty()) continue;  // nothing to translate
    ++result.total;
    if (found == ours.end()) {
      result.findings.push_back({"missing", b.section, b.key, "base: " + Quote(b.value)});
    } else if (found->second->value.empty()) {
      result.findings.push_back({"empty", b.section, b.key, "base: " + Quote(b.value)});
    } else {
      ++result.translated;
      CompareTexts(b, *found->second, result.findings);
    }
  }
  for (const auto& e : translation.entries) {
    if (baseIds.count(EntryId(e))) continue;
    ++result.stale;
    result.findings.push_back({"stale", e.section, e.key, "not in the base"});
  }
  return result;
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
