#include "vcl/SysUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "TempDir.h"
#include "ThrownMessage.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/FileSystem.h"

namespace {

// ---------------------------------------------------------------------------------------------
// File names

TEST(FileNames, SplitAtTheLastSeparator) {
  const struct {
    const char* name;
    const char* path;
    const char* file;
  } cases[] = {
      {"/usr/share/app/german.lng", "/usr/share/app/", "german.lng"},
      {"lang/german.lng", "lang/", "german.lng"},
      {"german.lng", "", "german.lng"},
      {"lang/", "lang/", ""},
      {"/", "/", ""},
      {"", "", ""},
      {"a//b", "a//", "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
  }
}

TEST(FileNames, TheExecutableIsThisTestProgram) {
  const AnsiString exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_EQ(ExtractFileName(exe), "platform_tests");
  EXPECT_EQ(access(exe.c_str(), X_OK), 0);
}

// ---------------------------------------------------------------------------------------------
// Wildcards

TEST(Wildcards, MatchByteRunsAndSingleBytesWithoutRegardToLetterCase) {
  const struct {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"german.lng", "*.lng", true},
      {"GERMAN.LNG", "*.lng", true},
      {"german.lng", "*.LNG", true},
      {"german.lngx", "*.lng", false},
      {"german.lng.bak", "*.lng", false},
      {".lng", "*.lng", true},
      {"lng", "*.lng", false},
      {"a.lng", "?.lng", true},
      {"ab.lng", "?.lng", false},
      {"anything", "*", true},
      {"anything", "*.*", true},
      {"", "*", true},
      {"a*b", "a*b", true},
      {"axxb", "a*b", true},
      {"Ünïcode.lng", "*.lng", true},
      {"ü.lng", "Ü.lng", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name;
}

// ---------------------------------------------------------------------------------------------
// Folder search

class FolderSearch : public ::testing::Test {
 protected:
  // Every match of `pattern` with its attributes, in the order the search gives them.
  std::vector<std::pair<AnsiString, int>> Search(const AnsiString& pattern, int attr) {
    std::vector<std::pair<AnsiString, int>> found;
    TSearchRec rec;
    for (int rc = FindFirst(pattern, attr, rec); rc == 0; rc = FindNext(rec))
      found.emplace_back(rec.Name, rec.Attr);
    FindClose(rec);
    return found;
  }

  TempDir dir;
};

TEST_F(FolderSearch, FindsMatchingFilesAndFoldersInNameOrder) {
  dir.Put("russian.lng", "");
  dir.Put("English.LNG", "");
  dir.Put("german.lng", "[Language]\nLanguage=Deutsch\n");
  dir.Put("notes.txt", "");
  ASSERT_EQ(mkdir((dir / "archive.lng").c_str(), 0755), 0);

  const auto found = Search(dir.Folder() + "*.lng", faAnyFile);
  const std::vector<std::pair<AnsiString, int>> expected = {{"English.LNG", faArchive},
                                                            {"archive.lng", faDirectory},
                                                            {"german.lng", faArchive},
                                                            {"russian.lng", faArchive}};
  EXPECT_EQ(found, expected);
}

TEST_F(FolderSearch, SpecialAttributesExcludeEntriesNotAskedFor) {
  dir.Put("visible.lng", "");
  dir.Put(".hidden.lng", "");
  ASSERT_EQ(mkdir((dir / "folder.lng").c_str(), 0755), 0);
  using Names = std::vector<std::pair<AnsiString, int>>;
  EXPECT_EQ(Search(dir.Folder() + "*.lng", 0), (Names{{"visible.lng", faArchive}}));
  EXPECT_EQ(Search(dir.Folder() + "*.lng", faDirectory),
            (Names{{"folder.lng", faDirectory}, {"visible.lng", faArchive}}));
  EXPECT_EQ(Search(dir.Folder() + "*.lng", faHidden),
            (Names{{".hidden.lng", faArchive | faHidden}, {"visible.lng", faArchive}}));
}

TEST_F(FolderSearch, ReportsSizesAndNeverFindsTheDotEntries) {
  dir.Put("a.lng", "12345");
  TSearchRec rec;
  ASSERT_EQ(FindFirst(dir.Folder() + "*", faAnyFile, rec), 0);
  EXPECT_EQ(rec.Name, "a.lng");
  EXPECT_EQ(rec.Size, 5);
  EXPECT_NE(FindNext(rec), 0);
  FindClose(rec);
}

TEST_F(FolderSearch, NothingToFindIsANonZeroResult) {
  TSearchRec rec;
  EXPECT_EQ(FindFirst(dir.Folder() + "*.lng", faAnyFile, rec), ENOENT);
  EXPECT_EQ(FindFirst(dir / "missing/*.lng", faAnyFile, rec), ENOENT);
}

TEST_F(FolderSearch, AFolderChangedDuringTheSearchIsNotSeenAndClosingEndsIt) {
  dir.Put("a.lng", "");
  dir.Put("b.lng", "");
  TSearchRec rec;
  ASSERT_EQ(FindFirst(dir.Folder() + "*.lng", faAnyFile, rec), 0);
  dir.Put("c.lng", "");
  ASSERT_EQ(FindNext(rec), 0);
  EXPECT_EQ(rec.Name, "b.lng");
  EXPECT_NE(FindNext(rec), 0);
  FindClose(rec);
  EXPECT_NE(FindNext(rec), 0);
  FindClose(rec);
}

TEST_F(FolderSearch, ACopyOfTheRecordSearchesOnItsOwn) {
  dir.Put("a.lng", "");
  dir.Put("b.lng", "");
  TSearchRec rec;
  ASSERT_EQ(FindFirst(dir.Folder() + "*.lng", faAnyFile, rec), 0);
  TSearchRec copy = rec;
  ASSERT_EQ(FindNext(copy), 0);
  EXPECT_EQ(copy.Name, "b.lng");
  EXPECT_EQ(rec.Name, "a.lng");
  ASSERT_EQ(FindNext(rec), 0);
  EXPECT_EQ(rec.Name, "b.lng");
}

TEST_F(FolderSearch, APatternWithoutAFolderSearchesTheCurrentFolder) {
  dir.Put("here.lng", "");
  const AnsiString before = GetCurrentDir();
  SetCurrentDir(dir.Path().string());
  const auto found = Search("*.lng", faAnyFile);
  SetCurrentDir(before);
  EXPECT_EQ(found, (std::vector<std::pair<AnsiString, int>>{{"here.lng", faArchive}}));
  EXPECT_THROW(SetCurrentDir(dir / "missing"), EInOutError);
}

// ---------------------------------------------------------------------------------------------
// Making folders

TEST(MakingFolders, MakesEveryMissingFolderAndLeavesExistingOnesAlone) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("old"));
  WriteWholeFile(dir.File("old/keep.lng"), "x");
  for (const char* folder : {"new", "a/b/c", "a/b/d/", "old", "old/sub//", "./dot"}) {
    SCOPED_TRACE(folder);
    ForceDirectories(dir.Folder() + folder);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Folder() + folder));
  }
  EXPECT_EQ(ReadWholeFile(dir.File("old/keep.lng")), "x");
  ForceDirectories("");  // the current folder
}

TEST(MakingFolders, ReportsTheFolderThatCouldNotBeMade) {
  TempDir dir;
  WriteWholeFile(dir.File("file"), "");
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { ForceDirectories(dir.File("file")); }),
            dir.File("file") + ": Not a directory");
  // A file in the way is the folder that could not be made.
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { ForceDirectories(dir.File("file/sub")); }),
            dir.File("file") + ": Not a directory");
  lexora::FaultInjectingFileOps faults;
  lexora::ScopedFileOps scope(faults);
  faults.Arm({.nth = 2, .error = EACCES, .only = lexora::FileOp::MakeDir});
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { ForceDirectories(dir.File("x/y/z")); }),
            dir.File("x/y") + ": Permission denied");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("x")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("x/y")));
}

}  // namespace
