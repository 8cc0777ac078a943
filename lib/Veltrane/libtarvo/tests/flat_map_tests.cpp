#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "tarvo/flat_map.hpp"

TEST(FlatU32Map, AgreesWithStdMapUnderRandomInsertEraseAndGrowth) {
    tarvo::FlatU32Map<const int*> map;
    std::unordered_map<std::uint32_t, const int*> ref;
    static const int values[4] = {};
    std::mt19937 rng(7);
    for (int step = 0; step < 200000; ++step) {
        // Few distinct keys in a narrow band force collisions and long probe chains.
        const std::uint32_t key = 0x80000000u + 4u * (rng() % 5000);
        if (rng() % 3 == 0) {
            EXPECT_EQ(map.erase(key), ref.erase(key) == 1);
        } else {
            const int* v = &values[rng() % 4];
            map.insert_or_assign(key, v);
            ref[key] = v;
        }
    }
    EXPECT_EQ(map.size(), ref.size());
    for (std::uint32_t k = 0x80000000u; k < 0x80000000u + 4u * 5000; k += 4) {
        auto it = ref.find(k);
        EXPECT_EQ(map.find(k), it == ref.end() ? nullptr : it->second) << std::hex << k;
        // The home-slot probe answers with the right value or not at all.
        const int* home = map.find_at_home(k);
        if (home != nullptr) { EXPECT_EQ(home, map.find(k)) << std::hex << k; }
    }
}

TEST(FlatU32Map, KeyZeroIsAnOrdinaryKey) {
    tarvo::FlatU32Map<const int*> map;
    static const int v = 1;
    EXPECT_EQ(map.find(0), nullptr);
    EXPECT_EQ(map.find_at_home(0), nullptr);  // an empty slot's zero key does not answer
    map.insert_or_assign(0, &v);
    EXPECT_EQ(map.find(0), &v);
    map.clear();
    EXPECT_EQ(map.find(0), nullptr);
}
