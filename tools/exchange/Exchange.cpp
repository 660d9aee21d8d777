#include "Exchange.h"

#include <cctype>
#include <map>
#include <memory>

#include "vcl/Classes.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace exchange {

namespace {

const char kHeader[] = "Language";

struct Value {
  AnsiString section, key, value;
};

// The values of a language file in file order, its header left out.
struct LanguageFile {
  AnsiString displayName, locale;
  std::vector<Value> values;
  std::map<std::string, size_t> index;  // KeyId(section, key) -> position in `values`

  const Value* Find(std::string_view section, std::string_view key) const {
    auto found = index.find(KeyId(section, key));
    return found == index.end() ? nullptr : &values[found->second];
  }
};

void MustBeReadable(const AnsiString& path) {
  lexora::FileContents contents = lexora::ReadWholeFile(path);
  if (contents.status != lexora::ReadStatus::Ok) lexora::ThrowInOutError(path, contents.error);
}

LanguageFile ReadLanguageFile(const TIniFile& file) {
  LanguageFile result;
  result.displayName = file.ReadString(kHeader, kHeader, "");
  result.locale = file.ReadString(kHeader, "Locale", "");
  std::vector<AnsiString> sections;
  file.ReadSections(sections);
  std::vector<std::pair<AnsiString, AnsiString>> values;
  for (const AnsiString& section : sections) {
    if (SameText(section, kHeader)) continue;
    file.ReadSectionValues(section, values);
    for (auto& [key, value] : values) {
      result.index.emplace(KeyId(section, key), result.values.size());
      result.values.push_back({section, key, value});
    }
  }
  return result;
}

LanguageFile ReadLanguageFile(const AnsiString& path) {
  MustBeReadable(path);
  TIniFile file(path);
  return ReadLanguageFile(file);
}

// The text of a value as exchanged: a list one item per line. Refuses what PO and XLIFF cannot
// hold.
std::string Exchanged(const Value& v, const AnsiString& path) {
  auto refuse = [&](const std::string& why) {
    throw ExchangeError(path + ": [" + v.section + "] " + v.key + ": " + why);
  };
  if (std::string why = Unexchangeable(v.value); !why.empty())
    refuse("the value is " + why + "; PO and XLIFF files hold UTF-8 text");
  if (!IsListKey(v.key)) return v.value;
  for (const AnsiString& item : DecodeCommaText(v.value))
    if (item.find('\n') != std::string::npos)
      refuse("a list item holds a line break, which one item per line cannot show");
  return ListAsLines(v.value);
}

void AddOrigin(CatalogEntry& e, const Value& v, const FormOrigins& origins) {
  if (const ComponentOrigin* origin = origins.Find(v.section, v.key)) {
    e.componentClass = origin->componentClass;
    e.formFile = origin->formFile;
    e.formLine = origin->line;
  }
}

// --- import

struct Write {
  AnsiString section, key, value;
  std::string context;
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

std::vector<AnsiString> Lines(const std::string& text) {
  std::vector<AnsiString> items;
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    items.emplace_back(text.substr(start, end - start));
    if (end == std::string::npos) return items;
    start = end + 1;
  }
}

}  // namespace

bool IsListKey(const std::string& key) {
  std::string upper = KeyId("", key).substr(1);
  auto endsWith = [&](std::string_view suffix) {
    return upper.size() >= suffix.size() &&
           upper.compare(upper.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return endsWith(".ITEMS") || endsWith(".LINES");
}

Catalog ExportCatalog(const AnsiString& translationPath, const AnsiString& basePath,
                      const FormOrigins& origins) {
  const LanguageFile translation = ReadLanguageFile(translationPath);
  const LanguageFile base = ReadLanguageFile(basePath);
  Catalog catalog;
  catalog.sourceLanguage = base.locale;
  catalog.targetLanguage = translation.locale;
  catalog.displayName = translation.displayName;
  for (const Value& b : base.values) {
    CatalogEntry e;
    e.context = b.section + "/" + b.key;
    e.source = Exchanged(b, basePath);
    if (e.source.empty()) continue;  // nothing to translate
    if (const Value* t = translation.Find(b.section, b.key)) e.target = Exchanged(*t, translationPath);
    AddOrigin(e, b, origins);
    catalog.entries.push_back(std::move(e));
  }
  for (const Value& t : translation.values) {
    if (base.Find(t.section, t.key) || t.value.empty()) continue;
    CatalogEntry e;
    e.context = t.section + "/" + t.key;
    e.target = Exchanged(t, translationPath);
    e.source = e.target;  // the base text it came from is gone with the base's key
    e.obsolete = true;
    catalog.entries.push_back(std::move(e));
  }
  return catalog;
}

ImportSummary ImportCatalog(const Catalog& catalog, const std::string& catalogName,
                            const AnsiString& translationPath) {
  MustBeReadable(translationPath);
  TIniFile file(translationPath);
  const LanguageFile current = ReadLanguageFile(file);
  ImportSummary summary;
  std::vector<Write> writes;
  std::vector<std::string> problems;
  std::map<std::string, int> seen;  // Id -> line of its first entry
  auto problem = [&](const CatalogEntry& e, const std::string& what) {
    problems.push_back(catalogName + (e.line > 0 ? ":" + std::to_string(e.line) : "") + ": " +
                       what);
  };
  for (const CatalogEntry& e : catalog.entries) {
    if (e.obsolete) continue;
    std::string section, key;
    const bool split = SplitContext(e.context, section, key);
    auto [first, isNew] = seen.emplace(split ? KeyId(section, key) : e.context, e.line);
    if (!isNew) {
      problem(e, "duplicate entry for \"" + e.context + "\" (first at line " +
                     std::to_string(first->second) + ")");
      continue;
    }
    if (e.fuzzy) {
      ++summary.fuzzySkipped;
      continue;
    }
    if (e.target.empty()) continue;  // untranslated: nothing to take, whatever its context
    const Value* existing = split ? current.Find(section, key) : nullptr;
    if (!existing) {
      problem(e, "unknown context \"" + e.context + "\": " + translationPath +
                     " has no such key (run 'lexora update' to add the base's new keys)");
      continue;
    }
    AnsiString value = e.target;
    if (IsListKey(existing->key)) {
      std::vector<AnsiString> items = Lines(e.target);
      if (items == DecodeCommaText(existing->value)) {
        ++summary.unchanged;  // even a list whose count differs: the import changes nothing
        continue;
      }
      if (items.size() != LineCount(e.source)) {
        problem(e, "the list \"" + e.context + "\" has " + std::to_string(LineCount(e.source)) +
                       " items, its translation " + std::to_string(items.size()));
        continue;
      }
      value = EncodeCommaText(items);
    } else if (value == existing->value) {
      ++summary.unchanged;
      continue;
    }
    writes.push_back({existing->section, existing->key, value, e.context});
  }
  if (!problems.empty()) {
    std::string message;
    for (const std::string& p : problems) message += (message.empty() ? "" : "\n") + p;
    throw ExchangeError(message);
  }
  for (const Write& w : writes) {
    file.WriteString(w.section, w.key, w.value);
    summary.changed.push_back(w.context);
  }
  if (!writes.empty()) file.UpdateFile();
  return summary;
}

}  // namespace exchange
