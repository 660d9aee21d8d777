/*
 * Drives a folder watcher by hand, then checks the INI line checker and the choice of the
 * configuration folder. The watcher tests change files, call Next to make the watcher look once,
 * and compare the batch its callback delivered; each call takes up what happened since the one
 * before. The last test changes environment variables, which the whole process shares, and puts
 * them back itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "TempDir.h"
#include "ThrownMessage.h"
#include "vcl/FolderWatch.h"
#include "vcl/IniCheck.h"
#include "vcl/SysUtils.h"

namespace {

using Events = std::vector<TFolderEvent>;

class FolderWatch : public ::testing::Test {
 protected:
  FolderWatch()
      : watcher(dir.Folder(), [this](const Events& events) { batches.push_back(events); }) {}

  // Relies on CheckNow running the callback before it returns. No callback gives an empty list,
  // and more than one batch for a single check is a failure.
  Events Next() {
    batches.clear();
    watcher.CheckNow();
    if (batches.empty()) return {};
    EXPECT_EQ(batches.size(), 1u);
    return batches.front();
  }

  TempDir dir;
  std::vector<Events> batches;
  // Declared last, so the folder and the list of batches exist before the watcher is built, and
  // outlive it. Its callback writes to batches through `this`.
  TFolderWatcher watcher;
};

}  // namespace

TEST_F(FolderWatch, AFileWrittenInPlaceOrRenamedIntoPlaceIsWritten) {
  EXPECT_EQ(Next(), Events{}) << "nothing happened yet";
  WriteWholeFile(dir.File("german.lng"), "[Language]\n");
  EXPECT_EQ(Next(), (Events{{"german.lng", TFolderChange::Written}}));
  WriteWholeFile(dir.File("german.lng.swp"), "[Language]\nLanguage=Deutsch\n");
  // No check comes between the write and the rename, so both fall into one batch. The .swp name
  // was written and then moved away, and only Gone remains for it.
  std::filesystem::rename(dir.File("german.lng.swp"), dir.File("german.lng"));
  EXPECT_EQ(Next(), (Events{{"german.lng.swp", TFolderChange::Gone},
                            {"german.lng", TFolderChange::Written}}))
      << "each name once, in the order first seen, with its last change";
  EXPECT_EQ(Next(), Events{});
}

TEST_F(FolderWatch, RemovedAndRenamedAwayFilesAreGone) {
  WriteWholeFile(dir.File("a.lng"), "x");
  WriteWholeFile(dir.File("b.lng"), "y");
  // Takes up the events of creating the two files, so that the next batch holds only what follows.
  Next();
  std::filesystem::remove(dir.File("a.lng"));
  std::filesystem::rename(dir.File("b.lng"), dir.File("c.lng"));
  EXPECT_EQ(Next(), (Events{{"a.lng", TFolderChange::Gone},
                            {"b.lng", TFolderChange::Gone},
                            {"c.lng", TFolderChange::Written}}));
}

TEST_F(FolderWatch, AFileStillOpenForWritingIsNotReportedYet) {
  FILE* file = std::fopen(dir.File("half.lng").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("[Language]\nLang", file);
  // Hands the bytes to the system while the file stays open, so the file has already changed; the
  // report still waits for the close.
  std::fflush(file);
  EXPECT_EQ(Next(), Events{});
  std::fclose(file);
  EXPECT_EQ(Next(), (Events{{"half.lng", TFolderChange::Written}}));
}

TEST(FolderWatchErrors, AFolderThatCannotBeWatchedIsNamed) {
  TempDir dir;
  const std::string missing = dir.File("gone");
  const std::string message =
      ThrownMessage<EInOutError>([&] { TFolderWatcher watcher(missing, [](const Events&) {}); });
  EXPECT_NE(message.find(missing), std::string::npos) << message;
}

TEST(IniFileProblems, EachLineTIniFileWouldIgnoreIsNamedWithItsNumber) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> problems;  // without the path
  };
  // Lines count from 1. The sound file shows what is accepted: a byte order mark, CRLF and LF
  // endings mixed, an empty line and an indented comment.
  const std::vector<Case> cases = {
      {"a sound file", "\xEF\xBB\xBF[Language]\r\nLanguage=Deutsch\r\n; note\n\n  # more\n", {}},
      {"cut short",
       "[Language]\nLanguage=Deu",
       {":2: the last line has no line break (the file may be half written)"}},
      {"no key or section",
       "[A]\nB.Caption=x\njust words\n",
       {":3: not a section, a key or a comment"}},
      {"before a section", "Key=value\n[A]\n", {":1: a key before the first section"}},
      {"not UTF-8", "[A]\nB.Caption=\xff\xfe\n", {":2: not UTF-8"}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("f.lng");
    WriteWholeFile(path, c.bytes);
    std::vector<std::string> expected;
    for (const std::string& p : c.problems) expected.push_back(path + p);
    EXPECT_EQ(IniFileProblems(path), expected) << c.what;
  }
  // A file that cannot be found yields one problem with its path, since an empty list would mean a
  // sound file.
  const std::vector<AnsiString> missing = IniFileProblems(dir.File("none.lng"));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0].find(dir.File("none.lng")), std::string::npos);
}

TEST(ConfigFolder, IsMadeUnderXdgConfigHomeOrElseUnderHome) {
  TempDir dir;
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copied at once, because setenv and unsetenv may invalidate the pointers getenv returned. Those
  // pointers serve later only to tell an unset variable from an empty one.
  const std::string config = savedConfig ? savedConfig : "", home = savedHome ? savedHome : "";
  setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  EXPECT_EQ(GetConfigFolder("app"), dir.File("config") + "/app/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("config/app")));
  // A relative value is passed over, and the folder under HOME is used instead.
  setenv("XDG_CONFIG_HOME", "relative/not/used", 1);
  setenv("HOME", dir.File("home").c_str(), 1);
  EXPECT_EQ(GetConfigFolder("app"), dir.File("home") + "/.config/app/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("home/.config/app")));
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_NE(ThrownMessage<EInOutError>([] { GetConfigFolder("app"); }).find("HOME"),
            std::string::npos);
  // A failed EXPECT does not end the test, so this is still reached after one. A variable that was
  // unset before is unset again rather than left empty.
  savedConfig ? setenv("XDG_CONFIG_HOME", config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}
