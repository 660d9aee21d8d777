/*
 * Checks how WriteToIniComp puts the texts of a component tree into a language file and how
 * ReadFromIniComp applies such a file to a tree. Each test builds a tree in memory, where the
 * owner given to a component decides which section its texts belong to. The fixture then either
 * writes the tree and hands back the bytes, or stores given bytes and reads them into the tree,
 * both through one file in a temporary folder. Most expectations on writing compare the whole
 * file, so the order of sections and keys counts as well as the values.
 */
#include <gtest/gtest.h>

#include "QLexora.h"
#include "TempDir.h"
#include "vcl/DB.h"
#include "vcl/StdCtrls.h"

namespace {

// Creates a component under the given owner and names it. The owner takes charge of it, so the
// tests never delete the result.
template <class T>
T* Make(TComponent* owner, const char* name) {
  auto* c = new T(owner);
  c->SetName(name);
  return c;
}

// A class whose chain holds a class named "TCustomListBox" without being the platform's list
// box; the walks must not take it for one.
class TImpostorListBox : public TComponent {
 public:
  explicit TImpostorListBox(TComponent* owner) : TComponent(owner) {}
  // The class data carries the list box's name and an Items list, but its parent is plain
  // TComponent. A walk that goes by the name alone would therefore find a list to write or replace
  // here.
  static TClass StaticClass() {
    static TClass meta = BuildMetaClass<TImpostorListBox>(
        "TCustomListBox", TComponent::StaticClass(),
        [](TClassBuilder<TImpostorListBox>& c) { c.List("Items", &TImpostorListBox::GetItems); });
    return meta;
  }
  TStrings* GetItems() { return &items; }
  TStringList items;

 protected:
  // Makes objects of this type answer with the class data above, so the walks meet the borrowed
  // name.
  TClass NativeClass() const override { return StaticClass(); }
};

class ComponentWalk : public ::testing::Test {
 protected:
  AnsiString Written(TComponent* root) {
    {
      // The inner block ends the life of the TIniFile before the bytes are read back. Nothing here
      // calls UpdateFile, so the written keys must have reached the disk by then.
      TIniFile file(path);
      WriteToIniComp(root, &file);
    }
    return ReadWholeFile(path);
  }
  void Apply(TComponent* root, const AnsiString& bytes) {
    // The bytes have to be in place before the TIniFile is opened on them.
    WriteWholeFile(path, bytes);
    TIniFile file(path);
    ReadFromIniComp(root, &file);
  }

  TempDir dir;
  // Must stay below dir, since members are initialised in the order of their declaration and this
  // one is made from dir.
  AnsiString path = dir.File("walk.lng");
};

TEST_F(ComponentWalk, WritesTheRootCaptionThenEachNamedComponentInOrder) {
  TForm form(nullptr);
  form.SetName("Form1");
  form.SetCaption("Main window");
  form.SetHint("never written");
  Make<TButton>(&form, "Button1")->SetCaption("OK");
  auto* combo = Make<TComboBox>(&form, "Combo1");
  combo->SetText("Pick");
  combo->GetItems()->SetCommaText("a,\"b c\"");
  auto* memo = Make<TMemo>(&form, "Memo1");
  memo->GetLines()->Add("line one");
  new TLabel(&form);  // unnamed: never written
  // The root gives its caption but not its hint, while its components write a hint even when it is
  // empty. List entries are joined by commas, and one with a blank in it is put in quotes.
  EXPECT_EQ(Written(&form),
            "[Form1]\n"
            "Form1.Caption=Main window\n"
            "Button1.Caption=OK\n"
            "Button1.Hint=\n"
            "Combo1.Text=Pick\n"
            "Combo1.Hint=\n"
            "Combo1.Items=a,\"b c\"\n"
            "Memo1.Hint=\n"
            "Memo1.Lines=\"line one\"\n");
}

// An empty caption of the root is left out, unlike an empty hint of a component, and as nothing
// else is written there is no section line either.
TEST_F(ComponentWalk, AnEmptyRootCaptionAndAComponentWithoutTextsWriteNothing) {
  TForm form(nullptr);
  form.SetName("Form1");
  Make<TMainMenu>(&form, "MainMenu1");
  EXPECT_EQ(Written(&form), "");
}

TEST_F(ComponentWalk, FramesGetSectionsOfTheirOwnAtTheirPlaceInTheOrder) {
  TForm form(nullptr);
  form.SetName("Form1");
  form.SetCaption("Form");
  Make<TLabel>(&form, "Before")->SetCaption("b");
  auto* outer = Make<TFrame>(&form, "Outer");
  Make<TLabel>(outer, "Label1")->SetCaption("Street");
  auto* inner = Make<TFrame>(outer, "Inner");
  Make<TEdit>(inner, "Edit1")->SetText("x");
  Make<TLabel>(outer, "Label2")->SetCaption("City");
  Make<TLabel>(&form, "After")->SetCaption("a");
  // A frame without a name has no section to write to, so the label inside it is skipped although
  // the label has a name.
  auto* unnamed = new TFrame(&form);
  Make<TLabel>(unnamed, "Hidden")->SetCaption("never");
  // After was made later than Outer, yet its keys stand in [Form1] ahead of [Outer], because the
  // keys of one section stay together. The nested frame's section is called by its own name alone,
  // without that of Outer, and neither frame writes a line for itself.
  EXPECT_EQ(Written(&form),
            "[Form1]\n"
            "Form1.Caption=Form\n"
            "Before.Caption=b\n"
            "Before.Hint=\n"
            "After.Caption=a\n"
            "After.Hint=\n"
            "[Outer]\n"
            "Label1.Caption=Street\n"
            "Label1.Hint=\n"
            "Label2.Caption=City\n"
            "Label2.Hint=\n"
            "[Inner]\n"
            "Edit1.Text=x\n"
            "Edit1.Hint=\n");
}

TEST_F(ComponentWalk, ADataModuleRootWritesDisplayLabels) {
  TDataModule data(nullptr);
  data.SetName("Data");
  Make<TStringField>(&data, "CustomerName")->SetDisplayLabel("Customer");
  EXPECT_EQ(Written(&data), "[Data]\nCustomerName.DisplayLabel=Customer\n");
}

// A frame's section does not mention the form it sits on, so both labels are stored as
// Street.Caption under [Address].
TEST_F(ComponentWalk, TwoFramesWithTheSameNameShareOneSectionAndTheLaterWins) {
  TForm one(nullptr), two(nullptr);
  one.SetName("One");
  two.SetName("Two");
  Make<TLabel>(Make<TFrame>(&one, "Address"), "Street")->SetCaption("first");
  Make<TLabel>(Make<TFrame>(&two, "Address"), "Street")->SetCaption("second");
  TIniFile file(path);
  WriteToIniComp(&one, &file);
  WriteToIniComp(&two, &file);
  EXPECT_EQ(file.ReadString("Address", "Street.Caption", ""), "second");
}

TEST_F(ComponentWalk, AClassNamedLikeAListBoxThatIsNotOneKeepsItsList) {
  TForm form(nullptr);
  form.SetName("Form1");
  auto* impostor = new TImpostorListBox(&form);
  impostor->SetName("Fake");
  impostor->items.Add("kept");
  // The form has no caption, so an empty file means that the Items of the impostor were not
  // written.
  EXPECT_EQ(Written(&form), "");
  // Here the key does exist in the file, so only the check of the class keeps the list from being
  // replaced.
  Apply(&form, "[Form1]\nFake.Items=replaced\n");
  EXPECT_EQ(impostor->items.Items(), std::vector<AnsiString>{"kept"});
}

TEST_F(ComponentWalk, AppliesNonEmptyValuesAndLeavesTheRestAlone) {
  TForm form(nullptr);
  form.SetName("Form1");
  form.SetCaption("Main window");
  form.SetHint("old hint");
  auto* button = Make<TButton>(&form, "Button1");
  button->SetCaption("OK");
  button->SetHint("keep me");
  auto* list = Make<TListBox>(&form, "ListBox1");
  list->GetItems()->SetCommaText("one,two");
  auto* other = Make<TListBox>(&form, "ListBox2");
  other->GetItems()->SetCommaText("stays");
  // An empty value means "no translation": the empty Button1.Hint must not wipe the old hint, nor
  // the empty ListBox2.Items the old entries. The form's hint is applied when the file has one,
  // though writing a form never produces it.
  Apply(&form,
        "[Form1]\n"
        "Form1.Caption=Hauptfenster\n"
        "Form1.Hint=Hinweis\n"
        "Button1.Caption=Gut\n"
        "Button1.Hint=\n"
        "ListBox1.Items=Rot,\"Dunkel blau\"\n"
        "ListBox2.Items=\n");
  EXPECT_EQ(form.GetCaption(), "Hauptfenster");
  EXPECT_EQ(form.GetHint(), "Hinweis");
  EXPECT_EQ(button->GetCaption(), "Gut");
  EXPECT_EQ(button->GetHint(), "keep me");
  EXPECT_EQ(list->GetItems()->Items(), (std::vector<AnsiString>{"Rot", "Dunkel blau"}));
  EXPECT_EQ(other->GetItems()->Items(), std::vector<AnsiString>{"stays"});
}

// Frame1.Hint stands in both sections, and the value from the form's section is the one left at
// the end. Label1 has a key in the frame's section only and still gets it.
TEST_F(ComponentWalk, AFrameIsAppliedFromItsSectionThenItsKeysInTheOwnersSectionWin) {
  TForm form(nullptr);
  form.SetName("Form1");
  auto* frame = Make<TFrame>(&form, "Frame1");
  auto* label = Make<TLabel>(frame, "Label1");
  Apply(&form,
        "[Frame1]\n"
        "Frame1.Hint=from own section\n"
        "Label1.Caption=Strasse\n"
        "[Form1]\n"
        "Frame1.Hint=from the form\n");
  EXPECT_EQ(label->GetCaption(), "Strasse");
  EXPECT_EQ(frame->GetHint(), "from the form");
}

TEST_F(ComponentWalk, WithoutARootSectionOnlyFrameSectionsApply) {
  TForm form(nullptr);
  form.SetName("Form1");
  form.SetCaption("unchanged");
  auto* label = Make<TLabel>(Make<TFrame>(&form, "Frame1"), "Label1");
  // Form1.Caption is the right key in the wrong section, so it must not be found.
  Apply(&form, "[Frame1]\nLabel1.Caption=set\n[Other]\nForm1.Caption=not mine\n");
  EXPECT_EQ(form.GetCaption(), "unchanged");
  EXPECT_EQ(label->GetCaption(), "set");
}

// A key is the component's name, a dot and the property, so an empty name leaves ".Caption", which
// all unnamed components with a caption share. Writing skips such components.
TEST_F(ComponentWalk, UnnamedComponentsAreLookedUpUnderKeysStartingWithTheDot) {
  TForm form(nullptr);
  form.SetName("Form1");
  auto* a = new TLabel(&form);
  auto* b = new TButton(&form);
  auto* named = Make<TLabel>(&form, "Named");
  named->SetCaption("mine");
  Apply(&form, "[Form1]\n.Caption=shared\n");
  EXPECT_EQ(a->GetCaption(), "shared");
  EXPECT_EQ(b->GetCaption(), "shared");
  EXPECT_EQ(named->GetCaption(), "mine");
}

TEST_F(ComponentWalk, MemoLinesAreReplacedAndABlankOutsideQuotesSplitsALine) {
  TForm form(nullptr);
  form.SetName("Form1");
  auto* memo = Make<TMemo>(&form, "Memo1");
  memo->GetLines()->SetCommaText("a,b,c");
  auto* combo = Make<TComboBox>(&form, "Combo1");
  Apply(&form,
        "[Form1]\nMemo1.Lines=two words,\"kept together\"\nCombo1.Text=t\nCombo1.Items=x,y\n");
  // The blank between "two" and "words" separates entries just as the comma does, which makes
  // three lines out of two values; the former a, b and c are gone.
  EXPECT_EQ(memo->GetLines()->Items(), (std::vector<AnsiString>{"two", "words", "kept together"}));
  EXPECT_EQ(combo->GetText(), "t");
  EXPECT_EQ(combo->GetItems()->Items(), (std::vector<AnsiString>{"x", "y"}));
}

TEST_F(ComponentWalk, ASavedTreeLoadsBackIntoTheSameTextsAndApplyingTwiceChangesNothingMore) {
  TForm source(nullptr), target(nullptr);
  // Both trees are made in the same order, as the casts below pick components by position: 0 is
  // the button, 1 the frame with the list in it.
  for (TForm* f : {&source, &target}) {
    f->SetName("Form1");
    Make<TButton>(f, "Button1");
    Make<TListBox>(Make<TFrame>(f, "Frame1"), "List1");
  }
  source.SetCaption("Caption with = and ; and \"quotes\"");
  static_cast<TButton*>(source.Components(0))->SetCaption("  padded  ");
  auto* sourceList = static_cast<TListBox*>(source.Components(1)->Components(0));
  // Read as comma text, this gives three entries: a,b with its comma, "q" with its quotes, and
  // plain.
  sourceList->GetItems()->SetCommaText("\"a,b\",\"\"\"q\"\"\",plain");
  Written(&source);
  // The second pass would show a list that is added to instead of replaced.
  for (int pass = 0; pass < 2; ++pass) {
    TIniFile file(path);
    ReadFromIniComp(&target, &file);
  }
  EXPECT_EQ(target.GetCaption(), source.GetCaption());
  EXPECT_EQ(static_cast<TButton*>(target.Components(0))->GetCaption(), "  padded  ");
  auto* targetList = static_cast<TListBox*>(target.Components(1)->Components(0));
  EXPECT_EQ(targetList->GetItems()->Items(), sourceList->GetItems()->Items());
}

}  // namespace
