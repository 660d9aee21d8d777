/*
 * Computes where the parts of a form or control lie and what room their texts have, from sizes
 * alone and relative to the control's own top left corner. KindOf reduces a control to a
 * ControlKind, by which CaptionRoom, CaptionStyle and ListItemRoom choose their insets and styles.
 * A form is stacked from the top: the menu bar starts where the caption bar ends, and the client
 * area where the menu bar ends. Everything is laid out left to right, and the Mirrored functions
 * turn a finished box or room around. No state is kept between calls.
 */
#include "FormLook.h"

#include <algorithm>

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace render {

namespace {

using lexora::look::kButtonInset;
using lexora::look::kCheckGap;
using lexora::look::kEditInset;
using lexora::look::kGroupCaptionInset;
using lexora::look::kListInset;
using lexora::look::kListTop;
constexpr int kCaptionTextLeft = 6;

// A control smaller than its insets gets an empty box, not a negative one: width 10 with inset 6
// gives 10 - 12 = -2, clamped to 0.
Box Inset(int width, int height, int inset) {
  return {inset, inset, std::max(0, width - 2 * inset), std::max(0, height - 2 * inset)};
}

}  // namespace

ControlKind KindOf(const TControl& control) {
  const TControl* c = &control;
  if (dynamic_cast<const TCustomForm*>(c)) return ControlKind::Form;
  if (dynamic_cast<const TCustomFrame*>(c)) return ControlKind::Frame;
  if (dynamic_cast<const TCustomLabel*>(c)) return ControlKind::Label;
  if (dynamic_cast<const TCustomButton*>(c)) return ControlKind::Button;
  if (dynamic_cast<const TCustomCheckBox*>(c)) return ControlKind::CheckBox;
  // The first match wins, and in the VCL a memo is also a TCustomEdit, so this test must precede
  // the one for edits or memos would be taken for them.
  if (dynamic_cast<const TCustomMemo*>(c)) return ControlKind::Memo;
  if (dynamic_cast<const TCustomEdit*>(c)) return ControlKind::Edit;
  if (dynamic_cast<const TCustomComboBox*>(c)) return ControlKind::ComboBox;
  if (dynamic_cast<const TCustomListBox*>(c)) return ControlKind::ListBox;
  if (dynamic_cast<const TCustomGroupBox*>(c)) return ControlKind::GroupBox;
  if (dynamic_cast<const TCustomPanel*>(c)) return ControlKind::Panel;
  return ControlKind::Other;
}

Box Mirrored(const Box& part, int width) {
  return {MirroredLeft(part.x, part.width, width), part.y, part.width, part.height};
}

TextRoom Mirrored(const TextRoom& room, int width) {
  TextRoom mirrored = room;
  mirrored.box = Mirrored(room.box, width);
  // Set rather than toggled: mirroring a room twice leaves it at the right, so pass one that is
  // still laid out left to right.
  mirrored.atRight = true;
  return mirrored;
}

Box CaptionBar(int width) {
  return {kFrameWidth, kFrameWidth, std::max(0, width - 2 * kFrameWidth), kCaptionBarHeight};
}

Box MenuBar(int width, bool hasMenu) {
  Box caption = CaptionBar(width);
  // Without a menu the bar keeps its place with height 0, so ClientArea can start at its bottom in
  // both cases.
  return {caption.x, caption.Bottom(), caption.width, hasMenu ? kMenuBarHeight : 0};
}

Box ClientArea(int width, int height, bool hasMenu) {
  Box menu = MenuBar(width, hasMenu);
  return {menu.x, menu.Bottom(), std::max(0, lexora::look::ClientWidth(width)),
          std::max(0, lexora::look::ClientHeight(height, hasMenu))};
}

Box CaptionButton(int formWidth, int index) {
  Box bar = CaptionBar(formWidth);
  // Index 2 is the rightmost button. With button width w, the right edges of 2, 1 and 0 lie 2, w +
  // 4 and 2w + 6 left of the bar's end.
  int right = bar.Right() - 2 - (2 - index) * (kCaptionButtonWidth + 2);
  return {right - kCaptionButtonWidth, bar.y + (bar.height - kCaptionButtonHeight) / 2,
          kCaptionButtonWidth, kCaptionButtonHeight};
}

TextRoom CaptionRoom(ControlKind kind, int width, int height) {
  switch (kind) {
    case ControlKind::Form: {
      Box bar = CaptionBar(width);
      // The title stops 4 short of button 0, the leftmost, so it cannot run under the buttons.
      int right = CaptionButton(width, 0).x - 4;
      return {{bar.x + kCaptionTextLeft, bar.y, std::max(0, right - bar.x - kCaptionTextLeft),
               bar.height}};
    }
    case ControlKind::Button:
    case ControlKind::Panel:
      return {Inset(width, height, kButtonInset), false, true};
    case ControlKind::CheckBox: {
      int left = kCheckBoxSize + kCheckGap;
      return {{left, 0, std::max(0, width - left), height}};
    }
    case ControlKind::Edit:
      return {Inset(width, height, kEditInset)};
    case ControlKind::ComboBox: {
      Box box = Inset(width, height, kEditInset);
      // Only the right side gives way to the drop-down button; the left inset stays.
      box.width = std::max(0, box.width - kDropDownButtonWidth);
      return {box};
    }
    case ControlKind::Memo:
      return {Inset(width, height, kEditInset), true};
    case ControlKind::GroupBox:
      // The caption has a strip one list item high at the top, whatever the height of the box.
      return {
          {kGroupCaptionInset, 0, std::max(0, width - 2 * kGroupCaptionInset), kListItemHeight}};
    default:
      return {{0, 0, width, height}};
  }
}

TextStyle CaptionStyle(ControlKind kind) {
  switch (kind) {
    case ControlKind::Form:
      return {.bold = true};
    case ControlKind::Label:
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::GroupBox:
    case ControlKind::Panel:
      return {.accelerators = true};
    default:
      return {};
  }
}

TextRoom ListItemRoom(ControlKind kind, int width, int index) {
  int inset = kind == ControlKind::ComboBox ? 2 : kListInset;  // a drop-down list has a thin border
  // Rows count from 0. No list height is taken, so a row past the bottom still gets a full box and
  // the caller has to stop in time.
  return {
      {inset, kListTop + index * kListItemHeight, std::max(0, width - 2 * inset), kListItemHeight}};
}

std::string ShownLines(const TStrings& lines) {
  std::string shown;
  // The break depends on the index, not on the text so far, so empty lines survive: "", "B" gives
  // "\nB". None follows the last line.
  for (int i = 0; i < lines.Count(); ++i) shown += (i ? "\n" : "") + lines[i];
  return shown;
}

}  // namespace render
