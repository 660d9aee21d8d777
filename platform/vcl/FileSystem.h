// The file seam: every operating-system file call of the platform and the tools (with the
// watches of folders, and the mapping of large blocks of memory, which the INI core fills with
// files' bytes) goes through one replaceable table of operations, so that a test can count the
// calls and make any one of them fail without changing product code (the tables tests use are
// in testing/FileOpsDoubles.h). On top of the table: whole-file reads, folder listings, path
// resolution and the atomic replacement of a file.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "vcl/System.h"

namespace lexora {

// ---------------------------------------------------------------------------------------------
// The table

enum class FileOp : uint8_t {
  Open,
  Read,
  ReadAt,
  Write,
  Fsync,
  Close,
  Rename,
  Unlink,
  Stat,
  Lstat,
  Fstat,
  Fchmod,
  Fchown,
  Access,
  RealPath,
  ReadLink,
  OpenDir,
  ReadDir,
  CloseDir,
  MakeTemp,
  Lock,
  StartWriteback,
  MakeDir,
  GetCwd,
  ChDir,
  MapMemory,
  RemapMemory,
  UnmapMemory,
  PopulateMemory,
  WatchInit,
  AddWatch,
  RemoveWatch,
  MakeMemoryFile,
};

// The name of an operation, e.g. "Write", for diagnostics.
const char* FileOpName(FileOp op);

// The file operations of the platform at system-call granularity. Every call behaves like the
// system call it is named after: on failure it returns -1 (OpenDir: nullptr) and sets errno.
class FileOps {
 public:
  virtual ~FileOps() = default;

  virtual int Open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t Read(int fd, void* buffer, size_t size) = 0;
  // pread(2): reads at `offset` and leaves the file position alone; ESPIPE for a pipe.
  virtual ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) = 0;
  // preadv(2) into two buffers: `firstSize` bytes at `offset` into `first`, those after them
  // into `second`. Made of ReadAt calls unless a table does it in one.
  virtual ssize_t ReadAtInTwo(int fd, void* first, size_t firstSize, void* second,
                              size_t secondSize, off_t offset);
  virtual ssize_t Write(int fd, const void* data, size_t size) = 0;
  virtual int Fsync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const char* from, const char* to) = 0;
  virtual int Unlink(const char* path) = 0;
  virtual int Stat(const char* path, struct stat* info) = 0;
  virtual int Lstat(const char* path, struct stat* info) = 0;
  virtual int Fstat(int fd, struct stat* info) = 0;
  virtual int Fchmod(int fd, mode_t mode) = 0;
  virtual int Fchown(int fd, uid_t owner, gid_t group) = 0;
  virtual int Access(const char* path, int mode) = 0;
  // Stores the absolute path without symbolic links, "." or ".." in `resolved`.
  virtual int RealPath(const char* path, AnsiString& resolved) = 0;
  // Stores the target of the symbolic link `path` in `target`.
  virtual int ReadLink(const char* path, AnsiString& target) = 0;
  virtual DIR* OpenDir(const char* path) = 0;
  // Sets `entry` to the next entry, or to nullptr past the last one (returning 0).
  virtual int ReadDir(DIR* folder, struct dirent*& entry) = 0;
  virtual int CloseDir(DIR* folder) = 0;
  // Replaces the trailing "XXXXXX" of `pathTemplate` with a fresh suffix and creates that file
  // exclusively for writing with `mode` (less the umask), returning its descriptor. On failure
  // no file is created.
  virtual int MakeTemp(AnsiString& pathTemplate, mode_t mode) = 0;
  // flock(2).
  virtual int Lock(int fd, int operation) = 0;
  // sync_file_range(2) with SYNC_FILE_RANGE_WRITE: starts writing the `length` bytes at `offset`
  // to the device and returns without waiting for them.
  virtual int StartWriteback(int fd, off_t offset, off_t length) = 0;
  // mkdir(2).
  virtual int MakeDir(const char* path, mode_t mode) = 0;
  // Stores the absolute path of the current folder in `folder`.
  virtual int GetCwd(AnsiString& folder) = 0;
  virtual int ChDir(const char* path) = 0;
  // mmap(2) of `size` bytes of private anonymous memory to read and write. nullptr on failure.
  virtual void* MapMemory(size_t size) = 0;
  // mremap(2) of such a block to `newSize` bytes, allowed to move. nullptr on failure, when the
  // block stays as it was.
  virtual void* RemapMemory(void* block, size_t size, size_t newSize) = 0;
  // munmap(2).
  virtual int UnmapMemory(void* block, size_t size) = 0;
  // madvise(2) with MADV_POPULATE_WRITE: makes the pages of [block, block + size), part of such
  // a block, present and writable at once, which costs less than a fault on each as it is first
  // written. Only advice: nothing changes when it fails.
  virtual int PopulateMemory(void* block, size_t size) = 0;
  // inotify_init1(2): a descriptor that reports the changes of watched files and folders; Read
  // gives its events and Close ends every watch on it.
  virtual int WatchInit(int flags) = 0;
  // inotify_add_watch(2): the watch of `path` for the events of `mask` on the descriptor of
  // WatchInit. The same file watched again gives the same watch, its mask replaced.
  virtual int AddWatch(int fd, const char* path, uint32_t mask) = 0;
  // inotify_rm_watch(2).
  virtual int RemoveWatch(int fd, int watch) = 0;
  // memfd_create(2) with MFD_CLOEXEC: an anonymous file in memory, open to read and write, for a
  // library that reads and writes only named files ("/proc/self/fd/N" names it).
  virtual int MakeMemoryFile(const char* name) = 0;
};

// The operating system's own operations. Lives for the whole process.
FileOps& SystemFileOps();

// The table every platform call goes through: the system's, unless a ScopedFileOps is alive.
FileOps& CurrentFileOps();

// Installs `replacement` as the current table for the lifetime of this object, then reinstates
// the table that was current before. Scopes nest; the replacement must outlive the scope.
class ScopedFileOps {
 public:
  explicit ScopedFileOps(FileOps& replacement);
  ~ScopedFileOps();
  ScopedFileOps(const ScopedFileOps&) = delete;
  ScopedFileOps& operator=(const ScopedFileOps&) = delete;

 private:
  FileOps* previous_;
};

// ---------------------------------------------------------------------------------------------
// Helpers on the current table

// The message of an EInOutError about `path`: "<path>: <strerror(error)>".
AnsiString InOutMessage(const AnsiString& path, int error);
[[noreturn]] void ThrowInOutError(const AnsiString& path, int error);

// Calls `call` (a system call returning -1 with errno on failure) again while it fails with
// EINTR.
template <class Call>
auto RetryingEintr(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// Reads up to `size` bytes, retrying EINTR. Returns the count, 0 at the end of the file, or -1
// with errno set.
ssize_t ReadRetrying(int fd, void* buffer, size_t size);

// Writes all `size` bytes, continuing short writes and retrying EINTR. false with errno set on
// failure, in which case an unknown prefix of the bytes may have been written.
bool WriteFully(int fd, const void* data, size_t size);

// What identifies one version of a file: a file replaced or rewritten by anyone normally gets a
// different identity. The change time is part of it because no program can set it back, as
// `touch -d`, `cp -p` or `rsync -t` set back the modification time; but it ticks coarsely, so
// that a rewrite in place within one tick of the file system's clock that keeps the size and the
// modification time keeps the identity too. Two missing files have the same identity.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;  // the change time (st_ctim)

  static FileIdentity Of(const struct stat& info);
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` names (symbolic links followed); not existing when it cannot
// be stat'ed.
FileIdentity IdentityOf(const AnsiString& path);

enum class ReadStatus { Ok, Missing, IsFolder, NotAFile, TooLarge, Unreadable };

struct FileContents {
  ReadStatus status = ReadStatus::Missing;
  // The errno behind the status: ENOENT or ENOTDIR (Missing), EISDIR (IsFolder), EINVAL
  // (NotAFile), EFBIG (TooLarge), whatever failed (Unreadable).
  int error = 0;
  AnsiString bytes;  // the whole file when Ok, else empty
};

// The size limit of a read that takes files of any size.
inline constexpr uint64_t kAnyFileSize = UINT64_MAX;

// Reads the whole of a regular file. Missing: nothing at the path (ENOENT, ENOTDIR). IsFolder:
// the path names a folder. NotAFile: it names something else that is not a regular file (a
// device such as /dev/zero, a pipe, a socket), which is not read at all; the file is opened
// without waiting, so a pipe without writer cannot hold the call up. TooLarge: the file holds
// more than `largest` bytes, told by its size, or for a file that grows while it is read by
// one byte more; no more than largest + 1 bytes are ever held. Unreadable: anything else went
// wrong. Never throws EInOutError.
FileContents ReadWholeFile(const AnsiString& path, uint64_t largest = kAnyFileSize);

// The message of an EInOutError about a failed read of `path`: "<path>: <why>", the why being
// "not a regular file" for NotAFile and the system's text of the error otherwise.
AnsiString ReadFailureMessage(const AnsiString& path, const FileContents& failed);

// The whole of the regular file at `path`, of any size; raises EInOutError with the message of
// ReadFailureMessage when it cannot be read (missing, a folder, not a regular file, unreadable).
AnsiString ReadWholeFileOrRaise(const AnsiString& path);

// A regular file read from its start one piece after another, for a reader that need not hold
// the whole of a large file. Opening refuses what ReadWholeFile refuses, raising EInOutError with
// the message of ReadFailureMessage; a failed read raises EInOutError "<path>: <reason>".
class FileReader {
 public:
  explicit FileReader(const AnsiString& path);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Reads up to `size` of the next bytes into `buffer`; 0 at the end of the file.
  size_t Read(char* buffer, size_t size);
  // Goes back to the start of the file, to read it again (as it is then).
  void Rewind() { offset_ = 0; }
  const AnsiString& Path() const { return path_; }

 private:
  AnsiString path_;
  int fd_ = -1;
  off_t offset_ = 0;
};

struct FolderListing {
  int error = 0;                  // 0 when listed, else the errno of the failure
  std::vector<AnsiString> names;  // bare entry names without "." and "..", sorted bytewise
  // The type of each entry as the folder tells it (dirent's d_type: DT_REG, DT_DIR, DT_LNK...;
  // DT_UNKNOWN where the file system does not tell), beside its name.
  std::vector<unsigned char> types;
};

// Lists the entries of `folder` ("" means the current folder) without looking at any entry
// itself. On failure `names` and `types` are empty.
FolderListing ListFolder(const AnsiString& folder);

// Where a chain of symbolic links leads.
struct LinkTarget {
  AnsiString path;  // the first name that is no link (it need not exist), or where the walk stopped
  int error = 0;    // 0 when the chain was followed to its end, else why the walk stopped
};

// Follows the chain of symbolic links starting at `path`, as the system does when it opens a
// name: a relative link target is taken relative to the folder of the link, and a name that does
// not exist ends the chain like one that is no link. `path` itself when it is no link. Stops,
// with `error` set, where a link cannot be examined or read (its errno) and past 40 links
// (ELOOP). Every call is retried on EINTR.
LinkTarget FollowSymlinks(const AnsiString& path);

// `path` made absolute without changing what it names: a relative path is put after the real
// path of the current folder, its leading "./" dropped. An absolute path, "", and a path whose
// current folder cannot be named come back as they stand.
AnsiString AbsoluteFilePath(const AnsiString& path);

// Copies the `n` bytes at `from` to `to` as two words that overlap; sizeof(Word) <= n <= 2 *
// sizeof(Word).
template <class Word>
[[gnu::always_inline]] inline void CopyAsTwoWords(char* to, const char* from, size_t n) {
  Word first;
  Word last;
  std::memcpy(&first, from, sizeof(Word));
  std::memcpy(&last, from + n - sizeof(Word), sizeof(Word));
  std::memcpy(to, &first, sizeof(Word));
  std::memcpy(to + n - sizeof(Word), &last, sizeof(Word));
}

// Copies `bytes` to `to` and returns their end there. Most pieces of a language file are short:
// up to 32 bytes are copied without a call.
[[gnu::always_inline]] inline char* CopyBytes(char* to, std::string_view bytes) {
  const char* from = bytes.data();
  const size_t n = bytes.size();
  struct Bytes16 {
    char bytes[16];
  };
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n > 16) {
    CopyAsTwoWords<Bytes16>(to, from, n);
  } else if (n >= 8) {
    CopyAsTwoWords<uint64_t>(to, from, n);
  } else if (n >= 4) {
    CopyAsTwoWords<uint32_t>(to, from, n);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
  return to + n;
}

// A buffered writer to a descriptor it does not own. Every failure to write raises EInOutError
// naming `path`; the bytes still buffered are then lost.
class FileSink {
 public:
  FileSink(int fd, AnsiString path);
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void Append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (bytes.size() > kBufferSize - used_) return AppendPastBuffer(bytes);
    CopyBytes(buffer_.get() + used_, bytes);
    used_ += bytes.size();
    size_ += bytes.size();
    back_ = bytes.back();
  }
  void Append(char byte) { Append(std::string_view(&byte, 1)); }
  // Writes out what is buffered.
  void Flush();
  // Bytes appended so far.
  uint64_t Size() const { return size_; }
  // The last byte appended; '\0' before the first.
  char Back() const { return back_; }

 private:
  static constexpr size_t kBufferSize = 256 * 1024;
  static constexpr uint64_t kWritebackStep = 1024 * 1024;

  // Appends what does not fit into the buffer, writing the buffer out first.
  void AppendPastBuffer(std::string_view bytes);
  void WriteOut(const char* bytes, size_t count);

  int fd_;
  AnsiString path_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;  // bytes in the buffer
  uint64_t size_ = 0;
  uint64_t written_ = 0;        // bytes written to the file
  uint64_t writebackFrom_ = 0;  // the first byte written whose writeback has not been started
  char back_ = '\0';
};

// Replaces the file `path` atomically with what `produce` appends to the sink, and returns the
// identity of the new file as it is once renamed into place (FileIdentity{}, which matches no
// existing file, when it could not be looked at then). A symbolic link at `path` is followed: the
// file it points to is replaced and the link stays. The new content goes to a temporary file
// ".<name>.tmp-XXXXXX" in the same folder, is written in full and fsynced, gets the old file's
// permission bits (and, where the process may, its owner), is renamed over the old file, and then
// the folder is fsynced (best effort: once renamed, the file has been replaced). A new file gets
// 0666 less the umask. Every call is retried on EINTR.
//
// A save holds a lock on its temporary file until the rename. After the rename it removes the
// temporary files of the same pattern that no save holds locked: those of saves that were
// killed (or whose clean-up failed) before they finished.
//
// Refuses, with EInOutError "<path>: <reason>", a path that names a folder (EISDIR), an
// existing file the process may not write (EACCES), and every failure of the system before the
// rename, including one raised from `produce`, which is passed on. On failure the old file is
// exactly as it was and the temporary file has been removed (unless removing it failed too; the
// next save removes it then). A symbolic link at `path` that cannot be followed (an error other
// than a missing name) is refused too, rather than replaced by a file.
FileIdentity ReplaceFile(const AnsiString& path, const std::function<void(FileSink&)>& produce);

// The lock file of the saves of `path`: ".<name>.lock" beside the file a save of `path` replaces
// (the end of its chain of symbolic links), so that every path to one file has the same lock
// file. Its name ends in ".lock": no search for "*.lng" takes it for a language file, and no
// save takes it for a temporary file of its own. "" for a path that names no file ("", "dir/"),
// which no save replaces.
AnsiString SaveLockPath(const AnsiString& path);

// Holds the lock of the saves of one file from its construction to its destruction, so that a
// save that looks at what the file holds now, applies its writes to that and replaces the file
// is one step that a save of the same file in another process waits for. The lock is flock(2) on
// the lock file (SaveLockPath), which the object creates (0666 less the umask) unless it exists,
// and removes on release: the kernel drops the lock when its holder dies, so a save after a
// holder's kill -9 takes it at once and removes the file that the killed one left.
//
// Where the lock cannot be had, the save goes on without it, as saves of a file system without
// locks do: when the file system refuses locks (ENOLCK, EOPNOTSUPP, ENOSYS, EINVAL), or the
// lock file cannot be made because the folder is missing, read-only or not writable (ENOENT,
// ENOTDIR, EROFS, EACCES, EPERM), where the replacement reports its own failure. Every other
// failure raises EInOutError "<path>: <reason>", `path` being the path saved, and holds nothing;
// the lock file is then removed unless another save holds it. Removing it is best effort: a lock
// file that cannot be removed stays, and the next save removes it. Every call is retried on
// EINTR.
class SaveLock {
 public:
  explicit SaveLock(const AnsiString& path);
  ~SaveLock();
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

  // Whether the lock is held: false for a save that goes on without it.
  bool Held() const { return fd_ >= 0; }

 private:
  void RemoveUnlessHeld(int fd, bool refused);

  AnsiString lockPath_;
  int fd_ = -1;
};

}  // namespace lexora
