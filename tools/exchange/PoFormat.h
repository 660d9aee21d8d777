// Catalogs as PO files, read and written with gettext's own library (libgettextpo).
//
// Writing: a header entry (Language from the catalog's target language as ll_CC, Content-Type
// charset=UTF-8, Plural-Forms for that language), then one entry per text in catalog order:
//   # Kurz halten                     the translator's comment
//   #. TButton                        the component's class, when known
//   #. room: 80 px wide in DejaVu ... the room its control gives the text (RoomNote), when known
//   #. Closes the note without ...    the base's note for translators
//   #: forms/MainForm.form:12         where the component is defined, when known
//   #, object-pascal-format           a base text with placeholders (TextMarks.h: FormatMarkOf);
//                                     no-object-pascal-format where a "%" begins none
//   #, fuzzy                          an outdated translation
//   #| msgctxt "MainForm/CancelButton.Caption"
//   #| msgid "Cancel"                 ... and the base text it was translated from
//   msgctxt "MainForm/CancelButton.Caption"
//   msgid "Discard draft"
//   msgstr "Abbrechen"
// Obsolete entries come as "#~" entries at their place.
//
// Reading: every entry becomes a catalog entry with its context, source, target, translator's
// comment, fuzzy and obsolete marks, and the line of its msgid. The header must declare charset
// UTF-8 (or none, and then every text must be UTF-8). An entry without msgctxt takes its context
// from its one
// "#:" reference when there is exactly one: that is what converters which drop msgctxt (such
// as translate-toolkit's xliff2po, which turns an XLIFF unit's id into a reference) leave of it.
// A syntax error, a duplicate entry, a plural entry, entries of a "domain" other than the default
// one, another charset, or a NUL (a raw byte anywhere, or escaped in a string: "\0", "\x00"; the
// text would be cut at it) raises ExchangeError
// "<file>:<line>: <what>", listing every error found, one per line.
#pragma once

#include <string>
#include <string_view>

#include "Catalog.h"
#include "vcl/System.h"

namespace exchange {

// Whether this build reads and writes PO files; when not, the calls below raise ExchangeError
// saying what to install.
bool PoSupported();

// The PO text of `catalog`.
std::string FormatPo(const Catalog& catalog);
// The catalog of the PO text `bytes`; `sourceName` names it in messages.
Catalog ParsePo(std::string_view bytes, const std::string& sourceName);

// ParsePo on the file at `path`, read through the platform's file seam. A file that cannot be
// read raises EInOutError "<path>: <reason>".
Catalog ReadPoFile(const AnsiString& path);

// A locale code as PO's Language header writes it: "de-AT" -> "de_AT", "pt-br" -> "pt_BR".
std::string PoLanguage(const std::string& locale);

// The Plural-Forms header value for a language code ("de", "pt_BR", "ru-RU"); the common
// two-form rule for languages not in the table.
std::string PluralFormsFor(const std::string& language);

}  // namespace exchange
