#include "ini/ByteSource.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lexora::ini {

SourceStart ByteSource::SettleAndRead(std::string_view readSoFar, char* ahead, size_t aheadSize,
                                      ssize_t& aheadCount) {
  aheadCount = 0;
  const SourceStart start = Settle(readSoFar);
  if (start.error == 0 && !start.ended) aheadCount = Read(ahead, aheadSize);
  return start;
}

namespace {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(int opened) : fd_(opened) {}
  ~FileSource() override { Stop(); }

  int Start(const AnsiString& path) override {
    if (path.empty() && fd_ < 0) return ENOENT;  // the empty name names no file
    FileOps& ops = CurrentFileOps();
    if (fd_ < 0) fd_ = RetryingEintr([&] { return ops.Open(path.c_str(), kReadFlags, 0); });
    if (fd_ >= 0) return 0;
    if (errno == ENOENT || errno == ENOTDIR) return ENOENT;
    const int error = errno;
    identity_ = IdentityOf(path);
    return error;
  }

  // Reads at an offset: a pipe refuses that without giving up a byte, and a folder refuses any
  // read, so neither needs a look before the first read.
  ssize_t Read(char* buffer, size_t size) override {
    const ssize_t count = RetryingEintr([&] { return ReadAt(buffer, size, offset_); });
    if (count > 0) offset_ += count;
    if (count < 0 && errno == ESPIPE) errno = EINVAL;
    return count;
  }

  SourceStart Settle(std::string_view readSoFar) override {
    ssize_t aheadCount = 0;
    return SettleReadingOn(readSoFar, nullptr, 0, aheadCount);
  }

  SourceStart SettleAndRead(std::string_view readSoFar, char* ahead, size_t aheadSize,
                            ssize_t& aheadCount) override {
    return SettleReadingOn(readSoFar, ahead, aheadSize, aheadCount);
  }

  void Stop() override {
    if (fd_ < 0) return;
    CurrentFileOps().Close(fd_);
    fd_ = -1;
  }

  bool Changed(const AnsiString& path) const override { return IdentityOf(path) != identity_; }

  bool Holds(const AnsiString& path, std::string_view bytes) const override {
    if (saved_) return true;
    FileOps& ops = CurrentFileOps();
    const int fd = RetryingEintr([&] { return ops.Open(path.c_str(), kReadFlags, 0); });
    if (fd < 0) return errno == ENOENT && !identity_.exists && bytes.empty();
    struct stat info;
    bool holds = RetryingEintr([&] { return ops.Fstat(fd, &info); }) == 0 &&
                 FileIdentity::Of(info) == identity_;
    if (holds) {
      constexpr size_t kPiece = 256 * 1024;
      std::unique_ptr<char[]> piece(new char[std::min(bytes.size(), kPiece) + 1]);
      bool endsThere = false;
      holds = HoldsAt(fd, bytes, endsThere, piece.get(), std::min(bytes.size(), kPiece) + 1) == 0 &&
              endsThere;
    }
    ops.Close(fd);
    return holds;
  }

  void Saved(const FileIdentity& identity) override {
    identity_ = identity;
    saved_ = true;
  }
  std::unique_ptr<ByteSource> Reopened() const override { return FileBytes(); }

 private:
  ssize_t ReadAt(char* buffer, size_t size, off_t offset) {
    return CurrentFileOps().ReadAt(fd_, buffer, size, offset);
  }

  // Settle, and with `aheadSize` the next Read into `ahead` in the same read as the look at
  // the bytes read so far.
  SourceStart SettleReadingOn(std::string_view readSoFar, char* ahead, size_t aheadSize,
                              ssize_t& aheadCount) {
    aheadCount = 0;
    if (fd_ < 0) return {EBADF, 0};
    struct stat info;
    if (RetryingEintr([&] { return CurrentFileOps().Fstat(fd_, &info); }) != 0) return {errno, 0};
    identity_ = FileIdentity::Of(info);
    if (S_ISDIR(info.st_mode)) return {EISDIR, 0};
    if (!S_ISREG(info.st_mode)) return {EINVAL, 0};
    // The identity was taken after the bytes were read: they belong to it only if the file
    // still holds them. A change after this look shows in a later Changed.
    const auto size = static_cast<size_t>(info.st_size);
    bool endsThere = readSoFar.empty();
    const int error =
        endsThere ? 0 : HoldsAtStart(readSoFar, endsThere, ahead, aheadSize, aheadCount);
    if (error != 0) return {error, 0};
    return {0, size, endsThere && size == readSoFar.size()};
  }

  // HoldsAt for the bytes of the first chunk; with `aheadSize`, the bytes after them go to
  // `ahead` in the same read, `aheadCount` of them, which the next Read follows.
  int HoldsAtStart(std::string_view bytes, bool& endsThere, char* ahead, size_t aheadSize,
                   ssize_t& aheadCount) {
    char piece[kPiece + 1];
    if (aheadSize == 0 || bytes.size() > kPiece)
      return HoldsAt(fd_, bytes, endsThere, piece, sizeof piece);
    const ssize_t count = RetryingEintr([&] {
      return CurrentFileOps().ReadAtInTwo(fd_, piece, bytes.size(), ahead, aheadSize, 0);
    });
    if (count < 0) return errno;
    const auto got = static_cast<size_t>(count);
    if (got < bytes.size()) return HoldsAt(fd_, bytes, endsThere, piece, sizeof piece);
    if (std::memcmp(piece, bytes.data(), bytes.size()) != 0) return ESTALE;
    aheadCount = static_cast<ssize_t>(got - bytes.size());
    offset_ = static_cast<off_t>(got);
    endsThere = aheadCount == 0;
    return 0;
  }

  // 0 when the file open at `fd` begins with `bytes`; ESTALE when it does not, or the error of
  // reading it. Reads into `piece`, `pieceSize` bytes at most at a time. The last read asks for
  // one byte more, so that `endsThere` tells whether the file ended right after them.
  static int HoldsAt(int fd, std::string_view bytes, bool& endsThere, char* piece,
                     size_t pieceSize) {
    for (size_t at = 0;;) {
      const size_t left = bytes.size() - at;
      const size_t wanted = std::min(left + 1, pieceSize);
      const ssize_t count = RetryingEintr(
          [&] { return CurrentFileOps().ReadAt(fd, piece, wanted, static_cast<off_t>(at)); });
      if (count < 0) return errno;
      const auto got = static_cast<size_t>(count);
      if (std::memcmp(piece, bytes.data() + at, std::min(got, left)) != 0) return ESTALE;
      if (got > left) return 0;  // they, and more
      if (got == left && wanted > left) {
        endsThere = true;
        return 0;
      }
      if (got == 0) return ESTALE;  // shorter than what was read
      at += got;
    }
  }

  static constexpr size_t kPiece = 4096;  // the first chunk's bytes, looked at in one read

  int fd_;
  off_t offset_ = 0;
  FileIdentity identity_;
  bool saved_ = false;  // a save put another version than the one read at the origin
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}

  int Start(const AnsiString&) override { return 0; }
  ssize_t Read(char* buffer, size_t size) override {
    const size_t count = std::min(size, bytes_.size() - read_);
    if (count > 0) std::memcpy(buffer, bytes_.data() + read_, count);
    read_ += count;
    return static_cast<ssize_t>(count);
  }
  SourceStart Settle(std::string_view readSoFar) override {
    return {0, bytes_.size(), readSoFar.size() == bytes_.size()};
  }
  void Stop() override {}
  bool Changed(const AnsiString&) const override { return false; }
  bool Holds(const AnsiString&, std::string_view) const override { return true; }
  void Saved(const FileIdentity&) override {}
  std::unique_ptr<ByteSource> Reopened() const override { return MemoryBytes(bytes_); }

 private:
  AnsiString bytes_;
  size_t read_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> FileBytes(int opened) {
  return std::make_unique<FileSource>(opened);
}

std::unique_ptr<ByteSource> MemoryBytes(std::string_view bytes) {
  return std::make_unique<MemorySource>(bytes);
}

}  // namespace lexora::ini
