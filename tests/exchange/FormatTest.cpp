// PO and XLIFF files: what is written reads back the same, and malformed files are reported
// with their line.
#include <gtest/gtest.h>

#include "PoFormat.h"
#include "ThrownMessage.h"
#include "XliffFormat.h"
#include "testing/FileOpsDoubles.h"

namespace {

using namespace exchange;

CatalogEntry Entry(std::string context, std::string source, std::string target) {
  CatalogEntry e;
  e.context = std::move(context);
  e.source = std::move(source);
  e.target = std::move(target);
  return e;
}

// Texts that are easy to get wrong: line breaks (also first and last), quotes, backslashes,
// tabs, markup characters, UTF-8, "/" in a message identifier.
Catalog TrickyCatalog() {
  Catalog c;
  c.sourceLanguage = "en";
  c.targetLanguage = "de-AT";
  c.displayName = "Deutsch";
  c.entries = {
      Entry("Form1/Label1.Caption", "two\nlines", "zwei\nZeilen"),
      Entry("Form1/Label2.Caption", "\nleading and trailing\n", "\nvorn und hinten\n"),
      Entry("Form1/Edit1.Text", "say \"hi\" \\ C:\\temp\t<b>&amp;</b>",
            "sag \"hallo\" \\ C:\\tmp\t<b>&amp;</b>"),
      Entry("Form1/Button1.Caption", "&Cancel", ""),  // untranslated
      Entry("Messages/File/Saved", "Saved %s", "Gespeichert: %s \xE2\x82\xAC \xC3\xBC"),
      Entry("Form1/List1.Items", "Red\nDark blue\n", "Rot\nDunkelblau\n"),
  };
  CatalogEntry outdated = Entry("Form1/Button2.Caption", "Discard draft", "Abbrechen");
  outdated.fuzzy = true;
  outdated.previousSource = "Cancel";
  c.entries.push_back(outdated);
  return c;
}

void ExpectSameTexts(const Catalog& read, const Catalog& written, bool withObsolete) {
  std::vector<const CatalogEntry*> expected;
  for (const CatalogEntry& e : written.entries)
    if (withObsolete || !e.obsolete) expected.push_back(&e);
  ASSERT_EQ(read.entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i]->context);
    EXPECT_EQ(read.entries[i].context, expected[i]->context);
    EXPECT_EQ(read.entries[i].source, expected[i]->source);
    EXPECT_EQ(read.entries[i].target, expected[i]->target);
    EXPECT_EQ(read.entries[i].fuzzy, expected[i]->fuzzy);
    EXPECT_EQ(read.entries[i].previousSource, expected[i]->previousSource);
    EXPECT_EQ(read.entries[i].obsolete, expected[i]->obsolete);
  }
}

std::string ErrorOfPo(const std::string& text) {
  return ThrownMessage<ExchangeError>([&] { ParsePo(text, "in.po"); });
}

std::string ErrorOfXliff(const std::string& text) {
  return ThrownMessage<ExchangeError>([&] { ParseXliff(text, "in.xlf"); });
}

const char kPoHeader[] =
    "msgid \"\"\n"                                             // 1
    "msgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n"  // 2
    "\n";                                                      // 3

class PoFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PoSupported()) GTEST_SKIP() << "built without libgettextpo (libgettextpo-dev)";
  }
};

class XliffFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XliffSupported()) GTEST_SKIP() << "built without libxml2 (libxml2-dev)";
  }
};

TEST_F(PoFormat, WrittenEntriesReadBackWithTheirTextsAndMarks) {
  Catalog written = TrickyCatalog();
  CatalogEntry obsolete = Entry("Form1/Gone.Caption", "Gone", "Weg");
  obsolete.obsolete = true;
  written.entries.push_back(obsolete);
  Catalog read = ParsePo(FormatPo(written), "out.po");
  EXPECT_EQ(read.targetLanguage, "de_AT");
  EXPECT_EQ(read.targetLanguageLine, 1);  // the header's msgid
  ExpectSameTexts(read, written, true);
}

// gettext's library reads and writes only named files: the PO text passes through a file in
// memory, made, written and read through the file seam like every other file, so that each of
// its calls can fail, and a failure is reported, never a text cut short.
TEST_F(PoFormat, TheFileInMemoryGoesThroughTheFileSeamAndEachFailureIsReported) {
  const Catalog written = TrickyCatalog();
  const std::string text = FormatPo(written);
  lexora::FaultInjectingFileOps faults;
  lexora::ScopedFileOps scope(faults);
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    faults.Arm({.nth = nth, .error = EIO, .everyLater = false, .only = std::nullopt});
    std::string formatted, message;
    Catalog read;
    try {
      formatted = FormatPo(written);
      read = ParsePo(text, "in.po");
    } catch (const ExchangeError& e) {
      message = e.what();
    }
    if (message.empty()) {  // no failure, or one that loses nothing (closing the file)
      EXPECT_EQ(formatted, text);
      ExpectSameTexts(read, written, true);
    } else {
      EXPECT_EQ(message.rfind("in-memory file: ", 0), 0u) << message;
    }
    if (faults.Failures() == 0) break;
  }
  for (lexora::FileOp op : {lexora::FileOp::MakeMemoryFile, lexora::FileOp::Write,
                            lexora::FileOp::Fstat, lexora::FileOp::ReadAt, lexora::FileOp::Close})
    EXPECT_NE(std::count(faults.Log().begin(), faults.Log().end(), op), 0) << FileOpName(op);
}

TEST_F(PoFormat, EntriesCarryTheLineOfTheirMsgid) {
  const std::string text = std::string(kPoHeader) +
                           "#. TButton\n"          // 4
                           "msgctxt \"A/b\"\n"     // 5
                           "msgid \"x\"\n"         // 6
                           "msgstr \"y\"\n"        // 7
                           "\n"                    // 8
                           "#, fuzzy\n"            // 9
                           "#| msgid \"old\"\n"    // 10
                           "msgctxt \"A/c\"\n"     // 11
                           "msgid \"\"\n"          // 12
                           "\"new\"\n"             // 13
                           "msgstr \"neu\"\n"      // 14
                           "\n"                    // 15
                           "#~ msgctxt \"A/d\"\n"  // 16
                           "#~ msgid \"gone\"\n"   // 17
                           "#~ msgstr \"weg\"\n";  // 18
  Catalog read = ParsePo(text, "in.po");
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.entries[0].line, 6);
  EXPECT_EQ(read.entries[1].line, 12);
  EXPECT_EQ(read.entries[1].previousSource, "old");
  EXPECT_EQ(read.entries[2].line, 17);
  EXPECT_TRUE(read.entries[2].obsolete);
}

TEST_F(PoFormat, AnEntryWithoutContextTakesItFromItsOneReferenceWithoutLine) {
  const std::string text = std::string(kPoHeader) +
                           "#: Form1/Button1.Caption\nmsgid \"OK\"\nmsgstr \"Gut\"\n\n"
                           "#: forms/Main.form:12\nmsgid \"Cancel\"\nmsgstr \"Abbrechen\"\n";
  Catalog read = ParsePo(text, "in.po");
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].context, "Form1/Button1.Caption");
  EXPECT_EQ(read.entries[1].context, "");  // a reference with a line is a place, not a key
}

TEST_F(PoFormat, MalformedFilesAreReportedWithTheirLine) {
  struct Case {
    const char* name;
    std::string text, message;
  };
  const Case cases[] = {
      // gettext names the line after the line break that ends the string
      {"unterminated string", std::string(kPoHeader) + "msgctxt \"A/b\nmsgid \"x\"\nmsgstr \"y\"\n",
       "in.po:5: end-of-line within string"},
      {"unknown keyword", std::string(kPoHeader) + "msgctxt \"A/b\"\nmsgid \"x\"\nmsgtsr \"y\"\n",
       "in.po:6: keyword \"msgtsr\" unknown"},
      {"duplicate",
       std::string(kPoHeader) + "msgctxt \"A/b\"\nmsgid \"x\"\nmsgstr \"y\"\n\n" +
           "msgctxt \"A/b\"\nmsgid \"x\"\nmsgstr \"z\"\n",
       "in.po:9: duplicate message definition"},
      {"forms without msgid_plural",
       std::string(kPoHeader) + "msgctxt \"A/b\"\nmsgid \"x\"\nmsgstr[0] \"y\"\n",
       "in.po:5: missing 'msgid_plural' section"},
      {"other charset",
       "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\nmsgctxt "
       "\"A/b\"\nmsgid \"x\"\nmsgstr \"caf\xE9\"\n",
       "in.po:1: charset ISO-8859-1 is not UTF-8; convert the file with 'msgconv "
       "--to-code=UTF-8'"},
      {"another domain",
       std::string(kPoHeader) + "domain \"other\"\n\nmsgctxt \"A/b\"\nmsgid \"x\"\nmsgstr \"y\"\n",
       "in.po:4: entries of domain \"other\": a translation's entries are all of one domain"},
      {"not UTF-8 without charset", "msgctxt \"A/b\"\nmsgid \"x\"\nmsgstr \"caf\xE9\"\n",
       "in.po:2: the text is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = ErrorOfPo(c.text);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

// libgettextpo hands strings over as C strings: a NUL, however written, would cut the text.
// Other escapes are read as gettext reads them.
TEST_F(PoFormat, ANulInAStringIsRefusedAtItsLine) {
  struct Case {
    std::string msgstr;  // as written between the quotes
    std::string target;  // what is read; "" when the line is refused
  };
  const Case cases[] = {
      {"Haupt\\0fenster", ""},
      {"Haupt\\000fenster", ""},
      {"Haupt\\x00", ""},
      {"Haupt\\x100", ""},  // every hex digit counts, taken modulo 256
      {"Haupt\\400", ""},   // three octal digits at most, modulo 256
      {std::string("Haupt\0fenster", 14), ""},
      {"Haupt\\\\0fenster", "Haupt\\0fenster"},  // a backslash, then "0"
      {"\\101\\x42\\1033", "ABC3"},
      {"\\x00B", "\v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msgstr);
    const std::string text = std::string(kPoHeader) +
                             "# a comment may say \\0\n"  // 4
                             "msgctxt \"A/b\"\n"          // 5
                             "msgid \"x\"\n"              // 6
                             "msgstr \"\"\n"              // 7
                             "\"" +
                             c.msgstr + "\"\n";  // 8
    if (c.target.empty()) {
      EXPECT_EQ(ErrorOfPo(text).substr(0, 10), "in.po:8: a") << ErrorOfPo(text);
      continue;
    }
    Catalog read = ParsePo(text, "in.po");
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].target, c.target);
  }
  // An obsolete entry's strings are strings too.
  EXPECT_EQ(ErrorOfPo(std::string(kPoHeader) +
                      "#~ msgctxt \"A/b\"\n#~ msgid \"x\"\n#~ msgstr \"y\\0z\"\n"),
            "in.po:6: a string holds an escaped NUL (such as \\0), at which the text would be cut");
  EXPECT_EQ(ErrorOfPo(std::string(kPoHeader) + std::string("# \0\n", 4) +
                      "msgctxt \"A/b\"\nmsgid \"x\"\nmsgstr \"y\"\n"),
            "in.po:4: a NUL byte, at which the text would be cut: a PO file is text");
}

TEST_F(XliffFormat, WrittenUnitsReadBackWithTheirTextsAndStates) {
  Catalog written = TrickyCatalog();
  written.entries[0].componentClass = "TLabel";
  written.entries[0].formFile = "forms/Main.form";
  written.entries[0].formLine = 7;
  CatalogEntry obsolete = Entry("Form1/Gone.Caption", "Gone", "Weg");
  obsolete.obsolete = true;
  written.entries.push_back(obsolete);
  const std::string text = FormatXliff(written, "german.lng");
  EXPECT_NE(text.find("<file original=\"german.lng\" source-language=\"en\" "
                      "target-language=\"de-AT\" datatype=\"plaintext\">"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<note from=\"developer\">TLabel</note>"), std::string::npos);
  EXPECT_NE(text.find("<context context-type=\"linenumber\">7</context>"), std::string::npos);
  Catalog read = ParseXliff(text, "out.xlf");
  EXPECT_EQ(read.targetLanguage, "de-AT");
  EXPECT_EQ(read.targetLanguageLine, 3);  // <file>
  EXPECT_EQ(read.sourceLanguage, "en");
  ExpectSameTexts(read, written, false);  // XLIFF has no obsolete units
}

TEST_F(XliffFormat, UnitsInGroupsCountAndStatesDecideWhatIsFuzzy) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n"
      "<xliff version=\"1.1\" xmlns=\"urn:oasis:names:tc:xliff:document:1.1\">\n"
      "<file original=\"x\" source-language=\"en\" datatype=\"plaintext\"><body>\n"
      "<group>\n"
      "<trans-unit id=\"1\" resname=\"A/b\"><source>x</source><target>y</target></trans-unit>\n"
      "</group>\n"
      "<trans-unit id=\"A/c\"><source>x</source>"
      "<target state=\"needs-review-translation\">y</target></trans-unit>\n"
      "<trans-unit id=\"A/d\"><source>x</source><target state=\"new\">y</target></trans-unit>\n"
      "<trans-unit id=\"A/e\"><source>x</source>"
      "<target state=\"signed-off\">y<![CDATA[<z>]]></target></trans-unit>\n"
      "</body></file></xliff>\n";
  Catalog read = ParseXliff(text, "in.xlf");
  ASSERT_EQ(read.entries.size(), 4u);
  struct Expected {
    const char* context;
    bool fuzzy;
    const char* target;
    int line;
  };
  const Expected expected[] = {{"A/b", false, "y", 5},
                               {"A/c", true, "y", 7},
                               {"A/d", true, "y", 8},
                               {"A/e", false, "y<z>", 9}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].context);
    EXPECT_EQ(read.entries[i].context, expected[i].context);
    EXPECT_EQ(read.entries[i].fuzzy, expected[i].fuzzy);
    EXPECT_EQ(read.entries[i].target, expected[i].target);
    EXPECT_EQ(read.entries[i].line, expected[i].line);
  }
}

TEST_F(XliffFormat, MalformedFilesAreReportedWithTheirLine) {
  struct Case {
    const char* name;
    std::string text, message;
  };
  const Case cases[] = {
      {"unclosed element",
       "<?xml version=\"1.0\"?>\n<xliff version=\"1.2\" "
       "xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n<file>\n</xliff>\n",
       "in.xlf:4: Opening and ending tag mismatch: file line 3 and xliff"},
      {"not XML", "hello\n", "in.xlf:1: Start tag expected, '<' not found"},
      {"another root", "<?xml version=\"1.0\"?>\n\n<html/>\n",
       "in.xlf:3: not an XLIFF document (the root must be <xliff> of XLIFF 1.2)"},
      {"unit without source",
       "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file><body>\n"
       "\n<trans-unit id=\"A/b\"><target>y</target></trans-unit></body></file></xliff>",
       "in.xlf:3: trans-unit \"A/b\" has no <source>"},
      {"an external entity is not loaded",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]>\n"
       "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file><body>"
       "<trans-unit id=\"A/b\"><source>&e;</source></trans-unit></body></file></xliff>",
       "in.xlf:3: the <source> of \"A/b\" refers to the external entity &e;, which is not read"},
      {"an entity of a DTD that is not read",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE x SYSTEM \"/etc/xml/catalog\">\n"
       "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file><body>\n"
       "<trans-unit id=\"A/b\"><source>x</source>\n<target>a\n&e;</target></trans-unit>"
       "</body></file></xliff>",
       "in.xlf:6: the <target> of \"A/b\" refers to the entity &e;, which the file does not "
       "declare (a DTD outside the file is not read)"},
      {"an inline element in an entity's text",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY e \"a<g id='1'>b</g>\">]>\n"
       "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file><body>\n"
       "<trans-unit id=\"A/b\"><source>x</source>\n<target>&e;</target></trans-unit>"
       "</body></file></xliff>",
       "in.xlf:5: the <target> of \"A/b\" holds the inline element <g>, whose markup a language "
       "file's text cannot hold"},
      {"an inline element in a previous source",
       "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file><body>\n"
       "<trans-unit id=\"A/b\"><source>x</source><alt-trans alttranstype=\"previous-version\">"
       "\n<source>a<x id=\"1\"/></source></alt-trans></trans-unit></body></file></xliff>",
       "in.xlf:3: the <source> of \"A/b\" holds the inline element <x>, whose markup a language "
       "file's text cannot hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOfXliff(c.text), c.message);
  }
}

// What the file says is the text: entities of the file's own DTD expanded, character references
// and CDATA taken as they stand, comments and processing instructions left out.
TEST_F(XliffFormat, TextsReadExactlyAsTheFileWritesThem) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE xliff [<!ENTITY app \"Lexora &amp; &name;\"><!ENTITY name \"Notizen\">]>\n"
      "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file><body>\n"
      "<trans-unit id=\"A/b\"><source>a &lt;b&gt; &quot;c&quot; &apos;d&apos;</source>"
      "<target>&app;: &#233;&#x20AC;<![CDATA[<g>&x;]]><!-- a note --><?tool x?>!</target>"
      "</trans-unit></body></file></xliff>\n";
  Catalog read = ParseXliff(text, "in.xlf");
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0].source, "a <b> \"c\" 'd'");
  EXPECT_EQ(read.entries[0].target, "Lexora & Notizen: \xC3\xA9\xE2\x82\xAC<g>&x;!");
}

// The "billion laughs": entities of ten references each, nine deep. The parser refuses the
// expansion rather than make a text of 3 GB.
TEST_F(XliffFormat, AnEntityExpansionOutOfProportionIsRefused) {
  std::string entities = "<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    entities += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) entities += "&l" + std::to_string(i - 1) + ";";
    entities += "\">";
  }
  const std::string text =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE xliff [" + entities +
      "]>\n<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\"><file><body>\n"
      "<trans-unit id=\"A/b\"><source>x</source><target>&l9;</target></trans-unit>"
      "</body></file></xliff>\n";
  std::string message = ErrorOfXliff(text);
  EXPECT_EQ(message.rfind("in.xlf:", 0), 0u) << message;
  EXPECT_NE(message.find("entity"), std::string::npos) << message;
}

}  // namespace
