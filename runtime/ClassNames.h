// Internal to the run-time package: recognising a class by its name, as both walks do.
#pragma once

#include <string_view>

#include "vcl/Classes.h"

// True when the object's class, or one of its ancestors up to TObject, bears exactly `name`
// (letter case significant). Recognises a class by name alone, without linking to it.
bool InheritsFromName(const TObject* object, std::string_view name);
