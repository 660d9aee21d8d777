// The texts of a component tree as the applying walk (ReadFromIniComp) sees them: every
// section and key it looks up, in its order, with the text the component shows now. Tools use
// it to list and compare texts without changing them.
#pragma once

#include <functional>

#include "vcl/Classes.h"
#include "vcl/IniFiles.h"

struct TTextSlot {
  AnsiString Section;  // the section looked up: the root's or a frame's name
  AnsiString Key;      // "<component name>.<property>"
  TComponent* Component;
  const char* Property;  // "Caption", "Text", "Hint", "DisplayLabel", "Items" or "Lines"
  TStrings* List;        // the list for "Items" and "Lines", else null

  // The text the component shows now: the property's text, or the list as comma text.
  AnsiString CurrentText() const;
};

// Calls `visit` for every slot the applying walk looks up in `root`'s tree, in the walk's order.
void ForEachAppliedText(TComponent* root, const std::function<void(const TTextSlot&)>& visit);

// Sets the slot's text to the one `file` gives for it, when that is not empty (a missing key
// gives none); whether it did.
bool ApplyText(const TTextSlot& slot, const TIniFile& file);
