// lexora check compares the accelerators of a translation with its base as captions show them.
#include <gtest/gtest.h>

#include <string>

#include "LexoraRun.h"
#include "TempDir.h"

namespace {

TEST(AcceleratorFinding, CountsTheCharactersACaptionMarks) {
  struct Case {
    const char* base;
    const char* translation;
    bool reported;
  };
  const Case cases[] = {
      {"&Save", "Sichern", true},
      {"&Save", "&Sichern", false},
      {"Fish && Chips", "Fisch und Pommes", false},
      {"&Save && &Close", "&Sichern", true},
      // A trailing "&" marks nothing and is not shown.
      {"Save&", "Sichern", false},
      {"&Save&", "&Sichern", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " / " + c.translation);
    TempDir dir;
    dir.Put("english.lng",
            std::string("[Language]\nLanguage=English\n[F]\nB.Caption=") + c.base + "\n");
    dir.Put("german.lng",
            std::string("[Language]\nLanguage=Deutsch\n[F]\nB.Caption=") + c.translation + "\n");
    Result r = Lexora("check german.lng --base english.lng", dir.Folder());
    EXPECT_EQ(Contains(r.out, "accelerators"), c.reported) << r.out << r.err;
  }
}

}  // namespace
