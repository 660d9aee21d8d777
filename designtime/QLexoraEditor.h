// Unit QLexoraEditor: the design-time side of TQLexora. Its Register puts TQLexora on the
// palette page "Lexora" and binds TQLexoraEditor to it, whose two verbs save the texts of every
// form of the active project to a language file and load them back from one.
#pragma once

#include <vector>

#include "QLexora.h"
#include "ide/DesignEditors.h"
#include "ide/ToolsAPI.h"
#include "vcl/Packages.h"

using CompVector = std::vector<TComponent*>;

// The package's entry point, called once by the host after loading the package: puts
// TQLexora on the palette page "Lexora", then binds TQLexoraEditor to TQLexora. Nothing else.
LEXORA_PACKAGE_EXPORT void Register();

// The component editor of TQLexora. Verb 0 "Save to .lng" writes a language file from every
// form of the active project; verb 1 "Load From .lng" applies one to those forms. A
// double-click (the inherited Edit) saves, through EditProperty.
class TQLexoraEditor : public TDefaultEditor {
 public:
  TQLexoraEditor(TComponent* component, _di_IDesigner designer);

  // 0 runs EditSave, 1 runs EditOpen (both through the virtual table); any other index does
  // nothing.
  void ExecuteVerb(int index) override;
  // "Save to .lng" for 0, "Load From .lng" for 1, "" for every other index.
  AnsiString GetVerb(int index) override;
  // 2.
  int GetVerbCount() override;
  // For the property named "QLexora" in any ASCII letter case (other bytes as they stand): runs
  // EditSave and sets Continue to false. Any other property: does nothing at all, leaving
  // Continue as it is.
  void EditProperty(const _di_IProperty Prop, bool& Continue) override;

  // When the edited component is a TQLexora (or derived): asks for a language file to write
  // (filter "LNG files|*.lng", default extension "lng"); cancelled, nothing happens. Otherwise
  // settles the file's display name (key "Language" of section "Language": kept when present
  // and not empty, else the file's own name with its extension) and writes the texts of every
  // form read_all_forms finds into it, in order, then saves the file. Keys not written stay as
  // they are. A failed save raises EInOutError naming the file; the old file is then intact.
  virtual void EditSave();
  // When the edited component is a TQLexora (or derived): asks for a language file to read
  // (same filter and extension); cancelled, nothing happens. Otherwise applies it to every
  // form read_all_forms finds, in order. Reads no header and reports no modification.
  //
  // Both operations create their dialog owned by Application and leave it there.
  virtual void EditOpen();

  // The first open module of `services`, in index order, that is a project group; the empty
  // reference when none is. Asks for the module count once.
  _di_IOTAProjectGroup GetProjectGroup(const _di_IOTAModuleServices& services);

  // Replaces the contents of `list` with the root components of the form editors of every
  // module of the active project, in module order and file order within a module, opening
  // each module. Module entries, modules, editors and components that do not answer to the
  // interface asked for, and null components, are skipped; a root listed twice is kept twice.
  // The list stays empty when BorlandIDEServices offers no module services, when there is no
  // project group, and when the group has no active project. Whatever the IDE raises passes
  // through, with every reference released.
  void read_all_forms(CompVector& list);

 private:
  bool EditsALexora() const;
};
