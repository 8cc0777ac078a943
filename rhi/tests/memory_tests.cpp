// The back-end's own memory allocator: memory-type choice, then on lavapipe.
#include <gtest/gtest.h>

#include <cstring>

#include "varne/vulkan/vulkan_memory.hpp"
#include "vulkan_test_support.hpp"

namespace varne {
namespace {

// Checks the choice of memory type on a hand-built property table, then block sharing, dedicated
// memory and pools with real buffers. The tests of general memory read the allocator's stats()
// before and after their work and compare the difference, since the device may already hold
// allocations of its own. They cast buffers and pools to the Vulkan classes to see which block,
// offset or pool an allocation came from. Buffers taken from a pool are released before the pool
// itself.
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
    // The mask ~0u allows all types. Types 0 and 3 are both device-local, and the plain one wins
    // over the one that the host can also see.
    EXPECT_EQ(vkmem::findMemoryTypeIndex(p, ~0u, MemoryUsage::DeviceLocal), 0u);
    // Types 1, 2 and 3 are all host-visible; uploads take the one without extra properties.
    EXPECT_EQ(vkmem::findMemoryTypeIndex(p, ~0u, MemoryUsage::Upload), 1u);
    // Readback prefers cached memory, because reading uncached memory on the CPU is slow.
    EXPECT_EQ(vkmem::findMemoryTypeIndex(p, ~0u, MemoryUsage::Readback), 2u);
    // This usage needs both properties at once, device-local and host-visible, which only type 3
    // has.
    EXPECT_EQ(vkmem::findMemoryTypeIndex(p, ~0u, MemoryUsage::GpuUpload), 3u);
    // The resource's allowed types restrict the choice; none fitting gives no type.
    EXPECT_EQ(vkmem::findMemoryTypeIndex(p, 0b1000, MemoryUsage::DeviceLocal), 3u);
    // Type 0 cannot be mapped, so the answer is NoMemoryType rather than memory that an upload
    // could not write to.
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
    // The limit is an upper bound because an existing block may have had room for all eight.
    EXPECT_LE(during.blockCount, before.blockCount + 1);
    std::vector<uint8_t *> pointers;
    for (auto &b : buffers) {
        auto *p = static_cast<uint8_t *>(b->map());
        ASSERT_NE(p, nullptr);
        pointers.push_back(p);
    }
    // All buffers are filled before any is read. If two mappings overlapped, a later fill would
    // overwrite an earlier buffer's last byte, the one checked below.
    for (size_t i = 0; i < pointers.size(); ++i) std::memset(pointers[i], int(i), 1000);
    for (size_t i = 0; i < pointers.size(); ++i) EXPECT_EQ(pointers[i][999], uint8_t(i));
    buffers.clear();
    EXPECT_EQ(allocator.stats().allocationCount, before.allocationCount);
}

TEST_F(VulkanMemoryTest, CommittedAndLargeResourcesGetDedicatedMemory) {
    vkmem::VulkanMemoryAllocator &allocator = *vkDevice().allocator;
    const uint32_t dedicatedBefore = allocator.stats().dedicatedCount;
    RenderBufferDesc committed = RenderBufferDesc::DefaultBuffer(4096);
    // 4096 bytes would normally share a block; this flag alone forces dedicated memory.
    committed.committed = true;
    auto a = device->createBuffer(committed);
    // No flag is set here: 256 MiB is large enough to get its own memory by size.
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
    // A linear pool places allocations one behind the other, so the second lies further on in the
    // same memory.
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
    // The pool stores an index into the device's memory types, so its properties are looked up
    // there. Readback memory must be host-visible, or it could not be mapped.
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
    // This leaves at most 4096 bytes in the only block that the pool may have, so the 1 MiB
    // request below can neither fit nor get a second block.
    auto big = pool->createBuffer(RenderBufferDesc::UploadBuffer(blockSize - 4096));
    ASSERT_NE(static_cast<VulkanBuffer *>(big.get())->vk, VK_NULL_HANDLE);
    ::testing::internal::CaptureStderr();
    auto more = pool->createBuffer(RenderBufferDesc::UploadBuffer(1 << 20));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // A refusal is printed, but createBuffer still returns an object. Its handle is null and map()
    // gives null, so callers have to check those and not the pointer to the buffer.
    EXPECT_NE(printed.find("vmaCreateBuffer failed with error code"), std::string::npos);
    EXPECT_EQ(static_cast<VulkanBuffer *>(more.get())->vk, VK_NULL_HANDLE);
    EXPECT_EQ(more->map(), nullptr);
    // A copy that names the failed buffer must be harmless, as the null handle may not reach the
    // driver.
    submitAndWait([&](RenderCommandList &l) { l.copyBuffer(more.get(), big.get()); });  // records nothing
    more.reset();
    big.reset();
    EXPECT_EQ(vp->vk->blockCount(), 1u);
}

TEST_F(VulkanMemoryTest, GeneralMemoryGivesEmptyBlocksBack) {
    vkmem::VulkanMemoryAllocator &allocator = *vkDevice().allocator;
    const uint32_t blocksBefore = allocator.stats().blockCount;
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    // 24 buffers of 1 MiB are meant to outgrow the free room in existing blocks, so that at least
    // one new block has to appear.
    for (int i = 0; i < 24; ++i) buffers.push_back(device->createBuffer(RenderBufferDesc::UploadBuffer(1 << 20)));
    EXPECT_GT(allocator.stats().blockCount, blocksBefore);
    buffers.clear();
    EXPECT_LE(allocator.stats().blockCount, blocksBefore + 1);  // one spare block may stay
}

}  // namespace
}  // namespace varne
