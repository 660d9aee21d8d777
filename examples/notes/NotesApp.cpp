// The Notes example as an application uses Lexora: its forms are restored from their stored
// form files, the main form's TQLexora switches languages, and the application asks it for
// messages, translates a form it creates later and writes a language file of its own.
//
// Run from anywhere:
//   notes_example [EXAMPLE_FOLDER [SNAPSHOT.lng]]       a headless run that prints what it does
//   notes_example --window [--watch] [EXAMPLE_FOLDER]   the program in a window
// In a window, the File menu opens the options and about forms (translated as they open) and
// quits; the language chosen is kept for the next start; --watch follows the language folder
// and applies a language file again as soon as it is saved.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "LanguageChoice.h"
#include "LanguageFile.h"
#include "QLexora.h"
#include "vcl/FileSystem.h"
#include "vcl/FolderWatch.h"
#include "vcl/IniCheck.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/StoredForms.h"
#include "vcl/SysUtils.h"
#include "vcl/Widgets.h"

#ifndef NOTES_EXAMPLE_DIR
#define NOTES_EXAMPLE_DIR "."
#endif

namespace {

TQLexora* FindLexora(TComponent* form) {
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* lexora = dynamic_cast<TQLexora*>(form->Components(i))) return lexora;
  return nullptr;
}

// On its first start an application has no language of the user's choice to restore: it starts
// in the language of the user's locale settings (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), de_AT
// falling back to de, and in its stored language when no file answers.
void StartInTheUsersLanguage(TQLexora* lexora) {
  lexora->SetLanguage(lexora::PickLanguageFile(lexora->GetDirectory(), lexora->GetLanguage()));
}

int RunHeadless(int argc, char** argv) {
  // The stored Directory 'lang/' is relative to the application's folder.
  SetCurrentDir(argc > 1 ? argv[1] : NOTES_EXAMPLE_DIR);
  TComponent* main = ReadComponentFromFile("forms/MainForm.form", Application);
  ReadComponentFromFile("forms/OptionsForm.form", Application);
  TQLexora* lexora = FindLexora(main);

  // The headless run keeps no settings, so every start is a first one: it starts in the
  // language of the user's locale settings, as the windowed program does on its first start.
  StartInTheUsersLanguage(lexora);
  std::cout << "Started in: " << lexora->GetLanguage() << "\n";

  TMenuItem* menu = lexora->GetMenuItem();
  std::cout << "Languages:";
  for (int i = 0; i < menu->Count(); ++i) std::cout << " [" << menu->Items(i)->GetCaption() << "]";
  std::cout << "\n";

  // The user picks the third language of the menu.
  menu->Items(2)->Click();
  std::cout << "Language file: " << lexora->GetLanguage() << "\n";
  std::cout << "Main form: " << static_cast<TForm*>(main)->GetCaption() << "\n";

  // Messages are looked up by identifier; the identifier comes back when there is no text.
  std::cout << lexora->Message("Welcome") << "\n";
  std::cout << lexora->Message("NotTranslatedYet") << "\n";

  // A form created later keeps its texts until the application translates it.
  std::unique_ptr<TComponent> about(ReadComponentFromFile("forms/AboutForm.form", nullptr));
  auto* aboutForm = static_cast<TForm*>(about.get());
  std::cout << "About form before: " << aboutForm->GetCaption() << "\n";
  lexora->TranslateForm(aboutForm);
  std::cout << "About form after: " << aboutForm->GetCaption() << "\n";

  // A language file written from the running application (every component it owns).
  if (argc > 2) {
    lexora->SaveToIni(argv[2]);
    std::cout << "Wrote " << argv[2] << "\n";
  }
  Application->DestroyComponents();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The program in a window

const char kSettingsSection[] = "Notes";
const char kLanguageKey[] = "Language";

// The settings file, in the user's configuration folder.
AnsiString SettingsPath() {
  return GetConfigFolder("lexora-notes") + "settings.ini";
}

// The menu handlers and the language folder's watch of the windowed program.
class NotesWindow : public TObject {
 public:
  explicit NotesWindow(TForm* main) : main_(main), lexora_(FindLexora(main)) {
    Wire("FileOptions", &NotesWindow::OpenOptions);
    Wire("FileAbout", &NotesWindow::OpenAbout);
    Wire("FileExit", &NotesWindow::Exit);
  }

  void RestoreLanguage() {
    if (!lexora_) return;
    TIniFile settings(SettingsPath());
    const AnsiString saved = settings.ReadString(kSettingsSection, kLanguageKey, "");
    if (saved.empty()) return StartInTheUsersLanguage(lexora_);
    if (!saved.empty() && saved != lexora_->GetLanguage() && saved.find('/') == AnsiString::npos &&
        FileExists(lexora_->GetDirectory() + saved))
      lexora_->SetLanguage(saved);
  }
  void KeepLanguage() {
    if (!lexora_) return;
    TIniFile settings(SettingsPath());
    settings.WriteString(kSettingsSection, kLanguageKey, lexora_->GetLanguage());
    settings.UpdateFile();
  }

  void Watch() {
    if (!lexora_) return;
    RememberLanguageFiles();
    watcher_ = std::make_unique<TFolderWatcher>(
        lexora_->GetDirectory(),
        [this](const std::vector<TFolderEvent>& events) { FolderChanged(events); });
  }

  void OpenOptions(TObject*) { Open("OptionsForm", {"OkButton", "CloseButton"}); }
  void OpenAbout(TObject*) { Open("AboutForm", {"CloseAboutButton"}); }
  void Exit(TObject*) { main_->Close(); }
  void CloseSender(TObject* sender) {
    for (TComponent* c = dynamic_cast<TComponent*>(sender); c; c = c->GetOwner())
      if (auto* form = dynamic_cast<TCustomForm*>(c)) return form->Close();
  }

 private:
  void Wire(const char* name, void (NotesWindow::*handler)(TObject*)) {
    if (auto* item = dynamic_cast<TMenuItem*>(main_->FindComponent(name)))
      item->SetOnClick(TNotifyEvent(this, handler));
  }

  // Shows the form of that name, restoring and translating it the first time.
  void Open(const AnsiString& name, const std::vector<const char*>& closers) {
    auto* form = dynamic_cast<TForm*>(Application->FindComponent(name));
    if (!form) {
      form = static_cast<TForm*>(ReadComponentFromFile("forms/" + name + ".form", Application));
      if (lexora_) lexora_->TranslateForm(form);
      for (const char* closer : closers)
        if (auto* button = dynamic_cast<TButton*>(form->FindComponent(closer)))
          button->SetOnClick(TNotifyEvent(this, &NotesWindow::CloseSender));
    }
    form->Show();
  }

  // The display name of each language file, to tell a renamed language from a rewritten one.
  std::vector<std::pair<AnsiString, AnsiString>> LanguageFiles() const {
    std::vector<std::pair<AnsiString, AnsiString>> files;
    for (const AnsiString& name : lexora::ListFolder(lexora_->GetDirectory()).names) {
      if (!MatchesMask(name, "*.lng")) continue;
      TIniFile header(lexora_->GetDirectory() + name);
      files.emplace_back(name, header.ReadString(LanguageFile::kHeaderSection,
                                                 LanguageFile::kDisplayNameKey, "Unknown"));
    }
    return files;
  }
  void RememberLanguageFiles() { files_ = LanguageFiles(); }

  void FolderChanged(const std::vector<TFolderEvent>& events) {
    bool current = false;
    for (const TFolderEvent& e : events)
      if (e.Change == TFolderChange::Lost ||
          (e.Name == lexora_->GetLanguage() && e.Change == TFolderChange::Written))
        current = true;
    if (current) {
      for (const AnsiString& problem :
           IniFileProblems(lexora_->GetDirectory() + lexora_->GetLanguage()))
        std::cerr << "notes_example: " << problem << "\n";
      lexora_->ReadLng();
    }
    if (LanguageFiles() != files_) {
      lexora_->scanDirectory();
      RememberLanguageFiles();
    }
  }

  TForm* main_;
  TQLexora* lexora_;
  std::vector<std::pair<AnsiString, AnsiString>> files_;
  std::unique_ptr<TFolderWatcher> watcher_;
};

int RunWindow(int argc, char** argv, const AnsiString& folder, bool watch) {
  try {
    LoadWidgetBackend("Gtk", &argc, &argv);
  } catch (const Exception& e) {
    std::cerr << "notes_example: cannot open a window: " << e.Message() << "\n"
              << "notes_example: the window needs the GTK backend (built when libgtk-3-dev is "
                 "installed) and a display; without --window the example runs headless\n";
    return 2;
  }
  SetCurrentDir(folder);
  auto* main = dynamic_cast<TForm*>(ReadComponentFromFile("forms/MainForm.form", Application));
  if (!main) throw EReadError("forms/MainForm.form: not a form");
  if (FileExists("forms/NotesData.form"))
    ReadComponentFromFile("forms/NotesData.form", Application);
  {
    NotesWindow window(main);
    window.RestoreLanguage();
    if (watch) window.Watch();
    Application->Run();
    window.KeepLanguage();
    Application->DestroyComponents();
  }
  SetWidgetBackend(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<AnsiString> positional;
    bool window = false, watch = false;
    for (int i = 1; i < argc; ++i) {
      const AnsiString arg = argv[i];
      if (arg == "--window")
        window = true;
      else if (arg == "--watch")
        watch = true;
      else
        positional.push_back(arg);
    }
    if (!window) return RunHeadless(argc, argv);
    return RunWindow(argc, argv, positional.empty() ? NOTES_EXAMPLE_DIR : positional[0], watch);
  } catch (const std::exception& e) {
    std::cerr << "notes_example: " << e.what() << "\n";
    return 1;
  }
}
