// Catalogs as PO files, read and written with gettext's own library (libgettextpo).
//
// Writing: a header entry (Language from the catalog's target language as ll_CC, Content-Type
// charset=UTF-8, Plural-Forms the catalog's rule or that of its language), then one entry per
// text in catalog order:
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
// A plural message as gettext writes one, its previous texts too when it is outdated:
//   msgctxt "Messages/NoteCount"
//   msgid "%d note"                   the base's first form
//   msgid_plural "%d notes"           the base's last form
//   msgstr[0] "%d заметка"            the translation's forms, as many as its rule has
//   msgstr[1] "%d заметки"
//   msgstr[2] "%d заметок"
// Obsolete entries come as "#~" entries at their place.
//
// Reading: every entry becomes a catalog entry with its context, source, target, translator's
// comment, fuzzy and obsolete marks, and the line of its msgid. The header must declare charset
// UTF-8 (or none, and then every text must be UTF-8). An entry without msgctxt takes its context
// from its one
// "#:" reference when there is exactly one: that is what converters which drop msgctxt (such
// as translate-toolkit's xliff2po, which turns an XLIFF unit's id into a reference) leave of it.
// A plural entry's msgstr[0] answers to its msgid, the later forms to its msgid_plural.
// A syntax error, a duplicate entry, entries of a "domain" other than the default
// one, another charset, or a NUL (a raw byte anywhere, or escaped in a string: "\0", "\x00"; the
// text would be cut at it) raises ExchangeError
// "<file>:<line>: <what>", listing every error found, one per line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Catalog.h"
#include "InputBytes.h"
#include "vcl/System.h"

namespace exchange {

// Whether this build reads and writes PO files; when not, the calls below raise ExchangeError
// saying what to install.
bool PoSupported();

// The PO text of `catalog`.
std::string FormatPo(const Catalog& catalog);
// A writer of the same text for a catalog given one entry at a time, which it puts out in pieces
// as it goes, holding a few thousand entries at most.
std::unique_ptr<CatalogSink> WritePo(ByteOutput out);
// The catalog of the PO text `bytes`; `sourceName` names it in messages.
Catalog ParsePo(std::string_view bytes, const std::string& sourceName);

// ParsePo made as the bytes come, handing each entry to `visit` as it is read and setting the
// other fields of `catalog` (its language), so that neither the file nor the library's model of
// it is held whole. Raises what ParsePo raises, once the whole file is read: entries before a
// fault further on may have been handed over.
void ReadPoEntries(InputBytes& bytes, const std::string& sourceName, Catalog& catalog,
                   const EntryVisitor& visit);
// The same with pieces of about `pieceBytes` bytes (ReadPoEntries: 256 KiB); with 1, a cut is
// made wherever one may be.
void ReadPoEntriesInPieces(InputBytes& bytes, const std::string& sourceName, Catalog& catalog,
                           const EntryVisitor& visit, size_t pieceBytes);

// ParsePo on the file at `path`, read through the platform's file seam. A file that cannot be
// read raises EInOutError "<path>: <reason>".
Catalog ReadPoFile(const AnsiString& path);

// A locale code as PO's Language header writes it: "de-AT" -> "de_AT", "pt-br" -> "pt_BR".
std::string PoLanguage(const std::string& locale);

// The Plural-Forms header value for a language code ("de", "pt_BR", "ru-RU") from the table of
// rules by locale (PluralRules.h); the common two-form rule for languages not in the table.
std::string PluralFormsFor(const std::string& language);

}  // namespace exchange
