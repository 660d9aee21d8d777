/*
 * Carries out the designer's public calls on one TDesignHostState, which the IDE objects reach
 * through weak references. Loaded packages fill the palette, projects collect module entries, and
 * opening an entry restores its form, whose components can then be given editors. An editor
 * therefore needs an open form, which needs an entry in a project. Project and entry indexes are
 * vector positions, and no call here removes either.
 */
#include "DesignHost.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "BitmapFile.h"
#include "HostState.h"
#include "IdeObjects.h"
#include "PackageLoader.h"
#include "vcl/StoredForms.h"

namespace {

std::atomic<bool> aHostExists{false};

// Expects a non-null component. Designed roots are restored without an owner, so the walk from a
// component on a form ends at its root.
TComponent* TopOwner(TComponent* component) {
  while (component->GetOwner()) component = component->GetOwner();
  return component;
}

}  // namespace

TDesignHost::TDesignHost() {
  // Testing and claiming in one atomic step keeps two threads from both passing.
  if (aHostExists.exchange(true)) throw Exception("Another design host exists in this process");
  // Install hands out weak_from_this(), which is empty until a shared_ptr owns the state.
  state_ = std::make_shared<TDesignHostState>();
  state_->Install();
}

TDesignHost::~TDesignHost() {
  // Forms go first because their components may be instances of package classes. The services stay
  // installed until the last package is withdrawn.
  state_->CloseAll();
  while (!state_->packages.empty()) state_->Unload(state_->packages.size() - 1);
  state_->Uninstall();
  aHostExists = false;
}

const TPackageInfo& TDesignHost::LoadPackage(const AnsiString& path) {
  lexora::SharedLibrary library = OpenPackageLibrary(path);
  // A loaded package is recognised by its module handle, so another path to the same library
  // matches too. The returned reference points into the packages vector; a later load or unload
  // can invalidate it.
  for (const TLoadedPackage& p : state_->packages)
    if (p.library.Module() == library.Module()) return p.info;
  state_->packages.push_back(RegisterPackage(std::move(library), path));
  return state_->packages.back().info;
}

void TDesignHost::UnloadPackage(const AnsiString& name) {
  auto& packages = state_->packages;
  auto it = std::find_if(packages.begin(), packages.end(),
                         [&](const TLoadedPackage& p) { return p.info.Name == name; });
  if (it == packages.end()) throw EPackageError(name + ": no such package is loaded");
  state_->Unload(static_cast<size_t>(it - packages.begin()));
}

std::vector<TPackageInfo> TDesignHost::Packages() const {
  std::vector<TPackageInfo> infos;
  for (const TLoadedPackage& p : state_->packages) infos.push_back(p.info);
  return infos;
}

const TPackageInfo* TDesignHost::FindPackage(const AnsiString& name) const {
  // Each package's requirements are searched before the next package. If A, loaded first, requires
  // B, the result for B is A's copy, with an empty FileName, even when B was loaded later in its
  // own right.
  for (const TLoadedPackage& p : state_->packages) {
    if (p.info.Name == name) return &p.info;
    for (const TPackageInfo& required : p.requirements)
      if (required.Name == name) return &required;
  }
  return nullptr;
}

std::vector<AnsiString> TDesignHost::PalettePages() const {
  // Without the `::` this would call the member itself and recurse endlessly.
  return ::PalettePages();
}

std::vector<TPaletteItem> TDesignHost::PaletteItems(const AnsiString& page) const {
  std::vector<TPaletteItem> items;
  for (const TPaletteEntry& entry : PaletteClasses(page)) {
    TPaletteItem item{entry.Class, "", {}};
    // A class registered by a module outside the host's packages keeps an empty package name and
    // icon.
    if (const TLoadedPackage* package = state_->PackageOf(entry.Module)) {
      item.Package = package->info.Name;
      item.Icon = PackageIcon(package->library, entry.Class);
    }
    items.push_back(std::move(item));
  }
  return items;
}

void TDesignHost::WritePaletteIcon(const AnsiString& className, const AnsiString& path) const {
  for (const AnsiString& page : PalettePages()) {
    for (const TPaletteItem& item : PaletteItems(page)) {
      // BitmapFile needs at least 40 bytes. A match with a smaller icon is passed over, and the
      // search goes on through the remaining pages.
      if (!SameText(item.Class->ClassName(), className) || item.Icon.size() < 40) continue;
      WriteBitmapFile(item.Icon, path);
      return;
    }
  }
  throw Exception("No class named " + className + " with a palette icon is on the palette");
}

int TDesignHost::AddProject(const AnsiString& name) {
  const int index = ProjectCount();
  state_->projects.push_back({name, {}, NewProject(state_, index)});
  // Also applies after SetActiveProject(-1): the next project added becomes active.
  if (state_->active < 0) state_->active = index;
  return index;
}

namespace {

int AddEntry(const std::shared_ptr<TDesignHostState>& state, Project& project, ModuleEntry entry) {
  // The entry must be in its shared_ptr before NewModuleInfo, which refers to it weakly; a strong
  // reference would form a cycle through `info`.
  auto shared = std::make_shared<ModuleEntry>(std::move(entry));
  shared->info = NewModuleInfo(state, shared);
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
  // Called only for its range check: -2 raises EListError, while -1 is let through.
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
  // An opened unit has a DesignedForm too, with an empty root, so this yields null.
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

// Writes unmodified forms as well and leaves the modified flags set, since they count from
// opening.
void TDesignHost::SaveForms() {
  for (const auto& entry : state_->opened)
    if (entry->form->root) WriteComponentToFile(entry->form->root.get(), entry->formFile);
}

bool TDesignHost::IsModified(const TComponent* root) const {
  auto entry = state_->EntryShowing(root);
  return entry && entry->modified;
}

std::unique_ptr<TComponentEditor> TDesignHost::CreateEditor(TComponent* component) {
  // A null component gives a null root, which no entry shows, so it ends in the exception below.
  TComponent* root = component ? TopOwner(component) : nullptr;
  if (!state_->EntryShowing(root))
    throw Exception("Component " + (component ? component->GetName() : AnsiString("(null)")) +
                    " is on no designed form");
  return GetComponentEditor(component, NewDesigner(state_, root));
}

std::vector<AnsiString> TDesignHost::Verbs(TComponent* component) {
  std::unique_ptr<TComponentEditor> editor = CreateEditor(component);
  std::vector<AnsiString> verbs;
  for (int i = 0; i < editor->GetVerbCount(); ++i) verbs.push_back(editor->GetVerb(i));
  return verbs;
}

void TDesignHost::ExecuteVerb(TComponent* component, int index) {
  // The temporary editor lives until the verb returns. The index goes to the editor unchecked.
  CreateEditor(component)->ExecuteVerb(index);
}

void TDesignHost::Edit(TComponent* component) {
  CreateEditor(component)->Edit();
}

void TDesignHost::QueueDialogAnswer(std::optional<AnsiString> answer) {
  state_->answers.push_back(std::move(answer));
}

// Only the next dialog gets this answer; later ones fall back to the terminal or are cancelled.
void TDesignHost::SetDialogAnswer(std::optional<AnsiString> answer) {
  state_->answers.clear();
  QueueDialogAnswer(std::move(answer));
}

// The streams are not owned and must stay alive while set here.
void TDesignHost::SetTerminal(std::istream* in, std::ostream* out) {
  state_->in = in;
  state_->out = out;
}

std::vector<TDialogRequest> TDesignHost::DialogRequests() const {
  return state_->requests;
}
