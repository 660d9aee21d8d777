/*
 * Checks the record that the package macro builds, the lookup of package resources, and the
 * component palette. The palette is shared by the whole process: registrations land on a named
 * page together with the module whose scope is open at that moment, and leave when that module is
 * unregistered. The palette tests therefore use page names of their own and unregister what they
 * added, or their entries would show up in later tests.
 */
#include <gtest/gtest.h>

#include "vcl/Packages.h"
#include "vcl/StdCtrls.h"

// The one package record this test binary may define.
LEXORA_PACKAGE(LexoraTestRecord, "Records under test", pfNeverBuild | pfRunOnly, "rtl60", "vcl60");

namespace {

// Distinct stand-ins for module handles.
int moduleA, moduleB;

// Keeps order and duplicates, so a test can compare a page's exact sequence without regard to the
// modules.
std::vector<TClass> ClassesOf(const std::vector<TPaletteEntry>& entries) {
  std::vector<TClass> classes;
  for (const TPaletteEntry& e : entries) classes.push_back(e.Class);
  return classes;
}

bool HasPage(const AnsiString& page) {
  for (const AnsiString& p : PalettePages())
    if (p == page) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Package records

TEST(PackageRecord, TheMacroAddsTheBuildBitsAndListsTheRequiredPackages) {
  const TPackageRecord& record = *LexoraPackageRecord();
  EXPECT_EQ(record.Version, kPackageRecordVersion);
  EXPECT_STREQ(record.Name, "LexoraTestRecord");
  EXPECT_STREQ(record.Description, "Records under test");
  EXPECT_EQ(record.Flags, 0x48000005u);
  ASSERT_EQ(record.RequireCount, 2u);
  EXPECT_STREQ(record.Requires[0], "rtl60");
  EXPECT_STREQ(record.Requires[1], "vcl60");
  // The list ends with a null entry, so it can be walked without RequireCount.
  EXPECT_EQ(record.Requires[2], nullptr);
}

TEST(PackageResources, AreFoundByTypeAndExactName) {
  const unsigned char bytes[] = {1, 2, 3};
  // Two entries share a name and differ only in type, so a lookup by name alone would give the
  // first one for both.
  const TPackageResource entries[] = {
      {"BITMAP", "TQLEXORA", bytes, 3},
      {"DATA", "TQLEXORA", bytes, 1},
  };
  const TPackageResourceTable table{2, entries};
  EXPECT_EQ(FindPackageResource(&table, "BITMAP", "TQLEXORA"), &entries[0]);
  EXPECT_EQ(FindPackageResource(&table, "DATA", "TQLEXORA"), &entries[1]);
  // Names are compared with case: "TQLexora" does not match "TQLEXORA".
  EXPECT_EQ(FindPackageResource(&table, "BITMAP", "TQLexora"), nullptr);
  EXPECT_EQ(FindPackageResource(&table, "BITMAP", "TBUTTON"), nullptr);
  // A null table is a valid argument and holds nothing.
  EXPECT_EQ(FindPackageResource(nullptr, "BITMAP", "TQLEXORA"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The palette

TEST(Palette, KeepsEachPagesClassesInRegistrationOrder) {
  {
    TModuleRegistrationScope scope(&moduleA);
    RegisterComponents("Order.Standard", {TButton::StaticClass(), TLabel::StaticClass()});
    RegisterComponents("Order.Additional", std::vector<TClass>{TMemo::StaticClass()});
    // Returning to an existing page adds to its end, so TEdit follows TButton and TLabel even
    // though another page was filled in between.
    RegisterComponents("Order.Standard", {TEdit::StaticClass()});
  }
  EXPECT_EQ(
      ClassesOf(PaletteClasses("Order.Standard")),
      (std::vector<TClass>{TButton::StaticClass(), TLabel::StaticClass(), TEdit::StaticClass()}));
  EXPECT_EQ(ClassesOf(PaletteClasses("Order.Additional")),
            std::vector<TClass>{TMemo::StaticClass()});
  auto pages = PalettePages();
  auto standard = std::find(pages.begin(), pages.end(), "Order.Standard");
  auto additional = std::find(pages.begin(), pages.end(), "Order.Additional");
  ASSERT_NE(standard, pages.end());
  EXPECT_LT(standard, additional);
  // Other tests register TButton as well, and FindPaletteModule searches by class without a page,
  // so a leftover entry could change its answer there.
  UnRegisterModuleClasses(&moduleA);
}

TEST(Palette, RemembersTheModuleWhoseRegistrationPutAClassThere) {
  EXPECT_EQ(CurrentRegisteringModule(), nullptr);
  {
    TModuleRegistrationScope outer(&moduleA);
    RegisterComponents("Modules", {TButton::StaticClass()});
    {
      TModuleRegistrationScope inner(&moduleB);
      EXPECT_EQ(CurrentRegisteringModule(), &moduleB);
      RegisterComponents("Modules", {TLabel::StaticClass()});
    }
    // The end of the inner scope brings back the outer module, not null, so scopes can be nested.
    EXPECT_EQ(CurrentRegisteringModule(), &moduleA);
  }
  // With no scope open the entry is recorded under a null module, and takes
  // UnRegisterModuleClasses(nullptr) to remove.
  RegisterComponents("Modules", {TEdit::StaticClass()});

  auto entries = PaletteClasses("Modules");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Module, &moduleA);
  EXPECT_EQ(entries[1].Module, &moduleB);
  EXPECT_EQ(entries[2].Module, nullptr);
  // Starts as the wrong module to prove that the lookup writes its result.
  TModuleHandle found = &moduleB;
  ASSERT_TRUE(FindPaletteModule(TButton::StaticClass(), found));
  EXPECT_EQ(found, &moduleA);
  UnRegisterModuleClasses(&moduleA);
  UnRegisterModuleClasses(&moduleB);
  UnRegisterModuleClasses(nullptr);
}

TEST(Palette, UnregisteringAModuleTakesOnlyItsEntriesAndDropsPagesLeftEmpty) {
  {
    TModuleRegistrationScope scope(&moduleA);
    RegisterComponents("Unload.Shared", {TButton::StaticClass()});
    RegisterComponents("Unload.Own", {TLabel::StaticClass()});
  }
  {
    TModuleRegistrationScope scope(&moduleB);
    RegisterComponents("Unload.Shared", {TEdit::StaticClass()});
  }
  // "Unload.Shared" keeps TEdit from moduleB, while "Unload.Own" held only a class of moduleA and
  // disappears as a page.
  UnRegisterModuleClasses(&moduleA);
  EXPECT_EQ(ClassesOf(PaletteClasses("Unload.Shared")), std::vector<TClass>{TEdit::StaticClass()});
  EXPECT_TRUE(PaletteClasses("Unload.Own").empty());
  EXPECT_FALSE(HasPage("Unload.Own"));
  TModuleHandle found = nullptr;
  EXPECT_FALSE(FindPaletteModule(TLabel::StaticClass(), found));
  UnRegisterModuleClasses(&moduleB);
  // The second module took the last entry of the shared page, so that page goes too.
  EXPECT_FALSE(HasPage("Unload.Shared"));
}

TEST(Palette, RegisteringAClassMakesItKnownByName) {
  RegisterComponents("ByName", {TCheckBox::StaticClass()});
  EXPECT_EQ(FindClass("TCheckBox"), TCheckBox::StaticClass());
  UnRegisterModuleClasses(nullptr);
}

}  // namespace
