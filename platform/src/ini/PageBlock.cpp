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
  void* grown = Mapped() ? ops.RemapMemory(data_, capacity_, capacity) : ops.MapMemory(capacity);
  if (grown == nullptr) throw std::bad_alloc();
  if (!Mapped()) {
    if (keep > 0) std::memcpy(grown, data_, keep);
    std::free(data_);
  }
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void PageBlock::Populate(size_t from, size_t to) const {
  if (Mapped() && from < to) CurrentFileOps().PopulateMemory(data_ + from, to - from);
}

void PageBlock::Release() {
  if (Mapped()) {
    CurrentFileOps().UnmapMemory(data_, capacity_);
  } else {
    std::free(data_);
  }
}

void GrowingText::MakeRoom(size_t count) {
  const size_t needed = size_ + count;
  if (block_.capacity() < needed)
    block_.Grow(std::max({needed, 2 * block_.capacity(), size_t{256}}), size_);
  if (!block_.Mapped()) {
    room_ = block_.capacity();
    return;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t present = std::min(block_.capacity(), (needed / kPresentStep + 1) * kPresentStep);
  block_.Populate(std::max(room_, size_) / page * page, present);
  room_ = present;
}

}  // namespace lexora::ini
