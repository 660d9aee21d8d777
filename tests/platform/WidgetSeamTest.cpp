/*
 * Checks what components tell their native peers, using a recording backend that logs entries such
 * as "Panel Bounds" in place of a real toolkit. Most tests build the same sample form, show it,
 * empty the log with Take, change something and compare the new entries. Binding starts with Show,
 * so changes made earlier leave no entry. Other tests cover the opposite direction, from a
 * person's action to state and events, then replacing the backend, the application loop and
 * running with no backend at all.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "RecordingBackend.h"
#include "ThrownMessage.h"
#include "vcl/DB.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

using lexora_test::BackendInstalled;
using lexora_test::RecordingBackend;
using Log = std::vector<std::string>;

namespace {

// Creates a component that its owner will delete. The name is set before the parent because
// placing a control under a shown parent binds it at once, and log entries are told apart by name.
template <class T>
T* Make(TComponent* owner, const char* name, TWinControl* parent = nullptr) {
  auto* c = new T(owner);
  c->SetName(name);
  // Menu items and other non-controls skip this step at compile time, so a parent passed for them
  // has no effect.
  if constexpr (std::is_base_of_v<TControl, T>) c->SetParent(parent);
  return c;
}

// A form with a main menu, a panel holding a check box, an inline frame with an edit, a combo
// box, a memo and a data module's worth of non-visual components.
struct SampleForm {
  // The form owns everything here except the edit, which belongs to the frame, so deleting the
  // form takes the whole tree along. The combo starts with Red at index 0 and Green at index 1,
  // which later tests rely on.
  explicit SampleForm(TComponent* owner = nullptr) : form(new TForm(owner)) {
    form->SetName("Form1");
    menu = Make<TMainMenu>(form, "Menu");
    file = Make<TMenuItem>(form, "FileItem");
    menu->GetItems()->Add(file);
    exit = Make<TMenuItem>(form, "ExitItem");
    file->Add(exit);
    panel = Make<TPanel>(form, "Panel", form);
    check = Make<TCheckBox>(form, "Check", panel);
    frame = Make<TFrame>(form, "Frame", form);
    frame->IncludeState(csInline);
    edit = Make<TEdit>(frame, "Edit", frame);
    combo = Make<TComboBox>(form, "Combo", form);
    combo->GetItems()->SetCommaText("Red,Green");
    memo = Make<TMemo>(form, "Memo", form);
    Make<TComponent>(form, "NotVisual");
  }
  // The test of destruction sets form to null after deleting it itself, and deleting null does
  // nothing.
  ~SampleForm() { delete form; }
  TForm* form;
  TMainMenu* menu;
  TMenuItem *file, *exit;
  TPanel* panel;
  TCheckBox* check;
  TFrame* frame;
  TEdit* edit;
  TComboBox* combo;
  TMemo* memo;
};

// Gives log.size() when the entry is absent, so a result below the size means it was logged. Check
// that before comparing two positions.
size_t Position(const Log& log, const std::string& entry) {
  return static_cast<size_t>(std::find(log.begin(), log.end(), entry) - log.begin());
}

class WidgetSeam : public ::testing::Test {
 protected:
  BackendInstalled installed;
  // Bound once, from installed, which therefore has to be declared first. It does not follow when
  // a test installs another backend.
  RecordingBackend& backend = *installed.backend;
};

}  // namespace

TEST_F(WidgetSeam, ShowBindsEveryVisualComponentOnceAndEachContainerBeforeWhatIsPlacedInIt) {
  SampleForm s;
  EXPECT_TRUE(backend.Take().empty()) << "nothing is bound before the form is shown";
  s.form->Show();
  Log log = backend.Take();
  const std::vector<std::pair<std::string, std::string>> containment = {
      {"Form1", "Menu"},  {"Menu", "FileItem"}, {"FileItem", "ExitItem"},
      {"Form1", "Panel"}, {"Panel", "Check"},   {"Form1", "Frame"},
      {"Frame", "Edit"},  {"Form1", "Combo"},   {"Form1", "Memo"}};
  for (const auto& [outer, inner] : containment) {
    ASSERT_LT(Position(log, outer + " bound"), log.size()) << outer;
    // Without this check a missing inner entry would pass the order test below, since its position
    // would be log.size(), behind everything.
    ASSERT_LT(Position(log, inner + " bound"), log.size()) << inner;
    EXPECT_LT(Position(log, outer + " bound"), Position(log, inner + " bound")) << inner;
  }
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& e) { return e.ends_with(" bound"); }),
            10)
      << "the form, the menu, two items and six controls; no top item, no non-visual one";
  // The item returned by GetItems is only the root of the menu's tree. It gets no peer, and its
  // children are expected after the menu itself.
  EXPECT_EQ(backend.peers.count(s.menu->GetItems()), 0u);
  // Visibility is reported last, once all the peers inside the form exist.
  EXPECT_EQ(log.back(), "Form1 Visible");
}

TEST_F(WidgetSeam, EveryVisibleChangeReachesThePeerOnceAndTheSameValueAgainSaysNothing) {
  SampleForm s;
  s.form->Show();
  struct Case {
    const char* what;
    std::function<void()> change;
    Log expected;
  };
  // The cases share one form and run in order, so each starts from what the earlier ones left: the
  // combo choice picks index 1 of the list A,B assigned before it, changing both text and
  // selection. Memo text is reported as Items, because a memo keeps its text as lines.
  const std::vector<Case> cases = {
      {"form caption", [&] { s.form->SetCaption("Main"); }, {"Form1 Caption"}},
      {"button-like caption", [&] { s.check->SetCaption("Sign"); }, {"Check Caption"}},
      {"edit text", [&] { s.edit->SetText("typed"); }, {"Edit Caption"}},
      {"hint", [&] { s.panel->SetHint("tip"); }, {"Panel Hint"}},
      {"left", [&] { s.panel->SetLeft(5); }, {"Panel Bounds"}},
      {"top", [&] { s.panel->SetTop(6); }, {"Panel Bounds"}},
      {"width", [&] { s.panel->SetWidth(70); }, {"Panel Bounds"}},
      {"height", [&] { s.panel->SetHeight(80); }, {"Panel Bounds"}},
      {"visible", [&] { s.memo->SetVisible(false); }, {"Memo Visible"}},
      {"enabled", [&] { s.combo->SetEnabled(false); }, {"Combo Enabled"}},
      {"checked", [&] { s.check->SetChecked(true); }, {"Check Checked"}},
      {"items by comma text",
       [&] { s.combo->GetItems()->SetCommaText("Rot,Gr\xc3\xbcn"); },
       {"Combo Items"}},
      {"items assigned",
       [&] {
         // This list is gone when the lambda returns, so the combo has to keep the strings and not
         // the list.
         TStringList other;
         other.SetCommaText("A,B");
         s.combo->SetItems(&other);
       },
       {"Combo Items"}},
      {"memo lines", [&] { s.memo->GetLines()->SetText("one\ntwo\n"); }, {"Memo Items"}},
      {"memo text", [&] { s.memo->SetText("three\n"); }, {"Memo Items"}},
      {"combo choice", [&] { s.combo->SetItemIndex(1); }, {"Combo Caption", "Combo Selection"}},
      {"menu caption", [&] { s.file->SetCaption("&Datei"); }, {"FileItem Caption"}},
      {"menu hint", [&] { s.exit->SetHint("Ends"); }, {"ExitItem Hint"}},
      {"menu check", [&] { s.exit->SetChecked(true); }, {"ExitItem Checked"}},
      {"menu enabled", [&] { s.exit->SetEnabled(false); }, {"ExitItem Enabled"}},
      {"menu visible", [&] { s.exit->SetVisible(false); }, {"ExitItem Visible"}},
  };
  backend.Take();
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(backend.Take(), c.expected) << c.what;
    // The same call a second time changes no value, so the peer must hear nothing.
    c.change();
    EXPECT_EQ(backend.Take(), Log{}) << c.what << " again";
  }
}

TEST_F(WidgetSeam, ListChangesOneByOneEachReachThePeer) {
  SampleForm s;
  s.form->Show();
  TStrings* items = s.combo->GetItems();
  backend.Take();
  // Seven calls give five entries: the second Put writes the text already there and the second
  // Clear finds the list empty.
  items->Add("Blue");
  items->Insert(0, "Black");
  items->Put(0, "White");
  items->Put(0, "White");
  items->Delete(1);
  items->Clear();
  items->Clear();
  EXPECT_EQ(backend.Take(),
            (Log{"Combo Items", "Combo Items", "Combo Items", "Combo Items", "Combo Items"}));
}

TEST_F(WidgetSeam, MenuItemsAddedInsertedRemovedAndClearedAfterShowFollowTheMenu) {
  SampleForm s;
  s.form->Show();
  backend.Take();
  auto* added = Make<TMenuItem>(s.form, "Added");
  s.file->Add(added);
  auto* sub = Make<TMenuItem>(s.form, "Sub");
  auto* branch = Make<TMenuItem>(s.form, "Branch");
  // Neither item is under a shown menu yet, so joining them logs nothing. Both are bound when
  // Branch is inserted, the outer one first.
  branch->Add(sub);
  s.file->Insert(0, branch);
  EXPECT_EQ(backend.Take(), (Log{"Added bound", "Branch bound", "Sub bound"}))
      << "an item placed under a shown menu is bound, with what hangs under it";
  s.file->Insert(2, branch);
  EXPECT_EQ(backend.Take(), Log{"Branch Parent"}) << "a move is one change, not two";
  // Remove keeps the peer and only reports a new parent, which is why adding the item again below
  // logs Parent and not bound.
  s.file->Remove(added);
  EXPECT_EQ(backend.Take(), Log{"Added Parent"});
  s.menu->GetItems()->Add(added);
  EXPECT_EQ(backend.Take(), Log{"Added Parent"}) << "to the top level of the menu";
  // Unlike Remove, Clear releases the peers, including that of Sub, which hangs under Branch. The
  // order of the releases is left open.
  s.file->Clear();
  Log cleared = backend.Take();
  for (const char* name : {"ExitItem", "Branch", "Sub"})
    EXPECT_LT(Position(cleared, std::string(name) + " released"), cleared.size()) << name;
  EXPECT_EQ(s.file->Count(), 0);
}

TEST_F(WidgetSeam, ControlsPlacedUnderAShownParentAreBoundAndMovesReachTheirPeer) {
  SampleForm s;
  // Owns the controls that are later placed under the other form. Being declared after s, it is
  // destroyed first and takes them away while their parent still exists.
  TForm hidden(nullptr);
  auto* later = Make<TButton>(&hidden, "Later", &hidden);
  EXPECT_TRUE(backend.Take().empty()) << "a form not shown binds nothing";
  s.form->Show();
  backend.Take();
  auto* group = Make<TGroupBox>(&hidden, "Group");
  Make<TLabel>(&hidden, "Inner", group);
  group->SetParent(s.panel);
  EXPECT_EQ(backend.Take(), (Log{"Group bound", "Inner bound"}));
  later->SetParent(s.panel);
  EXPECT_EQ(backend.Take(), Log{"Later bound"});
  // Moving to another parent and moving to none are both reported as Parent, and neither binds
  // again nor releases.
  later->SetParent(s.form);
  later->SetParent(nullptr);
  EXPECT_EQ(backend.Take(), (Log{"Later Parent", "Later Parent"}));
}

TEST_F(WidgetSeam, ADestroyedComponentTakesItsPeerAlongAndTellsItNothingAfterwards) {
  auto* s = new SampleForm();
  s->form->Show();
  backend.Take();
  delete s->check;
  EXPECT_EQ(backend.Take(), Log{"Check released"});
  // The pointer is nulled in the same step, so the SampleForm destructor does not delete the form
  // twice.
  delete std::exchange(s->form, nullptr);
  Log log = backend.Take();
  EXPECT_TRUE(backend.peers.empty());
  EXPECT_EQ(log.front(), "Form1 released") << "the window goes before what it holds";
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& e) { return !e.ends_with(" released"); }),
            0)
      << "no peer hears of the detaching that follows";
  delete s;
}

TEST_F(WidgetSeam, RemovingTheBackendReleasesEveryPeerAndLeavesTheComponentsWorking) {
  SampleForm s;
  s.form->Show();
  // The reference backend still names the removed one from here on, so the rest asks the
  // components for their peers instead of reading its log.
  SetWidgetBackend(nullptr);
  EXPECT_EQ(s.form->GetPeer(), nullptr);
  EXPECT_EQ(s.exit->GetPeer(), nullptr);
  s.edit->SetText("still works");
  s.file->Clear();
  EXPECT_EQ(s.edit->GetText(), "still works");
  auto replacement = std::make_unique<RecordingBackend>();
  // The raw pointer is taken before the move below empties replacement.
  installed.backend = replacement.get();
  SetWidgetBackend(std::move(replacement));
  s.form->Show();
  EXPECT_NE(s.edit->GetPeer(), nullptr) << "a new backend binds the form again";
}

TEST_F(WidgetSeam, WhatAPersonDoesComesBackAsTheComponentsOwnStateAndEvents) {
  struct Handlers : TObject {
    void Clicked(TObject* sender) { log.push_back(static_cast<TComponent*>(sender)->GetName()); }
    Log log;
  } handlers;
  SampleForm s;
  s.form->Show();
  s.check->SetOnClick(TNotifyEvent(&handlers, &Handlers::Clicked));
  s.edit->SetOnChange(TNotifyEvent(&handlers, &Handlers::Clicked));
  s.combo->SetOnChange(TNotifyEvent(&handlers, &Handlers::Clicked));
  s.exit->SetOnClick(TNotifyEvent(&handlers, &Handlers::Clicked));
  backend.Take();

  // What a native peer does when the person acts: state first, then the event.
  s.check->SetChecked(true);
  s.edit->SetText("typed");
  s.edit->Change();
  s.combo->SetItemIndex(1);
  s.combo->Change();
  s.exit->Click();
  EXPECT_EQ(handlers.log, (Log{"Check", "Edit", "Combo", "ExitItem"}));
  EXPECT_TRUE(s.check->GetChecked());
  EXPECT_EQ(s.combo->GetText(), "Green");
  EXPECT_EQ(s.combo->GetItemIndex(), 1);
  s.combo->GetItems()->Delete(1);
  EXPECT_EQ(s.combo->GetItemIndex(), -1) << "the chosen item is gone";
}

TEST_F(WidgetSeam, RunShowsTheMainFormAndOnlyClosingItEndsTheLoop) {
  // The first form created with Application as owner becomes the main form, so none may be left
  // over from an earlier test.
  ASSERT_EQ(Application->GetMainForm(), nullptr);
  std::unique_ptr<TForm> main(new TForm(Application));
  main->SetName("Main");
  std::unique_ptr<TForm> other(new TForm(Application));
  other->SetName("Other");
  EXPECT_EQ(Application->GetMainForm(), main.get());
  // These steps run inside Run. Closing the other form must let the third one happen, and the last
  // is reached only if closing the main form failed to end the loop.
  backend.script = {[&] { other->Show(); }, [&] { other->Close(); },
                    [&] { EXPECT_TRUE(backend.running) << "another form's Close goes on"; },
                    [&] { main->Close(); }, [&] { ADD_FAILURE() << "ran past the Close"; }};
  Application->Run();
  Log log = backend.Take();
  // The test never shows the main form itself, so its place at the head of the log proves that Run
  // did.
  EXPECT_EQ(Position(log, "Main bound"), 0u);
  EXPECT_LT(Position(log, "Other bound"), log.size());
  EXPECT_EQ(log.back(), "loop quit");
  EXPECT_FALSE(main->GetShowing());
  EXPECT_FALSE(other->GetShowing());
}

TEST(WidgetSeamHeadless, WithoutABackendShowAndRunBindNothingAndReturnAtOnce) {
  ASSERT_EQ(GetWidgetBackend(), nullptr);
  SampleForm s;
  s.form->Show();
  // The form counts as showing even though nothing was bound.
  EXPECT_TRUE(s.form->GetShowing());
  EXPECT_EQ(s.form->GetPeer(), nullptr);
  EXPECT_EQ(s.edit->GetPeer(), nullptr);
  TApplication app(nullptr);
  // Owned by app, which deletes it at the end of the test.
  new TForm(&app);
  app.Run();
  app.ProcessMessages();
}

TEST(WidgetSeamHeadless, LoadingABackendThatDoesNotExistSaysWhichOne) {
  const std::string message =
      ThrownMessage<Exception>([] { LoadWidgetBackend("NoSuchToolkit", nullptr, nullptr); });
  EXPECT_NE(message.find("NoSuchToolkit"), std::string::npos) << message;
  EXPECT_EQ(GetWidgetBackend(), nullptr);
}
