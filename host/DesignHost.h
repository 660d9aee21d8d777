// A headless form designer. It loads design packages, keeps their palette and editor bindings,
// installs the IDE services (a project group of projects whose module entries are stored form
// files) as BorlandIDEServices, restores those forms for designing, runs component editors on
// their components, answers file dialogs from a queue (or a terminal) and saves the forms back.
//
// One host may exist per process at a time. It talks to packages only through the platform's
// registries and the packages' exported C symbols.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <vector>

#include "ide/DesignEditors.h"
#include "vcl/Classes.h"
#include "vcl/Dialogs.h"

struct TDesignHostState;

// What a package's record says.
struct TPackageInfo {
  AnsiString FileName;  // the path it was loaded from; "" for a required package found loaded
  AnsiString Name;
  AnsiString Description;
  std::uint32_t Flags = 0;
  std::vector<AnsiString> Requires;
};

// A class on a palette page.
struct TPaletteItem {
  TClass Class = nullptr;
  AnsiString Package;  // the name of the package that registered it, or ""
  std::vector<std::uint8_t>
      Icon;  // its bitmap resource (named like the class, in capitals), or empty
};

class TDesignHost {
 public:
  // Installs the host's IDE services and dialog handler. Raises Exception while another host
  // exists.
  TDesignHost();
  // Destroys every designed component, unloads every package (the last loaded first), then
  // removes the services and the dialog handler, reinstating what was there before.
  ~TDesignHost();
  TDesignHost(const TDesignHost&) = delete;
  TDesignHost& operator=(const TDesignHost&) = delete;

  // ---- Packages

  // Loads the design package at `path` (with the packages it links against), reads its record
  // and the records of the required packages that are loaded libraries ("lib<Name>.so", with or
  // without a version after it), and calls its Register once, naming it as the registering
  // module. Loading a package that is loaded already returns its record and registers nothing.
  // A missing file raises EInOutError naming it; a library that cannot be loaded, exports no
  // record or no Register, or whose Register raises, raises EPackageError naming it, with the
  // library unloaded again and its registrations taken back.
  const TPackageInfo& LoadPackage(const AnsiString& path);
  // Destroys every designed component, takes the package's palette entries and editor bindings
  // back, then unloads it. Raises EPackageError for a name that is not loaded.
  //
  // The library's code stays mapped after unloading (it is opened with RTLD_NODELETE), because
  // the class registry keeps the class descriptors its initialisers made; loading it again
  // registers it again.
  void UnloadPackage(const AnsiString& name);
  // The design packages loaded through the host, in load order.
  std::vector<TPackageInfo> Packages() const;
  // The record of a loaded package, or of a package one of them requires that was found loaded;
  // null when there is none. Names are compared byte by byte.
  const TPackageInfo* FindPackage(const AnsiString& name) const;

  // ---- Palette

  // The palette's pages in the order they were made.
  std::vector<AnsiString> PalettePages() const;
  // The classes of a page, in registration order, with their icons.
  std::vector<TPaletteItem> PaletteItems(const AnsiString& page) const;
  // Writes the palette icon of the class named `className` (ASCII case-insensitive) as a .bmp
  // file: a 14-byte file header followed by the bitmap resource. Raises Exception when no class
  // of that name with an icon is on the palette, EInOutError naming `path` when writing fails.
  void WritePaletteIcon(const AnsiString& className, const AnsiString& path) const;

  // ---- Projects and designed forms

  // Adds a project to the group and returns its index; the first one added becomes active.
  int AddProject(const AnsiString& name);
  // Appends a module entry for a stored form file to `project`; its module has a source file
  // editor and a form editor. Returns the entry's index.
  int AddFormModule(int project, const AnsiString& formFile);
  // Appends a module entry for a plain unit, whose module has a source file editor only.
  int AddUnitModule(int project, const AnsiString& unitName);
  // Makes `project` the active one; -1 leaves the group without an active project.
  void SetActiveProject(int project);
  int ActiveProject() const;
  int ProjectCount() const;

  // Opens module entry `entry` of `project` as its OpenModule does: the first time its stored
  // form (if any) is restored for designing, owned by no component. Returns the designed root,
  // null for a unit. Errors of the stored-form reader pass through; the entry stays closed.
  TComponent* OpenModule(int project, int entry);
  // The designed roots of the open modules, in opening order.
  std::vector<TComponent*> DesignedForms() const;
  // Destroys every designed component; the entries are closed and can be opened again.
  void CloseModules();
  // Writes every designed form back to its stored form file, in opening order.
  void SaveForms();
  // Whether a designer reported a change of the designed form `root` since it was opened.
  bool IsModified(const TComponent* root) const;

  // ---- Component editors

  // A new editor for a component on a designed form (see GetComponentEditor), with the
  // designer of its form. Raises Exception for a component on no designed form.
  std::unique_ptr<TComponentEditor> CreateEditor(TComponent* component);
  // The verb captions of the component's editor, in index order.
  std::vector<AnsiString> Verbs(TComponent* component);
  // Runs verb `index` of the component's editor.
  void ExecuteVerb(TComponent* component, int index);
  // What a double-click runs: the editor's Edit.
  void Edit(TComponent* component);

  // ---- Dialogs

  // Queues the answer of the next dialog: a path, or nothing for "cancel".
  void QueueDialogAnswer(std::optional<AnsiString> answer);
  // Drops the queued answers and queues this one.
  void SetDialogAnswer(std::optional<AnsiString> answer);
  // With the queue empty, dialogs ask on `out` and read a path (an empty line cancels) from
  // `in`; without a terminal (null streams, the default) they are cancelled.
  void SetTerminal(std::istream* in, std::ostream* out);
  // Every dialog run since the host was made, in order.
  std::vector<TDialogRequest> DialogRequests() const;

 private:
  std::shared_ptr<TDesignHostState> state_;
};
