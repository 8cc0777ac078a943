// The back-end's own memory allocator: sub-allocation rules alone, then on lavapipe.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "varne/vulkan/vulkan_memory.hpp"
#include "vulkan_test_support.hpp"

namespace varne {
namespace {

using vkmem::FreeListBlock;
using vkmem::LinearRingBlock;

TEST(FreeListBlock, BestFitTakesTheSmallestRangeThatFits) {
    FreeListBlock block(1024);
    uint64_t a, b, c, d;
    ASSERT_TRUE(block.allocate(100, 1, a));
    ASSERT_TRUE(block.allocate(300, 1, b));
    ASSERT_TRUE(block.allocate(50, 1, c));
    ASSERT_TRUE(block.allocate(200, 1, d));
    block.free(b, 300);  // hole of 300 at 100
    block.free(d, 200);  // hole of 200 at 450, merged with the tail
    uint64_t e;
    ASSERT_TRUE(block.allocate(250, 1, e));
    EXPECT_EQ(e, b);  // the 300 hole is the best fit (the tail is larger)
    EXPECT_EQ(block.freeBytes(), 1024u - 100 - 50 - 250);
}

TEST(FreeListBlock, AlignmentPaddingStaysFreeAndNeighboursMerge) {
    FreeListBlock block(4096);
    uint64_t a, b;
    ASSERT_TRUE(block.allocate(10, 1, a));
    ASSERT_TRUE(block.allocate(100, 256, b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 256u);
    EXPECT_EQ(block.freeBytes(), 4096u - 110);
    block.free(a, 10);
    block.free(b, 100);
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(block.freeRangeCount(), 1u);
}

TEST(FreeListBlock, FullAndOversizedRequestsFail) {
    FreeListBlock block(256);
    uint64_t a;
    EXPECT_FALSE(block.allocate(257, 1, a));
    EXPECT_FALSE(block.allocate(0, 1, a));
    ASSERT_TRUE(block.allocate(256, 1, a));
    EXPECT_FALSE(block.allocate(1, 1, a));
}

TEST(FreeListBlock, RandomAllocateFreeNeverOverlapsAndReturnsToOneRange) {
    FreeListBlock block(1 << 20);
    std::mt19937 rng(7);
    std::vector<std::pair<uint64_t, uint64_t>> live;
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || rng() % 3 != 0) {
            const uint64_t size = 1 + rng() % 5000;
            const uint64_t align = uint64_t(1) << (rng() % 9);
            uint64_t off;
            if (block.allocate(size, align, off)) {
                ASSERT_EQ(off % align, 0u);
                for (auto &[o, s] : live) ASSERT_TRUE(off + size <= o || o + s <= off) << "overlap";
                live.emplace_back(off, size);
            }
        } else {
            const size_t i = rng() % live.size();
            block.free(live[i].first, live[i].second);
            live.erase(live.begin() + i);
        }
    }
    for (auto &[o, s] : live) block.free(o, s);
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(block.freeRangeCount(), 1u);
}

TEST(LinearRingBlock, WrapsOnceTheOldestAreFreed) {
    LinearRingBlock ring(1000);
    uint64_t a, b, c, d;
    ASSERT_TRUE(ring.allocate(400, 1, a));
    ASSERT_TRUE(ring.allocate(400, 1, b));
    EXPECT_FALSE(ring.allocate(300, 1, c));  // no room at the end, the start is in use
    ring.free(a);
    ASSERT_TRUE(ring.allocate(300, 1, c));
    EXPECT_EQ(c, 0u);                        // wrapped to the start
    EXPECT_FALSE(ring.allocate(200, 1, d));  // would run into b
    ASSERT_TRUE(ring.allocate(100, 1, d));
    EXPECT_EQ(d, 300u);
    ring.free(b);
    ring.free(c);
    ring.free(d);
    EXPECT_TRUE(ring.empty());
    ASSERT_TRUE(ring.allocate(1000, 1, a));
    EXPECT_EQ(a, 0u);
}

TEST(LinearRingBlock, FreeingOutOfOrderWaitsForTheOldest) {
    LinearRingBlock ring(300);
    uint64_t a, b, c;
    ASSERT_TRUE(ring.allocate(100, 1, a));
    ASSERT_TRUE(ring.allocate(100, 1, b));
    ASSERT_TRUE(ring.allocate(100, 1, c));
    ring.free(b);
    EXPECT_EQ(ring.liveCount(), 2u);
    uint64_t d;
    EXPECT_FALSE(ring.allocate(50, 1, d));   // b's space is behind the oldest live one
    ring.free(a);
    ASSERT_TRUE(ring.allocate(150, 1, d));   // a and b are both gone now
    EXPECT_EQ(d, 0u);
}

VkPhysicalDeviceMemoryProperties discreteLike() {
    VkPhysicalDeviceMemoryProperties p{};
    p.memoryHeapCount = 2;
    p.memoryHeaps[0] = {8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    p.memoryHeaps[1] = {16ull << 30, 0};
    p.memoryTypeCount = 4;
    p.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    p.memoryTypes[1] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 1};
    p.memoryTypes[2] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                            VK_MEMORY_PROPERTY_HOST_CACHED_BIT, 1};
    p.memoryTypes[3] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                            VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0};
    return p;
}

TEST(MemoryTypeChoice, EachHeapTypeGetsItsKindOfMemory) {
    const auto p = discreteLike();
    using vkmem::MemoryUsage;
    EXPECT_EQ(vkmem::findMemoryTypeIndex(p, ~0u, MemoryUsage::DeviceLocal), 0u);
    EXPECT_EQ(vkmem::findMemoryTypeIndex(p, ~0u, MemoryUsage::Upload), 1u);
    EXPECT_EQ(vkmem::findMemoryTypeIndex(p, ~0u, MemoryUsage::Readback), 2u);
    EXPECT_EQ(vkmem::findMemoryTypeIndex(p, ~0u, MemoryUsage::GpuUpload), 3u);
    // The resource's allowed types restrict the choice; none fitting gives no type.
    EXPECT_EQ(vkmem::findMemoryTypeIndex(p, 0b1000, MemoryUsage::DeviceLocal), 3u);
    EXPECT_EQ(vkmem::findMemoryTypeIndex(p, 0b0001, MemoryUsage::Upload), vkmem::NoMemoryType);
}

using VulkanMemoryTest = testing::VulkanTest;

TEST_F(VulkanMemoryTest, SmallBuffersShareABlockAndPersistentMappingsAreDistinct) {
    vkmem::VulkanMemoryAllocator &allocator = *vkDevice().allocator;
    const auto before = allocator.stats();
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    for (int i = 0; i < 8; ++i) buffers.push_back(device->createBuffer(RenderBufferDesc::UploadBuffer(1000)));
    const auto during = allocator.stats();
    EXPECT_EQ(during.allocationCount, before.allocationCount + 8);
    EXPECT_LE(during.blockCount, before.blockCount + 1);
    std::vector<uint8_t *> pointers;
    for (auto &b : buffers) {
        auto *p = static_cast<uint8_t *>(b->map());
        ASSERT_NE(p, nullptr);
        pointers.push_back(p);
    }
    for (size_t i = 0; i < pointers.size(); ++i) std::memset(pointers[i], int(i), 1000);
    for (size_t i = 0; i < pointers.size(); ++i) EXPECT_EQ(pointers[i][999], uint8_t(i));
    buffers.clear();
    EXPECT_EQ(allocator.stats().allocationCount, before.allocationCount);
}

TEST_F(VulkanMemoryTest, CommittedAndLargeResourcesGetDedicatedMemory) {
    vkmem::VulkanMemoryAllocator &allocator = *vkDevice().allocator;
    const uint32_t dedicatedBefore = allocator.stats().dedicatedCount;
    RenderBufferDesc committed = RenderBufferDesc::DefaultBuffer(4096);
    committed.committed = true;
    auto a = device->createBuffer(committed);
    auto big = device->createBuffer(RenderBufferDesc::DefaultBuffer(256ull << 20));
    EXPECT_EQ(allocator.stats().dedicatedCount, dedicatedBefore + 2);
    EXPECT_TRUE(static_cast<VulkanBuffer *>(a.get())->allocation->dedicated);
    a.reset();
    big.reset();
    EXPECT_EQ(allocator.stats().dedicatedCount, dedicatedBefore);
}

TEST_F(VulkanMemoryTest, PoolBuffersComeFromThePoolAndLinearPoolsRing) {
    RenderPoolDesc desc;
    desc.heapType = RenderHeapType::UPLOAD;
    desc.minBlockCount = 1;
    desc.maxBlockCount = 1;
    desc.useLinearAlgorithm = true;
    auto pool = device->createPool(desc);
    auto *vp = static_cast<VulkanPool *>(pool.get());
    ASSERT_NE(vp->vk, nullptr);
    EXPECT_TRUE(vp->vk->linear());
    EXPECT_EQ(vp->vk->blockCount(), 1u);
    auto first = pool->createBuffer(RenderBufferDesc::UploadBuffer(1024));
    auto second = pool->createBuffer(RenderBufferDesc::UploadBuffer(1024));
    auto *f = static_cast<VulkanBuffer *>(first.get());
    auto *s = static_cast<VulkanBuffer *>(second.get());
    ASSERT_NE(f->allocation, nullptr);
    EXPECT_EQ(f->allocation->pool, vp->vk);
    EXPECT_GT(s->allocation->offset, f->allocation->offset);
    EXPECT_EQ(f->allocation->memory, s->allocation->memory);
    EXPECT_NE(first->map(), nullptr);
    second.reset();
    first.reset();
    EXPECT_EQ(vp->vk->blockCount(), 1u);  // the pool keeps its minimum
}

TEST_F(VulkanMemoryTest, ReadbackPoolWithTheLinearAlgorithm) {
    RenderPoolDesc desc;
    desc.heapType = RenderHeapType::READBACK;
    desc.useLinearAlgorithm = true;
    auto pool = device->createPool(desc);
    auto *vp = static_cast<VulkanPool *>(pool.get());
    ASSERT_NE(vp->vk, nullptr);
    EXPECT_TRUE(vp->vk->linear());
    const VkMemoryPropertyFlags flags =
        vkDevice().allocator->memoryProperties().memoryTypes[vp->vk->memoryTypeIndex()].propertyFlags;
    EXPECT_TRUE(flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
}

}  // namespace
}  // namespace varne

namespace varne {
namespace {

TEST_F(VulkanMemoryTest, AFullPoolRefusesFurtherBuffersWithoutTouchingTheDriver) {
    RenderPoolDesc desc;
    desc.heapType = RenderHeapType::UPLOAD;
    desc.minBlockCount = 1;
    desc.maxBlockCount = 1;
    auto pool = device->createPool(desc);
    auto *vp = static_cast<VulkanPool *>(pool.get());
    ASSERT_NE(vp->vk, nullptr);
    const uint64_t blockSize = vp->vk->blockSize();
    auto big = pool->createBuffer(RenderBufferDesc::UploadBuffer(blockSize - 4096));
    ASSERT_NE(static_cast<VulkanBuffer *>(big.get())->vk, VK_NULL_HANDLE);
    ::testing::internal::CaptureStderr();
    auto more = pool->createBuffer(RenderBufferDesc::UploadBuffer(1 << 20));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("vmaCreateBuffer failed with error code"), std::string::npos);
    EXPECT_EQ(static_cast<VulkanBuffer *>(more.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(more->map(), nullptr);
    submitAndWait([&](RenderCommandList &l) { l.copyBuffer(more.get(), big.get()); });  // records nothing
    more.reset();
    big.reset();
    EXPECT_EQ(vp->vk->blockCount(), 1u);
}

TEST_F(VulkanMemoryTest, GeneralMemoryGivesEmptyBlocksBack) {
    vkmem::VulkanMemoryAllocator &allocator = *vkDevice().allocator;
    const uint32_t blocksBefore = allocator.stats().blockCount;
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    for (int i = 0; i < 24; ++i) buffers.push_back(device->createBuffer(RenderBufferDesc::UploadBuffer(1 << 20)));
    EXPECT_GT(allocator.stats().blockCount, blocksBefore);
    buffers.clear();
    EXPECT_LE(allocator.stats().blockCount, blocksBefore + 1);  // one spare block may stay
}

}  // namespace
}  // namespace varne
