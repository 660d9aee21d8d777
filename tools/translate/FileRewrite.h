// Changing a language file's text and its values in one save.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "vcl/IniFiles.h"
#include "vcl/System.h"

namespace translate {

// Replaces the file at `path` at once with its bytes changed by `rewrite` and then `write`
// made to them through the platform's INI file (which `write` ends with UpdateFile): the file
// on disk is the old one or the new one, never a mix. The work is done on a copy beside the
// file, which is removed again. Raises EInOutError "<path>: <reason>" when the file cannot be
// read or replaced; it is then as it was.
void RewriteFile(const AnsiString& path,
                 const std::function<std::string(std::string_view)>& rewrite,
                 const std::function<void(TIniFile&)>& write);

}  // namespace translate
