/*
 * Keeps the one widget backend of the process and the peers it makes for components.
 * LoadWidgetBackend gets a backend from a shared library and hands it to SetWidgetBackend, which
 * releases the existing peers before it replaces the old one. CreatePeers then walks down from a
 * component, making each missing peer after that of its container. The table filled by
 * RememberPeer and emptied by ForgetPeer gives the order of release.
 */
#include "vcl/Widgets.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/Menus.h"
#include "vcl/SharedLibrary.h"
#include "vcl/SysUtils.h"

namespace {

std::unique_ptr<TWidgetBackend>& Backend() {
  // Never deleted, so that it stays usable while other static objects are destroyed at exit.
  static auto* backend = new std::unique_ptr<TWidgetBackend>();
  return *backend;
}

// Bound components with the order of their binding, so peers can be released children first.
std::unordered_map<TComponent*, uint64_t>& Bound() {
  static auto* bound = new std::unordered_map<TComponent*, uint64_t>();
  return *bound;
}
uint64_t nextBinding = 0;

void ReleaseAllPeers() {
  // Works on a copy, so that a ForgetPeer during the loop cannot invalidate the iteration.
  std::vector<std::pair<uint64_t, TComponent*>> order;
  for (auto [component, binding] : Bound()) order.emplace_back(binding, component);
  // Sorting through reverse iterators puts the latest binding first: 0, 1, 2 are released as 2, 1,
  // 0.
  std::sort(order.rbegin(), order.rend());
  for (auto [binding, component] : order) component->ReleasePeer();
}

// The component a peer of `component` is placed into, which needs its peer first.
TComponent* PlacedInto(TComponent* component) {
  if (auto* control = dynamic_cast<TControl*>(component)) return control->GetParent();
  if (auto* item = dynamic_cast<TMenuItem*>(component)) return item->GetParentComponent();
  if (dynamic_cast<TMenu*>(component)) return component->GetOwner();
  return nullptr;
}

void EnsurePeer(TComponent* component) {
  TWidgetBackend* backend = GetWidgetBackend();
  if (!backend || component->GetPeer() || component->ComponentState().Contains(csDestroying))
    return;
  // Climbs to the outermost container without a peer; peers are then made on the way back, outside
  // in.
  if (TComponent* container = PlacedInto(component)) EnsurePeer(container);
  component->SetPeer(backend->CreatePeer(component));
}

// A control can be reached both through its owner and through its parent; the second visit finds
// its peer and makes no other.
void CreatePeersInside(TComponent* component) {
  for (int i = 0; i < component->ComponentCount(); ++i) CreatePeers(component->Components(i));
  if (auto* control = dynamic_cast<TWinControl*>(component))
    for (int i = 0; i < control->ControlCount(); ++i) CreatePeers(control->Controls(i));
  TMenuItem* items = nullptr;
  if (auto* menu = dynamic_cast<TMenu*>(component)) items = menu->GetItems();
  if (auto* item = dynamic_cast<TMenuItem*>(component)) items = item;
  if (items)
    for (int i = 0; i < items->Count(); ++i) CreatePeers(items->Items(i));
}

// The folder of the platform library, where backend libraries are built and installed.
AnsiString PlatformLibraryFolder() {
  return ExtractFilePath(
      lexora::SharedLibrary::FileHolding(reinterpret_cast<void*>(&GetWidgetBackend)));
}

lexora::SharedLibrary OpenBackendLibrary(const AnsiString& file, AnsiString& why) {
  // The folder comes first, so that a backend beside the platform library wins over one found by
  // its bare name.
  if (auto library = lexora::SharedLibrary::Open(PlatformLibraryFolder() + file, why))
    return library;
  return lexora::SharedLibrary::Open(file, why);
}

}  // namespace

namespace lexora {

// A menu item is followed to its topmost item, then its menu, then the menu's owner. If that chain
// ends in null or in no control, the answer is false.
bool ShownRightToLeft(const TComponent* component) {
  if (auto* item = dynamic_cast<const TMenuItem*>(component)) {
    while (item->GetParent()) item = item->GetParent();
    component = item->GetMenu();
  }
  if (auto* menu = dynamic_cast<const TMenu*>(component)) component = menu->GetOwner();
  auto* control = dynamic_cast<const TControl*>(component);
  return control && control->IsRightToLeft();
}

void RememberPeer(TComponent* component) {
  // Binding again assigns a new number, which moves the component to the front of the release
  // order.
  Bound()[component] = nextBinding++;
}

void ForgetPeer(TComponent* component) {
  Bound().erase(component);
}

}  // namespace lexora

void SetWidgetBackend(std::unique_ptr<TWidgetBackend> backend) {
  // Must precede the assignment, which destroys the old backend.
  ReleaseAllPeers();
  Backend() = std::move(backend);
}

TWidgetBackend* GetWidgetBackend() {
  return Backend().get();
}

// Every failure throws before SetWidgetBackend is reached, so the current backend and its peers
// stay as they were.
void LoadWidgetBackend(const AnsiString& name, int* argc, char*** argv) {
  // The name with the major version the platform was built with, which a runtime installation
  // has without the development link "libLexora<name>.so".
  const AnsiString file = "libLexora" + name + ".so." LEXORA_SOVERSION;
  AnsiString why;
  lexora::SharedLibrary library = OpenBackendLibrary(file, why);
  if (!library) throw Exception("the " + name + " window backend is not available: " + why);
  auto entry = reinterpret_cast<TWidgetBackendEntry>(library.Symbol(kWidgetBackendEntry));
  if (!entry) throw Exception(file + " does not export " + kWidgetBackendEntry);
  TWidgetBackend* backend = entry(argc, argv, &why);
  if (!backend) throw Exception("the " + name + " window backend cannot start: " + why);
  SetWidgetBackend(std::unique_ptr<TWidgetBackend>(backend));
}

void CreatePeers(TComponent* component) {
  if (!component || !GetWidgetBackend()) return;
  EnsurePeer(component);
  CreatePeersInside(component);
}
