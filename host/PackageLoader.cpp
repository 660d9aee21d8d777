/*
 * Brings a package library into the process, reads what it exports and undoes its registrations.
 * RegisterPackage takes a handle from OpenPackageLibrary, copies the record, gathers those of
 * loaded requirements and then runs Register under that handle. WithdrawPackage uses the same
 * handle to name what is taken back, after a failed Register as well as on unloading.
 */
#include "PackageLoader.h"

#include <dlfcn.h>
#include <link.h>

#include "vcl/FileSystem.h"
#include "vcl/Packages.h"
#include "vcl/SysUtils.h"

namespace {

// dlerror clears the message as it returns it, so this must be called once, straight after the
// failing call.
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
  // If package A has no Register but links against B, which has one, dlsym on A finds B's. The
  // definer is then B's link map, not A's, so the result is null and B's function is not run for
  // A.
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
    // RTLD_NOLOAD gives a handle only for a library already in the process, yet still adds a
    // reference, which the dlclose below drops.
    void* library = dlopen(("lib" + name + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) continue;
    if (const TPackageRecord* record = RecordOf(library)) found.push_back(InfoOf(*record, ""));
    dlclose(library);
  }
  return found;
}

}  // namespace

void* OpenPackageLibrary(const AnsiString& path) {
  if (!lexora::IdentityOf(path).exists) lexora::ThrowInOutError(path, ENOENT);
  // RTLD_NOW makes unresolved functions fail here rather than in the middle of Register;
  // RTLD_LOCAL keeps the package's symbols from resolving those of libraries loaded later.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) throw EPackageError(path + ": cannot load the package: " + LoaderError());
  return library;
}

void ClosePackageLibrary(void* library) {
  dlclose(library);
}

TLoadedPackage RegisterPackage(void* library, const AnsiString& path) {
  const TPackageRecord* record = RecordOf(library);
  auto registerProc =
      reinterpret_cast<TPackageRegisterProc>(OwnSymbol(library, kPackageRegisterSymbol));
  if (!record || record->Version != kPackageRecordVersion || !registerProc) {
    // Nothing is registered yet, so closing is enough. The handle is spent after this, and the
    // caller must not close it again.
    dlclose(library);
    throw EPackageError(path + (record ? ": the package has no Register function"
                                       : ": not a package: it exports no package record"));
  }
  TLoadedPackage package{library, InfoOf(*record, path), {}};
  package.requirements = LoadedRequirements(package.info);
  try {
    TModuleRegistrationScope scope(library);
    registerProc();
  } catch (const std::exception& e) {
    // The exception may be of a type the library defines; RTLD_NODELETE keeps that code mapped, so
    // what() can still be called after the close.
    WithdrawPackage(library);
    throw EPackageError(path + ": Register failed: " + e.what());
  } catch (...) {
    WithdrawPackage(library);
    throw;
  }
  return package;
}

// Takes back what the library registered, then unloads it.
void WithdrawPackage(void* library) {
  UnRegisterModuleEditors(library);
  UnRegisterModuleClasses(library);
  dlclose(library);
}

std::vector<std::uint8_t> PackageIcon(void* library, TClass cls) {
  auto proc = reinterpret_cast<TPackageResourcesProc>(OwnSymbol(library, kPackageResourcesSymbol));
  const TPackageResourceTable* table = proc ? proc() : nullptr;
  // A class TMyButton is looked up as TMYBUTTON.
  const AnsiString name = UpperCase(cls->ClassName());
  const TPackageResource* r = FindPackageResource(table, kBitmapResourceType, name.c_str());
  if (!r) return {};
  return std::vector<std::uint8_t>(r->Data, r->Data + r->Size);
}
