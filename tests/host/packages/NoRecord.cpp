// A library with a Register function but no record of its own; the run-time package it links
// against has one, which must not be taken for this library's.
#include "QLexora.h"
#include "vcl/Packages.h"
#include "vcl/StdCtrls.h"

LEXORA_PACKAGE_EXPORT void Register() {
  RegisterComponents("NoRecord", {TButton::StaticClass(), TQLexora::StaticClass()});
}
