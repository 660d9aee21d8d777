// What a form designer offers the code of design packages: the designer of a form, published
// properties and context-menu items as counted interfaces, and the registry that binds
// component classes to their component editors.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "vcl/Classes.h"
#include "vcl/Interfaces.h"
#include "vcl/Packages.h"

// The designer of one form.
class IDesigner : public IInterface {
  LEXORA_INTERFACE(IInterface, "{6A8C924D-67B0-4026-B39F-3DE60219AE2E}")
  // Tells the designer that the form or one of its components changed, so it is saved later.
  virtual void Modified() = 0;
  // The designed form (the root component), or null.
  virtual TComponent* GetRoot() = 0;
};
using _di_IDesigner = DelphiInterface<IDesigner>;

// One published property of the components a designer has selected.
class IProperty : public IInterface {
  LEXORA_INTERFACE(IInterface, "{4824811B-301A-4A48-A02B-4F7BE0C24498}")
  virtual AnsiString GetName() = 0;
};
using _di_IProperty = DelphiInterface<IProperty>;

// An item of a component's context menu in the designer, offered to PrepareItem before the
// menu shows.
class IMenuItem : public IInterface {
  LEXORA_INTERFACE(IInterface, "{FCA5C140-5252-4E3C-8934-15FBC959D111}")
  virtual AnsiString GetCaption() = 0;
  virtual void SetCaption(const AnsiString& caption) = 0;
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool enabled) = 0;
};
using _di_IMenuItem = DelphiInterface<IMenuItem>;

// ---------------------------------------------------------------------------------------------
// Component editors

class TComponentEditor;

// An editor class: its name and how to make an editor of that class for a component.
struct TComponentEditorClass {
  AnsiString ClassName;
  std::function<TComponentEditor*(TComponent*, _di_IDesigner)> Create;
};

// The editor class of E, which has a (TComponent*, _di_IDesigner) constructor.
template <class E>
TComponentEditorClass EditorClassOf(const AnsiString& className) {
  return {className, [](TComponent* c, _di_IDesigner d) -> TComponentEditor* {
            return new E(c, std::move(d));
          }};
}

// Binds `editorClass` to components of `componentClass` and of its descendants. A later binding
// of the same class replaces the earlier one. The binding remembers the current registering
// module (see TModuleRegistrationScope), so it can be taken away when that module is unloaded.
void RegisterComponentEditor(TClass componentClass, TComponentEditorClass editorClass);

// The editor class bound to `componentClass` or to its nearest ancestor that has one; nothing
// when none has.
std::optional<TComponentEditorClass> FindComponentEditorClass(TClass componentClass);

// A new editor for `component`: of the class FindComponentEditorClass finds for the component's
// class, or a TDefaultEditor when there is none.
std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* component, _di_IDesigner designer);

// Removes every binding that `module` registered, before it is unloaded.
void UnRegisterModuleEditors(TModuleHandle module);
