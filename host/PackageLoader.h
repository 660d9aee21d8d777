// Loading design packages into the design host: opening a package's library, reading its record
// and the records of the packages it requires, calling its Register, reading its resources, and
// taking back what it registered.
#pragma once

#include <cstdint>
#include <vector>

#include "DesignHost.h"
#include "vcl/Classes.h"
#include "vcl/SharedLibrary.h"

// A package loaded by the host.
struct TLoadedPackage {
  lexora::SharedLibrary library;
  TPackageInfo info;
  std::vector<TPackageInfo> requirements;  // the records of required packages found loaded
};

// Opens the library of the package at `path` (it stays mapped once closed, see
// TDesignHost::UnloadPackage); opening one that is open already gives a handle to the same
// library (an equal Module()). A missing file raises EInOutError naming it; a library that
// cannot be loaded raises EPackageError naming it.
lexora::SharedLibrary OpenPackageLibrary(const AnsiString& path);

// Reads the record of the package `library` opened from `path` and the records of the required
// packages that are loaded libraries (SharedLibrary::FindLoaded: "lib<Name>.so", versioned or
// not), and calls its Register once, naming it as the registering module. A library that
// exports no record or no Register, or whose Register raises, raises EPackageError naming
// `path`, with the library closed again and its registrations taken back.
TLoadedPackage RegisterPackage(lexora::SharedLibrary library, const AnsiString& path);

// Takes back what the library registered (its palette entries and editor bindings), then closes
// it.
void WithdrawPackage(lexora::SharedLibrary library);

// The bitmap resource of the palette icon of `cls` in `library`, named like the class in
// capitals; empty when it has none.
std::vector<std::uint8_t> PackageIcon(const lexora::SharedLibrary& library, TClass cls);
