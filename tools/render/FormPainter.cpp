/*
 * Paints a component tree onto a cairo surface, so whatever is drawn later covers what came
 * before. PaintForm makes a Painter for a single call; PaintRoot settles the picture's size, draws
 * the window around a form, and then PaintChildren and PaintControl call each other down the tree
 * while PaintBody draws the look of each kind. Positions are passed down as picture coordinates,
 * whereas parts and text rooms are relative to their control until At or Text shifts them. Texts
 * go through Text, which clips them and counts characters without a glyph.
 */
#include "FormPainter.h"

#include <algorithm>

#include "FormLook.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace render {

namespace {

constexpr int kSizeMargin = 8;
constexpr int kGroupFrameTop = 7;
constexpr int kMarkWidth = 2;

void SetColour(cairo_t* cr, unsigned rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       (rgb & 0xFF) / 255.0);
}

void Fill(cairo_t* cr, const Box& box, unsigned rgb) {
  SetColour(cr, rgb);
  cairo_rectangle(cr, box.x, box.y, box.width, box.height);
  cairo_fill(cr);
}

// A one-pixel border: `topLeft` along the top and left edges, `bottomRight` along the others.
void Edge(cairo_t* cr, const Box& box, unsigned topLeft, unsigned bottomRight) {
  // An empty box would still get strips, and the one at Bottom() - 1 would lie above it; Shrunk
  // returns such boxes for small controls.
  if (box.width <= 0 || box.height <= 0) return;
  Fill(cr, {box.x, box.y, box.width, 1}, topLeft);
  Fill(cr, {box.x, box.y, 1, box.height}, topLeft);
  Fill(cr, {box.x, box.Bottom() - 1, box.width, 1}, bottomRight);
  Fill(cr, {box.Right() - 1, box.y, 1, box.height}, bottomRight);
}

Box Shrunk(const Box& box, int by) {
  // The corner moves in even when the size runs out: a 3 pixel wide box shrunk by 2 starts 2
  // further right with width 0, not -1.
  return {box.x + by, box.y + by, std::max(0, box.width - 2 * by),
          std::max(0, box.height - 2 * by)};
}

// A red frame `kMarkWidth` pixels wide on the inside of `box`.
void OverflowMark(cairo_t* cr, const Box& box) {
  for (int ring = 0; ring < kMarkWidth; ++ring)
    Edge(cr, Shrunk(box, ring), colour::kOverflowMark, colour::kOverflowMark);
}

void RaisedBevel(cairo_t* cr, const Box& box) {
  Edge(cr, box, colour::kHighlight, colour::kDarkShadow);
  Edge(cr, Shrunk(box, 1), colour::kLight, colour::kShadow);
}

void SunkenBevel(cairo_t* cr, const Box& box) {
  Edge(cr, box, colour::kShadow, colour::kHighlight);
  Edge(cr, Shrunk(box, 1), colour::kDarkShadow, colour::kLight);
}

void SunkenField(cairo_t* cr, const Box& box) {
  Fill(cr, box, colour::kWindow);
  SunkenBevel(cr, box);
}

void DownArrow(cairo_t* cr, const Box& button) {
  double cx = button.x + button.width / 2.0, cy = button.y + button.height / 2.0;
  SetColour(cr, colour::kText);
  cairo_move_to(cr, cx - 4, cy - 2);
  cairo_line_to(cr, cx + 4, cy - 2);
  cairo_line_to(cr, cx, cy + 2);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void CheckMark(cairo_t* cr, const Box& box) {
  SetColour(cr, colour::kText);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, box.x + 3, box.y + 6.5);
  cairo_line_to(cr, box.x + 5.5, box.y + 9);
  cairo_line_to(cr, box.x + 10, box.y + 3.5);
  cairo_stroke(cr);
}

// Looks only at the components `root` holds directly and takes the first main menu in their order;
// null means the form has no menu bar.
const TMainMenu* MainMenuOf(const TWinControl& root) {
  for (int i = 0; i < root.ComponentCount(); ++i)
    if (auto* menu = dynamic_cast<const TMainMenu*>(root.Components(i))) return menu;
  return nullptr;
}

// Works for one picture: it keeps references to the text setter and the marked list, so both must
// outlive it, and its glyph count only grows.
class Painter {
 public:
  Painter(cairo_t* cr, const TextSetter& text, const std::vector<const TControl*>& marked)
      : cr_(cr), text_(text), marked_(marked) {}

  int UnknownGlyphs() const { return unknownGlyphs_; }

  void PaintRoot(const TWinControl& root) {
    PictureSize size = SizeOfPicture(root);
    if (KindOf(root) != ControlKind::Form) {
      Fill(cr_, {0, 0, size.width, size.height}, colour::kFace);
      PaintChildren(root, 0, 0);
      return;
    }
    const TMainMenu* menu = MainMenuOf(root);
    PaintWindow(root, size, menu);
    // PaintWindow and ClientArea must agree on whether there is a menu, or the controls would
    // start under the menu bar or leave a gap in its place.
    Box client = ClientArea(size.width, size.height, menu != nullptr);
    Clipped(client, [&] { PaintChildren(root, client.x, client.y); });
    if (IsMarked(root)) OverflowMark(cr_, CaptionBar(size.width));
  }

 private:
  bool IsMarked(const TControl& control) const {
    return std::find(marked_.begin(), marked_.end(), &control) != marked_.end();
  }

  template <class Paint>
  void Clipped(const Box& box, Paint paint) {
    // A cairo clip can only shrink, so nested calls intersect and a control stays inside the
    // clipped boxes around it; only the restore widens the clip again, and it also brings back the
    // former colour and line width.
    cairo_save(cr_);
    cairo_rectangle(cr_, box.x, box.y, box.width, box.height);
    cairo_clip(cr_);
    paint();
    cairo_restore(cr_);
  }

  // Draws `text` in `room` (relative to x, y), clipped to the room's box.
  void Text(int x, int y, const TextRoom& room, const std::string& text, TextStyle style,
            unsigned rgb = colour::kText) {
    if (text.empty()) return;
    if (room.wrapped) style.wrapWidth = room.box.width;
    style.rightToLeft = room.atRight;
    TextExtent extent = text_.Measure(text, style);
    // In a room 100 wide, a text of 60 starts 20 in when centred and 40 in when it starts at the
    // right; one of 130 starts at -30 there, so its left end is cut. Wrapped text at the right is
    // not shifted, because its layout already aligns the lines within the wrap width.
    double left = x + room.box.x, top = y + room.box.y;
    if (room.centered)
      left += (room.box.width - extent.width) / 2.0;
    else if (room.atRight && !room.wrapped)
      left += room.box.width - extent.width;
    if (!room.wrapped) top += (room.box.height - extent.height) / 2.0;
    Clipped({x + room.box.x, y + room.box.y, room.box.width, room.box.height}, [&] {
      SetColour(cr_, rgb);
      unknownGlyphs_ += text_.Draw(cr_, left, top, text, style).unknownGlyphs;
    });
  }

  // A room of `control` as it shows it, mirrored when it reads right to left.
  static TextRoom Shown(const TControl& control, const TextRoom& room) {
    return control.IsRightToLeft() ? Mirrored(room, control.GetWidth()) : room;
  }
  static Box Shown(const TControl& control, const Box& part) {
    return control.IsRightToLeft() ? Mirrored(part, control.GetWidth()) : part;
  }
  static Box At(const Box& part, const Box& control) {
    return {control.x + part.x, control.y + part.y, part.width, part.height};
  }

  void Caption(int x, int y, ControlKind kind, const TControl& control) {
    Text(x, y, Shown(control, CaptionRoom(kind, control.GetWidth(), control.GetHeight())),
         control.GetText(), CaptionStyle(kind));
  }

  void PaintWindow(const TWinControl& form, const PictureSize& size, const TMainMenu* menu) {
    Box outer{0, 0, size.width, size.height};
    Fill(cr_, outer, colour::kFace);
    RaisedBevel(cr_, outer);
    PaintCaptionBar(form, size.width);
    if (menu) PaintMenuBar(*menu, MenuBar(size.width, true), form.IsRightToLeft());
  }

  void PaintCaptionBar(const TWinControl& form, int width) {
    Box bar = CaptionBar(width);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(bar.x, 0, bar.Right(), 0);
    auto stop = [&](double at, unsigned rgb) {
      cairo_pattern_add_color_stop_rgb(gradient, at, ((rgb >> 16) & 0xFF) / 255.0,
                                       ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    };
    stop(0, colour::kCaptionStart);
    stop(1, colour::kCaptionEnd);
    cairo_set_source(cr_, gradient);
    cairo_rectangle(cr_, bar.x, bar.y, bar.width, bar.height);
    cairo_fill(cr_);
    // The context holds its own reference to the pattern, so the one from creation can be given up
    // here.
    cairo_pattern_destroy(gradient);
    Text(0, 0, CaptionRoom(ControlKind::Form, width, 0), form.GetCaption(),
         CaptionStyle(ControlKind::Form), colour::kCaptionText);
    for (int i = 0; i < 3; ++i) PaintCaptionButton(CaptionButton(width, i), i);
  }

  void PaintCaptionButton(const Box& button, int index) {
    Fill(cr_, button, colour::kFace);
    RaisedBevel(cr_, button);
    SetColour(cr_, colour::kText);
    // On a 16 by 14 button these insets give a square glyph 7 pixels a side, from 4 to 11 across
    // and 3 to 10 down.
    double left = button.x + 4, top = button.y + 3, right = button.Right() - 5,
           bottom = button.Bottom() - 4;
    cairo_set_line_width(cr_, index == 2 ? 1.5 : 1);
    if (index == 0) {
      cairo_rectangle(cr_, left, bottom - 2, 6, 2);
      cairo_fill(cr_);
    } else if (index == 1) {
      // The half pixel puts the one-pixel line on whole pixels: it covers 4 to 12 across, the same
      // 8 pixels the title strip below fills.
      cairo_rectangle(cr_, left + 0.5, top + 0.5, right - left, bottom - top);
      cairo_stroke(cr_);
      cairo_rectangle(cr_, left, top, right - left + 1, 2);
      cairo_fill(cr_);
    } else {
      cairo_move_to(cr_, left, top);
      cairo_line_to(cr_, right, bottom);
      cairo_move_to(cr_, right, top);
      cairo_line_to(cr_, left, bottom);
      cairo_stroke(cr_);
    }
  }

  // The items from the bar's start: its left, or its right in a right-to-left form.
  void PaintMenuBar(const TMainMenu& menu, const Box& bar, bool rightToLeft) {
    Fill(cr_, bar, colour::kFace);
    const TMenuItem* items = menu.GetItems();
    int start = 0;
    for (int i = 0; i < items->Count(); ++i) {
      const AnsiString& caption = items->Items(i)->GetCaption();
      TextStyle style{.accelerators = true};
      int width = text_.Measure(caption, style).width + 2 * kMenuItemPadding;
      Box item{start, 0, width, bar.height};
      // In a bar 200 wide, a first item 50 wide moves from 0 to 150, and the next ones follow to
      // its left.
      if (rightToLeft) item = Mirrored(item, bar.width);
      Clipped(bar, [&] {
        TextRoom room{{kMenuItemPadding, 0, width - 2 * kMenuItemPadding, bar.height}};
        // The padding is equal on both sides, so the room itself needs no mirroring, only its
        // starting side.
        room.atRight = rightToLeft;
        Text(bar.x + item.x, bar.y, room, caption, style);
      });
      start += width;
    }
  }

  void PaintChildren(const TWinControl& parent, int x, int y) {
    // Graphic controls sit below the windowed controls of the same parent.
    for (bool graphic : {true, false})
      for (int i = 0; i < parent.ControlCount(); ++i) {
        const TControl& child = *parent.Controls(i);
        // A hidden control is skipped along with all it contains. Within a pass the order of
        // Controls decides, later ones covering earlier ones.
        if (child.GetVisible() &&
            (dynamic_cast<const TGraphicControl*>(&child) != nullptr) == graphic)
          PaintControl(child, x + child.GetShownLeft(), y + child.GetTop());
      }
  }

  void PaintControl(const TControl& control, int x, int y) {
    Box box{x, y, control.GetWidth(), control.GetHeight()};
    ControlKind kind = KindOf(control);
    Clipped(box, [&] { PaintBody(control, kind, box); });
    // The children come after the body, whose background would otherwise hide them, and count from
    // the control's own corner.
    if (auto* container = dynamic_cast<const TWinControl*>(&control))
      Clipped(box, [&] { PaintChildren(*container, x, y); });
    if (IsMarked(control)) OverflowMark(cr_, box);
  }

  void PaintBody(const TControl& control, ControlKind kind, const Box& box) {
    // The static casts below are unchecked: KindOf may return CheckBox, ListBox or Memo only for
    // controls derived from the class cast to.
    switch (kind) {
      case ControlKind::Label:
        Caption(box.x, box.y, kind, control);
        break;
      case ControlKind::Button:
        Fill(cr_, box, colour::kFace);
        RaisedBevel(cr_, box);
        Caption(box.x, box.y, kind, control);
        break;
      case ControlKind::CheckBox:
        PaintCheckBox(static_cast<const TCustomCheckBox&>(control), box);
        break;
      case ControlKind::Edit:
        SunkenField(cr_, box);
        Caption(box.x, box.y, kind, control);
        break;
      case ControlKind::ComboBox:
        PaintComboBox(control, box);
        break;
      case ControlKind::ListBox:
        PaintListBox(static_cast<const TCustomListBox&>(control), box);
        break;
      case ControlKind::Memo:
        SunkenField(cr_, box);
        // CheckWrapped measures this same string in this same room, so the two have to change
        // together.
        Text(box.x, box.y, Shown(control, CaptionRoom(kind, box.width, box.height)),
             ShownLines(*static_cast<const TCustomMemo&>(control).GetLines()), {});
        break;
      case ControlKind::GroupBox:
        PaintGroupBox(control, box);
        break;
      case ControlKind::Panel:
        Fill(cr_, box, colour::kFace);
        Edge(cr_, box, colour::kHighlight, colour::kShadow);
        Caption(box.x, box.y, kind, control);
        break;
      case ControlKind::Form:
      case ControlKind::Frame:
        break;
      case ControlKind::Other:
        Edge(cr_, box, colour::kShadow, colour::kShadow);
        break;
    }
  }

  void PaintCheckBox(const TCustomCheckBox& check, const Box& box) {
    // Mirrored works within the control, so it has to come before At shifts the mark into the
    // picture. The mark is centred in whole pixels: 7 spare pixels leave 3 above and 4 below.
    Box mark = At(
        Shown(check, Box{0, (box.height - kCheckBoxSize) / 2, kCheckBoxSize, kCheckBoxSize}), box);
    SunkenField(cr_, mark);
    if (check.GetChecked()) CheckMark(cr_, mark);
    Caption(box.x, box.y, ControlKind::CheckBox, check);
  }

  void PaintComboBox(const TControl& combo, const Box& box) {
    SunkenField(cr_, box);
    Box button = At(Shown(combo, Box{box.width - 2 - kDropDownButtonWidth, 2, kDropDownButtonWidth,
                                     std::max(0, box.height - 4)}),
                    box);
    Fill(cr_, button, colour::kFace);
    RaisedBevel(cr_, button);
    DownArrow(cr_, button);
    Caption(box.x, box.y, ControlKind::ComboBox, combo);
  }

  void PaintListBox(const TCustomListBox& list, const Box& box) {
    SunkenField(cr_, box);
    // Keeps the rows off the two-pixel bevel. Rows past the bottom are cut away but still go
    // through Text, so their missing glyphs count too.
    Clipped(Shrunk(box, 2), [&] {
      const TStrings& items = *list.GetItems();
      for (int i = 0; i < items.Count(); ++i)
        Text(box.x, box.y, Shown(list, ListItemRoom(ControlKind::ListBox, box.width, i)), items[i],
             {});
    });
  }

  void PaintGroupBox(const TControl& group, const Box& box) {
    Box frame{box.x, box.y + kGroupFrameTop, box.width, std::max(0, box.height - kGroupFrameTop)};
    Edge(cr_, frame, colour::kShadow, colour::kHighlight);
    Edge(cr_, Shrunk(frame, 1), colour::kHighlight, colour::kShadow);
    TextRoom room = CaptionRoom(ControlKind::GroupBox, box.width, box.height);
    // The line is broken only as far as the caption is visible: a caption of 80 in a room of 60
    // gives a gap of 64, with 2 extra pixels on either side. An empty caption measures 0 and
    // leaves the line whole.
    int width = std::min(text_.Measure(group.GetText(), CaptionStyle(ControlKind::GroupBox)).width,
                         room.box.width);
    if (width > 0)
      Fill(cr_, At(Shown(group, Box{room.box.x - 2, 0, width + 4, room.box.height}), box),
           colour::kFace);
    Caption(box.x, box.y, ControlKind::GroupBox, group);
  }

  cairo_t* cr_;
  const TextSetter& text_;
  const std::vector<const TControl*>& marked_;
  int unknownGlyphs_ = 0;
};

// Looks at direct children only, hidden ones included. A child at 10 with width 75 gives 85 + 8 =
// 93; without children the result is the margin alone, so a side never ends up 0.
int FarthestChildEdge(const TWinControl& root, bool horizontal) {
  int farthest = 0;
  for (int i = 0; i < root.ControlCount(); ++i) {
    const TControl& c = *root.Controls(i);
    farthest =
        std::max(farthest, horizontal ? c.GetLeft() + c.GetWidth() : c.GetTop() + c.GetHeight());
  }
  return farthest + kSizeMargin;
}

}  // namespace

PictureSize SizeOfPicture(const TWinControl& root) {
  PictureSize size{root.GetWidth(), root.GetHeight()};
  // Each side is settled on its own, and a negative one counts as unset too.
  if (size.width <= 0) size.width = FarthestChildEdge(root, true);
  if (size.height <= 0) size.height = FarthestChildEdge(root, false);
  return size;
}

int PaintForm(cairo_t* cr, const TextSetter& text, const TWinControl& root,
              const std::vector<const TControl*>& marked) {
  Painter painter(cr, text, marked);
  painter.PaintRoot(root);
  return painter.UnknownGlyphs();
}

}  // namespace render
