// A design host with the design package loaded, and paths to the packages the build made.
#pragma once

#include <gtest/gtest.h>

#include "DesignHost.h"

inline AnsiString LibraryPath(const AnsiString& name) {
  return AnsiString(LEXORA_LIB_DIR) + "/lib" + name + ".so";
}

class HostWithPackage : public ::testing::Test {
 protected:
  HostWithPackage() { host.LoadPackage(LibraryPath("LexoraPackageD")); }

  TDesignHost host;
};
