// A run-time package built with a versioned soname, for a design package to require.
#include "vcl/Packages.h"

LEXORA_PACKAGE(LexoraTestVersioned, "Test package with a versioned file name", pfRunOnly);

LEXORA_PACKAGE_EXPORT int LexoraTestVersionedAnswer() {
  return 42;
}
