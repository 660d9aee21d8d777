// Component editors: what a form designer runs for a component on a designed form when it is
// double-clicked (Edit) or when one of the verbs of its context menu is chosen.
#pragma once

#include "ide/DesignIntf.h"

class TComponentEditor {
 public:
  // Edits `component` on the form of `designer`; keeps both.
  TComponentEditor(TComponent* component, _di_IDesigner designer);

  // Run for a double-click. Runs verb 0 when there is one; else does nothing.
  virtual void Edit();
  // Runs verb `index` (0 <= index < GetVerbCount()). Does nothing here.
  virtual void ExecuteVerb(int index);
  // The caption of verb `index` in the context menu. "" here.
  virtual AnsiString GetVerb(int index);
  // How many verbs the context menu shows. 0 here.
  virtual int GetVerbCount();
  // Copies the component to the clipboard in other formats. Does nothing here.
  virtual void Copy();
  // Adjusts the menu item of verb `index` before the menu shows. Does nothing here.
  virtual void PrepareItem(int index, const _di_IMenuItem item);
  virtual ~TComponentEditor();

  TComponentEditor(const TComponentEditor&) = delete;
  TComponentEditor& operator=(const TComponentEditor&) = delete;

  TComponent* GetComponent() const { return component_; }
  const _di_IDesigner& GetDesigner() const { return designer_; }

 private:
  TComponent* component_;
  _di_IDesigner designer_;
};

// The editor of components without an editor of their own. Edit offers the published
// properties of the component (its class's Properties(), in order) to EditProperty one after
// another, until a call sets Continue to false.
class TDefaultEditor : public TComponentEditor {
 public:
  TDefaultEditor(TComponent* component, _di_IDesigner designer);

  void Edit() override;

  // Offered one property during Edit, with Continue true; setting Continue to false ends Edit.
  // Does nothing here, so that Edit of a plain default editor changes nothing.
  virtual void EditProperty(const _di_IProperty Prop, bool& Continue);
};
