// UTF-8 as the tools read it in language files and exchange files: the platform's strict rule.
#pragma once

#include "vcl/Utf8.h"

namespace translate {

using lexora::CharacterCount;
using lexora::FirstInvalidUtf8Byte;
using lexora::IsValidUtf8;
using lexora::Utf8CharLength;

}  // namespace translate
