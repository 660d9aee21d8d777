// Bytes a reader takes one piece after another: those of a file, read through the platform's
// file seam, or bytes in memory. Readers of large files hold a piece at a time, never the file.
#pragma once

#include <cstddef>
#include <string_view>

#include "vcl/FileSystem.h"
#include "vcl/System.h"

namespace exchange {

class InputBytes {
 public:
  virtual ~InputBytes() = default;
  // Copies up to `size` of the next bytes to `buffer`; 0 at the end. Raises EInOutError
  // "<path>: <reason>" when a file cannot be read.
  virtual size_t Read(char* buffer, size_t size) = 0;
  // Starts again from the first byte.
  virtual void Rewind() = 0;
};

class MemoryBytes : public InputBytes {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes), rest_(bytes) {}
  size_t Read(char* buffer, size_t size) override;
  void Rewind() override { rest_ = bytes_; }

 private:
  std::string_view bytes_, rest_;
};

class FileBytes : public InputBytes {
 public:
  // Opens the file; raises EInOutError "<path>: <reason>" as a whole read of it would.
  explicit FileBytes(const AnsiString& path) : file_(path) {}
  size_t Read(char* buffer, size_t size) override { return file_.Read(buffer, size); }
  void Rewind() override { file_.Rewind(); }

 private:
  lexora::FileReader file_;
};

}  // namespace exchange
