// A package whose Register fails after it has put a class on the palette.
#include "vcl/Packages.h"
#include "vcl/StdCtrls.h"

LEXORA_PACKAGE(LexoraTestFailingRegister, "Test package whose Register fails", pfDesignOnly);

LEXORA_PACKAGE_EXPORT void Register() {
  RegisterComponents("Failing", {TButton::StaticClass()});
  throw Exception("the package refuses to register");
}
