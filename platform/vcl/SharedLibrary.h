// A shared library loaded at run time (dlopen): the packages a host loads and the window backend
// LoadWidgetBackend loads are opened, searched and closed through this one handle.
#pragma once

#include "vcl/System.h"

namespace lexora {

// Owns one of the dynamic loader's references to a library. Libraries are opened with every
// symbol resolved at once, their symbols kept to themselves, and mapped until the process ends:
// the last handle's close does not unmap code that registered classes or callbacks may still
// point into. Move-only; a moved-from handle is empty; the destructor closes and never throws.
// Opening a library that is loaded already gives a handle to the same library (an equal
// Module()), holding a reference of its own.
class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Opens `file`: a path, or a bare file name that the loader looks for along its search path.
  // On failure the handle is empty and `why` holds the loader's reason.
  static SharedLibrary Open(const AnsiString& file, AnsiString& why);
  // The library loaded already whose file is named "lib<name>.so" or carries a version after
  // it ("lib<name>.so.1", "lib<name>.so.1.0.0"), whichever path it was loaded from; empty when
  // none is loaded. Loads nothing.
  static SharedLibrary FindLoaded(const AnsiString& name);
  // The path of the loaded file whose code or data holds `address`; empty when none does.
  static AnsiString FileHolding(const void* address);

  explicit operator bool() const { return handle_ != nullptr; }
  // What identifies the library to the loader and to the palette (TModuleHandle); null when
  // empty. Equal for every handle of one library.
  void* Module() const { return handle_; }

  // The symbol `name` as the loader finds it from this library: defined by it or by a library
  // it depends on. Null when none defines it.
  void* Symbol(const char* name) const;
  // The symbol `name` when this library itself defines it; null when only a library it depends
  // on does, or none does.
  void* OwnSymbol(const char* name) const;

  // Gives this handle's reference back; the handle is empty afterwards.
  void Close() noexcept;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}

  void* handle_ = nullptr;
};

}  // namespace lexora
