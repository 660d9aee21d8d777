// Where the components behind the texts of a language file are defined: their class and the
// stored form and line of their definition, for translators to look the text up.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ComponentTexts.h"
#include "vcl/System.h"

namespace exchange {

// The room a control gives one of its texts: its width in pixels (and height, for wrapped lines)
// and the font it is measured in.
struct ControlRoom {
  int width = 0;
  int height = 0;  // 0 for a single line
  std::string font;
};

struct ComponentOrigin {
  std::string componentClass;       // e.g. "TButton"
  std::string formFile;             // the stored form, as given
  int line = 0;                     // the line of its "object" or "inline" header there
  std::optional<ControlRoom> room;  // of the text, when the measure given knows it
};

// The room of the text a slot of the applying walk looks up, or nothing.
using RoomMeasure = std::function<std::optional<ControlRoom>(const TTextSlot&)>;

class FormOrigins {
 public:
  FormOrigins() = default;

  // Restores each stored form through the platform's reader (errors of the reader pass
  // through: EInOutError for a file that cannot be read, EReadError "<file>:<line>: <what>"
  // for a malformed form) and records the origin of every text the applying walk looks up.
  // When two forms give the same section and key, the first one counts.
  // With `room`, each text gets the room its control gives it.
  static FormOrigins Of(const std::vector<AnsiString>& formFiles, const RoomMeasure& room = {});

  // The origin of the text under `key` in `section` (letter case ignored), or null.
  const ComponentOrigin* Find(const std::string& section, const std::string& key) const;

 private:
  std::map<std::string, ComponentOrigin> origins_;
};

// The header lines of the objects of a stored form's text: for each object, the name of its
// block root (the form, or the inline frame it sits in; an inline frame and the root are also
// their own block roots) and its name, upper-cased and joined by LF, mapped to its line.
std::map<std::string, int> ObjectLines(std::string_view formText);

}  // namespace exchange
