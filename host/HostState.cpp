/*
 * Keeps services, open modules and packages consistent for the host. An entry is in `opened` just
 * while its module and form are set: Open fills all three and CloseAll clears them, which Unload
 * does before it touches a package. Dialogs arrive through the handler that Install sets.
 */
#include "HostState.h"

#include <istream>
#include <ostream>
#include <string>

#include "IdeObjects.h"
#include "vcl/StoredForms.h"

void TDesignHostState::Install() {
  group = NewProjectGroup(weak_from_this());
  previousServices = std::exchange(BorlandIDEServices, NewModuleServices(weak_from_this()));
  previousHandler = SetDialogHandler(
      [weak = weak_from_this()](const TDialogRequest& request) -> std::optional<AnsiString> {
        // The lock keeps the state alive while the dialog is answered; once it is gone, dialogs
        // are cancelled.
        auto state = weak.lock();
        return state ? state->Answer(request) : std::nullopt;
      });
}

void TDesignHostState::Uninstall() {
  SetDialogHandler(std::move(previousHandler));
  BorlandIDEServices = std::move(previousServices);
  group.Reset();
  projects.clear();
}

_di_IOTAModule TDesignHostState::Open(const std::shared_ptr<ModuleEntry>& entry) {
  if (entry->module) return entry->module;
  // The form is read before the entry is touched, so a reading error leaves the entry closed.
  auto form = std::make_shared<DesignedForm>();
  if (!entry->formFile.empty())
    form->root.reset(
        ReadComponentFromFile(entry->formFile, nullptr, TReadOptions{.Designing = true}));
  entry->module = NewModule(form);
  entry->form = std::move(form);
  entry->modified = false;
  opened.push_back(entry);
  return entry->module;
}

void TDesignHostState::CloseAll() {
  for (const auto& entry : opened) {
    // A package may still hold the module, so the root is destroyed explicitly; the shared
    // DesignedForm then remains with none.
    entry->module.Reset();
    entry->form->root.reset();
    entry->form.reset();
  }
  opened.clear();
}

std::shared_ptr<ModuleEntry> TDesignHostState::EntryShowing(const TComponent* root) const {
  // Open units have a null root, which a null argument would otherwise match.
  for (const auto& entry : opened)
    if (root && entry->form->root.get() == root) return entry;
  return nullptr;
}

Project& TDesignHostState::ProjectAt(int index) {
  if (index < 0 || index >= static_cast<int>(projects.size()))
    throw EListError("Project index out of bounds (" + std::to_string(index) + ")");
  return projects[static_cast<size_t>(index)];
}

const TLoadedPackage* TDesignHostState::PackageOf(TModuleHandle module) const {
  for (const TLoadedPackage& p : packages)
    if (p.library.Module() == module) return &p;
  return nullptr;
}

void TDesignHostState::Unload(size_t index) {
  CloseAll();
  // Moved out before the erase, which would otherwise close the library before its registrations
  // are withdrawn.
  lexora::SharedLibrary library = std::move(packages[index].library);
  packages.erase(packages.begin() + static_cast<std::ptrdiff_t>(index));
  WithdrawPackage(std::move(library));
}

std::optional<AnsiString> TDesignHostState::Answer(const TDialogRequest& request) {
  requests.push_back(request);
  // A queued empty optional is a cancel and is used up; it does not fall through to the terminal.
  if (!answers.empty()) {
    std::optional<AnsiString> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
  if (!in || !out) return std::nullopt;
  *out << (request.Kind == TDialogKind::Save ? "Save to" : "Open") << " (" << request.Filter
       << "), empty to cancel: " << std::flush;
  std::string line;
  // End of input cancels just as an empty line does.
  if (!std::getline(*in, line) || line.empty()) return std::nullopt;
  return line;
}
