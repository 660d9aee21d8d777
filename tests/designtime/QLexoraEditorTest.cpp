/*
 * Checks the component editor of TQLexora from two sides: its verbs and property hook, called
 * directly on an editor built over an unowned component, and its registration with the designer's
 * tables. A counting subclass replaces the two virtual actions, so ExecuteVerb and EditProperty
 * can be driven without saving or loading anything and a test reads off which action ran. The
 * registration tests share a fixture that registers before each test and unregisters after it,
 * because the tables are shared between tests.
 */
#include <gtest/gtest.h>

#include "QLexoraEditor.h"
#include "vcl/StdCtrls.h"

namespace {

struct VerbCase {
  int index;
  const char* caption;
};

TEST(QLexoraEditorVerbs, AreSaveAndLoadAndNothingElse) {
  TQLexora lexora(nullptr);
  TQLexoraEditor editor(&lexora, nullptr);
  EXPECT_EQ(editor.GetVerbCount(), 2);
  for (const VerbCase& v : {VerbCase{0, "Save to .lng"}, VerbCase{1, "Load From .lng"},
                            VerbCase{2, ""}, VerbCase{-1, ""}, VerbCase{1000, ""}})
    EXPECT_EQ(editor.GetVerb(v.index), v.caption) << "verb " << v.index;
}

// Counts what the verbs run, through the virtual table.
class TCountingEditor : public TQLexoraEditor {
 public:
  using TQLexoraEditor::TQLexoraEditor;
  void EditSave() override { ++saves; }
  void EditOpen() override { ++opens; }
  int saves = 0;
  int opens = 0;
};

struct DispatchCase {
  int index;
  int saves;
  int opens;
};

TEST(QLexoraEditorVerbs, RunSaveForZeroAndLoadForOne) {
  TQLexora lexora(nullptr);
  for (const DispatchCase& c : {DispatchCase{0, 1, 0}, DispatchCase{1, 0, 1}, DispatchCase{2, 0, 0},
                                DispatchCase{-1, 0, 0}}) {
    // A new editor for each case starts both counters at zero, so the expected numbers are those
    // of this one verb.
    TCountingEditor editor(&lexora, nullptr);
    editor.ExecuteVerb(c.index);
    EXPECT_EQ(editor.saves, c.saves) << "verb " << c.index;
    EXPECT_EQ(editor.opens, c.opens) << "verb " << c.index;
  }
}

// A property of that name.
class TNamedProperty : public TInterfacedObject<IProperty> {
 public:
  explicit TNamedProperty(AnsiString name) : name_(std::move(name)) {}
  AnsiString GetName() override { return name_; }

 private:
  AnsiString name_;
};

TEST(QLexoraEditorProperties, ThePropertyQLexoraInAnyCaseSavesAndStopsTheEdit) {
  TQLexora lexora(nullptr);
  for (const char* name : {"QLexora", "qlexora", "QLEXORA", "qLeXoRa"}) {
    TCountingEditor editor(&lexora, nullptr);
    bool Continue = true;
    // Continue is passed by reference and starts as true, so the false expected below must have
    // been written by EditProperty.
    editor.EditProperty(new TNamedProperty(name), Continue);
    EXPECT_EQ(editor.saves, 1) << name;
    EXPECT_EQ(editor.opens, 0) << name;
    EXPECT_FALSE(Continue) << name;
  }
}

TEST(QLexoraEditorProperties, AnyOtherPropertyChangesNothing) {
  TQLexora lexora(nullptr);
  for (const char* name : {"Directory", "Language", "QLexora1", "QLexor", "XLexora", ""}) {
    // Both starting values are tried, since with true alone a hook that sets Continue to true for
    // foreign properties would pass unnoticed.
    for (bool initial : {true, false}) {
      TCountingEditor editor(&lexora, nullptr);
      bool Continue = initial;
      editor.EditProperty(new TNamedProperty(name), Continue);
      EXPECT_EQ(editor.saves + editor.opens, 0) << name;
      EXPECT_EQ(Continue, initial) << name;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Register

int registeringModule;

class QLexoraRegister : public ::testing::Test {
 protected:
  // The scope ties what Register adds to the address of registeringModule, and the destructor uses
  // the same address to take out exactly those entries. Without that, a second test would find
  // TQLexora twice on the page.
  QLexoraRegister() {
    TModuleRegistrationScope scope(&registeringModule);
    Register();
  }
  ~QLexoraRegister() override {
    UnRegisterModuleEditors(&registeringModule);
    UnRegisterModuleClasses(&registeringModule);
  }
};

TEST_F(QLexoraRegister, PutsTQLexoraAloneOnThePageLexora) {
  auto entries = PaletteClasses("Lexora");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Class, TQLexora::StaticClass());
  EXPECT_EQ(entries[0].Module, &registeringModule);
}

TEST_F(QLexoraRegister, BindsTheEditorToTQLexoraAndItsDescendantsOnly) {
  auto bound = FindComponentEditorClass(TQLexora::StaticClass());
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->ClassName, "TQLexoraEditor");
  TQLexora lexora(nullptr);
  auto editor = GetComponentEditor(&lexora, nullptr);
  EXPECT_NE(dynamic_cast<TQLexoraEditor*>(editor.get()), nullptr);
  EXPECT_EQ(editor->GetComponent(), &lexora);
  // TComponent is an ancestor of TQLexora and TButton is no descendant of it, so neither may find
  // the editor: the binding must not spread upwards or sideways.
  EXPECT_FALSE(FindComponentEditorClass(TComponent::StaticClass()));
  EXPECT_FALSE(FindComponentEditorClass(TButton::StaticClass()));
}

}  // namespace
