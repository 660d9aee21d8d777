#include "DesignHost.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <istream>
#include <ostream>

#include "ide/ToolsAPI.h"
#include "vcl/FileSystem.h"
#include "vcl/Packages.h"
#include "vcl/StoredForms.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Libraries

AnsiString LoaderError() {
  const char* error = dlerror();
  return error ? error : "unknown error";
}

// The symbol `name` when `library` itself defines it; null when only a library it depends on
// does (dlsym searches those too) or nobody does.
void* OwnSymbol(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  link_map* own = nullptr;
  if (!symbol || dlinfo(library, RTLD_DI_LINKMAP, &own) != 0) return nullptr;
  Dl_info info;
  link_map* definer = nullptr;
  if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&definer), RTLD_DL_LINKMAP)) return nullptr;
  return definer == own ? symbol : nullptr;
}

const TPackageRecord* RecordOf(void* library) {
  auto proc = reinterpret_cast<TPackageRecordProc>(OwnSymbol(library, kPackageRecordSymbol));
  return proc ? proc() : nullptr;
}

TPackageInfo InfoOf(const TPackageRecord& record, const AnsiString& fileName) {
  TPackageInfo info{fileName, record.Name, record.Description, record.Flags, {}};
  for (std::uint32_t i = 0; i < record.RequireCount; ++i)
    info.Requires.push_back(record.Requires[i]);
  return info;
}

// The records of the required packages that are loaded already.
std::vector<TPackageInfo> LoadedRequirements(const TPackageInfo& package) {
  std::vector<TPackageInfo> found;
  for (const AnsiString& name : package.Requires) {
    void* library = dlopen(("lib" + name + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) continue;
    if (const TPackageRecord* record = RecordOf(library)) found.push_back(InfoOf(*record, ""));
    dlclose(library);
  }
  return found;
}

AnsiString UpperAscii(AnsiString text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Takes back what the library registered, then unloads it.
void Withdraw(void* library) {
  UnRegisterModuleEditors(library);
  UnRegisterModuleClasses(library);
  dlclose(library);
}

std::vector<std::uint8_t> IconOf(void* library, TClass cls) {
  auto proc = reinterpret_cast<TPackageResourcesProc>(OwnSymbol(library, kPackageResourcesSymbol));
  const TPackageResourceTable* table = proc ? proc() : nullptr;
  const AnsiString name = UpperAscii(cls->ClassName());
  const TPackageResource* r = FindPackageResource(table, kBitmapResourceType, name.c_str());
  if (!r) return {};
  return std::vector<std::uint8_t>(r->Data, r->Data + r->Size);
}

std::uint32_t LittleEndian(const std::vector<std::uint8_t>& bytes, size_t at, size_t width) {
  std::uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

void AppendLittleEndian(AnsiString& out, std::uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A .bmp file of a bitmap resource: the file header tells where the pixels start, after the
// info header and the colour table.
AnsiString BitmapFile(const std::vector<std::uint8_t>& resource) {
  const std::uint32_t headerSize = LittleEndian(resource, 0, 4);
  const std::uint32_t bitCount = LittleEndian(resource, 14, 2);
  const std::uint32_t coloursUsed = LittleEndian(resource, 32, 4);
  const std::uint32_t colours = coloursUsed ? coloursUsed : (bitCount <= 8 ? 1u << bitCount : 0);
  AnsiString file = "BM";
  AppendLittleEndian(file, static_cast<std::uint32_t>(14 + resource.size()), 4);
  AppendLittleEndian(file, 0, 4);
  AppendLittleEndian(file, 14 + headerSize + 4 * colours, 4);
  file.append(resource.begin(), resource.end());
  return file;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The host's state

namespace {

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

struct LoadedPackage {
  void* library;
  TPackageInfo info;
  std::vector<TPackageInfo> requirements;
};

std::atomic<bool> aHostExists{false};

}  // namespace

struct TDesignHost::State : std::enable_shared_from_this<TDesignHost::State> {
  std::vector<LoadedPackage> packages;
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

  void Install();
  void Uninstall();

  _di_IOTAModule Open(const std::shared_ptr<ModuleEntry>& entry);
  void CloseAll();
  std::shared_ptr<ModuleEntry> EntryShowing(const TComponent* root) const;
  Project& ProjectAt(int index);
  const LoadedPackage* PackageOf(TModuleHandle module) const;
  void Unload(size_t index);

  std::optional<AnsiString> Answer(const TDialogRequest& request);
};

// ---------------------------------------------------------------------------------------------
// The IDE objects

namespace {

using StateRef = std::weak_ptr<TDesignHost::State>;

std::shared_ptr<TDesignHost::State> Alive(const StateRef& state) {
  std::shared_ptr<TDesignHost::State> alive = state.lock();
  if (!alive) throw Exception("The design host is gone");
  return alive;
}

class HostComponent : public TInterfacedObject<IOTAComponent> {
 public:
  explicit HostComponent(std::shared_ptr<DesignedForm> form) : form_(std::move(form)) {}
  void* GetComponentHandle() override { return form_->root.get(); }

 private:
  std::shared_ptr<DesignedForm> form_;
};

class HostSourceEditor : public TInterfacedObject<IOTAEditor> {};

class HostFormEditor : public TInterfacedObject<IOTAFormEditor> {
 public:
  explicit HostFormEditor(std::shared_ptr<DesignedForm> form) : form_(std::move(form)) {}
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

// The open modules: the project group, the projects, then the modules in opening order.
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
    const size_t i = static_cast<size_t>(index - 1);
    if (i < state->projects.size()) return state->projects[i].object;
    return state->opened[i - state->projects.size()]->module;
  }

 private:
  StateRef state_;
};

class HostDesigner : public TInterfacedObject<IDesigner> {
 public:
  HostDesigner(StateRef state, TComponent* root) : state_(std::move(state)), root_(root) {}
  void Modified() override {
    if (auto entry = Alive(state_)->EntryShowing(root_)) entry->modified = true;
  }
  // Null once the form is no longer designed.
  TComponent* GetRoot() override {
    auto state = state_.lock();
    return state && state->EntryShowing(root_) ? root_ : nullptr;
  }

 private:
  StateRef state_;
  TComponent* root_;
};

TComponent* TopOwner(TComponent* component) {
  while (component->GetOwner()) component = component->GetOwner();
  return component;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// State

void TDesignHost::State::Install() {
  group = new HostProjectGroup(weak_from_this());
  previousServices = std::exchange(BorlandIDEServices, new HostModuleServices(weak_from_this()));
  previousHandler = SetDialogHandler(
      [weak = weak_from_this()](const TDialogRequest& request) -> std::optional<AnsiString> {
        auto state = weak.lock();
        return state ? state->Answer(request) : std::nullopt;
      });
}

void TDesignHost::State::Uninstall() {
  SetDialogHandler(std::move(previousHandler));
  BorlandIDEServices = std::move(previousServices);
  group.Reset();
  projects.clear();
}

_di_IOTAModule TDesignHost::State::Open(const std::shared_ptr<ModuleEntry>& entry) {
  if (entry->module) return entry->module;
  std::vector<_di_IOTAEditor> files{new HostSourceEditor};
  auto form = std::make_shared<DesignedForm>();
  if (!entry->formFile.empty()) {
    form->root.reset(
        ReadComponentFromFile(entry->formFile, nullptr, TReadOptions{.Designing = true}));
    files.push_back(new HostFormEditor(form));
  }
  entry->form = std::move(form);
  entry->module = new HostModule(std::move(files));
  entry->modified = false;
  opened.push_back(entry);
  return entry->module;
}

void TDesignHost::State::CloseAll() {
  for (const auto& entry : opened) {
    entry->module.Reset();
    entry->form->root.reset();
    entry->form.reset();
  }
  opened.clear();
}

std::shared_ptr<ModuleEntry> TDesignHost::State::EntryShowing(const TComponent* root) const {
  for (const auto& entry : opened)
    if (root && entry->form->root.get() == root) return entry;
  return nullptr;
}

Project& TDesignHost::State::ProjectAt(int index) {
  if (index < 0 || index >= static_cast<int>(projects.size()))
    throw EListError("Project index out of bounds (" + std::to_string(index) + ")");
  return projects[static_cast<size_t>(index)];
}

const LoadedPackage* TDesignHost::State::PackageOf(TModuleHandle module) const {
  for (const LoadedPackage& p : packages)
    if (p.library == module) return &p;
  return nullptr;
}

void TDesignHost::State::Unload(size_t index) {
  CloseAll();
  void* library = packages[index].library;
  packages.erase(packages.begin() + static_cast<std::ptrdiff_t>(index));
  Withdraw(library);
}

std::optional<AnsiString> TDesignHost::State::Answer(const TDialogRequest& request) {
  requests.push_back(request);
  if (!answers.empty()) {
    std::optional<AnsiString> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
  if (!in || !out) return std::nullopt;
  *out << (request.Kind == TDialogKind::Save ? "Save to" : "Open") << " (" << request.Filter
       << "), empty to cancel: " << std::flush;
  std::string line;
  if (!std::getline(*in, line) || line.empty()) return std::nullopt;
  return line;
}

// ---------------------------------------------------------------------------------------------
// TDesignHost

TDesignHost::TDesignHost() {
  if (aHostExists.exchange(true)) throw Exception("Another design host exists in this process");
  state_ = std::make_shared<State>();
  state_->Install();
}

TDesignHost::~TDesignHost() {
  state_->CloseAll();
  while (!state_->packages.empty()) state_->Unload(state_->packages.size() - 1);
  state_->Uninstall();
  aHostExists = false;
}

const TPackageInfo& TDesignHost::LoadPackage(const AnsiString& path) {
  if (!lexora::IdentityOf(path).exists) lexora::ThrowInOutError(path, ENOENT);
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) throw EPackageError(path + ": cannot load the package: " + LoaderError());
  for (const LoadedPackage& p : state_->packages) {
    if (p.library == library) {
      dlclose(library);
      return p.info;
    }
  }
  const TPackageRecord* record = RecordOf(library);
  auto registerProc =
      reinterpret_cast<TPackageRegisterProc>(OwnSymbol(library, kPackageRegisterSymbol));
  if (!record || record->Version != kPackageRecordVersion || !registerProc) {
    dlclose(library);
    throw EPackageError(path + (record ? ": the package has no Register function"
                                       : ": not a package: it exports no package record"));
  }
  LoadedPackage package{library, InfoOf(*record, path), {}};
  package.requirements = LoadedRequirements(package.info);
  try {
    TModuleRegistrationScope scope(library);
    registerProc();
  } catch (const std::exception& e) {
    Withdraw(library);
    throw EPackageError(path + ": Register failed: " + e.what());
  } catch (...) {
    Withdraw(library);
    throw;
  }
  state_->packages.push_back(std::move(package));
  return state_->packages.back().info;
}

void TDesignHost::UnloadPackage(const AnsiString& name) {
  auto& packages = state_->packages;
  auto it = std::find_if(packages.begin(), packages.end(),
                         [&](const LoadedPackage& p) { return p.info.Name == name; });
  if (it == packages.end()) throw EPackageError(name + ": no such package is loaded");
  state_->Unload(static_cast<size_t>(it - packages.begin()));
}

std::vector<TPackageInfo> TDesignHost::Packages() const {
  std::vector<TPackageInfo> infos;
  for (const LoadedPackage& p : state_->packages) infos.push_back(p.info);
  return infos;
}

const TPackageInfo* TDesignHost::FindPackage(const AnsiString& name) const {
  for (const LoadedPackage& p : state_->packages) {
    if (p.info.Name == name) return &p.info;
    for (const TPackageInfo& required : p.requirements)
      if (required.Name == name) return &required;
  }
  return nullptr;
}

std::vector<AnsiString> TDesignHost::PalettePages() const {
  return ::PalettePages();
}

std::vector<TPaletteItem> TDesignHost::PaletteItems(const AnsiString& page) const {
  std::vector<TPaletteItem> items;
  for (const TPaletteEntry& entry : PaletteClasses(page)) {
    TPaletteItem item{entry.Class, "", {}};
    if (const LoadedPackage* package = state_->PackageOf(entry.Module)) {
      item.Package = package->info.Name;
      item.Icon = IconOf(package->library, entry.Class);
    }
    items.push_back(std::move(item));
  }
  return items;
}

void TDesignHost::WritePaletteIcon(const AnsiString& className, const AnsiString& path) const {
  for (const AnsiString& page : PalettePages()) {
    for (const TPaletteItem& item : PaletteItems(page)) {
      if (!SameText(item.Class->ClassName(), className) || item.Icon.size() < 40) continue;
      const AnsiString file = BitmapFile(item.Icon);
      lexora::ReplaceFile(path, [&](lexora::FileSink& sink) { sink.Append(file); });
      return;
    }
  }
  throw Exception("No class named " + className + " with a palette icon is on the palette");
}

int TDesignHost::AddProject(const AnsiString& name) {
  const int index = ProjectCount();
  state_->projects.push_back({name, {}, new HostProject(state_, index)});
  if (state_->active < 0) state_->active = index;
  return index;
}

namespace {

int AddEntry(const std::shared_ptr<TDesignHost::State>& state, Project& project,
             ModuleEntry entry) {
  auto shared = std::make_shared<ModuleEntry>(std::move(entry));
  shared->info = new HostModuleInfo(state, shared);
  project.entries.push_back(std::move(shared));
  return static_cast<int>(project.entries.size()) - 1;
}

}  // namespace

int TDesignHost::AddFormModule(int project, const AnsiString& formFile) {
  ModuleEntry entry;
  entry.formFile = formFile;
  return AddEntry(state_, state_->ProjectAt(project), std::move(entry));
}

int TDesignHost::AddUnitModule(int project, const AnsiString& unitName) {
  ModuleEntry entry;
  entry.unitName = unitName;
  return AddEntry(state_, state_->ProjectAt(project), std::move(entry));
}

void TDesignHost::SetActiveProject(int project) {
  if (project != -1) state_->ProjectAt(project);
  state_->active = project;
}

int TDesignHost::ActiveProject() const {
  return state_->active;
}

int TDesignHost::ProjectCount() const {
  return static_cast<int>(state_->projects.size());
}

TComponent* TDesignHost::OpenModule(int project, int entry) {
  auto& entries = state_->ProjectAt(project).entries;
  if (entry < 0 || entry >= static_cast<int>(entries.size()))
    throw EListError("Module index out of bounds (" + std::to_string(entry) + ")");
  const auto& target = entries[static_cast<size_t>(entry)];
  state_->Open(target);
  return target->form->root.get();
}

std::vector<TComponent*> TDesignHost::DesignedForms() const {
  std::vector<TComponent*> roots;
  for (const auto& entry : state_->opened)
    if (entry->form->root) roots.push_back(entry->form->root.get());
  return roots;
}

void TDesignHost::CloseModules() {
  state_->CloseAll();
}

void TDesignHost::SaveForms() {
  for (const auto& entry : state_->opened)
    if (entry->form->root) WriteComponentToFile(entry->form->root.get(), entry->formFile);
}

bool TDesignHost::IsModified(const TComponent* root) const {
  auto entry = state_->EntryShowing(root);
  return entry && entry->modified;
}

std::unique_ptr<TComponentEditor> TDesignHost::CreateEditor(TComponent* component) {
  TComponent* root = component ? TopOwner(component) : nullptr;
  if (!state_->EntryShowing(root))
    throw Exception("Component " + (component ? component->GetName() : AnsiString("(null)")) +
                    " is on no designed form");
  return GetComponentEditor(component, new HostDesigner(state_, root));
}

std::vector<AnsiString> TDesignHost::Verbs(TComponent* component) {
  std::unique_ptr<TComponentEditor> editor = CreateEditor(component);
  std::vector<AnsiString> verbs;
  for (int i = 0; i < editor->GetVerbCount(); ++i) verbs.push_back(editor->GetVerb(i));
  return verbs;
}

void TDesignHost::ExecuteVerb(TComponent* component, int index) {
  CreateEditor(component)->ExecuteVerb(index);
}

void TDesignHost::Edit(TComponent* component) {
  CreateEditor(component)->Edit();
}

void TDesignHost::QueueDialogAnswer(std::optional<AnsiString> answer) {
  state_->answers.push_back(std::move(answer));
}

void TDesignHost::SetDialogAnswer(std::optional<AnsiString> answer) {
  state_->answers.clear();
  QueueDialogAnswer(std::move(answer));
}

void TDesignHost::SetTerminal(std::istream* in, std::ostream* out) {
  state_->in = in;
  state_->out = out;
}

std::vector<TDialogRequest> TDesignHost::DialogRequests() const {
  return state_->requests;
}
