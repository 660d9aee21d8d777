// PO and XLIFF files: what is written reads back the same, and malformed files are reported
// with their line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#ifdef LEXORA_TEST_WHOLE_XML_TREE
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#include "PoFormat.h"
#include "ThrownMessage.h"
#include "XliffFormat.h"
#include "testing/FileOpsDoubles.h"

namespace {

using namespace exchange;

// Sets the three texts a test cares about and leaves the other fields at their defaults, so tests
// set marks such as fuzzy or obsolete on the result before adding it to a catalog.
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
  // The source text changed after it was translated: the target still renders the old text
  // "Cancel", so the entry is fuzzy and carries that old text as previousSource. It is what makes
  // the round trips cover both fields.
  CatalogEntry outdated = Entry("Form1/Button2.Caption", "Discard draft", "Abbrechen");
  outdated.fuzzy = true;
  outdated.previousSource = "Cancel";
  c.entries.push_back(outdated);
  return c;
}

// Compares entry by entry in order, so a writer or reader that reorders entries fails here too.
// Pass withObsolete as false for a format that drops obsolete entries: they are then left out of
// the expected list, and the size check demands that they are missing from what was read. Line
// numbers are not compared, since entries built in memory have no place in a file.
void ExpectSameTexts(const Catalog& read, const Catalog& written, bool withObsolete) {
  std::vector<const CatalogEntry*> expected;
  for (const CatalogEntry& e : written.entries)
    if (withObsolete || !e.obsolete) expected.push_back(&e);
  // The loop below indexes read.entries by the expected count, so a difference in size has to stop
  // here. ASSERT_EQ leaves this helper alone; the calling test goes on.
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

// Parses under the name "in.po", which is why the expected messages in the PO tests start with it.
// The catalog is dropped, since the message is all that counts.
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
  // Skipping in SetUp keeps the test body from running, so a build without the library reports
  // these tests as skipped and not as failed.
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

// The obsolete entry is added here and not in TrickyCatalog because PO can express it (as "#~"
// lines) while XLIFF cannot; the last argument below therefore asks for obsolete entries as well.
TEST_F(PoFormat, WrittenEntriesReadBackWithTheirTextsAndMarks) {
  Catalog written = TrickyCatalog();
  CatalogEntry obsolete = Entry("Form1/Gone.Caption", "Gone", "Weg");
  obsolete.obsolete = true;
  written.entries.push_back(obsolete);
  Catalog read = ParsePo(FormatPo(written), "out.po");
  // Written as "de-AT" and read as "de_AT": PO headers use gettext's form with an underscore, and
  // ParsePo hands over the code as the file has it, without turning it back.
  EXPECT_EQ(read.targetLanguage, "de_AT");
  EXPECT_EQ(read.targetLanguageLine, 1);  // the header's msgid
  ExpectSameTexts(read, written, true);
}

// gettext's library reads and writes only named files: the PO text passes through a file in
// memory, made, written and read through the file seam like every other file, so that each of
// its calls can fail, and a failure is reported, never a text cut short.
TEST_F(PoFormat, TheFileInMemoryGoesThroughTheFileSeamAndEachFailureIsReported) {
  const Catalog written = TrickyCatalog();
  // Formatted before the faults are put in place, so it is a sound text to compare with and to
  // parse in each round.
  const std::string text = FormatPo(written);
  lexora::FaultInjectingFileOps faults;
  lexora::ScopedFileOps scope(faults);
  // Round nth makes the nth file operation fail. The numbering runs through FormatPo and then
  // ParsePo, so as nth grows the failure moves from one call to the next until it lies behind the
  // last one.
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    // With everyLater false a single call fails per round, so what follows the failure, such as
    // closing the file, runs normally and the message is that of the one failed call.
    faults.Arm({.nth = nth, .error = EIO, .everyLater = false, .only = std::nullopt});
    std::string formatted, message;
    Catalog read;
    try {
      // Both run under the same armed fault. If FormatPo throws, ParsePo is not reached and the
      // catalog stays empty; the message is then what gets checked. ParsePo is given the text from
      // before the loop, so its result does not depend on this round's formatting.
      formatted = FormatPo(written);
      read = ParsePo(text, "in.po");
    } catch (const ExchangeError& e) {
      message = e.what();
    }
    // A round either gives complete results or a message, with nothing between: a failure that was
    // swallowed while the text was cut short would end up in this branch and differ from the
    // expected text or entries.
    if (message.empty()) {  // no failure, or one that loses nothing (closing the file)
      EXPECT_EQ(formatted, text);
      ExpectSameTexts(read, written, true);
    } else {
      EXPECT_EQ(message.rfind("in-memory file: ", 0), 0u) << message;
    }
    // No failure in this round means nth is larger than the number of operations, so each of them
    // has had its turn. The loop ends by this alone, and so relies on the count starting anew with
    // Arm.
    if (faults.Failures() == 0) break;
  }
  // Guards against a test that passes for nothing: if the formatter and parser went round the file
  // seam, the first round would have no failures and the loop would stop at once. Finding these
  // operations in the log shows that the seam was used.
  for (lexora::FileOp op : {lexora::FileOp::MakeMemoryFile, lexora::FileOp::Write,
                            lexora::FileOp::Fstat, lexora::FileOp::ReadAt, lexora::FileOp::Close})
    EXPECT_NE(std::count(faults.Log().begin(), faults.Log().end(), op), 0) << FileOpName(op);
}

// gettext's library counts the plural forms it has read from one file to the next; what a file
// is told of its forms does not depend on the files read before it in the process.
TEST_F(PoFormat, WhatAFileIsToldDoesNotDependOnTheFilesReadBeforeIt) {
  // Gives one plural message with the forms 0 to forms - 1; for 2 these are msgstr[0] and
  // msgstr[1].
  auto pluralWithForms = [](int forms) {
    std::string text = std::string(kPoHeader) + "msgctxt \"Messages/N\"\nmsgid \"%d note\"\n" +
                       "msgid_plural \"%d notes\"\n";
    for (int k = 0; k < forms; ++k) text += "msgstr[" + std::to_string(k) + "] \"x\"\n";
    return text;
  };
  const std::string strayForm = "msgctxt \"A/b\"\nmsgid \"a\"\nmsgstr[2] \"x\"\n";
  // The counts are chosen around the stray index 2. After a file with two forms, a count carried
  // over would be 2 and match msgstr[2], so the first of the two messages would be lost; after
  // three or one it would not match, but it would not be zero either, as "first plural form"
  // requires.
  for (int forms : {2, 3, 1}) {
    SCOPED_TRACE(forms);
    ParsePo(pluralWithForms(forms), "before.po");
    EXPECT_EQ(ErrorOfPo(strayForm),
              "in.po:3: first plural form has nonzero index\nin.po:2: missing 'msgid_plural' "
              "section");
  }
}

// Every field a reader sets, of two readings of one file.
void ExpectSameReading(const Catalog& read, const Catalog& whole) {
  // Stricter than ExpectSameTexts: both catalogs come from the same file, so lines, comments and
  // plural fields have to agree as well.
  EXPECT_EQ(read.targetLanguage, whole.targetLanguage);
  EXPECT_EQ(read.targetLanguageLine, whole.targetLanguageLine);
  EXPECT_EQ(read.sourceLanguage, whole.sourceLanguage);
  ASSERT_EQ(read.entries.size(), whole.entries.size());
  for (size_t i = 0; i < whole.entries.size(); ++i) {
    const CatalogEntry& b = whole.entries[i];
    SCOPED_TRACE(b.context + " at line " + std::to_string(b.line));
    // std::tie holds references and copies nothing, which works because the entries outlive the
    // comparison. A field added to CatalogEntry has to be added here, or a difference in it goes
    // unnoticed.
    auto fields = [](const CatalogEntry& e) {
      return std::tie(e.line, e.context, e.source, e.target, e.previousSource, e.comment, e.fuzzy,
                      e.obsolete, e.plural, e.sourcePlural, e.previousSourcePlural, e.forms);
    };
    EXPECT_EQ(fields(read.entries[i]), fields(b));
  }
}

// What a read of a PO text gives: its catalog, or its message.
struct PoRead {
  // An empty error means the read succeeded. With an error set, the catalog may hold whatever was
  // read before the failure and should not be compared.
  Catalog catalog;
  std::string error;
};
PoRead WholeRead(const std::string& text) {
  PoRead read;
  try {
    read.catalog = ParsePo(text, "in.po");
  } catch (const ExchangeError& e) {
    read.error = e.what();
  }
  return read;
}
// Entries come one by one through the callback, which moves them into the catalog, so the result
// has the same shape as that of WholeRead. Entries delivered before an exception stay in it.
PoRead ReadInPieces(const std::string& text, size_t pieceBytes) {
  PoRead read;
  MemoryBytes bytes(text);
  try {
    ReadPoEntriesInPieces(
        bytes, "in.po", read.catalog,
        [&](CatalogEntry&& e) { read.catalog.entries.push_back(std::move(e)); }, pieceBytes);
  } catch (const ExchangeError& e) {
    read.error = e.what();
  }
  return read;
}
void ExpectSameRead(const PoRead& read, const PoRead& whole) {
  // The messages contain line numbers, so equality also demands that a reader working on pieces
  // counts lines from the start of the file and not from the start of the piece.
  EXPECT_EQ(read.error, whole.error);
  // After a failure the catalogs may differ rightly: ParsePo returned nothing, while the reader in
  // pieces may already have delivered entries.
  if (whole.error.empty()) ExpectSameReading(read.catalog, whole.catalog);
}

// The largest single write to a file in memory: the most of a file the library is given at once.
class LargestWrite : public lexora::ForwardingFileOps {
 public:
  ssize_t Write(int fd, const void* data, size_t size) override {
    // Takes the size asked for, before forwarding, so a write that is cut short or fails still
    // counts with its full size.
    largest = std::max(largest, size);
    return ForwardingFileOps::Write(fd, data, size);
  }
  size_t largest = 0;
};

// A PO file of `count` entries after `header`, entry i made by `entry(i)`.
std::string ManyEntries(const std::string& header, size_t count,
                        const std::function<std::string(size_t)>& entry) {
  // The entries are made in order from 0 to count - 1. The makers put the index into the context,
  // which keeps entries from being duplicates of each other.
  std::string text = header;
  for (size_t i = 0; i < count; ++i) text += entry(i);
  return text;
}

// Four lines, the last one blank. The translation contains a letter of two bytes in UTF-8, so a
// large file made of these has multibyte characters throughout.
std::string PlainEntry(size_t i) {
  const std::string n = std::to_string(i);
  return "msgctxt \"Form1/Key" + n + "\"\nmsgid \"Text " + n + "\"\nmsgstr \"Text " + n +
         " übersetzt\"\n\n";
}

// Comments of every kind, fuzzy and previous texts, obsolete and plural entries, strings over
// several lines and blank lines between keywords.
std::string RichEntry(size_t i) {
  // The index picks the features, and the first matching branch wins. Entry 143 (11 * 13) is
  // obsolete, not plural; entry 35 (5 * 7) has translator comments and is fuzzy with previous
  // texts; entry 85 (5 * 17) is fuzzy and has its strings over several lines.
  const std::string n = std::to_string(i);
  std::string e;
  if (i % 7 == 0) e += "# translator " + n + "\n#. extracted\n#: forms/Main.form:" + n + "\n";
  if (i % 11 == 0)
    return e + "#~ msgctxt \"Gone/Key" + n + "\"\n#~ msgid \"Gone\"\n#~ msgstr \"Weg\"\n\n";
  if (i % 13 == 0)
    return e + "msgctxt \"Messages/Count" + n +
           "\"\nmsgid \"%d note\"\nmsgid_plural \"%d notes\"\n" +
           "msgstr[0] \"%d Notiz\"\nmsgstr[1] \"%d Notizen\"\n\n";
  // Comes after the two returns above, so obsolete and plural entries do not get the fuzzy mark or
  // previous texts.
  if (i % 5 == 0) e += "#, fuzzy\n#| msgctxt \"Form1/Key" + n + "\"\n#| msgid \"Old " + n + "\"\n";
  // The blank line stands inside the entry, between msgid and msgstr. A reader that took any blank
  // line for the end of an entry would cut it in two here.
  if (i % 17 == 0)
    return e + "msgctxt \"Form1/Key" + n + "\"\nmsgid \"\"\n\"two \"\n\"lines\"\n\nmsgstr \"\"\n" +
           "\"zwei \"\n\"Zeilen\"\n\n";
  return e + PlainEntry(i);
}

// Files of some 2 MB, which a reader gives to gettext's library in pieces: each reads as a
// whole read of it (ParsePo) does, the same entries at the same lines or the same failure, and
// those of plain files are never given to the library whole.
TEST_F(PoFormat, AFileReadInPiecesGivesWhatAWholeReadGives) {
  const std::string noCharset = "msgid \"\"\nmsgstr \"Language: de\\n\"\n\n";
  const size_t n = 20000;
  // Gives a maker of plain entries that puts `extra` in front of entry `at`. The inner lambda
  // captures by copy because it is used after this call has returned, when `extra` may be gone.
  auto with = [&](size_t at, const std::string& extra) {
    return [=](size_t i) { return i == at ? extra + PlainEntry(i) : PlainEntry(i); };
  };
  struct Case {
    const char* name;
    std::string text;
    // Where this is false, the size of the writes is not checked: such a file may be given whole,
    // and just the result has to agree.
    bool inPieces;  // plain: never given whole
    // Checked against the whole read, so that a case meant to fail cannot quietly turn into one
    // that reads well, or the other way round.
    bool fails;
  };
  std::string crlf = ManyEntries(kPoHeader, n, RichEntry), noBlankLines;
  // Each step goes on two bytes, past the "\r\n" just written. With less it would find the same
  // line feed again and never end.
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2)
    crlf.replace(at, 1, "\r\n");
  // Copies the text but drops a line feed that follows another, so entries stand directly one
  // after the other and a cut cannot be found by looking for blank lines.
  for (char c : ManyEntries(kPoHeader, n, PlainEntry))
    if (c != '\n' || noBlankLines.empty() || noBlankLines.back() != '\n') noBlankLines += c;
  // Joins the lines of an entry: where a closing quote, a line break and "msg" follow each other,
  // the break becomes a space. The blank line between entries does not match the pattern and
  // stays.
  std::string oneLine = ManyEntries(kPoHeader, n, PlainEntry);
  for (size_t at = 0; (at = oneLine.find("\"\nmsg", at)) != std::string::npos;)
    oneLine.replace(at + 1, 1, " ");
  // The failing cases place the trouble far from the start, so a reader in pieces has gone through
  // much of the file before meeting it, yet has to give the message of a whole read. In the
  // duplicate case the two entries are nearly the whole file apart and cannot share a piece. In
  // the case of the late header the leading entry has index n, which the n entries after it do not
  // use, so it is no duplicate.
  const Case cases[] = {
      {"plain", ManyEntries(kPoHeader, n, PlainEntry), true, false},
      {"comments, obsolete and plural entries", ManyEntries(kPoHeader, n, RichEntry), true, false},
      {"CRLF line breaks", crlf, true, false},
      {"no blank lines between entries", noBlankLines, true, false},
      {"no header", ManyEntries("", n, PlainEntry), true, false},
      {"texts that are not UTF-8, no charset",
       ManyEntries(noCharset, n,
                   with(n - 3, "msgctxt \"Form1/Latin\"\nmsgid \"a\"\nmsgstr \"\xE9\"\n\n")),
       true, true},
      {"a duplicate far from the first", ManyEntries(kPoHeader, n, PlainEntry) + PlainEntry(5),
       false, true},
      {"a syntax error near the end", ManyEntries(kPoHeader, n, with(n - 10, "msgstr \"x\"\n")),
       false, true},
      {"an escaped NUL near the end",
       ManyEntries(kPoHeader, n, with(n - 10, "msgctxt \"A/b\"\nmsgid \"a\"\nmsgstr \"\\0\"\n\n")),
       false, true},
      {"a domain in the middle", ManyEntries(kPoHeader, n, with(n / 2, "domain \"other\"\n")),
       false, true},
      {"another charset",
       ManyEntries("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n", n,
                   PlainEntry),
       false, true},
      {"a second header", ManyEntries(kPoHeader, n, with(n / 2, "msgid \"\"\nmsgstr \"x\"\n\n")),
       false, true},
      {"the header after the first entry", PlainEntry(n) + ManyEntries(kPoHeader, n, PlainEntry),
       false, false},
      {"each entry on one line", oneLine, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read before LargestWrite is installed: the whole read hands the library the entire text, and
    // that write must not be counted.
    const PoRead whole = WholeRead(c.text);
    EXPECT_EQ(!whole.error.empty(), c.fails) << whole.error;
    LargestWrite writes;
    {
      lexora::ScopedFileOps scope(writes);
      ExpectSameRead(ReadInPieces(c.text, 256 << 10), whole);
    }
    if (c.inPieces) {
      // The plain text is about 1.5 million bytes, a quarter of it some 370,000, while a piece is
      // meant to be 262,144 (256 << 10). The bound leaves room for a piece that runs on to the end
      // of an entry but fails if the whole text is written at once.
      EXPECT_LT(writes.largest, c.text.size() / 4);
    }
  }
}

// Cut wherever a cut may fall (pieces of one byte), small files read as a whole read does.
TEST_F(PoFormat, AFileCutWhereverACutMayFallReadsAsAWholeRead) {
  const std::string header = kPoHeader;
  // Ends with a blank line, so what is appended to it starts a new block and a cut can fall just
  // before it.
  const std::string plain = "msgctxt \"A/b\"\nmsgid \"x\"\nmsgstr \"y\"\n\n";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a comment that is not UTF-8 first after a cut",
       header + plain + "#\x8B: A/c\nmsgctxt \"A/c\"\nmsgid \"q\"\nmsgstr \"r\"\n"},
      {"a text that is not UTF-8 first after a cut",
       header + plain + "msgctxt \"A/c\"\nmsgid \"\xFFq\"\nmsgstr \"r\"\n"},
      {"a stray plural form after a plural message",
       header +
           "msgctxt \"M/n\"\nmsgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"c\"\nmsgstr[1] "
           "\"d\"\n\n" +
           "msgctxt \"A/b\"\nmsgid \"x\"\nmsgstr[1] \"y\"\n"},
      {"comments, flags, previous texts and obsolete entries",
       header + "# note\n#. extracted\n#: f.form:3\n#, fuzzy\n#| msgid \"old\"\n" + plain +
           "#~ msgctxt \"G/h\"\n#~ msgid \"gone\"\n#~ msgstr \"weg\"\n\n#, fuzzy\n" + plain},
      {"strings over lines and blank lines between keywords",
       header + "msgctxt \"A/b\"\nmsgid \"\"\n\"x\"\n\nmsgstr \"\"\n\"y\"\n\n\"z\"\n" + plain},
      {"a header that declares no charset", "msgid \"\"\nmsgstr \"Language: de\\n\"\n\n" + plain +
                                                "msgctxt \"A/c\"\nmsgid \"q\"\nmsgstr \"\xE9\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No case says whether it should read or fail; what counts is that both reads agree, in the
    // entries with their lines or in the message.
    ExpectSameRead(ReadInPieces(c.text, 1), WholeRead(c.text));
  }
}

TEST_F(PoFormat, EntriesCarryTheLineOfTheirMsgid) {
  // Numbered in the margin because the expected lines are counted from here. The entries have
  // things before their msgid (a comment, flags, a previous text, a context) to show that none of
  // these lines is taken instead.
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

// Neither entry has a msgctxt. The first has a reference that looks like a key, which becomes its
// context; the second points to a line of a form file, and its context stays empty.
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
      // gettext's writer aborts the process on a previous text that is not UTF-8
      {"previous text not UTF-8",
       "#, fuzzy\n#| msgid \"caf\xE9\"\nmsgctxt \"A/b\"\nmsgid \"x\"\nmsgstr \"y\"\n",
       "in.po:4: the text is not UTF-8"},
      {"previous plural text not UTF-8",
       "#, fuzzy\n#| msgid \"a\"\n#| msgid_plural \"caf\xE9\"\nmsgctxt \"A/b\"\nmsgid "
       "\"x\"\nmsgid_plural \"xs\"\nmsgstr[0] \"y\"\nmsgstr[1] \"ys\"\n",
       "in.po:5: the text is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = ErrorOfPo(c.text);
    // Searches and does not compare, since the library may report more than one error for a file
    // and the message then has several lines.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
}

// libgettextpo hands strings over as C strings: a NUL, however written, would cut the text.
// Other escapes are read as gettext reads them.
TEST_F(PoFormat, ANulInAStringIsRefusedAtItsLine) {
  struct Case {
    // After C++ has read the literal: "Haupt\\0fenster" in the table is a backslash and a zero in
    // the PO file, which gettext would turn into a NUL.
    std::string msgstr;  // as written between the quotes
    std::string target;  // what is read; "" when the line is refused
  };
  // The values that wrap: \x100 and \400 are both 256, which modulo 256 is 0, so they are refused.
  // The last two show what must still be read: \1033 is octal 103, "C", followed by a plain "3",
  // and \x00B takes in the B as a hex digit, giving 11, a vertical tab and not a NUL. The raw NUL
  // needs the constructor with a length, as a C string would end there.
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
      // Compares the first ten characters, up to the "a" that begins both messages, the one about
      // an escaped NUL and the one about a NUL byte, because the table has cases of both.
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
  // A real NUL byte is refused even in a comment, unlike the escaped one above. The length 4 is
  // needed to get the byte and the line feed after it into the string.
  EXPECT_EQ(ErrorOfPo(std::string(kPoHeader) + std::string("# \0\n", 4) +
                      "msgctxt \"A/b\"\nmsgid \"x\"\nmsgstr \"y\"\n"),
            "in.po:4: a NUL byte, at which the text would be cut: a PO file is text");
}

TEST_F(XliffFormat, WrittenUnitsReadBackWithTheirTextsAndStates) {
  Catalog written = TrickyCatalog();
  // ExpectSameTexts does not look at these three fields; they are checked in the written text
  // below, as a note and as a context.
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
  // The hyphen is kept here, while the PO reader gives "de_AT" for the same catalog.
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
    // Compared in full, unlike the PO messages, so these texts have to change together with the
    // reader's.
    EXPECT_EQ(ErrorOfXliff(c.text), c.message);
  }
}

// What the file says is the text: entities of the file's own DTD expanded, character references
// and CDATA taken as they stand, comments and processing instructions left out.
#ifdef LEXORA_TEST_WHOLE_XML_TREE
// The lines libxml2's whole tree of `text` gives the units a reader takes, in document order.
std::vector<int> UnitLinesOfTheWholeTree(const std::string& text) {
  std::vector<int> lines;
  // XML_PARSE_BIG_LINES makes libxml2 keep track of lines above 65535, which is what the test is
  // about; XML_PARSE_NOERROR keeps it from printing errors. A text that cannot be parsed gives an
  // empty list.
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "in.xlf", nullptr,
                              XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOERROR);
  if (!doc) return lines;
  // Compares the local name and leaves the namespace out of account. Text and comment nodes are
  // ruled out by their type first.
  auto named = [](const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE &&
           std::string(reinterpret_cast<const char*>(n->name)) == name;
  };
  // A std::function, because the lambda calls itself for nested groups and so needs a name it can
  // capture by reference.
  std::function<void(const xmlNode*)> units = [&](const xmlNode* parent) {
    for (const xmlNode* c = parent->children; c; c = c->next) {
      // xmlGetProp returns a copy that the caller owns, or null if the attribute is missing, hence
      // the null test and the xmlFree once it has been compared.
      xmlChar* restype = named(c, "group") ? xmlGetProp(c, BAD_CAST "restype") : nullptr;
      // A plural group counts as one unit at the line of the group. The walk does not go into it,
      // so the trans-units of its forms add no lines of their own.
      const bool plural =
          restype && std::string(reinterpret_cast<char*>(restype)) == "x-gettext-plurals";
      xmlFree(restype);
      if (named(c, "trans-unit") || plural)
        lines.push_back(static_cast<int>(xmlGetLineNo(c)));
      else if (named(c, "group"))
        units(c);
    }
  };
  for (const xmlNode* file = xmlDocGetRootElement(doc)->children; file; file = file->next)
    if (named(file, "file"))
      for (const xmlNode* body = file->children; body; body = body->next)
        if (named(body, "body")) {
          // Takes the first body of a file element and then goes on to the next file.
          units(body);
          break;
        }
  xmlFreeDoc(doc);
  return lines;
}

// Past line 65535 libxml2 tells an element's line by its first child or its siblings: a file
// read a unit at a time gives each unit the line the whole tree gives it, whatever the units
// around it look like, and so do the messages about it.
TEST_F(XliffFormat, UnitsPastLine65535HaveTheLinesOfTheWholeTree) {
  // `space` goes after the start tag, after the source and after the target, so it decides how far
  // the first child is from the line of the unit itself.
  auto unit = [](size_t i, const char* space) {
    const std::string n = std::to_string(i);
    return "<trans-unit id=\"Form1/Key" + n + "\">" + space + "<source>Text " + n + "</source>" +
           space + "<target>Ziel " + n + "</target>" + space + "</trans-unit>";
  };
  std::string body;
  // Six layouts take turns, and six units together have 15 line breaks (5, 0, 4, 2, 2 and 2), so
  // 30000 of them come to about 75000 lines, well past 65535. Each turn gives one entry, the
  // plural group included, though it holds two trans-units.
  for (size_t i = 0; i < 30000; ++i) {
    switch (i % 6) {
      case 0:
        body += "\n      " + unit(i, "\n        ") + "\n";
        break;
      case 1:
        body += unit(i, "");
        break;  // no blank between it and the units around it
      case 2:
        body += "<group id=\"g" + std::to_string(i) + "\">\n" + unit(i, "\n") + "</group>";
        break;
      case 3:
        body += "\n<group id=\"Messages/N" + std::to_string(i) +
                "\" restype=\"x-gettext-plurals\">" + unit(i, "") + "\n" + unit(i + 1, "") +
                "</group>";
        break;
      default:
        body += "\n" + unit(i, " ") + "\n";
        break;
    }
  }
  auto document = [](const std::string& units) {
    return "<?xml version=\"1.0\"?>\n<xliff version=\"1.2\" "
           "xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n<file original=\"x\" "
           "source-language=\"en\" target-language=\"de\"><body>" +
           units + "</body></file></xliff>\n";
  };
  const std::string text = document(body);
  const Catalog read = ParseXliff(text, "in.xlf");
  std::vector<int> lines;
  for (const CatalogEntry& e : read.entries) lines.push_back(e.line);
  const std::vector<int> whole = UnitLinesOfTheWholeTree(text);
  // Makes sure that the file really reaches the range in question; with a shorter body the
  // comparison below would hold without testing it.
  ASSERT_GT(whole.back(), 70000);
  EXPECT_EQ(lines, whole);

  // A unit without children, which has no <source>, among others.
  const std::string empty = "<trans-unit id=\"Form1/Empty\"/>";
  struct Case {
    std::string after;  // the units after the body's
    // Tells which of the added units the message is expected for: with a full unit ahead of the
    // empty one it is 1, and where two empty ones follow each other it is 0, as the first is
    // reported.
    size_t before;      // the units before the empty one among them
  };
  const Case cases[] = {
      {"\n" + empty + "\n" + unit(1, "\n"), 0},
      {empty + unit(1, ""), 0},
      {empty + empty + "\n", 0},
      {unit(1, "") + empty, 1},
      {"<group id=\"g\">" + empty + "</group>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    const std::string odd = document(body + c.after);
    const std::vector<int> oddWhole = UnitLinesOfTheWholeTree(odd);
    // The body gave as many lines as it has entries, so this is the place of the empty unit in the
    // tree's list. With 30000 entries and one full unit before it, that is index 30001.
    const size_t at = read.entries.size() + c.before;
    ASSERT_LT(at, oddWhole.size());
    EXPECT_EQ(ErrorOfXliff(odd), "in.xlf:" + std::to_string(oddWhole[at]) +
                                     ": trans-unit \"Form1/Empty\" has no <source>");
  }
}
#endif

TEST_F(XliffFormat, TextsReadExactlyAsTheFileWritesThem) {
  // The target passes through several steps: &app; expands to text that itself refers to &name;,
  // declared after it; &#233; and &#x20AC; become two and three bytes of UTF-8; inside CDATA
  // "<g>&x;" is plain text, so no inline element and no undeclared entity is reported; the comment
  // and the processing instruction leave nothing behind.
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
  // Each level refers ten times to the one below, so &l9; stands for 10^9 copies of "lol", 3 bytes
  // each, from about 500 bytes of declarations. The single reference in the target is what sets
  // off the expansion.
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
  // Just the file name in front and the word "entity" are demanded; the line and the rest of the
  // wording are left to the parser.
  EXPECT_EQ(message.rfind("in.xlf:", 0), 0u) << message;
  EXPECT_NE(message.find("entity"), std::string::npos) << message;
}

}  // namespace
