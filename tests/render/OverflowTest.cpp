// Overflow findings: which texts do not fit the room their control gives them.
#include "Overflow.h"

#include <gtest/gtest.h>

#include <functional>

#include "FormLook.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace {

using render::FindOverflows;
using render::Overflow;

// Each test builds controls on one in-memory form and passes it to FindOverflows together with the
// same TextSetter that WidthOf measures with. Expected widths and rooms therefore come from
// measured text and from FormLook's own functions, not from pixel counts tied to a font.
// FindOverflows reads the form afresh at each call, so a test can resize a control and ask again.
class OverflowTest : public ::testing::Test {
 public:
  // The name matters: findings carry it as their section, and the form's own caption is keyed
  // "OptionsForm.Caption".
  OverflowTest() { form.SetName("OptionsForm"); }

  template <class Control>
  Control* Add(const char* name, int width, int height) {
    // The form is both owner and parent. Ownership puts the control in the form's Components list,
    // so the returned pointer is only borrowed and must not be used once the form is gone.
    auto* control = new Control(&form);
    control->SetName(name);
    control->SetParent(&form);
    control->SetWidth(width);
    control->SetHeight(height);
    return control;
  }
  // Measures in the default style. A form's caption is drawn bold, so its test measures with its
  // own style instead.
  int WidthOf(const std::string& text) const { return setter.Measure(text, {}).width; }

  render::TextSetter setter;
  TForm form{nullptr};
};

TEST_F(OverflowTest, ACaptionWiderThanItsButtonIsReportedWithItsPixels) {
  Add<TButton>("CancelButton", 88, 28)->SetCaption("Abbrechen und verwerfen");
  Add<TButton>("OkButton", 88, 28)->SetCaption("&OK");
  std::vector<Overflow> found = FindOverflows(&form, setter);
  ASSERT_EQ(found.size(), 1u);
  const Overflow& o = found[0];
  EXPECT_EQ(o.section, "OptionsForm");
  EXPECT_EQ(o.key, "CancelButton.Caption");
  EXPECT_EQ(o.text, "Abbrechen und verwerfen");
  // -1 marks a text that is not a list item; items carry their index from 0.
  EXPECT_EQ(o.item, -1);
  EXPECT_FALSE(o.tooTall);
  EXPECT_EQ(o.needed, WidthOf("Abbrechen und verwerfen"));
  // The room is what the button's insets leave of its 88 pixels, hence less than 88 below.
  EXPECT_EQ(o.room, render::CaptionRoom(render::ControlKind::Button, 88, 28).box.width);
  EXPECT_LT(o.room, 88);
  EXPECT_EQ(o.Excess(), o.needed - o.room);
  EXPECT_GT(o.Excess(), 0);
}

// One control per case, sized around the width of `text` so that only the control's own
// insets decide whether it fits.
TEST_F(OverflowTest, EachKindOfControlMeasuresAgainstItsOwnRoom) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so the fixture is handed in as an argument.
    std::function<void(OverflowTest&, const std::string&, int)> make;  // text, width
    const char* text;
    int extraWidth;  // the control's width less the text's
    bool overflows;
  };
  auto label = [](OverflowTest& t, const std::string& s, int w) {
    t.Add<TLabel>("L", w, 16)->SetCaption(s);
  };
  auto check = [](OverflowTest& t, const std::string& s, int w) {
    t.Add<TCheckBox>("C", w, 20)->SetCaption(s);
  };
  auto edit = [](OverflowTest& t, const std::string& s, int w) {
    t.Add<TEdit>("E", w, 24)->SetText(s);
  };
  auto combo = [](OverflowTest& t, const std::string& s, int w) {
    t.Add<TComboBox>("B", w, 24)->SetText(s);
  };
  auto group = [](OverflowTest& t, const std::string& s, int w) {
    t.Add<TGroupBox>("G", w, 60)->SetCaption(s);
  };
  // Most pairs bracket the space a control takes for itself. A check box 10 pixels wider than its
  // text is still too narrow, and one 20 pixels wider is enough, so box and gap need more than 10
  // and at most 20. The label has no insets: equal width fits, and one pixel less does not.
  const Case cases[] = {
      {"label exactly as wide", label, "Font size:", 0, false},
      {"label one pixel short", label, "Font size:", -1, true},
      {"check box: room after the box", check, "Sign the note", 10, true},
      {"check box wide enough", check, "Sign the note", 20, false},
      {"edit: room inside the border", edit, "Untitled note", 4, true},
      {"edit wide enough", edit, "Untitled note", 10, false},
      {"combo: room left of the button", combo, "Personal", 20, true},
      {"combo wide enough", combo, "Personal", 30, false},
      {"group box caption", group, "General settings", 10, true},
      {"group box wide enough", group, "General settings", 30, false},
  };
  // Each pass ends by deleting the form's components until none is left, so the count of findings
  // concerns one control only.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(*this, c.text, WidthOf(c.text) + c.extraWidth);
    std::vector<Overflow> found = FindOverflows(&form, setter);
    EXPECT_EQ(found.size(), c.overflows ? 1u : 0u);
    while (form.ComponentCount()) delete form.Components(0);
  }
}

TEST_F(OverflowTest, AFormCaptionMustFitBesideTheCaptionButtons) {
  // The width leaves 8 pixels beyond the frames and the text in regular style. That is too little
  // for the bold text beside the caption buttons.
  form.SetWidth(WidthOf("Lexora Notizen") + 2 * render::kFrameWidth + 8);
  form.SetCaption("Lexora Notizen");
  std::vector<Overflow> found = FindOverflows(&form, setter);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].key, "OptionsForm.Caption");
  EXPECT_EQ(found[0].needed, setter.Measure("Lexora Notizen", {.bold = true}).width);
  form.SetWidth(400);
  EXPECT_TRUE(FindOverflows(&form, setter).empty());
}

TEST_F(OverflowTest, ListItemsAreMeasuredOneByOne) {
  auto* tags = Add<TListBox>("TagList", 120, 40);
  tags->GetItems()->Add("Dringend");
  tags->GetItems()->Add("Irgendwann vielleicht");
  tags->GetItems()->Add("Später");
  tags->GetItems()->Add("Noch einmal sehr viel später");  // below the box: scrolled to
  auto* sizes = Add<TComboBox>("FontCombo", 80, 24);
  sizes->GetItems()->Add("Klein");
  sizes->GetItems()->Add("Außerordentlich groß");
  std::vector<Overflow> found = FindOverflows(&form, setter);
  // Items 1 and 3 of the list, then item 1 of the combo box. The list is only 40 pixels high, yet
  // its last item is measured too, and for width alone.
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].key, "TagList.Items");
  EXPECT_EQ(found[0].item, 1);
  EXPECT_EQ(found[0].text, "Irgendwann vielleicht");
  EXPECT_EQ(found[1].item, 3);
  EXPECT_EQ(found[2].key, "FontCombo.Items");
  EXPECT_EQ(found[2].item, 1);
  EXPECT_EQ(found[2].room, render::CaptionRoom(render::ControlKind::ComboBox, 80, 24).box.width);
}

// The drop-down list is as wide as its widest item; a chosen item shows in the edit part.
TEST_F(OverflowTest, AComboBoxItemMustFitTheEditPartWhereItShowsOnceChosen) {
  const std::string item = "Mittelgroß";
  // The edit part loses 4 pixels at each side and the button, so its room is the item's width + 4
  // - 8: 4 pixels short. Widening by 8 further down leaves 4 to spare.
  const int width = WidthOf(item) + render::kDropDownButtonWidth + 4;
  auto* sizes = Add<TComboBox>("FontCombo", width, 24);
  sizes->GetItems()->Add(item);
  // Makes sure that the item fits the drop-down list, so that the finding can only come from the
  // edit part.
  ASSERT_LE(WidthOf(item), render::ListItemRoom(render::ControlKind::ComboBox, width, 0).box.width);
  std::vector<Overflow> found = FindOverflows(&form, setter);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].key, "FontCombo.Items");
  EXPECT_EQ(found[0].item, 0);
  EXPECT_EQ(found[0].room, width - 2 * 4 - render::kDropDownButtonWidth);
  sizes->SetWidth(width + 8);
  EXPECT_TRUE(FindOverflows(&form, setter).empty());
}

TEST_F(OverflowTest, MemoLinesWrapAndMustFitTheBoxHeight) {
  auto* memo = Add<TMemo>("BodyMemo", 200, 60);
  memo->GetLines()->Add("Schreiben Sie Ihre Notiz hier.");
  EXPECT_TRUE(FindOverflows(&form, setter).empty());
  // The last line is too long for 200 pixels and wraps, so three lines take at least four rows.
  for (const char* line : {"Zweite Zeile", "Dritte Zeile, die so lang ist, dass sie umbricht"})
    memo->GetLines()->Add(line);
  std::vector<Overflow> found = FindOverflows(&form, setter);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].key, "BodyMemo.Lines");
  // For a text that is too tall, needed and room are heights, not widths.
  EXPECT_TRUE(found[0].tooTall);
  render::TextRoom room = render::CaptionRoom(render::ControlKind::Memo, 200, 60);
  EXPECT_EQ(found[0].room, room.box.height);
  EXPECT_GE(found[0].needed, 4 * setter.Measure("Z", {}).height);
}

// The long hint must yield no finding, while the invisible label must yield one because it may be
// shown later.
TEST_F(OverflowTest, HintsAndHiddenControlsFollowTheirOwnRules) {
  auto* save = Add<TButton>("SaveButton", 88, 28);
  save->SetCaption("Save");
  save->SetHint("A hint far longer than any button could ever show on its face");
  auto* hidden = Add<TLabel>("HiddenLabel", 20, 16);
  hidden->SetCaption("Shown later, and too wide then");
  hidden->SetVisible(false);
  std::vector<Overflow> found = FindOverflows(&form, setter);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].key, "HiddenLabel.Caption");
}

}  // namespace
