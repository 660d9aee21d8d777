// Texts that do not fit their controls: each text a form's controls show, measured in the
// preview's font against the room its control gives it (FormLook.h), as drawn.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ComponentTexts.h"
#include "TextSetter.h"
#include "vcl/Classes.h"
#include "vcl/Controls.h"

namespace render {

struct Overflow {
  AnsiString section, key;            // as the applying walk looks the text up
  int item = -1;                      // the list item that does not fit; -1 for the whole text
  std::string text;                   // the text as the control holds it
  bool tooTall = false;               // wrapped text higher than its box; otherwise a line too wide
  int needed = 0;                     // pixels the text takes across (or down, when tooTall)
  int room = 0;                       // pixels the control gives it
  const TControl* control = nullptr;  // the control the text does not fit
  int Excess() const { return needed - room; }
};

// The room a text has in its control, as the check below measures it.
struct TextRoomOf {
  int width = 0;   // pixels across: of the control's text, of a list's row, of a combo's edit part
  int height = 0;  // pixels down, for a memo's wrapped lines; 0 for a single line
  std::string font;  // the font it is measured in, e.g. "DejaVu Sans Bold 12 px"
};

// The room of the text `slot` looks up, or nothing for a text without room (a hint, a text of a
// non-visual component).
std::optional<TextRoomOf> RoomOf(const TTextSlot& slot);

// Every text of the controls in `root`'s tree that overflows, in the applying walk's order:
// captions and texts of single-line controls against their room's width, each item of a list
// box against a row's width and of a combo box against its edit part, and a memo's lines, wrapped
// at its width, against its height. Hidden controls are checked too: they are shown some time.
// Hints and non-visual components have no room and are never reported.
std::vector<Overflow> FindOverflows(TComponent* root, const TextSetter& text);

}  // namespace render
