// Language files into catalogs and catalogs back into language files.
#include "Exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "PoFormat.h"
#include "TempDir.h"
#include "ThrownMessage.h"
#include "TranslationState.h"
#include "XliffFormat.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"

namespace {

using namespace exchange;

// Checks the way from a base language file and its translation to a catalog and back, in memory
// and through PO and XLIFF text. The fixture writes en.lng and de.lng from two constants; a test
// exports a catalog, edits its entries, imports it and compares the summary, the message raised or
// the bytes of de.lng. A refused or failed import has to leave de.lng exactly as it was. The later
// tests put failing renames and reads under the import through scoped file operations.
const char kBase[] =
    "[Language]\n"
    "Language=English\n"
    "Locale=en-GB\n"
    "[Messages]\n"
    "File/Saved=Saved %s\n"
    "[Form1]\n"
    "Form1.Caption=Main\n"
    "Label1.Caption=\\^two\\nlines\n"
    "List1.Items=Red,\"Dark blue\"\n"
    "Empty.Hint=\n"
    "Button1.Caption=&Cancel\n"
    "Button2.Caption=&OK\n";

// Differs from the base in form as well as in language: a byte order mark, a comment, CRLF line
// ends, lower-case names, spaces around "=" and after a list comma. Button1 is empty, Button2 is
// missing and Old is unknown to the base. A value that starts with \^ has its backslash sequences
// decoded, so \^zwei\nZeilen is a text of two lines.
const char kTranslation[] =
    "\xEF\xBB\xBF; a German translation\r\n"
    "[Language]\r\n"
    "Language=Deutsch\r\n"
    "Locale=de-AT\r\n"
    "[messages]\r\n"
    "file/saved=Gespeichert: %s\r\n"
    "[Form1]\r\n"
    "Form1.Caption = Haupt\r\n"
    "Label1.Caption=\\^zwei\\nZeilen\r\n"
    "List1.Items=Rot, Dunkelblau\r\n"
    "Button1.Caption=\r\n"
    "Old.Caption=Alt\r\n";

class Exchanging : public ::testing::Test {
 protected:
  Exchanging() {
    dir.Put("en.lng", kBase);
    dir.Put("de.lng", kTranslation);
  }
  // Reads both files from disk at each call, so it sees what a test has put or imported before.
  Catalog Export() { return ExportCatalog(dir / "de.lng", dir / "en.lng"); }
  // The catalog of the translation with `change` applied to the entry of `context`.
  template <class Change>
  Catalog Edited(const std::string& context, Change change) {
    // A context that matches no entry gives the exported catalog back unchanged, without an error.
    Catalog c = Export();
    for (CatalogEntry& e : c.entries)
      if (e.context == context) change(e);
    return c;
  }
  // The catalog comes from memory; "in.po" is just the name under which its problems are reported.
  std::string Import(const Catalog& c) {
    return ThrownMessage<ExchangeError>([&] { ImportCatalog(c, "in.po", dir / "de.lng"); });
  }

  TempDir dir;
};

// The entries follow the order and the spelling of the base: the file's [messages] file/saved
// comes out as Messages/File/Saved. The [Language] values go into the header fields, and
// Empty.Hint, which has no text in the base, gives no entry. An obsolete entry has no base text,
// so its own text serves as source. The empty Button1 is not counted as missing.
TEST_F(Exchanging, ExportHasOneEntryPerBaseTextThenTheObsoleteOnes) {
  Catalog c = Export();
  EXPECT_EQ(c.missingKeys, 1u);  // Button2.Caption
  EXPECT_EQ(c.sourceLanguage, "en-GB");
  EXPECT_EQ(c.targetLanguage, "de-AT");
  EXPECT_EQ(c.displayName, "Deutsch");
  struct Expected {
    std::string context, source, target;
    bool obsolete;
  };
  const Expected expected[] = {
      {"Messages/File/Saved", "Saved %s", "Gespeichert: %s", false},
      {"Form1/Form1.Caption", "Main", " Haupt", false},  // the value after "=", exactly
      {"Form1/Label1.Caption", "two\nlines", "zwei\nZeilen", false},
      {"Form1/List1.Items", "Red\nDark blue", "Rot\nDunkelblau", false},
      {"Form1/Button1.Caption", "&Cancel", "", false},  // left empty
      {"Form1/Button2.Caption", "&OK", "", false},      // missing from the translation
      {"Form1/Old.Caption", "Alt", "Alt", true},
  };
  // Stops the test on a wrong count, since the loop indexes `expected` by the entries of the
  // catalog.
  ASSERT_EQ(c.entries.size(), std::size(expected));
  for (size_t i = 0; i < c.entries.size(); ++i) {
    SCOPED_TRACE(expected[i].context);
    EXPECT_EQ(c.entries[i].context, expected[i].context);
    EXPECT_EQ(c.entries[i].source, expected[i].source);
    EXPECT_EQ(c.entries[i].target, expected[i].target);
    EXPECT_EQ(c.entries[i].obsolete, expected[i].obsolete);
  }
}

TEST_F(Exchanging, ExportRefusesValuesTranslationToolsCannotHold) {
  struct Case {
    std::string line, message;
  };
  // Each line is appended to the file and so falls into its last section, Form1, under a key the
  // base lacks: obsolete texts are checked as well. Byte positions count from 1, so the \xE9 of
  // "caf\xE9" is byte 4. In the last case the \^ turns \n into a real line break inside the first
  // item.
  const Case cases[] = {
      {"Label9.Caption=caf\xE9",
       "[Form1] Label9.Caption: the value is not UTF-8 (byte 4); PO and XLIFF files hold UTF-8 "
       "text"},
      {"Label9.Caption=a\x01",
       "[Form1] Label9.Caption: the value is control byte 1 (byte 2); PO and XLIFF files hold "
       "UTF-8 text"},
      {"List9.Items=\"a\\nb\"", ""},  // a backslash-n is no line break in comma text
      {"List9.Items=\\^\"a\\nb\",c",
       "[Form1] List9.Items: a list item holds a line break, which one item per line cannot "
       "show"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    dir.Put("de.lng", std::string(kTranslation) + c.line + "\n");
    if (c.message.empty()) {
      EXPECT_NO_THROW(Export());
      continue;
    }
    EXPECT_EQ(ThrownMessage<ExchangeError>([&] { Export(); }), dir / "de.lng: " + c.message);
  }
  // Restores a good translation, so that the missing base file is the one thing left to fail.
  dir.Put("de.lng", kTranslation);
  std::string missing =
      ThrownMessage<EInOutError>([&] { ExportCatalog(dir / "de.lng", dir / "none.lng"); });
  EXPECT_EQ(missing, dir / "none.lng: No such file or directory");
}

// A display name with a line break would end the PO header field and start another one.
TEST_F(Exchanging, HeaderTextsFromTheFilesCannotBreakTheHeader) {
  std::string text = kTranslation;
  // Replaces the 16 characters of "Language=Deutsch" with a name whose decoded \n would begin a
  // second Language field. The export has to turn the break into a space, so that the PO reader
  // still finds the real language, written de_AT there.
  text.replace(text.find("Language=Deutsch"), 16, "Language=\\^Deutsch\\nLanguage: xx");
  dir.Put("de.lng", text);
  Catalog c = Export();
  EXPECT_EQ(c.displayName, "Deutsch Language: xx");
  if (PoSupported()) {
    Catalog read = ParsePo(FormatPo(c), "de.po");
    EXPECT_EQ(read.targetLanguage, "de_AT");
  }
}

// Values are compared by meaning before anything is written: the lines "Rot" and "Dunkelblau"
// equal the list "Rot, Dunkelblau", so even its spacing survives.
TEST_F(Exchanging, ImportWithoutChangesLeavesTheFileByteForByte) {
  ImportSummary s = ImportCatalog(Export(), "in.po", dir / "de.lng");
  EXPECT_TRUE(s.changed.empty());
  EXPECT_EQ(dir.Get("de.lng"), kTranslation);
}

TEST_F(Exchanging, ImportWritesOnlyTheValuesThatDiffer) {
  Catalog c = Export();
  for (CatalogEntry& e : c.entries) {
    if (e.context == "Form1/Label1.Caption") e.target = "zwei\nneue Zeilen";
    if (e.context == "Form1/Button1.Caption") e.target = "&Abbrechen";
  }
  ImportSummary s = ImportCatalog(c, "in.po", dir / "de.lng");
  // The contexts are listed in catalog order, in which Label1 comes before Button1.
  EXPECT_EQ(s.changed, (std::vector<std::string>{"Form1/Label1.Caption", "Form1/Button1.Caption"}));
  std::string expected = kTranslation;
  // 14 is the length of the old value \^zwei\nZeilen; the 16 on the next line is that of
  // "Button1.Caption=", whose value is empty.
  expected.replace(expected.find("\\^zwei\\nZeilen"), 14, "\\^zwei\\nneue Zeilen");
  expected.replace(expected.find("Button1.Caption="), 16, "Button1.Caption=&Abbrechen");
  // The list "Rot, Dunkelblau" holds the same items as the imported lines: it stays as written.
  // The state section, new at the end, records what the changed texts were made from.
  const std::string written = dir.Get("de.lng");
  EXPECT_EQ(written.substr(0, expected.size()), expected);
  // 21 characters are the 19 of the section header and a CRLF: the new section takes over the line
  // ends of the file. Its entries are checked through the model below, not as bytes.
  EXPECT_EQ(written.substr(expected.size(), 21), "[Translation state]\r\n");
  translate::TranslationModel model =
      translate::ReadTranslationModel(dir / "de.lng", dir / "en.lng");
  for (const char* key : {"Label1.Caption", "Button1.Caption"}) {
    SCOPED_TRACE(key);
    const translate::KeyState* k = model.Find("Form1", key);
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(k->entry.record.has_value());
    // The record has to hold the base text of today; a different one would make the text outdated
    // at once.
    EXPECT_EQ(k->entry.record->baseText, k->baseText);
    EXPECT_EQ(k->state, translate::TextState::Translated);
  }
}

// A translation whose base changed: "&Cancel" was "Cancel" when "Abbrechen" was made from it.
TEST_F(Exchanging, AnOutdatedTextIsFuzzyAndTakenOnlyOnceReviewed) {
  // The state entry says that "Abbrechen" was made from "Cancel" while the base now has "&Cancel".
  // That difference is what makes the entry fuzzy.
  dir.Put("de.lng",
          std::string(kTranslation) + "[Translation state]\r\n" + "Form1/Button1.Caption=" +
              translate::FormatStateEntry(translate::RecordedEntry({}, "Cancel", "Abbrechen")) +
              "\r\n");
  std::string text = dir.Get("de.lng");
  // 18 characters are the 16 of "Button1.Caption=" and the line end. Including the line end makes
  // the search match the empty value and not the state line, which has text after the "=".
  text.replace(text.find("Button1.Caption=\r\n"), 18, "Button1.Caption=Abbrechen\r\n");
  dir.Put("de.lng", text);
  Catalog c = Export();
  const CatalogEntry* outdated = nullptr;
  for (const CatalogEntry& e : c.entries)
    if (e.context == "Form1/Button1.Caption") outdated = &e;
  ASSERT_NE(outdated, nullptr);
  EXPECT_TRUE(outdated->fuzzy);
  EXPECT_EQ(outdated->previousSource, "Cancel");
  EXPECT_EQ(outdated->source, "&Cancel");
  EXPECT_EQ(outdated->target, "Abbrechen");

  // Importing the catalog while the entry is still fuzzy must count it as skipped and leave both
  // the text and its record alone.
  ImportSummary kept = ImportCatalog(c, "in.po", dir / "de.lng");
  EXPECT_EQ(kept.fuzzySkipped, 1u);
  EXPECT_EQ(dir.Get("de.lng"), text);

  // The flag is cleared on every entry, yet just Button1 is reported as reviewed. The other texts
  // equal those in the file and were not outdated, so they get no record.
  for (CatalogEntry& e : c.entries) e.fuzzy = false;  // the translator reviewed it
  ImportSummary reviewed = ImportCatalog(c, "in.po", dir / "de.lng");
  EXPECT_TRUE(reviewed.changed.empty());
  EXPECT_EQ(reviewed.reviewed, std::vector<std::string>{"Form1/Button1.Caption"});
  translate::TranslationModel model =
      translate::ReadTranslationModel(dir / "de.lng", dir / "en.lng");
  EXPECT_EQ(model.Find("Form1", "Button1.Caption")->state, translate::TextState::Translated);
  EXPECT_EQ(model.Count(translate::TextState::Outdated), 0u);
  // Only the state line changed.
  std::string expected = text;
  // The search text starts with "=" so that it matches the whole value of the state line; the
  // added 1 in the length accounts for that character.
  expected.replace(
      expected.find(
          "=" + translate::FormatStateEntry(translate::RecordedEntry({}, "Cancel", "Abbrechen"))),
      1 + translate::FormatStateEntry(translate::RecordedEntry({}, "Cancel", "Abbrechen")).size(),
      "=" + translate::FormatStateEntry(translate::RecordedEntry({}, "&Cancel", "Abbrechen")));
  EXPECT_EQ(dir.Get("de.lng"), expected);
}

// A catalog shows a list with one item per line. Writing it back joins the items with commas and
// quotes the one with a space, so "Rot\nTiefes Blau" becomes Rot,"Tiefes Blau", without the space
// after the comma that the old value had.
TEST_F(Exchanging, AnImportedListIsWrittenAsCommaText) {
  ImportCatalog(Edited("Form1/List1.Items", [](CatalogEntry& e) { e.target = "Rot\nTiefes Blau"; }),
                "in.po", dir / "de.lng");
  EXPECT_NE(dir.Get("de.lng").find("List1.Items=Rot,\"Tiefes Blau\"\r\n"), std::string::npos)
      << dir.Get("de.lng");
}

// An empty target means "not translated" and does not erase the text in the file. An obsolete
// entry is passed over even if its target was edited. Neither is a problem or counted;
// fuzzySkipped is 1 for Form1.Caption alone.
TEST_F(Exchanging, FuzzyEmptyAndObsoleteEntriesAreNotTaken) {
  Catalog c = Export();
  for (CatalogEntry& e : c.entries) {
    if (e.context == "Form1/Form1.Caption") {
      e.target = "Hauptfenster";
      e.fuzzy = true;
    }
    if (e.context == "Form1/Label1.Caption") e.target = "";
    if (e.context == "Form1/Old.Caption") e.target = "Neu";
  }
  ImportSummary s = ImportCatalog(c, "in.po", dir / "de.lng");
  EXPECT_TRUE(s.changed.empty());
  EXPECT_EQ(s.fuzzySkipped, 1u);
  EXPECT_EQ(dir.Get("de.lng"), kTranslation);
}

// What import writes, export writes back: one rule decides both, byte for byte.
TEST_F(Exchanging, ImportTakesExactlyTheTextsExportCanWriteBack) {
  std::vector<std::string> texts;
  // Covers each 7-bit byte, NUL included; the string is built with a length because a C string
  // would end at the NUL. Every such byte stands between two letters, so none is lost as leading
  // or trailing space.
  for (int byte = 0; byte < 0x80; ++byte) texts.push_back("a" + std::string(1, char(byte)) + "b");
  // In order: a lone Latin-1 byte, a valid two-byte character, a three-byte sequence cut after two
  // bytes, and a code point just above U+10FFFF, the last that UTF-8 may encode.
  for (const char* text : {"caf\xE9", "\xC3\xA9", "\xE2\x82", "\xF4\x90\x80\x80"})
    texts.push_back(text);
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    // An accepted text of the round before has changed the file, so each round starts from the
    // original.
    dir.Put("de.lng", kTranslation);
    Catalog c = Edited("Form1/Form1.Caption", [&](CatalogEntry& e) { e.target = text; });
    // Unexchangeable returns the reason why a text cannot be exchanged, or nothing. The one answer
    // has to predict both a refused import and an exact way back.
    const bool exchangeable = Unexchangeable(text).empty();
    if (!exchangeable) {
      EXPECT_NE(Import(c), "");
      EXPECT_EQ(dir.Get("de.lng"), kTranslation);
      continue;
    }
    EXPECT_NO_THROW(ImportCatalog(c, "in.po", dir / "de.lng"));
    Catalog back = Export();
    EXPECT_EQ(back.entries[1].context, "Form1/Form1.Caption");
    EXPECT_EQ(back.entries[1].target, text);
  }
}

TEST_F(Exchanging, BadEntriesAreAllReportedWithTheirLinesAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::function<void(Catalog&)> change;
    std::string message;
  };
  // Throws on an unknown context, so a misspelt one fails the test instead of leaving the catalog
  // as it was, as Edited would.
  auto at = [](Catalog& c, const std::string& context) -> CatalogEntry& {
    for (CatalogEntry& e : c.entries)
      if (e.context == context) return e;
    throw std::logic_error("no entry " + context);
  };
  const Case cases[] = {
      {"unknown key",
       [&](Catalog& c) {
         // Export gives Button2 an entry because the base has the key. While its target is empty,
         // import passes over it; a target turns it into a problem, as de.lng has no line to write
         // it to.
         at(c, "Form1/Button2.Caption").target = "&Gut";  // the translation lacks the key
         at(c, "Form1/Button2.Caption").line = 12;
       },
       "in.po:12: unknown context \"Form1/Button2.Caption\": " + dir / "de.lng" +
           " has no such key (run 'lexora update' to add the base's new keys)"},
      {"no section",
       [](Catalog& c) {
         // Without a slash there is no section to look in.
         c.entries[0].context = "Caption";
         c.entries[0].line = 3;
       },
       "in.po:3: unknown context \"Caption\""},
      {"duplicate in another letter case",
       [](Catalog& c) {
         CatalogEntry copy = c.entries[1];
         copy.context = "FORM1/form1.caption";
         copy.line = 40;
         c.entries[1].line = 8;
         c.entries.push_back(copy);
       },
       "in.po:40: duplicate entry for \"FORM1/form1.caption\" (first at line 8)"},
      {"list count",
       [&](Catalog& c) {
         // The source has the two items "Red" and "Dark blue"; three lines would be three items.
         at(c, "Form1/List1.Items").target = "Rot\nDunkel\nBlau";
         at(c, "Form1/List1.Items").line = 20;
       },
       "in.po:20: the list \"Form1/List1.Items\" has 2 items, its translation 3"},
      {"no context",
       [&](Catalog& c) {
         CatalogEntry& e = at(c, "Form1/Label1.Caption");
         e.line = 14;
         e.context = "";
       },
       "in.po:14: the entry has no context, so the key it translates is unknown"},
      {"a translation export could not write back",
       [&](Catalog& c) {
         at(c, "Form1/Form1.Caption").target = "\x1B[31mHaupt";
         at(c, "Form1/Form1.Caption").line = 9;
       },
       "in.po:9: the translation of \"Form1/Form1.Caption\" holds what export could not write "
       "back: control byte 27 (byte 1)"},
      {"a NUL in a translation",
       [&](Catalog& c) { at(c, "Form1/Form1.Caption").target = std::string("Haupt\0fenster", 14); },
       "the translation of \"Form1/Form1.Caption\" holds what export could not write back: "
       "control byte 0 (byte 6)"},
      {"a source export could not write back",
       [&](Catalog& c) {
         // The bad byte is the sixth, not the fifth: \x7F passes and \x01 does not.
         at(c, "Form1/Form1.Caption").source = "Main\x7F\x01";
         at(c, "Form1/Form1.Caption").target = "Hauptfenster";
       },
       "the source of \"Form1/Form1.Caption\" holds what export could not write back: control "
       "byte 1 (byte 6)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Catalog catalog = Export();
    // On its own this change would be written. Comparing the file afterwards shows that one bad
    // entry holds back the good ones too.
    at(catalog, "Form1/Button1.Caption").target = "&Abbrechen";  // a good change beside it
    c.change(catalog);
    std::string message = Import(catalog);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(dir.Get("de.lng"), kTranslation);
  }
  // Every problem is listed, not just the first.
  Catalog both = Export();
  // One item against the two of the source, and on the next line a key that the translation lacks:
  // two different kinds of problem that must share one message.
  at(both, "Form1/List1.Items").target = "x";
  at(both, "Form1/Button2.Caption").target = "y";
  std::string message = Import(both);
  EXPECT_NE(message.find("list"), std::string::npos) << message;
  EXPECT_NE(message.find("unknown context"), std::string::npos) << message;
}

// A French PO file imported into the German translation would overwrite its texts.
// A hand-written base list "Red, Green" comes back from the PO file as items; recorded as
// "Red,Green" it must still count as the base's own text, or the reviewed list stays outdated.
TEST_F(Exchanging, AReviewedListOfAHandWrittenBaseIsNoLongerOutdated) {
  std::string base = kBase;
  // 27 is the length of List1.Items=Red,"Dark blue", and the 22 further down that of
  // List1.Items=Red, Green.
  base.replace(base.find("List1.Items=Red,\"Dark blue\""), 27, "List1.Items=Red, Green");
  dir.Put("en.lng", base);
  // The record names "Red, Blue" as the base text, so against "Red, Green" the list is outdated
  // and is exported as fuzzy.
  dir.Put("de.lng", std::string(kTranslation) + "[Translation state]\r\nForm1/List1.Items=" +
                        translate::FormatStateEntry(
                            translate::RecordedEntry({}, "Red, Blue", "Rot, Dunkelblau")) +
                        "\r\n");
  Catalog c = Edited("Form1/List1.Items", [](CatalogEntry& e) {
    EXPECT_TRUE(e.fuzzy);
    // The recorded comma text is shown like any list in a catalog, with one item per line.
    EXPECT_EQ(e.previousSource, "Red\nBlue");
    e.fuzzy = false;  // reviewed: "Rot, Dunkelblau" stays
  });
  ImportSummary s = ImportCatalog(c, "in.po", dir / "de.lng");
  EXPECT_EQ(s.reviewed, std::vector<std::string>{"Form1/List1.Items"});
  translate::TranslationModel model =
      translate::ReadTranslationModel(dir / "de.lng", dir / "en.lng");
  EXPECT_EQ(model.Find("Form1", "List1.Items")->state, translate::TextState::Translated);
  // The same items written otherwise are no change of the base either.
  base.replace(base.find("List1.Items=Red, Green"), 22, "List1.Items=Red,Green");
  dir.Put("en.lng", base);
  // Now the base is written without the space. The state stays Translated because lists are
  // compared by their items and not by their characters.
  model = translate::ReadTranslationModel(dir / "de.lng", dir / "en.lng");
  EXPECT_EQ(model.Find("Form1", "List1.Items")->state, translate::TextState::Translated);
}

// Just the language part has to agree: against de-AT, "DE-de" is taken in spite of its region and
// letter case, while "fr" is refused. The check applies only when both sides name a language.
TEST_F(Exchanging, ACatalogInAnotherLanguageIsRefusedWhole) {
  struct Case {
    std::string language;
    bool taken;
  };
  const Case cases[] = {
      {"de_AT", true}, {"de", true},
      {"DE-de", true}, {"", true},  // no language named: no check
      {"fr", false},   {"fr_FR", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // A case that is taken writes "&Annuler" into the file, so each case needs the original again.
    dir.Put("de.lng", kTranslation);
    Catalog catalog =
        Edited("Form1/Button1.Caption", [](CatalogEntry& e) { e.target = "&Annuler"; });
    catalog.targetLanguage = c.language;
    catalog.targetLanguageLine = 9;
    if (c.taken) {
      EXPECT_EQ(ImportCatalog(catalog, "in.po", dir / "de.lng").changed.size(), 1u);
      continue;
    }
    // The whole message is compared, which shows that the wrong language is the only thing
    // reported.
    EXPECT_EQ(Import(catalog),
              "in.po:9: the file is in language \"" + c.language + "\", " + dir / "de.lng" +
                  " in \"de-AT\" (its Locale=): it is not this file's translation");
    EXPECT_EQ(dir.Get("de.lng"), kTranslation);
  }
  // A translation that names no locale takes a catalog of any language.
  std::string text = kTranslation;
  // 14 characters are the 12 of "Locale=de-AT" and its line end.
  text.erase(text.find("Locale=de-AT\r\n"), 14);
  dir.Put("de.lng", text);
  Catalog french = Edited("Form1/Button1.Caption", [](CatalogEntry& e) { e.target = "&Annuler"; });
  french.targetLanguage = "fr";
  EXPECT_EQ(ImportCatalog(french, "in.po", dir / "de.lng").changed.size(), 1u);
}

// 25 unknown contexts give 20 reported lines and a last one that counts the remaining 5. These 21
// lines are separated by 20 line breaks, the number expected below. The hand-made catalog names no
// language, so the language check does not come first.
TEST_F(Exchanging, AFileFullOfProblemsShowsTheFirstTwentyAndCountsTheRest) {
  Catalog c;
  for (int i = 1; i <= 25; ++i) {
    CatalogEntry e;
    e.context = "Form1/Nothing" + std::to_string(i) + ".Caption";
    e.source = "x";
    e.target = "y";
    e.line = i;
    c.entries.push_back(e);
  }
  const std::string message = Import(c);
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 20) << message;
  // rfind from position 0 matches at the very start or not at all, so this checks how the message
  // begins.
  EXPECT_EQ(message.rfind("in.po:1: unknown context \"Form1/Nothing1.Caption\"", 0), 0u);
  EXPECT_NE(message.find("in.po:20: unknown context"), std::string::npos);
  EXPECT_EQ(message.find("in.po:21:"), std::string::npos);
  EXPECT_EQ(message.substr(message.rfind('\n') + 1), "in.po: 5 more problems");
}

TEST_F(Exchanging, AFailedSaveLeavesTheTranslationAsItWas) {
  // Exported before the faults are installed, so that they can hit nothing but the import.
  Catalog c = Edited("Form1/Button1.Caption", [](CatalogEntry& e) { e.target = "&Abbrechen"; });
  lexora::FaultInjectingFileOps faults;
  lexora::ScopedFileOps scope(faults);
  // Lets the first rename and all later ones fail. A count of 1 afterwards means that the save
  // tried the rename once and then gave up.
  faults.Arm({.nth = 1, .everyLater = true, .only = lexora::FileOp::Rename});
  std::string message =
      ThrownMessage<EInOutError>([&] { ImportCatalog(c, "in.po", dir / "de.lng"); });
  faults.Disarm();
  EXPECT_NE(message.find(dir / "de.lng"), std::string::npos) << message;
  EXPECT_EQ(faults.Failures(), 1);
  EXPECT_EQ(dir.Get("de.lng"), kTranslation);
  // The new content must not remain under another name when the rename to de.lng fails.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"de.lng", "en.lng"}));  // no temporary left
}

// The formats this build reads, each with its reader and the text of a catalog in it.
struct Format {
  const char* extension;
  EntryReader read;
  std::string (*format)(const Catalog&);
};
// Gives both formats one signature, so that a test can loop over them. FormatXliff also takes a
// file name, which the lambda fills in. A format the build does not support is left out.
std::vector<Format> Formats() {
  std::vector<Format> formats;
  if (PoSupported()) formats.push_back({"po", ReadPoEntries, FormatPo});
  if (XliffSupported())
    formats.push_back(
        {"xlf", ReadXliffEntries, [](const Catalog& c) { return FormatXliff(c, "de.lng"); }});
  return formats;
}

// The message of what `call` raises, of whatever kind.
template <class Call>
std::string FailureOf(Call call) {
  // Catches by the common base class, as the cases raise different types. An empty result stands
  // for "nothing was raised", so callers check that the message is not empty before they compare
  // it.
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// An import of a file as it is read tells what reading the whole file and then importing its
// catalog tells, in the same order, and writes nothing then.
TEST_F(Exchanging, AnImportAsTheFileIsReadFailsAsAWholeReadAndImportDo) {
  // Most cases have two things wrong at once, such as a malformed catalog and a missing
  // translation. Equal messages then show that both ways of importing find the same problem first,
  // not merely that both fail.
  for (const Format& f : Formats()) {
    SCOPED_TRACE(f.extension);
    Catalog good =
        Edited("Form1/Button1.Caption", [](CatalogEntry& e) { e.target = "&Abbrechen"; });
    Catalog french = good;
    french.targetLanguage = "fr";
    french.entries.front().context = "Form1/Nothing.Caption";  // a problem too, told after
    std::string malformed = f.format(good);
    // Cutting the text in half leaves a file that starts well and breaks off, so the reader meets
    // good entries before the error.
    malformed.resize(malformed.size() / 2);
    struct Case {
      const char* name;
      std::string text;
      std::string translation;
    };
    const Case cases[] = {
        {"malformed, into a translation that is missing", malformed, dir / "missing.lng"},
        {"in another language, with an unknown context", f.format(french), dir / "de.lng"},
        {"good, into a translation that is missing", f.format(good), dir / "missing.lng"},
        {"good, into a folder", f.format(good), dir.File("")},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = dir / (std::string("in.") + f.extension);
      // Put takes a name inside the folder, so the folder's own prefix is cut off the full path
      // again.
      dir.Put(path.substr(dir.File("").size()), c.text);
      // The reference result: the reader puts the header into `read` and hands over each entry,
      // all are collected, and the import starts only once the file has been read to its end.
      const std::string whole = FailureOf([&] {
        FileBytes bytes(path);
        Catalog read;
        f.read(bytes, path, read, [&](CatalogEntry&& e) { read.entries.push_back(std::move(e)); });
        ImportCatalog(read, path, c.translation);
      });
      ASSERT_NE(whole, "");
      EXPECT_EQ(FailureOf([&] { ImportFile(f.read, path, c.translation); }), whole);
      EXPECT_EQ(dir.Get("de.lng"), kTranslation);
    }
  }
}

// Fails the reads of one file past its first `good` bytes with EIO.
class FailingReadsPast : public lexora::ForwardingFileOps {
 public:
  FailingReadsPast(std::string path, off_t good) : path_(std::move(path)), good_(good) {}
  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = ForwardingFileOps::Open(path, flags, mode);
    // ReadAt is given a descriptor and no path, so the descriptor of the chosen file is remembered
    // here.
    if (path == path_) fd_ = fd;
    return fd;
  }
  ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) override {
    // A read that reaches past the limit fails as a whole and is not shortened. With a limit of
    // 100, 64 bytes from offset 36 end at 100 and are read; from offset 50 they would end at 114
    // and fail.
    if (fd == fd_ && offset + static_cast<off_t>(size) > good_) {
      ++failures;
      // Fails the way pread does, with -1 and the reason in errno, from which the message expected
      // by the test is made.
      errno = EIO;
      return -1;
    }
    return ForwardingFileOps::ReadAt(fd, buffer, size, offset);
  }
  int failures = 0;

 private:
  std::string path_;
  off_t good_;
  int fd_ = -1;
};

TEST_F(Exchanging, AFileThatCannotBeReadToItsEndWritesNothing) {
  Catalog c = Export();
  // A valid change at the very front of the file. It would reach de.lng if the import wrote
  // anything before it had read everything.
  c.entries.front().target = "Neu";
  for (int i = 0; i < 4000; ++i) {
    CatalogEntry e;
    e.context = "Form1/Unknown" + std::to_string(i) + ".Caption";  // untranslated: not looked at
    e.source = "Text " + std::to_string(i);
    c.entries.push_back(e);
  }
  for (const Format& f : Formats()) {
    SCOPED_TRACE(f.extension);
    const std::string name = std::string("in.") + f.extension;
    dir.Put(name, f.format(c));
    const off_t size = static_cast<off_t>(dir.Get(name).size());
    // Makes sure that the 4000 added entries give a file of some size, so that the limit at its
    // half lies more than 100000 bytes behind the changed entry.
    ASSERT_GT(size, 200000);
    FailingReadsPast faults(dir / name, size / 2);
    lexora::ScopedFileOps scope(faults);
    EXPECT_EQ(ThrownMessage<EInOutError>([&] { ImportFile(f.read, dir / name, dir / "de.lng"); }),
              dir / name + ": " + std::strerror(EIO));
    // Shows that the import did run into the failing read. Reading de.lng below is not affected,
    // as the fault is tied to the catalog's path.
    EXPECT_GT(faults.failures, 0);
    EXPECT_EQ(dir.Get("de.lng"), kTranslation);
  }
}

// Through the files' own text: what a translation tool would get and give back.
TEST_F(Exchanging, TextsRoundTripThroughPoAndXliffExactly) {
  Catalog c = Export();
  // Entry 2 is Form1/Label1.Caption, third in the order of the base. The text puts line breaks at
  // both ends and a CRLF inside, next to quotes, a backslash, a tab and the characters XML has to
  // escape.
  c.entries[2].target = "\nzwei\r\nZeilen \"mit\" \\ <Zeichen> & \t Tab\n";
  std::string expected;
  if (PoSupported()) {
    ImportCatalog(ParsePo(FormatPo(c), "de.po"), "de.po", dir / "de.lng");
    // Read through TIniFile, which decodes the value, so the comparison is of the text itself and
    // not of how the file spells it.
    TIniFile file(dir / "de.lng");
    EXPECT_EQ(file.ReadString("Form1", "Label1.Caption", ""), c.entries[2].target);
  }
  // Without the original back in place, the XLIFF half could pass on the text that the PO half has
  // written.
  dir.Put("de.lng", kTranslation);
  if (XliffSupported()) {
    ImportCatalog(ParseXliff(FormatXliff(c, "de.lng"), "de.xlf"), "de.xlf", dir / "de.lng");
    TIniFile file(dir / "de.lng");
    EXPECT_EQ(file.ReadString("Form1", "Label1.Caption", ""), c.entries[2].target);
  }
}

}  // namespace
