// The index of the keys of one section: an open-addressing hash table of 32-bit entries that
// stores no keys itself; a lookup compares candidates through a callback.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "ini/PageBlock.h"

namespace lexora::ini {

constexpr uint32_t kNone = UINT32_MAX;
constexpr size_t kNoVacancy = SIZE_MAX;

// What a lookup that found nothing learnt: the key's hash and where the table has room for it.
struct Miss {
  uint64_t hash = 0;
  size_t vacancy = kNoVacancy;
  bool hashed = false;
};

// An open-addressing hash table of entries, none of them kNone (a document stores the offset of
// a key in its text, or kAddedKey | an index into its added keys). It stores no keys; lookups
// compare through a callback.
class KeyTable {
 public:
  size_t Size() const { return used_; }
  size_t Slots() const { return slots_; }
  bool HasRoomForOneMore() const { return used_ < mostUsed_; }

  // Empties the table and makes room for `expected` entries. A large table lives in pages of its
  // own (see PageBlock), given back when it goes.
  void Reset(size_t expected) {
    const auto slots =
        static_cast<uint32_t>((std::max<size_t>(4, expected * 10 / 7 + 1) + 3) & ~size_t{3});
    block_.Grow(slots / 4 * sizeof(Bucket), 0);
    slots_ = slots;
    mostUsed_ = static_cast<uint32_t>(size_t{slots} * 7 / 10);  // a probe stays short
    std::fill_n(Buckets(), slots_ / 4, Bucket{{kNone, kNone, kNone, kNone}, {0, 0, 0, 0}});
    used_ = 0;
  }

  // The entry with `hash` for which `same(entry)` holds, or kNone; then `vacancy`, if given,
  // is where InsertAt may put it as long as nothing else is inserted.
  template <class Same>
  uint32_t Find(uint64_t hash, const Same& same, size_t* vacancy = nullptr) const {
    if (slots_ == 0) return kNone;
    const uint8_t tag = TagOf(hash);
    for (size_t i = HomeOf(hash);; i = NextOf(i)) {
      const Bucket& bucket = Buckets()[i / 4];
      const uint32_t entry = bucket.entries[i % 4];
      if (entry == kNone) {
        if (vacancy) *vacancy = i;
        return kNone;
      }
      if (bucket.tags[i % 4] == tag && same(entry)) return entry;
    }
  }

  // Calls visit(entry) for every entry, in no particular order.
  template <class Visit>
  void ForEach(const Visit& visit) const {
    for (const Bucket* bucket = Buckets(); bucket != Buckets() + slots_ / 4; ++bucket)
      for (uint32_t entry : bucket->entries)
        if (entry != kNone) visit(entry);
  }

  // Makes room for `expected` entries, placing the entries anew by hashOf(entry); unchanged when
  // there is no memory for that.
  template <class HashOf>
  void Grow(size_t expected, const HashOf& hashOf) {
    KeyTable grown;
    grown.Reset(expected);
    ForEach([&](uint32_t entry) { grown.Insert(hashOf(entry), entry); });
    *this = std::move(grown);
  }

  // Adds an entry not in the table; HasRoomForOneMore() must hold.
  void Insert(uint64_t hash, uint32_t entry) {
    size_t i = HomeOf(hash);
    while (Buckets()[i / 4].entries[i % 4] != kNone) i = NextOf(i);
    InsertAt(i, hash, entry);
  }

  void InsertAt(size_t i, uint64_t hash, uint32_t entry) {
    Buckets()[i / 4].entries[i % 4] = entry;
    Buckets()[i / 4].tags[i % 4] = TagOf(hash);
    ++used_;
  }

 private:
  // Four slots with a byte of each hash beside them, so that a probe mostly costs one cache line.
  struct Bucket {
    uint32_t entries[4];
    uint8_t tags[4];
  };

  size_t HomeOf(uint64_t hash) const { return static_cast<size_t>(((hash >> 32) * slots_) >> 32); }
  size_t NextOf(size_t i) const { return i + 1 == slots_ ? 0 : i + 1; }
  static uint8_t TagOf(uint64_t hash) { return static_cast<uint8_t>(hash); }

  Bucket* Buckets() const { return reinterpret_cast<Bucket*>(block_.get()); }

  PageBlock block_;
  uint32_t slots_ = 0;
  uint32_t used_ = 0;
  uint32_t mostUsed_ = 0;  // the entries it has room for
};

}  // namespace lexora::ini
