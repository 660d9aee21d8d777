// Saves killed at random moments, saves that leave temporaries behind, and two processes
// saving one file at once: the file on disk is always a whole version, never a torn one.
#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "Reliability.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"

namespace {

using namespace reliability;

// Temporaries of this file carry its name with a leading dot, then .tmp- and six characters, as in
// .big.lng.tmp-abc123.
constexpr char kName[] = "big.lng";

// Rewrites every value of the large file with `tag`'s text.
void SaveRetagged(const std::string& path, int keys, const std::string& tag) {
  // Every label is written, 100 to a section, so key 250 becomes Label250.Caption in Form2. Since
  // no old value survives, the result must equal LargeLanguageFile for the same tag byte for byte,
  // which the tests compare against.
  TIniFile ini(path);
  for (int i = 0; i < keys; ++i)
    ini.WriteString("Form" + std::to_string(i / 100), "Label" + std::to_string(i) + ".Caption",
                    tag + " text " + std::to_string(i));
  ini.WriteString("Language", "Language", tag);
  ini.UpdateFile();
}

// How long a whole save takes in a child, so that kills can be spread over it.
std::chrono::microseconds TimeOfOneSave(const std::string& path, int keys) {
  // The time includes starting and reaping the child, just as the kill delays do. The file is left
  // in its new version.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ExitedCleanly(Reap(Spawn([&] { SaveRetagged(path, keys, "new"); }))));
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

TEST(KilledSave, LeavesTheOldOrTheNewFileByteForByteAndTheNextSaveClearsLeftovers) {
  const int keys = 20000;
  const int rounds = EnvCount("LEXORA_KILL_ROUNDS", 300);
  const std::string oldContent = LargeLanguageFile(keys, "old");
  const std::string newContent = LargeLanguageFile(keys, "new");
  TempDir folder;
  const std::string path = folder.File(kName);
  WriteWholeFile(path, oldContent);
  const auto saveTime = TimeOfOneSave(path, keys);
  ASSERT_EQ(ReadWholeFile(path), newContent);

  // The fixed seed repeats the same random sequence on each run, though where a kill lands still
  // depends on timing.
  std::mt19937 random(12345);
  // Delays reach a quarter beyond the measured time: a save of 40000 microseconds gives 0 to
  // 50000, so some kills come before the rename and some after the save is done.
  std::uniform_int_distribution<long> delay(0, saveTime.count() * 5 / 4);
  int torn = 0, killedMidway = 0;
  for (int round = 0; round < rounds; ++round) {
    WriteWholeFile(path, oldContent);
    const pid_t child = Spawn([&] { SaveRetagged(path, keys, "new"); });
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    // A child that has already finished keeps its process id until Reap, so this signal cannot hit
    // another process.
    kill(child, SIGKILL);
    const int status = Reap(child);
    const std::string onDisk = ReadWholeFile(path);
    if (onDisk != oldContent && onDisk != newContent) ++torn;
    // Counts only children that died from the signal with the old version still in place. Without
    // any of these the check for torn files would prove little.
    if (WIFSIGNALED(status) && onDisk == oldContent) ++killedMidway;
  }
  EXPECT_EQ(torn, 0);
  EXPECT_GT(killedMidway, 0) << "no kill landed before the rename";
  RecordProperty("kills", rounds);
  RecordProperty("killed_before_rename", killedMidway);

  // Made to look old first, because a save leaves young temporaries alone: they may belong to a
  // save still under way.
  for (const auto& leftover : TemporariesOf(folder, kName)) Age(folder.File(leftover), 120);
  SaveRetagged(path, keys, "final");
  EXPECT_EQ(ReadWholeFile(path), LargeLanguageFile(keys, "final"));
  EXPECT_EQ(TemporariesOf(folder, kName), std::vector<std::string>{});
}

TEST(StaleTemporaries, GoWithTheNextSaveUnlessTheyBelongToAnotherFileOrALiveSave) {
  TempDir folder;
  const std::string path = folder.File(kName);
  WriteWholeFile(path, "[S]\nk=1\n");
  const std::vector<std::string> stale = {".big.lng.tmp-abc123", ".big.lng.tmp-ZZZZZZ"};
  // Each name misses the pattern in one way: a suffix of five characters, one of eight, another
  // file's name, and no leading dot.
  const std::vector<std::string> kept = {".big.lng.tmp-short", ".big.lng.tmp-toolong7",
                                         ".other.lng.tmp-abc123", "big.lng.tmp-abc123"};
  for (const auto& name : stale) WriteWholeFile(folder.File(name), "leftover");
  for (const auto& name : kept) WriteWholeFile(folder.File(name), "not ours");
  const std::string live = ".big.lng.tmp-live01";
  WriteWholeFile(folder.File(live), "being written");
  // Just created by a save that has not locked it yet.
  const std::string young = ".big.lng.tmp-young1";
  WriteWholeFile(folder.File(young), "");
  for (const auto& name : stale) Age(folder.File(name), 120);
  for (const auto& name : kept) Age(folder.File(name), 120);
  Age(folder.File(live), 120);
  // The live file is as old as the stale ones, so only this lock protects it. The lock lasts until
  // held is closed, hence the close at the very end.
  const int held = open(folder.File(live).c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  {
    TIniFile ini(path);
    ini.WriteString("S", "k", "2");
    ini.UpdateFile();
  }
  EXPECT_EQ(ReadWholeFile(path), "[S]\nk=2\n");
  EXPECT_EQ(TemporariesOf(folder, kName), (std::vector<std::string>{live, kept[0], kept[1], young}))
      << "only old, unlocked leftovers of exactly this file's pattern go";
  for (const auto& name : kept) EXPECT_EQ(ReadWholeFile(folder.File(name)), "not ours");
  close(held);
}

TEST(ConcurrentSaves, NeverTearTheFileAndTheLastRenameWins) {
  const int keys = 5000;
  const int rounds = EnvCount("LEXORA_CONCURRENT_ROUNDS", 20);
  TempDir folder;
  const std::string path = folder.File(kName);
  const std::string versions[] = {LargeLanguageFile(keys, "first"),
                                  LargeLanguageFile(keys, "second")};
  int failedSaves = 0;
  for (int round = 0; round < rounds; ++round) {
    WriteWholeFile(path, LargeLanguageFile(keys, "old"));
    const pid_t a = Spawn([&] { SaveRetagged(path, keys, "first"); });
    const pid_t b = Spawn([&] { SaveRetagged(path, keys, "second"); });
    // Each save that did not exit cleanly adds one, and both children are reaped before the file
    // is read.
    failedSaves += !ExitedCleanly(Reap(a)) + !ExitedCleanly(Reap(b));
    const std::string onDisk = ReadWholeFile(path);
    // Both children rewrite every value, so whichever finishes last leaves purely its own version,
    // even if it started from the other's.
    EXPECT_TRUE(onDisk == versions[0] || onDisk == versions[1]) << "round " << round;
    EXPECT_EQ(TemporariesOf(folder, kName), std::vector<std::string>{});
  }
  EXPECT_EQ(failedSaves, 0);
}

}  // namespace

// A child that opens the file and writes to it at once, then saves only when told to.
class HeldSave {
 public:
  // Returns only after the child has opened the file and made its write, which is still unsaved.
  // Both pipes have to exist before Spawn so that parent and child share them: ready_ carries the
  // child's signal, go_ the permission to save.
  explicit HeldSave(const std::string& path) {
    if (pipe(ready_) != 0 || pipe(go_) != 0) throw std::runtime_error("pipe failed");
    child_ = Spawn([&] {
      TIniFile ini(path);
      ini.WriteString("S", "held", "1");
      char byte = 0;
      if (write(ready_[1], &byte, 1) != 1 || read(go_[0], &byte, 1) != 1) throw 1;
      ini.UpdateFile();
    });
    char byte = 0;
    if (read(ready_[0], &byte, 1) != 1) throw std::runtime_error("the child did not start");
  }
  ~HeldSave() {
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) close(fd);
  }
  // Lets the child save; whether it saved.
  bool Finish() {
    const char byte = 0;
    // The child is reaped only if the byte went out, as it would otherwise wait for it forever.
    // Call this once, since it collects the child.
    return write(go_[1], &byte, 1) == 1 && ExitedCleanly(Reap(child_));
  }

 private:
  int ready_[2], go_[2];
  pid_t child_;
};

TEST(ConcurrentSaves, ALaterSaveAppliesItsWritesToWhatAnEarlierOneSaved) {
  TempDir folder;
  const std::string path = folder.File(kName);
  WriteWholeFile(path, "[S]\nk=old\n");
  // The child has opened the file while it holds only k=old, before the other save below.
  HeldSave held(path);
  {
    TIniFile other(path);
    other.WriteString("S", "other", "2");
    other.UpdateFile();
  }
  EXPECT_EQ(ReadWholeFile(path), "[S]\nk=old\nother=2\n");
  ASSERT_TRUE(held.Finish());
  // Here other=2 survives and stands before held=1, so the late save applied its write to the file
  // as it is now and not to what it read on opening.
  EXPECT_EQ(ReadWholeFile(path), "[S]\nk=old\nother=2\nheld=1\n");
}

TEST(ConcurrentSaves, ASaveThatOpensAfterAnotherRenamedKeepsItsWrites) {
  TempDir folder;
  const std::string path = folder.File(kName);
  WriteWholeFile(path, "[S]\nk=old\n");
  {
    TIniFile first(path);
    first.WriteString("S", "other", "2");
    first.UpdateFile();
  }
  // The counterpart of the test above: the child opens only after the first save is complete, and
  // the outcome has to be the same.
  HeldSave held(path);
  ASSERT_TRUE(held.Finish());
  EXPECT_EQ(ReadWholeFile(path), "[S]\nk=old\nother=2\nheld=1\n");
}

namespace {

// The system's operations without syncs to the disk: a round of saves then costs what the race
// between them needs, not what the disk needs.
class WithoutSyncs final : public lexora::ForwardingFileOps {
 public:
  int Fsync(int) override { return 0; }
};

// Whether the child ended within `seconds`; kills it when it did not.
bool EndsWithin(pid_t child, int seconds, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(child, SIGKILL);
  Reap(child);
  return false;
}

// A child that saves its own key to the file once a round, in as many rounds as the test runs:
// at each round it reads the file and writes its key, tells it is ready, and saves once let go
// through `go`, a pipe that one write lets go every saver at the same moment.
class SaverOfItsOwnKey {
 public:
  SaverOfItsOwnKey(const std::string& path, const std::string& key, int go) {
    if (pipe(commands_) != 0 || pipe(answers_) != 0) throw std::runtime_error("pipe failed");
    child_ = Spawn([&] {
      WithoutSyncs ops;
      lexora::ScopedFileOps use(ops);
      char command = 0;
      while (read(commands_[0], &command, 1) == 1 && command == 'r') {
        bool saved = false;
        {
          TIniFile ini(path);
          if (ini.ReadString("S", "base", "") != "1") throw 1;
          ini.WriteString("S", key, "1");
          Answer('k');
          if (read(go, &command, 1) != 1) throw 1;
          try {
            ini.UpdateFile();
            saved = true;
          } catch (const EInOutError&) {
          }
        }
        Answer(saved ? 's' : 'f');
      }
    });
  }
  ~SaverOfItsOwnKey() {
    const char quit = 'q';
    int status = 0;
    if (write(commands_[1], &quit, 1) != 1 || !EndsWithin(child_, 10, status))
      kill(child_, SIGKILL);
    for (int fd : {commands_[0], commands_[1], answers_[0], answers_[1]}) close(fd);
  }
  // Starts a round: the child reads the file and writes its key.
  void Read() {
    const char round = 'r';
    if (write(commands_[1], &round, 1) != 1) throw std::runtime_error("the child is gone");
  }
  // The child's next answer: 'k' once written, then 's' saved or 'f' failed.
  char Answer() {
    char answer = 0;
    if (read(answers_[0], &answer, 1) != 1) throw std::runtime_error("the child is gone");
    return answer;
  }

 private:
  void Answer(char answer) {
    if (write(answers_[1], &answer, 1) != 1) throw 1;
  }

  int commands_[2], answers_[2];
  pid_t child_;
};

// Both saves reported success, yet in most rounds one key was missing: each save looked at the
// file, found it as it had read it, and renamed its own version over the other's.
TEST(ConcurrentSaves, TwoProcessesSavingTheirOwnKeysAtOnceKeepBothInEveryRound) {
  const int rounds = EnvCount("LEXORA_CONCURRENT_KEY_ROUNDS", 1000);
  TempDir folder;
  const std::string path = folder.File(kName);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  int lost = 0, failedSaves = 0;
  {
    SaverOfItsOwnKey a(path, "a", go[0]);
    SaverOfItsOwnKey b(path, "b", go[0]);
    for (int round = 0; round < rounds; ++round) {
      WriteWholeFile(path, "[S]\nbase=1\n");
      a.Read();
      b.Read();
      ASSERT_EQ(a.Answer(), 'k');
      ASSERT_EQ(b.Answer(), 'k');
      ASSERT_EQ(write(go[1], "gg", 2), 2);
      failedSaves += (a.Answer() != 's') + (b.Answer() != 's');
      const std::string onDisk = ReadWholeFile(path);
      if (onDisk != "[S]\nbase=1\na=1\nb=1\n" && onDisk != "[S]\nbase=1\nb=1\na=1\n") {
        if (lost++ < 3) ADD_FAILURE() << "round " << round << ": " << onDisk;
      }
    }
  }
  close(go[0]);
  close(go[1]);
  EXPECT_EQ(lost, 0) << "of " << rounds << " rounds";
  EXPECT_EQ(failedSaves, 0);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{kName});
}

// The system's operations, except that a save's rename tells the test it has come that far and
// then waits for ever, holding the lock of the file's saves.
class StopAtRename final : public lexora::ForwardingFileOps {
 public:
  explicit StopAtRename(int tell) : tell_(tell) {}
  int Rename(const char*, const char*) override {
    const char byte = 0;
    if (write(tell_, &byte, 1) != 1) _exit(3);
    for (;;) pause();
  }

 private:
  int tell_;
};

TEST(ConcurrentSaves, ASaveAfterTheLockHolderIsKilledGoesOnAtOnceAndRemovesTheLockFile) {
  TempDir folder;
  const std::string path = folder.File(kName);
  WriteWholeFile(path, "[S]\nbase=1\n");
  int stopped[2];
  ASSERT_EQ(pipe(stopped), 0);
  const pid_t holder = Spawn([&] {
    StopAtRename ops(stopped[1]);
    lexora::ScopedFileOps use(ops);
    TIniFile ini(path);
    ini.WriteString("S", "killed", "1");
    ini.UpdateFile();
  });
  char byte = 0;
  ASSERT_EQ(read(stopped[0], &byte, 1), 1);
  const std::string lockPath = lexora::SaveLockPath(path);
  const int probe = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  const bool held = probe >= 0 && flock(probe, LOCK_EX | LOCK_NB) != 0;
  if (probe >= 0) close(probe);
  kill(holder, SIGKILL);
  Reap(holder);
  close(stopped[0]);
  close(stopped[1]);
  EXPECT_TRUE(held) << "no lock held while a save runs";
  ASSERT_TRUE(std::filesystem::exists(lockPath)) << "the killed save left no lock file";

  const pid_t next = Spawn([&] {
    TIniFile ini(path);
    ini.WriteString("S", "next", "1");
    ini.UpdateFile();
  });
  int status = 0;
  ASSERT_TRUE(EndsWithin(next, 10, status)) << "the next save waits for a killed holder";
  EXPECT_TRUE(ExitedCleanly(status));
  EXPECT_EQ(ReadWholeFile(path), "[S]\nbase=1\nnext=1\n");
  EXPECT_FALSE(std::filesystem::exists(lockPath));
}

}  // namespace
