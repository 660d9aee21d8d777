/*
 * Checks how controls are placed and told their direction when a form is switched to
 * right-to-left. A nested form is built at designed positions, a direction is set on one of its
 * controls or on the form, and the shown left edges are compared with the stored ones. The first
 * tests read positions from the controls alone. Those of the fixture show the form against a
 * recording backend and empty its log before each step, so that only the calls of that step are
 * compared. The last one compares the form's stored text before and after mirroring.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "RecordingBackend.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/StoredForms.h"
#include "vcl/Widgets.h"

using lexora_test::BackendInstalled;
using Log = std::vector<std::string>;

namespace {

// Owner and parent are separate: the owner decides the lifetime, the parent the place and the
// direction followed. Top and height are the same for all, as only horizontal placement is tested.
template <class T>
T* Placed(TComponent* owner, const char* name, TWinControl* parent, int left, int width) {
  auto* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(left, 10, width, 20);
  return c;
}

// A form 400 pixels wide (a client area of 392) holding a panel with a group box with a check
// box in it, an inline frame with an edit, a button, a main menu and a popup menu.
struct NestedForm {
  // Everything is owned by the form, the edit by way of the frame, so deleting the form is all the
  // cleanup needed and the pointers hold until then.
  NestedForm() : form(new TForm(nullptr)) {
    form->SetName("Form1");
    form->SetBounds(0, 0, 400, 300);
    panel = Placed<TPanel>(form, "Panel", form, 10, 200);
    group = Placed<TGroupBox>(form, "Group", panel, 20, 100);
    check = Placed<TCheckBox>(form, "Check", group, 5, 50);
    frame = Placed<TFrame>(form, "Frame", form, 250, 100);
    frame->IncludeState(csInline);
    edit = Placed<TEdit>(frame, "Edit", frame, 8, 60);
    button = Placed<TButton>(form, "Button", form, 300, 80);
    menu = new TMainMenu(form);
    menu->SetName("Menu");
    file = new TMenuItem(form);
    file->SetName("FileItem");
    menu->GetItems()->Add(file);
    exit = new TMenuItem(form);
    exit->SetName("ExitItem");
    file->Add(exit);
    popup = new TPopupMenu(form);
    popup->SetName("Popup");
    copy = new TMenuItem(form);
    copy->SetName("CopyItem");
    popup->GetItems()->Add(copy);
  }
  ~NestedForm() { delete form; }
  // Only what is placed inside a parent is listed. The form and the menus are left out, having no
  // parent's right edge to be measured from here.
  std::vector<TControl*> Controls() const { return {panel, group, check, frame, edit, button}; }

  TForm* form;
  TPanel* panel;
  TGroupBox* group;
  TCheckBox* check;
  TFrame* frame;
  TEdit* edit;
  TButton* button;
  TMainMenu* menu;
  TMenuItem *file, *exit;
  TPopupMenu* popup;
  TMenuItem* copy;
};

// Sets the direction of one control. What is inside follows, except for a control that was given a
// direction of its own.
void Mirror(TControl* control) {
  control->SetBiDiMode(TBiDiMode::bdRightToLeft);
}

// Matches a whole entry anywhere in the log, so tests using it do not depend on the order of the
// calls.
bool Logged(const Log& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

TEST(Mirroring, EachControlsRightEdgeStandsWhereItsDesignedLeftEdgeWasFromTheParentsRight) {
  NestedForm f;
  Mirror(f.form);
  // The shown left is the parent's client width less the designed left and the control's own
  // width. The panel, designed at 10, shows at 182, and the check box, designed at 5, shows at 45.
  struct Case {
    TControl* control;
    int shownLeft;
  } cases[] = {
      {f.panel, 392 - 10 - 200},  // the form's client area, inside its frame
      {f.group, 200 - 20 - 100},  // a panel's client area is the whole panel
      {f.check, 100 - 5 - 50},    // a group box's too
      {f.frame, 392 - 250 - 100}, {f.edit, 100 - 8 - 60}, {f.button, 392 - 300 - 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->GetName());
    EXPECT_TRUE(c.control->IsRightToLeft());
    EXPECT_EQ(c.control->GetShownLeft(), c.shownLeft);
  }
  EXPECT_EQ(f.panel->GetLeft(), 10) << "the stored bounds stay the designed ones";
  EXPECT_EQ(f.check->GetLeft(), 5);
}

TEST(Mirroring, SwitchingBackShowsEveryControlAtItsDesignedPlace) {
  NestedForm f;
  Mirror(f.form);
  f.form->SetBiDiMode(TBiDiMode::bdLeftToRight);
  for (TControl* control : f.Controls()) {
    SCOPED_TRACE(control->GetName());
    EXPECT_FALSE(control->IsRightToLeft());
    EXPECT_EQ(control->GetShownLeft(), control->GetLeft());
  }
}

TEST(Mirroring, AControlWithADirectionOfItsOwnKeepsItWhileItsFormSwitches) {
  NestedForm f;
  // Setting a direction on the group box stops it from following its parent, so this has to come
  // before the form is switched.
  f.group->SetBiDiMode(TBiDiMode::bdLeftToRight);
  Mirror(f.form);
  EXPECT_TRUE(f.panel->IsRightToLeft());
  EXPECT_FALSE(f.group->IsRightToLeft());
  EXPECT_FALSE(f.check->IsRightToLeft()) << "what is inside follows the group box";
  EXPECT_EQ(f.group->GetShownLeft(), 200 - 20 - 100) << "placed by its mirrored panel";
  EXPECT_EQ(f.check->GetShownLeft(), 5) << "placed in a left-to-right group box";
  // Following the parent again drops the group box's own direction, and the change reaches the
  // check box inside: it goes from 5 to 45.
  f.group->SetParentBiDiMode(true);
  EXPECT_TRUE(f.check->IsRightToLeft());
  EXPECT_EQ(f.check->GetShownLeft(), 100 - 5 - 50);
}

TEST(Mirroring, AControlMovedUnderAMirroredParentIsMirroredThere) {
  NestedForm f;
  auto* panel = new TPanel(nullptr);
  panel->SetBounds(0, 0, 300, 100);
  Mirror(panel);
  f.button->SetParent(panel);
  EXPECT_TRUE(f.button->IsRightToLeft());
  // The result is -80. The button was designed beyond the panel's right edge, so it mirrors to
  // beyond the left one, with no clamping.
  EXPECT_EQ(f.button->GetShownLeft(), 300 - 300 - 80);
  // The form still owns the button, and moving it back leaves the panel empty before it is
  // deleted.
  f.button->SetParent(f.form);
  EXPECT_FALSE(f.button->IsRightToLeft());
  EXPECT_EQ(f.button->GetShownLeft(), 300);
  delete panel;
}

// A mirrored control keeps its distance from its parent's right edge, as a control anchored at
// the left keeps its distance from the left edge of a left-to-right one.
TEST(Mirroring, AWidthChangeOfAMirroredParentMovesItsControlsWithItsRightEdge) {
  NestedForm f;
  Mirror(f.form);
  f.panel->SetWidth(260);
  // The panel grew by 60, and so the group box moves from 80 to 140.
  EXPECT_EQ(f.group->GetShownLeft(), 260 - 20 - 100);
  f.form->SetBounds(0, 0, 500, 300);
  EXPECT_EQ(f.panel->GetShownLeft(), 492 - 10 - 260);
  f.check->SetWidth(70);
  // The left edge goes from 45 to 25 while the right edge stays at 95.
  EXPECT_EQ(f.check->GetShownLeft(), 100 - 5 - 70) << "its own width moves its left edge";
}

class MirroringShown : public ::testing::Test {
 protected:
  // Declared before the reference that is taken from it. As a fixture member it also outlives the
  // form each test creates in its body.
  BackendInstalled installed;
  lexora_test::RecordingBackend& backend = *installed.backend;
};

TEST_F(MirroringShown, ASwitchTellsEveryPeerItsDirectionAndEveryPlacedControlItsPlace) {
  NestedForm f;
  f.form->Show();
  // Taking the log empties it, which discards the calls made by showing the form.
  backend.Take();
  Mirror(f.form);
  Log log = backend.Take();
  for (const char* name : {"Form1", "Panel", "Group", "Check", "Frame", "Edit", "Button", "Menu",
                           "FileItem", "ExitItem", "Popup", "CopyItem"})
    EXPECT_TRUE(Logged(log, std::string(name) + " Direction")) << name;
  for (TControl* control : f.Controls())
    EXPECT_TRUE(Logged(log, control->GetName() + " Bounds")) << control->GetName();
  // The two menu items are reached through a main menu and a popup menu, neither of which is
  // placed on the form as a control is.
  for (TComponent* shown : std::vector<TComponent*>{f.form, f.exit, f.copy})
    EXPECT_TRUE(lexora::ShownRightToLeft(shown)) << shown->GetName();

  Mirror(f.form);
  EXPECT_EQ(backend.Take(), Log{}) << "the direction it has already: nothing changes";
  f.form->SetBiDiMode(TBiDiMode::bdLeftToRight);
  EXPECT_TRUE(Logged(backend.Take(), "Check Direction"));
  EXPECT_FALSE(lexora::ShownRightToLeft(f.exit));
}

TEST_F(MirroringShown, AWidthChangeMovesTheControlsOfAMirroredParentOnly) {
  NestedForm f;
  f.form->Show();
  backend.Take();
  f.panel->SetWidth(220);
  EXPECT_EQ(backend.Take(), Log{"Panel Bounds"}) << "left to right, nothing inside moves";
  Mirror(f.form);
  backend.Take();
  f.panel->SetWidth(240);
  // The check box is absent: the group box moved but kept its width, so the place inside it is
  // unchanged.
  EXPECT_EQ(backend.Take(), (Log{"Panel Bounds", "Group Bounds"}));
  f.panel->SetHeight(90);
  EXPECT_EQ(backend.Take(), Log{"Panel Bounds"}) << "a height change moves nothing inside";
}

TEST(Mirroring, AFormStoredWhileMirroredHoldsItsDesignedBounds) {
  NestedForm f;
  const AnsiString designed = WriteComponentToText(f.form);
  Mirror(f.form);
  // Sets the width it already has, so that a bounds call is made while mirrored. It must keep the
  // designed left of 10 and not store the shown 182.
  f.panel->SetWidth(f.panel->GetWidth());
  EXPECT_EQ(WriteComponentToText(f.form), designed);
}

}  // namespace
