// Commands of the translators' workflow: update and pseudo.
#include <iostream>

#include "Commands.h"
#include "Pseudo.h"
#include "Update.h"

namespace cli {

namespace {

std::string Counted(size_t n, const char* what) {
  return std::to_string(n) + " " + what;
}

std::string UpdateSummaryLine(const translate::UpdateSummary& s) {
  std::string line = Counted(s.added, "added") + ", " + Counted(s.outdated, "outdated") + ", " +
                     Counted(s.obsolete, "obsolete");
  if (s.dropped) line += ", " + Counted(s.dropped, "dropped");
  if (s.inherited) line += ", " + Counted(s.inherited, "inherited (not added)");
  if (s.restored) line += ", " + Counted(s.restored, "back in the base");
  if (s.forgotten)
    line += ", " + Counted(s.forgotten, s.forgotten == 1 ? "record of a vanished key removed"
                                                         : "records of vanished keys removed");
  if (s.recorded)
    line +=
        ", " + Counted(s.recorded, s.recorded == 1 ? "base text recorded" : "base texts recorded");
  return line;
}

// Every plan is made before the first file is written, so a missing or unreadable input
// changes nothing. The files are then written one after the other, each in one save; a failed
// save stops the command, its file and the later ones as they were.
int Update(const Args& args) {
  if (args.positional.size() < 2)
    throw UsageError("expects a base file and one or more translations");
  translate::UpdateOptions options;
  options.dropObsolete = args.Has("--drop-obsolete");
  std::vector<translate::UpdatePlan> plans;
  for (size_t i = 1; i < args.positional.size(); ++i)
    plans.push_back(translate::PlanUpdate(args.positional[0], args.positional[i], options));
  const bool dryRun = args.Has("--dry-run");
  for (const translate::UpdatePlan& plan : plans) {
    if (plan.isBase) {
      std::cout << plan.translationPath << ": the base file itself, left as it is\n";
      continue;
    }
    if (!dryRun) translate::ApplyUpdate(plan);
    std::cout << plan.translationPath << ": " << UpdateSummaryLine(plan.summary)
              << (!plan.ChangesTheFile() ? " (nothing to write)"
                  : dryRun               ? " (dry run: not written)"
                                         : "")
              << "\n";
  }
  return kSuccess;
}

int ExpandPercent(const Args& args) {
  const AnsiString given = args.Value("--expand", "35");
  size_t used = 0;
  int percent = -1;
  try {
    percent = std::stoi(given, &used);
  } catch (const std::exception&) {
  }
  if (used != given.size() || percent < 0 || percent > 1000)
    throw UsageError("--expand takes a whole number of percent from 0 to 1000, not '" + given +
                     "'");
  return percent;
}

int Pseudo(const Args& args) {
  if (args.positional.size() != 1) throw UsageError("expects one base file");
  if (!args.HasValue("-o")) throw UsageError("needs -o OUT.lng");
  translate::PseudoOptions options;
  options.expandPercent = ExpandPercent(args);
  translate::WritePseudoLanguage(args.positional[0], args.Value("-o"), options);
  std::cout << "Wrote " << args.Value("-o") << ": the texts of " << args.positional[0]
            << " accented, " << options.expandPercent << "% longer and bracketed\n";
  return kSuccess;
}

}  // namespace

std::vector<Command> TranslateCommands() {
  return {
      {"update",
       "update BASE.lng TRANSLATION.lng... [--dry-run] [--drop-obsolete]",
       "bring translations up to date with their base",
       "Adds each text new in the base with an empty value (an empty value is never\n"
       "applied: the program shows the base text until someone translates it), except to\n"
       "a file that builds on another than the base ([Language] Fallback=, a regional\n"
       "variant) the texts its fallbacks give, which it inherits, keeps the\n"
       "keys the base no longer has and marks them obsolete in [Translation state]\n"
       "(--drop-obsolete removes them), and records for each translated text the base\n"
       "text it was made from, so that check reports it as outdated once the base text\n"
       "changes. Everything else in the file stays byte for byte.\n"
       "Prints one line per file: added, outdated and obsolete keys (and those dropped,\n"
       "inherited and so not added, back in the base, or whose base text was recorded,\n"
       "and state lines of keys neither file has any more, which are removed).\n"
       "--dry-run writes nothing.\n"
       "The base file itself, when given among the translations, is left as it is.\n"
       "Every file is read before the first is written; each is written in one crash-safe\n"
       "save. A missing or unreadable file, or a failed save, is an error (exit status\n"
       "2): the files not yet written stay as they were.",
       Update,
       {},
       {"--dry-run", "--drop-obsolete"}},
      {"pseudo",
       "pseudo BASE.lng -o OUT.lng [--expand PERCENT]",
       "write a pseudo-translation for testing layouts",
       "Writes every text of BASE.lng accented, lengthened by PERCENT of its characters\n"
       "(35 by default) and bracketed: \"&Open\" becomes \"[&Oþéñ··]\". '&' accelerators\n"
       "(the marked letter stays plain), placeholders (%s, %d, %1:s) and the items of\n"
       "lists (Items, Lines) are kept, blanks at either end stay outside the brackets;\n"
       "texts without letters outside placeholders (\"-\", \"...\", \"%d\") stay as they are.\n"
       "The display name is \"Pseudo (BASE's name)\", the locale qps-ploc.\n"
       "With render and check --forms it shows each control too small for a longer\n"
       "language, and each text not taken from the language file (it has no brackets).\n"
       "OUT.lng is replaced at once; it may not be the base file (exit status 2).",
       Pseudo,
       {"-o", "--expand"},
       {}},
  };
}

}  // namespace cli
