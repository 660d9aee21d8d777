// The run-time package's record, read by form-designer hosts that load a package requiring it.
#include "vcl/Packages.h"

LEXORA_PACKAGE(LexoraPackageR, "LexoraPackage Runtime", pfNeverBuild | pfRunOnly, "rtl60", "vcl60");
