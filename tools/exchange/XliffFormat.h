// Catalogs as XLIFF 1.2 files, read and written with libxml2.
//
// Writing: one <file> (original: the translation's file name; source-language and
// target-language from the catalogs' locales, source-language "en" when the base names none)
// whose <body> holds one <trans-unit> per text, id and resname its context, xml:space
// "preserve", and the room of its text, when known, in maxwidth (maxheight for wrapped lines) with
// size-unit "pixel":
//   <trans-unit id="MainForm/CancelButton.Caption" resname="..." xml:space="preserve"
//               maxwidth="80" size-unit="pixel">
//     <source>Discard draft</source>
//     <target state="needs-review-translation">Abbrechen</target>
//     <note from="developer">TButton</note>        the component's class
//     <note from="developer">room: 80 px ...</note> the room and the font it is measured in
//     <note from="developer">Closes ...</note>     the base's note
//     <note from="translator">Kurz ...</note>      the translator's comment
//     <context-group purpose="location">
//       <context context-type="sourcefile">forms/MainForm.form</context>
//       <context context-type="linenumber">12</context>
//     </context-group>
//     <alt-trans alttranstype="previous-version"><source>Cancel</source>...</alt-trans>
//   </trans-unit>
// A translated text has state "translated" and approved="yes" (tools that go by approval treat
// the others as unfinished), an untranslated one an empty target with state
// "needs-translation", an outdated one state "needs-review-translation" and its previous base
// text in the alt-trans. XLIFF has no obsolete units: obsolete texts are left out. A plural
// message is a group as translate-toolkit's po2xliff writes it, one unit per form of the
// translation's rule, each with the base text it answers to (and its own alt-trans when it is
// outdated), every unit in the message's state:
//   <group id="Messages/NoteCount" resname="..." restype="x-gettext-plurals">
//     <trans-unit id="Messages/NoteCount[0]" resname="..." ...>...</trans-unit>
//     <trans-unit id="Messages/NoteCount[1]" resname="..." ...>...</trans-unit>
//   </group>
//
// Reading accepts XLIFF 1.2 and 1.1 (as translate-toolkit writes it). A unit's context is its
// resname, or its id when it has none; trans-units inside <group> count too. Its <note>s but
// those from="developer" are the translator's comment, joined by LF. A group of restype
// "x-gettext-plurals" is one plural entry, its context the group's resname or id, its forms its
// units in order (fuzzy when one of them is); one without units is refused. A target whose
// state begins with "needs-" or is "new" counts as fuzzy; "approved" is not looked at. A text is
// read exactly as the file writes it: character references, the predefined entities and those
// the DTD inside the file declares are expanded, CDATA is text, comments and processing
// instructions are not. Nothing outside the file is read (no network, no external entity, no
// external DTD), and an expansion out of proportion to the file ("billion laughs") is refused.
// ExchangeError
// "<file>:<line>: <what>" is raised for malformed XML, a unit without a <source>, and a text that
// would not be the file's: one holding an element (XLIFF's inline codes <g>, <x/>, <ph>, <bpt>,
// <ept>, <it>, <mrk>, <sub>, ..., whose markup a language file's text cannot hold) or referring
// to an entity whose text the file does not hold (external, or declared nowhere in the file;
// in an attribute value too).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Catalog.h"
#include "InputBytes.h"
#include "vcl/System.h"

namespace exchange {

// Whether this build reads and writes XLIFF files; when not, the calls below raise
// ExchangeError saying what to install.
bool XliffSupported();

// The XLIFF text of `catalog`; `original` names the translated file in <file original>.
std::string FormatXliff(const Catalog& catalog, const std::string& original);
// A writer of the same text for a catalog given one entry at a time, which it puts out in pieces
// as it goes.
std::unique_ptr<CatalogSink> WriteXliff(const std::string& original, ByteOutput out);
// The catalog of the XLIFF text `bytes`; `sourceName` names it in messages.
Catalog ParseXliff(std::string_view bytes, const std::string& sourceName);

// ParseXliff made as the bytes come, handing each entry to `visit` as soon as it is read, so that
// neither the file nor its tree is held whole, and setting the other fields of `catalog` (its
// languages). Raises what ParseXliff raises, once the whole file is read: entries before a fault
// further on may have been handed over.
void ReadXliffEntries(InputBytes& bytes, const std::string& sourceName, Catalog& catalog,
                      const EntryVisitor& visit);

// ParseXliff on the file at `path`, read through the platform's file seam. A file that cannot
// be read raises EInOutError "<path>: <reason>".
Catalog ReadXliffFile(const AnsiString& path);

}  // namespace exchange
