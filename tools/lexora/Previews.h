// Previews of stored forms and the overflow findings of a translation. Both need the renderer,
// an optional part of the build; without it they raise PreviewsMissing.
#pragma once

#include <stdexcept>
#include <vector>

#include "Catalog.h"
#include "Cli.h"
#include "FormOrigins.h"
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

// The room each control gives its texts, in the look's font, for `export --forms`; without the
// renderer an empty measure (the texts get no room).
exchange::RoomMeasure ControlRooms();

// Restores `forms`, switches them to the translation (after an import of `catalog`, read from
// `catalogName`) and reports each text the catalog gave it that does not fit its control, kind
// "overflow", at the line of its entry in `catalogName`, with the entry's source as base text.
// A text is the catalog's when its entry is taken by import: neither obsolete nor fuzzy, and
// with a translation.
std::vector<Finding> ImportedOverflows(const exchange::Catalog& catalog,
                                       const std::string& catalogName,
                                       const AnsiString& translation,
                                       const std::vector<AnsiString>& forms);

}  // namespace cli
