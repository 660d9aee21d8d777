// Commands of the translators' workflow: update, init and pseudo.
#include <fcntl.h>

#include <deque>
#include <iostream>
#include <optional>

#include "Commands.h"
#include "LanguageCompare.h"
#include "NewLanguage.h"
#include "Pseudo.h"
#include "Update.h"
#include "vcl/FileSystem.h"
#include "vcl/IniLines.h"
#include "vcl/JsonWriter.h"

namespace cli {

namespace {

// Puts the number before fixed words; a caller whose wording differs between one and many chooses
// it beforehand.
std::string Counted(size_t n, const char* what) {
  return std::to_string(n) + " " + what;
}

std::string UpdateSummaryLine(const translate::UpdateSummary& s) {
  std::string line = Counted(s.added, "added") + ", " + Counted(s.outdated, "outdated") + ", " +
                     Counted(s.obsolete, "obsolete");
  if (s.dropped) line += ", " + Counted(s.dropped, "dropped");
  if (s.carried) line += ", " + Counted(s.carried, "carried");
  if (s.notCarried) line += ", " + Counted(s.notCarried, "tied and not carried");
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

// A key an update reports, at its place: its line in the translation as the update leaves it
// (before it, for a dry run or a dropped key); a key added without being written is placed at
// its line in the base, as check places a missing key.
struct ReportedKey {
  AnsiString file;
  int line = 0;
  const translate::UpdatePlan::Change* change;
};

// A key looked for in a file, and the line found for it.
struct SoughtKey {
  std::string_view section, key;
  int line = 0;
};

// Calls `visit(line, number)` for each line of the file `path` in turn, without its line
// break (LF, or CR LF) and the first without a byte-order mark, numbered from 1, until a call
// returns false; the file is read a block at a time. Raises EInOutError "<path>: <reason>" when
// it cannot be read.
template <class Visit>
void ForEachFileLine(const AnsiString& path, const Visit& visit) {
  lexora::FileOps& ops = lexora::CurrentFileOps();
  const int fd =
      lexora::RetryingEintr([&] { return ops.Open(path.c_str(), O_RDONLY | O_CLOEXEC, 0); });
  if (fd < 0) lexora::ThrowInOutError(path, errno);
  constexpr size_t kBlock = 1 << 20;
  std::string text;  // the part of the file read and not yet visited
  int number = 0;
  bool first = true, end = false, more = true;
  while (!end && more) {
    const size_t kept = text.size();
    text.resize(kept + kBlock);
    const ssize_t read = lexora::ReadRetrying(fd, text.data() + kept, kBlock);
    if (read < 0) {
      const int error = errno;
      ops.Close(fd);
      lexora::ThrowInOutError(path, error);
    }
    text.resize(kept + static_cast<size_t>(read));
    end = read == 0;
    if (first && (text.size() >= 3 || end)) {
      if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
      first = false;
    } else if (first) {
      continue;
    }
    size_t at = 0;
    for (size_t lineFeed; more && (lineFeed = text.find('\n', at)) != std::string::npos;
         at = lineFeed + 1) {
      std::string_view line(text.data() + at, lineFeed - at);
      if (line.ends_with('\r')) line.remove_suffix(1);
      more = visit(line, ++number);
    }
    if (more && end && at < text.size()) visit(std::string_view(text).substr(at), ++number);
    text.erase(0, at);
  }
  ops.Close(fd);
}

// Sets the line of each of `sought` in the language file `path` that has it, as
// LanguageEntries::Find places it: the first line of the key in the first occurrence of its
// section (lines counted from 1 after a byte-order mark, each ended by LF). Only the sections
// and keys sought are looked at by name.
void FindLines(const AnsiString& path, std::vector<SoughtKey>& sought) {
  if (sought.empty()) return;
  translate::EntryIndex<SoughtKey> keys, sections;
  std::vector<SoughtKey> soughtSections;
  keys.Reserve(sought, sought.size());
  for (size_t i = 0; i < sought.size(); ++i) keys.Add(sought, i);
  size_t unseen = 0;  // sections sought and not met yet
  for (const SoughtKey& k : sought) {
    soughtSections.push_back({"", k.section});
    unseen += !sections.Add(soughtSections, soughtSections.size() - 1);
  }
  std::deque<AnsiString> seen;       // the names of the sections met
  std::vector<SoughtKey> seenNames;  // views of them, as keys of section ""
  translate::EntryIndex<SoughtKey> seenSections;
  bool looking = false;  // in the first occurrence of a section sought
  ForEachFileLine(path, [&](std::string_view line, int number) {
    // Outside the sections sought only a section line matters.
    if (!looking && !TrimIniBlanks(line).starts_with('[')) return true;
    const TIniLine read = ReadIniLine(line);
    if (read.Kind == TIniLine::TKind::Section) {
      // Past the first occurrence of the last section sought, no line is of any use.
      if (!unseen) return false;
      seenNames.push_back({"", seen.emplace_back(read.Name)});
      looking = !seenSections.Add(seenNames, seenNames.size() - 1) &&
                sections.Find(soughtSections, "", read.Name);
      unseen -= looking;
    } else if (looking && read.Kind == TIniLine::TKind::Key && !read.Name.empty()) {
      const SoughtKey* found = keys.Find(sought, seen.back(), read.Name);
      if (found && !found->line) sought[static_cast<size_t>(found - sought.data())].line = number;
    }
    return true;
  });
  for (SoughtKey& k : sought) k.line = keys.Find(sought, k.section, k.key)->line;
}

// The places of the keys an update of a file reports: the lines in the translation as it was
// are found when the object is made, before the file is written; the others by Keys.
class ReportedPlaces {
 public:
  ReportedPlaces(const translate::UpdatePlan& plan, const AnsiString& basePath, bool written)
      : plan_(plan), basePath_(basePath) {
    using translate::KeyAction;
    for (const translate::UpdatePlan::Change& change : plan.changes) {
      if (!translate::ReportedPerKey(change.action)) continue;
      const bool added = change.action == KeyAction::Added || change.action == KeyAction::Carried ||
                         change.action == KeyAction::NotCarried;
      const Place in = change.action == KeyAction::Dropped ? kBefore
                       : written                           ? kAfter
                       : added                             ? kBase
                                                           : kBefore;
      places_.emplace_back(in, sought_[in].size());
      sought_[in].push_back({change.section, change.key});
    }
    FindLines(plan.translationPath, sought_[kBefore]);
  }

  // The keys, each at its place, in the order of the plan's changes.
  std::vector<ReportedKey> Keys() {
    FindLines(plan_.translationPath, sought_[kAfter]);
    FindLines(basePath_, sought_[kBase]);
    std::vector<ReportedKey> keys;
    size_t i = 0;
    for (const translate::UpdatePlan::Change& change : plan_.changes) {
      if (!translate::ReportedPerKey(change.action)) continue;
      const auto [in, at] = places_[i++];
      keys.push_back(
          {in == kBase ? basePath_ : plan_.translationPath, sought_[in][at].line, &change});
    }
    return keys;
  }

 private:
  // The base, the translation before the update or the translation after it.
  enum Place { kBase, kBefore, kAfter };
  const translate::UpdatePlan& plan_;
  const AnsiString& basePath_;
  std::vector<SoughtKey> sought_[3];
  std::vector<std::pair<Place, size_t>> places_;  // of each key reported: where, which sought
};

std::string KeyLine(const ReportedKey& k) {
  return k.file + (k.line ? ":" + std::to_string(k.line) : "") + ": " + k.change->section + "/" +
         k.change->key + ": " + translate::ChangeText(*k.change);
}

void WriteUpdateJson(lexora::JsonWriter& json, const translate::UpdatePlan& plan, bool written,
                     const std::vector<ReportedKey>& keys) {
  using lexora::JsonWriter;
  auto file = json.Object();
  json.String("file", plan.translationPath);
  {
    auto row = json.Row();
    json.Bool("base", plan.isBase);
    json.Bool("written", written);
  }
  {
    const translate::UpdateSummary& s = plan.summary;
    auto row = json.Row();
    json.Number("added", s.added);
    json.Number("outdated", s.outdated);
    json.Number("obsolete", s.obsolete);
    json.Number("dropped", s.dropped);
    json.Number("back", s.restored);
    json.Number("recorded", s.recorded);
    json.Number("forgotten", s.forgotten);
    if (s.inherited) json.Number("inherited", s.inherited);
    json.Number("carried", s.carried);
    if (s.notCarried) json.Number("not_carried", s.notCarried);
  }
  json.Key("keys");
  auto list = json.Array();
  for (const ReportedKey& k : keys) {
    auto key = json.Object(JsonWriter::OneLine);
    json.String("file", k.file);
    if (k.line)
      json.Number("line", k.line);
    else
      json.Null("line");
    json.String("section", k.change->section);
    json.String("key", k.change->key);
    json.String("action", translate::ActionWord(k.change->action));
    if (k.change->action == translate::KeyAction::Carried) json.String("from", k.change->detail);
    if (k.change->action == translate::KeyAction::NotCarried)
      json.String("reason", k.change->detail);
  }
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
  lexora::JsonWriter json(std::cout);
  std::optional<lexora::JsonWriter::Scope> list;
  if (args.Has("--json")) list.emplace(json.Array());
  for (translate::UpdatePlan& plan : plans) {
    const bool changes = plan.ChangesTheFile();
    const bool written = !plan.isBase && !dryRun && changes;
    std::vector<ReportedKey> keys;
    if (!plan.isBase) {
      ReportedPlaces places(plan, args.positional[0], written);
      if (written) translate::ApplyUpdate(plan);
      keys = places.Keys();
    }
    if (list) {
      WriteUpdateJson(json, plan, written, keys);
      continue;
    }
    if (plan.isBase) {
      std::cout << plan.translationPath << ": the base file itself, left as it is\n";
      continue;
    }
    for (const ReportedKey& k : keys) std::cout << KeyLine(k) << "\n";
    std::cout << plan.translationPath << ": " << UpdateSummaryLine(plan.summary)
              << (!changes ? " (nothing to write)"
                  : dryRun ? " (dry run: not written)"
                           : "")
              << "\n";
  }
  return kSuccess;
}

int Init(const Args& args) {
  if (args.positional.size() != 1) throw UsageError("expects one base file");
  if (!args.HasValue("--locale")) throw UsageError("needs --locale LL or LL_CC (de, de_DE)");
  if (!args.HasValue("--name"))
    throw UsageError("needs --name NAME, the language's name as its speakers write it (Deutsch)");
  if (!args.HasValue("-o")) throw UsageError("needs -o OUT.lng");
  const AnsiString locale = translate::LocaleTag(args.Value("--locale"));
  if (locale.empty())
    throw UsageError("--locale takes a language and a region (de, de_DE or de-DE), not '" +
                     args.Value("--locale") + "'");
  const AnsiString name = args.Value("--name");
  if (name.empty()) throw UsageError("--name takes the language's name, not an empty text");
  const AnsiString out = args.Value("-o");
  const AnsiString fallback = translate::FallbackNameFor(args.positional[0], out, locale);
  translate::WriteNewTranslation(args.positional[0], out, {name, locale, false, fallback, ""},
                                 args.Has("--force"));
  std::cout << "Wrote " << out << ": " << name << " (" << locale << "), every text of "
            << args.positional[0] << " to translate";
  if (!fallback.empty() && fallback != ExtractFileName(args.positional[0]))
    std::cout << ", each one not translated shown as " << fallback << " gives it";
  std::cout << "\n";
  return kSuccess;
}

int ExpandPercent(const Args& args) {
  // stoi stops at the first character that is no digit, so the count of characters used is
  // compared with the whole length: "35%" gives 35 but uses 2 of 3 and is refused. When stoi
  // throws, percent stays -1 and the range check refuses it; for an empty value that is the only
  // test that does, as both lengths are 0.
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
  options.rightToLeft = args.Has("--rtl");
  translate::WritePseudoLanguage(args.positional[0], args.Value("-o"), options);
  std::cout << "Wrote " << args.Value("-o") << ": the texts of " << args.positional[0]
            << " accented, " << options.expandPercent << "% longer and bracketed"
            << (options.rightToLeft ? ", shown reversed in mirrored forms" : "") << "\n";
  return kSuccess;
}

}  // namespace

std::vector<Command> TranslateCommands() {
  static const std::string updateDetails =
      std::string(
          "Adds each text new in the base with an empty value (an empty value is never\n"
          "applied: the program shows what the file's fallback gives, with Fallback= naming\n"
          "the base its text, until someone translates it; without a fallback the text\n"
          "shown before stays), except to\n"
          "a file that builds on another than the base ([Language] Fallback=, a regional\n"
          "variant) the texts its fallbacks give, which it inherits; keeps the\n"
          "keys the base no longer has and marks them obsolete in [Translation state]\n"
          "(--drop-obsolete removes them), and records for each translated text the base\n"
          "text it was made from, so that check reports it as outdated once the base text\n"
          "changes. A new key (of a renamed form or component) whose base text is the\n"
          "recorded base text of exactly one obsolete key, and of no other new key, is\n"
          "added with that key's translation, outdated until reviewed or edited. Everything\n"
          "else in the file stays byte for byte.\n"
          "Prints what it did to each key as FILE:LINE: Section/Key: WORD, WORD one of\n"
          "added, outdated, obsolete, dropped (--drop-obsolete), back (in the base again),\n"
          "\"carried from Section/Key\" or, for a tie, \"not carried: N obsolete keys have\n"
          "its base text\" (or N new keys), at the key's line in the file as the update\n"
          "leaves it (an added key that a dry run does not write at its line in the base),\n"
          "then one line per file: the keys added, outdated and obsolete (and those\n"
          "dropped, carried, tied and not carried, back in the base, or whose base\n"
          "text was recorded, and state lines of keys neither file has any more, which are\n"
          "removed, and the texts inherited from the fallbacks, which are not added).\n"
          "--dry-run writes nothing. --json writes one object per file: {file,\n"
          "base, written, added, outdated, obsolete, dropped, back, recorded, forgotten,\n"
          "inherited (when any), carried, not_carried (when any), keys: [{file, line,\n"
          "section, key, action, from (carried), reason (not carried)}]}.\n"
          "The base file itself, when given among the translations, is left as it is.\n"
          "Every file is read before the first is written; each is written in one crash-safe\n"
          "save. A missing or unreadable file, or a failed save, is an error (exit status\n"
          "2): the files not yet written stay as they were.\n") +
      kJsonBytes;
  return {
      {"update",
       "update BASE.lng TRANSLATION.lng... [--dry-run] [--drop-obsolete] [--json]",
       "bring translations up to date with their base",
       updateDetails.c_str(),
       Update,
       {},
       {"--dry-run", "--drop-obsolete", "--json"}},
      {"init",
       "init BASE.lng --locale LL[_CC] --name NAME -o OUT.lng [--force]",
       "start the translation of a base into a new language",
       "Writes OUT.lng with the header [Language] Language=NAME and Locale=LL-CC (de_DE\n"
       "and de-DE are both written de-DE, as the language files write locales) and, when\n"
       "OUT.lng is in the folder of BASE.lng, Fallback=BASE.lng (the file it builds on:\n"
       "the program shows the base's text for every text not yet translated; for a\n"
       "regional locale such as de_AT, the folder's file of its language where there is\n"
       "one, e.g. german.lng, whose texts it then inherits: a regional variant), every\n"
       "section and key of the base with an empty value (the program shows the base text\n"
       "until one is translated; a plural message in the forms the locale's plural rule\n"
       "needs) and [Translation state] recording the base text each key starts from. NAME is the "
       "language's name as its speakers write it\n"
       "(Deutsch, Русский): it is shown in the program's language menu. Then export\n"
       "OUT.lng for a translation tool, or edit it.\n"
       "An existing OUT.lng is left as it is (exit status 2; lexora update brings an\n"
       "existing translation up to date) unless --force is given, which replaces it in\n"
       "one crash-safe save. OUT.lng may never be the base file.",
       Init,
       {"--locale", "--name", "-o"},
       {"--force"}},
      {"pseudo",
       "pseudo BASE.lng -o OUT.lng [--expand PERCENT] [--rtl]",
       "write a pseudo-translation for testing layouts",
       "Writes every text of BASE.lng accented, lengthened by PERCENT of its characters\n"
       "(35 by default) and bracketed: \"&Open\" becomes \"[&Oþéñ··]\". '&' accelerators\n"
       "(the marked letter stays plain), placeholders (%s, %d, %1:s) and the items of\n"
       "lists (Items, Lines) are kept, blanks at either end stay outside the brackets;\n"
       "texts without letters outside placeholders (\"-\", \"...\", \"%d\") stay as they are.\n"
       "The display name is \"Pseudo (BASE's name)\", the locale qps-ploc; the plural rule\n"
       "is the base's (a Plural-Forms= header where it is not n != 1), each form of a plural\n"
       "message pseudo-translated.\n"
       "With render and check --forms it shows each control too small for a longer\n"
       "language, and each text not taken from the language file (it has no brackets).\n"
       "--rtl writes a right-to-left pseudo-language: each text between the marks that\n"
       "make it show reversed (placeholders read as written), display name \"Pseudo right\n"
       "to left (BASE's name)\", locale qps-plocm and RightToLeft=1, so that forms in it\n"
       "are mirrored as in Arabic or Hebrew.\n"
       "OUT.lng is replaced at once; it may not be the base file (exit status 2).",
       Pseudo,
       {"-o", "--expand"},
       {"--rtl"}},
  };
}

}  // namespace cli
