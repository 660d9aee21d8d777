// Run-time commands: they restore forms into the application object and drive TQLexora the way
// a running application does.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "Commands.h"
#include "ComponentTexts.h"
#include "QLexora.h"
#include "RestoredForms.h"
#include "vcl/FileSystem.h"
#include "vcl/Forms.h"
#include "vcl/JsonWriter.h"
#include "vcl/Menus.h"
#include "vcl/StoredForms.h"
#include "vcl/SysUtils.h"

#ifndef LEXORA_EXAMPLE_DIR
// Lists the languages of a folder, prints the texts of restored forms, and runs or copies the
// example. ExpandFormArguments turns folders into lists of form files, RestoredForms holds the
// restored forms while a command works, and the TQLexora it supplies changes their language. The
// texts are collected again for each printout, so the output follows the last switch. The demo
// takes one of four ways: it copies the example, hands the process over to the window program,
// loops over a menu on the console, or clicks through the menu items once.
#define LEXORA_EXAMPLE_DIR ""
#endif
#ifndef LEXORA_INSTALLED_EXAMPLE_DIR
#define LEXORA_INSTALLED_EXAMPLE_DIR ""
#endif

namespace cli {

namespace {

// "." and ".." included, which a folder search never finds.
bool IsFolder(const AnsiString& path) {
  // A plain file and a folder that cannot be listed both give false, so ExpandFormArguments passes
  // either on as if it were a form file.
  return lexora::ListFolder(path).error == 0;
}

}  // namespace

// Keeps the order of the arguments and puts a folder's forms in the folder's place: a.form and a
// folder d with b.form and c.form give a.form, d/b.form, d/c.form. Duplicates stay, so a form
// named both directly and through its folder is listed twice.
std::vector<AnsiString> ExpandFormArguments(const std::vector<AnsiString>& arguments) {
  std::vector<AnsiString> files;
  for (const AnsiString& argument : arguments) {
    if (!IsFolder(argument)) {
      files.push_back(argument);
      continue;
    }
    TSearchRec rec;
    AnsiString folder = AsFolder(argument);
    // The attribute mask leaves out folders, so a subfolder whose name ends in .form is not taken
    // for a form.
    int found = FindFirst(folder + "*.form", faAnyFile & ~faDirectory, rec);
    if (found != 0) {
      FindClose(rec);
      // A folder without forms would make the command report on nothing.
      throw EInOutError(argument + ": " +
                        (found == ENOENT ? "no stored forms (*.form) in the folder"
                                         : std::string(std::strerror(found))));
    }
    // FindFirst has already put the first match into `rec`, so it is stored before FindNext is
    // asked for more. The name comes without its folder, which is put in front.
    do files.push_back(folder + rec.Name);
    while (FindNext(rec) == 0);
    FindClose(rec);
  }
  return files;
}

namespace {

// ForEachAppliedText hands its slots to a callback; gathering them in a vector lets the text, JSON
// and demo output use plain loops in the order of the walk.
std::vector<TTextSlot> TextsOf(TComponent* root) {
  std::vector<TTextSlot> slots;
  ForEachAppliedText(root, [&](const TTextSlot& slot) { slots.push_back(slot); });
  return slots;
}

// ---- languages

int Languages(const Args& args) {
  if (args.positional.size() != 1) throw UsageError("expects one folder");
  RequireFolder(args.positional[0]);
  AnsiString folder = AsFolder(args.positional[0]);
  TQLexora lexora(nullptr);
  lexora.SetDirectory(folder);
  // The folder search returns the entries in the order the scan listed them.
  std::vector<AnsiString> files;
  TSearchRec rec;
  if (FindFirst(folder + "*.lng", faAnyFile, rec) == 0) {
    do files.push_back(rec.Name);
    while (FindNext(rec) == 0);
  }
  FindClose(rec);
  const TStrings* names = lexora.GetLanguages();
  // Names and files come from two separate searches of the folder and are paired by position. A
  // name beyond the end of the file list gets an empty file name rather than an access out of
  // range.
  auto fileOf = [&](int i) { return i < static_cast<int>(files.size()) ? files[i] : ""; };
  if (args.Has("--json")) {
    lexora::JsonWriter json(std::cout);
    auto list = json.Array();
    for (int i = 0; i < names->Count(); ++i) {
      auto language = json.Object(lexora::JsonWriter::OneLine);
      json.String("language", names->Strings(i));
      json.String("file", fileOf(i));
    }
    return kSuccess;
  }
  for (int i = 0; i < names->Count(); ++i)
    std::cout << names->Strings(i) << "\t" << fileOf(i) << "\n";
  return kSuccess;
}

// ---- show

void PrintTextsJson(const RestoredForms& forms, TQLexora* lexora) {
  using lexora::JsonWriter;
  JsonWriter json(std::cout);
  // No call closes the objects and arrays: the local variables hold them open and their scopes end
  // them. Moving or removing one of these variables changes the nesting of the output.
  auto top = json.Object();
  json.String("directory", lexora->GetDirectory());
  json.String("language", lexora->GetLanguage());
  json.Key("forms");
  auto list = json.Array();
  for (TComponent* root : forms.Roots()) {
    auto form = json.Object(JsonWriter::OneLine);
    json.String("name", root->GetName());
    json.String("class", root->ClassName());
    json.Key("texts");
    auto texts = json.Array();
    for (const TTextSlot& slot : TextsOf(root)) {
      auto text = json.Object(JsonWriter::OneLine);
      json.String("section", slot.Section);
      json.String("key", slot.Key);
      json.String("value", slot.CurrentText());
    }
  }
}

int Show(const Args& args) {
  if (args.positional.empty()) throw UsageError("expects at least one stored form");
  RestoredForms forms(ExpandFormArguments(args.positional));
  TQLexora* lexora = forms.Lexora();
  // The folder is assigned before the language because the file is looked for in GetDirectory().
  // With --dir lang --language de.lng the file checked is lang/de.lng; without --dir it is the
  // directory the component already has.
  if (args.HasValue("--dir")) {
    RequireFolder(args.Value("--dir"));
    lexora->SetDirectory(AsFolder(args.Value("--dir")));
  }
  if (args.HasValue("--language")) {
    // The component finds the file in its folder; one it cannot find would change nothing.
    RequireReadableFile(lexora->GetDirectory() + args.Value("--language"));
    lexora->SetLanguage(args.Value("--language"));
  }
  if (args.Has("--json")) {
    PrintTextsJson(forms, lexora);
    return kSuccess;
  }
  for (TComponent* root : forms.Roots())
    for (const TTextSlot& slot : TextsOf(root))
      std::cout << slot.Section << "/" << slot.Key << " = " << slot.CurrentText() << "\n";
  return kSuccess;
}

// ---- demo

const char* const kDemoKeys[] = {"MainForm.Caption",   "FileMenu.Caption", "LanguageMenu.Caption",
                                 "TitleLabel.Caption", "TitleEdit.Hint",   "CategoryCombo.Items",
                                 "SaveButton.Caption", "NameLabel.Caption"};

// Prints the listed keys of MainForm in the order of the walk, not of kDemoKeys, and a key the
// form lacks prints nothing. The message line stands outside the loop, so it appears even when no
// form is named MainForm.
void PrintDemoTexts(const RestoredForms& forms, TQLexora* lexora) {
  for (TComponent* root : forms.Roots()) {
    if (root->GetName() != "MainForm") continue;
    for (const TTextSlot& slot : TextsOf(root))
      for (const char* key : kDemoKeys)
        if (slot.Key == key)
          std::cout << "  " << slot.Section << "/" << slot.Key << " = " << slot.CurrentText()
                    << "\n";
  }
  std::cout << "  Message(\"Welcome\") = " << lexora->Message("Welcome") << "\n";
}

// Without a menu the list is empty: PrintMenu then prints its heading alone, and the demo has
// nothing to click. The items still belong to the menu.
std::vector<TMenuItem*> LanguageItems(TQLexora* lexora) {
  std::vector<TMenuItem*> items;
  if (TMenuItem* menu = lexora->GetMenuItem())
    for (int i = 0; i < menu->Count(); ++i) items.push_back(menu->Items(i));
  return items;
}

// The numbers start at 1, and RunInteractive takes 1 off the answer to index the same list, so
// both must go through LanguageItems.
void PrintMenu(TQLexora* lexora) {
  TMenuItem* menu = lexora->GetMenuItem();
  std::cout << "Menu " << (menu ? menu->GetCaption() : "(none)") << ":\n";
  int number = 1;
  for (TMenuItem* item : LanguageItems(lexora))
    std::cout << "  " << number++ << ". " << item->GetCaption() << "\n";
}

// The language is changed by clicking the item, as a user would, and not by SetLanguage. The click
// must come first, since the lines after it print the language and the texts that result.
void Choose(TQLexora* lexora, TMenuItem* item, const RestoredForms& forms) {
  item->Click();
  std::cout << "\nChose \"" << item->GetCaption() << "\": Language = " << lexora->GetLanguage()
            << "\n";
  PrintDemoTexts(forms, lexora);
}

void RunInteractive(TQLexora* lexora, const RestoredForms& forms) {
  for (;;) {
    PrintMenu(lexora);
    std::cout << "Pick a language by number (q quits): " << std::flush;
    std::string answer;
    // The end of the input quits as "q" does; otherwise the loop would go on asking for good once
    // the input is closed.
    if (!std::getline(std::cin, answer) || answer == "q") return;
    std::vector<TMenuItem*> items = LanguageItems(lexora);
    // Zero is no valid choice, so it stands for an answer that cannot be read: when stoul throws
    // on "abc" or on a number too large, `choice` stays 0 and is refused below. An answer of "2x"
    // is read as 2, and "-1" wraps to a huge value that the upper bound refuses.
    size_t choice = 0;
    try {
      choice = std::stoul(answer);
    } catch (const std::exception&) {
    }
    if (choice < 1 || choice > items.size()) {
      std::cout << "No language " << answer << ".\n";
      continue;
    }
    Choose(lexora, items[choice - 1], forms);
    std::cout << "\n";
  }
}

// The example installed with the tool (LEXORA_INSTALLED_EXAMPLE_DIR is relative to the tool's
// folder), else the one of the source tree the tool was built from.
AnsiString DefaultExampleFolder() {
  AnsiString folder = ExtractFilePath(ExecutablePath());
  AnsiString rest = LEXORA_INSTALLED_EXAMPLE_DIR;
  // Each leading "../" takes one folder off the end of the tool's path. With the tool in /usr/bin/
  // and "../share/demo/", the slash is cut, /usr/bin shrinks to /usr/, and the result is
  // /usr/share/demo/. The size check stops at the root folder.
  for (; rest.rfind("../", 0) == 0 && folder.size() > 1; rest.erase(0, 3))
    folder = ExtractFilePath(folder.substr(0, folder.size() - 1));
  AnsiString installed = folder + rest;
  // The installed place counts only when it has a forms folder that can be listed, so a tool run
  // from its build folder gets the source tree's example.
  if (IsFolder(installed + "forms")) return installed;
  return LEXORA_EXAMPLE_DIR;
}

// Runs the example program in a window in place of this process; it tells what is missing
// (the window backend, a display) itself. Returns only when it cannot be started.
int DemoInAWindow(const AnsiString& folder, bool watch) {
  const AnsiString program = ExtractFilePath(ExecutablePath()) + "notes_example";
  // The list holds bare pointers into `program`, `folder` and literals, so these strings must stay
  // unchanged until execv. The null pointer added last marks the end of the list, as execv
  // requires.
  std::vector<const char*> argv = {program.c_str()};
  if (watch) argv.push_back("--watch");
  argv.push_back(folder.c_str());
  argv.push_back(nullptr);
  // A successful execv replaces the process without flushing its streams, so output still buffered
  // would be lost.
  std::cout.flush();
  execv(program.c_str(), const_cast<char* const*>(argv.data()));
  std::cerr << "lexora: the example program " << program
            << " cannot be started: " << std::strerror(errno) << "\n";
  return kFailure;
}

// A form the application creates later keeps its stored texts until it is translated.
void TranslateAFormCreatedLater(TQLexora* lexora) {
  // The path is relative and depends on Demo having made the example folder the current one.
  const AnsiString path = "forms/AboutForm.form";
  if (!FileExists(path)) return;
  // The form is read without an owner, so the pointer here is what destroys it, on the early
  // return as well. As it is not among the restored forms, the earlier switches did not reach it,
  // and its caption is printed before and after TranslateForm to show the difference.
  std::unique_ptr<TComponent> about(ReadComponentFromFile(path, nullptr));
  auto* form = dynamic_cast<TForm*>(about.get());
  if (!form) return;
  std::cout << "\nA form created later, " << path << ": Caption = " << form->GetCaption();
  lexora->TranslateForm(form);
  std::cout << ", after TranslateForm: " << form->GetCaption() << "\n";
}

// Copies the stored forms and language files of the example in `example` to `target`, which
// is made when missing; a copy never mixes with forms or language files already there.
int CopyExample(const AnsiString& example, const AnsiString& target) {
  const char* const kParts[] = {"forms", "lang"};
  // Both parts are checked before anything is written, so a target that has just lang/ is refused
  // without forms/ being copied into it first.
  for (const char* part : kParts)
    if (lexora::IdentityOf(target + part).exists)
      throw EInOutError(target + part + ": exists already; the example is copied to a new folder");
  std::cout << "Copied the example to " << target << ":";
  for (const char* part : kParts) {
    const AnsiString from = example + part + "/";
    const lexora::FolderListing listing = lexora::ListFolder(from);
    if (listing.error) lexora::ThrowInOutError(from, listing.error);
    ForceDirectories(target + part);
    int copied = 0;
    for (const AnsiString& name : listing.names) {
      // Files of other kinds in the two folders are neither copied nor counted.
      if (!MatchesMask(name, "*.form") && !MatchesMask(name, "*.lng")) continue;
      const AnsiString bytes = lexora::ReadWholeFileOrRaise(from + name);
      lexora::ReplaceFile(target + part + "/" + name,
                          [&](lexora::FileSink& sink) { sink.Append(bytes); });
      ++copied;
    }
    // The line grows as the parts are finished, for example " forms/ (3 files), lang/ (4 files)".
    std::cout << (part == kParts[0] ? " " : ", ") << part << "/ (" << copied << " files)";
  }
  std::cout << "\n";
  return kSuccess;
}

int Demo(const Args& args) {
  AnsiString folder = AsFolder(args.Value("--example", DefaultExampleFolder()));
  if (folder.empty()) throw UsageError("no example folder known; pass --example DIR");
  // The three tests are added up as 0 or 1 each, so a sum of 2 or 3 means that ways of running
  // were combined.
  if (args.Has("--interactive") + args.Has("--window") + args.HasValue("--copy") > 1)
    throw UsageError("--interactive, --window and --copy are one each");
  if (args.Has("--watch") && !args.Has("--window"))
    throw UsageError("--watch follows the language folder of --window only");
  // Copying and the window both return before the current folder is changed, so a relative --copy
  // folder is taken from where the user started the tool.
  if (args.HasValue("--copy")) return CopyExample(folder, AsFolder(args.Value("--copy")));
  if (args.Has("--window")) return DemoInAWindow(folder, args.Has("--watch"));
  // The example's TQLexora stores its language folder relative to the application's folder.
  SetCurrentDir(folder);
  RestoredForms forms(ExpandFormArguments({folder + "forms"}));
  TQLexora* lexora = forms.Lexora();
  std::cout << "Restored " << forms.Roots().size() << " forms of the example in " << folder
            << "\nLanguage = " << lexora->GetLanguage()
            << ", Directory = " << lexora->GetDirectory() << "\n";
  if (args.Has("--interactive")) {
    RunInteractive(lexora, forms);
    return kSuccess;
  }
  PrintMenu(lexora);
  for (TMenuItem* item : LanguageItems(lexora)) Choose(lexora, item, forms);
  // Comes after the loop so that the new form is translated into the language chosen last.
  TranslateAFormCreatedLater(lexora);
  return kSuccess;
}

}  // namespace

std::vector<Command> RuntimeCommands() {
  // The command table gets plain c_str() pointers, so the joined texts are static: as ordinary
  // locals they would be gone when the table is used.
  static const std::string languagesDetails =
      std::string(
          "Runs a TQLexora with Directory set to DIR (a trailing / is added when missing).\n"
          "Files without a display name are listed as Unknown. --json writes\n"
          "[{language, file}] in the same order.\n") +
      kJsonBytes;
  static const std::string showDetails =
      std::string(
          "The TQLexora of the first form that holds one acts as stored; without one, one is\n"
          "created on the application. --dir and --language then assign Directory and\n"
          "Language; the folder and the file must exist. A folder stands for its *.form files\n"
          "in name order. Prints Section/Key = value; --json writes {directory, language,\n"
          "forms: [{name, class, texts: [{section, key, value}]}]}.\n") +
      kJsonBytes;
  return {
      {"languages",
       "languages DIR [--json]",
       "list the languages of a folder: display name, a tab, file name, in search order",
       languagesDetails.c_str(),
       Languages,
       {},
       {"--json"}},
      {"show",
       "show [--dir DIR] [--language FILE] [--json] FORM...",
       "restore forms at run time and print every text the applying walk sees",
       showDetails.c_str(),
       Show,
       {"--dir", "--language"},
       {"--json"}},
      {"demo",
       "demo [--interactive | --window [--watch] | --copy DIR] [--example DIR]",
       "run the shipped example: switch through every language of its menu",
       "Restores the example's forms, shows its language menu, clicks each generated\n"
       "item in turn and prints the main form's texts and a translated message, then\n"
       "translates a form created later in the language chosen last.\n"
       "--interactive lets you pick languages by number until you quit.\n"
       "--window opens the example program in a window (needs the GTK backend and a\n"
       "display); --watch applies a language file again whenever it is saved.\n"
       "--copy DIR copies the example's forms and language files to DIR (made when\n"
       "missing, refused when it holds forms/ or lang/ already), to follow the README's\n"
       "tour there without changing the example itself.",
       Demo,
       {"--example", "--copy"},
       {"--interactive", "--window", "--watch"}},
  };
}

}  // namespace cli
