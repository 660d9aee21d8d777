#include "ini/PageBlock.h"

#include <unistd.h>

#include <cstdlib>
#include <new>

#include "vcl/FileSystem.h"

namespace lexora::ini {

void PageBlock::Grow(size_t capacity, size_t keep) {
  if (capacity <= capacity_) return;
  if (capacity < kMappedFrom) {
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    return;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  capacity = (capacity + page - 1) / page * page;
  FileOps& ops = CurrentFileOps();
  void* grown =
      Mapped() ? ops.RemapMemory(data_, capacity_, capacity) : ops.MapMemory(capacity);
  if (grown == nullptr) throw std::bad_alloc();
  if (!Mapped()) {
    if (keep > 0) std::memcpy(grown, data_, keep);
    std::free(data_);
  }
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void PageBlock::Release() {
  if (Mapped()) {
    CurrentFileOps().UnmapMemory(data_, capacity_);
  } else {
    std::free(data_);
  }
}

}  // namespace lexora::ini
