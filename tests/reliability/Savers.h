// The three ways the product saves a language file, each run the way an application or the
// design-time editor runs it: TIniFile::UpdateFile, TQLexora::SaveToIni and
// TQLexoraEditor::EditSave.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FakeIde.h"
#include "QLexora.h"
#include "QLexoraEditor.h"
#include "vcl/Dialogs.h"
#include "vcl/IniFiles.h"
#include "vcl/StdCtrls.h"

namespace reliability {

using Saver = void (*)(const std::string& path);

struct NamedSaver {
  const char* name;
  Saver save;
};

// Every saver writes this line into the file.
constexpr char kSavedLine[] = "Button1.Caption=Saved";

inline void SaveThroughUpdateFile(const std::string& path) {
  TIniFile ini(path);
  ini.WriteString("Form1", "Button1.Caption", "Saved");
  ini.UpdateFile();
}

// A form owned by the application, with one button, for as long as the object lives.
class SavedForm {
 public:
  SavedForm() : form_(new TForm(Application)) {
    form_->SetName("Form1");
    auto* button = new TButton(form_.get());
    button->SetName("Button1");
    button->SetCaption("Saved");
  }
  TForm* Form() const { return form_.get(); }

 private:
  std::unique_ptr<TForm> form_;
};

inline void SaveThroughSaveToIni(const std::string& path) {
  SavedForm form;
  TQLexora lexora(nullptr);
  lexora.SaveToIni(path);
}

// Answers every dialog with `path` while it lives.
class AnsweredDialogs {
 public:
  explicit AnsweredDialogs(const std::string& path)
      : previous_(SetDialogHandler([path](const TDialogRequest&) { return AnsiString(path); })) {}
  ~AnsweredDialogs() { SetDialogHandler(std::move(previous_)); }
  AnsweredDialogs(const AnsweredDialogs&) = delete;
  AnsweredDialogs& operator=(const AnsweredDialogs&) = delete;

 private:
  TDialogHandler previous_;
};

inline void SaveThroughEditSave(const std::string& path) {
  SavedForm form;
  InstalledIde ide(IdeWith({Entry(FormModule({form.Form()}))}));
  AnsweredDialogs dialogs(path);
  TQLexora lexora(nullptr);
  TQLexoraEditor editor(&lexora, nullptr);
  editor.EditSave();
}

inline const std::vector<NamedSaver>& AllSavers() {
  static const std::vector<NamedSaver> savers = {
      {"UpdateFile", SaveThroughUpdateFile},
      {"SaveToIni", SaveThroughSaveToIni},
      {"EditSave", SaveThroughEditSave},
  };
  return savers;
}

}  // namespace reliability
