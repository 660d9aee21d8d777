/*
 * Keeps one process-wide list that binds component classes to editor factories, and picks the
 * editor for a component from it. Registration appends, lookup climbs from the component's class
 * through its parents, and unloading a module drops its bindings. One mutex guards the list.
 */
#include "ide/DesignIntf.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "ide/DesignEditors.h"

namespace {

struct EditorBinding {
  TClass componentClass;
  TComponentEditorClass editorClass;
  TModuleHandle module;
};

struct EditorRegistry {
  std::mutex mutex;
  std::vector<EditorBinding> bindings;  // in registration order

  const EditorBinding* Newest(TClass cls) const {
    // Searches backwards, so the latest registration for a class wins and an earlier one returns
    // when that is removed.
    auto it = std::find_if(bindings.rbegin(), bindings.rend(),
                           [&](const EditorBinding& b) { return b.componentClass == cls; });
    // Points into the vector, so it is good only while the caller holds the lock.
    return it == bindings.rend() ? nullptr : &*it;
  }
};

EditorRegistry& Registry() {
  static EditorRegistry* registry = new EditorRegistry;  // lives until the process ends
  return *registry;
}

}  // namespace

void RegisterComponentEditor(TClass componentClass, TComponentEditorClass editorClass) {
  if (!componentClass || !editorClass.Create)
    throw EComponentError("A component editor needs a component class and a factory");
  EditorRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  r.bindings.push_back({componentClass, std::move(editorClass), CurrentRegisteringModule()});
}

std::optional<TComponentEditorClass> FindComponentEditorClass(TClass componentClass) {
  EditorRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  // Nearness beats recency: a binding for the class itself wins over a later one for its parent.
  for (TClass cls = componentClass; cls; cls = cls->ClassParent())
    if (const EditorBinding* binding = r.Newest(cls)) return binding->editorClass;
  return std::nullopt;
}

std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* component,
                                                     _di_IDesigner designer) {
  std::optional<TComponentEditorClass> editorClass =
      component ? FindComponentEditorClass(component->ClassType()) : std::nullopt;
  if (!editorClass) return std::make_unique<TDefaultEditor>(component, std::move(designer));
  // The factory was copied out, so it runs without the registry lock held.
  return std::unique_ptr<TComponentEditor>(editorClass->Create(component, std::move(designer)));
}

void UnRegisterModuleEditors(TModuleHandle module) {
  EditorRegistry& r = Registry();
  // Declared before the lock because locals are destroyed in reverse order.
  std::vector<EditorBinding> removed;  // destroyed outside the lock
  std::lock_guard lock(r.mutex);
  // Stable, because Newest relies on registration order.
  auto keep = std::stable_partition(r.bindings.begin(), r.bindings.end(),
                                    [&](const EditorBinding& b) { return b.module != module; });
  removed.assign(std::make_move_iterator(keep), std::make_move_iterator(r.bindings.end()));
  r.bindings.erase(keep, r.bindings.end());
}
