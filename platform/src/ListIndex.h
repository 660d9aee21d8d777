// The one check of an index into a list that the component model's lists share.
#pragma once

#include <string>

#include "vcl/System.h"

namespace lexora {

// Raises EListError "List index out of bounds (<i>)" unless 0 <= i < count.
inline void CheckListIndex(int i, int count) {
  if (i < 0 || i >= count) throw EListError("List index out of bounds (" + std::to_string(i) + ")");
}

}  // namespace lexora
