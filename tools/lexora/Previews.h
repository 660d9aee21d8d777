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

// Restores `forms` at run time, switches them to the translation and reports each text that
// does not fit its control, kind "overflow", with the base text from `base`: at its line in the
// translation when the translation gives it (a non-empty value), else, marked "inherited", at
// its line in the nearest of `fallbacks` that gives it, else, marked "untranslated", at its line
// in the base (or without a line when the base lacks it too).
std::vector<Finding> OverflowFindings(const LanguageEntries& translation,
                                      const LanguageEntries& base,
                                      const std::vector<AnsiString>& forms,
                                      const Fallbacks& fallbacks = {});

}  // namespace cli
