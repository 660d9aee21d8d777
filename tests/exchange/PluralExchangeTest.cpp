// Plural messages exchanged with translation tools: one PO entry with msgid_plural and a
// msgstr per form of the translation's rule, one XLIFF group of a unit per form, and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Exchange.h"
#include "PluralRules.h"
#include "PoFormat.h"
#include "TempDir.h"
#include "ThrownMessage.h"
#include "TranslationState.h"
#include "XliffFormat.h"
#include "vcl/IniFiles.h"

namespace {

using namespace exchange;

// The base has two forms of Notes and one ordinary message, Plain, so each export can show that
// both kinds stay apart.
const char kBase[] =
    "[Language]\nLanguage=English\nLocale=en\n"
    "[Messages]\nNotes[0]=%d note\nNotes[1]=%d notes\nPlain=Hello\n";

// Three forms against the base's two. Several tests also compare ru.lng with this text byte for
// byte to show that an import wrote nothing.
const char kRussian[] =
    "[Language]\nLanguage=Русский\nLocale=ru\n"
    "[Messages]\nNotes[0]=%d заметка\nNotes[1]=%d заметки\nNotes[2]=%d заметок\nPlain=Привет\n";

// gtest builds a new fixture for each test, so a test may overwrite either file without affecting
// the next one.
class PluralExchange : public ::testing::Test {
 protected:
  PluralExchange() {
    dir.Put("en.lng", kBase);
    dir.Put("ru.lng", kRussian);
  }
  // Both files are read anew on each call, so a test puts its changes on disk first and exports
  // afterwards.
  Catalog Export() { return ExportCatalog(dir / "ru.lng", dir / "en.lng"); }
  // The reference points into the catalog passed in, so that catalog must outlive it; callers keep
  // it in a named variable. If the entry is absent the test is marked failed and an empty static
  // entry is returned, which has no forms to index.
  const CatalogEntry& Notes(const Catalog& c) {
    for (const CatalogEntry& e : c.entries)
      if (e.context == "Messages/Notes") return e;
    static const CatalogEntry none;
    ADD_FAILURE() << "no entry Messages/Notes";
    return none;
  }
  std::string Refusal(const Catalog& c) {
    return ThrownMessage<ExchangeError>([&] { ImportCatalog(c, "in.po", dir / "ru.lng"); });
  }
  // Opens the file again to see what is on disk. The default "(none)" tells a missing key from an
  // empty value.
  std::string Value(const std::string& key) {
    return TIniFile(dir / "ru.lng").ReadString("Messages", key, "(none)");
  }

  TempDir dir;
};

TEST_F(PluralExchange, APluralMessageIsOneEntryInTheFormsOfTheTranslationsRule) {
  Catalog c = Export();
  ASSERT_EQ(c.entries.size(), 2u);  // Notes and Plain: no entry per form
  EXPECT_EQ(c.pluralForms, lexora::PluralFormsForLocale("ru"));
  const CatalogEntry& e = Notes(c);
  EXPECT_TRUE(e.plural);
  EXPECT_FALSE(e.fuzzy);
  EXPECT_EQ(e.source, "%d note");
  EXPECT_EQ(e.sourcePlural, "%d notes");
  // Form 0 is paired with the base's singular and both later forms with its plural, since the base
  // has only two texts for three forms.
  const std::vector<PluralForm> forms = {{"%d note", "%d заметка", ""},
                                         {"%d notes", "%d заметки", ""},
                                         {"%d notes", "%d заметок", ""}};
  EXPECT_EQ(e.forms, forms);
  EXPECT_EQ(c.missingKeys, 0u);
}

// A language of one form still gets the base's two as msgid and msgid_plural.
TEST_F(PluralExchange, ALanguageOfOneFormHasOneFormAndBothSources) {
  // The file keeps the name ru.lng because Export reads that path; the rule follows Locale=ja
  // inside it.
  dir.Put("ru.lng", "[Language]\nLanguage=日本語\nLocale=ja\n[Messages]\nNotes[0]=%d 件\n");
  const Catalog c = Export();
  const CatalogEntry& e = Notes(c);
  EXPECT_EQ(e.source, "%d note");
  EXPECT_EQ(e.sourcePlural, "%d notes");
  ASSERT_EQ(e.forms.size(), 1u);
  EXPECT_EQ(e.forms[0].target, "%d 件");
}

TEST_F(PluralExchange, TheMessageIsFuzzyWhenItsFormsMakeItOutdatedOrIdentical) {
  struct Case {
    const char* what;
    std::string notes;
    bool fuzzy;
    bool untranslated;
  };
  // An empty first form makes the whole message untranslated and not fuzzy, even with text in the
  // others. A gap in a later form, or forms that all equal the base's texts, makes it fuzzy
  // instead.
  const Case cases[] = {
      {"every form", "Notes[0]=a\nNotes[1]=b\nNotes[2]=c\n", false, false},
      {"a form empty", "Notes[0]=a\nNotes[1]=\nNotes[2]=c\n", true, false},
      {"a form missing", "Notes[0]=a\nNotes[1]=b\n", true, false},
      {"the first form empty", "Notes[0]=\nNotes[1]=b\nNotes[2]=c\n", false, true},
      {"the base's forms", "Notes[0]=%d note\nNotes[1]=%d notes\nNotes[2]=%d notes\n", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Put("ru.lng", "[Language]\nLanguage=Русский\nLocale=ru\n[Messages]\n" + c.notes);
    const Catalog catalog = Export();
    const CatalogEntry& e = Notes(catalog);
    EXPECT_EQ(e.fuzzy, c.fuzzy);
    EXPECT_EQ(e.Untranslated(), c.untranslated);
    // A missing key still holds its place: with only Notes[0] and Notes[1] in the file the entry
    // has three forms.
    EXPECT_EQ(e.forms.size(), 3u);
  }
}

TEST_F(PluralExchange, AnOutdatedFormGivesThePreviousTextsOfTheMessage) {
  // Record the base texts the forms were made from, then change the base's plural form.
  TIniFile ru(dir / "ru.lng");
  // Only form 1 gets a recorded base text. Once the base says "%d items", the recorded "%d notes"
  // no longer matches and that form is outdated.
  ru.WriteString(
      translate::kStateSection, "Messages/Notes[1]",
      translate::FormatStateEntry(translate::RecordedEntry({}, "%d notes", "%d заметки")));
  // Export reads the file from disk, so the record must be written out before it.
  ru.UpdateFile();
  std::string base = kBase;
  // The search passes over the singular, where "%d note" is followed by a line end, and lands on
  // Notes[1]; 8 is the length of "%d notes".
  base.replace(base.find("%d notes"), 8, "%d items");
  dir.Put("en.lng", base);
  const Catalog c = Export();
  const CatalogEntry& e = Notes(c);
  EXPECT_TRUE(e.fuzzy);
  EXPECT_EQ(e.sourcePlural, "%d items");
  EXPECT_EQ(e.previousSource, "%d note");  // the first form's base text did not change
  EXPECT_EQ(e.previousSourcePlural, "%d notes");
  EXPECT_EQ(e.forms[1].previousSource, "%d notes");
  // A form without a record has no previous text of its own; only the message as a whole falls
  // back to the current singular.
  EXPECT_EQ(e.forms[0].previousSource, "");
}

TEST_F(PluralExchange, PoAndXliffCarryEveryFormAndReadItBack) {
  Catalog c = Export();
  struct Format {
    const char* name;
    bool supported;
    // Plain function pointers suffice because the lambdas capture nothing; they hide the extra
    // file name arguments that the two formats take differently.
    std::string (*write)(const Catalog&);
    Catalog (*read)(const std::string&);
    std::vector<std::string> parts;  // what the file holds
  };
  const Format formats[] = {
      {"po",
       PoSupported(),
       [](const Catalog& c) { return FormatPo(c); },
       [](const std::string& text) { return ParsePo(text, "ru.po"); },
       {"msgctxt \"Messages/Notes\"\nmsgid \"%d note\"\nmsgid_plural \"%d notes\"\n"
        "msgstr[0] \"%d заметка\"\nmsgstr[1] \"%d заметки\"\nmsgstr[2] \"%d заметок\"\n",
        "\"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && \"\n"}},
      {"xliff",
       XliffSupported(),
       [](const Catalog& c) { return FormatXliff(c, "ru.lng"); },
       [](const std::string& text) { return ParseXliff(text, "ru.xlf"); },
       {"<group id=\"Messages/Notes\" resname=\"Messages/Notes\" restype=\"x-gettext-plurals\">",
        "<trans-unit id=\"Messages/Notes[2]\" resname=\"Messages/Notes[2]\""}},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    // A format this build does not support is passed over, not failed.
    if (!f.supported) continue;
    const std::string text = f.write(c);
    for (const std::string& part : f.parts)
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    const Catalog read = f.read(text);
    ASSERT_EQ(read.entries.size(), 2u);
    const CatalogEntry& e = Notes(read);
    EXPECT_TRUE(e.plural);
    EXPECT_EQ(e.source, "%d note");
    EXPECT_EQ(e.sourcePlural, "%d notes");
    EXPECT_EQ(e.forms, Notes(c).forms);
    // Taken back unchanged, nothing changes.
    ImportCatalog(read, "in", dir / "ru.lng");
    // Equality also shows that no state record was added, since kRussian has none.
    EXPECT_EQ(dir.Get("ru.lng"), kRussian);
  }
}

TEST_F(PluralExchange, ImportTakesEachFormWithAText) {
  Catalog c = Export();
  for (CatalogEntry& e : c.entries)
    if (e.plural)
      e.forms = {{"%d note", "одна", ""}, {"%d notes", "", ""}, {"%d notes", "много", ""}};
  const ImportSummary summary = ImportCatalog(c, "in.po", dir / "ru.lng");
  // Changes are reported per form under the indexed key, not once per message.
  EXPECT_EQ(summary.changed, (std::vector<std::string>{"Messages/Notes[0]", "Messages/Notes[2]"}));
  EXPECT_EQ(Value("Notes[0]"), "одна");
  EXPECT_EQ(Value("Notes[1]"), "%d заметки");  // an empty form is untranslated, not an order
  EXPECT_EQ(Value("Notes[2]"), "много");
  // The message line itself reads "Notes[2]=" without the section prefix, so this match can only
  // come from the state record.
  EXPECT_NE(dir.Get("ru.lng").find("Messages/Notes[2]="), std::string::npos);  // recorded
}

TEST_F(PluralExchange, AFuzzyPluralEntryIsLeftOutOnce) {
  Catalog c = Export();
  for (CatalogEntry& e : c.entries)
    if (e.plural) {
      e.fuzzy = true;
      // The new text would show up in ru.lng if the fuzzy mark were ignored.
      e.forms[2].target = "другое";
    }
  // The count is per entry: three forms skipped together give 1, not 3.
  EXPECT_EQ(ImportCatalog(c, "in.po", dir / "ru.lng").fuzzySkipped, 1u);
  EXPECT_EQ(dir.Get("ru.lng"), kRussian);
}

TEST_F(PluralExchange, APluralEntryNotOfTheTranslationsRuleIsRefusedAtItsLine) {
  struct Case {
    const char* what;
    std::string context;
    size_t forms;
    // A fragment to be found in the refusal. "has 1 form;" includes the semicolon so that "1
    // forms" would not match.
    std::string message;
  };
  const Case cases[] = {
      {"too few", "Messages/Notes", 2,
       "in.po:7: the plural entry \"Messages/Notes\" has 2 forms; " + (dir / "ru.lng") +
           " has 3 by its plural rule, nplurals=3; plural=(n%10==1"},
      {"too many", "Messages/Notes", 4, "in.po:7: the plural entry \"Messages/Notes\" has 4 forms"},
      {"one", "Messages/Notes", 1, "in.po:7: the plural entry \"Messages/Notes\" has 1 form;"},
      {"not a message", "Form1/Label.Caption", 3,
       "in.po:7: the plural entry \"Form1/Label.Caption\" is no message: only [Messages]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Exported afresh for each case, because the loop below alters the context, line and forms.
    Catalog catalog = Export();
    for (CatalogEntry& e : catalog.entries)
      if (e.plural) {
        e.line = 7;
        e.context = c.context;
        // From three forms, 2 and 1 cut the list short, 4 appends one "новый", and 3 leaves it
        // alone so that only the context is wrong.
        e.forms.resize(c.forms, PluralForm{"%d notes", "новый", ""});
      }
    for (bool fuzzy : {false, true}) {  // the rule is the file's whatever the mark says
      for (CatalogEntry& e : catalog.entries) e.fuzzy = e.plural && fuzzy;
      EXPECT_NE(Refusal(catalog).find(c.message), std::string::npos) << Refusal(catalog);
      // A refusal leaves the file untouched, with no part of the catalog applied.
      EXPECT_EQ(dir.Get("ru.lng"), kRussian);
    }
  }
}

}  // namespace
