/*
 * Checks the bookkeeping of TextureMap: which slot a hash gets, when it is evicted, how a
 * replacement changes the lookup, and what is left behind afterwards. Frames are plain numbers
 * passed in by the tests, so no renderer or clock is involved. The usual path is add, then use,
 * which fills a TextureLookup and renews the last use, then evict, which lists the removed hashes.
 * A few static helpers of TextureCache are checked at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qx64/textures/texture_cache.hpp"

namespace {

using QX64::Texture;
using QX64::TextureLookup;
using QX64::TextureMap;

std::unique_ptr<Texture> texture(std::uint32_t w, std::uint32_t h) {
    auto t = std::make_unique<Texture>();
    t->width = w;
    t->height = h;
    return t;
}

// The first frame at which `hash` is evicted, checking every frame from `from`.
std::uint64_t evictionFrame(TextureMap& map, std::uint64_t hash, std::uint64_t from) {
    // evict() changes the map, so the search stops at the first frame that removes something. 1000
    // frames leave ample room beyond the longest wait tested, 128.
    for (std::uint64_t now = from; now < from + 1000; ++now) {
        std::vector<std::uint64_t> hashes;
        if (map.evict(now, hashes)) {
            EXPECT_EQ(hashes, std::vector<std::uint64_t>{hash});
            return now;
        }
    }
    // Means that nothing was evicted; no case expects frame 0.
    return 0;
}

TEST(TextureMap, EvictionWaitsLongerForOlderTextures) {
    struct Case {
        // The wait after the last use fits the texture's age at that use, held between 8 and 128
        // frames. Age 0 waits 8 (100 to 108), age 20 waits 20 (30 to 50) and age 500 waits 128
        // (500 to 628).
        std::uint64_t created, lastUse, evictedAt;
    } cases[] = {{100, 100, 108}, {0, 500, 628}, {10, 30, 50}, {5, 5, 13}};
    for (const Case& c : cases) {
        TextureMap map;
        map.add(0xAB, c.created, texture(8, 8));
        TextureLookup lookup;
        ASSERT_TRUE(map.use(0xAB, c.lastUse, lookup));
        EXPECT_EQ(evictionFrame(map, 0xAB, c.lastUse), c.evictedAt) << c.created << " " << c.lastUse;
        EXPECT_FALSE(map.use(0xAB, c.evictedAt, lookup));
        EXPECT_EQ(lookup.slot, 0u);
        // The evicted texture is parked here rather than destroyed at once.
        ASSERT_EQ(map.deferredDeletions.size(), 1u);
    }
}

TEST(TextureMap, EvictedSlotsAreReusedAndEvictionStopsAtCurrentUses) {
    TextureMap map;
    map.add(1, 0, texture(4, 4));
    map.add(2, 0, texture(4, 4));
    TextureLookup lookup;
    map.use(2, 20, lookup);
    std::vector<std::uint64_t> hashes;
    // Slot 1 was last used at 0 (threshold 8), slot 2 at 20 (threshold 20).
    EXPECT_TRUE(map.evict(20, hashes));
    EXPECT_EQ(hashes, std::vector<std::uint64_t>{1});
    map.add(3, 20, texture(2, 2));
    ASSERT_TRUE(map.use(3, 20, lookup));
    EXPECT_EQ(lookup.slot, 0u);  // slot of hash 1 again
    EXPECT_EQ(map.slotCount(), 2u);
    // The width is that of the 2x2 texture, so the reused slot no longer describes the 4x4 one.
    EXPECT_FLOAT_EQ(lookup.dimensions[0], 2.0f);
}

TEST(TextureMap, AnOlderSubmissionFrameKeepsTheLaterUse) {
    TextureMap map;
    map.add(7, 0, texture(4, 4));
    TextureLookup lookup;
    map.use(7, 50, lookup);
    map.use(7, 10, lookup);  // a late workload of an older frame
    std::vector<std::uint64_t> hashes;
    // Last use 50 at age 50 gives a wait of 50, so frame 100 is the first to evict. Had the call
    // for frame 10 replaced the last use, the texture would be gone long before frame 99.
    EXPECT_FALSE(map.evict(99, hashes));
    EXPECT_TRUE(map.evict(100, hashes));
}

TEST(TextureMap, ReplacementsScaleAndCanBeHidden) {
    TextureMap map;
    map.add(5, 0, texture(16, 8));
    Texture replacement;
    replacement.width = 64;
    replacement.height = 16;
    replacement.mipmaps = 3;
    map.replace(5, &replacement, true, true);
    map.replace(99, &replacement, false, true);  // no slot: ignored
    EXPECT_EQ(map.replacementUsage(&replacement), 1u);

    TextureLookup lookup;
    ASSERT_TRUE(map.use(5, 0, lookup));
    EXPECT_TRUE(lookup.replaced);
    // Scale is replacement size over original size: 64 / 16 across and 16 / 8 down.
    EXPECT_FLOAT_EQ(lookup.scale[0], 4.0f);
    EXPECT_FLOAT_EQ(lookup.scale[1], 2.0f);
    EXPECT_FLOAT_EQ(lookup.dimensions[2], 3.0f);
    EXPECT_TRUE(lookup.hasMipmaps);
    EXPECT_TRUE(lookup.halfShift);

    // Hides replacements without dropping them: lookups describe the 16x8 original again, while
    // the usage count is released at eviction.
    map.replacementMapEnabled = false;
    ASSERT_TRUE(map.use(5, 0, lookup));
    EXPECT_FALSE(lookup.replaced);
    EXPECT_FLOAT_EQ(lookup.scale[0], 1.0f);
    EXPECT_FLOAT_EQ(lookup.scale[1], 1.0f);
    EXPECT_FLOAT_EQ(lookup.dimensions[0], 16.0f);
    EXPECT_FALSE(lookup.halfShift);

    // Eviction releases the pooled usage.
    std::vector<std::uint64_t> hashes;
    EXPECT_TRUE(map.evict(8, hashes));
    EXPECT_EQ(map.replacementUsage(&replacement), 0u);
}

TEST(TextureMap, TheSameHashAddedTwiceKeepsOneSlot) {
    TextureMap map;
    map.add(9, 0, texture(4, 4));
    map.add(9, 0, texture(8, 8));
    EXPECT_EQ(map.slotCount(), 1u);
    // One of the two textures has to go, and it takes the same deferred path as an evicted one.
    EXPECT_EQ(map.deferredDeletions.size(), 1u);
    std::vector<std::uint64_t> hashes;
    EXPECT_TRUE(map.evict(8, hashes));
    EXPECT_EQ(hashes, std::vector<std::uint64_t>{9});
    EXPECT_TRUE(map.hashMap.empty());
}

TEST(TextureMap, HashesAreBucketedByFnv1a) {
    // FNV-1a of eight zero bytes.
    EXPECT_EQ(QX64::TextureHashHasher{}(0), std::size_t(0xa8c7f832281a39c5ull));
    // The results fit a quarter of the given count, but at least one thread.
    EXPECT_EQ(QX64::TextureCache::streamThreadCountFor(0), 1u);
    EXPECT_EQ(QX64::TextureCache::streamThreadCountFor(3), 1u);
    EXPECT_EQ(QX64::TextureCache::streamThreadCountFor(4), 1u);
    EXPECT_EQ(QX64::TextureCache::streamThreadCountFor(16), 4u);
    // Groups cover 8 texels a side, rounded up: 30 needs 4 and 17 needs 3.
    EXPECT_EQ(QX64::TextureCache::decodeGroups(30, 17), (std::array<std::uint32_t, 2>{4, 3}));
    EXPECT_EQ(QX64::TextureCache::decodeGroups(8, 1), (std::array<std::uint32_t, 2>{1, 1}));
}

}  // namespace
