// The Notes example's own window code: the File menu's handlers, the texts it sets itself (the
// status line, the mark on the language shown), the language kept from one start to the next,
// and, for translators, the language folder followed while the program runs.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "QLexora.h"
#include "vcl/FolderWatch.h"
#include "vcl/Forms.h"
#include "vcl/IniFiles.h"

class NotesWindow : public TObject {
 public:
  // Wires the File menu of `main` and marks the language shown in the language menu. After
  // every switch the status line and the mark are set again. `lexora` switches the languages and
  // must outlive the window; without one (nullptr) the program shows its forms as stored.
  NotesWindow(TForm* main, TQLexora* lexora);
  ~NotesWindow() override;

  // Shows the language the user chose last time (kept in the settings file), and in the status
  // line how many notes were saved so far (kept there too). On the first start,
  // or when that language file is no longer there (which standard error is told), the language
  // of the user's locale settings (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): de_AT falls back to de,
  // and to the stored language when no file answers.
  void RestoreLanguage();
  // Keeps the language shown and the number of notes for the next start.
  void KeepLanguage();
  // Says in the status line, in the language shown, how many notes were saved: "1 note",
  // "5 notes", in Russian "1 заметка", "2 заметки", "5 заметок" (the plural message NoteCount).
  void ShowNoteCount();
  // Follows the language folder: a save of the language file shown is applied at once (what is
  // wrong with it is told on standard error), a file added, renamed or removed rebuilds the
  // language menu, and when the folder is removed or replaced standard error is told, and it is
  // followed again as soon as it is back.
  void Watch();

 private:
  void RestoreLanguageFile(const TIniFile& settings);
  void SaveNote(TObject* sender);
  void OpenOptions(TObject* sender);
  void OpenAbout(TObject* sender);
  void Exit(TObject* sender);
  void CloseSender(TObject* sender);
  void Wire(const char* name, void (NotesWindow::*handler)(TObject*));
  void Open(const AnsiString& name, const std::vector<const char*>& closers);
  std::vector<std::pair<AnsiString, AnsiString>> LanguageFiles() const;
  void FolderChanged(const std::vector<TFolderEvent>& events);
  void ApplyLanguageFileAgain();
  // Checks the items under the language menu whose caption is the display name of the language
  // file shown, and unchecks the others.
  void MarkLanguageShown();

  TForm* main_;
  TQLexora* lexora_;
  TListenerId switchListener_ = 0;
  std::vector<std::pair<AnsiString, AnsiString>> files_;  // file name, display name
  std::unique_ptr<TFolderWatcher> watcher_;
  long long noteCount_ = 0;
};
