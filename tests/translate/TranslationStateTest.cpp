// The state of each text of a translation beside its base, and the state section's lines.
#include "TranslationState.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "ThrownMessage.h"
#include "vcl/IniFiles.h"

using namespace translate;

namespace {

// Pins down how the state section of a translation is read, written and used to judge each text.
// The first tests take one line at a time: ParseStateEntry must read back what FormatStateEntry
// writes, ValueHash must keep its values, and RecordedEntry must build the entry an update stores.
// Classify is then given a value, a base text and a record directly, without files. The fixture
// tests at the end write a base and a translation to a temporary directory and check the model
// built from both, where the record comes from the state section and the state from comparing it
// with the two texts.
struct EntryCase {
  const char* value;
  // The default entry, neither obsolete nor with a record, is also what a line that cannot be read
  // gives.
  StateEntry entry;
};

TEST(StateEntryTest, ReadsEveryFormOfTheLine) {
  // The form is an optional "obsolete", then at most one of "reviewed" or "carried", then eight
  // lower-case hex digits, one blank and the base text. Everything after that single blank is
  // text, so a second blank, trailing blanks or a word such as "obsolete" there belong to the base
  // text. A "reviewed" or "carried" without a hash, marks in another order or both of these marks
  // together give the empty entry.
  const EntryCase cases[] = {
      {"", {}},
      {"3f1a09c2 Cancel", {false, BaseRecord{0x3f1a09c2, "Cancel"}}},
      {"3f1a09c2 two words  ", {false, BaseRecord{0x3f1a09c2, "two words  "}}},
      {"3f1a09c2  leading blank", {false, BaseRecord{0x3f1a09c2, " leading blank"}}},
      {"obsolete", {true, std::nullopt}},
      {"obsolete 77c0e1b4 Old text", {true, BaseRecord{0x77c0e1b4, "Old text"}}},
      {"00000000 obsolete", {false, BaseRecord{0, "obsolete"}}},
      {"reviewed 85e4b82f OK", {false, BaseRecord{0x85e4b82f, "OK", true}}},
      {"obsolete reviewed 85e4b82f OK", {true, BaseRecord{0x85e4b82f, "OK", true}}},
      {"00000000 reviewed", {false, BaseRecord{0, "reviewed"}}},
      {"reviewed", {}},
      {"reviewed obsolete 85e4b82f OK", {}},
      {"reviewedx 85e4b82f OK", {}},
      {"carried 85e4b82f OK", {false, BaseRecord{0x85e4b82f, "OK", false, true}}},
      {"obsolete carried 85e4b82f OK", {true, BaseRecord{0x85e4b82f, "OK", false, true}}},
      {"00000000 carried", {false, BaseRecord{0, "carried"}}},
      {"carried obsolete 85e4b82f OK", {}},
      {"carried reviewed 85e4b82f OK", {}},
      // Hand-edited lines that are no record: read as recording nothing.
      {"obsoleted", {}},
      {"3f1a09c Cancel", {}},
      {"3F1A09C2 Cancel", {}},
      {"3f1a09g2 Cancel", {}},
      {"3f1a09c2", {}},
      {"3f1a09c2-Cancel", {}},
      {"Cancel", {}},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseStateEntry(c.value), c.entry);
  }
}

TEST(StateEntryTest, WritesWhatItReadsBack) {
  // Chosen for what could get lost on the way: a leading blank, a line break, a base text that
  // spells a mark word. The empty base text needs something after its hash, because a bare hash
  // reads as no record.
  const StateEntry entries[] = {
      {},
      {true, std::nullopt},
      {false, BaseRecord{0x0000000f, "Cancel"}},
      {true, BaseRecord{0xffffffff, " blank, then text "}},
      {false, BaseRecord{1, "two\nlines"}},
      {false, BaseRecord{2, ""}},
      {false, BaseRecord{3, "OK", true}},
      {true, BaseRecord{4, "reviewed", true}},
      {false, BaseRecord{5, "OK", false, true}},
      {true, BaseRecord{6, "carried", false, true}},
  };
  for (const StateEntry& entry : entries) {
    // No INI escaping happens around the value here; the model test that stores such a text in a
    // file passes the formatted entry through EncodeIniValue first.
    const AnsiString value = FormatStateEntry(entry);
    SCOPED_TRACE(value);
    EXPECT_EQ(ParseStateEntry(value), entry);
  }
  // A round trip would still pass if reader and writer changed together, so the exact text is
  // pinned too. The hash 0xf is padded to "0000000f", since seven digits already read as no
  // record.
  EXPECT_EQ(FormatStateEntry({false, BaseRecord{0x0000000f, "Cancel"}}), "0000000f Cancel");
  EXPECT_EQ(FormatStateEntry({true, BaseRecord{0xab, "Old"}}), "obsolete 000000ab Old");
  EXPECT_EQ(FormatStateEntry({true, BaseRecord{0xab, "OK", true}}),
            "obsolete reviewed 000000ab OK");
  EXPECT_EQ(FormatStateEntry({false, BaseRecord{0xab, "OK", false, true}}), "carried 000000ab OK");
}

TEST(StateEntryTest, ValueHashIsFnv1a) {
  // Files written by earlier versions keep their meaning only while the hash stays the same.
  EXPECT_EQ(ValueHash(""), 0x811c9dc5u);
  // The hash of the empty text is the start value. For "a" it is xored with 0x61 to 0x811c9da4,
  // then multiplied by the prime 0x01000193 modulo 2^32, which gives 0xe40c292c.
  EXPECT_EQ(ValueHash("a"), 0xe40c292cu);
  EXPECT_EQ(ValueHash("foobar"), 0xbf9cf968u);
  // A trailing blank counts as an edit: a value that differs only there no longer matches its
  // record.
  EXPECT_NE(ValueHash("Abbrechen"), ValueHash("Abbrechen "));
}

TEST(StateEntryTest, RecordingKeepsTheObsoleteMark) {
  // The arguments are the old entry, the present base text and the present value. Of this old
  // entry only the obsolete flag survives; its hash 1 and its text "Old" are replaced.
  StateEntry recorded = RecordedEntry({true, BaseRecord{1, "Old"}}, "Discard draft", "Verwerfen");
  EXPECT_EQ(recorded, (StateEntry{true, BaseRecord{ValueHash("Verwerfen"), "Discard draft"}}));
  EXPECT_EQ(RecordedEntry({}, "Cancel", "Abbrechen"),
            (StateEntry{false, BaseRecord{ValueHash("Abbrechen"), "Cancel"}}));
}

// update records again what import confirmed: the mark stays while it confirms the same value
// for the same base text, and goes with a record of anything else.
TEST(StateEntryTest, RecordingKeepsAReviewedMarkOnlyForWhatItConfirmed) {
  const StateEntry confirmed{false, BaseRecord{ValueHash("OK"), "OK", true}};
  EXPECT_EQ(RecordedEntry(confirmed, "OK", "OK"), confirmed);
  EXPECT_EQ(RecordedEntry(confirmed, "OK", "Okay"),
            (StateEntry{false, BaseRecord{ValueHash("Okay"), "OK"}}));
  EXPECT_EQ(RecordedEntry(confirmed, "Okay", "OK"),
            (StateEntry{false, BaseRecord{ValueHash("OK"), "Okay"}}));
  // The fourth argument sets the mark outright, so an empty entry ends up equal to the confirmed
  // one.
  EXPECT_EQ(RecordedEntry({}, "OK", "OK", true), confirmed);
}

struct ClassifyCase {
  const char* what;
  const char* value;
  const char* base;
  // Empty for a text without a usable state line; the state then rests on the value and the base
  // alone.
  std::optional<BaseRecord> record;
  TextState state;
};

TEST(ClassifyTest, TellsEachStateApart) {
  // Rows that pair this hash with another value stand for a text edited since it was recorded.
  const uint32_t abbrechen = ValueHash("Abbrechen");
  // An empty value is untranslated whatever its record. If the record's hash fits the value, a
  // changed base text or the carried mark makes it outdated. Otherwise a value equal to its base
  // is identical, unless it was reviewed for this very value and base, or the base has no letter
  // outside its placeholders: "%d x" leaves "x", "%d / %1:s" leaves none. Bytes above ASCII count
  // as letters. What remains is translated.
  const ClassifyCase cases[] = {
      {"no record", "Abbrechen", "Cancel", std::nullopt, TextState::Translated},
      {"recorded base is the base", "Abbrechen", "Cancel", BaseRecord{abbrechen, "Cancel"},
       TextState::Translated},
      {"base changed, value as recorded", "Abbrechen", "Discard draft",
       BaseRecord{abbrechen, "Cancel"}, TextState::Outdated},
      {"base changed, value edited since", "Entwurf verwerfen", "Discard draft",
       BaseRecord{abbrechen, "Cancel"}, TextState::Translated},
      {"value edited, base unchanged", "Abbruch", "Cancel", BaseRecord{abbrechen, "Cancel"},
       TextState::Translated},
      {"base differs only in letter case", "Abbrechen", "cancel", BaseRecord{abbrechen, "Cancel"},
       TextState::Outdated},
      {"empty value", "", "Cancel", std::nullopt, TextState::Untranslated},
      {"empty value with a record", "", "Discard", BaseRecord{ValueHash(""), "Cancel"},
       TextState::Untranslated},
      {"same as the base", "Cancel", "Cancel", std::nullopt, TextState::Identical},
      {"same as a base without letters", "1 / 2", "1 / 2", std::nullopt, TextState::Translated},
      {"same as a base of placeholders alone", "%d / %1:s", "%d / %1:s", std::nullopt,
       TextState::Translated},
      {"same as a base with a letter beside placeholders", "%d x", "%d x", std::nullopt,
       TextState::Identical},
      {"same as a base of 8-bit text", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", std::nullopt,
       TextState::Identical},
      {"kept the old base's text, base changed", "OK", "Okay", BaseRecord{ValueHash("OK"), "OK"},
       TextState::Outdated},
      // A text the same as the base that a translator confirmed.
      {"same as the base, recorded by update", "OK", "OK", BaseRecord{ValueHash("OK"), "OK"},
       TextState::Identical},
      {"same as the base, confirmed", "OK", "OK", BaseRecord{ValueHash("OK"), "OK", true},
       TextState::Translated},
      {"confirmed, then the base changed", "OK", "Okay", BaseRecord{ValueHash("OK"), "OK", true},
       TextState::Outdated},
      {"confirmed for another value", "OK", "OK", BaseRecord{ValueHash("Okay"), "OK", true},
       TextState::Identical},
      {"confirmed for another base text, value edited to the base", "Okay", "Okay",
       BaseRecord{ValueHash("OK"), "OK", true}, TextState::Identical},
      // Carried by an update from the obsolete key of a renamed component: to be reviewed.
      {"carried, the same base text", "Abbrechen", "Cancel",
       BaseRecord{abbrechen, "Cancel", false, true}, TextState::Outdated},
      {"carried, the same as its base", "OK", "OK", BaseRecord{ValueHash("OK"), "OK", false, true},
       TextState::Outdated},
      {"carried, value edited since", "Abbruch", "Cancel",
       BaseRecord{abbrechen, "Cancel", false, true}, TextState::Translated},
  };
  for (const ClassifyCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Classify(c.value, c.base, c.record), c.state);
  }
}

class TranslationModelTest : public ::testing::Test {
 protected:
  // Reads both files afresh on each call, so a test can rewrite one and ask again. The translation
  // comes first here, while PlanUpdate takes the base first.
  TranslationModel Read() { return ReadTranslationModel(dir / "de.lng", dir / "en.lng"); }
  TempDir dir;
};

TEST_F(TranslationModelTest, ReadsEveryKeyOfTheBaseWithItsState) {
  // Empty.Hint has no text in the base, so the model leaves it out, even though the translation
  // gives it a value.
  dir.Put("en.lng",
          "[Language]\nLanguage=English\n"
          "[Messages]\nSaved=Saved.\n"
          "[MainForm]\nMainForm.Caption=Notes\nCancel.Caption=Discard draft\n"
          "Ok.Caption=OK\nEmpty.Hint=\nNew.Caption=New\n");
  // Section and key names differ in letter case from the base and must still match. The record
  // says "Abbrechen" was made for "Cancel", and the base now has "Discard draft", hence outdated.
  dir.Put("de.lng",
          "[Language]\nLanguage=Deutsch\nLocale=de-AT\n"
          "[mainform]\nmainform.caption=Notizen\nCancel.Caption=Abbrechen\nOk.Caption=OK\n"
          "Empty.Hint=Leer\nGone.Caption=Weg\n"
          "[Translation state]\n"
          "MainForm/Cancel.Caption=" +
              FormatStateEntry({false, BaseRecord{ValueHash("Abbrechen"), "Cancel"}}) +
              "\nMAINFORM/GONE.CAPTION=obsolete\n");
  TranslationModel model = Read();
  EXPECT_EQ(model.displayName, "Deutsch");
  EXPECT_EQ(model.locale, "de-AT");

  struct Expected {
    const char* section;
    const char* key;
    TextState state;
    bool present;
  };
  // The base's keys come first, in its order and spelling; the obsolete key follows with its
  // section as the translation spells it, "mainform".
  const Expected expected[] = {
      {"Messages", "Saved", TextState::Untranslated, false},
      {"MainForm", "MainForm.Caption", TextState::Translated, true},
      {"MainForm", "Cancel.Caption", TextState::Outdated, true},
      {"MainForm", "Ok.Caption", TextState::Identical, true},
      {"MainForm", "New.Caption", TextState::Untranslated, false},
      {"mainform", "Gone.Caption", TextState::Obsolete, true},
  };
  // Must stop the test on a mismatch, because the loop below indexes `expected` by the model's
  // positions.
  ASSERT_EQ(model.keys.size(), std::size(expected));
  for (size_t i = 0; i < model.keys.size(); ++i) {
    SCOPED_TRACE(model.keys[i].key);
    EXPECT_EQ(model.keys[i].section, expected[i].section);
    EXPECT_EQ(model.keys[i].key, expected[i].key);
    EXPECT_EQ(model.keys[i].state, expected[i].state);
    EXPECT_EQ(model.keys[i].present, expected[i].present);
  }
  const KeyState* cancel = model.Find("MAINFORM", "cancel.caption");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->value, "Abbrechen");
  EXPECT_EQ(cancel->baseText, "Discard draft");
  // Taken from the record, not from en.lng: the base text the present value was made for.
  EXPECT_EQ(cancel->PreviousBaseText(), "Cancel");
  EXPECT_TRUE(model.Find("MainForm", "Gone.Caption")->entry.obsolete);
  EXPECT_EQ(model.Find("MainForm", "Empty.Hint"), nullptr);
  EXPECT_EQ(model.Count(TextState::Untranslated), 2u);
}

TEST_F(TranslationModelTest, AValueWithLineBreaksIsOutdatedUntilEdited) {
  const std::string old = "two\nlines", now = "two\nlines, changed";
  dir.Put("en.lng", "[F]\nM.Lines=" + EncodeIniValue(now) + "\n");
  const std::string value = "zwei\nZeilen";
  // The hash is that of the decoded value with its real line break, so the model has to decode the
  // line before comparing. The entry as a whole is encoded once more for its own line.
  const std::string entry = FormatStateEntry({false, BaseRecord{ValueHash(value), old}});
  dir.Put("de.lng", "[F]\nM.Lines=" + EncodeIniValue(value) +
                        "\n[Translation state]\nF/M.Lines=" + EncodeIniValue(entry) + "\n");
  TranslationModel model = Read();
  ASSERT_EQ(model.keys.size(), 1u);
  EXPECT_EQ(model.keys[0].state, TextState::Outdated);
  EXPECT_EQ(model.keys[0].PreviousBaseText(), old);

  // Only the value changes; the entry still holds the old hash. As that no longer fits, the text
  // counts as translated although the recorded base text is out of date.
  dir.Put("de.lng", "[F]\nM.Lines=" + EncodeIniValue(value + "!") +
                        "\n[Translation state]\nF/M.Lines=" + EncodeIniValue(entry) + "\n");
  EXPECT_EQ(Read().keys[0].state, TextState::Translated);
}

// In [Messages] the base's plural message stands for the forms of the translation's rule: of a
// Russian translation of an English base, forms 0 to 2 are the base's, whatever their case, and
// other form keys are obsolete, as are forms of messages the base lacks or holds as one text.
TEST_F(TranslationModelTest, FormKeysOutsideTheRuleOrTheBasesMessagesAreObsolete) {
  // Notes has forms 0 and 1, Saved is one text, and Last has form 1 alone. That one form is enough
  // to make Last a plural message, so the translation's Last[0] and Last[2] belong to it.
  dir.Put("en.lng",
          "[Messages]\nNotes[0]=%d note\nNotes[1]=%d notes\nSaved=Saved.\nLast[1]=last\n"
          "[Form]\nList[1].Caption=first\n");
  dir.Put("ru.lng",
          "[Language]\nLocale=ru\n"
          "[Form]\nList[1].Caption=a\nList[2].Caption=b\n"
          "[messages]\nnotes[2]=c\nNotes[3]=d\nNotes[01]=e\nSaved[1]=f\nGone[0]=g\nSaved=h\n"
          "LAST[0]=i\nLast[2]=j\nLast[3]=k\n");
  const TranslationModel model = ReadTranslationModel(dir / "ru.lng", dir / "en.lng");
  struct Case {
    const char* section;
    const char* key;
    bool obsolete;
  };
  const Case cases[] = {
      {"Form", "List[1].Caption", false},  // a key of the base, only in [Messages] a form
      {"Form", "List[2].Caption", true},  {"Messages", "Notes[2]", false},
      {"Messages", "Notes[3]", true},   // past the rule's three forms
      {"Messages", "Notes[01]", true},  // no form key: a key the base lacks
      {"Messages", "Saved[1]", true},     {"Messages", "Gone[0]", true},
      {"Messages", "Saved", false},       {"Messages", "Last[0]", false},
      {"Messages", "Last[2]", false},     {"Messages", "Last[3]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const KeyState* key = model.Find(c.section, c.key);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->state == TextState::Obsolete, c.obsolete);
  }
}

TEST_F(TranslationModelTest, AMissingOrUnreadableFileIsAnError) {
  dir.Put("en.lng", "[F]\nA.Caption=A\n");
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { Read(); }),
            dir / "de.lng" + ": No such file or directory");
  // A directory in the file's place does exist, so the error cannot rest on a missing path alone.
  std::filesystem::create_directory(dir / "de.lng");
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { Read(); }), dir / "de.lng" + ": Is a directory");
  std::filesystem::remove(dir / "de.lng");
  // With de.lng in place again, if empty, the next error has to name the base.
  dir.Put("de.lng", "");
  std::filesystem::remove(dir / "en.lng");
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { Read(); }),
            dir / "en.lng" + ": No such file or directory");
}

}  // namespace
