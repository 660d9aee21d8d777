// The keys of a language file found by name: section and key match without regard to ASCII
// letter case, as in the INI file itself.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/OpenIndex.h"
#include "vcl/SysUtils.h"

namespace translate {

// A hash index over the entries of a vector the caller keeps and passes to every call, so that
// the vector may grow or move: an OpenIndex of four-byte slots. `Entry` has the members `section`
// and `key`, both readable as std::string_view.
template <class Entry>
class EntryIndex {
 public:
  // The first entry indexed with the name of `section` and `key`, or nullptr.
  const Entry* Find(const std::vector<Entry>& entries, std::string_view section,
                    std::string_view key) const {
    return Find(entries, section, key, Hash(section, key));
  }

  // Indexes entries[index] unless an entry of the same name is indexed already; returns that
  // one, or nullptr when entries[index] was added.
  const Entry* Add(const std::vector<Entry>& entries, size_t index) {
    const Entry& added = entries[index];
    const uint64_t hash = Hash(added.section, added.key);
    if (const Entry* first = Find(entries, added.section, added.key, hash)) return first;
    Reserve(entries, slots_.Size() + 1);
    slots_.Insert(hash, Slot{static_cast<uint32_t>(index)});
    return nullptr;
  }

  // Makes room for `count` entries in all.
  void Reserve(const std::vector<Entry>& entries, size_t count) {
    slots_.Reserve(count, [&](Slot slot) {
      const Entry& e = entries[slot.index];
      return Hash(e.section, e.key);
    });
  }

  // Forgets every entry, keeping about as much room as they needed.
  void Clear() { slots_.Clear(); }

 private:
  struct Slot {
    uint32_t index = UINT32_MAX;  // into the entries; UINT32_MAX: a free slot
    bool Free() const { return index == UINT32_MAX; }
  };

  static uint64_t Hash(std::string_view section, std::string_view key) {
    // Each TextHash counts its text's length: "ab"+"c" and "a"+"bc" hash apart.
    uint64_t h = TextHash(section) * 0x9E3779B97F4A7C15ull ^ TextHash(key);
    // Every bit of the hash reaches the low bits that pick the slot.
    h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
  }

  const Entry* Find(const std::vector<Entry>& entries, std::string_view section,
                    std::string_view key, uint64_t hash) const {
    const Slot* found = slots_.Find(hash, [&](Slot slot) {
      const Entry& e = entries[slot.index];
      return SameText(e.key, key) && SameText(e.section, section);
    });
    return found ? &entries[found->index] : nullptr;
  }

  lexora::kit::OpenIndex<Slot> slots_;
};

}  // namespace translate
