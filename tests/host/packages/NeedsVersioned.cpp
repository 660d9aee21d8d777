// A design package that links against a versioned run-time package, and names one more that no
// library provides but whose name begins like it.
#include "vcl/Packages.h"
#include "vcl/SysUtils.h"

LEXORA_PACKAGE(LexoraTestNeedsVersioned, "Test package requiring a versioned one", pfDesignOnly,
               "LexoraTestVersioned", "LexoraTestVersion");

extern "C" int LexoraTestVersionedAnswer();

LEXORA_PACKAGE_EXPORT void Register() {
  if (LexoraTestVersionedAnswer() != 42) throw Exception("the versioned package is not linked");
}
