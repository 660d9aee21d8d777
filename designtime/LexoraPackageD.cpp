// The design-time package of TQLexora: its record. The palette bitmap TQLEXORA is built in from
// TQLEXORA.bmp (see CMakeLists.txt); Register lives in unit QLexoraEditor.
#include "vcl/Packages.h"

LEXORA_PACKAGE(LexoraPackageD, "LexoraPackage Designtime", pfNeverBuild | pfDesignOnly, "rtl60",
               "vcl60", "designide60", "LexoraPackageR");
