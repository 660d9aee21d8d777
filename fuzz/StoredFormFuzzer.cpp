// The stored-form reader: any text either restores a form or raises EReadError
// "fuzz.lfm:<line>: ..."; a restored form writes back to a text that restores to the same text.
// Leaks are caught by the fuzzer's leak checker.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "QLexora.h"
#include "vcl/StoredForms.h"

namespace {

constexpr std::string_view kSource = "fuzz.lfm";

[[noreturn]] void Fail(const char* what, const AnsiString& detail) {
  std::fprintf(stderr, "stored form: %s: %s\n", what, detail.c_str());
  std::abort();
}

// "fuzz.lfm:<digits>: <something>"
bool NamesFileAndLine(const AnsiString& message) {
  if (!std::string_view(message).starts_with(kSource) || message.size() <= kSource.size() + 1)
    return false;
  size_t i = kSource.size();
  if (message[i++] != ':') return false;
  const size_t digits = i;
  while (i < message.size() && std::isdigit(static_cast<unsigned char>(message[i]))) ++i;
  return i > digits && message.compare(i, 2, ": ") == 0 && message[digits] != '0';
}

std::unique_ptr<TComponent> Restore(std::string_view text) {
  try {
    return std::unique_ptr<TComponent>(ReadComponentFromText(text, AnsiString(kSource), nullptr));
  } catch (const EReadError& error) {
    if (!NamesFileAndLine(error.Message())) Fail("message without file and line", error.Message());
    return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = TQLexora::StaticClass() != nullptr;  // links the package in
  (void)registered;
  std::unique_ptr<TComponent> root = Restore({reinterpret_cast<const char*>(data), size});
  if (!root) return 0;
  const AnsiString written = WriteComponentToText(root.get());
  root.reset();
  std::unique_ptr<TComponent> again = Restore(written);
  if (!again) Fail("a written form does not read back", written);
  if (WriteComponentToText(again.get()) != written) Fail("writing is not stable", written);
  return 0;
}
