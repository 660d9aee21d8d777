/*
 * Runs the notes program's main window: it connects menu items and buttons to handlers, restores
 * and stores the language and the note count, and follows changes in the language folder. A
 * language switch comes back through the listener registered in the constructor, which rewrites
 * the count label and moves the tick in the language menu. RestoreLanguage has to run before
 * KeepLanguage, which writes out the count held in memory. Without a TQLexora the forms still open
 * and the count is still shown, but nothing is stored or watched.
 */
#include "NotesWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "LanguageChoice.h"
#include "LanguageFile.h"
#include "vcl/FileSystem.h"
#include "vcl/IniCheck.h"
#include "vcl/IniFiles.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/StoredForms.h"
#include "vcl/SysUtils.h"

namespace {

const char kSettingsSection[] = "Notes";
const char kLanguageKey[] = "Language";
const char kNoteCountKey[] = "NoteCount";

// The settings file, in the user's configuration folder.
AnsiString SettingsPath() {
  return GetConfigFolder("lexora-notes") + "settings.ini";
}

// The display name of a language file, as the language menu shows it.
AnsiString DisplayNameOf(const AnsiString& path) {
  TIniFile header(path);
  return header.ReadString(LanguageFile::kHeaderSection, LanguageFile::kDisplayNameKey, "Unknown");
}

// The language file of the user's locale settings, the stored one when no file answers.
void StartInTheUsersLanguage(TQLexora* lexora) {
  lexora->SetLanguage(lexora::PickLanguageFile(lexora->GetDirectory(), lexora->GetLanguage()));
}

}  // namespace

NotesWindow::NotesWindow(TForm* main, TQLexora* lexora) : main_(main), lexora_(lexora) {
  // Controls are found by name and type, here and in Wire; a form without one simply leaves that
  // handler unconnected.
  if (auto* save = dynamic_cast<TButton*>(main_->FindComponent("SaveButton")))
    save->SetOnClick(TNotifyEvent(this, &NotesWindow::SaveNote));
  Wire("FileOptions", &NotesWindow::OpenOptions);
  Wire("FileAbout", &NotesWindow::OpenAbout);
  Wire("FileExit", &NotesWindow::Exit);
  if (!lexora_) return;
  switchListener_ = lexora_->AddSwitchListener([this](TQLexora&) {
    ShowNoteCount();
    MarkLanguageShown();
  });
  MarkLanguageShown();  // the stored form has switched and scanned already
}

NotesWindow::~NotesWindow() {
  // The listener captures this window, so it must not outlive it; the TQLexora has to exist still
  // at this point.
  if (lexora_) lexora_->RemoveSwitchListener(switchListener_);
}

void NotesWindow::RestoreLanguage() {
  const TIniFile settings(SettingsPath());
  // The count is read before the language, because a switch runs the listener, which shows it.
  // Text that is no number gives 0, and a stored -3 is raised to 0.
  noteCount_ =
      std::max(0LL, std::atoll(settings.ReadString(kSettingsSection, kNoteCountKey, "0").c_str()));
  if (lexora_) RestoreLanguageFile(settings);
  // Still needed after the language is restored: when the saved language is already the current
  // one, no switch happens and the listener does not run.
  ShowNoteCount();
}

void NotesWindow::RestoreLanguageFile(const TIniFile& settings) {
  const AnsiString saved = settings.ReadString(kSettingsSection, kLanguageKey, "");
  if (saved.empty()) return StartInTheUsersLanguage(lexora_);
  // A saved name with a slash, such as "../x.lng", is treated like a missing file, since the name
  // is appended to the language folder as it stands.
  if (saved.find('/') != AnsiString::npos || !FileExists(lexora_->GetDirectory() + saved)) {
    StartInTheUsersLanguage(lexora_);
    // Printed after the switch, so that GetLanguage names the replacement.
    std::cerr << "notes_example: " << settings.FileName() << ": the language chosen last, " << saved
              << ", is not in " << lexora_->GetDirectory() << " any more; showing "
              << lexora_->GetLanguage() << "\n";
    return;
  }
  if (saved != lexora_->GetLanguage()) lexora_->SetLanguage(saved);
}

void NotesWindow::KeepLanguage() {
  if (!lexora_) return;
  TIniFile settings(SettingsPath());
  settings.WriteString(kSettingsSection, kLanguageKey, lexora_->GetLanguage());
  settings.WriteString(kSettingsSection, kNoteCountKey, std::to_string(noteCount_));
  settings.UpdateFile();
}

void NotesWindow::ShowNoteCount() {
  auto* status = dynamic_cast<TLabel*>(main_->FindComponent("StatusLabel"));
  if (!status) return;
  AnsiString text = lexora_ ? lexora_->Message("NoteCount", noteCount_) : AnsiString("%d notes");
  // Only the first "%d" is replaced: with 3 notes, "%d notes" becomes "3 notes". A text without it
  // is shown unchanged.
  if (const size_t at = text.find("%d"); at != AnsiString::npos)
    text.replace(at, 2, std::to_string(noteCount_));
  status->SetCaption(text);
}

void NotesWindow::SaveNote(TObject*) {
  ++noteCount_;
  ShowNoteCount();
}

void NotesWindow::Watch() {
  if (!lexora_) return;
  // Taken before the watcher starts, so that FolderChanged has a list to compare with.
  files_ = LanguageFiles();
  watcher_ = std::make_unique<TFolderWatcher>(
      lexora_->GetDirectory(),
      [this](const std::vector<TFolderEvent>& events) { FolderChanged(events); });
}

void NotesWindow::OpenOptions(TObject*) {
  Open("OptionsForm", {"OkButton", "CloseButton"});
}

void NotesWindow::OpenAbout(TObject*) {
  Open("AboutForm", {"CloseAboutButton"});
}

void NotesWindow::Exit(TObject*) {
  main_->Close();
}

void NotesWindow::CloseSender(TObject* sender) {
  // Climbs from the clicked control through its owners to the nearest form, so one handler serves
  // the close buttons of different forms.
  for (TComponent* c = dynamic_cast<TComponent*>(sender); c; c = c->GetOwner())
    if (auto* form = dynamic_cast<TCustomForm*>(c)) return form->Close();
}

void NotesWindow::Wire(const char* name, void (NotesWindow::*handler)(TObject*)) {
  if (auto* item = dynamic_cast<TMenuItem*>(main_->FindComponent(name)))
    item->SetOnClick(TNotifyEvent(this, handler));
}

// Shows the form of that name, restoring and translating it the first time.
void NotesWindow::Open(const AnsiString& name, const std::vector<const char*>& closers) {
  // Application owns the restored form, so a later call finds it here and skips translating and
  // connecting it again.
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
std::vector<std::pair<AnsiString, AnsiString>> NotesWindow::LanguageFiles() const {
  std::vector<std::pair<AnsiString, AnsiString>> files;
  for (const AnsiString& name : lexora::ListFolder(lexora_->GetDirectory()).names) {
    if (!MatchesMask(name, "*.lng")) continue;
    files.emplace_back(name, DisplayNameOf(lexora_->GetDirectory() + name));
  }
  return files;
}

// The events are taken in order, so the last folder event decides: gone then back applies the file
// again, while back then gone returns early. A Lost event counts as if the current language file
// had been written.
void NotesWindow::FolderChanged(const std::vector<TFolderEvent>& events) {
  const AnsiString& folder = lexora_->GetDirectory();
  bool current = false, gone = false;
  for (const TFolderEvent& e : events) {
    if (e.Change == TFolderChange::FolderGone) {
      std::cerr << "notes_example: " << folder << ": the language folder is gone ("
                << std::strerror(e.Error) << "); it is followed again when it is back\n";
      gone = true;
    } else if (e.Change == TFolderChange::FolderBack) {
      std::cerr << "notes_example: " << folder << ": the language folder is back; following it\n";
      gone = false;
      current = true;
    } else if (e.Change == TFolderChange::Lost ||
               (e.Name == lexora_->GetLanguage() && e.Change == TFolderChange::Written)) {
      current = true;
    }
  }
  // While the folder is gone, the texts and the language menu stay as they are.
  if (gone) return;
  if (current) ApplyLanguageFileAgain();
  // Names and display names are compared, so a file with only other texts changed leaves the menu
  // alone, while a new display name, a new file or a removed one rebuilds it.
  if (LanguageFiles() != files_) {
    lexora_->scanDirectory();
    files_ = LanguageFiles();
    MarkLanguageShown();  // the scan made the items anew
  }
}

void NotesWindow::ApplyLanguageFileAgain() {
  // Problems are only printed; the file is applied all the same.
  for (const AnsiString& problem :
       IniFileProblems(lexora_->GetDirectory() + lexora_->GetLanguage()))
    std::cerr << "notes_example: " << problem << "\n";
  lexora_->ReadLng();
}

void NotesWindow::MarkLanguageShown() {
  TMenuItem* menu = lexora_->GetMenuItem();
  if (!menu) return;
  const AnsiString path = lexora_->GetDirectory() + lexora_->GetLanguage();
  const bool exists = FileExists(path);
  const AnsiString shown = exists ? DisplayNameOf(path) : AnsiString();
  // Each item is set, which also clears the old tick. Items are matched by caption, so two files
  // with the same display name are both ticked, and none is when the current file does not exist.
  for (int i = 0; i < menu->Count(); ++i)
    menu->Items(i)->SetChecked(exists && menu->Items(i)->GetCaption() == shown);
}
