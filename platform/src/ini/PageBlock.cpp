#include "ini/PageBlock.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>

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

// The thread making the pages of a block present up to `target`, a step at a time, and waiting
// for the target to move on. `done` is how far it got; the block does not change while it runs.
struct GrowingText::Ahead {
  static constexpr size_t kStop = ~size_t{0};
  std::atomic<size_t> target{0};
  std::atomic<size_t> done{0};
  std::thread thread;

  void Run(const PageBlock& block) {
    for (size_t at = done.load(std::memory_order_relaxed);;) {
      const size_t wanted = target.load(std::memory_order_acquire);
      if (wanted == kStop) return;
      const size_t to = std::min({wanted, block.capacity(), at + kPresentStep});
      if (to <= at) {
        if (at >= block.capacity()) return;
        target.wait(wanted, std::memory_order_acquire);
        continue;
      }
      block.Populate(at, to);
      at = to;
      done.store(at, std::memory_order_release);
    }
  }
};

GrowingText::GrowingText() = default;
GrowingText::~GrowingText() {
  StopAhead();
}

void GrowingText::StartAhead(size_t from) {
  if (!ahead_) ahead_ = std::make_unique<Ahead>();
  ahead_->done.store(from, std::memory_order_relaxed);
  ahead_->target.store(0, std::memory_order_relaxed);
  try {
    ahead_->thread = std::thread([this] { ahead_->Run(block_); });
  } catch (const std::system_error&) {
    ahead_.reset();  // the writer makes the pages present itself
  }
}

void GrowingText::StopAhead() {
  if (!ahead_ || !ahead_->thread.joinable()) return;
  ahead_->target.store(Ahead::kStop, std::memory_order_release);
  ahead_->target.notify_one();
  ahead_->thread.join();
}

// A block that grows is remapped with the thread stopped, and the thread goes on from where it
// got, or from the end of the text. A mapped block grows fourfold: each growth waits for the
// thread to stop, which on a busy machine may take a while to be scheduled, and address space
// costs nothing until its pages are made present.
void GrowingText::Regrow(size_t needed) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  StopAhead();
  size_t present = block_.Mapped() ? room_ : size_;
  if (ahead_) present = ahead_->done.load(std::memory_order_relaxed);
  block_.Grow(std::max({needed, (block_.Mapped() ? 4 : 2) * block_.capacity(), size_t{256}}),
              size_);
  if (block_.Mapped()) StartAhead(std::max(present, size_) / page * page);
}

void GrowingText::MakeRoom(size_t count) {
  const size_t needed = size_ + count;
  if (block_.capacity() < needed) Regrow(needed);
  if (!block_.Mapped()) {
    room_ = block_.capacity();
    return;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t step = std::min(block_.capacity(), (needed / kPresentStep + 1) * kPresentStep);
  size_t present = std::max(room_, size_);
  if (ahead_) {
    ahead_->target.store(step + kPresentLead, std::memory_order_release);
    ahead_->target.notify_one();
    present = std::max(ahead_->done.load(std::memory_order_acquire), size_);
  }
  // What the thread has not reached, the writer makes present itself: a thread that gets no
  // processor in time costs the writer no more than having none.
  block_.Populate(present / page * page, step);
  room_ = step;
}

}  // namespace lexora::ini
