// The keys a run of lookups in file order has passed in one section that has no index of its
// keys, kept as two bits of each key's FoldedHash. A key whose two bits are not both set has not
// been passed, so the line the run meets it on is its first occurrence; a key whose bits are set
// may have been passed, which only an index can tell. The filter of the keys written to a new
// section (PendingWrites) is one too, kept by the keys' QuickFoldedHash.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lexora::ini {

class PassedKeys {
 public:
  // Empties it, with room for a section body of `bytes` bytes: two bits for each of its bytes,
  // within bounds, so that two keys rarely share both bits in a section of short lines.
  void Reset(size_t bytes) {
    constexpr size_t kFewestBits = 1024;
    constexpr size_t kMostBits = size_t{1} << 21;  // 256 KB
    const size_t bits = std::clamp(std::bit_ceil(2 * bytes), kFewestBits, kMostBits);
    words_.assign(bits / 64, 0);
    mask_ = bits - 1;
  }

  // Adds the key whose hash is `hash`; false, adding nothing, when it may have been added.
  [[gnu::always_inline]] bool Add(uint64_t hash) {
    const uint64_t first = hash & mask_;
    const uint64_t second = (hash >> 32) & mask_;
    const uint64_t firstBit = uint64_t{1} << (first % 64);
    const uint64_t secondBit = uint64_t{1} << (second % 64);
    if ((words_[first / 64] & firstBit) && (words_[second / 64] & secondBit)) return false;
    words_[first / 64] |= firstBit;
    words_[second / 64] |= secondBit;
    return true;
  }

  // Whether the key whose hash is `hash` may have been added: Add would refuse it.
  bool MayHold(uint64_t hash) const {
    const uint64_t first = hash & mask_;
    const uint64_t second = (hash >> 32) & mask_;
    return !words_.empty() && (words_[first / 64] >> (first % 64) & 1) &&
           (words_[second / 64] >> (second % 64) & 1);
  }

 private:
  std::vector<uint64_t> words_;
  uint64_t mask_ = 0;
};

}  // namespace lexora::ini
