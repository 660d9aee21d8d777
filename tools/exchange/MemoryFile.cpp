/*
 * Keeps bytes in an anonymous memory file that other code can open by path. The constructor fills
 * it, Contents reads back what has been written through the path since, and the destructor closes
 * the descriptor, after which the path no longer leads to this file.
 */
#include "MemoryFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
  fd_ = memfd_create("lexora-exchange", MFD_CLOEXEC);
  if (fd_ < 0) Refused("create");
  path_ = "/proc/self/fd/" + std::to_string(fd_);
  if (!lexora::WriteFully(fd_, bytes.data(), bytes.size())) {
    close(fd_);
    Refused("write");
  }
}

MemoryFile::~MemoryFile() {
  close(fd_);
}

std::string MemoryFile::Contents() const {
  struct stat info {};
  if (fstat(fd_, &info) != 0) Refused("stat");
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    // Writing the initial bytes moved the descriptor's own position, so each read names its offset
    // instead of relying on it.
    ssize_t n = pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Refused("read");
    done += static_cast<size_t>(n);
  }
  return bytes;
}

}  // namespace exchange
