// A small IDE made for the tests: module services, project groups, projects, module entries,
// modules, editors and components, each counting its references in one ledger and able to
// refuse every query, so that read_all_forms can be driven through each of its paths.
#pragma once

#include <functional>
#include <vector>

#include "ide/ToolsAPI.h"
#include "vcl/Classes.h"

// Every AddRef and Release made on a fake object.
struct RefLedger {
  long addRefs = 0;
  long releases = 0;
  long Outstanding() const { return addRefs - releases; }
};

inline RefLedger& Ledger() {
  static RefLedger ledger;
  return ledger;
}

template <class... Interfaces>
class Fake : public TInterfacedObject<Interfaces...> {
 public:
  HResult QueryInterface(const TGUID& iid, void** object) override {
    if (refuses) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return TInterfacedObject<Interfaces...>::QueryInterface(iid, object);
  }
  std::uint32_t AddRef() override {
    ++Ledger().addRefs;
    return TInterfacedObject<Interfaces...>::AddRef();
  }
  std::uint32_t Release() override {
    ++Ledger().releases;
    return TInterfacedObject<Interfaces...>::Release();
  }

  // Answers no query at all, not even for its own interfaces.
  bool refuses = false;
};

class FakeComponent : public Fake<IOTAComponent> {
 public:
  explicit FakeComponent(TComponent* handle) : handle_(handle) {}
  void* GetComponentHandle() override { return handle_; }

 private:
  TComponent* handle_;
};

// A source file editor: not a form editor.
class FakeSourceEditor : public Fake<IOTAEditor> {};

class FakeFormEditor : public Fake<IOTAFormEditor> {
 public:
  explicit FakeFormEditor(_di_IOTAComponent root) : root_(std::move(root)) {}
  _di_IOTAComponent GetRootComponent() override { return root_; }

 private:
  _di_IOTAComponent root_;
};

// Counts the questions asked, so that tests can tell which counts are asked again.
template <class Interface>
class FakeModuleBase : public Fake<Interface> {
 public:
  int GetModuleFileCount() override {
    ++fileCountCalls;
    return static_cast<int>(files.size());
  }
  _di_IOTAEditor GetModuleFileEditor(int index) override {
    return files.at(static_cast<size_t>(index));
  }

  std::vector<_di_IOTAEditor> files;
  int fileCountCalls = 0;
};

class FakeModule : public FakeModuleBase<IOTAModule> {};

class FakeModuleInfo : public Fake<IOTAModuleInfo> {
 public:
  explicit FakeModuleInfo(_di_IOTAModule module) : module_(std::move(module)) {}
  _di_IOTAModule OpenModule() override {
    ++opens;
    if (onOpen) onOpen();
    return module_;
  }

  int opens = 0;
  std::function<void()> onOpen;  // runs on every open, e.g. to raise

 private:
  _di_IOTAModule module_;
};

class FakeProject : public FakeModuleBase<IOTAProject> {
 public:
  int GetModuleCount() override {
    ++moduleCountCalls;
    return static_cast<int>(entries.size());
  }
  _di_IOTAModuleInfo GetModule(int index) override {
    return entries.at(static_cast<size_t>(index));
  }

  std::vector<_di_IOTAModuleInfo> entries;
  int moduleCountCalls = 0;
};

class FakeProjectGroup : public FakeModuleBase<IOTAProjectGroup> {
 public:
  _di_IOTAProject GetActiveProject() override { return active; }

  std::vector<_di_IOTAProject> projects;
  _di_IOTAProject active;
};

class FakeModuleServices : public Fake<IOTAModuleServices> {
 public:
  int GetModuleCount() override {
    ++moduleCountCalls;
    return static_cast<int>(modules.size());
  }
  _di_IOTAModule GetModule(int index) override { return modules.at(static_cast<size_t>(index)); }

  std::vector<_di_IOTAModule> modules;
  int moduleCountCalls = 0;
};

// An object that is no module services at all.
class FakeServicesOfAnotherKind : public Fake<IOTAEditor> {};

// ---------------------------------------------------------------------------------------------
// Building an IDE

// A module with a source file editor and one form editor per root.
inline FakeModule* FormModule(std::vector<TComponent*> roots) {
  auto* module = new FakeModule;
  module->files.push_back(new FakeSourceEditor);
  for (TComponent* root : roots)
    module->files.push_back(new FakeFormEditor(new FakeComponent(root)));
  return module;
}

inline FakeModuleInfo* Entry(_di_IOTAModule module) {
  return new FakeModuleInfo(std::move(module));
}

inline FakeProject* Project(std::vector<_di_IOTAModuleInfo> entries) {
  auto* project = new FakeProject;
  project->entries = std::move(entries);
  return project;
}

inline FakeProjectGroup* Group(std::vector<_di_IOTAProject> projects, int active = 0) {
  auto* group = new FakeProjectGroup;
  group->projects = std::move(projects);
  if (active >= 0 && active < static_cast<int>(group->projects.size()))
    group->active = group->projects[static_cast<size_t>(active)];
  return group;
}

inline FakeModuleServices* Services(std::vector<_di_IOTAModule> modules) {
  auto* services = new FakeModuleServices;
  services->modules = std::move(modules);
  return services;
}

// Installs `services` as BorlandIDEServices for its lifetime, then reinstates what was there.
class InstalledIde {
 public:
  explicit InstalledIde(_di_IInterface services)
      : previous_(std::exchange(BorlandIDEServices, std::move(services))) {}
  ~InstalledIde() { BorlandIDEServices = std::move(previous_); }
  InstalledIde(const InstalledIde&) = delete;
  InstalledIde& operator=(const InstalledIde&) = delete;

 private:
  _di_IInterface previous_;
};

// A project group holding one project with these module entries, installed.
inline _di_IInterface IdeWith(std::vector<_di_IOTAModuleInfo> entries) {
  _di_IOTAModuleServices services =
      Services({_di_IOTAModule(Group({Project(std::move(entries))}))});
  return _di_IInterface(services);
}
