/*
 * Checks the text, file name, wildcard, folder search and folder making calls of vcl/SysUtils.h,
 * mostly against real entries in a temporary folder. The text and name tests walk tables of
 * inputs, while most search tests share a fixture whose helper runs FindFirst, then FindNext until
 * a non-zero result, then FindClose. A derived fixture fills the folder with files, a folder, a
 * pipe and links, so that filters, link following and sizes are checked on the same entries. Where
 * the number of file calls or a failure halfway matters, a FaultInjectingFileOps is put in place
 * for one scope to log or refuse them.
 */
#include "vcl/SysUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "ThrownMessage.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/FileSystem.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Text

// Indexes of names rely on it: texts SameText matches must hash alike, at every length.
TEST(TextHash, TextsThatMatchWithoutRegardToCaseHashAlikeAndOthersApart) {
  // The sample mixes both letter cases with digits, punctuation and a two-byte UTF-8 letter. It is
  // 40 bytes long and every prefix is tried, so the one of 38 bytes ends inside that letter.
  const std::string letters = "Button1.Caption_Of_A_Rather_Long_Name\xC3\xA9z";
  for (size_t length = 0; length <= letters.size(); ++length) {
    const std::string text = letters.substr(0, length);
    SCOPED_TRACE(text);
    EXPECT_EQ(TextHash(text), TextHash(UpperCase(text)));
    // Lowers only capitals at indexes divisible by 3: in the full text B at 0, R at 21 and N at
    // 33, while C, O, A and L stay. The result is a spelling that is neither the original nor all
    // upper case.
    std::string flipped = text;
    for (size_t i = 0; i < flipped.size(); i += 3)
      if (flipped[i] >= 'A' && flipped[i] <= 'Z') flipped[i] = static_cast<char>(flipped[i] + 32);
    EXPECT_EQ(TextHash(text), TextHash(flipped));
    // The empty text has no shorter prefix: length - 1 would wrap round, substr would return the
    // empty text again and the two hashes would be equal.
    if (length > 0) {
      EXPECT_NE(TextHash(text), TextHash(text.substr(0, length - 1)));
    }
  }
  // The last pair holds the same bytes in another order, so a hash that merely adds up bytes would
  // fail on it.
  const std::pair<const char*, const char*> apart[] = {
      {"Key", "Kez"},
      {"Form1", "Form2"},
      {"Caption", "Hint"},
      {"ab", "ba"},
  };
  for (const auto& [a, b] : apart) EXPECT_NE(TextHash(a), TextHash(b)) << a << " " << b;
}

// ---------------------------------------------------------------------------------------------
// File names

TEST(FileNames, SplitAtTheLastSeparator) {
  // The path keeps its trailing separators, so path and file joined give the name back: a//b
  // splits into a// and b. Without a separator the path is empty, and with one at the end the file
  // is.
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
  // Ties the test to the name of the built program, so renaming that target means changing this
  // text too.
  EXPECT_EQ(ExtractFileName(exe), "platform_tests");
  EXPECT_EQ(access(exe.c_str(), X_OK), 0);
}

// ---------------------------------------------------------------------------------------------
// Wildcards

TEST(Wildcards, MatchByteRunsAndSingleBytesWithoutRegardToLetterCase) {
  // The less obvious rules: *.* also matches a name without a dot, * may stand for nothing, so
  // .lng fits *.lng, and *?.lng needs at least one byte before the dot. A mask has to cover the
  // whole name, which is why german.lngx fails. Case is ignored for ASCII letters only, so ü and Ü
  // stay different.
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
      {"german.lxg", "*.L?G", true},
      {".lng", "*?.lng", false},
      {"a.lng", "*?.lng", true},
      {"a.lng.lng", "*.lng*", true},
      {"", "*.lng", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name;
}

// ---------------------------------------------------------------------------------------------
// Folder search

size_t CountOf(const std::vector<lexora::FileOp>& log, lexora::FileOp op) {
  // std::count gives a signed number; the cast lets callers compare it with unsigned literals such
  // as 3u.
  return static_cast<size_t>(std::count(log.begin(), log.end(), op));
}

class FolderSearch : public ::testing::Test {
 protected:
  // Every match of `pattern` with its attributes, in the order the search gives them.
  std::vector<std::pair<AnsiString, int>> Search(const AnsiString& pattern, int attr) {
    std::vector<std::pair<AnsiString, int>> found;
    TSearchRec rec;
    // Zero means rec holds a match, and its name and attributes are taken before FindNext moves
    // on. Any other result ends the loop, also when the very first call found nothing, and
    // FindClose follows in both cases.
    for (int rc = FindFirst(pattern, attr, rec); rc == 0; rc = FindNext(rec))
      found.emplace_back(rec.Name, rec.Attr());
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
  // The mask ignores case but the order does not: names sort by byte value, so the capital E of
  // English.LNG comes before the a of archive.lng.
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
  // The attribute argument adds kinds and does not restrict the search to them. Plain files come
  // back for every value, while folders and hidden entries, those with a leading dot, need their
  // own bit.
  EXPECT_EQ(Search(dir.Folder() + "*.lng", 0), (Names{{"visible.lng", faArchive}}));
  EXPECT_EQ(Search(dir.Folder() + "*.lng", faDirectory),
            (Names{{"folder.lng", faDirectory}, {"visible.lng", faArchive}}));
  EXPECT_EQ(Search(dir.Folder() + "*.lng", faHidden),
            (Names{{".hidden.lng", faArchive | faHidden}, {"visible.lng", faArchive}}));
}

// A folder holding an entry of every kind, each named *.lng.
class FolderOfEveryKind : public FolderSearch {
 protected:
  void SetUp() override {
    dir.Put("a.lng", "12345");
    dir.Put("r.lng", "");
    ASSERT_EQ(chmod(dir.File("r.lng").c_str(), 0444), 0);
    dir.Put(".hidden.lng", "");
    dir.Put("notes.txt", "");
    ASSERT_EQ(mkdir(dir.File("dir.lng").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.File("pipe.lng").c_str(), 0600), 0);
    // Link targets are relative and so resolve inside the test folder. The last one names nothing,
    // and its text, 7 bytes long, is what the size test expects for the dangling link.
    ASSERT_EQ(symlink("a.lng", dir.File("tofile.lng").c_str()), 0);
    ASSERT_EQ(symlink("dir.lng", dir.File("tofolder.lng").c_str()), 0);
    ASSERT_EQ(symlink("missing", dir.File("dangling.lng").c_str()), 0);
  }

  // The names a search finds, without asking for anything else.
  std::vector<AnsiString> Names(int attr) {
    std::vector<AnsiString> names;
    TSearchRec rec;
    // Reads only rec.Name. Calling Attr() or Size() here could cause look-ups of its own and spoil
    // the counts taken of the search itself.
    for (int rc = FindFirst(dir.Folder() + "*.lng", attr, rec); rc == 0; rc = FindNext(rec))
      names.push_back(rec.Name);
    FindClose(rec);
    return names;
  }
};

TEST_F(FolderOfEveryKind, EveryKindOfEntryIsFoundWithItsAttributesAndLinksAreFollowed) {
  using Found = std::vector<std::pair<AnsiString, int>>;
  // A link reports the attributes of what it leads to, so tofile.lng looks like a file and
  // tofolder.lng like a folder. The dangling link has no target and counts as a system file, as
  // the pipe does.
  EXPECT_EQ(Search(dir.Folder() + "*.lng", faAnyFile), (Found{{".hidden.lng", faArchive | faHidden},
                                                              {"a.lng", faArchive},
                                                              {"dangling.lng", faSysFile},
                                                              {"dir.lng", faDirectory},
                                                              {"pipe.lng", faSysFile},
                                                              {"r.lng", faArchive | faReadOnly},
                                                              {"tofile.lng", faArchive},
                                                              {"tofolder.lng", faDirectory}}));
  EXPECT_EQ(Search(dir.Folder() + "*.lng", faAnyFile & ~faDirectory),
            (Found{{".hidden.lng", faArchive | faHidden},
                   {"a.lng", faArchive},
                   {"dangling.lng", faSysFile},
                   {"pipe.lng", faSysFile},
                   {"r.lng", faArchive | faReadOnly},
                   {"tofile.lng", faArchive}}));
  // With no bits set, the hidden file, the folders, the pipe and the dangling link drop out.
  // Read-only is not a reason to leave an entry out, so r.lng stays.
  EXPECT_EQ(
      Search(dir.Folder() + "*.lng", 0),
      (Found{{"a.lng", faArchive}, {"r.lng", faArchive | faReadOnly}, {"tofile.lng", faArchive}}));
  EXPECT_EQ(Search(dir.Folder() + "*.lng", faSysFile), (Found{{"a.lng", faArchive},
                                                              {"dangling.lng", faSysFile},
                                                              {"pipe.lng", faSysFile},
                                                              {"r.lng", faArchive | faReadOnly},
                                                              {"tofile.lng", faArchive}}));
}

TEST_F(FolderOfEveryKind, SizesAreThoseOfTheFilesLinksLeadToAndADanglingLinkIsItsOwn) {
  // Collected by name, so this comparison does not depend on the order of the search. Folders and
  // the pipe are expected to report 0.
  std::map<AnsiString, int64_t> sizes;
  TSearchRec rec;
  for (int rc = FindFirst(dir.Folder() + "*.lng", faAnyFile, rec); rc == 0; rc = FindNext(rec))
    sizes[rec.Name] = rec.Size();
  EXPECT_EQ(sizes, (std::map<AnsiString, int64_t>{{".hidden.lng", 0},
                                                  {"a.lng", 5},
                                                  {"dangling.lng", 7},  // "missing"
                                                  {"dir.lng", 0},
                                                  {"pipe.lng", 0},
                                                  {"r.lng", 0},
                                                  {"tofile.lng", 5},
                                                  {"tofolder.lng", 0}}));
}

TEST_F(FolderOfEveryKind, OnlyEntriesWhoseKindTheFolderDoesNotTellAreLookedAtAndOnlyWhenItMatters) {
  const std::vector<AnsiString> all = {".hidden.lng", "a.lng", "dangling.lng", "dir.lng",
                                       "pipe.lng",    "r.lng", "tofile.lng",   "tofolder.lng"};
  {
    // With faAnyFile no kind can be excluded, so nothing needs looking at. The block ends the
    // first scope before the second probe is put in place, which keeps the two logs apart.
    lexora::FaultInjectingFileOps probe;
    lexora::ScopedFileOps use(probe);
    EXPECT_EQ(Names(faAnyFile), all);
    EXPECT_EQ(CountOf(probe.Log(), lexora::FileOp::Stat), 0u);
    EXPECT_EQ(CountOf(probe.Log(), lexora::FileOp::Lstat), 0u);
  }
  lexora::FaultInjectingFileOps probe;
  lexora::ScopedFileOps use(probe);
  EXPECT_EQ(Names(faAnyFile & ~faDirectory),
            (std::vector<AnsiString>{".hidden.lng", "a.lng", "dangling.lng", "pipe.lng", "r.lng",
                                     "tofile.lng"}));
  // Leaving out folders means knowing where each link leads, which the listing does not tell. That
  // costs one Stat per link, and the dangling one, whose Stat finds no target, takes an Lstat as
  // well.
  EXPECT_EQ(CountOf(probe.Log(), lexora::FileOp::Stat), 3u) << "the three links";
  EXPECT_EQ(CountOf(probe.Log(), lexora::FileOp::Lstat), 1u) << "the dangling one";
}

TEST_F(FolderSearch, ReportsSizesAndNeverFindsTheDotEntries) {
  dir.Put("a.lng", "12345");
  TSearchRec rec;
  // The mask * would match the entries . and .. too, yet a.lng has to be the first and only
  // result.
  ASSERT_EQ(FindFirst(dir.Folder() + "*", faAnyFile, rec), 0);
  EXPECT_EQ(rec.Name, "a.lng");
  EXPECT_EQ(rec.Size(), 5);
  EXPECT_NE(FindNext(rec), 0);
  FindClose(rec);
}

TEST_F(FolderSearch, NothingToFindIsANonZeroResult) {
  TSearchRec rec;
  // An existing folder without a match and a folder that does not exist give the same code, so
  // callers cannot tell them apart by it.
  EXPECT_EQ(FindFirst(dir.Folder() + "*.lng", faAnyFile, rec), ENOENT);
  EXPECT_EQ(FindFirst(dir / "missing/*.lng", faAnyFile, rec), ENOENT);
}

TEST_F(FolderSearch, AFolderChangedDuringTheSearchIsNotSeenAndClosingEndsIt) {
  dir.Put("a.lng", "");
  dir.Put("b.lng", "");
  TSearchRec rec;
  ASSERT_EQ(FindFirst(dir.Folder() + "*.lng", faAnyFile, rec), 0);
  // FindFirst fixes the list of matches, so c.lng, added after it, is not reached: the search goes
  // from b.lng straight to its end.
  dir.Put("c.lng", "");
  ASSERT_EQ(FindNext(rec), 0);
  EXPECT_EQ(rec.Name, "b.lng");
  EXPECT_NE(FindNext(rec), 0);
  FindClose(rec);
  // A closed record answers like a finished search, and closing it a second time has to be
  // harmless.
  EXPECT_NE(FindNext(rec), 0);
  FindClose(rec);
}

TEST_F(FolderSearch, ACopyOfTheRecordSearchesOnItsOwn) {
  dir.Put("a.lng", "");
  dir.Put("b.lng", "");
  TSearchRec rec;
  ASSERT_EQ(FindFirst(dir.Folder() + "*.lng", faAnyFile, rec), 0);
  // The position travels with the copy: moving the copy on to b.lng leaves rec at a.lng, and rec
  // then reaches b.lng by itself.
  TSearchRec copy = rec;
  ASSERT_EQ(FindNext(copy), 0);
  EXPECT_EQ(copy.Name, "b.lng");
  EXPECT_EQ(rec.Name, "a.lng");
  ASSERT_EQ(FindNext(rec), 0);
  EXPECT_EQ(rec.Name, "b.lng");
}

TEST_F(FolderSearch, APatternWithoutAFolderSearchesTheCurrentFolder) {
  dir.Put("here.lng", "");
  // The current folder belongs to the whole process, so it is put back before later tests run and
  // before the temporary folder is removed.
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
  // Covers a single level, several levels at once, a parent made by the previous entry, trailing
  // separators, a folder that already exists and a dot inside the path.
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
  // Folders are made from the top down, so the first MakeDir creates x and the second, for x/y, is
  // refused. The error names x/y rather than the requested x/y/z, and x is left in place.
  faults.Arm({.nth = 2, .error = EACCES, .only = lexora::FileOp::MakeDir});
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { ForceDirectories(dir.File("x/y/z")); }),
            dir.File("x/y") + ": Permission denied");
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("x")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("x/y")));
}

}  // namespace
