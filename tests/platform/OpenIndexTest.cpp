// The platform's open-addressing index, driven against a std::set with hashes that share few
// home slots, so that runs wrap around the end of the slots and removals move slots back.
#include "kit/OpenIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using lexora::kit::OpenIndex;

struct Slot {
  uint32_t value = 0;  // 0: free
  bool Free() const { return value == 0; }
};

// Few distinct homes, the last of them at the end of any table.
uint64_t HashOf(uint32_t value) {
  return value % 5 == 0 ? UINT64_MAX : value % 3;
}

uint64_t HashOfSlot(const Slot& slot) {
  return HashOf(slot.value);
}

bool Holds(const OpenIndex<Slot>& index, uint32_t value) {
  const Slot* found =
      index.Find(HashOf(value), [&](const Slot& slot) { return slot.value == value; });
  return found && found->value == value;
}

TEST(OpenIndex, FindsExactlyWhatWasInsertedAndNotRemovedThroughGrowingAndRemoving) {
  OpenIndex<Slot> index;
  std::set<uint32_t> model;
  std::mt19937 random(7);
  for (int step = 0; step < 4000; ++step) {
    const uint32_t value = 1 + random() % 300;
    SCOPED_TRACE(step);
    if (model.count(value)) {
      const Slot* found =
          index.Find(HashOf(value), [&](const Slot& slot) { return slot.value == value; });
      ASSERT_NE(found, nullptr);
      index.Remove(found, HashOfSlot);
      model.erase(value);
    } else {
      index.Reserve(index.Size() + 1, HashOfSlot);
      index.Insert(HashOf(value), Slot{value});
      model.insert(value);
    }
    ASSERT_EQ(index.Size(), model.size());
    if (step % 97 == 0) {
      for (uint32_t v = 1; v <= 300; ++v) ASSERT_EQ(Holds(index, v), model.count(v) == 1) << v;
    }
  }
  index.Clear();
  EXPECT_EQ(index.Size(), 0u);
  for (uint32_t v = 1; v <= 300; ++v) EXPECT_FALSE(Holds(index, v)) << v;
  index.Reserve(1, HashOfSlot);
  index.Insert(HashOf(5), Slot{5});
  EXPECT_TRUE(Holds(index, 5));
}

TEST(OpenIndex, AnIndexWithNoRoomMadeFindsNothing) {
  OpenIndex<Slot> index;
  EXPECT_FALSE(Holds(index, 1));
  index.Release();
  EXPECT_FALSE(Holds(index, 1));
}

}  // namespace
