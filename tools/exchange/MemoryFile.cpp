/*
 * Makes, fills, reads back and closes an anonymous file through the current FileOps. Its path goes
 * through the open descriptor, so it serves only while the object lives. Refused builds its
 * message from errno, which must still be that of the failed call.
 */
#include "MemoryFile.h"

#include <cerrno>
#include <cstring>

#include "Catalog.h"
#include "vcl/FileSystem.h"

namespace exchange {

namespace {

[[noreturn]] void Refused(const char* what) {
  throw ExchangeError(std::string("in-memory file: ") + what + ": " + std::strerror(errno));
}

}  // namespace

MemoryFile::MemoryFile(std::string_view bytes) {
  lexora::FileOps& ops = lexora::CurrentFileOps();
  fd_ = lexora::RetryingEintr([&] { return ops.MakeMemoryFile("lexora-exchange"); });
  if (fd_ < 0) Refused("create");
  path_ = "/proc/self/fd/" + std::to_string(fd_);
  if (!lexora::WriteFully(fd_, bytes.data(), bytes.size())) {
    // Close may change errno, so the write's error is kept for Refused. The destructor does not
    // run after a throwing constructor, hence the close here.
    const int error = errno;
    ops.Close(fd_);
    errno = error;
    Refused("write");
  }
}

MemoryFile::~MemoryFile() {
  lexora::CurrentFileOps().Close(fd_);
}

std::string MemoryFile::Contents() const {
  lexora::FileOps& ops = lexora::CurrentFileOps();
  struct stat info {};
  if (ops.Fstat(fd_, &info) != 0) Refused("stat");
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = lexora::RetryingEintr([&] {
      return ops.ReadAt(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    });
    if (n == 0) errno = EIO;  // shorter than it said
    if (n <= 0) Refused("read");
    done += static_cast<size_t>(n);
  }
  return bytes;
}

}  // namespace exchange
