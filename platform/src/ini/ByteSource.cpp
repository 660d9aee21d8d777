#include "ini/ByteSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lexora::ini {
namespace {

class FileSource final : public ByteSource {
 public:
  FileSource(AnsiString path, int opened) : path_(std::move(path)), fd_(opened) {}
  ~FileSource() override { Stop(); }

  SourceStart Start() override {
    FileOps& ops = CurrentFileOps();
    if (fd_ < 0) fd_ = RetryingEintr([&] { return ops.Open(path_.c_str(), kReadFlags, 0); });
    if (fd_ < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {ENOENT, 0};
      const int error = errno;
      identity_ = IdentityOf(path_);
      return {error, 0};
    }
    struct stat info;
    if (RetryingEintr([&] { return ops.Fstat(fd_, &info); }) != 0) return Fail(errno);
    identity_ = FileIdentity::Of(info);
    if (S_ISDIR(info.st_mode)) return Fail(EISDIR);
    if (!S_ISREG(info.st_mode)) return Fail(EINVAL);
    return {0, static_cast<size_t>(info.st_size)};
  }

  ssize_t Read(char* buffer, size_t size) override { return ReadRetrying(fd_, buffer, size); }

  void Stop() override {
    if (fd_ < 0) return;
    CurrentFileOps().Close(fd_);
    fd_ = -1;
  }

  bool Changed() const override { return IdentityOf(path_) != identity_; }
  void Saved(const FileIdentity& identity) override { identity_ = identity; }
  std::unique_ptr<ByteSource> Reopened() const override { return FileBytes(path_); }

 private:
  SourceStart Fail(int error) {
    Stop();
    return {error, 0};
  }

  AnsiString path_;
  int fd_;
  FileIdentity identity_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}

  SourceStart Start() override { return {0, bytes_.size()}; }
  ssize_t Read(char* buffer, size_t size) override {
    const size_t count = std::min(size, bytes_.size() - read_);
    if (count > 0) std::memcpy(buffer, bytes_.data() + read_, count);
    read_ += count;
    return static_cast<ssize_t>(count);
  }
  void Stop() override {}
  bool Changed() const override { return false; }
  void Saved(const FileIdentity&) override {}
  std::unique_ptr<ByteSource> Reopened() const override { return MemoryBytes(bytes_); }

 private:
  AnsiString bytes_;
  size_t read_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> FileBytes(AnsiString path, int opened) {
  return std::make_unique<FileSource>(std::move(path), opened);
}

std::unique_ptr<ByteSource> MemoryBytes(std::string_view bytes) {
  return std::make_unique<MemorySource>(bytes);
}

}  // namespace lexora::ini
