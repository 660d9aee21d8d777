#include "ini/PageBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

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
  void* grown = Mapped() ? mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                         : mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (grown == MAP_FAILED) throw std::bad_alloc();
  madvise(grown, capacity, MADV_HUGEPAGE);
  if (!Mapped()) {
    if (keep > 0) std::memcpy(grown, data_, keep);
    std::free(data_);
  }
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void PageBlock::Release() {
  if (Mapped()) {
    munmap(data_, capacity_);
  } else {
    std::free(data_);
  }
}

}  // namespace lexora::ini
