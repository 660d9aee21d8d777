#include <gtest/gtest.h>

#include "ThrownMessage.h"
#include "vcl/DB.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

// Records the notifications it receives.
class TWatcher : public TComponent {
 public:
  using TComponent::TComponent;
  std::vector<std::pair<TComponent*, TOperation>> seen;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    seen.emplace_back(c, op);
    TComponent::Notification(c, op);
  }
};

TEST(Component, OwnedComponentsKeepInsertionOrderAndLeaveWhenDestroyed) {
  TForm form(nullptr);
  auto* a = new TButton(&form);
  auto* b = new TLabel(&form);
  auto* c = new TEdit(&form);
  ASSERT_EQ(form.ComponentCount(), 3);
  EXPECT_EQ(form.Components(0), a);
  EXPECT_EQ(form.Components(2), c);
  delete b;
  ASSERT_EQ(form.ComponentCount(), 2);
  EXPECT_EQ(form.Components(1), c);
  EXPECT_THROW(form.Components(2), EListError);
}

TEST(Component, NamesAreIdentifiersUniqueAmongSiblingsIgnoringCase) {
  TForm form(nullptr);
  auto* a = new TButton(&form);
  auto* b = new TButton(&form);
  a->SetName("Button1");
  const char* bad[] = {"1abc", "has blank", "dot.ted", "\xc3\xa9t\xc3\xa9", "button1", "BUTTON1"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    const std::string message = ThrownMessage<EComponentError>([&] { b->SetName(name); });
    EXPECT_NE(message.find(name), AnsiString::npos) << message;
  }
  b->SetName("_Button_2");
  b->SetName("");
  EXPECT_EQ(b->GetName(), "");
  a->SetName("BUTTON1");  // renaming itself in another case is fine
  EXPECT_EQ(form.FindComponent("button1"), a);
}

TEST(Component, InsertingIntoAnOwnerWithTheSameNameRaises) {
  TForm one(nullptr), two(nullptr);
  (new TButton(&one))->SetName("OK");
  auto* moving = new TButton(&two);
  moving->SetName("ok");
  EXPECT_THROW(one.InsertComponent(moving), EComponentError);
  EXPECT_EQ(moving->GetOwner(), &two);
}

TEST(Component, FreeNotificationTellsTheWatcherInEitherDirection) {
  auto* watcher = new TWatcher(nullptr);
  auto* watched = new TButton(nullptr);
  watcher->FreeNotification(watched);
  delete watched;
  ASSERT_EQ(watcher->seen.size(), 1u);
  EXPECT_EQ(watcher->seen[0].first, watched);
  EXPECT_EQ(watcher->seen[0].second, TOperation::opRemove);

  auto* other = new TWatcher(nullptr);
  other->FreeNotification(watcher);
  delete watcher;  // the link is mutual, so `other` hears of it and holds no stale link
  EXPECT_EQ(other->seen.size(), 1u);
  delete other;
}

TEST(Component, DesigningSpreadsToOwnedAndLaterInsertedComponents) {
  TForm form(nullptr);
  auto* before = new TButton(&form);
  form.SetDesigning(true);
  auto* after = new TLabel(&form);
  EXPECT_TRUE(before->ComponentState().Contains(csDesigning));
  EXPECT_TRUE(after->ComponentState().Contains(csDesigning));
  EXPECT_FALSE(after->ComponentState().Contains(csLoading));
}

TEST(ClassModel, ClassChainsCarryTheFrameworkNames) {
  const std::pair<TClass, std::vector<const char*>> chains[] = {
      {TForm::StaticClass(),
       {"TForm", "TCustomForm", "TScrollingWinControl", "TWinControl", "TControl", "TComponent",
        "TPersistent", "TObject"}},
      {TMemo::StaticClass(),
       {"TMemo", "TCustomMemo", "TCustomEdit", "TWinControl", "TControl", "TComponent",
        "TPersistent", "TObject"}},
      {TFrame::StaticClass(), {"TFrame", "TCustomFrame", "TScrollingWinControl", "TWinControl"}},
      {TLabel::StaticClass(), {"TLabel", "TCustomLabel", "TGraphicControl", "TControl"}},
      {TMainMenu::StaticClass(), {"TMainMenu", "TMenu", "TComponent"}},
  };
  for (const auto& [cls, names] : chains) {
    SCOPED_TRACE(cls->ClassName());
    TClass c = cls;
    for (const char* name : names) {
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->ClassName(), name);
      c = c->ClassParent();
    }
  }
  EXPECT_TRUE(TMemo::StaticClass()->InheritsFrom(TCustomEdit::StaticClass()));
  EXPECT_FALSE(TCustomEdit::StaticClass()->InheritsFrom(TMemo::StaticClass()));
}

TEST(ClassModel, PublishedPropertiesComeInheritedFirstInDeclarationOrder) {
  std::vector<AnsiString> names;
  for (const TPropInfo* p : TComboBox::StaticClass()->Properties()) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<AnsiString>{"Name", "Left", "Top", "Width", "Height", "Visible",
                                            "PopupMenu", "Text", "Hint", "Items"}));
}

TEST(ClassModel, StringPropertiesByName) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  auto* list = new TListBox(&form);
  EXPECT_TRUE(IsPublishedProp(edit, "Text"));
  EXPECT_TRUE(IsPublishedProp(edit, "text"));
  EXPECT_FALSE(IsPublishedProp(edit, "Caption"));
  EXPECT_FALSE(IsPublishedProp(nullptr, "Caption"));
  EXPECT_TRUE(SetStrProp(edit, "Text", "typed"));
  EXPECT_EQ(GetStrProp(edit, "Text"), "typed");
  EXPECT_FALSE(SetStrProp(edit, "Caption", "x"));
  EXPECT_EQ(GetStrProp(edit, "Caption"), "");
  // Items is a list, not a string property.
  EXPECT_TRUE(IsPublishedProp(list, "Items"));
  EXPECT_FALSE(SetStrProp(list, "Items", "a,b"));
  EXPECT_EQ(list->GetItems()->Count(), 0);
}

TEST(ClassModel, ClassesAreFoundByNameAndDerivedClassesReportThemselves) {
  EXPECT_EQ(FindClass("TButton"), TButton::StaticClass());
  EXPECT_EQ(FindClass("tbutton"), TButton::StaticClass());
  EXPECT_EQ(FindClass("TNoSuchClass"), nullptr);
  TClass mainForm = DeriveClass("TTestMainForm", TForm::StaticClass());
  EXPECT_EQ(DeriveClass("TTestMainForm", TForm::StaticClass()), mainForm);
  EXPECT_THROW(DeriveClass("TTestMainForm", TFrame::StaticClass()), EComponentError);
  std::unique_ptr<TComponent> form(mainForm->CreateInstance(nullptr));
  EXPECT_EQ(form->ClassName(), "TTestMainForm");
  EXPECT_NE(dynamic_cast<TForm*>(form.get()), nullptr);
  EXPECT_TRUE(IsPublishedProp(form.get(), "Caption"));
}

TEST(Menu, ItemsDestroyTheirSubItemsAndLeaveTheirParent) {
  TForm form(nullptr);
  auto* menu = new TMainMenu(&form);
  auto* file = new TMenuItem(&form);
  auto* open = new TMenuItem(nullptr);
  menu->GetItems()->Add(file);
  file->Add(open);
  EXPECT_EQ(open->GetParent(), file);
  EXPECT_EQ(file->GetParentComponent(), menu);
  EXPECT_EQ(open->GetParentComponent(), file);
  file->Clear();
  EXPECT_EQ(file->Count(), 0);
  auto* exit = new TMenuItem(&form);
  file->Add(exit);
  delete exit;
  EXPECT_EQ(file->Count(), 0);
  EXPECT_THROW(file->Add(file), EComponentError);
}

TEST(Menu, ClickRunsTheBoundHandlerWithTheItemAsSender) {
  struct TTarget : TComponent {
    using TComponent::TComponent;
    TObject* sender = nullptr;
    void Handle(TObject* s) { sender = s; }
  } target(nullptr);
  TMenuItem item(nullptr);
  item.Click();  // no handler: nothing happens
  item.SetOnClick(TNotifyEvent(&target, &TTarget::Handle));
  item.Click();
  EXPECT_EQ(target.sender, &item);
  EXPECT_EQ(item.GetOnClick(), TNotifyEvent(&target, &TTarget::Handle));
}

TEST(Application, OwnsCreatedFormsAndKnowsTheExecutable) {
  TComponent* form = Application->CreateForm(TForm::StaticClass());
  EXPECT_EQ(form->GetOwner(), Application);
  EXPECT_EQ(Application->Components(Application->ComponentCount() - 1), form);
  delete form;
  const AnsiString& exe = Application->GetExeName();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_NE(exe.find("platform_tests"), AnsiString::npos);
}

}  // namespace
