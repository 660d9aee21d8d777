/*
 * Covers the registry that binds component editors to classes, and the behaviour of the two basic
 * editors. The registry tests bind small editor classes under a module of their own, then look
 * them up by class or have an editor made for a component. The editor tests derive classes that
 * record what Edit calls, since the base classes leave no visible trace. The registry is shared by
 * the process, so the fixture takes its bindings away after each test.
 */
#include <gtest/gtest.h>

#include "ide/DesignEditors.h"
#include "vcl/StdCtrls.h"

namespace {

// Only the address counts: it stands for the module that owns the bindings made here. The value is
// not used.
int editorModule;

class TEditEditor : public TComponentEditor {
 public:
  using TComponentEditor::TComponentEditor;
};
class TMemoEditor : public TComponentEditor {
 public:
  using TComponentEditor::TComponentEditor;
};

AnsiString EditorClassFor(TClass cls) {
  auto found = FindComponentEditorClass(cls);
  return found ? found->ClassName : "(none)";
}

// Serves only as a designer whose identity can be compared. It is reference counted, so it has to
// be held through an interface variable.
class TDesignerStandIn : public TInterfacedObject<IDesigner> {
 public:
  void Modified() override {}
  TComponent* GetRoot() override { return nullptr; }
};

// ---------------------------------------------------------------------------------------------
// The registry

class EditorRegistry : public ::testing::Test {
 protected:
  // Runs even when a test fails, so no binding can reach the next test.
  ~EditorRegistry() override { UnRegisterModuleEditors(&editorModule); }
  void Bind(TClass cls, TComponentEditorClass editor) {
    // The scope must be alive during the registration, since it ties the binding to editorModule.
    // Without that tie, the cleanup by module would not find it.
    TModuleRegistrationScope scope(&editorModule);
    RegisterComponentEditor(cls, std::move(editor));
  }
};

TEST_F(EditorRegistry, FindsTheEditorOfTheNearestAncestorThatHasOne) {
  Bind(TCustomEdit::StaticClass(), EditorClassOf<TEditEditor>("TEditEditor"));
  Bind(TCustomMemo::StaticClass(), EditorClassOf<TMemoEditor>("TMemoEditor"));
  // TEdit has no binding itself and gets the one of TCustomEdit. TMemo must get the binding made
  // for TCustomMemo, and TButton has no bound ancestor.
  EXPECT_EQ(EditorClassFor(TEdit::StaticClass()), "TEditEditor");
  EXPECT_EQ(EditorClassFor(TCustomEdit::StaticClass()), "TEditEditor");
  EXPECT_EQ(EditorClassFor(TMemo::StaticClass()), "TMemoEditor");
  EXPECT_EQ(EditorClassFor(TButton::StaticClass()), "(none)");
}

TEST_F(EditorRegistry, ALaterBindingOfTheSameClassReplacesTheEarlierOne) {
  Bind(TCustomEdit::StaticClass(), EditorClassOf<TEditEditor>("TEditEditor"));
  Bind(TCustomEdit::StaticClass(), EditorClassOf<TMemoEditor>("TMemoEditor"));
  EXPECT_EQ(EditorClassFor(TEdit::StaticClass()), "TMemoEditor");
}

TEST_F(EditorRegistry, MakesAnEditorOfTheBoundClassForTheComponentAndItsDesigner) {
  Bind(TCustomEdit::StaticClass(), EditorClassOf<TEditEditor>("TEditEditor"));
  TEdit edit(nullptr);
  _di_IDesigner designer = new TDesignerStandIn;
  auto editor = GetComponentEditor(&edit, designer);
  // The cast proves that the bound factory made the object, beyond the class name that the lookup
  // reports.
  EXPECT_NE(dynamic_cast<TEditEditor*>(editor.get()), nullptr);
  EXPECT_EQ(editor->GetComponent(), &edit);
  EXPECT_EQ(editor->GetDesigner(), designer);
}

TEST_F(EditorRegistry, AComponentWithoutABoundEditorGetsTheDefaultEditor) {
  TButton button(nullptr);
  auto editor = GetComponentEditor(&button, nullptr);
  // A missing binding is no error: the caller still gets an editor, which is attached to the
  // component.
  EXPECT_NE(dynamic_cast<TDefaultEditor*>(editor.get()), nullptr);
  EXPECT_EQ(editor->GetComponent(), &button);
}

TEST_F(EditorRegistry, UnregisteringAModuleTakesItsBindingsAway) {
  Bind(TCustomEdit::StaticClass(), EditorClassOf<TEditEditor>("TEditEditor"));
  // The fixture's destructor repeats this call, when the module has no bindings left.
  UnRegisterModuleEditors(&editorModule);
  EXPECT_EQ(EditorClassFor(TEdit::StaticClass()), "(none)");
}

TEST_F(EditorRegistry, RefusesABindingWithoutClassOrFactory) {
  EXPECT_THROW(Bind(nullptr, EditorClassOf<TEditEditor>("TEditEditor")), EComponentError);
  // This binding has a class and a name but no factory, so it could never make an editor. It is
  // refused at registration and not at first use.
  EXPECT_THROW(Bind(TEdit::StaticClass(), TComponentEditorClass{"Empty", nullptr}),
               EComponentError);
}

// ---------------------------------------------------------------------------------------------
// Editors

TEST(ComponentEditor, HasNoVerbsOfItsOwn) {
  TButton button(nullptr);
  TComponentEditor editor(&button, nullptr);
  EXPECT_EQ(editor.GetVerbCount(), 0);
  EXPECT_EQ(editor.GetVerb(0), "");
}

// Counts the verbs run through the virtual table.
class TOneVerbEditor : public TComponentEditor {
 public:
  // The number of verbs is chosen by the test, so the same class covers an editor with verbs and
  // one without.
  TOneVerbEditor(TComponent* c, int verbs) : TComponentEditor(c, nullptr), verbs_(verbs) {}
  int GetVerbCount() override { return verbs_; }
  void ExecuteVerb(int index) override { executed.push_back(index); }
  std::vector<int> executed;

 private:
  int verbs_;
};

TEST(ComponentEditor, EditRunsTheFirstVerbWhenThereIsOne) {
  TButton button(nullptr);
  TOneVerbEditor withVerbs(&button, 2), withoutVerbs(&button, 0);
  withVerbs.Edit();
  withoutVerbs.Edit();
  // Two verbs are on offer and only index 0 is run; with a count of 0, ExecuteVerb is not called
  // at all.
  EXPECT_EQ(withVerbs.executed, std::vector<int>{0});
  EXPECT_TRUE(withoutVerbs.executed.empty());
}

// Records the properties offered to it and stops after the one at `stopAt`.
class TRecordingEditor : public TDefaultEditor {
 public:
  TRecordingEditor(TComponent* c, int stopAt) : TDefaultEditor(c, nullptr), stopAt_(stopAt) {}
  void EditProperty(const _di_IProperty Prop, bool& Continue) override {
    // The flag must arrive as true at each call, because this editor only ever clears it.
    EXPECT_TRUE(Continue);
    offered.push_back(Prop->GetName());
    // The size less one is the index of the property just recorded. With stopAt 2 the third
    // property ends the run; -1 never matches, as the size is at least 1 here.
    if (static_cast<int>(offered.size()) - 1 == stopAt_) Continue = false;
  }
  std::vector<AnsiString> offered;

 private:
  int stopAt_;
};

std::vector<AnsiString> PublishedNames(TClass cls) {
  std::vector<AnsiString> names;
  for (const TPropInfo* p : cls->Properties()) names.push_back(p->Name);
  return names;
}

TEST(DefaultEditor, EditOffersThePublishedPropertiesInOrderUntilOneStopsIt) {
  TButton button(nullptr);
  const std::vector<AnsiString> all = PublishedNames(TButton::StaticClass());
  // The case that stops at index 2 needs three properties, or the range built below would run past
  // the end.
  ASSERT_GE(all.size(), 3u);
  for (int stopAt : {0, 2, -1}) {
    TRecordingEditor editor(&button, stopAt);
    editor.Edit();
    // Stopping at index 2 means three properties were offered, the stopping one included. A
    // negative value stands for no stop, so all are expected.
    const size_t expected = stopAt < 0 ? all.size() : static_cast<size_t>(stopAt) + 1;
    EXPECT_EQ(editor.offered, std::vector<AnsiString>(all.begin(), all.begin() + expected))
        << "stopping at " << stopAt;
  }
}

TEST(DefaultEditor, ItsOwnEditPropertyChangesNothing) {
  TEdit edit(nullptr);
  edit.SetName("Edit1");
  edit.SetText("text");
  TDefaultEditor editor(&edit, nullptr);
  // Edit passes the properties to the editor's own EditProperty, which must leave their values as
  // they were.
  editor.Edit();
  EXPECT_EQ(edit.GetName(), "Edit1");
  EXPECT_EQ(edit.GetText(), "text");
}

}  // namespace
