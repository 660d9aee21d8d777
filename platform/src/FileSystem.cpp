#include "vcl/FileSystem.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>

#include "vcl/SysUtils.h"

namespace lexora {

// ---------------------------------------------------------------------------------------------
// The system's table

ssize_t FileOps::ReadAtInTwo(int fd, void* first, size_t firstSize, void* second, size_t secondSize,
                             off_t offset) {
  const ssize_t head = ReadAt(fd, first, firstSize, offset);
  if (head < 0 || static_cast<size_t>(head) < firstSize || secondSize == 0) return head;
  const ssize_t tail = ReadAt(fd, second, secondSize, offset + static_cast<off_t>(firstSize));
  return tail < 0 ? head : head + tail;  // as preadv reports a transfer cut short
}

namespace {

AnsiString RandomSuffix() {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  AnsiString suffix(6, ' ');
  for (char& c : suffix) c = kAlphabet[generator() % (sizeof(kAlphabet) - 1)];
  return suffix;
}

class SystemOps final : public FileOps {
 public:
  int Open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
  ssize_t Read(int fd, void* buffer, size_t size) override { return ::read(fd, buffer, size); }
  ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) override {
    return ::pread(fd, buffer, size, offset);
  }
  ssize_t ReadAtInTwo(int fd, void* first, size_t firstSize, void* second, size_t secondSize,
                      off_t offset) override {
    const struct iovec parts[] = {{first, firstSize}, {second, secondSize}};
    return ::preadv(fd, parts, 2, offset);
  }
  ssize_t Write(int fd, const void* data, size_t size) override { return ::write(fd, data, size); }
  int Fsync(int fd) override { return ::fsync(fd); }
  int Close(int fd) override { return ::close(fd); }
  int Rename(const char* from, const char* to) override { return ::rename(from, to); }
  int Unlink(const char* path) override { return ::unlink(path); }
  int Stat(const char* path, struct stat* info) override { return ::stat(path, info); }
  int Lstat(const char* path, struct stat* info) override { return ::lstat(path, info); }
  int Fstat(int fd, struct stat* info) override { return ::fstat(fd, info); }
  int Fchmod(int fd, mode_t mode) override { return ::fchmod(fd, mode); }
  int Fchown(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }
  int Access(const char* path, int mode) override { return ::access(path, mode); }

  int RealPath(const char* path, AnsiString& resolved) override {
    char* result = ::realpath(path, nullptr);
    if (result == nullptr) return -1;
    resolved = result;
    ::free(result);
    return 0;
  }

  int ReadLink(const char* path, AnsiString& target) override {
    AnsiString buffer(256, '\0');
    for (;;) {
      ssize_t length = ::readlink(path, buffer.data(), buffer.size());
      if (length < 0) return -1;
      if (static_cast<size_t>(length) < buffer.size()) {
        buffer.resize(static_cast<size_t>(length));
        target = std::move(buffer);
        return 0;
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  DIR* OpenDir(const char* path) override { return ::opendir(path); }

  int ReadDir(DIR* folder, struct dirent*& entry) override {
    errno = 0;
    entry = ::readdir(folder);
    return (entry == nullptr && errno != 0) ? -1 : 0;
  }

  int CloseDir(DIR* folder) override { return ::closedir(folder); }

  int MakeTemp(AnsiString& pathTemplate, mode_t mode) override {
    static constexpr std::string_view kPlaceholder = "XXXXXX";
    if (!std::string_view(pathTemplate).ends_with(kPlaceholder)) {
      errno = EINVAL;
      return -1;
    }
    const size_t stem = pathTemplate.size() - kPlaceholder.size();
    for (int attempt = 0; attempt < 100; ++attempt) {
      AnsiString candidate = pathTemplate.substr(0, stem) + RandomSuffix();
      int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd >= 0) {
        pathTemplate = std::move(candidate);
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
  }

  int Lock(int fd, int operation) override { return ::flock(fd, operation); }
  int StartWriteback(int fd, off_t offset, off_t length) override {
    return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
  }
  int MakeDir(const char* path, mode_t mode) override { return ::mkdir(path, mode); }

  int GetCwd(AnsiString& folder) override {
    AnsiString buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return -1;
      buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    folder = std::move(buffer);
    return 0;
  }

  int ChDir(const char* path) override { return ::chdir(path); }

  void* MapMemory(size_t size) override {
    return Mapped(
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  }
  void* RemapMemory(void* block, size_t size, size_t newSize) override {
    return Mapped(::mremap(block, size, newSize, MREMAP_MAYMOVE));
  }
  int UnmapMemory(void* block, size_t size) override { return ::munmap(block, size); }
  int PopulateMemory(void* block, size_t size) override {
#ifdef MADV_POPULATE_WRITE
    return ::madvise(block, size, MADV_POPULATE_WRITE);
#else
    errno = EINVAL;
    return -1;
#endif
  }
  int WatchInit(int flags) override {
    return ::inotify_init1(flags);
  }
  int AddWatch(int fd, const char* path, uint32_t mask) override {
    return ::inotify_add_watch(fd, path, mask);
  }
  int RemoveWatch(int fd, int watch) override {
    return ::inotify_rm_watch(fd, watch);
  }
  int MakeMemoryFile(const char* name) override {
    return ::memfd_create(name, MFD_CLOEXEC);
  }

 private:
  static void* Mapped(void* block) {
    return block == MAP_FAILED ? nullptr : block;
  }
};

std::atomic<FileOps*>& InstalledOps() {
  static std::atomic<FileOps*> installed{&SystemFileOps()};
  return installed;
}

}  // namespace

FileOps& SystemFileOps() {
  static auto* system = new SystemOps;  // never destroyed, so usable during static destruction
  return *system;
}

FileOps& CurrentFileOps() {
  return *InstalledOps().load();
}

ScopedFileOps::ScopedFileOps(FileOps& replacement)
    : previous_(InstalledOps().exchange(&replacement)) {}

ScopedFileOps::~ScopedFileOps() {
  InstalledOps().store(previous_);
}

const char* FileOpName(FileOp op) {
  static constexpr const char* kNames[] = {
      "Open",     "Read",        "ReadAt",         "Write",          "Fsync",          "Close",
      "Rename",   "Unlink",      "Stat",           "Lstat",          "Fstat",          "Fchmod",
      "Fchown",   "Access",      "RealPath",       "ReadLink",       "OpenDir",        "ReadDir",
      "CloseDir", "MakeTemp",    "Lock",           "StartWriteback", "MakeDir",        "GetCwd",
      "ChDir",    "MapMemory",   "RemapMemory",    "UnmapMemory",    "PopulateMemory", "WatchInit",
      "AddWatch", "RemoveWatch", "MakeMemoryFile",
  };
  return kNames[static_cast<size_t>(op)];
}

// ---------------------------------------------------------------------------------------------
// Errors and plain I/O

AnsiString InOutMessage(const AnsiString& path, int error) {
  return path + ": " + std::strerror(error);
}

void ThrowInOutError(const AnsiString& path, int error) {
  throw EInOutError(InOutMessage(path, error));
}

ssize_t ReadRetrying(int fd, void* buffer, size_t size) {
  for (;;) {
    ssize_t count = CurrentFileOps().Read(fd, buffer, size);
    if (count >= 0 || errno != EINTR) return count;
  }
}

bool WriteFully(int fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t count = CurrentFileOps().Write(fd, next, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    next += count;
    size -= static_cast<size_t>(count);
  }
  return true;
}

FileIdentity FileIdentity::Of(const struct stat& info) {
  auto nanoseconds = [](const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  };
  return FileIdentity{true,
                      info.st_dev,
                      info.st_ino,
                      static_cast<int64_t>(info.st_size),
                      nanoseconds(info.st_mtim),
                      nanoseconds(info.st_ctim)};
}

FileIdentity IdentityOf(const AnsiString& path) {
  struct stat info;
  if (CurrentFileOps().Stat(path.c_str(), &info) != 0) return FileIdentity{};
  return FileIdentity::Of(info);
}

// ---------------------------------------------------------------------------------------------
// Whole files and folders

namespace {

// Closes `fd` keeping the errno of an earlier failure.
void CloseQuietly(int fd) {
  const int error = errno;
  CurrentFileOps().Close(fd);
  errno = error;
}

FileContents Failed(ReadStatus status, int error) {
  FileContents contents;
  contents.status = status;
  contents.error = error;
  return contents;
}

// A file that is not read: a folder, not a regular file, or too large.
FileContents Refused(ReadStatus status) {
  switch (status) {
    case ReadStatus::IsFolder:
      return Failed(status, EISDIR);
    case ReadStatus::NotAFile:
      return Failed(status, EINVAL);
    default:
      return Failed(status, EFBIG);
  }
}

// Reads `fd` to its end into `bytes`, sized first for `expectedSize` bytes and the end, and
// never to more than `most` + 1 bytes: Ok, TooLarge (with `bytes` emptied) or Unreadable.
ReadStatus ReadToEnd(int fd, AnsiString& bytes, size_t expectedSize, size_t most) {
  bytes.resize(std::min(expectedSize, most) + 1);
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled > most) {
        bytes.clear();
        return ReadStatus::TooLarge;
      }
      // Doubles, up to the byte past the limit.
      bytes.resize(filled + std::min(filled, most + 1 - filled));
    }
    ssize_t count = ReadRetrying(fd, bytes.data() + filled, bytes.size() - filled);
    if (count < 0) return ReadStatus::Unreadable;
    if (count == 0) break;
    filled += static_cast<size_t>(count);
  }
  bytes.resize(filled);
  return ReadStatus::Ok;
}

}  // namespace

namespace {

// Opens the regular file at `path` to read it, refusing what ReadWholeFile refuses: its
// descriptor and size, or -1 with the failure in `failed`.
int OpenRegularFile(const AnsiString& path, uint64_t largest, FileContents& failed, off_t& size) {
  FileOps& ops = CurrentFileOps();
  int fd =
      RetryingEintr([&] { return ops.Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0); });
  if (fd < 0) {
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    failed = Failed(missing ? ReadStatus::Missing : ReadStatus::Unreadable, errno);
    return -1;
  }
  struct stat info;
  if (RetryingEintr([&] { return ops.Fstat(fd, &info); }) != 0) {
    CloseQuietly(fd);
    failed = Failed(ReadStatus::Unreadable, errno);
    return -1;
  }
  ReadStatus refusal = ReadStatus::Ok;
  if (S_ISDIR(info.st_mode))
    refusal = ReadStatus::IsFolder;
  else if (!S_ISREG(info.st_mode))
    refusal = ReadStatus::NotAFile;
  else if (static_cast<uint64_t>(info.st_size) > largest)
    refusal = ReadStatus::TooLarge;
  if (refusal != ReadStatus::Ok) {
    ops.Close(fd);
    failed = Refused(refusal);
    return -1;
  }
  size = info.st_size;
  return fd;
}

}  // namespace

FileContents ReadWholeFile(const AnsiString& path, uint64_t largest) {
  FileContents contents;
  off_t size = 0;
  const int fd = OpenRegularFile(path, largest, contents, size);
  if (fd < 0) return contents;
  // One byte short of the largest size_t, so that the byte past the limit fits.
  const size_t most = static_cast<size_t>(std::min<uint64_t>(largest, SIZE_MAX - 1));
  const ReadStatus read = ReadToEnd(fd, contents.bytes, static_cast<size_t>(size), most);
  if (read != ReadStatus::Ok) {
    CloseQuietly(fd);
    return read == ReadStatus::TooLarge ? Refused(read) : Failed(read, errno);
  }
  CurrentFileOps().Close(fd);
  contents.status = ReadStatus::Ok;
  return contents;
}

FileReader::FileReader(const AnsiString& path) : path_(path) {
  FileContents failed;
  off_t size = 0;
  fd_ = OpenRegularFile(path, kAnyFileSize, failed, size);
  if (fd_ < 0) throw EInOutError(ReadFailureMessage(path, failed));
}

FileReader::~FileReader() {
  CurrentFileOps().Close(fd_);
}

size_t FileReader::Read(char* buffer, size_t size) {
  FileOps& ops = CurrentFileOps();
  const ssize_t count = RetryingEintr([&] { return ops.ReadAt(fd_, buffer, size, offset_); });
  if (count < 0) ThrowInOutError(path_, errno);
  offset_ += count;
  return static_cast<size_t>(count);
}

AnsiString ReadFailureMessage(const AnsiString& path, const FileContents& failed) {
  if (failed.status == ReadStatus::NotAFile) return path + ": not a regular file";
  return InOutMessage(path, failed.error);
}

AnsiString ReadWholeFileOrRaise(const AnsiString& path) {
  FileContents contents = ReadWholeFile(path);
  if (contents.status != ReadStatus::Ok) throw EInOutError(ReadFailureMessage(path, contents));
  return std::move(contents.bytes);
}

namespace {

// The first eight bytes of `name` (zeros past its end) as a number that orders names as their
// bytes do: two names whose numbers differ are in the order of their numbers.
uint64_t LeadingBytes(std::string_view name) {
  uint64_t leading = 0;
  for (size_t i = 0; i < 8; ++i)
    leading = (leading << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  return leading;
}

}  // namespace

FolderListing ListFolder(const AnsiString& folder) {
  FileOps& ops = CurrentFileOps();
  FolderListing listing;
  DIR* handle = ops.OpenDir(folder.empty() ? "." : folder.c_str());
  if (handle == nullptr) {
    listing.error = errno;
    return listing;
  }
  std::vector<AnsiString> names;
  std::vector<unsigned char> types;
  for (;;) {
    struct dirent* entry = nullptr;
    if (ops.ReadDir(handle, entry) != 0) {
      listing.error = errno;
      names.clear();
      types.clear();
      break;
    }
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
    types.push_back(entry->d_type);
  }
  ops.CloseDir(handle);
  // Sorting the first eight bytes of each name with its position mostly compares two numbers,
  // and moves no name until each goes to its place once.
  std::vector<std::pair<uint64_t, uint32_t>> order(names.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = {LeadingBytes(names[i]), i};
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : names[a.second] < names[b.second];
  });
  listing.names.reserve(order.size());
  listing.types.reserve(order.size());
  for (const auto& [leading, i] : order) {
    listing.names.push_back(std::move(names[i]));
    listing.types.push_back(types[i]);
  }
  return listing;
}

// ---------------------------------------------------------------------------------------------
// Paths

LinkTarget FollowSymlinks(const AnsiString& path) {
  static constexpr int kMaxLinks = 40;
  FileOps& ops = CurrentFileOps();
  AnsiString current = path;
  for (int links = 0;; ++links) {
    struct stat info;
    if (RetryingEintr([&] { return ops.Lstat(current.c_str(), &info); }) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {current, 0};
      return {current, errno};
    }
    if (!S_ISLNK(info.st_mode)) return {current, 0};
    if (links == kMaxLinks) return {current, ELOOP};
    AnsiString target;
    if (RetryingEintr([&] { return ops.ReadLink(current.c_str(), target); }) != 0)
      return {current, errno};
    current =
        (!target.empty() && target[0] == PathDelim) ? target : ExtractFilePath(current) + target;
  }
}

AnsiString AbsoluteFilePath(const AnsiString& path) {
  if (path.empty() || path.starts_with(PathDelim)) return path;
  AnsiString folder;
  if (CurrentFileOps().RealPath(".", folder) != 0) return path;
  std::string_view rest = path;
  while (rest.starts_with("./")) rest.remove_prefix(2);
  if (folder.empty() || folder.back() != PathDelim) folder += PathDelim;
  return folder.append(rest);
}

// ---------------------------------------------------------------------------------------------
// Atomic replacement

FileSink::FileSink(int fd, AnsiString path)
    : fd_(fd), path_(std::move(path)), buffer_(new char[kBufferSize]) {}

void FileSink::AppendPastBuffer(std::string_view bytes) {
  size_ += bytes.size();
  back_ = bytes.back();
  Flush();
  if (bytes.size() < kBufferSize) {
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
  } else {
    WriteOut(bytes.data(), bytes.size());
  }
}

void FileSink::Flush() {
  if (used_ == 0) return;
  const size_t count = used_;
  used_ = 0;
  WriteOut(buffer_.get(), count);
}

// Every megabyte written, the device is asked to start taking it, so that the sync that ends a
// save finds most of the file written already instead of writing all of it then. Only a hint:
// a failure leaves the writing to that sync, which reports any error.
void FileSink::WriteOut(const char* bytes, size_t count) {
  while (count > 0) {
    const size_t piece = std::min<uint64_t>(count, kWritebackStep);
    if (!WriteFully(fd_, bytes, piece)) ThrowInOutError(path_, errno);
    bytes += piece;
    count -= piece;
    written_ += piece;
    if (written_ - writebackFrom_ < kWritebackStep) continue;
    CurrentFileOps().StartWriteback(fd_, static_cast<off_t>(writebackFrom_),
                                    static_cast<off_t>(written_ - writebackFrom_));
    writebackFrom_ = written_;
  }
}

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr size_t kTemporarySuffix = 6;  // the "XXXXXX" of the template

// The file a save of `path` replaces: the end of its chain of symbolic links. Raises
// EInOutError naming `path` when the chain cannot be followed.
AnsiString ResolveTarget(const AnsiString& path) {
  LinkTarget target = FollowSymlinks(path);
  if (target.error != 0) ThrowInOutError(path, target.error);
  return std::move(target.path);
}

// The old file at the target, when there is one that may be replaced.
std::optional<struct stat> ReplaceableOldFile(const AnsiString& target, const AnsiString& path) {
  FileOps& ops = CurrentFileOps();
  if (ExtractFileName(target).empty()) ThrowInOutError(path, EISDIR);
  struct stat info;
  if (RetryingEintr([&] { return ops.Stat(target.c_str(), &info); }) != 0) {
    if (errno == ENOENT) return std::nullopt;
    ThrowInOutError(path, errno);
  }
  if (S_ISDIR(info.st_mode)) ThrowInOutError(path, EISDIR);
  if (RetryingEintr([&] { return ops.Access(target.c_str(), W_OK); }) != 0)
    ThrowInOutError(path, errno);
  return info;
}

void TakeOverOwnerAndMode(int fd, const struct stat& old, const AnsiString& path) {
  FileOps& ops = CurrentFileOps();
  struct stat fresh;
  if (RetryingEintr([&] { return ops.Fstat(fd, &fresh); }) != 0) ThrowInOutError(path, errno);
  // Taking over the owner is best effort: only a privileged process may give a file away.
  if (fresh.st_uid != old.st_uid || fresh.st_gid != old.st_gid)
    ops.Fchown(fd, old.st_uid, old.st_gid);
  if (RetryingEintr([&] { return ops.Fchmod(fd, old.st_mode & 07777); }) != 0)
    ThrowInOutError(path, errno);
}

void SyncFolderQuietly(const AnsiString& folder) {
  FileOps& ops = CurrentFileOps();
  const char* name = folder.empty() ? "." : folder.c_str();
  int fd = RetryingEintr([&] { return ops.Open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (fd < 0) return;
  RetryingEintr([&] { return ops.Fsync(fd); });
  ops.Close(fd);
}

// Writes, syncs and closes the temporary file.
void WriteTemporary(int& fd, const AnsiString& path,
                    const std::function<void(FileSink&)>& produce) {
  FileOps& ops = CurrentFileOps();
  FileSink sink(fd, path);
  produce(sink);
  sink.Flush();
  if (RetryingEintr([&] { return ops.Fsync(fd); }) != 0) ThrowInOutError(path, errno);
  const int closing = fd;
  fd = -1;
  // An interrupted close has still released the descriptor, and the content is synced.
  if (ops.Close(closing) != 0 && errno != EINTR) ThrowInOutError(path, errno);
}

// A descriptor of the written temporary file, or -1: a rename changes the file's change time, so
// its identity is taken through it once the file is in place.
int OpenToIdentify(const AnsiString& temporary) {
  return RetryingEintr([&] {
    return CurrentFileOps().Open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  });
}

// The identity of the file open at `fd` (-1 tells none), closing it.
FileIdentity IdentifyAndClose(int fd) {
  if (fd < 0) return FileIdentity{};
  FileOps& ops = CurrentFileOps();
  struct stat info;
  const bool looked = RetryingEintr([&] { return ops.Fstat(fd, &info); }) == 0;
  ops.Close(fd);
  return looked ? FileIdentity::Of(info) : FileIdentity{};
}

bool IsTemporaryOf(std::string_view entry, std::string_view prefix) {
  return entry.size() == prefix.size() + kTemporarySuffix && entry.starts_with(prefix);
}

// A save creates its temporary file and locks it in two steps; a temporary this young may be
// one that another save has created but not locked yet.
constexpr time_t kStaleAfterSeconds = 60;

bool IsOldEnoughToBeStale(int fd) {
  struct stat info;
  if (RetryingEintr([&] { return CurrentFileOps().Fstat(fd, &info); }) != 0) return false;
  return info.st_mtime + kStaleAfterSeconds <= time(nullptr);
}

// Removes the temporary files of saves of `name` in `folder` that no save holds locked and that
// were last written a while ago. Best effort: a file that cannot be opened, locked or removed
// stays.
void RemoveStaleTemporaries(const AnsiString& folder, const AnsiString& name) {
  FileOps& ops = CurrentFileOps();
  const AnsiString prefix = "." + name + AnsiString(kTemporaryMark);
  for (const AnsiString& entry : ListFolder(folder).names) {
    if (!IsTemporaryOf(entry, prefix)) continue;
    const AnsiString stale = folder + entry;
    const int fd = RetryingEintr(
        [&] { return ops.Open(stale.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0); });
    if (fd < 0) continue;
    if (RetryingEintr([&] { return ops.Lock(fd, LOCK_EX | LOCK_NB); }) == 0 &&
        IsOldEnoughToBeStale(fd))
      RetryingEintr([&] { return ops.Unlink(stale.c_str()); });
    ops.Close(fd);
  }
}

}  // namespace

FileIdentity ReplaceFile(const AnsiString& path, const std::function<void(FileSink&)>& produce) {
  FileOps& ops = CurrentFileOps();
  const AnsiString target = ResolveTarget(path);
  const std::optional<struct stat> old = ReplaceableOldFile(target, path);
  const AnsiString folder = ExtractFilePath(target);
  const AnsiString name = ExtractFileName(target);
  AnsiString temporary = folder + "." + name + AnsiString(kTemporaryMark) + "XXXXXX";
  int fd = RetryingEintr([&] { return ops.MakeTemp(temporary, 0666); });
  if (fd < 0) ThrowInOutError(path, errno);
  int identified = -1;
  try {
    // Marks the file as in use, so that no other save takes it for a leftover. Best effort.
    RetryingEintr([&] { return ops.Lock(fd, LOCK_EX | LOCK_NB); });
    if (old) TakeOverOwnerAndMode(fd, *old, path);
    WriteTemporary(fd, path, produce);
    identified = OpenToIdentify(temporary);
    if (RetryingEintr([&] { return ops.Rename(temporary.c_str(), target.c_str()); }) != 0)
      ThrowInOutError(path, errno);
    const FileIdentity identity = IdentifyAndClose(std::exchange(identified, -1));
    RemoveStaleTemporaries(folder, name);
    SyncFolderQuietly(folder);
    return identity;
  } catch (...) {
    if (fd >= 0) ops.Close(fd);
    if (identified >= 0) ops.Close(identified);
    RetryingEintr([&] { return ops.Unlink(temporary.c_str()); });
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// The lock of the saves of a file

AnsiString SaveLockPath(const AnsiString& path) {
  const LinkTarget target = FollowSymlinks(path);
  const AnsiString& file = target.error == 0 ? target.path : path;
  const AnsiString name = ExtractFileName(file);
  if (name.empty()) return AnsiString();
  return ExtractFilePath(file) + "." + name + ".lock";
}

namespace {

// Failures that leave a save to go on without the lock (see SaveLock).
bool LocksRefused(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}
bool LockFileRefused(int error) {
  return error == ENOENT || error == ENOTDIR || error == EROFS || error == EACCES || error == EPERM;
}

// Whether the descriptor `fd` still has the file that `path` names: a holder that released the
// lock has removed the file a waiter locked.
bool StillNamedBy(int fd, const AnsiString& path, int& error) {
  FileOps& ops = CurrentFileOps();
  struct stat held;
  struct stat named;
  error = 0;
  if (RetryingEintr([&] { return ops.Fstat(fd, &held); }) != 0) {
    error = errno;
    return false;
  }
  if (RetryingEintr([&] { return ops.Stat(path.c_str(), &named); }) != 0) {
    if (errno != ENOENT) error = errno;
    return false;
  }
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

SaveLock::SaveLock(const AnsiString& path) : lockPath_(SaveLockPath(path)) {
  FileOps& ops = CurrentFileOps();
  while (!lockPath_.empty()) {
    // flock needs no write access: a lock file made by another user locks as well.
    const int fd = RetryingEintr([&] {
      return ops.Open(lockPath_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
    if (fd < 0) {
      if (LockFileRefused(errno)) return;
      ThrowInOutError(path, errno);
    }
    int error = 0;
    if (RetryingEintr([&] { return ops.Lock(fd, LOCK_EX); }) != 0) error = errno;
    if (error == 0 && StillNamedBy(fd, lockPath_, error)) {
      fd_ = fd;
      return;
    }
    if (error != 0) RemoveUnlessHeld(fd, LocksRefused(error));
    ops.Close(fd);
    if (LocksRefused(error)) return;
    if (error != 0) ThrowInOutError(path, error);
  }
}

// After a failure to take the lock: removes the lock file when no save holds it, or when the file
// system refuses locks (`refused`), so that no save can hold one. Best effort.
void SaveLock::RemoveUnlessHeld(int fd, bool refused) {
  FileOps& ops = CurrentFileOps();
  int error = 0;
  if (!refused && (RetryingEintr([&] { return ops.Lock(fd, LOCK_EX | LOCK_NB); }) != 0 ||
                   !StillNamedBy(fd, lockPath_, error)))
    return;
  RetryingEintr([&] { return ops.Unlink(lockPath_.c_str()); });
}

SaveLock::~SaveLock() {
  if (fd_ < 0) return;
  // Removed while locked: a save waiting for it then finds it gone and makes another.
  FileOps& ops = CurrentFileOps();
  RetryingEintr([&] { return ops.Unlink(lockPath_.c_str()); });
  ops.Close(fd_);
}

}  // namespace lexora
