// Packages: shared libraries that add components to the platform. A package describes itself
// with an exported C record (name, description, kind flags, required packages) and may carry a
// table of named binary resources, such as the bitmaps of its palette icons. A design package
// also exports `extern "C" void Register()`, which a host calls once after loading it to fill
// the component palette and bind component editors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "vcl/Classes.h"

// A library is no package, or a package could not be loaded or registered; the message names
// the file.
class EPackageError : public Exception {
 public:
  using Exception::Exception;
};

// ---------------------------------------------------------------------------------------------
// The package record

// Kind flags of a package.
enum : std::uint32_t {
  pfNeverBuild = 0x1,  // never rebuilt implicitly
  pfDesignOnly = 0x2,  // loaded by a form designer only
  pfRunOnly = 0x4,     // linked by applications only, never installed in a designer
  // Module kind (package) and producer (this platform's build); LEXORA_PACKAGE adds them.
  pfPackageModule = 0x40000000,
  pfLexoraProducer = 0x08000000,
  pfBuildBits = pfPackageModule | pfLexoraProducer,
};

extern "C" {

// Layout version of TPackageRecord.
enum : std::uint32_t { kPackageRecordVersion = 1 };

// What a package describes itself with. Strings are UTF-8 and live as long as the library stays
// loaded.
struct TPackageRecord {
  std::uint32_t Version;  // kPackageRecordVersion
  const char* Name;
  const char* Description;
  std::uint32_t Flags;
  const char* const* Requires;  // names of the packages this one needs, RequireCount of them
  std::uint32_t RequireCount;
};

// A named binary resource built into a package, e.g. Type "BITMAP", Name "TQLEXORA".
struct TPackageResource {
  const char* Type;
  const char* Name;
  const unsigned char* Data;
  std::uint32_t Size;
};

// The resources of a package.
struct TPackageResourceTable {
  std::uint32_t Count;
  const TPackageResource* Entries;
};

// What a package exports under kPackageRecordSymbol: its record.
using TPackageRecordProc = const TPackageRecord* (*)();
// What a package with resources exports under kPackageResourcesSymbol: its resource table.
using TPackageResourcesProc = const TPackageResourceTable* (*)();
// The entry point of a design package, exported under kPackageRegisterSymbol.
using TPackageRegisterProc = void (*)();

}  // extern "C"

// The exported C functions a host looks up in a loaded package. The record and the resources
// are handed out by functions rather than exported as data, so that every package can use the
// same names without two libraries defining one global variable.
inline constexpr char kPackageRecordSymbol[] = "LexoraPackageRecord";
inline constexpr char kPackageResourcesSymbol[] = "LexoraPackageResources";
inline constexpr char kPackageRegisterSymbol[] = "Register";

// The resource type of a palette bitmap: a bitmap info header, its colour table and its pixels,
// without the file header of a .bmp file.
inline constexpr char kBitmapResourceType[] = "BITMAP";

#define LEXORA_PACKAGE_EXPORT extern "C" __attribute__((visibility("default")))

// Defines the record of the package whose unit contains it, e.g.
//   LEXORA_PACKAGE(MyPackage, "My components", pfRunOnly, "rtl60", "vcl60");
// Name is a bare identifier; the remaining arguments name the required packages. The build
// bits (pfBuildBits) are added to the flags.
#define LEXORA_PACKAGE(Name, Description, Flags, ...)                                   \
  namespace {                                                                           \
  const char* const lexora_package_requires[] = {__VA_ARGS__ __VA_OPT__(, ) nullptr};   \
  const TPackageRecord lexora_package_record = {                                        \
      kPackageRecordVersion,                                                            \
      #Name,                                                                            \
      Description,                                                                      \
      static_cast<std::uint32_t>(Flags) | pfBuildBits,                                  \
      lexora_package_requires,                                                          \
      static_cast<std::uint32_t>(sizeof(lexora_package_requires) / sizeof(char*) - 1)}; \
  }                                                                                     \
  LEXORA_PACKAGE_EXPORT const TPackageRecord* LexoraPackageRecord() {                   \
    return &lexora_package_record;                                                      \
  }

// The resource of that type and name in `table`, or null. Names are compared byte by byte.
const TPackageResource* FindPackageResource(const TPackageResourceTable* table, const char* type,
                                            const char* name);

// ---------------------------------------------------------------------------------------------
// Modules and the component palette

// A loaded package as the dynamic loader knows it (its dlopen handle); null stands for the
// program itself and for registrations made outside any package's Register.
using TModuleHandle = void*;

// Names the module whose registrations follow, for the lifetime of the scope; a host opens
// one around a package's Register. Scopes nest per thread.
class TModuleRegistrationScope {
 public:
  explicit TModuleRegistrationScope(TModuleHandle module);
  ~TModuleRegistrationScope();
  TModuleRegistrationScope(const TModuleRegistrationScope&) = delete;
  TModuleRegistrationScope& operator=(const TModuleRegistrationScope&) = delete;

 private:
  TModuleHandle previous_;
};

// The module named by the innermost open TModuleRegistrationScope of this thread, or null.
TModuleHandle CurrentRegisteringModule();

// One class on a palette page, with the module that put it there.
struct TPaletteEntry {
  TClass Class = nullptr;
  TModuleHandle Module = nullptr;
};

// Puts `classes` on palette page `page`, after what the page holds, and registers each with
// the class registry (see RegisterClass). A page is made on first use. The palette is one per
// process; it remembers the current registering module for each class.
void RegisterComponents(const AnsiString& page, std::initializer_list<TClass> classes);
void RegisterComponents(const AnsiString& page, const std::vector<TClass>& classes);

// The palette's pages in the order they were made; empty pages are dropped.
std::vector<AnsiString> PalettePages();
// The classes of a page in registration order; empty for an unknown page. Page names are
// compared byte by byte.
std::vector<TPaletteEntry> PaletteClasses(const AnsiString& page);
// Whether `cls` is on the palette; if so, `module` is set to the module of its first entry.
bool FindPaletteModule(TClass cls, TModuleHandle& module);

// Takes every palette entry that `module` registered off the palette, before it is unloaded.
void UnRegisterModuleClasses(TModuleHandle module);
