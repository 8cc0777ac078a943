/*
 * Checks a slot map whose 32-bit keys hold a slot index in the low 20 bits and a 10-bit generation
 * above it. Erasing a value makes its key stale, and a reused slot comes back with a higher
 * generation, so old keys can be told from new ones. The tests follow that cycle from the first
 * key to the point where generations run out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <unordered_set>
#include <vector>

#include "tarvoui/slot_map.hpp"

namespace {

using tarvoui::SlotMap;

TEST(SlotMap, FirstKeysCarryGenerationOne) {
  SlotMap<int> map;
  // Generation 1 shifted left by 20 is 0x00100000, and index 0 adds nothing; the second slot
  // differs just in its index.
  EXPECT_EQ(map.insert(7), 0x00100000u);
  EXPECT_EQ(map.insert(8), 0x00100001u);
  EXPECT_EQ(*map.get(0x00100001u), 8);
  EXPECT_EQ(map.live_count(), 2u);
}

TEST(SlotMap, InvalidKeysAreRefused) {
  SlotMap<int> map;
  EXPECT_FALSE(map.valid(0x00100000u));  // empty map
  const std::uint32_t k = map.insert(1);
  struct Case {
    std::uint32_t key;
    bool valid;
  };
  const Case cases[] = {
      {k, true},
      {k | tarvoui::handle_element_flag, true},  // the element flag is not part of the key
      {0x00000000u, false},                      // generation 0 never names a slot
      {0x00200000u, false},                      // wrong generation
      {0x00100001u, false},                      // beyond the highest index
      {tarvoui::handle_none, false},
      {tarvoui::handle_root, false},
  };
  for (const Case& c : cases) EXPECT_EQ(map.valid(c.key), c.valid) << std::hex << c.key;
}

// Freed slots wait in a queue, and the oldest is reused once more than 64 are waiting. With 64
// waiting, the insert opens index 66; the 65th free lets slot 0 return, its key going from
// 0x00100000 to 0x00200000.
TEST(SlotMap, FreedSlotsReturnOnlyAfterMoreThan64Frees) {
  SlotMap<std::unique_ptr<int>> map;
  std::vector<std::uint32_t> keys;
  for (int i = 0; i < 66; ++i) keys.push_back(map.insert(std::make_unique<int>(i)));
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(map.erase(keys[i]));
  // 64 waiting: a new slot.
  const std::uint32_t fresh = map.insert(nullptr);
  EXPECT_EQ(fresh & tarvoui::handle_index_mask, 66u);
  ASSERT_TRUE(map.erase(keys[64]));  // the 65th free
  const std::uint32_t reused = map.insert(nullptr);
  EXPECT_EQ(reused, keys[0] + (1u << 20)) << "the oldest freed slot with generation 2";
  EXPECT_FALSE(map.valid(keys[0]));
  EXPECT_EQ(map.get(keys[0]), nullptr);
  // Slot 1 is still waiting here, so neither its old key nor the key it might get next may erase
  // anything.
  EXPECT_FALSE(map.erase(keys[1] + (1u << 20))) << "a guessed next generation of a free slot";
  EXPECT_FALSE(map.erase(keys[1]));
}

TEST(SlotMap, NoHandleIsEverHandedOutTwice) {
  // 70 slots cycle through the free queue until their generations run out; every handle
  // handed out must be new, and a slot whose generation would wrap is retired.
  SlotMap<int> map;
  std::deque<std::uint32_t> live;
  std::unordered_set<std::uint32_t> seen;
  for (int i = 0; i < 70; ++i) {
    live.push_back(map.insert(i));
    seen.insert(live.back());
  }
  std::uint32_t highest_generation = 0;
  // Each round frees the oldest live key before inserting, so 70 values are live after every
  // round. One slot can give at most 1023 keys, for generations 1 to 1023, so 300070 distinct keys
  // need at least 294 slots.
  for (int i = 0; i < 300000; ++i) {
    const std::uint32_t old = live.front();
    live.pop_front();
    ASSERT_TRUE(map.erase(old));
    ASSERT_FALSE(map.valid(old));
    const std::uint32_t k = map.insert(i);
    ASSERT_TRUE(seen.insert(k).second) << "handle " << std::hex << k << " handed out twice";
    const std::uint32_t generation = (k >> 20) & 0x3FF;
    ASSERT_NE(generation, 0u);
    highest_generation = std::max(highest_generation, generation);
    live.push_back(k);
  }
  EXPECT_EQ(highest_generation, 1023u);
  EXPECT_GT(map.max_index(), 70u) << "retired slots are replaced by new ones";
}

TEST(SlotMap, IterationSkipsFreedSlots) {
  SlotMap<int> map;
  const std::uint32_t a = map.insert(1), b = map.insert(2), c = map.insert(3);
  map.erase(b);
  std::vector<int> values;
  map.for_each([&](std::uint32_t, int& v) { values.push_back(v); });
  EXPECT_EQ(values, (std::vector<int>{1, 3}));
  (void)a;
  (void)c;
}

// Callers may hold a pointer from get while the map grows, so the address must survive 5000 more
// inserts. The last index is 5000, and 5000 >> 12 is 1, which puts it in the second block of 4096
// slots.
TEST(SlotMap, GrowsPastOneBlockWithoutMovingValues) {
  SlotMap<int> map;
  const std::uint32_t first = map.insert(42);
  int* p = map.get(first);
  std::uint32_t last = 0;
  for (int i = 0; i < 5000; ++i) last = map.insert(i);
  EXPECT_EQ(map.get(first), p);
  EXPECT_EQ((last >> 12) & 0xFF, 1u);
  EXPECT_EQ(*map.get(last), 4999);
}

}  // namespace
