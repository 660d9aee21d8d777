/*
 * Connects the component editor's menu verbs and its property hook to two operations, saving and
 * loading a language file. Both first check the edited component, then ask for a file name, and
 * only then collect the root components of the active project's forms through the IDE's
 * interfaces. Each root is passed in turn to the component's own reading or writing routine, with
 * one ini object shared by all forms of a run.
 */
#include "QLexoraEditor.h"

#include <memory>

#include "LanguageFile.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace {

const char kPaletteName[] = "Lexora";
const char kSaveVerb[] = "Save to .lng";
const char kLoadVerb[] = "Load From .lng";
const char kDialogFilter[] = "LNG files|*.lng";
const char kDialogExtension[] = "lng";
// Has to stay in upper case: IsNamedUpper converts only the property's name, so "QLexora" becomes
// "QLEXORA" and matches.
const char kSavingPropertyName[] = "QLEXORA";

// Compares with an upper-case name, upper-casing the ASCII letters of `name`.
bool IsNamedUpper(const AnsiString& name, const AnsiString& upperName) {
  return UpperCase(name) == upperName;
}

// Runs a file dialog owned by Application; the chosen path, or "" when cancelled.
template <class Dialog>
AnsiString AskForLanguageFile() {
  auto* dialog = new Dialog(Application);
  dialog->SetFilter(kDialogFilter);
  dialog->SetDefaultExt(kDialogExtension);
  return dialog->Execute() ? dialog->GetFileName() : AnsiString();
}

// Adds the root components of the form editors of `module` to `list`.
void AddFormRoots(const _di_IOTAModule& module, CompVector& list) {
  for (int j = 0; j != module->GetModuleFileCount(); ++j) {
    _di_IOTAFormEditor formEditor;
    // A module can have files whose editor is not a form editor, such as plain source; these fail
    // the query and are passed over.
    if (!Supports(module->GetModuleFileEditor(j), IOTAFormEditor::IID, formEditor)) continue;
    _di_IOTAComponent root;
    if (!Supports(formEditor->GetRootComponent(), IOTAComponent::IID, root)) continue;
    // The handle is an untyped pointer, so the cast relies on the IDE having stored a TComponent*
    // in it. A null handle is skipped, which keeps null entries out of the list.
    if (void* handle = root->GetComponentHandle()) list.push_back(static_cast<TComponent*>(handle));
  }
}

}  // namespace

void Register() {
  RegisterComponents(kPaletteName, {TQLexora::StaticClass()});
  RegisterComponentEditor(TQLexora::StaticClass(), EditorClassOf<TQLexoraEditor>("TQLexoraEditor"));
}

TQLexoraEditor::TQLexoraEditor(TComponent* component, _di_IDesigner designer)
    : TDefaultEditor(component, std::move(designer)) {}

void TQLexoraEditor::ExecuteVerb(int index) {
  if (index == 0) EditSave();
  if (index == 1) EditOpen();
}

AnsiString TQLexoraEditor::GetVerb(int index) {
  if (index == 0) return kSaveVerb;
  if (index == 1) return kLoadVerb;
  return AnsiString();
}

int TQLexoraEditor::GetVerbCount() {
  // Goes together with the indexes 0 and 1 that GetVerb and ExecuteVerb answer; a further verb
  // needs a change in all three.
  return 2;
}

void TQLexoraEditor::EditProperty(const _di_IProperty Prop, bool& Continue) {
  if (!IsNamedUpper(Prop->GetName(), kSavingPropertyName)) return;
  EditSave();
  // Tells the caller going through the properties to stop here. For other properties the early
  // return leaves the flag alone, so the search goes on.
  Continue = false;
}

bool TQLexoraEditor::EditsALexora() const {
  // The null test comes first because InheritsFrom is called through the pointer.
  return GetComponent() && GetComponent()->InheritsFrom(TQLexora::StaticClass());
}

void TQLexoraEditor::EditSave() {
  if (!EditsALexora()) return;
  const AnsiString fileName = AskForLanguageFile<TSaveDialog>();
  if (fileName.empty()) return;
  auto ini = std::make_unique<TIniFile>(fileName);
  // Done before any form is written, so the display name is settled even when the project yields
  // no forms.
  LanguageFile::SettleDisplayName(*ini, fileName);
  CompVector forms;
  // Collected only after the dialog was confirmed, since this opens every module of the project; a
  // cancelled dialog leaves them unopened.
  read_all_forms(forms);
  for (TComponent* form : forms) WriteToIniComp(form, ini.get());
  // Saved here rather than by the destructor, which would swallow a failed write.
  ini->UpdateFile();
}

void TQLexoraEditor::EditOpen() {
  if (!EditsALexora()) return;
  const AnsiString fileName = AskForLanguageFile<TOpenDialog>();
  if (fileName.empty()) return;
  auto ini = std::make_unique<TIniFile>(fileName);
  CompVector forms;
  read_all_forms(forms);
  for (TComponent* form : forms) ReadFromIniComp(form, ini.get());
}

_di_IOTAProjectGroup TQLexoraEditor::GetProjectGroup(const _di_IOTAModuleServices& services) {
  const int count = services->GetModuleCount();
  for (int i = 0; i != count; ++i) {
    _di_IOTAProjectGroup group;
    if (Supports(services->GetModule(i), IOTAProjectGroup::IID, group)) return group;
  }
  // An empty reference tests as false, which is how read_all_forms notices that no group is open.
  return _di_IOTAProjectGroup();
}

void TQLexoraEditor::read_all_forms(CompVector& list) {
  // Cleared ahead of the early returns, so a caller never sees roots left from an earlier call.
  list.clear();
  _di_IOTAModuleServices services;
  if (!Supports(BorlandIDEServices, IOTAModuleServices::IID, services)) return;
  _di_IOTAProjectGroup group = GetProjectGroup(services);
  // Without a project group or an active project there are no forms to list.
  if (!group) return;
  _di_IOTAProject project = group->GetActiveProject();
  if (!project) return;
  for (int i = 0; i != project->GetModuleCount(); ++i) {
    _di_IOTAModuleInfo entry;
    if (!Supports(project->GetModule(i), IOTAModuleInfo::IID, entry)) continue;
    _di_IOTAModule module;
    // The project lists only module entries; the module itself, and with it the form editors, is
    // reached by opening the entry.
    if (!Supports(entry->OpenModule(), IOTAModule::IID, module)) continue;
    AddFormRoots(module, list);
  }
}
