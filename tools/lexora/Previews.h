// Previews of stored forms and the overflow findings of a translation. Both need the renderer,
// an optional part of the build; without it they raise PreviewsMissing.
#pragma once

#include <stdexcept>
#include <vector>

#include "Cli.h"
#include "LanguageCompare.h"

namespace cli {

// This lexora was built without the renderer; the message says what to install.
class PreviewsMissing : public std::runtime_error {
 public:
  PreviewsMissing();
};

std::vector<Command> RenderCommands();  // render

// Restores `forms` at run time, switches them to the translation file `translationPath` and
// reports each text the translation gives (a key with a non-empty value in `translation`)
// that does not fit its control, kind "overflow", with the base text from `base`.
std::vector<Finding> OverflowFindings(const AnsiString& translationPath,
                                      const LanguageEntries& translation,
                                      const LanguageEntries& base,
                                      const std::vector<AnsiString>& forms);

}  // namespace cli
