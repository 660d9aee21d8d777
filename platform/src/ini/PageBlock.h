// The memory of a document: blocks of bytes that grow, and text that grows at its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace lexora::ini {

// A block of bytes that can grow. A large block lives in a mapping of its own and grows by
// remapping its pages rather than copying them, and gives them back when it goes. It asks for no
// huge pages: on virtual machines that hand freed memory back to their host, the first touch of a
// huge page costs milliseconds, which made reads and saves of large files several times slower
// in some runs than with small pages. Mappings go through the file seam.
class PageBlock {
 public:
  PageBlock() = default;
  ~PageBlock() { Release(); }
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  PageBlock(PageBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}
  PageBlock& operator=(PageBlock&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }

  char* get() const { return data_; }
  char& operator[](size_t i) const { return data_[i]; }
  size_t capacity() const { return capacity_; }
  // Makes room for at least `capacity` bytes, keeping the first `keep`.
  void Grow(size_t capacity, size_t keep);
  // Whether the block lives in a mapping of its own.
  bool Mapped() const { return capacity_ >= kMappedFrom; }
  // Makes the pages of [from, to) of a mapped block present at once (PopulateMemory); `from` is
  // a multiple of the page size.
  void Populate(size_t from, size_t to) const;

 private:
  static constexpr size_t kMappedFrom = 1 << 20;

  void Release();

  char* data_ = nullptr;
  size_t capacity_ = 0;
};

// Records of a trivially copyable type in a PageBlock: a large array grows by remapping its
// pages rather than by copying them into a block beside the old one, and gives its pages back
// when it goes.
template <class T>
class PageArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& back() { return data()[size_ - 1]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }

  void reserve(size_t count) { block_.Grow(count * sizeof(T), size_ * sizeof(T)); }
  T& emplace_back() {
    if (size_ == block_.capacity() / sizeof(T)) reserve(std::max<size_t>(4, 2 * size_));
    return *new (data() + size_++) T();
  }

 private:
  T* data() const { return reinterpret_cast<T*>(block_.get()); }

  PageBlock block_;
  size_t size_ = 0;
};

// Text that grows at its end only. The pages of a large text are made present ahead of its end
// by a thread of its own, a step at a time, while the text is written: the text of a large new
// file is fresh memory, whose pages cost this much less than with a fault on each as it is first
// written. Where no thread can be started, the writer makes them present itself a step ahead.
class GrowingText {
 public:
  GrowingText();
  ~GrowingText();
  GrowingText(const GrowingText&) = delete;
  GrowingText& operator=(const GrowingText&) = delete;
  size_t size() const { return size_; }
  std::string_view View() const { return std::string_view(block_.get(), size_); }
  void append(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(Extend(text.size()), text.data(), text.size());
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  // Makes the text `count` bytes longer and returns where they go, for the caller to fill.
  [[gnu::always_inline]] char* Extend(size_t count) {
    if (room_ - size_ < count) [[unlikely]]
      MakeRoom(count);
    char* added = block_.get() + size_;
    size_ += count;
    return added;
  }
  // Drops the bytes from `size` on: the last ones added.
  void DropFrom(size_t size) { size_ = std::min(size, size_); }

 private:
  static constexpr size_t kPresentStep = 2 << 20;
  // How far past room_ the pages are made present.
  static constexpr size_t kPresentLead = 2 * kPresentStep;
  struct Ahead;

  void MakeRoom(size_t count);
  void Regrow(size_t needed);
  // Starts the thread that makes the pages of the mapped block present, from `from` on.
  void StartAhead(size_t from);
  void StopAhead();

  PageBlock block_;
  std::unique_ptr<Ahead> ahead_;
  size_t size_ = 0;
  // The bytes that may be written before MakeRoom is called again: those of a small block, or
  // the next step of a mapped one.
  size_t room_ = 0;
};

}  // namespace lexora::ini
