// Commands that compare language files: check and stats.
#include <iostream>
#include <sstream>

#include "Commands.h"
#include "LanguageCompare.h"
#include "Previews.h"
#include "vcl/FileSystem.h"
#include "vcl/SysUtils.h"
#include "vcl/Utf8.h"

namespace cli {

namespace {

// The counts as members of the open object, on one line.
void WriteCounts(lexora::JsonWriter& json, const TextCounts& n) {
  // Both check --json and stats --json write their counts through here, so a member added or
  // renamed changes the two formats together, and the help texts below name these members.
  auto row = json.Row();
  json.Number("texts", n.texts);
  json.Number("translated", n.translated);
  json.Number("outdated", n.outdated);
  json.Number("identical", n.identical);
  json.Number("untranslated", n.untranslated);
  // A reader of the JSON has to treat this member as optional: it appears only when the
  // translation builds on fallbacks, even if its count would be 0.
  if (n.buildsOnFallbacks) json.Number("inherited", n.inherited);
  json.Number("stale", n.stale);
  json.Number("percent", n.Percent());
}

// Streams the findings of a check: those of the comparison, then the overflows.
using CheckRun = std::function<TextCounts(const FindingSink&)>;

// The counts come before the findings: a first run counts the texts without making a finding,
// so that the second streams them.
int PrintCheckJson(const AnsiString& file, const TextCounts& counts, const CheckRun& run) {
  // The writer and the guards for the object and the array live to the end of the function, so the
  // findings land inside the array and the array inside the object.
  lexora::JsonWriter json(std::cout);
  auto top = json.Object();
  json.String("file", file);
  WriteCounts(json, counts);
  json.Key("findings");
  auto findings = json.Array();
  // The exit code needs its own tally, because the counts were made before this run and describe
  // texts, not findings. The counts that run returns here are dropped, being already written.
  size_t found = 0;
  run([&](const Finding& f) {
    ++found;
    WriteFinding(json, f);
  });
  return found ? kFindings : kSuccess;
}

// One pass is enough for plain text, since the summary comes last: findings are printed as they
// arrive, and c.counts is set only when run returns. That assignment replaces the whole of
// c.counts, so whatever Count tallies has to be kept elsewhere in c.
int PrintCheck(const AnsiString& file, const CheckRun& run) {
  Comparison c;
  c.counts = run([&](const Finding& f) {
    c.Count(f);
    std::cout << FormatFinding(f) << "\n";
  });
  std::cout << file << ": " << Summary(c) << "\n";
  return c.findings ? kFindings : kSuccess;
}

// The arguments are checked before any file is read. The first positional is the translation;
// further ones are accepted only when --forms has a value, which allows a list of several forms.
// The exit code comes from the print function that is chosen, and an overflow counts towards it
// like any other finding.
int Check(const Args& args) {
  if (args.positional.empty()) throw UsageError("expects one translation file");
  if (args.positional.size() > 1 && !args.HasValue("--forms"))
    throw UsageError("expects one translation file");
  if (!args.HasValue("--base")) throw UsageError("needs --base BASE.lng");
  const AnsiString& file = args.positional[0];
  const LanguageEntries translation = ReadLanguageEntries(file);
  // Walked a section at a time: only the translation's entries are held.
  const LanguageBytes base = ReadLanguageBytes(args.Value("--base"));
  // Read once and shared by the overflow check and each comparison, so that all of them resolve
  // inherited texts through the same chain.
  const Fallbacks fallbacks = ReadFallbacks(file, args.Value("--base"));
  std::vector<AnsiString> forms = FormsOption(args);
  // Made before anything is written, so that a form that cannot be restored leaves no output.
  const std::vector<Finding> overflows =
      forms.empty() ? std::vector<Finding>{}
                    : OverflowFindings(translation, EntriesOf(base), forms, fallbacks);
  // Can be called more than once, since it only reads what was loaded above. It captures by
  // reference and so must not outlive this function. Overflows are passed on after the
  // comparison's findings and leave the counts untouched: a translation with 10 of 10 texts
  // translated and one overflow still reports 10 translated, yet exits with kFindings.
  const CheckRun run = [&](const FindingSink& sink) {
    TextCounts counts = CompareWithBase(translation, base, fallbacks, sink);
    for (const Finding& f : overflows) sink(f);
    return counts;
  };
  // JSON output compares twice: this call has no sink and yields only the counts, then run repeats
  // the comparison to stream the findings.
  if (args.Has("--json"))
    return PrintCheckJson(file, CompareWithBase(translation, base, fallbacks), run);
  return PrintCheck(file, run);
}

// Stats fills this by position in a braced list, so the order of the fields matters there.
struct StatsRow {
  AnsiString displayName, file;
  TextCounts counts;
  bool isBase = false;
};

// The base file counts as its own translation: each of its texts is translated.
TextCounts OfTheBase(const LanguageEntries& base) {
  // Comparing the base with itself would find each text identical to the base's, so the counts are
  // set directly and the others keep their initial values.
  TextCounts counts;
  counts.texts = counts.translated = base.TextCount();
  return counts;
}

// Widths are in characters, not bytes: "Français" has 8 characters in 9 bytes of UTF-8 and gets 2
// blanks at width 10. A text as wide as the column or wider is returned whole; the test also keeps
// the unsigned subtraction from wrapping round.
std::string PadRight(const std::string& text, size_t width) {
  size_t shown = lexora::CharacterCount(text);
  return text + std::string(shown < width ? width - shown : 0, ' ');
}

// Used for the number columns, so that their digits line up on the right.
std::string PadLeft(const std::string& text, size_t width) {
  size_t shown = lexora::CharacterCount(text);
  return std::string(shown < width ? width - shown : 0, ' ') + text;
}

// With a column of inherited texts before the stale keys when any file builds on fallbacks.
void PrintStatsTable(const std::vector<StatsRow>& rows) {
  // The starting widths are the lengths of the headings "language" and "file", so the columns fit
  // their headings even when there are no rows.
  size_t nameWidth = 8, fileWidth = 4;
  bool inherits = false;
  for (const StatsRow& r : rows) {
    nameWidth = std::max(nameWidth, lexora::CharacterCount(r.displayName));
    fileWidth = std::max(fileWidth, lexora::CharacterCount(r.file));
    inherits = inherits || r.counts.buildsOnFallbacks;
  }
  // Takes the cells by value because it may insert one. The widths belong to the cells from the
  // third on, and each equals the length of its heading.
  auto line = [&](std::vector<std::string> cells, const std::string& inherited) {
    std::vector<size_t> widths = {10, 7, 8, 9, 12, 5};
    if (inherits) {
      // Both inserts go before the last element, "stale", and have to stay paired: 8 cells with 6
      // widths become 9 with 7, which keeps widths[i - 2] in range below.
      cells.insert(cells.end() - 1, inherited);
      widths.insert(widths.end() - 1, 9);
    }
    std::cout << PadRight(cells[0], nameWidth) << "  " << PadRight(cells[1], fileWidth);
    for (size_t i = 2; i < cells.size(); ++i) std::cout << "  " << PadLeft(cells[i], widths[i - 2]);
    std::cout << "\n";
  };
  line({"language", "file", "translated", "percent", "outdated", "identical", "untranslated",
        "stale"},
       "inherited");
  for (const StatsRow& r : rows) {
    const TextCounts& n = r.counts;
    line({r.displayName, r.file, std::to_string(n.translated) + "/" + std::to_string(n.texts),
          std::to_string(n.Percent()) + "%", std::to_string(n.outdated),
          std::to_string(n.identical), std::to_string(n.untranslated), std::to_string(n.stale)},
         n.buildsOnFallbacks ? std::to_string(n.inherited) : "-");
  }
}

void PrintStatsJson(const std::vector<StatsRow>& rows) {
  lexora::JsonWriter json(std::cout);
  auto list = json.Array();
  for (const StatsRow& r : rows) {
    auto row = json.Object(lexora::JsonWriter::OneLine);
    json.String("language", r.displayName);
    json.String("file", r.file);
    WriteCounts(json, r.counts);
    json.Bool("base", r.isBase);
  }
}

int Stats(const Args& args) {
  if (args.positional.size() != 2) throw UsageError("expects a base file and a folder");
  LanguageEntries base = ReadLanguageEntries(args.positional[0]);
  // The base is recognised by file identity, not by name, so it is found in the folder even when
  // the two arguments spell its path differently.
  lexora::FileIdentity baseIdentity = lexora::IdentityOf(args.positional[0]);
  RequireFolder(args.positional[1]);
  // The pattern and the file names are appended to this directly, so it has to end in a separator.
  AnsiString folder = AsFolder(args.positional[1]);
  std::vector<AnsiString> files;
  TSearchRec rec;
  // All names are gathered first: the progress display needs their number, and the search is
  // closed before a file that fails to read can raise an error. Rows keep the order in which the
  // search returns the files.
  if (FindFirst(folder + "*.lng", faAnyFile & ~faDirectory, rec) == 0) {
    do files.push_back(rec.Name);
    while (FindNext(rec) == 0);
  }
  FindClose(rec);
  std::vector<StatsRow> rows;
  Progress progress("comparing", files.size());
  for (const AnsiString& name : files) {
    LanguageEntries entries = ReadLanguageEntries(folder + name);
    bool isBase = lexora::IdentityOf(folder + name) == baseIdentity;
    rows.push_back(
        {entries.hasDisplayName ? entries.displayName : "Unknown", name,
         isBase ? OfTheBase(base)
                : CompareWithBase(entries, base, ReadFallbacks(folder + name, args.positional[0])),
         isBase});
    progress.Step();
  }
  // Printing waits for all rows because the table's column widths depend on them. A folder without
  // language files gives the headings alone, or an empty array.
  if (args.Has("--json"))
    PrintStatsJson(rows);
  else
    PrintStatsTable(rows);
  // Unlike check, stats succeeds however many texts are outdated or untranslated.
  return kSuccess;
}

}  // namespace

std::vector<Command> CheckCommands() {
  // Static because the commands are given c_str() pointers into it, which have to stay valid after
  // this function returns. The same holds for statsDetails.
  static const std::string checkDetails =
      std::string(
          "Reports, one line each as FILE:LINE: Section/Key: kind: message (LINE is the\n"
          "line of the key in the translation, or in the base for a missing key):\n"
          "  missing, empty        a text of the base the translation lacks or leaves empty\n"
          "  outdated              the base text changed since the translation was made:\n"
          "                        base changed from \"OLD\" to \"NEW\"\n"
          "  identical             the base's text unchanged (texts without letters are\n"
          "                        not counted)\n"
          "  stale                 a key only in the translation\n"
          "  placeholders          %s, %d, %1:s that differ from the base's\n"
          "  accelerators          '&' marks that differ in number\n"
          "  list-count            lists whose item counts differ\n"
          "  blanks                blanks at either end of a text the base's lacks: a blank\n"
          "                        after \"=\" (Key = value) is part of the text\n"
          "  display-name          [Language] Language= is missing or empty\n"
          "  duplicate-section,    a section or key given again: the reader takes the\n"
          "  duplicate-key         first and ignores the later lines\n"
          "  outside-section       a key line before the first section, which is ignored\n"
          "  encoding              a line that is not UTF-8, or a UTF-16 file\n"
          "  fallback              [Language] Fallback= names a file that does not exist,\n"
          "                        or one already in the chain (a loop): the program\n"
          "                        applies the chain up to there (at the line of the\n"
          "                        Fallback= that names it)\n"
          "  overflow              (with --forms) a text that does not fit its control\n"
          "The summary line counts the findings and the texts:\n") +
      kCountsDefinition +
      "\n--forms restores the stored forms (a folder stands for its *.form files), switches\n"
      "them to the translation and reports each text that does not fit its control: a line\n"
      "wider than its control, or a memo's wrapped lines taller than it, in pixels of DejaVu\n"
      "Sans 12 px, with the base text. A text the translation does not give (the form shows\n"
      "its own) is reported too, marked untranslated, at its line in the base.\n"
      "--json writes {file, texts, translated, outdated, identical, untranslated, stale,\n"
      "percent, findings: [{file, line, section, key, kind, message}]}, and inherited\n"
      "after untranslated for a translation that builds on fallbacks.\n" +
      kJsonBytes;
  static const std::string statsDetails =
      std::string(
          "One row per language file of DIR: display name, file, texts translated of the\n"
          "base's, percent, outdated, identical and untranslated texts and stale keys, counted as\n"
          "check counts them:\n") +
      kCountsDefinition +
      "\nThe base file itself, when DIR holds it, counts each of its texts as translated.\n"
      "When a file builds on fallbacks, a column of inherited texts follows untranslated\n"
      "(\"-\" for the files that do not).\n"
      "--json writes one object per file: {language, file, texts, translated, outdated,\n"
      "identical, untranslated, stale, percent, base (true for the base file)}, with\n"
      "inherited after untranslated for a file that builds on fallbacks.\n" +
      kJsonBytes;
  // In each command the first option list holds those that take a value and the second the plain
  // switches.
  return {
      {"check",
       "check TRANSLATION.lng --base BASE.lng [--json] [--forms FORM...]",
       "compare a translation with its base file; exit 1 when anything was found",
       checkDetails.c_str(),
       Check,
       {"--base", "--forms"},
       {"--json"}},
      {"stats",
       "stats BASE.lng DIR [--json]",
       "how far each language file of a folder is translated",
       statsDetails.c_str(),
       Stats,
       {},
       {"--json"}},
  };
}

}  // namespace cli
