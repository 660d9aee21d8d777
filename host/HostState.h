// The state of a design host, private to the host: its packages, its projects and their module
// entries, the designed forms, and the dialog answers. The host's IDE objects hold it weakly and
// raise Exception once it is gone.
#pragma once

#include <deque>
#include <iosfwd>
#include <memory>
#include <optional>
#include <vector>

#include "DesignHost.h"
#include "PackageLoader.h"
#include "ide/ToolsAPI.h"
#include "vcl/Dialogs.h"
#include "vcl/Packages.h"

// A designed form, shared by its module entry and the IDE objects that show it; the entry
// destroys the form when the module closes, and the objects then show none.
struct DesignedForm {
  std::unique_ptr<TComponent> root;
};

struct ModuleEntry {
  AnsiString formFile;  // "" for a plain unit
  AnsiString unitName;
  _di_IOTAModuleInfo info;
  _di_IOTAModule module;  // while open
  std::shared_ptr<DesignedForm> form;
  bool modified = false;
};

struct Project {
  AnsiString name;
  std::vector<std::shared_ptr<ModuleEntry>> entries;
  _di_IOTAProject object;
};

struct TDesignHostState : std::enable_shared_from_this<TDesignHostState> {
  std::vector<TLoadedPackage> packages;
  std::vector<Project> projects;
  int active = -1;
  std::vector<std::shared_ptr<ModuleEntry>> opened;  // in opening order
  _di_IOTAProjectGroup group;
  _di_IInterface previousServices;
  TDialogHandler previousHandler;
  std::deque<std::optional<AnsiString>> answers;
  std::istream* in = nullptr;
  std::ostream* out = nullptr;
  std::vector<TDialogRequest> requests;

  // Installs the IDE services and the dialog handler; Uninstall reinstates what was there.
  void Install();
  void Uninstall();

  // Opens a module entry: the first time, restores its stored form (if any) for designing.
  _di_IOTAModule Open(const std::shared_ptr<ModuleEntry>& entry);
  // Destroys every designed form; the entries are closed.
  void CloseAll();
  // The open entry whose designed form is `root`, or null.
  std::shared_ptr<ModuleEntry> EntryShowing(const TComponent* root) const;
  // Raises EListError for an index out of bounds.
  Project& ProjectAt(int index);
  const TLoadedPackage* PackageOf(TModuleHandle module) const;
  // Closes every module, then takes back and unloads package `index`.
  void Unload(size_t index);

  // The answer of a dialog: the next queued one, else one read from the terminal, else cancel.
  std::optional<AnsiString> Answer(const TDialogRequest& request);
};
