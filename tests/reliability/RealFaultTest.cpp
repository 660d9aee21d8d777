// Saves that fail for real rather than through the file seam: a file-size limit reached part
// way through the write, a read-only mount, a folder or an old file that the saving user may
// not write, a folder in the way and a missing parent folder. Each save runs in a child process
// that alone gets the limit, the mount or the lesser user; the parent checks what the child was
// told and that the folder is exactly as it was. Then saves that succeed through symbolic links.
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "Reliability.h"
#include "Savers.h"

namespace {

namespace fs = std::filesystem;
using namespace reliability;

// What the child process is put under before it saves.
enum class Setting { AsIs, FileSizeLimit, ReadOnlyMount, LesserUser };

constexpr uid_t kNobody = 65534;
constexpr rlim_t kFileSizeLimit = 64 * 1024;
constexpr int kUnavailable = 77;

bool WriteTo(const char* file, const std::string& text) {
  const int fd = open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// A mount namespace of the child's own: directly when privileged, else inside a user namespace
// that maps the child's user to itself.
bool EnterOwnMountNamespace() {
  if (unshare(CLONE_NEWNS) == 0) return true;
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  return WriteTo("/proc/self/setgroups", "deny") &&
         WriteTo("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         WriteTo("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

bool MountReadOnly(const std::string& folder) {
  return EnterOwnMountNamespace() &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// Writes past the limit fail with EFBIG instead of raising SIGXFSZ.
bool LimitFileSize() {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{kFileSizeLimit, kFileSizeLimit};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// A privileged process runs on as "nobody", to whom mode bits apply.
bool BecomeLesserUser() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

bool Apply(Setting setting, const std::string& folder) {
  switch (setting) {
    case Setting::AsIs:
      return true;
    case Setting::FileSizeLimit:
      return LimitFileSize();
    case Setting::ReadOnlyMount:
      return MountReadOnly(folder);
    case Setting::LesserUser:
      return BecomeLesserUser();
  }
  return false;
}

struct ChildOutcome {
  int exitCode = -1;  // 0 saved, 1 EInOutError, 2 another exception, kUnavailable
  std::string message;
};

[[noreturn]] void Report(int pipe, int code, const std::string& message) {
  if (write(pipe, message.data(), message.size()) < 0) code = 3;
  _exit(code);
}

ChildOutcome SaveInChild(Saver save, const std::string& path, Setting setting,
                         const std::string& folder) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    if (!Apply(setting, folder)) Report(ends[1], kUnavailable, std::strerror(errno));
    try {
      save(path);
    } catch (const EInOutError& error) {
      Report(ends[1], 1, error.Message());
    } catch (const std::exception& error) {
      Report(ends[1], 2, error.what());
    }
    Report(ends[1], 0, "");
  }
  close(ends[1]);
  ChildOutcome outcome;
  char buffer[512];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
    outcome.message.append(buffer, n);
  close(ends[0]);
  const int status = Reap(child);
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// Every entry under a folder: its kind, mode bits and content (a link's target).
using Snapshot = std::map<std::string, std::string>;

Snapshot SnapshotOf(const fs::path& folder) {
  Snapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat info;
    lstat(entry.path().c_str(), &info);
    std::string state = std::to_string(info.st_mode) + ":";
    if (entry.is_symlink())
      state += fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      state += ReadWholeFile(entry.path());
    snapshot[fs::relative(entry.path(), folder).string()] = state;
  }
  return snapshot;
}

// Gives the language folder and everything in it to the lesser user, when there is one.
void HandToLesserUser(const fs::path& folder) {
  if (geteuid() != 0) return;
  ASSERT_EQ(lchown(folder.c_str(), kNobody, kNobody), 0);
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
}

// The language folder "lang" of a test, with "app.lng" in it unless a case says otherwise.
struct Layout {
  TempDir root;
  fs::path lang = root.Path() / "lang";
  std::string oldFile = (lang / "app.lng").string();

  Layout() {
    fs::permissions(root.Path(), fs::perms(0755));
    fs::create_directory(lang);
  }
  ~Layout() {
    // Gives back the write bits a case took away, so the folder can be removed.
    std::error_code ignored;
    fs::permissions(lang, fs::perms::owner_all, fs::perm_options::add, ignored);
  }
};

struct RealFault {
  const char* what;
  Setting setting;
  int error;
  // Fills the folder; the path to save to.
  std::string (*prepare)(Layout&);
};

std::string LargeOldFile(Layout& layout) {
  WriteWholeFile(layout.oldFile, LargeLanguageFile(20000, "old"));
  return layout.oldFile;
}

std::string SmallOldFile(Layout& layout) {
  WriteWholeFile(layout.oldFile, "[Language]\nLanguage=Old\n[Form1]\nButton1.Caption=Old\n");
  return layout.oldFile;
}

std::string FolderReadOnlyByMode(Layout& layout) {
  SmallOldFile(layout);
  HandToLesserUser(layout.lang);
  fs::permissions(layout.lang, fs::perms(0555));
  return layout.oldFile;
}

std::string OldFileReadOnlyByMode(Layout& layout) {
  SmallOldFile(layout);
  fs::permissions(layout.oldFile, fs::perms(0444));
  HandToLesserUser(layout.lang);
  return layout.oldFile;
}

std::string FolderInTheWay(Layout& layout) {
  fs::create_directory(layout.oldFile);
  WriteWholeFile(layout.oldFile + "/inside.txt", "untouched");
  return layout.oldFile;
}

std::string MissingParentFolder(Layout& layout) {
  return (layout.lang / "missing" / "app.lng").string();
}

const RealFault kRealFaults[] = {
    {"file-size limit reached part way through", Setting::FileSizeLimit, EFBIG, LargeOldFile},
    {"folder on a read-only mount", Setting::ReadOnlyMount, EROFS, SmallOldFile},
    {"folder read-only by its mode", Setting::LesserUser, EACCES, FolderReadOnlyByMode},
    {"old file read-only by its mode", Setting::LesserUser, EACCES, OldFileReadOnlyByMode},
    {"target path is a folder", Setting::AsIs, EISDIR, FolderInTheWay},
    {"parent folder missing", Setting::AsIs, ENOENT, MissingParentFolder},
};

struct RealFaultCase {
  NamedSaver saver;
  RealFault fault;
};

void PrintTo(const RealFaultCase& c, std::ostream* out) {
  *out << c.saver.name << ", " << c.fault.what;
}

class RealFaults : public ::testing::TestWithParam<RealFaultCase> {};

TEST_P(RealFaults, RaiseNamingThePathAndReasonAndLeaveTheFolderAsItWas) {
  const RealFaultCase& c = GetParam();
  Layout layout;
  const std::string path = c.fault.prepare(layout);
  const Snapshot before = SnapshotOf(layout.root.Path());
  const ChildOutcome outcome =
      SaveInChild(c.saver.save, path, c.fault.setting, layout.lang.string());
  if (outcome.exitCode == kUnavailable)
    GTEST_SKIP() << "this machine allows no " << c.fault.what << ": " << outcome.message;
  EXPECT_EQ(outcome.exitCode, 1) << "not an EInOutError: " << outcome.message;
  EXPECT_EQ(outcome.message, path + ": " + std::strerror(c.fault.error));
  EXPECT_EQ(SnapshotOf(layout.root.Path()), before) << "the old file changed or a file was left";
}

std::vector<RealFaultCase> AllRealFaultCases() {
  std::vector<RealFaultCase> cases;
  for (const NamedSaver& saver : AllSavers())
    for (const RealFault& fault : kRealFaults) cases.push_back({saver, fault});
  return cases;
}

std::string RealFaultName(const ::testing::TestParamInfo<RealFaultCase>& info) {
  return IdentifierOf(std::string(info.param.saver.name) + " " + info.param.fault.what);
}

INSTANTIATE_TEST_SUITE_P(EverySaver, RealFaults, ::testing::ValuesIn(AllRealFaultCases()),
                         RealFaultName);

// ---------------------------------------------------------------------------------------------
// Symbolic links

struct LinkCase {
  const char* what;
  const char* link;              // in "lang", to "real/app.lng" through any further links
  std::vector<const char*> via;  // further links in "lang": name and target, in pairs
  bool targetExists;
};

const LinkCase kLinkCases[] = {
    {"link to a file in another folder", "../real/app.lng", {}, true},
    {"link to a link", "hop.lng", {"hop.lng", "../real/app.lng"}, true},
    {"dangling link", "../real/app.lng", {}, false},
};

class LinkedLanguageFile : public ::testing::TestWithParam<NamedSaver> {};

TEST_P(LinkedLanguageFile, SaveReplacesTheTargetKeepsTheLinksAndTheTargetsMode) {
  for (const LinkCase& c : kLinkCases) {
    SCOPED_TRACE(c.what);
    Layout layout;
    const fs::path real = layout.root.Path() / "real";
    fs::create_directory(real);
    const fs::path target = real / "app.lng";
    if (c.targetExists) {
      WriteWholeFile(target, "[Language]\nLanguage=Linked\n; a translator's note\n");
      fs::permissions(target, fs::perms(0640));
    }
    for (size_t i = 0; i + 1 < c.via.size(); i += 2)
      fs::create_symlink(c.via[i + 1], layout.lang / c.via[i]);
    fs::create_symlink(c.link, layout.oldFile);

    GetParam().save(layout.oldFile);

    EXPECT_EQ(fs::read_symlink(layout.oldFile), c.link);
    for (size_t i = 0; i + 1 < c.via.size(); i += 2)
      EXPECT_EQ(fs::read_symlink(layout.lang / c.via[i]), c.via[i + 1]);
    const std::string saved = ReadWholeFile(target);
    EXPECT_NE(saved.find(kSavedLine), std::string::npos) << saved;
    if (c.targetExists) {
      EXPECT_NE(saved.find("; a translator's note\n"), std::string::npos) << saved;
      EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    }
    EXPECT_EQ(fs::directory_iterator(real)->path(), target) << "one file in the target's folder";
    EXPECT_EQ(std::distance(fs::directory_iterator(real), fs::directory_iterator()), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(EverySaver, LinkedLanguageFile, ::testing::ValuesIn(AllSavers()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
