// An anonymous file in memory with a path, for libraries that read and write only named files
// (libgettextpo): the bytes of a real file come in and go out through the platform's file seam,
// and the library sees them through this file's path. The file is made, written, read and closed
// through the seam too (FileOps::MakeMemoryFile); only the library's own opening of the path is
// its own affair.
#pragma once

#include <string>
#include <string_view>

namespace exchange {

class MemoryFile {
 public:
  // Creates the file holding `bytes`. Raises ExchangeError "in-memory file: <what>: <reason>"
  // when the system refuses.
  explicit MemoryFile(std::string_view bytes = {});
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // A path that opens this file ("/proc/self/fd/N").
  const std::string& Path() const { return path_; }
  // Everything the file holds now; raises ExchangeError as above when it cannot be read.
  std::string Contents() const;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace exchange
