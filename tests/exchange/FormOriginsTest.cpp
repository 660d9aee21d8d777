// Finding where the component behind a text is defined.
#include "FormOrigins.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "ThrownMessage.h"
#include "vcl/Classes.h"

namespace {

using namespace exchange;

const char kForm[] =
    "object Form1: TForm\n"             // 1
    "  Caption = 'Main'\n"              // 2
    "  object Panel1: TPanel\n"         // 3
    "    object Button1: TButton\n"     // 4
    "      Caption = 'object X: TY'\n"  // 5
    "    end\n"                         // 6
    "  end\n"                           // 7
    "  inline Frame1: TFrame\n"         // 8
    "    object Label1: TLabel\n"       // 9
    "      Caption = 'Street'\n"        // 10
    "    end\n"                         // 11
    "  end\n"                           // 12
    "  object Label1: TLabel\n"         // 13
    "    Caption = 'Name'\n"            // 14
    "  end\n"                           // 15
    "end\n";

TEST(ObjectLines, EachObjectIsFoundUnderItsBlockRoot) {
  const std::map<std::string, int> lines = ObjectLines(kForm);
  const std::map<std::string, int> expected = {
      {"FORM1\nFORM1", 1},   {"FORM1\nPANEL1", 3},  {"FORM1\nBUTTON1", 4}, {"FORM1\nFRAME1", 8},
      {"FRAME1\nFRAME1", 8}, {"FRAME1\nLABEL1", 9}, {"FORM1\nLABEL1", 13},
  };
  EXPECT_EQ(lines, expected);
}

TEST(FormOrigins, TextsOfAStoredFormNameTheirClassFormAndLine) {
  TempDir dir;
  dir.Put("a.form", kForm);
  FormOrigins origins = FormOrigins::Of({dir / "a.form"});
  struct Case {
    std::string section, key, componentClass;
    int line;
  };
  const Case cases[] = {
      {"Form1", "Form1.Caption", "TForm", 1},
      {"form1", "button1.caption", "TButton", 4},  // letter case ignored, as in the file
      {"Frame1", "Label1.Caption", "TLabel", 9},
      {"Form1", "Label1.Caption", "TLabel", 13},
      {"Form1", "Frame1.Hint", "TFrame", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section + "/" + c.key);
    const ComponentOrigin* origin = origins.Find(c.section, c.key);
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->componentClass, c.componentClass);
    EXPECT_EQ(origin->formFile, dir / "a.form");
    EXPECT_EQ(origin->line, c.line);
  }
  EXPECT_EQ(origins.Find("Form1", "Nothing.Caption"), nullptr);
}

TEST(FormOrigins, AMalformedOrMissingFormIsReportedWithItsFile) {
  TempDir dir;
  dir.Put("bad.form", "object Form1: TForm\n  Caption = 'open\nend\n");
  std::string message = ThrownMessage<EReadError>([&] { FormOrigins::Of({dir / "bad.form"}); });
  // rfind with position 0 can match at the start only, so the message must begin with the path and
  // the line.
  EXPECT_EQ(message.rfind(dir / "bad.form:2:", 0), 0u) << message;
  message = ThrownMessage<EInOutError>([&] { FormOrigins::Of({dir / "none.form"}); });
  EXPECT_EQ(message, dir / "none.form: No such file or directory");
}

}  // namespace
