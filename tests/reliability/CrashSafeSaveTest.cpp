// Saves killed at random moments, saves that leave temporaries behind, and two processes
// saving one file at once: the file on disk is always a whole version, never a torn one.
#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <random>
#include <thread>

#include "Reliability.h"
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
