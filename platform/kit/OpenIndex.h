// The platform's one open-addressing index, for the places where a library map does not fit: an
// index into storage its user keeps (so that the storage may grow or move), or one whose slots
// must be small and found in one probe. A power-of-two array of slots probed linearly from the
// low bits of a hash, at most half of them in use; it hashes and compares nothing itself, the
// caller passes the hash and a test of the slot it looks for.
//
// `Slot` is small and trivially copyable; a value-initialized Slot is a free one, and
// slot.Free() tells it. The INI core keeps two tables of its own, tuned to the instruction for
// its look-ups: KeyTable (tag bytes beside its slots, in pages of its own) and FlatKeys (whose
// look-up returns the value it finds without a pointer in between; built on this index it took
// four instructions more a look-up).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lexora::kit {

template <class Slot>
class OpenIndex {
 public:
  // Holds one free slot, so that a look-up needs no test of whether there are slots at all.
  OpenIndex() : slots_(1) {}

  size_t Size() const { return count_; }

  // The first slot in the probe of `hash` for which found(slot) holds, or nullptr.
  template <class Found>
  [[gnu::always_inline]] const Slot* Find(uint64_t hash, const Found& found) const {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.Free()) return nullptr;
      if (found(slot)) return &slot;
    }
  }

  // Has the processor fetch the first slot of the probe of `hash`, for a look-up or an insert
  // of it a little later: what a caller with a stream of them does to hide the wait for memory.
  void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  // Makes room for `count` slots in all, placing those held anew by hashOf(slot). The one step
  // that allocates, and so the only one that can fail.
  template <class HashOf>
  void Reserve(size_t count, const HashOf& hashOf) {
    if (2 * count <= slots_.size()) return;
    size_t size = std::max(kFewest, slots_.size());
    while (size < 2 * count) size *= 2;
    std::vector<Slot> old(size);
    old.swap(slots_);
    mask_ = size - 1;
    for (const Slot& slot : old)
      if (!slot.Free()) Place(hashOf(slot), slot);
  }

  // Adds `slot`, whose hash is `hash`; Reserve made room for it.
  void Insert(uint64_t hash, const Slot& slot) {
    Place(hash, slot);
    ++count_;
  }

  // Takes out the slot `found` that Find returned. The slots after it in its run that may sit in
  // its place move back, so that no probe ends early.
  template <class HashOf>
  void Remove(const Slot* found, const HashOf& hashOf) {
    size_t hole = static_cast<size_t>(found - slots_.data());
    for (size_t i = Next(hole); !slots_[i].Free(); i = Next(i)) {
      if (((i - hashOf(slots_[i])) & mask_) >= ((i - hole) & mask_)) {
        slots_[hole] = slots_[i];
        hole = i;
      }
    }
    slots_[hole] = Slot{};
    --count_;
  }

  // Runs change(slot) on every slot in use; the change must keep the slot's hash and leave it
  // in use.
  template <class Change>
  void ForEachInUse(const Change& change) {
    for (Slot& slot : slots_)
      if (!slot.Free()) change(slot);
  }

  // Forgets every slot. The slots stay as many unless far more than those forgotten needed, so
  // that clearing costs no more than adding them did.
  void Clear() {
    if (count_ == 0) return;
    if (slots_.size() > 4 * count_) {
      slots_.assign(kFewest, Slot{});
      mask_ = kFewest - 1;
    } else {
      std::fill(slots_.begin(), slots_.end(), Slot{});
    }
    count_ = 0;
  }

  // Forgets every slot and gives back their memory but that of one free slot.
  void Release() {
    std::vector<Slot>(1).swap(slots_);
    mask_ = 0;
    count_ = 0;
  }

 private:
  static constexpr size_t kFewest = 8;

  size_t Next(size_t i) const { return (i + 1) & mask_; }

  void Place(uint64_t hash, const Slot& slot) {
    size_t i = hash & mask_;
    while (!slots_[i].Free()) i = Next(i);
    slots_[i] = slot;
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

}  // namespace lexora::kit
