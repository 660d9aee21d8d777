// The look of a previewed form: which kind of control a component is drawn as, the size of the
// window's frame, caption bar and menu bar, and where each kind of control shows its texts.
// The painter draws texts in these rooms and the overflow check measures against them, so a
// text reported as too wide is the one drawn cut off.
#pragma once

#include <string>

#include "TextSetter.h"
#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Look.h"

namespace render {

enum class ControlKind {
  Form,
  Frame,
  Label,
  Button,
  CheckBox,
  Edit,
  ComboBox,
  ListBox,
  Memo,
  GroupBox,
  Panel,
  Other
};

ControlKind KindOf(const TControl& control);

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
};

// The look's measures, which the window backend shows forms with too (vcl/Look.h).
using lexora::look::kCaptionBarHeight;
using lexora::look::kCheckBoxSize;
using lexora::look::kDropDownButtonWidth;
using lexora::look::kFrameWidth;
using lexora::look::kListItemHeight;
using lexora::look::kMenuBarHeight;
using lexora::look::kMenuItemPadding;
inline constexpr int kCaptionButtonWidth = 16;
inline constexpr int kCaptionButtonHeight = 14;

// Within a form of `width` x `height` pixels (its outer size): the caption bar, the menu bar
// (height 0 without a menu) and the client area, where its controls' Left and Top count from.
Box CaptionBar(int width);
Box MenuBar(int width, bool hasMenu);
Box ClientArea(int width, int height, bool hasMenu);
// The caption bar's minimise, maximise and close buttons, `index` 0 to 2 from the left.
Box CaptionButton(int formWidth, int index);

// Where a control shows one text, relative to the control's top-left corner.
struct TextRoom {
  Box box;
  bool wrapped = false;   // lines wrap at box.width and must fit box.height
  bool centered = false;  // centred in the box; otherwise at its start, centred vertically
  bool atRight = false;   // the start of the box is its right edge (a right-to-left control)
};

// A part of a control `width` pixels wide as a right-to-left control shows it: mirrored across
// the control by the rule that mirrors controls in their parent (MirroredLeft, vcl/Controls.h).
Box Mirrored(const Box& part, int width);
// A text room as a right-to-left control shows it: mirrored, its text starting at the right.
TextRoom Mirrored(const TextRoom& room, int width);

// The room of a control's Caption or Text; the whole of its Lines for a memo. For a form,
// the room in its caption bar.
TextRoom CaptionRoom(ControlKind kind, int width, int height);
// How a control of `kind` sets its Caption or Text: a form's caption in bold, the captions of
// labels, buttons, check boxes, group boxes and panels with their accelerators.
TextStyle CaptionStyle(ControlKind kind);

// The room of list item `index`: a row of a list box, or of a combo box's drop-down list (which
// is as wide as the combo box; rows then count from the list's top).
TextRoom ListItemRoom(ControlKind kind, int width, int index);

// A memo's lines as it shows them: joined by line breaks, without a break after the last.
std::string ShownLines(const TStrings& lines);

// The colours of the look, as 0xRRGGBB.
namespace colour {
inline constexpr unsigned kFace = 0xD4D0C8;  // form, button and panel background
inline constexpr unsigned kHighlight = 0xFFFFFF;
inline constexpr unsigned kLight = 0xE8E6E1;
inline constexpr unsigned kShadow = 0x808080;
inline constexpr unsigned kDarkShadow = 0x404040;
inline constexpr unsigned kWindow = 0xFFFFFF;  // edit, list and memo background
inline constexpr unsigned kText = 0x000000;
inline constexpr unsigned kCaptionStart = 0x0A246A;  // caption bar gradient, left to right
inline constexpr unsigned kCaptionEnd = 0xA6CAF0;
inline constexpr unsigned kCaptionText = 0xFFFFFF;
inline constexpr unsigned kOverflowMark = 0xFF0000;  // outline of a control a text overflows
}  // namespace colour

}  // namespace render
