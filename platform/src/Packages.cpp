/*
 * Finds resources in package tables and keeps the palette: which classes stand on which page and
 * which module brought them. A module registers its classes while a TModuleRegistrationScope is
 * alive; each palette entry is stamped with that module, and UnRegisterModuleClasses later removes
 * entries by the stamp. One mutex guards the palette, and queries return copies, so callers hold
 * no reference into it.
 */
#include "vcl/Packages.h"

#include <algorithm>
#include <cstring>
#include <mutex>

const TPackageResource* FindPackageResource(const TPackageResourceTable* table, const char* type,
                                            const char* name) {
  // A linear search with case-sensitive comparison, where the first match wins. Entries lacking a
  // type or a name are passed over.
  if (!table || !type || !name) return nullptr;
  for (std::uint32_t i = 0; i < table->Count; ++i) {
    const TPackageResource& r = table->Entries[i];
    if (r.Type && r.Name && std::strcmp(r.Type, type) == 0 && std::strcmp(r.Name, name) == 0)
      return &r;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Registering module

namespace {

// Separate for each thread, so a scope opened on one thread does not mark classes registered on
// another. Null outside a scope.
thread_local TModuleHandle currentModule = nullptr;

}  // namespace

// Scopes may nest: each remembers the module before it and restores it, so they must end in the
// reverse of the order they began.
TModuleRegistrationScope::TModuleRegistrationScope(TModuleHandle module)
    : previous_(currentModule) {
  currentModule = module;
}

TModuleRegistrationScope::~TModuleRegistrationScope() {
  currentModule = previous_;
}

TModuleHandle CurrentRegisteringModule() {
  return currentModule;
}

// ---------------------------------------------------------------------------------------------
// Palette

namespace {

struct PalettePage {
  AnsiString name;
  std::vector<TPaletteEntry> entries;
};

struct Palette {
  std::mutex mutex;
  std::vector<PalettePage> pages;  // in the order they were made

  // The caller must hold the mutex, and the reference holds only until pages are added or removed,
  // as the vector may move its elements.
  PalettePage& PageNamed(const AnsiString& name) {
    auto it = std::find_if(pages.begin(), pages.end(),
                           [&](const PalettePage& p) { return p.name == name; });
    if (it != pages.end()) return *it;
    pages.push_back({name, {}});
    return pages.back();
  }
};

Palette& ThePalette() {
  static Palette* palette = new Palette;  // lives until the process ends
  return *palette;
}

template <class Classes>
void AddToPalette(const AnsiString& page, const Classes& classes) {
  // Done before the lock is taken, so RegisterClass runs without the palette's mutex held.
  for (TClass cls : classes) RegisterClass(cls);
  Palette& p = ThePalette();
  std::lock_guard lock(p.mutex);
  PalettePage& target = p.PageNamed(page);
  for (TClass cls : classes) target.entries.push_back({cls, CurrentRegisteringModule()});
}

}  // namespace

void RegisterComponents(const AnsiString& page, std::initializer_list<TClass> classes) {
  AddToPalette(page, classes);
}

void RegisterComponents(const AnsiString& page, const std::vector<TClass>& classes) {
  AddToPalette(page, classes);
}

std::vector<AnsiString> PalettePages() {
  Palette& p = ThePalette();
  std::lock_guard lock(p.mutex);
  std::vector<AnsiString> names;
  for (const PalettePage& page : p.pages)
    if (!page.entries.empty()) names.push_back(page.name);
  return names;
}

std::vector<TPaletteEntry> PaletteClasses(const AnsiString& page) {
  Palette& p = ThePalette();
  std::lock_guard lock(p.mutex);
  for (const PalettePage& candidate : p.pages)
    if (candidate.name == page) return candidate.entries;
  return {};
}

bool FindPaletteModule(TClass cls, TModuleHandle& module) {
  Palette& p = ThePalette();
  std::lock_guard lock(p.mutex);
  // The first page holding the class decides; `module` is left untouched when none does.
  for (const PalettePage& page : p.pages) {
    for (const TPaletteEntry& e : page.entries) {
      if (e.Class == cls) {
        module = e.Module;
        return true;
      }
    }
  }
  return false;
}

void UnRegisterModuleClasses(TModuleHandle module) {
  Palette& p = ThePalette();
  std::lock_guard lock(p.mutex);
  for (PalettePage& page : p.pages)
    std::erase_if(page.entries, [&](const TPaletteEntry& e) { return e.Module == module; });
  // A page emptied here loses its place: registering on it again adds it at the end.
  std::erase_if(p.pages, [](const PalettePage& page) { return page.entries.empty(); });
}
