/*
 * Loads real packages through TDesignHost and checks what the host records, what lands on the
 * palette, and what is taken back on unload, failure or destruction. The palette, the component
 * editors and BorlandIDEServices are also read through free functions and a global, so they are
 * shared by the whole process. A second host is refused while one is alive, so each test builds
 * its own local host and lets it go at the end of its scope. Expected values come from the package
 * sources beside the tests, and a change there has to be matched here.
 */
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "TempDir.h"
#include "ide/ToolsAPI.h"
#include "vcl/Packages.h"

namespace {

std::vector<AnsiString> ClassNames(const std::vector<TPaletteItem>& items) {
  std::vector<AnsiString> names;
  for (const TPaletteItem& item : items) names.push_back(item.Class->ClassName());
  return names;
}

// ---------------------------------------------------------------------------------------------
// Records

TEST(PackageLoading, ReadsTheDesignPackagesRecord) {
  TDesignHost host;
  const AnsiString path = LibraryPath("LexoraPackageD");
  const TPackageInfo& info = host.LoadPackage(path);
  EXPECT_EQ(info.FileName, path);
  EXPECT_EQ(info.Name, "LexoraPackageD");
  EXPECT_EQ(info.Description, "LexoraPackage Designtime");
  EXPECT_EQ(info.Flags, 0x48000003u);
  // Compared as a whole vector, so the order of the required names counts too.
  EXPECT_EQ(info.Requires,
            (std::vector<AnsiString>{"rtl60", "vcl60", "designide60", "LexoraPackageR"}));
  // The run-time package is loaded along with this one but is not listed here; FindPackage still
  // reaches it.
  ASSERT_EQ(host.Packages().size(), 1u);
  EXPECT_EQ(host.Packages()[0].Name, "LexoraPackageD");
}

TEST(PackageLoading, ReadsTheRecordOfTheRunTimePackageItPulledIn) {
  TDesignHost host;
  host.LoadPackage(LibraryPath("LexoraPackageD"));
  const TPackageInfo* runtime = host.FindPackage("LexoraPackageR");
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->Description, "LexoraPackage Runtime");
  EXPECT_EQ(runtime->Flags, 0x48000005u);
  EXPECT_EQ(runtime->Requires, (std::vector<AnsiString>{"rtl60", "vcl60"}));
  // A name in a Requires list is not enough: these two have no record that the host can find.
  EXPECT_EQ(host.FindPackage("rtl60"), nullptr);
  EXPECT_EQ(host.FindPackage("designide60"), nullptr);
}

// The required package is loaded as libLexoraTestVersioned.so.3 from a folder the host's own
// search path does not hold; the host once looked for "libLexoraTestVersioned.so" along that
// path and found nothing.
TEST(PackageLoading, FindsARequiredPackageLoadedUnderItsVersionedName) {
  TDesignHost host;
  host.LoadPackage(AnsiString(LEXORA_VERSIONED_DIR) + "/libLexoraTestNeedsVersioned.so");
  const TPackageInfo* required = host.FindPackage("LexoraTestVersioned");
  ASSERT_NE(required, nullptr);
  EXPECT_EQ(required->Description, "Test package with a versioned file name");
  // This name is also in the Requires list and is a prefix of the loaded one, so a lookup matching
  // only the beginning of a file name would wrongly find it.
  EXPECT_EQ(host.FindPackage("LexoraTestVersion"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Registration

TEST(PackageLoading, RegistersOncePerLoad) {
  TDesignHost host;
  const TPackageInfo& first = host.LoadPackage(LibraryPath("LexoraPackageD"));
  const TPackageInfo& again = host.LoadPackage(LibraryPath("LexoraPackageD"));
  // Compares addresses: a second load hands back the existing record instead of building another.
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(host.PalettePages(), std::vector<AnsiString>{"Lexora"});
  EXPECT_EQ(ClassNames(host.PaletteItems("Lexora")), std::vector<AnsiString>{"TQLexora"});
  EXPECT_EQ(host.Packages().size(), 1u);
}

TEST(PackageLoading, UnloadingTakesThePaletteAndTheEditorBackAndReloadingRestoresThem) {
  TDesignHost host;
  host.LoadPackage(LibraryPath("LexoraPackageD"));
  // Fetched while the package is loaded, because the same reference is the key for the editor
  // lookups after unloading and after reloading.
  TClass lexora = FindClass("TQLexora");
  ASSERT_NE(lexora, nullptr);
  ASSERT_TRUE(FindComponentEditorClass(lexora));

  host.UnloadPackage("LexoraPackageD");
  EXPECT_TRUE(host.PalettePages().empty());
  EXPECT_FALSE(FindComponentEditorClass(lexora));
  EXPECT_TRUE(host.Packages().empty());
  // The run-time package came in only as a requirement, so it goes when the package that needed it
  // goes.
  EXPECT_EQ(host.FindPackage("LexoraPackageR"), nullptr);

  host.LoadPackage(LibraryPath("LexoraPackageD"));
  EXPECT_EQ(ClassNames(host.PaletteItems("Lexora")), std::vector<AnsiString>{"TQLexora"});
  EXPECT_EQ(FindComponentEditorClass(lexora)->ClassName, "TQLexoraEditor");
}

TEST(PackageLoading, UnloadingAPackageThatIsNotLoadedIsRefused) {
  TDesignHost host;
  EXPECT_THROW(host.UnloadPackage("LexoraPackageD"), EPackageError);
}

// ---------------------------------------------------------------------------------------------
// Errors

struct BrokenPackage {
  AnsiString path;
  // A fragment the exception's message must contain, next to the full path.
  const char* reason;
  // Picks the expected exception type: EInOutError when true, EPackageError when false.
  bool missing;
};

TEST(PackageLoading, ALibraryThatIsNoUsablePackageIsRefusedNamingItsFile) {
  TempDir dir;
  const AnsiString notALibrary = dir.File("libText.so");
  WriteWholeFile(notALibrary, "just text");
  const BrokenPackage cases[] = {
      {dir.File("libMissing.so"), "No such file", true},
      {notALibrary, "cannot load", false},
      {LibraryPath("LexoraTestNoRegister"), "no Register", false},
      {LibraryPath("LexoraTestNoRecord"), "no package record", false},
      {LibraryPath("LexoraTestFailingRegister"), "refuses to register", false},
  };
  // One host serves all the cases, so anything a refused package left behind would show up in the
  // checks that follow.
  TDesignHost host;
  for (const BrokenPackage& c : cases) {
    try {
      host.LoadPackage(c.path);
      ADD_FAILURE() << "loaded " << c.path;
    } catch (const EInOutError& e) {
      EXPECT_TRUE(c.missing) << e.Message();
      EXPECT_NE(e.Message().find(c.path), AnsiString::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.reason), AnsiString::npos) << e.Message();
    } catch (const EPackageError& e) {
      EXPECT_FALSE(c.missing) << e.Message();
      EXPECT_NE(e.Message().find(c.path), AnsiString::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.reason), AnsiString::npos) << e.Message();
    }
    // Matters most for LexoraTestFailingRegister, which puts TButton on the page "Failing" before
    // it throws; the host has to undo that registration.
    EXPECT_TRUE(host.PalettePages().empty()) << c.path;
    EXPECT_TRUE(host.Packages().empty()) << c.path;
  }
}

// ---------------------------------------------------------------------------------------------
// The host's own lifetime

TEST(PackageLoading, TheHostInstallsItsServicesAndRemovesThemAgain) {
  EXPECT_TRUE(BorlandIDEServices.IsEmpty());
  {
    TDesignHost host;
    _di_IOTAModuleServices services;
    EXPECT_TRUE(Supports(BorlandIDEServices, IOTAModuleServices::IID, services));
    // Tried while the first host is alive; the refused one must not disturb the services, which
    // the closing brace then removes.
    EXPECT_THROW(TDesignHost(), Exception);
  }
  EXPECT_TRUE(BorlandIDEServices.IsEmpty());
}

TEST(PackageLoading, DestroyingTheHostUnloadsItsPackages) {
  {
    TDesignHost host;
    host.LoadPackage(LibraryPath("LexoraPackageD"));
  }
  // The host is gone, so the palette is read through the free function.
  EXPECT_TRUE(PalettePages().empty());
  EXPECT_FALSE(FindComponentEditorClass(FindClass("TQLexora")));
}

}  // namespace
