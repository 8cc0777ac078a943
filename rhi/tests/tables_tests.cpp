// Pure rules of the Vulkan back-end: barriers, rectangles, device and queue choice, ray-tracing
// layouts, timestamps and swap-chain counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "varne/vulkan/vulkan_tables.hpp"

namespace varne {
namespace {

// The destination mask 0x7000 joins the transfer, bottom-of-pipe and host bits. The source side
// has top of pipe in place of the bottom bit 0x2000, which leaves 0x5000 of the rest.
TEST(BarrierStages, CopyOnlyUseWaitsForTransferHostAndBottom) {
    EXPECT_EQ(vk::destinationStages(RenderBarrierStage::COPY, true, false), VkPipelineStageFlags(0x7000));
    EXPECT_EQ(vk::sourceStages(RenderBarrierStage::COPY, true, false),
              VkPipelineStageFlags(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | 0x5000));
}

// With no earlier stage named, top of pipe stands alone, even with both flags true: the flags by
// themselves add no stage.
TEST(BarrierStages, FirstBarrierOfAResourceStartsAtTopOfPipe) {
    EXPECT_EQ(vk::sourceStages(RenderBarrierStage::NONE, true, true), VkPipelineStageFlags(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT));
}

// A true flag adds bits to the set and takes none away: 0x40 for graphics, 0x2200000 for compute.
// The last check joins both base sets with bottom of pipe, so stages named together are combined
// and not chosen between.
TEST(BarrierStages, SetsFollowTheDeviceCapabilities) {
    EXPECT_EQ(vk::graphicsStageSet(false), VkPipelineStageFlags(0x78E));
    EXPECT_EQ(vk::graphicsStageSet(true), VkPipelineStageFlags(0x78E | 0x40));
    EXPECT_EQ(vk::computeStageSet(false), VkPipelineStageFlags(0x800));
    EXPECT_EQ(vk::computeStageSet(true), VkPipelineStageFlags(0x2200800));
    EXPECT_EQ(vk::destinationStages(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, false, false),
              VkPipelineStageFlags(VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT | 0x78E | 0x800));
}

TEST(ClampRect, ScissorsAndClearRectanglesStayInsideTheTarget) {
    // The rectangle gives left, top, right and bottom; the result is an offset and a size. The
    // target's size is signed, and the last row runs it at the largest int32_t.
    struct Case {
        RenderRect rect;
        int32_t w, h;
        int32_t x, y;
        uint32_t ew, eh;
    };
    // In the first row the left edge -5 becomes 0 and the right edge 10 becomes 8, giving a width
    // of 8. In the second the offset stays at 20 while the right edge becomes 8; 8 - 20 = -12 has
    // to end as 0, because the extent is unsigned and would otherwise wrap to about 4.29 billion.
    // The inverted row gives 0 by the same rule.
    const Case cases[] = {
        {{-5, -5, 10, 10}, 8, 8, 0, 0, 8, 8},
        {{20, 0, 30, 4}, 8, 8, 20, 0, 0, 4},       // entirely to the right: width 0
        {{2, 3, 6, 7}, 8, 8, 2, 3, 4, 4},
        {{5, 5, 2, 2}, 8, 8, 5, 5, 0, 0},          // inverted
        {{0, 0, 100, 100}, 2147483647, 2147483647, 0, 0, 100, 100},
    };
    for (const Case &c : cases) {
        const VkRect2D r = vk::clampRect(c.rect, c.w, c.h);
        EXPECT_EQ(r.offset.x, c.x);
        EXPECT_EQ(r.offset.y, c.y);
        EXPECT_EQ(r.extent.width, c.ew);
        EXPECT_EQ(r.extent.height, c.eh);
    }
}

TEST(DeviceChoice, PreferredNameScoreAndTies) {
    using D = std::vector<std::pair<std::string, VkPhysicalDeviceType>>;
    // The CPU device stands first, so a choice by position alone would fail the first check.
    const D devices = {{"cpu", VK_PHYSICAL_DEVICE_TYPE_CPU},
                       {"disc A", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU},
                       {"disc B", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU},
                       {"igpu", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU}};
    EXPECT_EQ(vk::choosePhysicalDevice(devices, ""), 1);         // first discrete; ties keep the earlier
    EXPECT_EQ(vk::choosePhysicalDevice(devices, "igpu"), 3);     // the named device wins
    EXPECT_EQ(vk::choosePhysicalDevice(devices, "cpu"), 0);      // named, walk stops there
    const D others = {{"o1", VK_PHYSICAL_DEVICE_TYPE_OTHER}, {"o2", VK_PHYSICAL_DEVICE_TYPE_OTHER}};
    // Devices of type OTHER are not chosen on their own merit, and -1 means no device was found;
    // by name, as the next check shows, one can still be picked.
    EXPECT_EQ(vk::choosePhysicalDevice(others, ""), -1);
    EXPECT_EQ(vk::choosePhysicalDevice(others, "o2"), 1);
    // The type value 9 lies above CPU, the highest type Vulkan defines here. The named device is
    // passed over and the ordinary choice falls on the CPU device at index 1.
    const D odd = {{"weird", static_cast<VkPhysicalDeviceType>(9)}, {"cpu", VK_PHYSICAL_DEVICE_TYPE_CPU}};
    EXPECT_EQ(vk::choosePhysicalDevice(odd, "weird"), 1);        // types above CPU are skipped even by name
}

TEST(QueueFamilies, FewestFlagBitsWinEachSearch) {
    const VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT, C = VK_QUEUE_COMPUTE_BIT, T = VK_QUEUE_TRANSFER_BIT,
                       S = VK_QUEUE_SPARSE_BINDING_BIT;
    // The families carry 4, 3, 2 and 1 flag bits. Graphics fits families 0 and 1, and 1 has fewer
    // bits; compute fits 0, 1 and 2, and takes 2; transfer takes 3, which offers nothing else. The
    // results are in the order graphics, compute, transfer.
    const std::vector<VkQueueFamilyProperties> families = {
        {G | C | T | S, 1, 0, {1, 1, 1}},
        {G | C | T, 1, 0, {1, 1, 1}},
        {C | T, 2, 0, {1, 1, 1}},
        {T, 1, 0, {1, 1, 1}},
    };
    const auto picked = vk::chooseQueueFamilies(families);
    EXPECT_EQ(picked[0], 1u);
    EXPECT_EQ(picked[1], 2u);
    EXPECT_EQ(picked[2], 3u);
}

// Sharing is allowed: when one family is all there is, the three roles get the same index.
TEST(QueueFamilies, SingleFamilyServesAllThree) {
    const std::vector<VkQueueFamilyProperties> families = {
        {VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 1, 64, {1, 1, 1}}};
    const auto picked = vk::chooseQueueFamilies(families);
    EXPECT_EQ(picked, (std::array<uint32_t, 3>{0, 0, 0}));
}

TEST(QueueFamilies, TiesPreferMoreQueuesThenUnusedFamilies) {
    const VkQueueFlags GCT = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    const std::vector<VkQueueFamilyProperties> families = {{GCT, 1, 0, {1, 1, 1}}, {GCT, 2, 0, {1, 1, 1}}};
    EXPECT_EQ(vk::chooseQueueFamilies(families)[0], 1u);  // more queues win a tie
    // With equal flag bits, graphics takes family 0 for its two queues. Compute then moves to
    // family 1 although it has fewer queues, because being unused outweighs that. For transfer
    // both are in use, so the walk keeps the first.
    const std::vector<VkQueueFamilyProperties> reversed = {{GCT, 2, 0, {1, 1, 1}}, {GCT, 1, 0, {1, 1, 1}}};
    const auto picked = vk::chooseQueueFamilies(reversed);
    EXPECT_EQ(picked[0], 0u);
    EXPECT_EQ(picked[1], 1u);  // the pick (0) is used by graphics, family 1 is not
    EXPECT_EQ(picked[2], 0u);  // both used: the first stays
}

// The list holds the number of users of each queue, and the result is an index into it. In {1, 0,
// 1, 0} queues 1 and 3 are both free, and the lower index wins.
TEST(HardwareQueues, FewestUsersThenLowestIndex) {
    EXPECT_EQ(vk::pickHardwareQueue({1, 1, 1, 1}), 0u);
    EXPECT_EQ(vk::pickHardwareQueue({1, 0, 1, 0}), 1u);
    EXPECT_EQ(vk::pickHardwareQueue({2, 1, 1, 1}), 1u);
}

TEST(ShaderBindingTable, RegionsOfTheWorkedExample) {
    // One ray generation, two miss and three hit records, 64 bytes apart. The regions follow one
    // another: 0 to 64, 64 to 192, 192 to 384. The callable group has no entries, so its size and
    // its stride are both 0. The table's size, 512, is more than the 384 bytes the records take.
    const auto layout = vk::shaderBindingTableLayout(32, 32, 64, 1, 2, 3, 0);
    EXPECT_EQ(layout.stride, 64u);
    EXPECT_EQ(layout.groups.rayGen.offset, 0u);
    EXPECT_EQ(layout.groups.rayGen.size, 64u);
    EXPECT_EQ(layout.groups.miss.offset, 64u);
    EXPECT_EQ(layout.groups.miss.size, 128u);
    EXPECT_EQ(layout.groups.hitGroup.offset, 192u);
    EXPECT_EQ(layout.groups.hitGroup.size, 192u);
    EXPECT_EQ(layout.groups.callable.size, 0u);
    EXPECT_EQ(layout.groups.callable.stride, 0u);
    EXPECT_EQ(layout.tableSize, 512u);
}

TEST(ShaderBindingTable, HandlesAreCopiedToTheirRecords) {
    const uint32_t handleSize = 32;
    std::vector<uint8_t> handles(handleSize * 6);
    // Fills each program's handle with its own value, 0x10 plus its index, so that one byte of the
    // table tells which program was copied there.
    for (size_t g = 0; g < 6; ++g) std::memset(handles.data() + g * handleSize, int(0x10 + g), handleSize);
    const RenderPipelineProgram rayGen[] = {{0}};
    // Listed out of order on purpose of the check: a fill that went by record position instead of
    // program index would put 0x11 first.
    const RenderPipelineProgram miss[] = {{2}, {1}};
    const RenderPipelineProgram hit[] = {{3}, {4}, {5}};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    groups.miss = {miss, 2};
    groups.hitGroup = {hit, 3};
    const auto layout = vk::shaderBindingTableLayout(handleSize, 32, 64, 1, 2, 3, 0);
    RenderShaderBindingTableInfo info;
    vk::fillShaderBindingTable(info, layout, groups, handles, handleSize);
    ASSERT_EQ(info.tableBufferData.size(), 512u);
    EXPECT_EQ(info.tableBufferData[0], 0x10);
    EXPECT_EQ(info.tableBufferData[32], 0);       // rest of the record stays zero
    EXPECT_EQ(info.tableBufferData[64], 0x12);    // miss entry 0 is program 2
    EXPECT_EQ(info.tableBufferData[128], 0x11);
    // The hit region starts at 192 and its third record is 2 * 64 = 128 further on; it names
    // program 5, hence 0x15.
    EXPECT_EQ(info.tableBufferData[192 + 128], 0x15);
    EXPECT_EQ(info.tableBufferData[511], 0);
}

// Without any records nothing is reserved: the total is 0 and the offsets stay at the start.
TEST(ShaderBindingTable, NoEntriesGiveAnEmptyTable) {
    const auto layout = vk::shaderBindingTableLayout(32, 32, 64, 0, 0, 0, 0);
    EXPECT_EQ(layout.tableSize, 0u);
    EXPECT_EQ(layout.groups.rayGen.size, 0u);
    EXPECT_EQ(layout.groups.miss.offset, 0u);
}

TEST(BottomLevelMeshes, PrimitiveCounts) {
    RenderBottomLevelASMesh plain;
    plain.vertexCount = 10;
    // 10 / 3 gives 3 triangles; the vertex left over is dropped.
    EXPECT_EQ(vk::meshPrimitiveCount(plain), 3u);
    RenderBottomLevelASMesh indexed;
    int dummy = 0;
    // Stands in for a buffer just by being non-null. It points at an int, so the counting must not
    // look into it.
    indexed.indexBuffer.ref = reinterpret_cast<const RenderBuffer *>(&dummy);
    indexed.indexCount = 12;
    indexed.vertexCount = 100;
    // An index buffer makes the index count decide: 12 / 3 = 4, where the 100 vertices would have
    // given 33.
    EXPECT_EQ(vk::meshPrimitiveCount(indexed), 4u);
}

// The factor is the period times 65536, cut to a whole number, and the conversion divides by 65536
// again. For 52.083 the factor is 3413311; 1000 ticks give 3413311000 / 65536, a little under
// 52083, which is cut to 52082.
TEST(Timestamps, FixedPointPeriodFactor) {
    EXPECT_EQ(vk::ticksToNanoseconds(1000, vk::timestampFactor(1.0f)), 1000u);
    const uint64_t factor = vk::timestampFactor(52.083f);
    EXPECT_EQ(factor, 3413311u);
    EXPECT_EQ(vk::ticksToNanoseconds(1000, factor), 52082u);
    // The product is taken at full width: no overflow for large tick counts.
    EXPECT_EQ(vk::ticksToNanoseconds(uint64_t(1) << 60, vk::timestampFactor(2.0f)), uint64_t(1) << 61);
}

// The arguments are the request, the minimum and the maximum. A maximum of 0 has to be treated
// apart, as a plain clamp would bring every request down to 0; the minimum still holds then, and
// raises 1 to 2.
TEST(SwapChainCount, ClampedToTheSurfaceLimits) {
    EXPECT_EQ(vk::swapChainTextureCount(2, 3, 8), 3u);
    EXPECT_EQ(vk::swapChainTextureCount(9, 3, 8), 8u);
    EXPECT_EQ(vk::swapChainTextureCount(3, 2, 0), 3u);  // no maximum: the request stands
    EXPECT_EQ(vk::swapChainTextureCount(1, 2, 0), 2u);
}

// Restart is on for the two strip topologies tested and off for lists and also for fans. For the
// depth bias, one value that is not 0 is enough to turn it on.
TEST(GraphicsPipelineRules, RestartDepthBiasAndViewports) {
    EXPECT_TRUE(vk::primitiveRestart(RenderPrimitiveTopology::TRIANGLE_STRIP));
    EXPECT_TRUE(vk::primitiveRestart(RenderPrimitiveTopology::LINE_STRIP));
    EXPECT_FALSE(vk::primitiveRestart(RenderPrimitiveTopology::TRIANGLE_LIST));
    EXPECT_FALSE(vk::primitiveRestart(RenderPrimitiveTopology::TRIANGLE_FAN));
    EXPECT_FALSE(vk::fixedDepthBiasEnabled(0, 0.0f, 0.0f));
    EXPECT_TRUE(vk::fixedDepthBiasEnabled(1, 0.0f, 0.0f));
    EXPECT_TRUE(vk::fixedDepthBiasEnabled(0, 0.0f, std::nanf("")));  // NaN counts as not 0
    EXPECT_EQ(vk::pipelineViewportCount(0), 1u);  // depth only, or no target at all
    EXPECT_EQ(vk::pipelineViewportCount(2), 2u);
}

// The arguments are the present id and the latency, and the result is id - (latency - 1): 5 - 1 =
// 4, and 7 - 0 = 7 for a latency of 1. A latency of 0 is a case of its own that gives 0, where the
// formula would give 8.
TEST(PresentWait, WaitsSoThatLatencyMinusOnePresentsStayQueued) {
    EXPECT_EQ(vk::presentIdToWaitFor(5, 2), 4u);
    EXPECT_EQ(vk::presentIdToWaitFor(1, 2), 0u);
    EXPECT_EQ(vk::presentIdToWaitFor(2, 2), 1u);
    EXPECT_EQ(vk::presentIdToWaitFor(7, 1), 7u);
    EXPECT_EQ(vk::presentIdToWaitFor(7, 0), 0u);
}

// Positions run from -8 to 7 in sixteenths of a pixel: -8 + 8 = 0 lands on the lower limit, and 7
// + 8 = 15 sixteenths, 0.9375, on the upper one.
TEST(SampleLocations, SixteenthsSpanTheDeviceRange) {
    EXPECT_FLOAT_EQ(vk::sampleLocationCoordinate(-8, 0.0f, 0.9375f), 0.0f);
    EXPECT_FLOAT_EQ(vk::sampleLocationCoordinate(7, 0.0f, 0.9375f), 0.9375f);
}

TEST(HeapTypes, EachHeapHasItsAllocatorUsage) {
    // The last row casts a number that is not among the heap types listed: it must fall back to
    // the unknown usage rather than to one of the real heaps.
    const std::pair<RenderHeapType, vkmem::MemoryUsage> cases[] = {
        {RenderHeapType::UNKNOWN, vkmem::MemoryUsage::Unknown},
        {RenderHeapType::DEFAULT, vkmem::MemoryUsage::DeviceLocal},
        {RenderHeapType::UPLOAD, vkmem::MemoryUsage::Upload},
        {RenderHeapType::READBACK, vkmem::MemoryUsage::Readback},
        {RenderHeapType::GPU_UPLOAD, vkmem::MemoryUsage::GpuUpload},
        {static_cast<RenderHeapType>(99), vkmem::MemoryUsage::Unknown},
    };
    for (const auto &[heap, usage] : cases) EXPECT_EQ(vk::memoryUsage(heap), usage) << static_cast<int>(heap);
}

}  // namespace
}  // namespace varne
