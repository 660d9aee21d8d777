// Saves under injected faults: the Nth file operation of a save fails, for N = 1, 2, ... until
// the save no longer reaches N, once alone and once with every later operation failing too.
#include <cstring>
#include <filesystem>
#include <memory>

#include "QLexora.h"
#include "Reliability.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

namespace {

using reliability::Age;
using reliability::TemporariesOf;

constexpr char kName[] = "app.lng";
// The caption differs from the one both savers write and Button1 is missing, so a finished save
// can be told from an untouched file.
const std::string kOldContent =
    "[Language]\nLanguage=Old\n; kept as it is\n[Form1]\nForm1.Caption=Old title\n";

// One way of saving a language file, the one under test.
using Save = void (*)(const std::string& path);

void SaveThroughIniFile(const std::string& path) {
  TIniFile ini(path);
  ini.WriteString("Form1", "Form1.Caption", "New title");
  ini.WriteString("Form1", "Button1.Caption", "New\nbutton");
  ini.UpdateFile();
}

void SaveThroughComponent(const std::string& path) {
  // Application owns the form as well, but deleting a component takes it off its owner's list, so
  // it is freed once. Each save thus starts with a new Form1, even after one that raised.
  std::unique_ptr<TForm> form(new TForm(Application));
  form->SetName("Form1");
  form->SetCaption("New title");
  auto* button = new TButton(form.get());
  button->SetName("Button1");
  button->SetCaption("New\nbutton");
  TQLexora lexora(nullptr);
  lexora.SaveToIni(path);
}

struct Outcome {
  bool raised = false;
  std::string message;
  // Operations made to fail; 0 means the save ended before it reached the chosen one.
  long failures = 0;
  bool failedUnlink = false;
};

// Catches only EInOutError, so an exception of another type leaves this function and fails the
// test.
Outcome SaveUnderFault(Save save, const std::string& path, const lexora::FileFault& fault) {
  lexora::FaultInjectingFileOps faults;
  // Declared after `faults`, so it is destroyed first and never outlives the object it refers to.
  lexora::ScopedFileOps scope(faults);
  faults.Arm(fault);
  Outcome outcome;
  try {
    save(path);
  } catch (const EInOutError& error) {
    outcome.raised = true;
    outcome.message = error.Message();
  }
  outcome.failures = faults.Failures();
  const auto& log = faults.Log();
  // `nth` counts from 1 and the log from 0. For nth = 3 a single fault looks at log[2] alone, a
  // lasting one at log[2] and everything after it. A log shorter than nth runs no pass.
  for (size_t i = static_cast<size_t>(fault.nth) - 1; i < log.size(); ++i) {
    outcome.failedUnlink |= log[i] == lexora::FileOp::Unlink;
    if (!fault.everyLater) break;
  }
  return outcome;
}

// What a save without faults writes.
std::string CleanResult(Save save) {
  TempDir folder;
  WriteWholeFile(folder.File(kName), kOldContent);
  save(folder.File(kName));
  return ReadWholeFile(folder.File(kName));
}

struct FaultCase {
  const char* saver;
  Save save;
  int error;
  bool everyLater;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.saver << " " << std::strerror(c.error) << (c.everyLater ? " from then on" : " once");
}

class SaveUnderInjectedFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SaveUnderInjectedFaults, EitherSucceedsCompletelyOrRaisesAndLeavesTheOldFile) {
  const FaultCase& c = GetParam();
  const std::string expected = CleanResult(c.save);
  ASSERT_NE(expected, kOldContent);
  long injected = 0;
  for (long nth = 1;; ++nth) {
    SCOPED_TRACE("operation " + std::to_string(nth));
    TempDir folder;
    const std::string path = folder.File(kName);
    WriteWholeFile(path, kOldContent);
    const Outcome outcome = SaveUnderFault(c.save, path, {nth, c.error, c.everyLater, {}});
    if (outcome.failures == 0) {
      EXPECT_FALSE(outcome.raised) << outcome.message;
      break;
    }
    ++injected;
    if (outcome.raised) {
      EXPECT_EQ(outcome.message, path + ": " + std::strerror(c.error));
      EXPECT_EQ(ReadWholeFile(path), kOldContent);
    } else {
      EXPECT_EQ(ReadWholeFile(path), expected);
    }
    if (c.error == EINTR) {
      EXPECT_FALSE(outcome.raised) << outcome.message;
    }
    // No file a save leaves behind is taken for a language file by a search for "*.lng".
    for (const std::string& name : folder.Names()) {
      EXPECT_EQ(MatchesMask(name, "*.lng"), name == kName) << name;
    }
    const bool lockLeft = std::filesystem::exists(lexora::SaveLockPath(path));
    if (outcome.failedUnlink || lockLeft) {
      // A leftover whose removal failed goes with the next save (a temporary once it is old
      // enough); so does a lock file left by a failure of the lock's own calls.
      for (const auto& leftover : TemporariesOf(folder, kName)) Age(folder.File(leftover), 120);
      WriteWholeFile(path, kOldContent);  // so that the next save has something to write
      c.save(path);
      EXPECT_EQ(ReadWholeFile(path), expected);
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{kName});
  }
  EXPECT_GT(injected, 10);
  RecordProperty("faults_injected", static_cast<int>(injected));
}

// Gives 2 savers x (5 errors x 2 - 1) = 18 cases. A lasting EINTR is left out because code that
// repeats interrupted calls would never finish.
std::vector<FaultCase> AllCases() {
  std::vector<FaultCase> cases;
  const std::pair<const char*, Save> savers[] = {{"IniFile", SaveThroughIniFile},
                                                 {"SaveToIni", SaveThroughComponent}};
  for (const auto& [name, save] : savers)
    for (int error : {EIO, ENOSPC, EACCES, EROFS, EINTR})
      for (bool everyLater : {false, true})
        if (!(error == EINTR && everyLater)) cases.push_back({name, save, error, everyLater});
  return cases;
}

// EINTR is the fallback, so an error added to AllCases needs a branch here or its name would clash
// with EINTR's.
std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  const FaultCase& c = info.param;
  const char* error = c.error == EIO      ? "EIO"
                      : c.error == ENOSPC ? "ENOSPC"
                      : c.error == EACCES ? "EACCES"
                      : c.error == EROFS  ? "EROFS"
                                          : "EINTR";
  return std::string(c.saver) + "_" + error + (c.everyLater ? "_FromThenOn" : "_Once");
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, SaveUnderInjectedFaults, ::testing::ValuesIn(AllCases()),
                         CaseName);

// The loop above accepts a save that ignores a failed sync, since the content comes out right.
// Here the save has to raise.
TEST(SaveUnderInjectedFaults, AFailedSyncOfTheNewContentFailsTheSave) {
  TempDir folder;
  const std::string path = folder.File(kName);
  WriteWholeFile(path, kOldContent);
  const Outcome outcome =
      SaveUnderFault(SaveThroughIniFile, path, {1, EIO, false, lexora::FileOp::Fsync});
  EXPECT_TRUE(outcome.raised);
  EXPECT_EQ(ReadWholeFile(path), kOldContent);
}

}  // namespace
