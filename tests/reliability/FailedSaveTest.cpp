// A save that raised leaves the file as it was for good: no later flush of another object open on
// the same file, such as the component's open language file, writes what that save held.
#include <memory>
#include <string>

#include "QLexora.h"
#include "Reliability.h"
#include "Savers.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"

namespace {

using reliability::AllSavers;
using reliability::NamedSaver;

constexpr char kName[] = "app.lng";
const std::string kOldContent = "[Language]\nLanguage=Old\n[Form1]\nButton1.Caption=Old\n";

// The folder cannot be written to, whoever the process runs as: no temporary file can be made.
lexora::FileFault UnwritableFolder() {
  return {.error = EACCES, .everyLater = true, .only = lexora::FileOp::MakeTemp};
}

// Runs `save` on `path` while the folder is unwritable; whether it raised EInOutError.
bool SaveIntoUnwritableFolder(const NamedSaver& saver, const std::string& path) {
  lexora::FaultInjectingFileOps faults;
  lexora::ScopedFileOps scope(faults);
  faults.Arm(UnwritableFolder());
  try {
    saver.save(path);
  } catch (const EInOutError&) {
    return true;
  }
  return false;
}

struct HolderCase {
  const char* holder;
  bool designing;  // the component is on a form being designed
};

struct FailedSaveCase {
  NamedSaver saver;
  HolderCase holder;
};

void PrintTo(const FailedSaveCase& c, std::ostream* out) {
  *out << c.saver.name << " while " << c.holder.holder << " has the file open";
}

class FailedSave : public ::testing::TestWithParam<FailedSaveCase> {};

TEST_P(FailedSave, NeverReachesTheFileThroughAnotherObjectOpenOnIt) {
  const FailedSaveCase& c = GetParam();
  TempDir folder;
  const std::string path = folder.File(kName);
  WriteWholeFile(path, kOldContent);
  WriteWholeFile(folder.File("other.lng"), "[Language]\nLanguage=Other\n");
  auto holder = std::make_unique<TQLexora>(nullptr);
  holder->SetDesigning(c.holder.designing);
  holder->SetDirectory(folder.Folder());
  holder->SetLanguage(kName);
  ASSERT_EQ(holder->Message("Hello"), "Hello");
  auto reader = std::make_unique<TIniFile>(path);
  ASSERT_EQ(reader->ReadString("Language", "Language", ""), "Old");

  ASSERT_TRUE(SaveIntoUnwritableFolder(c.saver, path));
  EXPECT_EQ(ReadWholeFile(path), kOldContent);
  // What the process reads is what the file holds.
  EXPECT_EQ(reader->ReadString("Form1", "Button1.Caption", ""), "Old");

  holder->SetLanguage("other.lng");
  EXPECT_EQ(ReadWholeFile(path), kOldContent);
  reader.reset();
  holder.reset();
  EXPECT_EQ(ReadWholeFile(path), kOldContent);

  c.saver.save(path);
  EXPECT_NE(ReadWholeFile(path).find(reliability::kSavedLine), std::string::npos);
}

std::vector<FailedSaveCase> AllFailedSaveCases() {
  const HolderCase holders[] = {{"a running component", false}, {"a designed component", true}};
  std::vector<FailedSaveCase> cases;
  for (const NamedSaver& saver : AllSavers())
    for (const HolderCase& holder : holders) cases.push_back({saver, holder});
  return cases;
}

std::string FailedSaveName(const ::testing::TestParamInfo<FailedSaveCase>& info) {
  return reliability::IdentifierOf(std::string(info.param.saver.name) + " " +
                                   info.param.holder.holder);
}

INSTANTIATE_TEST_SUITE_P(EverySaver, FailedSave, ::testing::ValuesIn(AllFailedSaveCases()),
                         FailedSaveName);

}  // namespace
