/*
 * Checks the rules that tell which form of a message a count takes. A rule comes from a locale's
 * row in the built-in table, from a Plural-Forms header or from a language file, where a valid
 * header goes before the locale and the default rule stands behind both. ParsePluralForms returns
 * either a rule or an error with its place. It also tries the rule on low counts and refuses one
 * that fails there, while FormFor answers 0 if a count beyond those fails.
 */
#include "PluralRules.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "TempDir.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"

namespace {

using lexora::ParsePluralForms;
using lexora::PluralRuleForLocale;
using lexora::TPluralRule;

// The counts separate rules that agree on small numbers: in Russian 21 and 101 take the form of 1,
// but 11 and 111 do not.
constexpr std::array<std::uint64_t, 14> kCounts = {0,  1,  2,  3,   5,   11,  12,
                                                   21, 22, 25, 101, 102, 111, 1000001};

// The form each count of kCounts takes, written out by hand from the languages' grammars.
struct LocaleForms {
  const char* Locale;
  int FormCount;
  // Matched to kCounts by position. A count added there needs a new column in all rows, since a
  // row left short is filled up with form 0 without an error.
  std::array<int, kCounts.size()> Forms;
};

// clang-format off
constexpr LocaleForms kLocaleForms[] = {
    //                       0  1  2  3  5 11 12 21 22 25 101 102 111 1000001
    {"ja",    1,            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0}},
    {"zh-CN", 1,            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0}},
    {"ko",    1,            {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0}},
    {"en-GB", 2,            {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1}},
    {"de",    2,            {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1}},
    {"nl",    2,            {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1}},
    {"sv",    2,            {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1}},
    {"it",    2,            {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1}},
    {"es",    2,            {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1}},
    {"pt-PT", 2,            {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1}},
    {"fr",    2,            {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1}},
    {"pt-BR", 2,            {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1}},
    {"is",    2,            {1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0,  1,  1,  0}},
    {"mk",    2,            {1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0,  1,  1,  0}},
    {"ru",    3,            {2, 0, 1, 1, 2, 2, 2, 0, 1, 2, 0,  1,  2,  0}},
    {"uk",    3,            {2, 0, 1, 1, 2, 2, 2, 0, 1, 2, 0,  1,  2,  0}},
    {"be",    3,            {2, 0, 1, 1, 2, 2, 2, 0, 1, 2, 0,  1,  2,  0}},
    {"sr",    3,            {2, 0, 1, 1, 2, 2, 2, 0, 1, 2, 0,  1,  2,  0}},
    {"hr",    3,            {2, 0, 1, 1, 2, 2, 2, 0, 1, 2, 0,  1,  2,  0}},
    {"pl",    3,            {2, 0, 1, 1, 2, 2, 2, 2, 1, 2, 2,  1,  2,  2}},
    {"cs",    3,            {2, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2,  2,  2,  2}},
    {"sk",    3,            {2, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2,  2,  2,  2}},
    {"lt",    3,            {2, 0, 1, 1, 1, 2, 2, 0, 1, 1, 0,  1,  2,  0}},
    {"lv",    3,            {2, 0, 1, 1, 1, 1, 1, 0, 1, 1, 0,  1,  1,  0}},
    {"ro",    3,            {1, 0, 1, 1, 1, 1, 1, 2, 2, 2, 1,  1,  1,  1}},
    {"sl",    4,            {3, 0, 1, 2, 3, 3, 3, 3, 3, 3, 0,  1,  3,  0}},
    {"ga",    5,            {4, 0, 1, 2, 2, 4, 4, 4, 4, 4, 4,  4,  4,  4}},
    {"ar",    6,            {0, 1, 2, 3, 3, 4, 4, 4, 4, 4, 5,  5,  4,  5}},
};
// clang-format on

TEST(PluralRules, EachLanguageGivesItsFormsForTheCountsThatTellThemApart) {
  for (const LocaleForms& row : kLocaleForms) {
    SCOPED_TRACE(row.Locale);
    const std::optional<TPluralRule> rule = PluralRuleForLocale(row.Locale);
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->FormCount(), row.FormCount);
    for (size_t i = 0; i < kCounts.size(); ++i)
      EXPECT_EQ(rule->FormFor(kCounts[i]), row.Forms[i]) << "n = " << kCounts[i];
  }
}

TEST(PluralRules, EveryRowOfTheTableParsesAndGivesEachOfItsForms) {
  std::set<std::string_view> seen;
  for (const lexora::TPluralTableRow& row : lexora::PluralTable()) {
    SCOPED_TRACE(std::string(row.Locale));
    EXPECT_TRUE(seen.insert(row.Locale).second) << "listed twice";
    const lexora::TPluralFormsParse parsed = ParsePluralForms(row.Header);
    ASSERT_TRUE(parsed.Rule) << parsed.Error.Message();
    std::set<int> forms;
    // Counts up to 200 are enough to meet every form, even Arabic's form 5, which first appears at
    // 100 to 102.
    for (std::uint64_t n = 0; n <= 200; ++n) forms.insert(parsed.Rule->FormFor(n));
    // As many different forms as the rule declares: fewer would mean a form that translators fill
    // in but no count in this range shows.
    EXPECT_EQ(forms.size(), static_cast<size_t>(parsed.Rule->FormCount()))
        << "a form no count below 200 takes";
  }
  // Equal neighbours would pass as sorted, so repeated rows are caught by `seen` above.
  EXPECT_TRUE(std::is_sorted(lexora::PluralTable().begin(), lexora::PluralTable().end(),
                             [](auto& a, auto& b) { return a.Locale < b.Locale; }));
}

TEST(PluralRules, LocalesAreMatchedByLanguageAndRegionInEitherSpelling) {
  struct Case {
    const char* Locale;
    const char* Header;  // empty: not in the table
  };
  // A region with a row of its own goes first, as pt-BR does, and others use the language's row,
  // as pt-AO does. A script in between, as in "PT-Latn-BR", is skipped, and so are an encoding and
  // a modifier.
  const Case cases[] = {
      {"pt-BR", "nplurals=2; plural=(n > 1);"},
      {"pt_br.UTF-8", "nplurals=2; plural=(n > 1);"},
      {"PT-Latn-BR", "nplurals=2; plural=(n > 1);"},
      {"pt", "nplurals=2; plural=(n != 1);"},
      {"pt-AO", "nplurals=2; plural=(n != 1);"},
      {"sr-Latn-RS", lexora::PluralFormsForLocale("ru").data()},
      {"de_AT@euro", "nplurals=2; plural=(n != 1);"},
      {"es-419", "nplurals=2; plural=(n != 1);"},
      {"xx", ""},
      {"", ""},
      {"-", ""},
      {"p", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Locale);
    EXPECT_EQ(lexora::PluralFormsForLocale(c.Locale), c.Header);
    // Both lookups have to agree: a locale has a rule exactly when it has a header.
    EXPECT_EQ(PluralRuleForLocale(c.Locale).has_value(), *c.Header != '\0');
  }
}

TEST(PluralRules, TheDefaultRuleIsOneAndOther) {
  const TPluralRule rule;
  EXPECT_EQ(rule.FormCount(), 2);
  EXPECT_EQ(rule.Header(), "nplurals=2; plural=(n != 1);");
  EXPECT_EQ(rule.FormFor(0), 1);
  EXPECT_EQ(rule.FormFor(1), 0);
  EXPECT_EQ(rule.FormFor(2), 1);
}

// Headers as people write them: every operator of the language, with C's precedence.
TEST(PluralRules, ExpressionsFollowCsPrecedenceAndShortCircuit) {
  struct Case {
    const char* Header;
    std::uint64_t N;
    int Form;
  };
  // Grouping shows in the result: 7 - 3 - 2 is 2 from the left but would be 6 from the right. The
  // cases with 10 / n rely on short-circuiting, because at n = 0 the right side would divide by
  // zero. Arithmetic is unsigned with 64 bits, so 1 - 2 becomes a huge number above 0, and 2^63 *
  // 2 becomes 0.
  const Case cases[] = {
      {"nplurals=6; plural=1 + 2 * 2;", 0, 5},
      {"nplurals=6; plural=(1 + 2) * 1;", 0, 3},
      {"nplurals=6; plural=7 - 3 - 2;", 0, 2},  // left to right
      {"nplurals=6; plural=8 / 4 / 2;", 0, 1},
      {"nplurals=6; plural=n % 4 % 3;", 7, 0},
      {"nplurals=2; plural=1 < 2 == 1;", 0, 1},
      {"nplurals=2; plural=n <= 2 && n >= 2;", 2, 1},
      {"nplurals=2; plural=n > 2 || n < 1;", 1, 0},
      {"nplurals=2; plural=!n;", 0, 1},
      {"nplurals=2; plural=!!n;", 5, 1},
      {"nplurals=2; plural=!n == 0;", 5, 1},  // (!n) == 0
      {"nplurals=2; plural=n != 0 && 10 / n > 2;", 0, 0},
      {"nplurals=2; plural=n == 0 || 10 / n > 2;", 0, 1},
      {"nplurals=2; plural=5 && 7;", 0, 1},  // && gives 0 or 1
      {"nplurals=3; plural=n ? n == 1 ? 0 : 1 : 2;", 1, 0},
      {"nplurals=3; plural=n ? n == 1 ? 0 : 1 : 2;", 3, 1},
      {"nplurals=3; plural=n ? n == 1 ? 0 : 1 : 2;", 0, 2},
      {"nplurals=3; plural=n==1 ? 0 : n==2 ? 1 : 2;", 2, 1},  // ?: to the right
      {"nplurals=2; plural=n - 2 > 0;", 1, 1},                // unsigned: 1 - 2 wraps
      {"plural=(n != 1); nplurals=2", 1, 0},                  // either order, last ; optional
      {"  nplurals = 2 ;\tplural = ( n != 1 ) ;  ", 3, 1},
      {"nplurals=1; plural=0", 12345, 0},
      {"nplurals=2; plural=18446744073709551615 == n;", UINT64_MAX, 1},
      {"nplurals=2; plural=n * 2 == 0;", 1ull << 63, 1},  // wraps, no fault
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Header);
    const lexora::TPluralFormsParse parsed = ParsePluralForms(c.Header);
    ASSERT_TRUE(parsed.Rule) << parsed.Error.Message();
    EXPECT_EQ(parsed.Rule->FormFor(c.N), c.Form) << "n = " << c.N;
    // The rule keeps the header exactly as it was given, spaces included.
    EXPECT_EQ(parsed.Rule->Header(), c.Header);
  }
}

std::string Repeated(std::string_view text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Bad headers: refused with where and why, never a crash.
TEST(PluralRules, BadHeadersAreRefusedWithTheirColumn) {
  struct Case {
    std::string Header;
    // Columns are counted in bytes from 1 at the start of the header. Errors about the header as a
    // whole, such as a missing part or a form out of range, carry no column.
    std::string Message;
  };
  // "nplurals=" takes nine bytes, so its number is at column 10. With forty brackets the first is
  // at column 20 and the 33rd, one too many, at column 52. "plural=n" with two forms parses, but
  // is refused at the first count that leaves the range, n = 2. The last header is built with its
  // length, because a plain C string would end at the null byte.
  const Case cases[] = {
      {"", "no nplurals="},
      {"nplurals=2;", "no plural="},
      {"plural=n;", "no nplurals="},
      {"nplurals=INTEGER; plural=EXPRESSION;",
       "column 10: expected the number of forms after "
       "nplurals="},
      {"nplurals=0; plural=0;", "column 10: nplurals must be 1 to 6"},
      {"nplurals=7; plural=0;", "column 10: nplurals must be 1 to 6"},
      {"nplurals=99999999999999999999; plural=0;", "column 10: number too large"},
      {"nplurals=2; plural=n != 99999999999999999999;", "column 25: number too large"},
      {"nplurals=2; plural=(n != 1;", "column 27: expected ')'"},
      {"nplurals=2; plural=n != 1);", "column 26: unexpected text"},
      {"nplurals=2; plural=n ? 1;", "column 25: expected ':'"},
      {"nplurals=2; plural=;", "column 20: expected n, a number or '('"},
      {"nplurals=2; plural=n = 1;", "column 22: unexpected text"},
      {"nplurals=2; plural=-n;", "column 20: no unary minus: counts are never negative"},
      {"nplurals=2; plural=x;", "column 20: expected n, a number or '('"},
      {"nplurals=2; plural=nn;", "column 20: expected n, a number or '('"},
      {"nplurals=2; plural=1n;", "column 21: unexpected text after a number"},
      {"nplurals=2; plural=n | 1;", "column 22: unexpected text"},
      {"nplurals=2; plural=n & 1;", "column 22: unexpected text"},
      {"nplurals=2; plural=n;; x", "column 22: expected nplurals=... or plural=..."},
      {"nplurals=2; nplurals=2; plural=0;", "column 13: nplurals given twice"},
      {"nplurals=2; plural=0; plural=1;", "column 23: plural given twice"},
      {"nplurals=2; plural=0; extra=1;", "column 23: unknown part \"extra\""},
      {"nplurals=2 plural=0;", "column 12: expected ';'"},
      {"nplurals=2; plural=n;", "plural gives form 2 for n = 2, but nplurals is 2"},
      {"nplurals=3; plural=n % 4;", "plural gives form 3 for n = 3, but nplurals is 3"},
      {"nplurals=2; plural=10 / (n - 7) > 1;", "plural divides by zero for n = 7"},
      {"nplurals=2; plural=n % (n - n);", "plural divides by zero for n = 0"},
      {"nplurals=2; plural=" + Repeated("(", 40) + "n" + Repeated(")", 40) + ";",
       "column 52: nested more than 32 deep"},
      {"nplurals=2; plural=" + Repeated("n ? ", 40) + "0" + Repeated(" : 1", 40) + ";",
       "column 150: nested more than 32 deep"},
      {"nplurals=2; plural=" + Repeated("n+", 1100) + "n;", "column 2049: longer than 2048 bytes"},
      {std::string("nplurals=2; plural=n\0;", 22), "column 21: unexpected text"},
  };
  for (const Case& c : cases) {
    // Some headers run to thousands of bytes, so only the beginning goes into the trace.
    SCOPED_TRACE(c.Header.substr(0, 80));
    const lexora::TPluralFormsParse parsed = ParsePluralForms(c.Header);
    EXPECT_FALSE(parsed.Rule);
    EXPECT_EQ(parsed.Error.Message(), c.Message);
  }
}

TEST(PluralRules, LongButShallowExpressionsEvaluateWithoutRecursion) {
  // 600 operators in a row: a tree of that depth would recurse 600 deep to evaluate.
  const std::string header = "nplurals=2; plural=" + Repeated("n+", 600) + "0 > 0;";
  const lexora::TPluralFormsParse parsed = ParsePluralForms(header);
  ASSERT_TRUE(parsed.Rule) << parsed.Error.Message();
  EXPECT_EQ(parsed.Rule->FormFor(0), 0);
  EXPECT_EQ(parsed.Rule->FormFor(1), 1);
  // An odd number of negations acts like a single one, so n = 0 gives 1. These do not count as
  // nesting either.
  const std::string bangs = "nplurals=2; plural=" + Repeated("!", 1001) + "n;";
  ASSERT_TRUE(ParsePluralForms(bangs).Rule);
  EXPECT_EQ(ParsePluralForms(bangs).Rule->FormFor(0), 1);
}

TEST(PluralRules, BeyondTheCheckedCountsAFaultGivesFormZeroAsGettextDoes) {
  // Only n = 5000 divides by zero. Parsing does not try counts that high, so the rule is accepted
  // and FormFor has to catch the fault.
  const auto divides = ParsePluralForms("nplurals=2; plural=n == 5000 ? 1 / (n - 5000) : 1;");
  ASSERT_TRUE(divides.Rule) << divides.Error.Message();
  EXPECT_EQ(divides.Rule->FormFor(5000), 0);
  EXPECT_EQ(divides.Rule->FormFor(4999), 1);
  // From 5001 on the expression gives n itself, far outside the two forms, and FormFor answers 0
  // instead of an index that no message has.
  const auto tooLarge = ParsePluralForms("nplurals=2; plural=n > 5000 ? n : 1;");
  ASSERT_TRUE(tooLarge.Rule) << tooLarge.Error.Message();
  EXPECT_EQ(tooLarge.Rule->FormFor(5001), 0);
}

struct PluralRuleOfFileCase {
  const char* Header;
  int FormCount;
  // Tells rules apart beyond their number of forms: 2 takes form 1 in Russian, but form 0 where
  // the header declares a single form.
  int FormOfTwo;
};

TEST(PluralRules, AFilesOwnHeaderOverridesItsLocaleAndABadOneFallsBack) {
  // "nplurals=2; plural=n" is well formed but gives form 2 for n = 2, so it counts as bad and the
  // three Russian forms apply. A bad or empty header never leaves a file without a rule.
  const PluralRuleOfFileCase cases[] = {
      {"Locale=ru\n", 3, 1},
      {"Locale=ru\nPlural-Forms=nplurals=1; plural=0;\n", 1, 0},
      {"Locale=ru\nPlural-Forms=nplurals=2; plural=n;\n", 3, 1},  // bad: the locale's
      {"Plural-Forms=nplurals=2; plural=(n;\n", 2, 1},            // bad, no locale: default
      {"Locale=xx-YY\n", 2, 1},                                   // unknown: default
      {"Locale=fr\nPlural-Forms=\n", 2, 1},                       // empty: the locale's
      {"", 2, 1},
  };
  TempDir dir;
  for (const PluralRuleOfFileCase& c : cases) {
    SCOPED_TRACE(c.Header);
    WriteWholeFile(dir.File("x.lng"), std::string("[Language]\nLanguage=X\n") + c.Header);
    // Opened only after the file was rewritten, so each case reads its own header.
    const TIniFile file(dir.File("x.lng"));
    const TPluralRule rule = lexora::PluralRuleOfFile(file);
    EXPECT_EQ(rule.FormCount(), c.FormCount);
    EXPECT_EQ(rule.FormFor(2), c.FormOfTwo);
  }
}

}  // namespace
