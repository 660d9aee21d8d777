/*
 * Exercises the file layer against real files in temporary folders: following links, the current
 * folder, reads, writes, listings and the piecewise reader. Where a test needs a failure or odd
 * behaviour, it builds a table of file operations and installs it with ScopedFileOps; the
 * functions under test then call through that table until the scope ends. FaultInjectingFileOps
 * keeps a log of the calls and fails the one chosen with Arm, so a test arms it, makes the call,
 * then checks the error, the message text and what is left on disk. The table has tests of its
 * own, because the other results rest on it.
 */
#include "vcl/FileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "SizeLyingFileOps.h"
#include "TempDir.h"
#include "ThrownMessage.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/SysUtils.h"

namespace {

using lexora::FaultInjectingFileOps;
using lexora::FileFault;
using lexora::FileOp;
using lexora::ScopedFileOps;

// ---------------------------------------------------------------------------------------------
// Following symbolic links

class FollowSymlinksTest : public ::testing::Test {
 protected:
  // The target is stored as written, so a relative one is resolved from the folder of the link,
  // not from dir. A failed ASSERT returns from this helper alone; the calling test goes on.
  void Link(const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), (dir / name).c_str()), 0) << name;
  }
  // A chain link0 -> link1 -> ... -> link<n-1> -> end.
  void Chain(int n) {
    // Chain(3) makes link0 -> link1, link1 -> link2 and link2 -> end, since i = 2 fails i + 1 < n.
    // The file "end" is not made here, so the chain dangles unless the test puts it there.
    for (int i = 0; i < n; ++i)
      Link("link" + std::to_string(i), i + 1 < n ? "link" + std::to_string(i + 1) : "end");
  }

  TempDir dir;
};

// One row of the table below. Its links are made before the walk and removed after it, so several
// rows can use the name "a" for different targets.
struct LinkCase {
  const char* what;
  std::vector<std::pair<const char*, const char*>> links;  // name, target
  const char* start;
  const char* end;  // relative to the folder
};

// A name that does not exist ends the walk just as a file does, with error 0, so a dangling link
// leads to the name a save would create. Even "file/below", where the system reports ENOTDIR,
// counts as a missing name and not as a failure.
TEST_F(FollowSymlinksTest, EndsAtTheFirstNameThatIsNoLink) {
  std::filesystem::create_directory(dir / "sub");
  dir.Put("file", "x");
  dir.Put("sub/file", "y");
  // The expected ends are compared as text. In the chain, "a" leads to "sub/b", whose target
  // "../file" is put after the folder of that link, giving "sub/../file"; the walk does not fold
  // the dots away.
  const LinkCase cases[] = {
      {"a file", {}, "file", "file"},
      {"a missing name", {}, "missing", "missing"},
      {"a link", {{"a", "file"}}, "a", "file"},
      {"a dangling link", {{"a", "gone"}}, "a", "gone"},
      {"a link in a folder, relative to that folder", {{"sub/a", "file"}}, "sub/a", "sub/file"},
      {"a chain through a folder", {{"a", "sub/b"}, {"sub/b", "../file"}}, "a", "sub/../file"},
      {"below a missing folder", {}, "file/below", "file/below"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, target] : c.links) Link(name, target);
    const lexora::LinkTarget followed = lexora::FollowSymlinks(dir / c.start);
    EXPECT_EQ(followed.path, dir / c.end);
    EXPECT_EQ(followed.error, 0) << std::strerror(followed.error);
    // Removing a link takes away the link and not its target, so "file" and "sub/file" remain for
    // the rows that follow.
    for (const auto& link : c.links) std::filesystem::remove(dir / link.first);
  }
}

// A relative target is joined to the folder of its link; an absolute one must not be, or the
// result would be the folder's path with a second full path behind it.
TEST_F(FollowSymlinksTest, AnAbsoluteTargetReplacesThePath) {
  dir.Put("file", "x");
  Link("a", dir / "file");
  EXPECT_EQ(lexora::FollowSymlinks(dir / "a").path, dir / "file");
}

// The system follows 40 links and refuses the 41st; the walk agrees with it.
TEST_F(FollowSymlinksTest, FollowsAsManyLinksAsTheSystemDoes) {
  // With 40 links, l0 to l39, the last one points to "end"; one more makes the system's own stat
  // fail. The expected error is taken from that stat rather than written down, which ties the walk
  // to what the running system does.
  for (int links : {40, 41}) {
    SCOPED_TRACE(links);
    // A folder for each round, because both rounds use the names l0, l1 and so on.
    TempDir chain;
    for (int i = 0; i < links; ++i)
      ASSERT_EQ(symlink(i + 1 < links ? ("l" + std::to_string(i + 1)).c_str() : "end",
                        (chain / ("l" + std::to_string(i))).c_str()),
                0);
    chain.Put("end", "x");
    struct stat info;
    const bool systemFollows = stat((chain / "l0").c_str(), &info) == 0;
    // errno is read straight after stat, before another call can change it.
    const int systemError = systemFollows ? 0 : errno;
    const lexora::LinkTarget followed = lexora::FollowSymlinks(chain / "l0");
    EXPECT_EQ(followed.error, systemError);
    if (systemFollows) {
      EXPECT_EQ(followed.path, chain / "end");
      // A save follows as far, replacing the file at the end.
      lexora::ReplaceFile(chain / "l0", [](lexora::FileSink& sink) { sink.Append("new"); });
      EXPECT_EQ(chain.Get("end"), "new");
    }
  }
}

// Both names are links to each other, so no step reaches a name that is no link. The walk has to
// give up by itself, with the error the system uses for this.
TEST_F(FollowSymlinksTest, ALoopStopsWithELOOP) {
  Link("a", "b");
  Link("b", "a");
  EXPECT_EQ(lexora::FollowSymlinks(dir / "a").error, ELOOP);
}

// The fault counts calls of the one operation in op. The first such call is for link0 and passes,
// the second is for link1 and fails, so the path returned is link1: the place reached, not the
// start and not the end.
TEST_F(FollowSymlinksTest, ALinkThatCannotBeExaminedOrReadStopsTheWalkThereWithItsReason) {
  Chain(3);
  dir.Put("end", "x");
  for (FileOp op : {FileOp::Lstat, FileOp::ReadLink}) {
    SCOPED_TRACE(lexora::FileOpName(op));
    FaultInjectingFileOps faults;
    // Declared before the scope that installs it. Locals are destroyed in reverse order, so the
    // table is taken out of use before it is destroyed.
    ScopedFileOps use(faults);
    faults.Arm({.nth = 2, .error = EACCES, .everyLater = false, .only = op});
    const lexora::LinkTarget followed = lexora::FollowSymlinks(dir / "link0");
    EXPECT_EQ(followed.error, EACCES);
    EXPECT_EQ(followed.path, dir / "link1");
  }
}

TEST_F(FollowSymlinksTest, AnInterruptedCallIsRetried) {
  Chain(2);
  for (FileOp op : {FileOp::Lstat, FileOp::ReadLink}) {
    SCOPED_TRACE(lexora::FileOpName(op));
    FaultInjectingFileOps faults;
    ScopedFileOps use(faults);
    faults.Arm({.nth = 1, .error = EINTR, .everyLater = false, .only = op});
    const lexora::LinkTarget followed = lexora::FollowSymlinks(dir / "link0");
    EXPECT_EQ(followed.error, 0);
    EXPECT_EQ(followed.path, dir / "end");
    // Shows that the fault did strike. Without this check the test would also pass if the walk
    // never made the call.
    EXPECT_EQ(faults.Failures(), 1);
  }
}

// A save through a link that cannot be followed is refused rather than replacing the link.
TEST_F(FollowSymlinksTest, ASaveThroughALinkThatCannotBeFollowedRaisesAndKeepsTheLink) {
  Link("a", "b");
  Link("b", "a");
  const std::string message = ThrownMessage<EInOutError>(
      [&] { lexora::ReplaceFile(dir / "a", [](lexora::FileSink& sink) { sink.Append("x"); }); });
  // The path in the message is the one the caller gave, not the link at which the walk stopped.
  EXPECT_EQ(message, dir / "a" + ": " + std::strerror(ELOOP));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "a"));
}

// ---------------------------------------------------------------------------------------------
// The current folder

// Puts the current folder back at the end of the test.
class CurrentFolderTest : public ::testing::Test {
 protected:
  // This body runs before the members are destroyed, so the process has left the temporary folder
  // by the time dir's destructor runs.
  ~CurrentFolderTest() override { std::filesystem::current_path(start_); }

  TempDir dir;

 private:
  // Taken while the fixture is built, before a test body can change the folder.
  std::filesystem::path start_ = std::filesystem::current_path();
};

TEST_F(CurrentFolderTest, GoesThroughTheSeam) {
  FaultInjectingFileOps faults;
  ScopedFileOps use(faults);
  SetCurrentDir(dir.Folder());
  const AnsiString current = GetCurrentDir();
  // Compares the whole log, so an extra call or another order fails the test too.
  EXPECT_EQ(faults.Log(), (std::vector<FileOp>{FileOp::ChDir, FileOp::GetCwd}));
  // getcwd returns a path with its links resolved, while the temporary folder may be named through
  // a link; canonical brings the expected path to the same form.
  EXPECT_EQ(current, std::filesystem::canonical(dir.Path()).string());
}

TEST_F(CurrentFolderTest, FailuresRaiseNamingTheFolderAndTheReason) {
  FaultInjectingFileOps faults;
  ScopedFileOps use(faults);
  const std::filesystem::path before = std::filesystem::current_path();
  faults.Arm({.nth = 1, .error = EACCES, .everyLater = false, .only = FileOp::ChDir});
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { SetCurrentDir(dir.Folder()); }),
            dir.Folder() + ": " + std::strerror(EACCES));
  // The injected failure takes the place of the system call, so the process must still be where it
  // was.
  EXPECT_EQ(std::filesystem::current_path(), before);
  faults.Arm({.nth = 1, .error = ENOENT, .everyLater = false, .only = FileOp::GetCwd});
  // GetCurrentDir has no path argument to name, so its message uses "." for the folder.
  EXPECT_EQ(ThrownMessage<EInOutError>([] { GetCurrentDir(); }),
            std::string(".: ") + std::strerror(ENOENT));
  // The armed fault concerns GetCwd alone, so this ChDir reaches the system and the ENOENT is a
  // real one.
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { SetCurrentDir(dir / "missing"); }),
            dir / "missing" + ": " + std::strerror(ENOENT));
}

// Deeper than the first buffer the system call is given.
TEST_F(CurrentFolderTest, ALongPathIsReadWhole) {
  // Thirty levels of 200 characters and a slash add 30 * 201 = 6030 bytes to the starting path,
  // well past 4096.
  const std::string name(200, 'd');
  SetCurrentDir(dir.Folder());
  std::string expected = std::filesystem::canonical(dir.Path()).string();
  for (int level = 0; level < 30; ++level) {
    // Each folder is made and entered by its short relative name. Giving the full path instead
    // would fail once it passed the system's limit for a path argument.
    ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
    SetCurrentDir(name);
    expected += "/" + name;
  }
  EXPECT_GT(expected.size(), 4096u);
  EXPECT_EQ(GetCurrentDir(), expected);
}

// ---------------------------------------------------------------------------------------------
// The fault-injecting table

TEST(FaultInjectingFileOps, FailsTheChosenCountedCallAndPassesTheOthers) {
  TempDir dir;
  dir.Put("f", "bytes");
  struct Case {
    FileFault fault;
    std::vector<bool> fails;  // for five Stat calls
  };
  // nth counts from 1. With nth = 2 the second call fails, and with everyLater the third to fifth
  // as well. The last row waits for an Open, so none of the five Stat calls fails even though nth
  // is 1.
  const Case cases[] = {
      {{.nth = 2, .error = EIO, .everyLater = false, .only = {}},
       {false, true, false, false, false}},
      {{.nth = 2, .error = EIO, .everyLater = true, .only = {}}, {false, true, true, true, true}},
      {{.nth = 1, .error = EIO, .everyLater = false, .only = FileOp::Open},
       {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    FaultInjectingFileOps faults;
    faults.Arm(c.fault);
    std::vector<bool> fails;
    for (int i = 0; i < 5; ++i) {
      struct stat info;
      // Cleared so that EIO left by an earlier round cannot pass for the error of this one.
      errno = 0;
      const bool failed = faults.Stat(dir.File("f").c_str(), &info) != 0;
      fails.push_back(failed);
      if (failed) {
        EXPECT_EQ(errno, EIO);
      }
    }
    EXPECT_EQ(fails, c.fails);
    EXPECT_EQ(faults.Log(), std::vector<FileOp>(5, FileOp::Stat));
    // The log takes in all five calls, whereas Operations() counts those the fault applies to: 5
    // when it names no operation, 0 when it waits for Open.
    EXPECT_EQ(faults.Operations(), c.fault.only ? 0 : 5);
  }
}

// Callers repeat a call that fails with EINTR. If every later call failed the same way they would
// loop for ever, so Arm throws instead of letting a test hang.
TEST(FaultInjectingFileOps, RefusesAPersistentEINTR) {
  FaultInjectingFileOps faults;
  EXPECT_THROW(faults.Arm({.nth = 1, .error = EINTR, .everyLater = true, .only = {}}),
               std::invalid_argument);
}

// The table reports the failure but closes the descriptor all the same; otherwise each injected
// close failure would leak one. fcntl returning -1 shows that the number is no longer open.
TEST(FaultInjectingFileOps, AFailedCloseStillReleasesTheDescriptor) {
  TempDir dir;
  dir.Put("f", "");
  FaultInjectingFileOps faults;
  const int fd = faults.Open(dir.File("f").c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  faults.Arm({.nth = 1, .error = EIO, .everyLater = false, .only = FileOp::Close});
  EXPECT_EQ(faults.Close(fd), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

// Tables are compared by address. Each scope puts back the table it found, so leaving the inner
// one gives the outer table and leaving both gives the system's.
TEST(ScopedFileOps, NestedScopesReinstateTheTableBeforeThem) {
  FaultInjectingFileOps outer;
  FaultInjectingFileOps inner;
  EXPECT_EQ(&lexora::CurrentFileOps(), &lexora::SystemFileOps());
  {
    ScopedFileOps useOuter(outer);
    {
      ScopedFileOps useInner(inner);
      EXPECT_EQ(&lexora::CurrentFileOps(), &inner);
    }
    EXPECT_EQ(&lexora::CurrentFileOps(), &outer);
  }
  EXPECT_EQ(&lexora::CurrentFileOps(), &lexora::SystemFileOps());
}

// ---------------------------------------------------------------------------------------------
// Plain reads and writes

// Writes at most three bytes a call, and is interrupted before every other call.
class DribblingWrites final : public lexora::ForwardingFileOps {
 public:
  ssize_t Write(int fd, const void* data, size_t size) override {
    // The flag is flipped and then tested, so the first, third and fifth calls fail with EINTR,
    // and the second, fourth and sixth write.
    if (interrupt_ = !interrupt_; interrupt_) {
      errno = EINTR;
      return -1;
    }
    return Inner().Write(fd, data, std::min<size_t>(size, 3));
  }

 private:
  bool interrupt_ = false;
};

TEST(WriteFully, ContinuesShortAndInterruptedWrites) {
  TempDir dir;
  // 26 bytes at three a call need nine writes, the last of two bytes, each of them after an
  // interruption. A loop that stopped at either kind of short result would leave the file
  // incomplete.
  const std::string bytes = "twenty-six letters, a to z";
  DribblingWrites dribbling;
  ScopedFileOps use(dribbling);
  const int fd = open(dir.File("f").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(lexora::WriteFully(fd, bytes.data(), bytes.size()));
  close(fd);
  EXPECT_EQ(dir.Get("f"), bytes);
}

// The system's read into two buffers and the one the table makes of two ReadAt calls: the same
// bytes in the same places and the same count, whether the file ends in the first buffer, in the
// second or after both, and an error of the first read as the system reports it.
TEST(ReadAtInTwo, TheSystemsOneReadAndTheOneMadeOfReadAtGiveTheSameBytes) {
  TempDir dir;
  const std::string bytes = "0123456789abcdefghijklmnopqrstuvwxyz";
  dir.Put("f", bytes);
  lexora::ForwardingFileOps composed;  // the table's own ReadAtInTwo, made of ReadAt calls
  // The file has 36 bytes. From offset 30 six are left: four fill the first buffer and two go into
  // the second. With sizes 40 and 8 the file ends inside the first buffer. The rows with a size of
  // 0 leave one buffer out, and offset 50 lies past the end, where the count is 0.
  const struct {
    size_t first, second;
    off_t offset;
  } cases[] = {{4, 8, 0}, {4, 8, 30}, {4, 100, 2}, {40, 8, 0}, {36, 0, 0}, {0, 5, 3}, {4, 8, 50}};
  const int fd = open(dir.File("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.second) + " at " +
                 std::to_string(c.offset));
    // Limits the start to the length of the text, since substr throws when it starts past the end.
    // Offset 50 becomes 36, and the expected text is empty.
    const size_t start = std::min(bytes.size(), static_cast<size_t>(c.offset));
    const std::string expected = bytes.substr(start, c.first + c.second);
    for (lexora::FileOps* ops :
         {&lexora::SystemFileOps(), static_cast<lexora::FileOps*>(&composed)}) {
      std::string first(c.first, '-'), second(c.second, '-');
      const ssize_t count =
          ops->ReadAtInTwo(fd, first.data(), c.first, second.data(), c.second, c.offset);
      ASSERT_EQ(count, static_cast<ssize_t>(expected.size()));
      // Joining the buffers gives one run of bytes only if the first is filled before the second
      // gets anything, so this checks the places as well as the content.
      EXPECT_EQ((first + second).substr(0, expected.size()), expected);
    }
  }
  close(fd);
  char piece[4];
  for (lexora::FileOps* ops :
       {&lexora::SystemFileOps(), static_cast<lexora::FileOps*>(&composed)}) {
    errno = 0;
    // The descriptor was closed above and nothing has been opened since, so its number is invalid
    // and both ways of reading must report EBADF.
    EXPECT_EQ(ops->ReadAtInTwo(fd, piece, 2, piece + 2, 2, 0), -1);
    EXPECT_EQ(errno, EBADF);
  }
}

TEST(ReadWholeFile, TellsWhatStandsAtThePath) {
  TempDir dir;
  dir.Put("file", "bytes");
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::string path;
    lexora::ReadStatus status;
    int error;
    std::string bytes;
  };
  // A path below a file counts as missing, like a name that does not exist, but error keeps the
  // system's own reason: ENOTDIR for the one, ENOENT for the other.
  const Case cases[] = {
      {dir / "file", lexora::ReadStatus::Ok, 0, "bytes"},
      {dir / "missing", lexora::ReadStatus::Missing, ENOENT, ""},
      {dir / "file/below", lexora::ReadStatus::Missing, ENOTDIR, ""},
      {dir / "folder", lexora::ReadStatus::IsFolder, EISDIR, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const lexora::FileContents contents = lexora::ReadWholeFile(c.path);
    EXPECT_EQ(contents.status, c.status);
    EXPECT_EQ(contents.error, c.error);
    EXPECT_EQ(contents.bytes, c.bytes);
  }
  FaultInjectingFileOps faults;
  ScopedFileOps use(faults);
  // Armed after the rows, which ran against the real system. A failed read gives no bytes, so a
  // caller cannot mistake part of a file for the whole.
  faults.Arm({.nth = 1, .error = EIO, .everyLater = false, .only = FileOp::Read});
  const lexora::FileContents failed = lexora::ReadWholeFile(dir / "file");
  EXPECT_EQ(failed.status, lexora::ReadStatus::Unreadable);
  EXPECT_EQ(failed.error, EIO);
  EXPECT_EQ(failed.bytes, "");
}

TEST(ReadWholeFile, RefusesWhatIsNoRegularFileWithoutReadingIt) {
  TempDir dir;
  // A plain open of a fifo for reading waits for a writer, and there is none here, so a reader
  // that did that would hang the test.
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  for (const std::string& path :
       std::vector<std::string>{"/dev/zero", "/dev/urandom", "/dev/null", dir.File("fifo")}) {
    SCOPED_TRACE(path);
    FaultInjectingFileOps recorder;
    ScopedFileOps use(recorder);
    const lexora::FileContents contents = lexora::ReadWholeFile(path);
    EXPECT_EQ(contents.status, lexora::ReadStatus::NotAFile);
    EXPECT_EQ(contents.error, EINVAL);
    EXPECT_EQ(contents.bytes, "");
    // The kind of file has to be settled before the first read: /dev/zero has no end, and
    // /dev/null would look like an empty file.
    EXPECT_EQ(std::count(recorder.Log().begin(), recorder.Log().end(), FileOp::Read), 0);
    EXPECT_EQ(lexora::ReadFailureMessage(path, contents), path + ": not a regular file");
  }
}

TEST(ReadWholeFile, HoldsAtMostTheLargestSizeItIsGiven) {
  TempDir dir;
  dir.Put("empty", "");
  dir.Put("ten", "0123456789");
  struct Case {
    const char* name;
    uint64_t largest;
    lexora::ReadStatus status;
  };
  // The limit is inclusive: ten bytes fit within 10 but not within 9, and an empty file fits
  // within 0.
  const Case cases[] = {
      {"ten", 10, lexora::ReadStatus::Ok},
      {"ten", 9, lexora::ReadStatus::TooLarge},
      {"ten", 0, lexora::ReadStatus::TooLarge},
      {"empty", 0, lexora::ReadStatus::Ok},
      {"ten", 1000, lexora::ReadStatus::Ok},
      {"ten", lexora::kAnyFileSize, lexora::ReadStatus::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.largest));
    const lexora::FileContents contents = lexora::ReadWholeFile(dir.File(c.name), c.largest);
    EXPECT_EQ(contents.status, c.status);
    // A file over the limit yields no bytes at all, not its first part.
    EXPECT_EQ(contents.bytes, c.status == lexora::ReadStatus::Ok ? dir.Get(c.name) : "");
    EXPECT_EQ(contents.error, c.status == lexora::ReadStatus::TooLarge ? EFBIG : 0);
  }
}

TEST(ReadWholeFile, AFileThatGrowsWhileReadIsCutShortPastTheLargestSize) {
  TempDir dir;
  dir.Put("small", "twelve bytes");
  // None of these sizes exceeds the limit of 1000, so the stated size gives no ground for refusal
  // and the reading has to find out. 0 and 12 are far below what is delivered, and 1000 is exactly
  // the limit.
  for (off_t stated : {off_t{0}, off_t{12}, off_t{999}, off_t{1000}}) {
    SCOPED_TRACE("stated size " + std::to_string(stated));
    StatedSize sized(stated);
    // The tables are stacked: the stated size comes from sized, the bytes from endless.
    EndlessReads endless(sized);
    ScopedFileOps use(endless);
    const lexora::FileContents contents = lexora::ReadWholeFile(dir.File("small"), 1000);
    EXPECT_EQ(contents.status, lexora::ReadStatus::TooLarge);
    EXPECT_EQ(contents.bytes, "");
    EXPECT_EQ(endless.delivered, 1001u) << "one byte past the limit tells, and no more is read";
  }
}

TEST(ReadWholeFile, AFileWhoseSizeIsTooLargeIsNotRead) {
  TempDir dir;
  dir.Put("small", "twelve bytes");
  // States 2^40 bytes for a file that holds twelve, against a limit of 2^20. Reading would find a
  // small file, so TooLarge can come from the stated size alone. The recorder has no fault armed
  // and serves for its log.
  StatedSize sized(off_t{1} << 40);
  FaultInjectingFileOps recorder(sized);
  ScopedFileOps use(recorder);
  const lexora::FileContents contents = lexora::ReadWholeFile(dir.File("small"), 1 << 20);
  EXPECT_EQ(contents.status, lexora::ReadStatus::TooLarge);
  EXPECT_EQ(std::count(recorder.Log().begin(), recorder.Log().end(), FileOp::Read), 0);
}

TEST(ListFolder, ListsTheNamesSortedBytewiseOrTheReasonItCannot) {
  TempDir dir;
  // Names alike in their first eight bytes and shorter ones too.
  for (const char* name : {"b", "B", "a.lng", ".hidden", "\xc3\xa9", "language.lng", "language",
                           "languag", "languageZ", "language\xc3\xa9"})
    dir.Put(name, "");
  std::filesystem::create_directory(dir / "sub");
  const lexora::FolderListing listing = lexora::ListFolder(dir.Folder());
  EXPECT_EQ(listing.error, 0);
  // Bytes compare as unsigned: "." comes before "B", capitals before small letters, and the name
  // starting with 0xC3 last. A name that is the beginning of another comes before it, so
  // "languag", "language", "language.lng".
  EXPECT_EQ(listing.names, (std::vector<AnsiString>{".hidden", "B", "a.lng", "b", "languag",
                                                    "language", "language.lng", "languageZ",
                                                    "language\xc3\xa9", "sub", "\xc3\xa9"}));
  EXPECT_EQ(listing.types.size(), listing.names.size());
  for (size_t i = 0; i < listing.names.size(); ++i) {
    // types[i] belongs to names[i], so sorting must move both together. The one folder, "sub",
    // lands between the files, where a type left behind would show.
    const unsigned char type = listing.names[i] == "sub" ? DT_DIR : DT_REG;
    // Some file systems tell no types.
    EXPECT_TRUE(listing.types[i] == type || listing.types[i] == DT_UNKNOWN) << listing.names[i];
  }
  const lexora::FolderListing missing = lexora::ListFolder(dir / "missing");
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_TRUE(missing.names.empty());
}

TEST(AbsoluteFilePath, PutsARelativePathAfterTheCurrentFolder) {
  const std::string here = std::filesystem::canonical(".").string();
  struct Case {
    std::string path, absolute;
  };
  // Leading "./" parts are dropped, but "../" stays as text, because folding it could name another
  // folder when a link is involved. An empty path stays empty rather than becoming the current
  // folder.
  const Case cases[] = {
      {"", ""},
      {"/etc/x.lng", "/etc/x.lng"},
      {"x.lng", here + "/x.lng"},
      {"./././x.lng", here + "/x.lng"},
      {"lang/x.lng", here + "/lang/x.lng"},
      {"../x.lng", here + "/../x.lng"},
  };
  for (const Case& c : cases) EXPECT_EQ(lexora::AbsoluteFilePath(c.path), c.absolute) << c.path;
}

TEST(CopyBytes, CopiesEveryLengthExactlyAndReturnsItsEnd) {
  std::string source;
  // Eighty different characters, so bytes taken from the wrong place show up.
  for (int i = 0; i < 80; ++i) source += static_cast<char>('!' + i);
  for (size_t n = 0; n <= 70; ++n) {
    std::string target(80, '.');
    char* end = lexora::CopyBytes(target.data() + 3, std::string_view(source).substr(5, n));
    EXPECT_EQ(end, target.data() + 3 + n) << n;
    // 3 dots, n bytes and 77 - n dots make up the 80 of the target. The dots on both sides reveal
    // a write before the start or past the end, for lengths from 0 to 70.
    EXPECT_EQ(target, std::string(3, '.') + source.substr(5, n) + std::string(77 - n, '.')) << n;
  }
}

}  // namespace

// The reader refuses in its constructor, before any Read, and with the same text that
// ReadFailureMessage makes for a whole read, so callers can change from one to the other without
// changing what users see.
TEST(FileReader, RefusesWhatAWholeReadRefusesWithItsMessage) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  for (const std::string& path : std::vector<std::string>{
           dir / "missing", dir.File("missing") + "/below", dir / "folder", "/dev/zero"}) {
    SCOPED_TRACE(path);
    const lexora::FileContents whole = lexora::ReadWholeFile(path);
    EXPECT_EQ(ThrownMessage<EInOutError>([&] { lexora::FileReader reader(path); }),
              lexora::ReadFailureMessage(path, whole));
  }
}

TEST(FileReader, ReadsTheFileInPiecesAndAgainAfterARewind) {
  TempDir dir;
  std::string bytes(100000, '\0');
  // The pattern repeats every 23 bytes, and 4096 leaves a remainder of 2 when divided by 23, so a
  // piece skipped or read twice breaks it.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  dir.Put("file", bytes);
  lexora::FileReader reader(dir / "file");
  // Read returns 0 at the end, which ends the loop. 100000 bytes come to 24 full pieces and a last
  // one of 1696.
  auto readAll = [&] {
    std::string read;
    char piece[4096];
    while (size_t n = reader.Read(piece, sizeof piece)) read.append(piece, n);
    return read;
  };
  EXPECT_EQ(readAll(), bytes);
  // The end is lasting: without a Rewind the reader gives nothing more.
  EXPECT_EQ(readAll(), "");
  reader.Rewind();
  EXPECT_EQ(readAll(), bytes);
}

TEST(FileReader, AFailedReadRaisesNamingThePathAndTheReason) {
  TempDir dir;
  dir.Put("file", std::string(10000, 'x'));
  lexora::FileReader reader(dir / "file");
  FaultInjectingFileOps faults;
  // Installed after the reader was opened, yet the fault below reaches it, so the reader uses the
  // table current at each read and not one kept from its construction.
  ScopedFileOps use(faults);
  char piece[4096];
  ASSERT_EQ(reader.Read(piece, sizeof piece), sizeof piece);
  // The reader reads with ReadAt, not with Read as ReadWholeFile does, so a fault for Read would
  // not strike here. 5904 of the 10000 bytes are still to come.
  faults.Arm({.nth = 1, .error = EIO, .everyLater = false, .only = FileOp::ReadAt});
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { reader.Read(piece, sizeof piece); }),
            dir / "file" + std::string(": ") + std::strerror(EIO));
}
