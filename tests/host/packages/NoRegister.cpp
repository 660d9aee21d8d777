// A package that has a record but no Register function.
#include "vcl/Packages.h"

LEXORA_PACKAGE(LexoraTestNoRegister, "Test package without Register", pfDesignOnly,
               "LexoraPackageR");
