// The keys of one section with where their values lie, in one flat open-addressing table: what a
// document makes of a section that lookups in no order keep coming to, so that each of them
// costs a hash, one entry and one compare of the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/Bytes.h"

namespace lexora::ini {

using namespace kit;  // the INI core reads bytes with the byte kit

// What a lookup found: the stored form of a value, or nothing. Small enough to come back in
// registers, unlike an optional view.
struct StoredText {
  const char* data = nullptr;
  uint32_t size = 0;
  bool found = false;

  static StoredText Of(std::string_view text) {
    return StoredText{text.data(), static_cast<uint32_t>(text.size()), true};
  }
  std::string_view View() const { return std::string_view(data, size); }
};

// Where one key and its stored value lie in the text of a file.
struct FlatKey {
  uint32_t key;
  uint32_t value;
  uint32_t valueLength;
  uint16_t keyLength;  // never 0: a key line has a key
  uint8_t tag;         // a byte of the key's FoldedHash
};

class FlatKeys {
 public:
  // The longest key the table holds; a section with a longer one gets no table.
  static constexpr size_t kLongestKey = UINT16_MAX;

  // Makes room for `count` keys, dropping those held.
  void Reset(size_t count) {
    size_t slots = 8;
    while (slots < 2 * count) slots *= 2;
    entries_.assign(slots, FlatKey{0, 0, 0, 0, 0});
    mask_ = slots - 1;
  }

  void Clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    mask_ = 0;
  }

  // Adds a key that the table does not hold, as `text` spells it at key.key; Reset made room.
  void Insert(std::string_view text, const FlatKey& key) {
    const uint64_t hash = FoldedHash(text);
    size_t i = hash & mask_;
    while (entries_[i].keyLength != 0) i = (i + 1) & mask_;
    entries_[i] = key;
    entries_[i].tag = TagOf(hash);
  }

  // The stored value of the key that `name` spells without regard to ASCII case, in `text`.
  [[gnu::always_inline]] StoredText Find(const char* text, std::string_view name) const {
    const uint64_t hash = FoldedHash(name);
    const uint8_t tag = TagOf(hash);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const FlatKey& key = entries_[i];
      if (key.keyLength == 0) return StoredText{};
      if (key.tag == tag && key.keyLength == name.size() &&
          SameFolded(std::string_view(text + key.key, key.keyLength), name))
        return StoredText{text + key.value, key.valueLength, true};
    }
  }

  // Calls visit(key) for every key held, in no particular order.
  template <class Visit>
  void ForEach(const Visit& visit) const {
    for (const FlatKey& key : entries_)
      if (key.keyLength != 0) visit(key);
  }

 private:
  // The home slot comes from the low bits; the tag from the high ones, to tell apart the keys
  // that share a home.
  static uint8_t TagOf(uint64_t hash) { return static_cast<uint8_t>(hash >> 56); }

  std::vector<FlatKey> entries_;
  size_t mask_ = 0;
};

}  // namespace lexora::ini
