/*
 * Drives the text form of component trees in both directions: text is read into live components
 * that are probed or written back, and trees built in code are written and compared with exact
 * text. A recorder component logs its construction, setter calls and Loaded into one shared list,
 * which is how the tests see the order of a restoration. Good and bad inputs are tables, each
 * walked by one test. The fixture empties the log before a test and requires that no recorder
 * outlives it. The last tests go through files, with substitute file operations for failures and
 * false sizes.
 */
#include "vcl/StoredForms.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "SizeLyingFileOps.h"
#include "TempDir.h"
#include "ThrownMessage.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/DB.h"
#include "vcl/FileSystem.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

// Every construction, setter call and Loaded of the recorders, in call order.
std::vector<std::string>& Calls() {
  // One list for the whole process, built on first use. Entries of an earlier test would stay in
  // it, so the fixture clears it in SetUp.
  static std::vector<std::string> calls;
  return calls;
}

// Raised by the constructor and lowered by the destructor, so anything but zero after a test means
// that a recorder leaked.
int liveRecorders = 0;

// A non-visual component with one property of every kind that records what happens to it.
// Published, in this order: Directory, Language, Languages, Notes, Level (default 3), Active
// (default true), MenuItem.
class TFormRecorder : public TComponent {
  LEXORA_CLASS(TFormRecorder)
 public:
  // The entry carries no component name because the name is only set after construction; the
  // entries made by Record do carry it.
  explicit TFormRecorder(TComponent* owner) : TComponent(owner) {
    ++liveRecorders;
    Calls().push_back("new TFormRecorder");
  }
  ~TFormRecorder() override { --liveRecorders; }

  const AnsiString& GetDirectory() const { return directory_; }
  // The value 'fail' throws after the call is logged and before the value is stored. It stands for
  // a component that refuses a property in the middle of a restoration.
  void SetDirectory(const AnsiString& v) {
    Record("Directory");
    if (v == "fail") throw EInOutError("fail: cannot scan");
    directory_ = v;
  }
  // A getter with a side effect: it notes whether csWriting was set when it was last called, which
  // lets a test look into the moment of writing. The flag is mutable because the getter is const.
  const AnsiString& GetLanguage() const {
    languageReadWhileWriting = ComponentState().Contains(csWriting);
    return language_;
  }
  void SetLanguage(const AnsiString& v) {
    Record("Language");
    language_ = v;
  }
  TStrings* GetLanguages() const { return languages_.get(); }
  // The recorder's own list object stays in place and takes its content from v; the pointer v
  // itself is not kept.
  void SetLanguages(TStrings* v) {
    Record("Languages");
    languages_->Assign(v);
  }
  TStrings* GetNotes() const { return notes_.get(); }  // changed in place: no setter
  int GetLevel() const { return level_; }
  void SetLevel(int v) {
    Record("Level");
    level_ = v;
  }
  bool GetActive() const { return active_; }
  void SetActive(bool v) {
    Record("Active");
    active_ = v;
  }
  TMenuItem* GetMenuItem() const { return menuItem_; }
  void SetMenuItem(TMenuItem* v) {
    Record("MenuItem");
    menuItem_ = v;
  }

  // The state is copied before the inherited Loaded runs, so that the copy shows the state in
  // which the hook was entered and not the one it leaves behind.
  void Loaded() override {
    Record("Loaded");
    stateInLoaded = ComponentState();
    TComponent::Loaded();
    // With this directory the hook destroys other components: it clears the items below the
    // referenced menu item, which may still be waiting for their own Loaded.
    if (directory_ == "rebuild menu" && menuItem_) menuItem_->Clear();
  }

  // Copies taken during the restoration, because these states are over by the time a test gets
  // hold of the component.
  TComponentState stateAtFirstSetter;
  TComponentState stateInLoaded;
  bool rootOwnedByApplicationAtFirstSetter = false;
  mutable bool languageReadWhileWriting = false;

 private:
  // The first call, whether from a setter or from Loaded, takes the snapshots; later calls only
  // add to the log. A call to SetLevel on Recorder1 is logged as "Recorder1.Level".
  void Record(const char* what) {
    if (!recordedOnce_) {
      recordedOnce_ = true;
      stateAtFirstSetter = ComponentState();
      // The owner is the form itself only for a recorder placed outside a frame. Inside an inline
      // frame the owner is the frame, and the flag below would then be about the frame.
      TComponent* root = GetOwner();
      rootOwnedByApplicationAtFirstSetter =
          root && root->GetOwner() == Application && root->GetComponentIndex() >= 0;
    }
    Calls().push_back(GetName() + "." + what);
  }

  AnsiString directory_, language_;
  std::unique_ptr<TStrings> languages_ = std::make_unique<TStringList>();
  std::unique_ptr<TStrings> notes_ = std::make_unique<TStringList>();
  // The starting values of level_ and active_ must agree with the defaults given in the
  // registration below. The writer leaves out a property that has its default, so a restored
  // component relies on the constructor for that value.
  int level_ = 3;
  bool active_ = true;
  TMenuItem* menuItem_ = nullptr;
  bool recordedOnce_ = false;
};

// The order of this chain is the published order, which both the assignments of a restoration and
// the lines of the written text follow. Notes has no write accessor, so its list is filled in
// place. The trailing 3 and true are the defaults at which Level and Active are left out of the
// text.
LEXORA_DEFINE_CLASS(
    TFormRecorder, TComponent,
    c.String("Directory", &TFormRecorder::GetDirectory, &TFormRecorder::SetDirectory)
        .String("Language", &TFormRecorder::GetLanguage, &TFormRecorder::SetLanguage)
        .List("Languages", &TFormRecorder::GetLanguages, &TFormRecorder::SetLanguages)
        .List("Notes", &TFormRecorder::GetNotes)
        .Integer("Level", &TFormRecorder::GetLevel, &TFormRecorder::SetLevel, 3)
        .Boolean("Active", &TFormRecorder::GetActive, &TFormRecorder::SetActive, true)
        .Reference<TMenuItem>("MenuItem", &TFormRecorder::GetMenuItem,
                              &TFormRecorder::SetMenuItem));

// Climbs from the folder of this source file to its parent and then descends into fixtures/forms.
// It relies on the path the compiler put into __FILE__, so the source tree must be reachable when
// the test runs.
std::string FixturePath(const std::string& name) {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "forms" / name)
      .string();
}

std::string Fixture(const std::string& name) {
  return ReadWholeFile(FixturePath(name));
}

// Passes no owner, so the returned pointer alone is responsible for destroying the tree. Errors
// from this helper name "test.form" as their file.
std::unique_ptr<TComponent> Read(std::string_view text, const TReadOptions& options = {}) {
  return std::unique_ptr<TComponent>(ReadComponentFromText(text, "test.form", nullptr, options));
}

// A component as the probes show it: its dotted path of names below the root, "(root)" for the
// root and "(none)" for null.
std::string PathOf(const TComponent* component, const TComponent* root) {
  if (!component) return "(none)";
  if (component == root) return "(root)";
  std::string path = component->GetName();
  // Puts each owner's name in front until the root is reached: Item2 owned by Frame1 gives
  // "Frame1.Item2". For a component outside the root's tree the walk ends at the component without
  // an owner, whose name then starts the path.
  for (const TComponent* c = component->GetOwner(); c && c != root; c = c->GetOwner())
    path = c->GetName() + "." + path;
  return path;
}

// Walks from cls to the topmost ancestor and joins the names with single spaces, so a probe can
// compare the whole ancestry as one text.
std::string ClassChain(TClass cls) {
  std::string chain = cls->ClassName();
  for (TClass c = cls->ClassParent(); c; c = c->ClassParent()) chain += " " + c->ClassName();
  return chain;
}

std::string PublishedValue(TComponent* component, const TComponent* root, const TPropInfo& p) {
  switch (p.Kind) {
    case TPropKind::String:
      return p.GetString(*component);
    case TPropKind::Integer:
      return std::to_string(p.GetInteger(*component));
    // Booleans are read through the integer accessor and shown with the words the stored text
    // uses.
    case TPropKind::Boolean:
      return p.GetInteger(*component) ? "True" : "False";
    case TPropKind::StringList: {
      std::string joined;
      // The bar is added only once joined holds something. The items 'Red', 'Dark blue' and ''
      // therefore give "Red|Dark blue|", while an empty item at the front leaves no trace, and a
      // list of one empty item looks like an empty list.
      for (const AnsiString& item : p.GetList(*component)->Items())
        joined += (joined.empty() ? "" : "|") + item;
      return joined;
    }
    case TPropKind::Component:
      return PathOf(p.GetComponent(*component), root);
    case TPropKind::Event:
      break;
  }
  return "(event)";
}

// What "<component path>/<what>" shows of the restored form: a published property, or Owner,
// Parent (the parent component), Class (the class chain) or Inline.
std::string Probe(TComponent* root, const std::string& key) {
  // The key must contain a slash. The part before it is followed one dot at a time through owned
  // components, so "Frame1.Label1/Caption" finds Frame1 in the root and Label1 in Frame1. Visual
  // nesting plays no part: a button inside a panel is still found directly below the form. An
  // empty path, as in "/Caption", stands for the root.
  size_t slash = key.find('/');
  TComponent* component = root;
  std::string_view path = std::string_view(key).substr(0, slash);
  while (component && !path.empty()) {
    size_t dot = path.find('.');
    component = component->FindComponent(path.substr(0, dot));
    // After the last name there is no dot, and the rest is set to empty, which ends the loop.
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  // Failed lookups come back as bracketed text instead of a null or an exception, so a wrong key
  // appears as an ordinary mismatch in the test output.
  if (!component) return "(missing)";
  std::string what = key.substr(slash + 1);
  if (what == "Owner") return PathOf(component->GetOwner(), root);
  if (what == "Parent") return PathOf(component->GetParentComponent(), root);
  if (what == "Class") return ClassChain(component->ClassType());
  if (what == "Inline") return component->ComponentState().Contains(csInline) ? "True" : "False";
  const TPropInfo* p = GetPropInfo(component, what);
  return p ? PublishedValue(component, root, *p) : "(no property)";
}

// TearDown runs after the locals of the test body are gone, so the count is zero only if the forms
// of that test were destroyed together with their recorders.
class StoredFormTest : public ::testing::Test {
 protected:
  void SetUp() override { Calls().clear(); }
  void TearDown() override { EXPECT_EQ(liveRecorders, 0); }
};

// ---------------------------------------------------------------------------------------------
// Reading

struct GoodInput {
  const char* what;
  const char* text;
  // Pairs of a key for Probe and the text it must return.
  std::vector<std::pair<std::string, std::string>> probes;
};

// Some rows rest on small rules of the syntax. #66 is a decimal code and #$41 a hexadecimal one,
// so together they give "AB". In a list, 'Dark' + ' blue' is one item, while strings without a
// plus between them are separate items. A second assignment to Notes replaces 'old' instead of
// adding to it. A reference inside a frame may name a component of the form, as Item1 does, but
// one from the form into a frame needs the dotted path Frame1.Item2.
const GoodInput kGoodInputs[] = {
    {"strings with doubled quotes, character codes and joins across lines",
     R"(object Form1: TForm
  Caption = 'It''s'#32'here'
  Hint = 'line one'#10 +
    'line two' + #$41#66 + 'Grüße'
end
)",
     {{"/Caption", "It's here"}, {"/Hint", "line one\nline twoABGrüße"}}},
    {"integers and booleans",
     R"(object Form1: TForm
  Left = -12
  Top = 40
  Visible = False
  object CheckBox1: TCheckBox
    Checked = True
  end
end
)",
     {{"/Left", "-12"}, {"/Top", "40"}, {"/Visible", "False"}, {"CheckBox1/Checked", "True"}}},
    {"lists through the write accessor and in place, replacing what was there",
     R"(object Form1: TForm
  object ListBox1: TListBox
    Items.Strings = ('Red' 'Dark' + ' blue' '')
  end
  object Recorder1: TFormRecorder
    Notes.Strings = ('old')
    Notes.Strings = (
      'first'
      'second')
    Languages.Strings = ()
  end
end
)",
     {{"ListBox1/Items", "Red|Dark blue|"},
      {"Recorder1/Notes", "first|second"},
      {"Recorder1/Languages", ""}}},
    {"references resolved once the whole form is read",
     R"(object Form1: TForm
  object Recorder1: TFormRecorder
    MenuItem = Languages1
  end
  object MainMenu1: TMainMenu
    object Languages1: TMenuItem
      Caption = '&Language'
    end
  end
end
)",
     {{"Recorder1/MenuItem", "Languages1"},
      {"Languages1/Caption", "&Language"},
      {"Languages1/Parent", "MainMenu1"}}},
    {"nested objects with their parent components",
     R"(object Form1: TForm
  object Panel1: TPanel
    object GroupBox1: TGroupBox
      object Button1: TButton
      end
    end
  end
  object Label1: TLabel
  end
  object Field1: TStringField
  end
  object MainMenu1: TMainMenu
    object File1: TMenuItem
      object Open1: TMenuItem
      end
    end
  end
  object Loose1: TMenuItem
  end
end
)",
     {{"Button1/Parent", "GroupBox1"},
      {"Button1/Owner", "(root)"},
      {"GroupBox1/Parent", "Panel1"},
      {"Panel1/Parent", "(root)"},
      {"Label1/Parent", "(root)"},
      {"Field1/Parent", "(none)"},
      {"MainMenu1/Parent", "(none)"},
      {"File1/Parent", "MainMenu1"},
      {"Open1/Parent", "File1"},
      {"Loose1/Parent", "(none)"}}},
    {"inline frames owning their contents, with references in and out",
     R"(object Form1: TForm
  object Panel1: TPanel
    inline Frame1: TStoredAddressFrame
      Hint = 'address'
      object Label1: TLabel
        Caption = 'Street'
      end
      object Recorder1: TFormRecorder
        MenuItem = Item1
      end
      object Item2: TMenuItem
      end
    end
  end
  object Item1: TMenuItem
  end
  object Recorder2: TFormRecorder
    MenuItem = Frame1.Item2
  end
end
)",
     {{"Frame1/Owner", "(root)"},
      {"Frame1/Parent", "Panel1"},
      {"Frame1/Inline", "True"},
      {"Frame1/Hint", "address"},
      {"Frame1/Class",
       "TStoredAddressFrame TFrame TCustomFrame TScrollingWinControl TWinControl TControl "
       "TComponent TPersistent TObject"},
      {"Frame1.Label1/Owner", "Frame1"},
      {"Frame1.Label1/Parent", "Frame1"},
      {"Frame1.Label1/Caption", "Street"},
      {"Frame1.Recorder1/MenuItem", "Item1"},
      {"Recorder2/MenuItem", "Frame1.Item2"}}},
    {"an unregistered root class derived from TForm",
     R"(object MainForm1: TStoredMainForm
  Caption = 'Main'
end
)",
     {{"/Class",
       "TStoredMainForm TForm TCustomForm TScrollingWinControl TWinControl TControl TComponent "
       "TPersistent TObject"},
      {"/Caption", "Main"}}},
    {"keywords, class names, property names and booleans in any letter case",
     "OBJECT Form1: tform\n  caption = 'x'\n  Visible = FALSE\n  Object Button1: TBUTTON\n"
     "  END\nEnd\n",
     {{"/Caption", "x"}, {"/Visible", "False"}, {"Button1/Parent", "(root)"}}},
};

TEST_F(StoredFormTest, ReadingRestoresEveryKindOfValueNestingAndFrame) {
  for (const GoodInput& input : kGoodInputs) {
    SCOPED_TRACE(input.what);
    std::unique_ptr<TComponent> form;
    // A row that cannot be read ends the test, since the probes need a form. A wrong value does
    // not, so the remaining probes and rows still report.
    ASSERT_NO_THROW(form = Read(input.text));
    for (const auto& [key, expected] : input.probes)
      EXPECT_EQ(Probe(form.get(), key), expected) << key;
  }
}

struct BadInput {
  const char* what;
  const char* text;
  // File and line as the reader puts them in front of the message; the test adds the colon and the
  // space.
  const char* location;
  const char* message;  // the part after the location, or a part of it naming the word
};

// The expected line is that of the offending word, which is not always where the reader notices
// the trouble. A missing end is reported at the line opening the object, here 1. A plus without a
// string is reported at the next word, one line further down. References are resolved only after
// the whole form is read, yet they are reported at the line of their property. In the row with the
// duplicate name, the two names differ only in letter case, so names are compared without regard
// to it.
const BadInput kBadInputs[] = {
    {"unknown class", "object Form1: TForm\n  object Thing1: TNoSuchWidget\n  end\nend\n",
     "bad.form:2", "unknown class 'TNoSuchWidget'"},
    {"class that is no component", "object Form1: TForm\n  object List1: TStringList\n  end\nend\n",
     "bad.form:2", "class 'TStringList' cannot be created"},
    {"unknown property",
     "object Form1: TForm\n  object Button1: TButton\n    Captoin = 'OK'\n  end\nend\n",
     "bad.form:3", "unknown property 'Captoin' of class TButton"},
    {"missing '='", "object Form1: TForm\n  Caption 'x'\nend\n", "bad.form:2",
     "expected '=' after 'Caption', found 'x'"},
    {"missing end", "object Form1: TForm\n  object Button1: TButton\n  end\n", "bad.form:1",
     "missing 'end' of object 'Form1'"},
    {"unterminated string", "object Form1: TForm\n  Caption = 'Main window\nend\n", "bad.form:2",
     "unterminated string 'Main window"},
    {"string for an integer", "object Form1: TForm\n  Left = 'ten'\nend\n", "bad.form:2",
     "property 'Left' of class TForm expects an integer"},
    {"integer for a boolean", "object Form1: TForm\n  Visible = 1\nend\n", "bad.form:2",
     "property 'Visible' of class TForm expects True or False"},
    {"list without .Strings",
     "object Form1: TForm\n  object ListBox1: TListBox\n    Items = ('a')\n  end\nend\n",
     "bad.form:3", "property 'Items' of class TListBox expects a list of strings"},
    {"integer out of range", "object Form1: TForm\n  Left = 99999999999\nend\n", "bad.form:2",
     "integer out of range '99999999999'"},
    {"character code out of range", "object Form1: TForm\n  Caption = 'a'#256\nend\n", "bad.form:2",
     "character code out of range '#256'"},
    {"unexpected character", "object Form1: TForm\n  Left = 10;\nend\n", "bad.form:2",
     "unexpected character ';'"},
    {"'+' without a string", "object Form1: TForm\n  Caption = 'a' +\n  Left = 1\nend\n",
     "bad.form:3", "expected a string after '+', found 'Left'"},
    {"property after nested objects",
     "object Form1: TForm\n  object Button1: TButton\n  end\n  Caption = 'late'\nend\n",
     "bad.form:4", "property 'Caption' must come before the nested objects"},
    {"text after the root's end", "object Form1: TForm\nend\nobject Form2: TForm\nend\n",
     "bad.form:3", "expected end of file, found 'object'"},
    {"event handler",
     "object Form1: TForm\n  object Open1: TMenuItem\n    OnClick = Open1Click\n  end\nend\n",
     "bad.form:3",
     "property 'OnClick' of class TMenuItem is an event; event handlers cannot be restored"},
    {"inline of a class that is no frame",
     "object Form1: TForm\n  inline Panel1: TPanel\n  end\nend\n", "bad.form:2",
     "class 'TPanel' of inline 'Panel1' is not a frame"},
    {"missing reference",
     "object Form1: TForm\n  object Recorder1: TFormRecorder\n    MenuItem = Nowhere1\n"
     "  end\nend\n",
     "bad.form:3", "unknown component 'Nowhere1' in property 'MenuItem' of class TFormRecorder"},
    {"reference of the wrong class",
     "object Form1: TForm\n  object ListBox1: TListBox\n  end\n"
     "  object Recorder1: TFormRecorder\n    MenuItem = ListBox1\n  end\nend\n",
     "bad.form:5",
     "component 'ListBox1' of class TListBox does not fit property 'MenuItem', which needs a "
     "TMenuItem"},
    {"duplicate name",
     "object Form1: TForm\n  object Button1: TButton\n  end\n  object button1: TButton\n"
     "  end\nend\n",
     "bad.form:4", "button1"},
    {"control inside a control that holds none",
     "object Form1: TForm\n  object Label1: TLabel\n    object Button1: TButton\n    end\n"
     "  end\nend\n",
     "bad.form:3", "Button1"},
};

TEST_F(StoredFormTest, ReadingRejectsMalformedFormsNamingFileLineAndWordAndKeepsNothing) {
  for (const BadInput& input : kBadInputs) {
    SCOPED_TRACE(input.what);
    // A real owner instead of null: a partial form left behind by the failed read would show in
    // its component count.
    TComponent owner(nullptr);
    const std::string message =
        ThrownMessage<EReadError>([&] { ReadComponentFromText(input.text, "bad.form", &owner); });
    std::string prefix = std::string(input.location) + ": ";
    // The location has to stand at the very start of the message, whereas the text checked next
    // may appear anywhere in it.
    EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
    EXPECT_NE(message.find(input.message), std::string::npos) << message;
    EXPECT_EQ(owner.ComponentCount(), 0);
    // Checked after each row and not just in TearDown, so that a leaked recorder is tied to the
    // input that caused it.
    EXPECT_EQ(liveRecorders, 0);
  }
}

TEST_F(StoredFormTest, ReadingRefusesObjectsNestedDeeperThanTheLimit) {
  auto nested = [](int depth) {
    std::string text;
    for (int i = 1; i <= depth; ++i) text += "object Panel" + std::to_string(i) + ": TPanel\n";
    for (int i = 1; i <= depth; ++i) text += "end\n";
    return text;
  };
  // The root counts as the first level, so 256 levels are the root and 255 panels below it.
  EXPECT_NO_THROW(Read(nested(256)));
  EXPECT_EQ(ThrownMessage<EReadError>([&] { Read(nested(257)); }),
            "test.form:257: object 'Panel257' is nested deeper than 256 levels");
}

TEST_F(StoredFormTest, ExceptionsOfAComponentPassThroughAfterTheApplicationLostThePartialForm) {
  // Application is shared by the tests and may already own components, so the count is compared
  // with the one from before the read and not with zero.
  int formsBefore = Application->ComponentCount();
  const char* text =
      "object StoredFailingForm1: TForm\n  object Recorder1: TFormRecorder\n"
      "    Directory = 'fail'\n  end\nend\n";
  // The setter's exception must arrive with its own type, not turned into the reader's EReadError.
  EXPECT_THROW(ReadComponentFromText(text, "fail.form", Application), EInOutError);
  EXPECT_EQ(Application->ComponentCount(), formsBefore);
  EXPECT_EQ(Application->FindComponent("StoredFailingForm1"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Restoration order

TEST_F(StoredFormTest, RestorationConstructsThenAssignsInPublishedOrderThenReferencesThenLoaded) {
  // The text names the properties of Recorder1 in an order far from the published one and puts its
  // reference first, so the expected order cannot come from the text. Item1 stands last, which
  // makes both references point ahead.
  auto form = Read(R"(object Form1: TForm
  object Recorder1: TFormRecorder
    MenuItem = Item1
    Level = 4
    Language = 'german.lng'
    Directory = 'lang/'
  end
  object Recorder2: TFormRecorder
    Active = False
    Directory = 'other/'
    MenuItem = Item1
  end
  object Item1: TMenuItem
  end
end
)");
  // Recorder1 gets its plain values before Recorder2 is even constructed: construction and
  // assignment go object by object. References wait until every object exists, and the Loaded
  // calls wait until the references are set, so a Loaded hook can rely on both.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "new TFormRecorder", "Recorder1.Directory", "Recorder1.Language",
                         "Recorder1.Level", "new TFormRecorder", "Recorder2.Directory",
                         "Recorder2.Active", "Recorder1.MenuItem", "Recorder2.MenuItem",
                         "Recorder1.Loaded", "Recorder2.Loaded"}));
}

TEST_F(StoredFormTest, SettersRunWhileLoadingAndReadingAndLoadedRunsOnceReadingIsOver) {
  auto form = Read(
      "object Form1: TForm\n  object Recorder1: TFormRecorder\n    Level = 1\n  end\n"
      "  object Button1: TButton\n  end\nend\n");
  auto* recorder = static_cast<TFormRecorder*>(form->FindComponent("Recorder1"));
  EXPECT_TRUE(recorder->stateAtFirstSetter.Contains(csLoading));
  EXPECT_TRUE(recorder->stateAtFirstSetter.Contains(csReading));
  // The two flags end at different times: csReading is gone before the Loaded hooks run, while
  // csLoading is still set when a hook is entered.
  EXPECT_TRUE(recorder->stateInLoaded.Contains(csLoading));
  EXPECT_FALSE(recorder->stateInLoaded.Contains(csReading));
  // The root, the recorder and an ordinary control are all looked at, since a flag could be left
  // on any of them.
  std::vector<TComponent*> all = {form.get(), recorder, form->FindComponent("Button1")};
  for (TComponent* c : all) {
    SCOPED_TRACE(c->ClassName());
    EXPECT_FALSE(c->ComponentState().Contains(csLoading));
    EXPECT_FALSE(c->ComponentState().Contains(csReading));
  }
}

// Recorder1 stands first, so its hook clears Languages1 while English1 and German1 are still due
// for their own Loaded. A reader that kept plain pointers to them would then call into destroyed
// objects.
TEST_F(StoredFormTest, ALoadedHookMayDestroyComponentsThatAreStillToBeLoaded) {
  auto form = Read(R"(object Form1: TForm
  object Recorder1: TFormRecorder
    Directory = 'rebuild menu'
    MenuItem = Languages1
  end
  object MainMenu1: TMainMenu
    object Languages1: TMenuItem
      object English1: TMenuItem
      end
      object German1: TMenuItem
      end
    end
  end
end
)");
  auto* languages = static_cast<TMenuItem*>(form->FindComponent("Languages1"));
  EXPECT_EQ(languages->Count(), 0);
  EXPECT_EQ(form->FindComponent("English1"), nullptr);
  // Languages1 itself survives the clearing and must still get its own Loaded, which the dropped
  // flag shows.
  EXPECT_FALSE(languages->ComponentState().Contains(csLoading));
}

TEST_F(StoredFormTest, DesigningMarksTheFormBeforeAnyPropertyIsAssigned) {
  for (bool designing : {false, true}) {
    SCOPED_TRACE(designing);
    auto form = Read(
        "object Form1: TForm\n  object Recorder1: TFormRecorder\n"
        "    Directory = 'lang/'\n  end\nend\n",
        TReadOptions{designing});
    auto* recorder = static_cast<TFormRecorder*>(form->FindComponent("Recorder1"));
    // The snapshot from the first setter shows that the flag was set before any value arrived;
    // looking at the finished form alone could not tell. Running with false as well shows that the
    // flag follows the option.
    EXPECT_EQ(recorder->stateAtFirstSetter.Contains(csDesigning), designing);
    EXPECT_EQ(form->ComponentState().Contains(csDesigning), designing);
  }
}

TEST_F(StoredFormTest, AFormReadIntoTheApplicationIsAlreadyItsFormWhileBeingRestored) {
  // Application owns the form, but the unique_ptr destroys it at the end of the test, so the
  // recorder count is back at zero for TearDown.
  std::unique_ptr<TComponent> form(
      ReadComponentFromText("object StoredAppForm1: TForm\n  object Recorder1: TFormRecorder\n"
                            "    Directory = 'lang/'\n  end\nend\n",
                            "app.form", Application));
  auto* recorder = static_cast<TFormRecorder*>(form->FindComponent("Recorder1"));
  // Taken at the first setter, so this shows that the root entered Application's list before its
  // contents were restored, and not merely by the end.
  EXPECT_TRUE(recorder->rootOwnedByApplicationAtFirstSetter);
  EXPECT_EQ(Application->FindComponent("StoredAppForm1"), form.get());
}

// ---------------------------------------------------------------------------------------------
// Writing

const char* const kFixtures[] = {"main.form", "nesting.form", "frames.form", "datamodule.form"};

// The comparison is byte for byte, so the fixtures have to be kept in the writer's own layout and
// property order, without properties that are at their defaults.
TEST_F(StoredFormTest, AStoredFormReadAndWrittenAgainComesBackTheSame) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    std::string text = Fixture(name);
    ASSERT_FALSE(text.empty());
    auto form = Read(text);
    EXPECT_EQ(WriteComponentToText(form.get()), text);
  }
}

// A menu's top item belongs to the menu itself: writing it as an object of its own would add
// one more item level on every read and write.
TEST_F(StoredFormTest, AMenuAsTheRootWritesOnlyItsItemsAndReadsBackStably) {
  for (const char* text : {"object Menu1: TMainMenu\nend\n",
                           "object Menu1: TPopupMenu\n  object File1: TMenuItem\n"
                           "    Caption = '&File'\n    object Open1: TMenuItem\n"
                           "    end\n  end\nend\n"}) {
    SCOPED_TRACE(text);
    auto menu = Read(text);
    const AnsiString written = WriteComponentToText(menu.get());
    EXPECT_EQ(written, text);
    // A second round starting from the written text. The temporary that Read returns lives until
    // the end of the full expression, so the pointer taken from it is valid during the write.
    EXPECT_EQ(WriteComponentToText(Read(written).get()), text);
  }
}

TEST_F(StoredFormTest, WritingNestsByParentInOwnershipOrderAndSkipsDefaults) {
  // Declared before the form and so destroyed after it: Recorder2 below keeps a pointer to this
  // item for as long as the form lives.
  TMenuItem outside(nullptr);
  outside.SetName("Outside1");
  TForm form(nullptr);
  form.SetName("Form1");
  (new TStringField(&form))->SetName("Field1");
  // The button is created before its panel, yet it is written inside it: the parent decides the
  // nesting, and the order of creation only ranks the children of one parent. The components made
  // with new are freed by their owners.
  auto* button = new TButton(&form);
  button->SetName("Button1");
  button->SetCaption("OK");
  // Set after the caption but expected before it, because the published order counts and not the
  // order of these calls.
  button->SetVisible(false);
  auto* panel = new TPanel(&form);
  panel->SetName("Panel1");
  button->SetParent(panel);
  auto* label = new TLabel(&form);
  label->SetName("Label1");
  label->SetParent(&form);
  // The tab cannot stand inside quotes and each quote has to be doubled, so this comes out as
  // 'Tab'#9'here ''x'''.
  label->SetCaption("Tab\there 'x'");
  auto* frame = new TFrame(&form);
  frame->SetName("Frame1");
  frame->SetParent(panel);
  // Owned by the frame and not by the form, so it is written within the frame, and a reference
  // from the form has to call it Frame1.Item1.
  auto* item = new TMenuItem(frame);
  item->SetName("Item1");
  auto* inner = new TFormRecorder(&form);
  inner->SetName("Recorder1");
  inner->SetMenuItem(item);
  inner->SetLevel(7);
  inner->GetLanguages()->Add("en");
  // An empty item is still an item and must be written as '', or the list would come back one
  // shorter.
  inner->GetLanguages()->Add("");
  auto* away = new TFormRecorder(&form);
  away->SetName("Recorder2");
  // The target lies outside the form's tree, so no path below the root can name it. The property
  // is left out and Recorder2 is written as a bare object.
  away->SetMenuItem(&outside);
  auto* unwritten = new TMenuItem(panel);  // owned by a panel, so not part of the stored form
  unwritten->SetName("Unwritten1");
  auto* hidden = new TFormRecorder(&form);
  hidden->SetName("Recorder3");
  // The target is reachable through its owner but is not written itself. A line naming it would
  // make the text unreadable, since reading rejects a reference to an unknown component.
  hidden->SetMenuItem(unwritten);
  EXPECT_EQ(WriteComponentToText(&form), R"(object Form1: TForm
  object Field1: TStringField
  end
  object Panel1: TPanel
    object Button1: TButton
      Visible = False
      Caption = 'OK'
    end
    inline Frame1: TFrame
      object Item1: TMenuItem
      end
    end
  end
  object Label1: TLabel
    Caption = 'Tab'#9'here ''x'''
  end
  object Recorder1: TFormRecorder
    Languages.Strings = (
      'en'
      '')
    Level = 7
    MenuItem = Frame1.Item1
  end
  object Recorder2: TFormRecorder
  end
  object Recorder3: TFormRecorder
  end
end
)");
}

TEST_F(StoredFormTest, ComponentsCarryCsWritingOnlyWhileTheTextIsProduced) {
  TForm form(nullptr);
  auto* recorder = new TFormRecorder(&form);
  // The text is of no interest here; the call matters because it makes the writer read the
  // properties, which sets off the note in GetLanguage.
  WriteComponentToText(&form);
  EXPECT_TRUE(recorder->languageReadWhileWriting);
  EXPECT_FALSE(recorder->ComponentState().Contains(csWriting));
  EXPECT_FALSE(form.ComponentState().Contains(csWriting));
}

// ---------------------------------------------------------------------------------------------
// Files

TEST_F(StoredFormTest, AFormWrittenToAFileReadsBackFromIt) {
  TempDir dir;
  std::unique_ptr<TComponent> form(ReadComponentFromFile(FixturePath("main.form"), nullptr));
  WriteComponentToFile(form.get(), dir.File("copy.form"));
  // The file is compared with the fixture before it is read back, so a fault in writing is not
  // mistaken for one in reading.
  EXPECT_EQ(ReadWholeFile(dir.File("copy.form")), Fixture("main.form"));
  std::unique_ptr<TComponent> again(ReadComponentFromFile(dir.File("copy.form"), nullptr));
  EXPECT_EQ(WriteComponentToText(again.get()), Fixture("main.form"));
}

// A file's text is let go once it is parsed; what the restore still reads is kept in blocks
// freed as the restore passes them. A form of many blocks, with coded strings, lists, frames
// and references from its first objects to its last, comes back whole.
TEST_F(StoredFormTest, ALargeFormReadFromAFileComesBackWholeEvenWhereItRefersBackOrAhead) {
  // Frame1 and Early are created first and Late last, so they end up at the two ends of the text
  // with thousands of objects between them.
  TForm form(nullptr);
  form.SetName("Large");
  auto* frame = new TFrame(&form);
  frame->SetName("Frame1");
  auto* framed = new TLabel(frame);
  framed->SetName("Framed");
  framed->SetCaption("in the frame");
  framed->SetParent(frame);
  auto* popup = new TPopupMenu(&form);
  popup->SetName("Early");
  for (int i = 0; i < 6000; ++i) {
    const AnsiString number = std::to_string(i);
    // Holds for 0, 500 and so on up to 5500, which spreads 12 lists over the text. Their second
    // item contains a quote and a line break, so it needs both doubling and a character code.
    if (i % 500 == 0) {
      auto* list = new TListBox(&form);
      list->SetName("List" + number);
      list->SetParent(&form);
      list->GetItems()->Add("first of " + number);
      list->GetItems()->Add("it's\n" + number);
    }
    auto* label = new TLabel(&form);
    label->SetName("Label" + number);
    label->SetCaption("Text\t" + number + " of 'many'");
    label->SetParent(&form);
  }
  auto* late = new TPopupMenu(&form);
  late->SetName("Late");
  // Label0 refers ahead to the last object, Label5999 back to one of the first, and the label in
  // the frame refers out of it.
  static_cast<TLabel*>(form.FindComponent("Label0"))->SetPopupMenu(late);
  static_cast<TLabel*>(form.FindComponent("Label5999"))->SetPopupMenu(popup);
  framed->SetPopupMenu(late);
  const AnsiString text = WriteComponentToText(&form);
  // The bound is 262144 bytes. Even the shortest label takes 68 bytes of text, so 6000 of them
  // pass it comfortably.
  ASSERT_GT(text.size(), size_t{4} << 16);  // its own bytes alone take several blocks

  TempDir dir;
  WriteWholeFile(dir.File("large.form"), text);
  std::unique_ptr<TComponent> read(ReadComponentFromFile(dir.File("large.form"), nullptr));
  EXPECT_EQ(WriteComponentToText(read.get()), text);
  auto* first = static_cast<TLabel*>(read->FindComponent("Label0"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetPopupMenu(), read->FindComponent("Late"));
  EXPECT_EQ(first->GetCaption(), "Text\t0 of 'many'");
  // The form directly owns the frame, two popup menus, 12 lists and 6000 labels, 6015 in all; the
  // label inside the frame counts for the frame.
  EXPECT_EQ(read->ComponentCount(), form.ComponentCount());
}

TEST_F(StoredFormTest, ErrorsInAFileNameItsPath) {
  TempDir dir;
  WriteWholeFile(dir.File("bad.form"), "object Form1: TForm\n  Captoin = 'x'\nend\n");
  // The whole message is compared: the path as it was passed in takes the place of the name that
  // the readers from text are given.
  EXPECT_EQ(
      ThrownMessage<EReadError>([&] { ReadComponentFromFile(dir.File("bad.form"), nullptr); }),
      dir.File("bad.form") + ":2: unknown property 'Captoin' of class TForm");
}

TEST_F(StoredFormTest, UnreadableAndUnwritableFilesRaiseInOutErrorAndKeepTheOldFile) {
  TempDir dir;
  TForm form(nullptr);
  form.SetName("Form1");
  EXPECT_THROW(ReadComponentFromFile(dir.File("missing.form"), nullptr), EInOutError);
  EXPECT_THROW(WriteComponentToFile(&form, dir.File("no/such/folder.form")), EInOutError);

  // Written before the faults are installed, so the old content is certain to be on disk.
  WriteWholeFile(dir.File("old.form"), "old bytes");
  lexora::FaultInjectingFileOps faults;
  // Declared after the faults object, so it goes out of scope first and the substitute is no
  // longer in use when it is destroyed.
  lexora::ScopedFileOps scope(faults);
  // Only the first write fails, as if the disk were full; later writes would succeed. Reads are
  // not affected, so the old file can be checked while the substitute is still in place.
  faults.Arm({.nth = 1, .error = ENOSPC, .everyLater = false, .only = lexora::FileOp::Write});
  EXPECT_THROW(WriteComponentToFile(&form, dir.File("old.form")), EInOutError);
  // Shows that the exception came from the injected failure and not from some other step.
  EXPECT_EQ(faults.Failures(), 1);
  EXPECT_EQ(ReadWholeFile(dir.File("old.form")), "old bytes");
}

TEST_F(StoredFormTest, OnlyARegularFileOfAtMostTheLargestSizeIsRead) {
  TempDir dir;
  WriteWholeFile(dir.File("form.form"), "object Form1: TForm\n  Caption = 'Small'\nend\n");
  // Opening a pipe for reading normally waits for a writer. There is none, so a reader that simply
  // opened it would hang here instead of reporting an error.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  const off_t largest = static_cast<off_t>(kLargestStoredForm);
  // The file on disk is tiny and the substitutes supply the sizes, so no file of 64 MiB has to be
  // written. The two values lie one byte apart and pin the limit as still allowed.
  StatedSize atTheLimit(largest), pastTheLimit(largest + 1);
  // For a file that keeps giving data: the size asked for beforehand is not enough, and the
  // reading itself has to stop at the limit.
  EndlessReads endless;
  const std::string tooLarge = ": larger than 64 MiB, the most a stored form may hold";
  struct Case {
    std::string what, path;
    // Null for the rows that use the real file operations; otherwise a pointer to one of the
    // locals above, which outlive the table's use.
    lexora::FileOps* ops;
    std::string error;  // empty: the form is restored
  };
  const Case cases[] = {
      {"a device without end", "/dev/zero", nullptr, "/dev/zero: not a regular file"},
      {"a device of random bytes", "/dev/urandom", nullptr, "/dev/urandom: not a regular file"},
      {"a pipe without writer", dir.File("fifo"), nullptr,
       dir.File("fifo") + ": not a regular file"},
      {"a folder", dir.Folder(), nullptr, dir.Folder() + ": Is a directory"},
      {"a file too large", dir.File("form.form"), &pastTheLimit, dir.File("form.form") + tooLarge},
      {"a file that grows", dir.File("form.form"), &endless, dir.File("form.form") + tooLarge},
      {"a file at the limit", dir.File("form.form"), &atTheLimit, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lives for one row, so a substitute is taken out again before the next row starts.
    std::optional<lexora::ScopedFileOps> use;
    if (c.ops) use.emplace(*c.ops);
    const int owned = Application->ComponentCount();
    if (c.error.empty()) {
      std::unique_ptr<TComponent> form(ReadComponentFromFile(c.path, Application));
      EXPECT_EQ(GetStrProp(form.get(), "Caption"), "Small");
    } else {
      EXPECT_EQ(ThrownMessage<EInOutError>([&] { ReadComponentFromFile(c.path, Application); }),
                c.error);
      // A refused file must leave nothing behind in Application.
      EXPECT_EQ(Application->ComponentCount(), owned);
    }
  }
}

}  // namespace
