/*
 * Exercises the folder watcher, the check of ini files and the choice of the configuration folder.
 * A watcher gets a folder name and a callback; a test changes the disk, calls CheckNow and
 * compares the batch the callback received, which has arrived by the time CheckNow returns, so
 * nothing here waits or sleeps. One fixture watches a folder that stays in place, the other a
 * folder that is removed, replaced or reached through a link, where an event with an empty name
 * tells of the folder itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "TempDir.h"
#include "ThrownMessage.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/FolderWatch.h"
#include "vcl/IniCheck.h"
#include "vcl/SysUtils.h"

// Shown by the checks as {"german.lng", Written}.
void PrintTo(const TFolderEvent& e, std::ostream* out) {
  // Indexed by the value of the change, so the texts must stay in the order of the TFolderChange
  // values.
  static const char* const kChanges[] = {"Written", "Gone", "Lost", "FolderGone", "FolderBack"};
  *out << "{\"" << e.Name << "\", " << kChanges[static_cast<int>(e.Change)];
  if (e.Error) *out << ", " << std::strerror(e.Error);
  *out << "}";
}

namespace {

using Events = std::vector<TFolderEvent>;

class FolderWatch : public ::testing::Test {
 protected:
  FolderWatch()
      : watcher(dir.Folder(), [this](const Events& events) { batches.push_back(events); }) {}

  // Returns what happened since the previous check. Without a change the callback is not called
  // and the result is empty; with changes they must all come in one batch.
  Events Next() {
    batches.clear();
    watcher.CheckNow();
    if (batches.empty()) return {};
    EXPECT_EQ(batches.size(), 1u);
    return batches.front();
  }

  TempDir dir;
  std::vector<Events> batches;
  // Declared last, so the folder and the batches exist before the callback can run, and the
  // watcher is destroyed before them.
  TFolderWatcher watcher;
};

}  // namespace

TEST_F(FolderWatch, AFileWrittenInPlaceOrRenamedIntoPlaceIsWritten) {
  EXPECT_EQ(Next(), Events{}) << "nothing happened yet";
  WriteWholeFile(dir.File("german.lng"), "[Language]\n");
  EXPECT_EQ(Next(), (Events{{"german.lng", TFolderChange::Written}}));
  WriteWholeFile(dir.File("german.lng.swp"), "[Language]\nLanguage=Deutsch\n");
  std::filesystem::rename(dir.File("german.lng.swp"), dir.File("german.lng"));
  EXPECT_EQ(Next(), (Events{{"german.lng.swp", TFolderChange::Gone},
                            {"german.lng", TFolderChange::Written}}))
      << "each name once, in the order first seen, with its last change";
  EXPECT_EQ(Next(), Events{});
}

TEST_F(FolderWatch, RemovedAndRenamedAwayFilesAreGone) {
  WriteWholeFile(dir.File("a.lng"), "x");
  WriteWholeFile(dir.File("b.lng"), "y");
  // Takes away the two Written events, so that the next batch holds only what follows.
  Next();
  std::filesystem::remove(dir.File("a.lng"));
  std::filesystem::rename(dir.File("b.lng"), dir.File("c.lng"));
  // A rename inside the folder is told as two changes, the old name Gone and the new one Written.
  EXPECT_EQ(Next(), (Events{{"a.lng", TFolderChange::Gone},
                            {"b.lng", TFolderChange::Gone},
                            {"c.lng", TFolderChange::Written}}));
}

TEST_F(FolderWatch, AFileStillOpenForWritingIsNotReportedYet) {
  FILE* file = std::fopen(dir.File("half.lng").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("[Language]\nLang", file);
  // The bytes have reached the file, but it is still open. The event comes with the close, so a
  // listener does not load half a file.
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

namespace {

namespace fs = std::filesystem;
using lexora::FaultInjectingFileOps;
using lexora::FileOp;

// A folder "lang" with one language file, watched by its name as an application names it, in
// a folder beside which other folders can be made.
class ReplacedFolder : public ::testing::Test {
 protected:
  ReplacedFolder() {
    fs::create_directory(lang);
    // Written before the watcher exists, so it is not among the changes reported later.
    WriteWholeFile(lang + "/german.lng", "[Language]\n");
    watcher = std::make_unique<TFolderWatcher>(
        lang + "/", [this](const Events& events) { batches.push_back(events); });
  }

  // The changes since the last call.
  Events Next() {
    batches.clear();
    watcher->CheckNow();
    return batches.empty() ? Events{} : batches.front();
  }
  // Only the folder's own changes of Next().
  Events FolderChanges() {
    // Removing a folder also reports its files as Gone. Those events carry a name and are dropped
    // here, so a test can compare the folder's own changes alone.
    Events folder;
    for (const TFolderEvent& e : Next())
      if (e.Name.empty()) folder.push_back(e);
    return folder;
  }
  // Made beside the watched folder and returned as a path, ready to be copied, renamed or linked
  // into its place.
  std::string MakeFolder(const std::string& name) {
    fs::create_directory(dir.File(name));
    WriteWholeFile(dir.File(name) + "/german.lng", "[Language]\nLanguage=Deutsch\n");
    return dir.File(name);
  }

  TempDir dir;
  const std::string lang = dir.File("lang");
  std::vector<Events> batches;
  // Held by pointer so that a test can replace it, and declared after batches, which its callback
  // fills.
  std::unique_ptr<TFolderWatcher> watcher;
};

// Events are compared with their error, so a folder that is gone for another reason, such as
// ENOSPC, does not match this one.
const TFolderEvent kGone{"", TFolderChange::FolderGone, ENOENT};
const TFolderEvent kBack{"", TFolderChange::FolderBack};

}  // namespace

TEST_F(ReplacedFolder, TheWatchFollowsTheFolderWhenItIsRemovedOrReplacedAndSaysSo) {
  struct Step {
    std::function<void()> change;
    Events told;  // the folder's own changes
  };
  struct Case {
    const char* how;
    std::vector<Step> steps;
  };
  // The changes run later, one at a time, when the loop below reaches them. MakeFolder inside them
  // therefore works in the freshly emptied folder of its own case.
  const std::vector<Case> cases = {
      {"removed, then made again",
       {{[&] { fs::remove_all(lang); }, {kGone}}, {[&] { fs::create_directory(lang); }, {kBack}}}},
      {"removed, then copied from elsewhere",
       {{[&] { fs::remove_all(lang); }, {kGone}},
        {[&] { fs::copy(MakeFolder("delivery"), lang, fs::copy_options::recursive); }, {kBack}}}},
      {"removed, then a link to another folder",
       {{[&] { fs::remove_all(lang); }, {kGone}},
        {[&] { fs::create_directory_symlink(MakeFolder("other"), lang); }, {kBack}}}},
      {"removed and made again at once",
       {{[&] {
           // Both happen before the watcher looks, so it finds a folder under the name again and
           // tells FolderBack without a FolderGone first.
           fs::remove_all(lang);
           fs::create_directory(lang);
         },
         {kBack}}}},
      {"renamed away, then another renamed in",
       {{[&] { fs::rename(lang, dir.File("old")); }, {kGone}},
        {[&] { fs::rename(MakeFolder("new"), lang); }, {kBack}}}},
      {"a link to a folder led to another",
       {{[&] {
           fs::rename(lang, dir.File("first"));
           fs::create_directory_symlink(dir.File("first"), lang);
         },
         {}},  // the name leads to the same folder
        {[&] {
           // The new link is made under another name and renamed over the old one, so the watched
           // name leads somewhere at every moment.
           fs::create_directory_symlink(MakeFolder("second"), dir.File("link.tmp"));
           fs::rename(dir.File("link.tmp"), lang);
         },
         {kBack}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // Clears the previous case away, the temporary folder itself included, hence
    // create_directories. The old watcher followed folders that no longer exist, so a new one is
    // made.
    fs::remove_all(dir.Path());
    fs::create_directories(lang);
    watcher = std::make_unique<TFolderWatcher>(
        lang + "/", [this](const Events& events) { batches.push_back(events); });
    for (const Step& step : c.steps) {
      step.change();
      EXPECT_EQ(FolderChanges(), step.told);
    }
    // What the name leads to now is followed, and only that.
    const std::string before = fs::canonical(lang).string();
    WriteWholeFile(lang + "/german.lng", "[Language]\nLanguage=Neu\n");
    EXPECT_EQ(Next(), (Events{{"german.lng", TFolderChange::Written}}));
    for (const char* elsewhere : {"old", "first", "delivery", "other", "new"})
      if (fs::exists(dir.File(elsewhere)) && fs::canonical(dir.File(elsewhere)) != before)
        WriteWholeFile(dir.File(elsewhere) + "/german.lng", "not followed");
    EXPECT_EQ(Next(), Events{});
  }
}

TEST_F(ReplacedFolder,
       AFolderThatCannotBeWatchedAgainIsToldWithTheReasonAndFollowedWhenNamedAgain) {
  FaultInjectingFileOps faults;
  lexora::ScopedFileOps use(faults);
  // The watcher was made before this, with working calls. From here on each attempt to watch the
  // new folder fails until Disarm.
  faults.Arm({.nth = 1, .error = ENOSPC, .everyLater = true, .only = FileOp::AddWatch});
  fs::remove_all(lang);
  fs::create_directory(lang);
  // The folder exists, but it is told as gone, with the reason it could not be watched instead of
  // ENOENT.
  EXPECT_EQ(FolderChanges(), (Events{{"", TFolderChange::FolderGone, ENOSPC}}));
  WriteWholeFile(lang + "/german.lng", "[Language]\n");
  EXPECT_EQ(Next(), Events{}) << "not watched";
  faults.Disarm();
  // Renaming it away and back makes the name appear anew, which leads the watcher to try again,
  // this time with success.
  fs::rename(lang, dir.File("lang.tmp"));
  fs::rename(dir.File("lang.tmp"), lang);
  EXPECT_EQ(FolderChanges(), Events{kBack});
  WriteWholeFile(lang + "/german.lng", "[Language]\n");
  EXPECT_EQ(Next(), (Events{{"german.lng", TFolderChange::Written}}));
}

TEST_F(ReplacedFolder, ARemovedFolderIsToldOnceUntilItIsBack) {
  fs::remove_all(lang);
  fs::create_directory(dir.File("unrelated"));
  EXPECT_EQ(Next(), (Events{{"german.lng", TFolderChange::Gone}, kGone}));
  // Begins with the watched name, so comparing just the first letters would take it for the
  // folder. The empty batch also shows that FolderGone is not repeated.
  fs::create_directory(dir.File("lang-not"));
  fs::remove(dir.File("unrelated"));
  EXPECT_EQ(Next(), Events{}) << "other names of the parent are not told";
}

TEST_F(ReplacedFolder, AFailedReadOfTheChangesIsToldAsLost) {
  FaultInjectingFileOps faults;
  lexora::ScopedFileOps use(faults);
  faults.Arm({.nth = 1, .error = EIO, .everyLater = false, .only = FileOp::Read});
  WriteWholeFile(lang + "/german.lng", "[Language]\n");
  EXPECT_EQ(Next(), (Events{{"", TFolderChange::Lost}}));
  // The failed read took nothing from the system's queue, so the change is still there for the
  // next check.
  EXPECT_EQ(Next(), (Events{{"german.lng", TFolderChange::Written}}));
}

TEST(FolderWatchErrors, EachCallOfTheWatchGoesThroughTheSeamAndAFailureNamesWhatCouldNotBeWatched) {
  TempDir dir;
  fs::create_directory(dir.File("lang"));
  // The first AddWatch is for the folder itself, named as the caller wrote it with the slash, and
  // the second for its parent. nth picks which of the two fails.
  const struct {
    FileOp op;
    long nth;
    std::string named;
  } cases[] = {
      {FileOp::WatchInit, 1, dir.File("lang/")},
      {FileOp::AddWatch, 1, dir.File("lang/")},
      {FileOp::AddWatch, 2, dir.Path().string()},  // the parent, to follow the folder's name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(lexora::FileOpName(c.op) + std::to_string(c.nth));
    FaultInjectingFileOps faults;
    lexora::ScopedFileOps use(faults);
    faults.Arm({.nth = c.nth, .error = EMFILE, .everyLater = false, .only = c.op});
    const std::string message = ThrownMessage<EInOutError>(
        [&] { TFolderWatcher watcher(dir.File("lang/"), [](const Events&) {}); });
    EXPECT_EQ(message, c.named + ": " + std::strerror(EMFILE));
    EXPECT_EQ(faults.Failures(), 1);
  }
}

TEST(IniFileProblems, EachLineTIniFileWouldIgnoreIsNamedWithItsNumber) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> problems;  // without the path
  };
  // Problems read as path, line number counted from 1, then the text. The first row shows what is
  // accepted: a byte order mark, CRLF line ends, blank lines and an indented comment.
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
  // A file that cannot be read gives one problem that names it, not an exception.
  const std::vector<AnsiString> missing = IniFileProblems(dir.File("none.lng"));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_NE(missing[0].find(dir.File("none.lng")), std::string::npos);
}

TEST(ConfigFolder, IsMadeUnderXdgConfigHomeOrElseUnderHome) {
  TempDir dir;
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copied into strings, because setenv may invalidate what getenv returned. The pointers serve
  // later just to tell whether a variable was set.
  const std::string config = savedConfig ? savedConfig : "", home = savedHome ? savedHome : "";
  setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  EXPECT_EQ(GetConfigFolder("app"), dir.File("config") + "/app/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("config/app")));
  // A relative XDG_CONFIG_HOME is ignored, and the folder goes under .config in HOME. The missing
  // folders on the way are made too.
  setenv("XDG_CONFIG_HOME", "relative/not/used", 1);
  setenv("HOME", dir.File("home").c_str(), 1);
  EXPECT_EQ(GetConfigFolder("app"), dir.File("home") + "/.config/app/");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("home/.config/app")));
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_NE(ThrownMessage<EInOutError>([] { GetConfigFolder("app"); }).find("HOME"),
            std::string::npos);
  // The environment belongs to the whole process, so each variable gets its old value back, or is
  // removed if it was not set before.
  savedConfig ? setenv("XDG_CONFIG_HOME", config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}
