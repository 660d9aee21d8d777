// The IDE objects of a design host, as design packages see them through BorlandIDEServices: the
// module services, the project group, projects, module entries and modules with their file
// editors, and the designer of a designed form. Each holds the host's state weakly.
#pragma once

#include <memory>

#include "HostState.h"
#include "ide/DesignIntf.h"
#include "ide/ToolsAPI.h"

using StateRef = std::weak_ptr<TDesignHostState>;

// The open modules: the project group, the projects, then the modules in opening order.
_di_IOTAModuleServices NewModuleServices(StateRef state);
_di_IOTAProjectGroup NewProjectGroup(StateRef state);
_di_IOTAProject NewProject(StateRef state, int index);
// Opening the module entry opens it in the host.
_di_IOTAModuleInfo NewModuleInfo(StateRef state, std::weak_ptr<ModuleEntry> entry);
// A module with a source file editor, and a form editor when the form has a root.
_di_IOTAModule NewModule(std::shared_ptr<DesignedForm> form);
// The designer of the designed form `root`: it marks the form's entry modified.
_di_IDesigner NewDesigner(StateRef state, TComponent* root);
