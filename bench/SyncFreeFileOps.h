// The system's file operations with fsync turned into a no-op, to show what the syncs of a
// crash-safe save cost.
#pragma once

#include <sys/file.h>

#include "vcl/FileSystem.h"

namespace lexbench {

class SyncFreeFileOps final : public lexora::FileOps {
 public:
  int Open(const char* p, int f, mode_t m) override { return os_.Open(p, f, m); }
  ssize_t Read(int fd, void* b, size_t n) override { return os_.Read(fd, b, n); }
  ssize_t Write(int fd, const void* d, size_t n) override { return os_.Write(fd, d, n); }
  int Fsync(int) override { return 0; }
  int Close(int fd) override { return os_.Close(fd); }
  int Rename(const char* f, const char* t) override { return os_.Rename(f, t); }
  int Unlink(const char* p) override { return os_.Unlink(p); }
  int Stat(const char* p, struct stat* i) override { return os_.Stat(p, i); }
  int Lstat(const char* p, struct stat* i) override { return os_.Lstat(p, i); }
  int Fstat(int fd, struct stat* i) override { return os_.Fstat(fd, i); }
  int Fchmod(int fd, mode_t m) override { return os_.Fchmod(fd, m); }
  int Fchown(int fd, uid_t o, gid_t g) override { return os_.Fchown(fd, o, g); }
  int Access(const char* p, int m) override { return os_.Access(p, m); }
  int RealPath(const char* p, AnsiString& r) override { return os_.RealPath(p, r); }
  int ReadLink(const char* p, AnsiString& t) override { return os_.ReadLink(p, t); }
  DIR* OpenDir(const char* p) override { return os_.OpenDir(p); }
  int ReadDir(DIR* d, struct dirent*& e) override { return os_.ReadDir(d, e); }
  int CloseDir(DIR* d) override { return os_.CloseDir(d); }
  int MakeTemp(AnsiString& t, mode_t m) override { return os_.MakeTemp(t, m); }
  // Not marked override: it implements the table's locking where the table has it.
  int Lock(int fd, int operation) { return ::flock(fd, operation); }

 private:
  lexora::FileOps& os_ = lexora::SystemFileOps();
};

}  // namespace lexbench
