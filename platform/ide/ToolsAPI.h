// The IDE's services as counted interfaces: the open modules, the project group and its
// projects, the module entries of a project, a module's file editors, and the form editor
// whose root component is the designed form. A host installs its implementation as
// BorlandIDEServices; design packages query it for IOTAModuleServices.
#pragma once

#include "vcl/Interfaces.h"

// A component on a designed form.
class IOTAComponent : public IInterface {
  LEXORA_INTERFACE(IInterface, "{AC139ADF-329A-D411-87C6-9B2730412200}")
  // The TComponent behind it, or null when it has none (any more).
  virtual void* GetComponentHandle() = 0;
};
using _di_IOTAComponent = DelphiInterface<IOTAComponent>;

// One file of an open module: source text, a form, ...
class IOTAEditor : public IInterface {
  LEXORA_INTERFACE(IInterface, "{20D1127D-782A-4871-BDA2-85B2E6ABFF58}")
};
using _di_IOTAEditor = DelphiInterface<IOTAEditor>;

// The editor of a module's form.
class IOTAFormEditor : public IOTAEditor {
  LEXORA_INTERFACE(IOTAEditor, "{F17A7BD2-E07D-11D1-AB0B-00C04FB16FB3}")
  // The designed form (or frame, or data module).
  virtual DelphiInterface<IOTAComponent> GetRootComponent() = 0;
};
using _di_IOTAFormEditor = DelphiInterface<IOTAFormEditor>;

// An open module and its files.
class IOTAModule : public IInterface {
  LEXORA_INTERFACE(IInterface, "{2438BFB8-C742-48CD-8F50-DE6C7F764A55}")
  virtual int GetModuleFileCount() = 0;
  // The editor of file `index`, 0 <= index < GetModuleFileCount().
  virtual DelphiInterface<IOTAEditor> GetModuleFileEditor(int index) = 0;
};
using _di_IOTAModule = DelphiInterface<IOTAModule>;

// A module entry of a project, open or not.
class IOTAModuleInfo : public IInterface {
  LEXORA_INTERFACE(IInterface, "{B3EEB4D2-ECDD-4CDC-B96E-B5C8F6D050A8}")
  // Opens the module (once; later calls return the same module) and returns it.
  virtual DelphiInterface<IOTAModule> OpenModule() = 0;
};
using _di_IOTAModuleInfo = DelphiInterface<IOTAModuleInfo>;

// A project; itself an open module.
class IOTAProject : public IOTAModule {
  LEXORA_INTERFACE(IOTAModule, "{02C98734-21DC-4881-B6A9-B246B12BF604}")
  virtual int GetModuleCount() = 0;
  // Module entry `index`, 0 <= index < GetModuleCount().
  virtual DelphiInterface<IOTAModuleInfo> GetModule(int index) = 0;
};
using _di_IOTAProject = DelphiInterface<IOTAProject>;

// The group of projects the IDE has open; itself an open module.
class IOTAProjectGroup : public IOTAModule {
  LEXORA_INTERFACE(IOTAModule, "{F17A7BCB-E07D-11D1-AB0B-00C04FB16FB3}")
  // The active project, or the empty reference when the group has none.
  virtual DelphiInterface<IOTAProject> GetActiveProject() = 0;
};
using _di_IOTAProjectGroup = DelphiInterface<IOTAProjectGroup>;

// Every module the IDE has open.
class IOTAModuleServices : public IInterface {
  LEXORA_INTERFACE(IInterface, "{F17A7BCD-E07D-11D1-AB0B-00C04FB16FB3}")
  virtual int GetModuleCount() = 0;
  // Open module `index`, 0 <= index < GetModuleCount().
  virtual DelphiInterface<IOTAModule> GetModule(int index) = 0;
};
using _di_IOTAModuleServices = DelphiInterface<IOTAModuleServices>;

// The IDE's services, one object per process; empty until a host installs its own, which it
// removes again before it goes away.
extern _di_IInterface BorlandIDEServices;
