// The file seam: every operating-system file call of the platform goes through one replaceable
// table of operations, so that a test can count the calls and make any one of them fail without
// changing product code. On top of the table: whole-file reads, folder listings, path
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
#include <optional>
#include <string_view>
#include <vector>

#include "vcl/System.h"

namespace lexora {

// ---------------------------------------------------------------------------------------------
// The table

enum class FileOp : uint8_t {
  Open,
  Read,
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

// A table that passes every call to `inner`: the base of tables that change only a few calls.
class ForwardingFileOps : public FileOps {
 public:
  explicit ForwardingFileOps(FileOps& inner = SystemFileOps()) : inner_(inner) {}

  int Open(const char* p, int f, mode_t m) override { return inner_.Open(p, f, m); }
  ssize_t Read(int fd, void* b, size_t n) override { return inner_.Read(fd, b, n); }
  ssize_t Write(int fd, const void* d, size_t n) override { return inner_.Write(fd, d, n); }
  int Fsync(int fd) override { return inner_.Fsync(fd); }
  int Close(int fd) override { return inner_.Close(fd); }
  int Rename(const char* f, const char* t) override { return inner_.Rename(f, t); }
  int Unlink(const char* p) override { return inner_.Unlink(p); }
  int Stat(const char* p, struct stat* i) override { return inner_.Stat(p, i); }
  int Lstat(const char* p, struct stat* i) override { return inner_.Lstat(p, i); }
  int Fstat(int fd, struct stat* i) override { return inner_.Fstat(fd, i); }
  int Fchmod(int fd, mode_t m) override { return inner_.Fchmod(fd, m); }
  int Fchown(int fd, uid_t o, gid_t g) override { return inner_.Fchown(fd, o, g); }
  int Access(const char* p, int m) override { return inner_.Access(p, m); }
  int RealPath(const char* p, AnsiString& r) override { return inner_.RealPath(p, r); }
  int ReadLink(const char* p, AnsiString& t) override { return inner_.ReadLink(p, t); }
  DIR* OpenDir(const char* p) override { return inner_.OpenDir(p); }
  int ReadDir(DIR* d, struct dirent*& e) override { return inner_.ReadDir(d, e); }
  int CloseDir(DIR* d) override { return inner_.CloseDir(d); }
  int MakeTemp(AnsiString& t, mode_t m) override { return inner_.MakeTemp(t, m); }
  int Lock(int fd, int operation) override { return inner_.Lock(fd, operation); }
  int StartWriteback(int fd, off_t o, off_t n) override { return inner_.StartWriteback(fd, o, n); }
  int MakeDir(const char* p, mode_t m) override { return inner_.MakeDir(p, m); }

 protected:
  FileOps& Inner() { return inner_; }

 private:
  FileOps& inner_;
};

// What a FaultInjectingFileOps makes fail. Operations are counted from 1 after Arm(); with
// `only` set, only operations of that kind are counted and can fail.
struct FileFault {
  long nth = 1;                // the first counted operation that fails
  int error = EIO;             // the errno it fails with
  bool everyLater = false;     // the operations counted after it fail too
  std::optional<FileOp> only;  // count only this kind of operation
};

// A table that passes every call to `inner` and records it, and, once armed, makes the chosen
// counted operation fail with the chosen errno instead of calling `inner`. A fault loop arms
// nth = 1, 2, ... and stops when a run counts fewer operations than nth. Not thread-safe.
class FaultInjectingFileOps final : public FileOps {
 public:
  explicit FaultInjectingFileOps(FileOps& inner = SystemFileOps());

  // Starts counting afresh with `fault` in force. A persistent EINTR is refused with
  // std::invalid_argument: callers retry EINTR, so they would retry forever.
  void Arm(const FileFault& fault);
  // Stops failing; counting (with the same `only`) and recording go on.
  void Disarm();

  // Operations counted since Arm() (or construction), the failed ones included.
  long Operations() const { return counted_; }
  // Operations made to fail since Arm().
  long Failures() const { return failures_; }
  // Every operation seen since Arm(), in call order, counted or not.
  const std::vector<FileOp>& Log() const { return log_; }

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  ssize_t Write(int fd, const void* data, size_t size) override;
  int Fsync(int fd) override;
  int Close(int fd) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int Stat(const char* path, struct stat* info) override;
  int Lstat(const char* path, struct stat* info) override;
  int Fstat(int fd, struct stat* info) override;
  int Fchmod(int fd, mode_t mode) override;
  int Fchown(int fd, uid_t owner, gid_t group) override;
  int Access(const char* path, int mode) override;
  int RealPath(const char* path, AnsiString& resolved) override;
  int ReadLink(const char* path, AnsiString& target) override;
  DIR* OpenDir(const char* path) override;
  int ReadDir(DIR* folder, struct dirent*& entry) override;
  int CloseDir(DIR* folder) override;
  int MakeTemp(AnsiString& pathTemplate, mode_t mode) override;
  int Lock(int fd, int operation) override;
  int StartWriteback(int fd, off_t offset, off_t length) override;
  int MakeDir(const char* path, mode_t mode) override;

 private:
  // Records `op`; true (with errno set) when it is to fail.
  bool Fails(FileOp op);

  FileOps& inner_;
  FileFault fault_;
  bool armed_ = false;
  long counted_ = 0;
  long failures_ = 0;
  std::vector<FileOp> log_;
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
// different identity. Two missing files have the same identity.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;

  static FileIdentity Of(const struct stat& info);
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` names (symbolic links followed); not existing when it cannot
// be stat'ed.
FileIdentity IdentityOf(const AnsiString& path);

enum class ReadStatus { Ok, Missing, IsFolder, Unreadable };

struct FileContents {
  ReadStatus status = ReadStatus::Missing;
  int error = 0;     // the errno behind Missing, IsFolder (EISDIR) and Unreadable
  AnsiString bytes;  // the whole file when Ok, else empty
};

// Reads the whole file. Missing: nothing at the path (ENOENT, ENOTDIR). IsFolder: the path
// names a folder. Unreadable: anything else went wrong. Never throws EInOutError.
FileContents ReadWholeFile(const AnsiString& path);

struct FolderListing {
  int error = 0;                  // 0 when listed, else the errno of the failure
  std::vector<AnsiString> names;  // bare entry names without "." and "..", sorted bytewise
};

// Lists the entries of `folder` ("" means the current folder). On failure `names` is empty.
FolderListing ListFolder(const AnsiString& folder);

// Follows the chain of symbolic links starting at `path` (at most 40) and returns the path of
// the first name that is not a link, which need not exist. A relative link target is taken
// relative to the folder of the link. `path` itself when it is no link.
AnsiString FollowSymlinks(const AnsiString& path);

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
// identity of the new file. A symbolic link at `path` is followed: the file it points to is
// replaced and the link stays. The new content goes to a temporary file ".<name>.tmp-XXXXXX" in
// the same folder, is written in full and fsynced, gets the old file's permission bits (and,
// where the process may, its owner), is renamed over the old file, and then the folder is
// fsynced (best effort: once renamed, the file has been replaced). A new file gets 0666 less
// the umask. Every call is retried on EINTR.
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

}  // namespace lexora
