// Test doubles of the file seam: a table that forwards every call, for tables that change only a
// few, and one that records every call and makes a chosen one fail. Linked by tests, fuzzers and
// benchmarks (library LexoraTesting), never by the product.
#pragma once

#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "vcl/FileSystem.h"

namespace lexora {

// A table that passes every call to `inner`: the base of tables that change only a few calls.
class ForwardingFileOps : public FileOps {
 public:
  explicit ForwardingFileOps(FileOps& inner = SystemFileOps()) : inner_(inner) {}

  int Open(const char* p, int f, mode_t m) override { return inner_.Open(p, f, m); }
  ssize_t Read(int fd, void* b, size_t n) override { return inner_.Read(fd, b, n); }
  ssize_t ReadAt(int fd, void* b, size_t n, off_t o) override { return inner_.ReadAt(fd, b, n, o); }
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
  int GetCwd(AnsiString& f) override { return inner_.GetCwd(f); }
  int ChDir(const char* p) override { return inner_.ChDir(p); }
  void* MapMemory(size_t n) override { return inner_.MapMemory(n); }
  void* RemapMemory(void* b, size_t n, size_t m) override { return inner_.RemapMemory(b, n, m); }
  int UnmapMemory(void* b, size_t n) override { return inner_.UnmapMemory(b, n); }
  int PopulateMemory(void* b, size_t n) override { return inner_.PopulateMemory(b, n); }
  int WatchInit(int f) override { return inner_.WatchInit(f); }
  int AddWatch(int fd, const char* p, uint32_t m) override { return inner_.AddWatch(fd, p, m); }
  int RemoveWatch(int fd, int w) override { return inner_.RemoveWatch(fd, w); }
  int MakeMemoryFile(const char* n) override { return inner_.MakeMemoryFile(n); }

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
// nth = 1, 2, ... and stops when a run counts fewer operations than nth. Operations may come
// from several threads (a text's pages are made present from a thread of its own); the log is to
// be read once they are over.
class FaultInjectingFileOps final : public FileOps {
 public:
  explicit FaultInjectingFileOps(FileOps& inner = SystemFileOps());

  // Starts counting afresh with `fault` in force. A persistent EINTR is refused with
  // std::invalid_argument: callers retry EINTR, so they would retry forever.
  void Arm(const FileFault& fault);
  // Stops failing; counting (with the same `only`) and recording go on.
  void Disarm();

  // Operations counted since Arm() (or construction), the failed ones included.
  long Operations() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return counted_;
  }
  // Operations made to fail since Arm().
  long Failures() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return failures_;
  }
  // Every operation seen since Arm(), in call order, counted or not.
  const std::vector<FileOp>& Log() const { return log_; }

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  ssize_t ReadAt(int fd, void* buffer, size_t size, off_t offset) override;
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
  int GetCwd(AnsiString& folder) override;
  int ChDir(const char* path) override;
  void* MapMemory(size_t size) override;
  void* RemapMemory(void* block, size_t size, size_t newSize) override;
  int UnmapMemory(void* block, size_t size) override;
  int PopulateMemory(void* block, size_t size) override;
  int WatchInit(int flags) override;
  int AddWatch(int fd, const char* path, uint32_t mask) override;
  int RemoveWatch(int fd, int watch) override;
  int MakeMemoryFile(const char* name) override;

 private:
  // Records `op`; true (with errno set) when it is to fail.
  bool Fails(FileOp op);

  FileOps& inner_;
  mutable std::mutex mutex_;
  FileFault fault_;
  bool armed_ = false;
  long counted_ = 0;
  long failures_ = 0;
  std::vector<FileOp> log_;
};

}  // namespace lexora
