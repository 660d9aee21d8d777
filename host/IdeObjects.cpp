/*
 * Lets design packages walk from the module services to the project group, its active project, the
 * module entries, their modules and editors, and at last a form's root component. The services,
 * group, projects and entries keep no copy of the host's lists: they lock the weak state on each
 * call and look things up anew. Form editors and components share the DesignedForm instead, so
 * closing a module empties what they show.
 */
#include "IdeObjects.h"

#include <string>
#include <vector>

namespace {

// The returned pointer keeps the state alive, so a caller must hold it for as long as it uses a
// reference into the state.
std::shared_ptr<TDesignHostState> Alive(const StateRef& state) {
  std::shared_ptr<TDesignHostState> alive = state.lock();
  if (!alive) throw Exception("The design host is gone");
  return alive;
}

class HostComponent : public TInterfacedObject<IOTAComponent> {
 public:
  explicit HostComponent(std::shared_ptr<DesignedForm> form) : form_(std::move(form)) {}
  // Read on each call, so it turns null once CloseAll has destroyed the root, even for an object a
  // package kept.
  void* GetComponentHandle() override { return form_->root.get(); }

 private:
  std::shared_ptr<DesignedForm> form_;
};

class HostSourceEditor : public TInterfacedObject<IOTAEditor> {};

class HostFormEditor : public TInterfacedObject<IOTAFormEditor> {
 public:
  explicit HostFormEditor(std::shared_ptr<DesignedForm> form) : form_(std::move(form)) {}
  // Each call makes a new object; two results for one form differ in address but give the same
  // component handle.
  _di_IOTAComponent GetRootComponent() override { return new HostComponent(form_); }

 private:
  std::shared_ptr<DesignedForm> form_;
};

class HostModule : public TInterfacedObject<IOTAModule> {
 public:
  explicit HostModule(std::vector<_di_IOTAEditor> files) : files_(std::move(files)) {}
  int GetModuleFileCount() override { return static_cast<int>(files_.size()); }
  _di_IOTAEditor GetModuleFileEditor(int index) override {
    if (index < 0 || index >= GetModuleFileCount())
      throw EListError("Module file index out of bounds (" + std::to_string(index) + ")");
    return files_[static_cast<size_t>(index)];
  }

 private:
  std::vector<_di_IOTAEditor> files_;
};

class HostModuleInfo : public TInterfacedObject<IOTAModuleInfo> {
 public:
  HostModuleInfo(StateRef state, std::weak_ptr<ModuleEntry> entry)
      : state_(std::move(state)), entry_(std::move(entry)) {}
  _di_IOTAModule OpenModule() override {
    auto state = Alive(state_);
    std::shared_ptr<ModuleEntry> entry = entry_.lock();
    if (!entry) throw Exception("The module entry is gone");
    return state->Open(entry);
  }

 private:
  StateRef state_;
  // Weak because the entry itself holds its info: a strong link back would keep both alive for
  // good.
  std::weak_ptr<ModuleEntry> entry_;
};

// Projects and the project group have no files of their own here.
template <class Interface>
class FilelessModule : public TInterfacedObject<Interface> {
 public:
  int GetModuleFileCount() override { return 0; }
  _di_IOTAEditor GetModuleFileEditor(int index) override {
    throw EListError("Module file index out of bounds (" + std::to_string(index) + ")");
  }
};

// Finds its project by position on each call, as a pointer into the projects vector could dangle
// when the vector grows. The index must therefore stay the project's place there.
class HostProject : public FilelessModule<IOTAProject> {
 public:
  HostProject(StateRef state, int index) : state_(std::move(state)), index_(index) {}
  int GetModuleCount() override {
    return static_cast<int>(Alive(state_)->ProjectAt(index_).entries.size());
  }
  _di_IOTAModuleInfo GetModule(int index) override {
    auto state = Alive(state_);
    const auto& entries = state->ProjectAt(index_).entries;
    if (index < 0 || index >= static_cast<int>(entries.size()))
      throw EListError("Module index out of bounds (" + std::to_string(index) + ")");
    return entries[static_cast<size_t>(index)]->info;
  }

 private:
  StateRef state_;
  int index_;
};

class HostProjectGroup : public FilelessModule<IOTAProjectGroup> {
 public:
  explicit HostProjectGroup(StateRef state) : state_(std::move(state)) {}
  _di_IOTAProject GetActiveProject() override {
    auto state = Alive(state_);
    if (state->active < 0) return _di_IOTAProject();
    return state->ProjectAt(state->active).object;
  }

 private:
  StateRef state_;
};

class HostModuleServices : public TInterfacedObject<IOTAModuleServices> {
 public:
  explicit HostModuleServices(StateRef state) : state_(std::move(state)) {}
  int GetModuleCount() override {
    auto state = Alive(state_);
    return static_cast<int>(1 + state->projects.size() + state->opened.size());
  }
  _di_IOTAModule GetModule(int index) override {
    auto state = Alive(state_);
    if (index < 0 || index >= GetModuleCount())
      throw EListError("Module index out of bounds (" + std::to_string(index) + ")");
    if (index == 0) return state->group;
    // With two projects and three open modules the count is 6: index 0 is the group, 1 and 2 are
    // the projects, 3 to 5 the modules. Index 4 gives i = 3, hence opened[1]. Adding a project
    // moves the open modules up by one.
    const size_t i = static_cast<size_t>(index - 1);
    if (i < state->projects.size()) return state->projects[i].object;
    return state->opened[i - state->projects.size()]->module;
  }

 private:
  StateRef state_;
};

// The root is a plain pointer the designer does not own. It serves as a key for EntryShowing and
// is handed out only while an open entry still shows it.
class HostDesigner : public TInterfacedObject<IDesigner> {
 public:
  HostDesigner(StateRef state, TComponent* root) : state_(std::move(state)), root_(root) {}
  void Modified() override {
    if (auto entry = Alive(state_)->EntryShowing(root_)) entry->modified = true;
  }
  // Null once the form is no longer designed.
  TComponent* GetRoot() override {
    // Locks directly instead of through Alive, so a host that is gone gives null here, while
    // Modified raises.
    auto state = state_.lock();
    return state && state->EntryShowing(root_) ? root_ : nullptr;
  }

 private:
  StateRef state_;
  TComponent* root_;
};

}  // namespace

_di_IOTAModuleServices NewModuleServices(StateRef state) {
  return new HostModuleServices(std::move(state));
}

_di_IOTAProjectGroup NewProjectGroup(StateRef state) {
  return new HostProjectGroup(std::move(state));
}

_di_IOTAProject NewProject(StateRef state, int index) {
  return new HostProject(std::move(state), index);
}

_di_IOTAModuleInfo NewModuleInfo(StateRef state, std::weak_ptr<ModuleEntry> entry) {
  return new HostModuleInfo(std::move(state), std::move(entry));
}

_di_IOTAModule NewModule(std::shared_ptr<DesignedForm> form) {
  std::vector<_di_IOTAEditor> files{new HostSourceEditor};
  // The root is tested once, here: the source editor is file 0 and the form editor, if any, file
  // 1, and the list stays that way after the form is closed.
  if (form->root) files.push_back(new HostFormEditor(std::move(form)));
  return new HostModule(std::move(files));
}

_di_IDesigner NewDesigner(StateRef state, TComponent* root) {
  return new HostDesigner(std::move(state), root);
}
