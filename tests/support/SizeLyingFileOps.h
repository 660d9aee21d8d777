// File tables that make a file look other than it is: larger or smaller by its stated size, or
// without end when it is read, as a file still being written can look to its reader.
#pragma once

#include <sys/stat.h>

#include <cstring>

#include "testing/FileOpsDoubles.h"

// Every read fills the whole buffer it is given.
class EndlessReads : public lexora::ForwardingFileOps {
 public:
  explicit EndlessReads(lexora::FileOps& inner = lexora::SystemFileOps())
      : ForwardingFileOps(inner) {}
  ssize_t Read(int, void* buffer, size_t size) override {
    std::memset(buffer, 'x', size);
    delivered += size;
    return static_cast<ssize_t>(size);
  }
  size_t delivered = 0;  // bytes handed out so far
};

// Reports every file opened as being `size` bytes long, whatever it holds.
class StatedSize : public lexora::ForwardingFileOps {
 public:
  explicit StatedSize(off_t size, lexora::FileOps& inner = lexora::SystemFileOps())
      : ForwardingFileOps(inner), size_(size) {}
  int Fstat(int fd, struct stat* info) override {
    const int result = Inner().Fstat(fd, info);
    info->st_size = size_;
    return result;
  }

 private:
  off_t size_;
};
