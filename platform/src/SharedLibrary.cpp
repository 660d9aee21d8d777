#include "vcl/SharedLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace lexora {

namespace {

constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;

std::string_view BaseName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether `file` is "lib<name>.so", or that followed by a version of digits and dots.
bool NamesLibrary(std::string_view file, const AnsiString& name) {
  const AnsiString plain = "lib" + name + ".so";
  if (!file.starts_with(plain)) return false;
  const std::string_view version = file.substr(plain.size());
  if (version.empty()) return true;
  return version.size() > 1 && version[0] == '.' &&
         std::all_of(version.begin() + 1, version.end(),
                     [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

struct LoadedSearch {
  const AnsiString* name;
  AnsiString path;  // of the first loaded file that names the library
};

int VisitLoaded(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<LoadedSearch*>(data);
  if (!info->dlpi_name || !NamesLibrary(BaseName(info->dlpi_name), *search->name)) return 0;
  search->path = info->dlpi_name;
  return 1;
}

}  // namespace

SharedLibrary::~SharedLibrary() {
  Close();
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary SharedLibrary::Open(const AnsiString& file, AnsiString& why) {
  if (void* handle = dlopen(file.c_str(), kOpenFlags)) return SharedLibrary(handle);
  const char* error = dlerror();
  why = error ? error : "unknown error";
  return {};
}

SharedLibrary SharedLibrary::FindLoaded(const AnsiString& name) {
  // The loader's list is walked under its lock; the library is opened after the walk.
  LoadedSearch search{&name, {}};
  dl_iterate_phdr(VisitLoaded, &search);
  if (search.path.empty()) return {};
  return SharedLibrary(dlopen(search.path.c_str(), kOpenFlags | RTLD_NOLOAD));
}

AnsiString SharedLibrary::FileHolding(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return "";
  return info.dli_fname;
}

void* SharedLibrary::Symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

void* SharedLibrary::OwnSymbol(const char* name) const {
  void* symbol = Symbol(name);
  link_map* own = nullptr;
  if (!symbol || dlinfo(handle_, RTLD_DI_LINKMAP, &own) != 0) return nullptr;
  Dl_info info;
  link_map* definer = nullptr;
  if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&definer), RTLD_DL_LINKMAP)) return nullptr;
  return definer == own ? symbol : nullptr;
}

void SharedLibrary::Close() noexcept {
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}

}  // namespace lexora
