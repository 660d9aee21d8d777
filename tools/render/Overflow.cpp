/*
 * Measures each text a form's controls show against the room the look gives it and records those
 * that do not fit. FindOverflows hands the slots of the applying walk to one OverflowCheck, whose
 * Check picks the room and the way of measuring by the control's kind. RoomOf answers for one slot
 * which room that is without measuring, so its choices must match those in Check.
 */
#include "Overflow.h"

#include <cstring>

#include "ComponentTexts.h"
#include "FormLook.h"
#include "vcl/Controls.h"

namespace render {

namespace {

bool IsShownText(const TTextSlot& slot) {
  for (const char* shown : {"Caption", "Text", "Items", "Lines"})
    if (std::strcmp(slot.Property, shown) == 0) return true;
  return false;
}

std::string FontName(const TextStyle& style) {
  return std::string(kFontFamily) + (style.bold ? " Bold " : " ") + std::to_string(kFontPixels) +
         " px";
}

class OverflowCheck {
 public:
  explicit OverflowCheck(const TextSetter& text) : text_(text) {}

  std::vector<Overflow> TakeFindings() { return std::move(findings_); }

  void Check(const TTextSlot& slot) {
    auto* control = dynamic_cast<const TControl*>(slot.Component);
    if (!control || !IsShownText(slot)) return;
    ControlKind kind = KindOf(*control);
    int width = control->GetWidth(), height = control->GetHeight();
    // The memo comes before the test for a list because its slot has a list as well, and its lines
    // are wrapped as one text and not measured row by row.
    if (kind == ControlKind::Memo)
      CheckWrapped(slot, ShownLines(*slot.List), CaptionRoom(kind, width, height));
    else if (slot.List)
      CheckItems(slot, kind, width, height);
    else
      CheckLine(slot, -1, control->GetText(), CaptionRoom(kind, width, height), CaptionStyle(kind));
  }

 private:
  // A combo box's drop-down list is as wide as its widest item; an item is cut where it is
  // shown once chosen, in the box's edit part.
  void CheckItems(const TTextSlot& slot, ControlKind kind, int width, int height) {
    for (int i = 0; i < slot.List->Count(); ++i) {
      const TextRoom room = kind == ControlKind::ComboBox ? CaptionRoom(kind, width, height)
                                                          : ListItemRoom(kind, width, i);
      CheckLine(slot, i, (*slot.List)[i], room, {});
    }
  }

  void CheckLine(const TTextSlot& slot, int item, const std::string& shown, const TextRoom& room,
                 const TextStyle& style) {
    int needed = text_.Measure(shown, style).width;
    // A text exactly as wide as its room fits; 101 pixels in a room of 100 is reported, with an
    // excess of 1.
    if (needed > room.box.width) Report(slot, item, shown, false, needed, room.box.width);
  }

  void CheckWrapped(const TTextSlot& slot, const std::string& shown, const TextRoom& room) {
    // Only the height is compared, as the layout breaks even a long word to stay within the wrap
    // width.
    int needed = text_.Measure(shown, {.wrapWidth = room.box.width}).height;
    if (needed > room.box.height) Report(slot, -1, shown, true, needed, room.box.height);
  }

  void Report(const TTextSlot& slot, int item, const std::string& shown, bool tooTall, int needed,
              int room) {
    // The finding points to the control without owning it, so that pointer is of use only while
    // the form exists.
    findings_.push_back({slot.Section, slot.Key, item, shown, tooTall, needed, room,
                         dynamic_cast<const TControl*>(slot.Component)});
  }

  const TextSetter& text_;
  std::vector<Overflow> findings_;
};

}  // namespace

std::optional<TextRoomOf> RoomOf(const TTextSlot& slot) {
  auto* control = dynamic_cast<const TControl*>(slot.Component);
  if (!control || !IsShownText(slot)) return std::nullopt;
  const ControlKind kind = KindOf(*control);
  const int width = control->GetWidth(), height = control->GetHeight();
  if (kind == ControlKind::Memo) {
    const Box box = CaptionRoom(kind, width, height).box;
    return TextRoomOf{box.width, box.height, FontName({})};
  }
  if (slot.List && kind != ControlKind::ComboBox)
    return TextRoomOf{ListItemRoom(kind, width, 0).box.width, 0, FontName({})};
  // A combo box's items are set in the plain style, as in CheckItems, although their room is the
  // edit part's.
  const TextStyle style = slot.List ? TextStyle{} : CaptionStyle(kind);
  return TextRoomOf{CaptionRoom(kind, width, height).box.width, 0, FontName(style)};
}

std::vector<Overflow> FindOverflows(TComponent* root, const TextSetter& text) {
  OverflowCheck check(text);
  ForEachAppliedText(root, [&](const TTextSlot& slot) { check.Check(slot); });
  return check.TakeFindings();
}

}  // namespace render
