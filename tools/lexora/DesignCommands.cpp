// Design-time commands: the host loads the design package and runs its component editor's
// verbs on stored forms, as a form designer does.
#include <cstdio>
#include <iostream>
#include <map>

#include "Commands.h"
#include "ComponentTexts.h"
#include "DesignHost.h"
#include "LanguageCompare.h"
#include "QLexora.h"
#include "ide/DesignIntf.h"
#include "vcl/Packages.h"
#include "vcl/StoredForms.h"
#include "vcl/SysUtils.h"

namespace cli {

namespace {

// ExecuteVerb gets these numbers, which are positions in the component editor's verb list; a new
// order of the verbs there needs new numbers here.
const int kSaveVerb = 0;
const int kLoadVerb = 1;

// The design package built with the tool: ../lib next to the tool's own folder.
AnsiString PackagePath(const Args& args) {
  if (args.HasValue("--package")) return args.Value("--package");
  return ExtractFilePath(ExecutablePath()) + "../lib/libLexoraPackageD.so";
}

// A host with one active project whose modules are the given stored forms, all opened.
struct DesignSession {
  TDesignHost host;
  std::vector<AnsiString> files;
  std::vector<TComponent*> roots;  // parallel to `files`

  // An empty list is refused first, as RunVerb relies on roots.front(). The modules are added in
  // the order of `files`, so index i opens files[i] and roots[i] belongs to it; Load writes forms
  // back by that pairing. The roots are held as plain pointers and not deleted here.
  DesignSession(const Args& args, const std::vector<AnsiString>& formFiles) : files(formFiles) {
    if (files.empty()) throw UsageError("expects at least one stored form");
    host.LoadPackage(PackagePath(args));
    int project = host.AddProject("lexora");
    for (const AnsiString& file : files) host.AddFormModule(project, file);
    Progress progress("opening forms", files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      roots.push_back(host.OpenModule(project, static_cast<int>(i)));
      progress.Step();
    }
  }

  // Runs a verb on a form's own TQLexora, or on a temporary one placed on the first form.
  void RunVerb(int verb, const AnsiString& dialogAnswer) {
    TQLexora* lexora = FindLexora();
    // Destroyed when RunVerb returns, thus before Load takes its second snapshot and writes forms,
    // so a temporary component is not there to be stored.
    std::unique_ptr<TQLexora> temporary;
    if (!lexora) {
      temporary = std::make_unique<TQLexora>(roots.front());
      lexora = temporary.get();
    }
    // The answer has to be in place before the verb runs, because the verb asks its file dialog
    // from within ExecuteVerb.
    host.SetDialogAnswer(dialogAnswer);
    host.ExecuteVerb(lexora, verb);
  }

  TQLexora* FindLexora() const {
    // Takes the first match in form order and looks only at the components each root lists itself,
    // not at theirs.
    for (TComponent* root : roots)
      for (int i = 0; i < root->ComponentCount(); ++i)
        if (auto* found = dynamic_cast<TQLexora*>(root->Components(i))) return found;
    return nullptr;
  }
};

// The path the verbs' file dialog makes of an answer: ".lng" is added to a last path segment
// without a ".".
AnsiString AsChosenByDialog(const AnsiString& answer) {
  // Only the last path segment counts: "v1.2/de" becomes "v1.2/de.lng", while "out/de.txt" stays
  // as it is.
  return ExtractFileName(answer).find('.') == std::string::npos ? answer + ".lng" : answer;
}

// Saves through the verb, then reads the file back to report on it. The verb gets the raw answer
// and `written` predicts the path it makes of it, so AsChosenByDialog must follow the dialog's
// rule, or the folder and the summary would concern another file.
int Save(const Args& args) {
  if (!args.HasValue("-o")) throw UsageError("needs -o FILE.lng");
  AnsiString output = args.Value("-o");
  // A save merges into the file it writes, which standard output cannot be.
  if (output == "-")
    throw UsageError("-o - is refused: a save keeps what FILE.lng holds; name a file");
  DesignSession session(args, ExpandFormArguments(args.positional));
  AnsiString written = AsChosenByDialog(output);
  // The forms are open by now, so a session that throws leaves no new folder behind.
  ForceDirectories(ExtractFilePath(written));
  session.RunVerb(kSaveVerb, output);
  // Read back from disk, so the counts include keys the file held before this save.
  LanguageEntries entries = ReadLanguageEntries(written);
  std::cout << "Saved " << session.roots.size() << (session.roots.size() == 1 ? " form" : " forms")
            << " to " << written << ": " << entries.TextCount() << " texts in "
            << entries.entries.size() << " keys, display name \"" << entries.displayName << "\"\n";
  return kSuccess;
}

using Snapshot = std::vector<std::pair<AnsiString, AnsiString>>;  // "Section/Key", text

// Collects the texts in the order ForEachAppliedText visits them; Load compares two such lists
// position by position.
Snapshot TextsOf(TComponent* root) {
  Snapshot texts;
  ForEachAppliedText(root, [&](const TTextSlot& slot) {
    texts.emplace_back(slot.Section + "/" + slot.Key, slot.CurrentText());
  });
  return texts;
}

// Applies the file through the verb and finds the changes by comparing each form's texts before
// and after it. The language file is checked first, so a missing one is reported before the
// package is loaded.
int Load(const Args& args) {
  if (args.positional.size() < 2) throw UsageError("expects a language file and stored forms");
  AnsiString input = args.positional[0];
  RequireReadableFile(AsChosenByDialog(input));
  DesignSession session(args,
                        ExpandFormArguments({args.positional.begin() + 1, args.positional.end()}));
  std::vector<Snapshot> before;
  for (TComponent* root : session.roots) before.push_back(TextsOf(root));
  session.RunVerb(kLoadVerb, input);
  size_t changes = 0;
  for (size_t i = 0; i < session.roots.size(); ++i) {
    Snapshot after = TextsOf(session.roots[i]);
    bool changed = false;
    // Pairs by position rather than by name; the double bound keeps the index valid if the verb
    // leaves a form with fewer or more texts.
    for (size_t k = 0; k < after.size() && k < before[i].size(); ++k) {
      if (after[k].second == before[i][k].second) continue;
      std::cout << after[k].first << ": " << before[i][k].second << " -> " << after[k].second
                << "\n";
      changed = true;
      ++changes;
    }
    // A form whose texts all stayed the same is not rewritten, even with --write.
    if (changed && args.Has("--write")) WriteComponentToFile(session.roots[i], session.files[i]);
  }
  std::cout << changes << (changes == 1 ? " text" : " texts") << " changed"
            << (args.Has("--write") && changes ? ", forms written back" : "") << "\n";
  return kSuccess;
}

// The design-only bit is tested first and wins if both bits are set; neither set means both uses.
std::string Kind(std::uint32_t flags) {
  if (flags & pfDesignOnly) return "design-only";
  if (flags & pfRunOnly) return "run-only";
  return "design and run";
}

void PrintPackage(const TPackageInfo& info) {
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%08X", static_cast<unsigned>(info.Flags));
  std::cout << info.Name << ": " << info.Description << "\n  kind: " << Kind(info.Flags)
            << " (flags " << flags << ")\n  requires:";
  for (size_t i = 0; i < info.Requires.size(); ++i)
    std::cout << (i ? ", " : " ") << info.Requires[i];
  std::cout << "\n";
}

void PrintEditor(TClass cls) {
  auto editorClass = FindComponentEditorClass(cls);
  if (!editorClass || !cls->IsCreatable()) return;
  // GetComponentEditor wants a component, not a class, so an unowned instance is made to get an
  // editor. It is declared before `editor`, so the editor is destroyed first.
  std::unique_ptr<TComponent> probe(cls->CreateInstance(nullptr));
  probe->SetDesigning(true);
  std::unique_ptr<TComponentEditor> editor = GetComponentEditor(probe.get(), _di_IDesigner());
  std::cout << "component editor of " << cls->ClassName() << ": " << editorClass->ClassName << "\n";
  for (int i = 0; i < editor->GetVerbCount(); ++i)
    std::cout << "  verb " << i << ": " << editor->GetVerb(i) << "\n";
}

int Package(const Args& args) {
  if (args.positional.size() > 1) throw UsageError("expects at most one package");
  TDesignHost host;
  const TPackageInfo& loaded =
      host.LoadPackage(args.positional.empty() ? PackagePath(args) : args.positional[0]);
  PrintPackage(loaded);
  for (const AnsiString& required : loaded.Requires)
    if (const TPackageInfo* info = host.FindPackage(required)) PrintPackage(*info);
  for (const AnsiString& page : host.PalettePages()) {
    std::cout << "palette page \"" << page << "\":\n";
    for (const TPaletteItem& item : host.PaletteItems(page)) {
      std::cout << "  " << item.Class->ClassName() << " (icon "
                << UpperCase(item.Class->ClassName()) << ", " << item.Icon.size() << " bytes)\n";
      // An item without icon bytes writes no file, and DIR is created only once there is an icon
      // to write.
      if (args.HasValue("--icons") && !item.Icon.empty()) {
        ForceDirectories(args.Value("--icons"));
        AnsiString path =
            AsFolder(args.Value("--icons")) + UpperCase(item.Class->ClassName()) + ".bmp";
        host.WritePaletteIcon(item.Class->ClassName(), path);
        std::cout << "    written to " << path << "\n";
      }
    }
  }
  // A second pass, so that the editors come after all palette pages instead of between them.
  for (const AnsiString& page : host.PalettePages())
    for (const TPaletteItem& item : host.PaletteItems(page)) PrintEditor(item.Class);
  return kSuccess;
}

}  // namespace

// The last two members of each entry list the valued options and the flags as Parse takes them; an
// option a command reads but that is missing there would be refused as unknown.
std::vector<Command> DesignCommands() {
  return {
      {"save",
       "save -o FILE.lng [--package PATH] FORM...",
       "design time: write the texts of stored forms into a language file",
       "The host loads the design package, opens the forms as the modules of one active\n"
       "project (a folder stands for its *.form files in name order) and runs the verb\n"
       "\"Save to .lng\" of a TQLexora (a form's own one, or a temporary one), answering\n"
       "its file dialog with FILE (\".lng\" is added to a name without a \".\"; a missing\n"
       "folder is created). Keys already in FILE that are not written stay, so FILE cannot\n"
       "be standard output: -o - is refused. Prints the file written with its count of\n"
       "texts (keys outside [Language] with a non-empty value, as check counts them) and\n"
       "of keys.",
       Save,
       {"-o", "--package"},
       {}},
      {"load",
       "load FILE.lng [--write] [--package PATH] FORM...",
       "design time: apply a language file to stored forms and print what changed",
       "Runs the verb \"Load From .lng\" on the forms and prints each changed text as\n"
       "Section/Key: old -> new. With --write, the changed forms are saved back. FILE\n"
       "(with \".lng\" added to a name without a \".\", as the verb's dialog does) must exist.",
       Load,
       {"--package"},
       {"--write"}},
      {"package",
       "package [--icons DIR] [PACKAGE]",
       "describe a design package: record, palette and component editors",
       "Loads the package (by default the one built with the tool) and prints its\n"
       "description, kind flags and requirements, each palette page with its classes and\n"
       "each component editor with its verbs. --icons DIR writes each palette icon as a\n"
       ".bmp file named after its resource, creating DIR when missing.",
       Package,
       {"--icons"},
       {}},
  };
}

}  // namespace cli
