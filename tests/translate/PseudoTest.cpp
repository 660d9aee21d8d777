// Pseudo-translations: accented, lengthened, bracketed texts that keep what a translation must.
#include "Pseudo.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "TextMarks.h"
#include "ThrownMessage.h"
#include "vcl/Classes.h"
#include "vcl/IniFiles.h"

using namespace translate;

namespace {

TEST(PseudoTextTest, AccentsLengthensAndBracketsKeepingMarksAndPlaceholders) {
  struct Case {
    const char* text;
    int expand;
    const char* pseudo;
  };
  // The padding dots are the given percentage of the characters, rounded to the nearest whole
  // number. "Open" at 35 gives 4 * 35 = 140, so one dot; "&Open" counts its ampersand too, 5 * 35
  // = 175, so two dots.
  const Case cases[] = {
      {"Open", 35, "[Öþéñ·]"},
      {"&Open", 35, "[&Oþéñ··]"},  // the accelerator letter stays plain
      {"E&xit", 35, "[É&xîţ··]"},
      {"Tom && Jerry", 0, "[Ţöṁ && Ĵéŕŕý]"},
      {"Save %s?", 0, "[Šáṽé %s?]"},
      {"%1:s of %2:d, %-8.2f", 0, "[%1:s öƒ %2:d, %-8.2f]"},
      {"100%% done", 0, "[100%% đöñé]"},
      {"Zz", 100, "[Žž··]"},
      {"Ünïcode", 0, "[Üñïçöđé]"},  // letters beyond ASCII stay
      {"two\nlines", 0, "[ţŵö\nļîñéš]"},
      {" Name: \t", 0, " [Ñáṁé:] \t"},  // blanks at either end stay outside
      // Nothing to translate: a menu separator must stay a separator.
      {"-", 35, "-"},
      {"...", 35, "..."},
      {"%d", 35, "%d"},
      {"%d / %s", 35, "%d / %s"},
      {"", 35, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PseudoOptions options;
    options.expandPercent = c.expand;
    const AnsiString pseudo = PseudoText(c.text, options);
    EXPECT_EQ(pseudo, c.pseudo);
    // Checked apart from the exact text, because these two are what a translation must share with
    // its base.
    EXPECT_EQ(Placeholders(pseudo), Placeholders(c.text));
    EXPECT_EQ(AcceleratorCount(pseudo), AcceleratorCount(c.text));
  }
}

// The characters of UTF-8 text.
size_t Characters(const std::string& text) {
  // UTF-8 continuation bytes have 10 as their top bits and are skipped, so each character counts
  // once, by its first byte. "é" is C3 A9: C3 counts, A9 does not. The text has to be well-formed.
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

TEST(PseudoTextTest, GrowsByTheGivenShareOfItsCharacters) {
  const std::string text = "Discard the changes made to this note since it was last saved";
  for (int percent : {0, 35, 50, 100}) {
    SCOPED_TRACE(percent);
    PseudoOptions options;
    options.expandPercent = percent;
    const size_t grown = Characters(PseudoText(text, options)) - 2;  // less the brackets
    // The sample is plain ASCII, so its size in bytes is its number of characters. Adding 50
    // before the division rounds to the nearest: 61 characters at 35 percent give (2135 + 50) /
    // 100 = 21 more, 82 in all.
    EXPECT_EQ(grown, text.size() + (text.size() * percent + 50) / 100);
  }
}

TEST(PseudoValueTest, TransformsEachItemOfAListAndEncodesItAgain) {
  // The items are transformed after decoding, so the comma in "a,b" and the quotes in "say \"hi\""
  // are not taken for list syntax, and the empty item stays empty without brackets.
  const std::string list = EncodeCommaText({"Red", "Dark blue", "", "a,b", "say \"hi\""});
  const AnsiString pseudo = PseudoValue("Colours.Items", list, PseudoOptions{0});
  EXPECT_EQ(DecodeCommaText(pseudo),
            std::vector<AnsiString>({"[Ŕéđ]", "[Đáŕķ ƀļûé]", "", "[á,ƀ]", "[šáý \"ĥî\"]"}));
  // The key decides whether a value is a list, whatever its letter case: LINES is treated as
  // Lines.
  EXPECT_EQ(DecodeCommaText(PseudoValue("Memo.LINES", "One,Two", PseudoOptions{0})).size(), 2u);
  // Anything else is one text, commas and all.
  EXPECT_EQ(PseudoValue("Label.Caption", "Red, blue", PseudoOptions{0}), "[Ŕéđ, ƀļûé]");
}

TEST(WritePseudoLanguageTest, WritesEveryKeyOfTheBaseUnderItsOwnName) {
  TempDir dir;
  dir.Put("en.lng",
          "\xEF\xBB\xBF[Language]\r\nLanguage=English\r\nLocale=en\r\n[Messages]\r\n"
          "Saved=Saved %s.\r\n[Form]\r\nMemo.Lines=" +
              EncodeIniValue("\"Line one\",\"Line two\"") +
              "\r\nSep.Caption=-\r\nEmpty.Hint=\r\nNote.Hint=" + EncodeIniValue("two\nlines") +
              "\r\n[Translation state]\r\nForm/Sep.Caption=obsolete\r\n");
  dir.Put("out.lng", "[Old]\nStale=left from before\n");
  WritePseudoLanguage(dir / "en.lng", dir / "out.lng", PseudoOptions{0});
  EXPECT_EQ(dir.Get("out.lng"),
            "[Language]\nLanguage=Pseudo (English)\nLocale=qps-ploc\n"
            "[Messages]\nSaved=[Šáṽéđ %s.]\n"
            "[Form]\nMemo.Lines=\"[Ļîñé öñé]\",\"[Ļîñé ţŵö]\"\nSep.Caption=-\nEmpty.Hint=\n"
            "Note.Hint=\\^[ţŵö\\nļîñéš]\n");
}

// RLO, LRO and PDF: the marks that make a right-to-left pseudo-text show reversed.
#define RLO "\u202E"
#define LRO "\u202D"
#define PDF "\u202C"

TEST(PseudoTextTest, RightToLeftTheTextShowsReversedAndItsPlaceholdersAsWritten) {
  struct Case {
    const char* text;
    const char* pseudo;
  } cases[] = {
      {"&Open %s", RLO "[&Oþéñ " LRO "%s" PDF "···]" PDF},
      {"E&xit", RLO "[É&xîţ··]" PDF},
      {" Name: ", " " RLO "[Ñáṁé:··]" PDF " "},  // blanks at either end stay outside
      {"-", "-"},                                // no letter: kept, a separator stays one
      {"%d", "%d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const AnsiString pseudo = PseudoText(c.text, {.rightToLeft = true});
    EXPECT_EQ(pseudo, c.pseudo);
    EXPECT_EQ(Placeholders(pseudo), Placeholders(c.text));
  }
}

TEST(WritePseudoLanguageTest, ARightToLeftOneSaysSoInItsHeader) {
  TempDir dir;
  dir.Put("en.lng", "[Language]\nLanguage=English\nLocale=en\n[Form]\nOk.Caption=OK\n");
  WritePseudoLanguage(dir / "en.lng", dir / "out.lng", {.expandPercent = 0, .rightToLeft = true});
  EXPECT_EQ(dir.Get("out.lng"),
            "[Language]\nLanguage=Pseudo right to left (English)\nLocale=qps-plocm\n"
            "RightToLeft=1\n[Form]\nOk.Caption=" RLO "[ÖĶ]" PDF "\n");
}

TEST(WritePseudoLanguageTest, RefusesToReplaceTheBaseAndNeedsAReadableBase) {
  TempDir dir;
  dir.Put("en.lng", "[Form]\nA.Caption=Apply\n");
  std::filesystem::create_symlink(dir / "en.lng", dir / "link.lng");
  // Writing through the link would overwrite the base, so the refusal has to look past the name.
  EXPECT_NE(ThrownMessage<EInOutError>([&] {
              WritePseudoLanguage(dir / "en.lng", dir / "link.lng");
            }).find("is the base file"),
            std::string::npos);
  EXPECT_EQ(dir.Get("en.lng"), "[Form]\nA.Caption=Apply\n");
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { WritePseudoLanguage(dir / "xx.lng", dir / "o.lng"); }),
            dir / "xx.lng" + ": No such file or directory");
  // A base that cannot be read leaves no output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "o.lng"));
}

}  // namespace
