// Commands that compare language files: check and stats.
#include <iostream>
#include <sstream>

#include "Commands.h"
#include "LanguageCompare.h"
#include "Previews.h"
#include "vcl/SysUtils.h"

namespace cli {

namespace {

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
  out << "; " << c.translated << " of " << c.total << " texts translated";
  return out.str();
}

void PrintCheckJson(const AnsiString& file, const Comparison& c) {
  std::cout << "{\n  \"file\": " << JsonString(file) << ",\n  \"translated\": " << c.translated
            << ",\n  \"total\": " << c.total << ",\n  \"findings\": [";
  const char* separator = "\n";
  for (const Finding& f : c.findings) {
    std::cout << separator << "    {\"kind\": " << JsonString(f.kind)
              << ", \"section\": " << JsonString(f.section) << ", \"key\": " << JsonString(f.key)
              << ", \"detail\": " << JsonString(f.detail) << "}";
    separator = ",\n";
  }
  std::cout << "\n  ]\n}\n";
}

// The stored forms after --forms: its value and the positional words after the translation.
std::vector<AnsiString> FormsToMeasure(const Args& args) {
  if (!args.HasValue("--forms")) return {};
  std::vector<AnsiString> forms = {args.Value("--forms")};
  forms.insert(forms.end(), args.positional.begin() + 1, args.positional.end());
  return forms;
}

int Check(const Args& args) {
  if (args.positional.empty()) throw UsageError("expects one translation file");
  if (args.positional.size() > 1 && !args.HasValue("--forms"))
    throw UsageError("expects one translation file");
  if (!args.HasValue("--base")) throw UsageError("needs --base BASE.lng");
  const AnsiString& file = args.positional[0];
  LanguageEntries translation = ReadLanguageEntries(file),
                  base = ReadLanguageEntries(args.Value("--base"));
  Comparison c = CompareWithBase(translation, base);
  std::vector<AnsiString> forms = FormsToMeasure(args);
  if (!forms.empty())
    for (Finding& f : OverflowFindings(file, translation, base, forms))
      c.findings.push_back(std::move(f));
  if (args.Has("--json")) {
    PrintCheckJson(file, c);
  } else {
    for (const Finding& f : c.findings)
      std::cout << f.section << "/" << f.key << ": " << f.kind << ": " << f.detail << "\n";
    std::cout << file << ": " << Summary(c) << "\n";
  }
  return c.findings.empty() ? kSuccess : kFindings;
}

struct StatsRow {
  AnsiString displayName, file;
  Comparison comparison;
  int Percent() const {
    return comparison.total ? static_cast<int>(100 * comparison.translated / comparison.total)
                            : 100;
  }
};

// The number of characters of UTF-8 text: its bytes that do not continue a character.
size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (unsigned char c : text) width += (c & 0xC0) != 0x80;
  return width;
}

std::string PadRight(const std::string& text, size_t width) {
  size_t shown = DisplayWidth(text);
  return text + std::string(shown < width ? width - shown : 0, ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
  size_t shown = DisplayWidth(text);
  return std::string(shown < width ? width - shown : 0, ' ') + text;
}

void PrintStatsTable(const std::vector<StatsRow>& rows) {
  size_t nameWidth = 8, fileWidth = 4;
  for (const StatsRow& r : rows) {
    nameWidth = std::max(nameWidth, DisplayWidth(r.displayName));
    fileWidth = std::max(fileWidth, DisplayWidth(r.file));
  }
  auto line = [&](const std::string& name, const std::string& file, const std::string& done,
                  const std::string& percent, const std::string& missing,
                  const std::string& stale) {
    std::cout << PadRight(name, nameWidth) << "  " << PadRight(file, fileWidth) << "  "
              << PadLeft(done, 10) << "  " << PadLeft(percent, 7) << "  " << PadLeft(missing, 7)
              << "  " << PadLeft(stale, 5) << "\n";
  };
  line("language", "file", "translated", "percent", "missing", "stale");
  for (const StatsRow& r : rows) {
    const Comparison& c = r.comparison;
    line(r.displayName, r.file, std::to_string(c.translated) + "/" + std::to_string(c.total),
         std::to_string(r.Percent()) + "%", std::to_string(c.Missing()), std::to_string(c.stale));
  }
}

void PrintStatsJson(const std::vector<StatsRow>& rows) {
  std::cout << "[";
  const char* separator = "\n";
  for (const StatsRow& r : rows) {
    const Comparison& c = r.comparison;
    std::cout << separator << "  {\"language\": " << JsonString(r.displayName)
              << ", \"file\": " << JsonString(r.file) << ", \"translated\": " << c.translated
              << ", \"total\": " << c.total << ", \"percent\": " << r.Percent()
              << ", \"missing\": " << c.Missing() << ", \"stale\": " << c.stale << "}";
    separator = ",\n";
  }
  std::cout << "\n]\n";
}

int Stats(const Args& args) {
  if (args.positional.size() != 2) throw UsageError("expects a base file and a folder");
  LanguageEntries base = ReadLanguageEntries(args.positional[0]);
  AnsiString folder = AsFolder(args.positional[1]);
  std::vector<AnsiString> files;
  TSearchRec rec;
  if (FindFirst(folder + "*.lng", faAnyFile & ~faDirectory, rec) == 0) {
    do files.push_back(rec.Name);
    while (FindNext(rec) == 0);
  }
  FindClose(rec);
  std::vector<StatsRow> rows;
  Progress progress("comparing", files.size());
  for (const AnsiString& name : files) {
    LanguageEntries entries = ReadLanguageEntries(folder + name);
    rows.push_back({entries.hasDisplayName ? entries.displayName : "Unknown", name,
                    CompareWithBase(entries, base)});
    progress.Step();
  }
  if (args.Has("--json"))
    PrintStatsJson(rows);
  else
    PrintStatsTable(rows);
  return kSuccess;
}

}  // namespace

std::vector<Command> CheckCommands() {
  return {
      {"check",
       "check TRANSLATION.lng --base BASE.lng [--json] [--forms FORM...]",
       "compare a translation with its base file; exit 1 when anything was found",
       "Reports base keys missing from the translation (or left empty), keys only in the\n"
       "translation (stale), texts identical to the base (likely untranslated; texts\n"
       "without letters are ignored), placeholders (%s, %d, %1:s) and '&' accelerators\n"
       "that differ, lists whose item counts differ, and a missing display name.\n"
       "--forms restores the stored forms (a folder stands for its *.form files), switches\n"
       "them to the translation and reports each translated text that does not fit its\n"
       "control (overflow): a line wider than its control, or a memo's wrapped lines\n"
       "taller than it, in pixels of DejaVu Sans 12 px, with the base text.",
       Check,
       {"--base", "--forms"},
       {"--json"}},
      {"stats",
       "stats BASE.lng DIR [--json]",
       "how far each language file of a folder is translated",
       "One row per language file of DIR: display name, file, texts translated of the\n"
       "base's, percent, missing and stale keys.",
       Stats,
       {},
       {"--json"}},
  };
}

}  // namespace cli
