/*
 * Passes file operations on to another FileOps and makes chosen ones fail with a chosen errno.
 * Each operation first asks Fails, which logs the call, counts it if it is of the armed kind and
 * sets errno on a hit; the operation then returns its failure value, and only the two closes still
 * reach the inner object. Arm begins a new count and log. One mutex guards the fault, the counters
 * and the log, and is released before the inner call.
 */
#include "testing/FileOpsDoubles.h"

#include <stdexcept>

namespace lexora {

FaultInjectingFileOps::FaultInjectingFileOps(FileOps& inner) : inner_(inner) {}

void FaultInjectingFileOps::Arm(const FileFault& fault) {
  // Checked before anything changes, so a refused fault leaves the earlier one, its counts and the
  // log in place. A single EINTR is allowed, since the retry is a later call and gets through.
  if (fault.everyLater && fault.error == EINTR)
    throw std::invalid_argument("a persistent EINTR would be retried forever");
  std::lock_guard<std::mutex> hold(mutex_);
  fault_ = fault;
  armed_ = true;
  // Counting starts over here: nth is relative to this call, not to the operations that ran before
  // it.
  counted_ = 0;
  failures_ = 0;
  log_.clear();
}

void FaultInjectingFileOps::Disarm() {
  std::lock_guard<std::mutex> hold(mutex_);
  // The fault, counts and log are kept, and later calls still add to the log; they just no longer
  // fail.
  armed_ = false;
}

bool FaultInjectingFileOps::Fails(FileOp op) {
  std::lock_guard<std::mutex> hold(mutex_);
  // Logged ahead of the filter and the armed test, so the log shows operations of every kind in
  // call order, those made to fail included.
  log_.push_back(op);
  // Other kinds do not advance the count: with only = Write and nth = 2, the calls Write, Fsync,
  // Write fail at the second Write.
  if (fault_.only && *fault_.only != op) return false;
  ++counted_;
  if (!armed_) return false;
  // With nth = 3, a single fault hits just the third counted call, while everyLater hits the third
  // and all after it.
  const bool hit = fault_.everyLater ? counted_ >= fault_.nth : counted_ == fault_.nth;
  if (!hit) return false;
  ++failures_;
  errno = fault_.error;
  return true;
}

int FaultInjectingFileOps::Open(const char* path, int flags, mode_t mode) {
  return Fails(FileOp::Open) ? -1 : inner_.Open(path, flags, mode);
}
ssize_t FaultInjectingFileOps::Read(int fd, void* buffer, size_t size) {
  return Fails(FileOp::Read) ? -1 : inner_.Read(fd, buffer, size);
}
ssize_t FaultInjectingFileOps::ReadAt(int fd, void* buffer, size_t size, off_t offset) {
  return Fails(FileOp::ReadAt) ? -1 : inner_.ReadAt(fd, buffer, size, offset);
}
ssize_t FaultInjectingFileOps::Write(int fd, const void* data, size_t size) {
  // An injected failure writes no bytes at all.
  return Fails(FileOp::Write) ? -1 : inner_.Write(fd, data, size);
}
int FaultInjectingFileOps::Fsync(int fd) {
  return Fails(FileOp::Fsync) ? -1 : inner_.Fsync(fd);
}
int FaultInjectingFileOps::Close(int fd) {
  // A failed close still releases the descriptor, as the system's does.
  if (Fails(FileOp::Close)) {
    // The inner close may change errno, so the injected error is put back after it.
    const int error = errno;
    inner_.Close(fd);
    errno = error;
    return -1;
  }
  return inner_.Close(fd);
}
int FaultInjectingFileOps::Rename(const char* from, const char* to) {
  return Fails(FileOp::Rename) ? -1 : inner_.Rename(from, to);
}
int FaultInjectingFileOps::Unlink(const char* path) {
  return Fails(FileOp::Unlink) ? -1 : inner_.Unlink(path);
}
int FaultInjectingFileOps::Stat(const char* path, struct stat* info) {
  return Fails(FileOp::Stat) ? -1 : inner_.Stat(path, info);
}
int FaultInjectingFileOps::Lstat(const char* path, struct stat* info) {
  return Fails(FileOp::Lstat) ? -1 : inner_.Lstat(path, info);
}
int FaultInjectingFileOps::Fstat(int fd, struct stat* info) {
  return Fails(FileOp::Fstat) ? -1 : inner_.Fstat(fd, info);
}
int FaultInjectingFileOps::Fchmod(int fd, mode_t mode) {
  return Fails(FileOp::Fchmod) ? -1 : inner_.Fchmod(fd, mode);
}
int FaultInjectingFileOps::Fchown(int fd, uid_t owner, gid_t group) {
  return Fails(FileOp::Fchown) ? -1 : inner_.Fchown(fd, owner, group);
}
int FaultInjectingFileOps::Access(const char* path, int mode) {
  return Fails(FileOp::Access) ? -1 : inner_.Access(path, mode);
}
int FaultInjectingFileOps::RealPath(const char* path, AnsiString& resolved) {
  return Fails(FileOp::RealPath) ? -1 : inner_.RealPath(path, resolved);
}
int FaultInjectingFileOps::ReadLink(const char* path, AnsiString& target) {
  return Fails(FileOp::ReadLink) ? -1 : inner_.ReadLink(path, target);
}
DIR* FaultInjectingFileOps::OpenDir(const char* path) {
  return Fails(FileOp::OpenDir) ? nullptr : inner_.OpenDir(path);
}
int FaultInjectingFileOps::ReadDir(DIR* folder, struct dirent*& entry) {
  if (Fails(FileOp::ReadDir)) {
    // Cleared so that an entry left from an earlier call is not taken for a new one.
    entry = nullptr;
    return -1;
  }
  return inner_.ReadDir(folder, entry);
}
int FaultInjectingFileOps::CloseDir(DIR* folder) {
  if (Fails(FileOp::CloseDir)) {
    // As in Close, the folder is released even when the call reports failure, and errno keeps the
    // injected error.
    const int error = errno;
    inner_.CloseDir(folder);
    errno = error;
    return -1;
  }
  return inner_.CloseDir(folder);
}
int FaultInjectingFileOps::MakeTemp(AnsiString& pathTemplate, mode_t mode) {
  return Fails(FileOp::MakeTemp) ? -1 : inner_.MakeTemp(pathTemplate, mode);
}
int FaultInjectingFileOps::Lock(int fd, int operation) {
  return Fails(FileOp::Lock) ? -1 : inner_.Lock(fd, operation);
}

int FaultInjectingFileOps::StartWriteback(int fd, off_t offset, off_t length) {
  return Fails(FileOp::StartWriteback) ? -1 : inner_.StartWriteback(fd, offset, length);
}
int FaultInjectingFileOps::MakeDir(const char* path, mode_t mode) {
  return Fails(FileOp::MakeDir) ? -1 : inner_.MakeDir(path, mode);
}
int FaultInjectingFileOps::GetCwd(AnsiString& folder) {
  return Fails(FileOp::GetCwd) ? -1 : inner_.GetCwd(folder);
}
int FaultInjectingFileOps::ChDir(const char* path) {
  return Fails(FileOp::ChDir) ? -1 : inner_.ChDir(path);
}
void* FaultInjectingFileOps::MapMemory(size_t size) {
  return Fails(FileOp::MapMemory) ? nullptr : inner_.MapMemory(size);
}
void* FaultInjectingFileOps::RemapMemory(void* block, size_t size, size_t newSize) {
  // After an injected failure the old block is still mapped at its old size and remains the
  // caller's to unmap.
  return Fails(FileOp::RemapMemory) ? nullptr : inner_.RemapMemory(block, size, newSize);
}
int FaultInjectingFileOps::UnmapMemory(void* block, size_t size) {
  return Fails(FileOp::UnmapMemory) ? -1 : inner_.UnmapMemory(block, size);
}
int FaultInjectingFileOps::PopulateMemory(void* block, size_t size) {
  return Fails(FileOp::PopulateMemory) ? -1 : inner_.PopulateMemory(block, size);
}
int FaultInjectingFileOps::WatchInit(int flags) {
  return Fails(FileOp::WatchInit) ? -1 : inner_.WatchInit(flags);
}
int FaultInjectingFileOps::AddWatch(int fd, const char* path, uint32_t mask) {
  return Fails(FileOp::AddWatch) ? -1 : inner_.AddWatch(fd, path, mask);
}
int FaultInjectingFileOps::RemoveWatch(int fd, int watch) {
  return Fails(FileOp::RemoveWatch) ? -1 : inner_.RemoveWatch(fd, watch);
}
int FaultInjectingFileOps::MakeMemoryFile(const char* name) {
  return Fails(FileOp::MakeMemoryFile) ? -1 : inner_.MakeMemoryFile(name);
}

}  // namespace lexora
