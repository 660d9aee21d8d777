/*
 * Turns a library file into a registered package and back, using the C symbols the library
 * exports. OpenPackageLibrary yields the handle that RegisterPackage consumes, and WithdrawPackage
 * undoes the registration, both on unloading and when Register fails. The module handle ties
 * palette classes and editors to their package.
 */
#include "PackageLoader.h"

#include "vcl/FileSystem.h"
#include "vcl/Packages.h"
#include "vcl/SysUtils.h"

namespace {

const TPackageRecord* RecordOf(const lexora::SharedLibrary& library) {
  auto proc = reinterpret_cast<TPackageRecordProc>(library.OwnSymbol(kPackageRecordSymbol));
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
    const lexora::SharedLibrary library = lexora::SharedLibrary::FindLoaded(name);
    // Requirements that are not loaded are skipped, so with three required and one absent at most
    // two records result.
    if (!library) continue;
    if (const TPackageRecord* record = RecordOf(library)) found.push_back(InfoOf(*record, ""));
  }
  return found;
}

}  // namespace

lexora::SharedLibrary OpenPackageLibrary(const AnsiString& path) {
  // Checked first so that a missing file raises an I/O error and not a package error.
  if (!lexora::IdentityOf(path).exists) lexora::ThrowInOutError(path, ENOENT);
  AnsiString why;
  lexora::SharedLibrary library = lexora::SharedLibrary::Open(path, why);
  if (!library) throw EPackageError(path + ": cannot load the package: " + why);
  return library;
}

TLoadedPackage RegisterPackage(lexora::SharedLibrary library, const AnsiString& path) {
  const TPackageRecord* record = RecordOf(library);
  auto registerProc =
      reinterpret_cast<TPackageRegisterProc>(library.OwnSymbol(kPackageRegisterSymbol));
  if (!record || record->Version != kPackageRecordVersion || !registerProc)
    throw EPackageError(path + (record ? ": the package has no Register function"
                                       : ": not a package: it exports no package record"));
  // `library` is empty from here on, but its code stays loaded through `package`, so `record` is
  // still readable.
  TLoadedPackage package{std::move(library), InfoOf(*record, path), {}};
  package.requirements = LoadedRequirements(package.info);
  try {
    // Registrations made while the scope lives are credited to this module, which is how
    // WithdrawPackage finds them again.
    TModuleRegistrationScope scope(package.library.Module());
    registerProc();
  } catch (const std::exception& e) {
    // The message is still readable after this, because the library's code stays mapped once
    // closed.
    WithdrawPackage(std::move(package.library));
    throw EPackageError(path + ": Register failed: " + e.what());
  } catch (...) {
    WithdrawPackage(std::move(package.library));
    throw;
  }
  return package;
}

// Takes the handle by value, so the library closes on return, after both calls have used its
// module.
void WithdrawPackage(lexora::SharedLibrary library) {
  UnRegisterModuleEditors(library.Module());
  UnRegisterModuleClasses(library.Module());
}

std::vector<std::uint8_t> PackageIcon(const lexora::SharedLibrary& library, TClass cls) {
  auto proc = reinterpret_cast<TPackageResourcesProc>(library.OwnSymbol(kPackageResourcesSymbol));
  const TPackageResourceTable* table = proc ? proc() : nullptr;
  // A class TMyButton is looked up as "TMYBUTTON".
  const AnsiString name = UpperCase(cls->ClassName());
  const TPackageResource* r = FindPackageResource(table, kBitmapResourceType, name.c_str());
  if (!r) return {};
  return std::vector<std::uint8_t>(r->Data, r->Data + r->Size);
}
