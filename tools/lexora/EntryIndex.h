// The keys of a language file found by name: section and key match without regard to ASCII
// letter case, as in the INI file itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vcl/SysUtils.h"

namespace cli {

// A hash index over the entries of a vector the caller keeps and passes to every call, so that
// the vector may grow or move: four bytes per slot, at most half of the slots in use. `Entry` has
// the members `section` and `key`, both readable as std::string_view.
template <class Entry>
class EntryIndex {
 public:
  // The first entry indexed with the name of `section` and `key`, or nullptr.
  const Entry* Find(const std::vector<Entry>& entries, std::string_view section,
                    std::string_view key) const {
    return slots_.empty() ? nullptr : Find(entries, section, key, Hash(section, key));
  }

  // Indexes entries[index] unless an entry of the same name is indexed already; returns that
  // one, or nullptr when entries[index] was added.
  const Entry* Add(const std::vector<Entry>& entries, size_t index) {
    const Entry& added = entries[index];
    const uint64_t hash = Hash(added.section, added.key);
    if (count_ > 0)
      if (const Entry* first = Find(entries, added.section, added.key, hash)) return first;
    if (2 * (count_ + 1) > slots_.size()) Grow(entries);
    Place(static_cast<uint32_t>(index), hash);
    ++count_;
    return nullptr;
  }

  // Makes room for `count` entries in all.
  void Reserve(const std::vector<Entry>& entries, size_t count) {
    while (2 * count > slots_.size()) Grow(entries);
  }

  // Forgets every entry. The slots stay as many when the entries forgotten needed them, so that
  // clearing costs no more than adding them did.
  void Clear() {
    if (count_ == 0) return;
    if (slots_.size() > 4 * count_)
      slots_.assign(16, kEmpty);
    else
      std::fill(slots_.begin(), slots_.end(), kEmpty);
    count_ = 0;
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;

  static uint64_t Hash(std::string_view section, std::string_view key) {
    // Each TextHash counts its text's length: "ab"+"c" and "a"+"bc" hash apart.
    uint64_t h = TextHash(section) * 0x9E3779B97F4A7C15ull ^ TextHash(key);
    // Every bit of the hash reaches the low bits that pick the slot.
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
  }

  size_t Mask() const { return slots_.size() - 1; }

  const Entry* Find(const std::vector<Entry>& entries, std::string_view section,
                    std::string_view key, uint64_t hash) const {
    for (size_t at = hash & Mask();; at = (at + 1) & Mask()) {
      if (slots_[at] == kEmpty) return nullptr;
      const Entry& e = entries[slots_[at]];
      if (SameText(e.key, key) && SameText(e.section, section)) return &e;
    }
  }

  void Place(uint32_t index, uint64_t hash) {
    size_t at = hash & Mask();
    while (slots_[at] != kEmpty) at = (at + 1) & Mask();
    slots_[at] = index;
  }

  void Grow(const std::vector<Entry>& entries) {
    std::vector<uint32_t> old(slots_.empty() ? 16 : 2 * slots_.size(), kEmpty);
    old.swap(slots_);
    for (uint32_t index : old)
      if (index != kEmpty) Place(index, Hash(entries[index].section, entries[index].key));
  }

  std::vector<uint32_t> slots_;
  size_t count_ = 0;
};

}  // namespace cli
