// The memory of a document: blocks of bytes that grow, and text that grows at its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace lexora::ini {

// A block of bytes that can grow. A large block lives in a mapping of its own, asks for huge
// pages and grows by remapping its pages rather than copying them: the text of a large file is
// filled page after page, and huge pages, where the system has them, spare most of the page
// faults. The advice is only that; nothing depends on it. Mappings go through the file seam.
class PageBlock {
 public:
  PageBlock() = default;
  ~PageBlock() { Release(); }
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  char* get() const { return data_; }
  char& operator[](size_t i) const { return data_[i]; }
  size_t capacity() const { return capacity_; }
  // Makes room for at least `capacity` bytes, keeping the first `keep`.
  void Grow(size_t capacity, size_t keep);

 private:
  static constexpr size_t kMappedFrom = 1 << 20;

  bool Mapped() const { return capacity_ >= kMappedFrom; }
  void Release();

  char* data_ = nullptr;
  size_t capacity_ = 0;
};

// Text that grows at its end only.
class GrowingText {
 public:
  size_t size() const { return size_; }
  std::string_view View() const { return std::string_view(block_.get(), size_); }
  void append(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(Extend(text.size()), text.data(), text.size());
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  // Makes the text `count` bytes longer and returns where they go, for the caller to fill.
  char* Extend(size_t count) {
    if (block_.capacity() - size_ < count)
      block_.Grow(std::max({size_ + count, 2 * block_.capacity(), size_t{256}}), size_);
    char* added = block_.get() + size_;
    size_ += count;
    return added;
  }

 private:
  PageBlock block_;
  size_t size_ = 0;
};

}  // namespace lexora::ini
