/*
 * Checks the shared library handle against the platform library that this test process has already
 * loaded. Handles come by two routes, a lookup by bare name and an open by file path, and the
 * tests compare the module pointers and symbols they give. GetWidgetBackend is the anchor: its
 * address leads to the file holding it, and its mangled name is what several lookups ask for.
 */
#include "vcl/SharedLibrary.h"

#include <gtest/gtest.h>

#include "vcl/Widgets.h"

using lexora::SharedLibrary;

namespace {

// This test binary links the platform library, which the build names libLexoraPlatform.so.1.
SharedLibrary ThePlatform() {
  return SharedLibrary::FindLoaded("LexoraPlatform");
}

TEST(SharedLibrary, FindsALoadedLibraryByItsNameWithOrWithoutAVersion) {
  struct Case {
    const char* name;
    bool found;
  };
  // The failing names include one with a letter too few and one with a letter too many, so a match
  // on a mere prefix shows up here.
  const Case cases[] = {
      {"LexoraPlatform", true},
      {"LexoraPlatfor", false},
      {"Lexora", false},
      {"LexoraPlatformX", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<bool>(SharedLibrary::FindLoaded(c.name)), c.found);
  }
  const AnsiString file = SharedLibrary::FileHolding(reinterpret_cast<void*>(&GetWidgetBackend));
  EXPECT_NE(file.find("/libLexoraPlatform.so"), AnsiString::npos) << file;
}

TEST(SharedLibrary, OpeningALoadedLibraryAgainGivesTheSameModule) {
  SharedLibrary found = ThePlatform();
  ASSERT_TRUE(found);
  AnsiString why;
  SharedLibrary opened = SharedLibrary::Open(
      SharedLibrary::FileHolding(reinterpret_cast<void*>(&GetWidgetBackend)), why);
  ASSERT_TRUE(opened) << why;
  EXPECT_EQ(opened.Module(), found.Module());
  opened.Close();
  EXPECT_FALSE(opened);
  // The first handle must still resolve symbols after the second is closed: closing gives up one
  // reference, not the module.
  EXPECT_NE(found.Symbol("_Z16GetWidgetBackendv"), nullptr);
}

TEST(SharedLibrary, MovingHandsTheReferenceOverAndLeavesTheSourceEmpty) {
  SharedLibrary first = ThePlatform();
  void* module = first.Module();
  SharedLibrary second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(second.Module(), module);
  SharedLibrary third;
  third = std::move(second);
  EXPECT_FALSE(second);
  EXPECT_EQ(third.Module(), module);
  // A lookup through a handle emptied by a move must give null.
  EXPECT_EQ(first.Symbol("_Z16GetWidgetBackendv"), nullptr);
}

TEST(SharedLibrary, AFileThatCannotBeOpenedGivesAnEmptyHandleAndTheLoadersReason) {
  AnsiString why;
  SharedLibrary library = SharedLibrary::Open("/nonexistent/libNothing.so", why);
  EXPECT_FALSE(library);
  EXPECT_NE(why.find("/nonexistent/libNothing.so"), AnsiString::npos) << why;
}

// The C library is loaded by every program and defines symbols the platform uses: the
// platform finds them through its dependencies but does not define them itself.
TEST(SharedLibrary, OwnSymbolsAreOnlyThoseTheLibraryDefinesItself) {
  SharedLibrary platform = ThePlatform();
  EXPECT_NE(platform.Symbol("dlopen"), nullptr);
  EXPECT_EQ(platform.OwnSymbol("dlopen"), nullptr);
  EXPECT_NE(platform.OwnSymbol("_Z16GetWidgetBackendv"), nullptr);
}

}  // namespace
