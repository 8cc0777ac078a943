// Records, formats and the translation tables of the Vulkan back-end.
#include <gtest/gtest.h>

#include "varne/render_interface.hpp"
#include "varne/vulkan/vulkan_tables.hpp"

namespace varne {
namespace {

// The cases cast raw numbers instead of naming enumerators, so they pin the numeric values of
// RenderFormat as well as the mapping. Renumbering the enumeration would fail here even if the
// table were changed along with it.
TEST(RenderFormatTable, NumberedEntriesMapToTheirVulkanFormats) {
    struct Case {
        uint32_t value;
        VkFormat expected;
    };
    // 74 is the last mapped value and 75 the first one past it. Together with 1000 they show that
    // an unknown number gives VK_FORMAT_UNDEFINED instead of reading beyond a table.
    const Case cases[] = {
        {0, VK_FORMAT_UNDEFINED},
        {1, VK_FORMAT_R32G32B32A32_SFLOAT},
        {17, VK_FORMAT_R32G32_UINT},
        {18, VK_FORMAT_R32G32_SINT},
        {19, VK_FORMAT_R8G8B8A8_UNORM},
        {24, VK_FORMAT_B8G8R8A8_UNORM},
        {31, VK_FORMAT_R32_SFLOAT},
        {32, VK_FORMAT_D32_SFLOAT},
        {33, VK_FORMAT_D32_SFLOAT_S8_UINT},
        {44, VK_FORMAT_D16_UNORM},
        {51, VK_FORMAT_R8_UINT},
        {54, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
        {70, VK_FORMAT_BC6H_UFLOAT_BLOCK},
        {71, VK_FORMAT_BC6H_SFLOAT_BLOCK},
        {74, VK_FORMAT_BC7_SRGB_BLOCK},
        {75, VK_FORMAT_UNDEFINED},
        {1000, VK_FORMAT_UNDEFINED},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(vk::toVk(static_cast<RenderFormat>(c.value)), c.expected) << "format " << c.value;
    }
}

// The compressed range is probed on both sides of each end: BC1_TYPELESS and BC7_UNORM_SRGB are
// in, while R8_SINT and the number 75 are out.
TEST(RenderFormatTable, BlockCompressedAndDepthRanges) {
    EXPECT_FALSE(isBlockCompressed(RenderFormat::R8_SINT));
    EXPECT_TRUE(isBlockCompressed(RenderFormat::BC1_TYPELESS));
    EXPECT_TRUE(isBlockCompressed(RenderFormat::BC7_UNORM_SRGB));
    EXPECT_FALSE(isBlockCompressed(static_cast<RenderFormat>(75)));
    EXPECT_TRUE(isDepthFormat(RenderFormat::D16_UNORM));
    // R32_FLOAT has the same texel layout as a 32-bit depth value but is a colour format, so it
    // must not count as depth.
    EXPECT_FALSE(isDepthFormat(RenderFormat::R32_FLOAT));
}

// In Vulkan's numbering A is 6, so 7 is the first value past the end and 255 lies far beyond it.
// Both fall back to identity, which leaves the channel as it is.
TEST(RenderSwizzle, FollowsVulkanNumberingAndOutOfRangeIsIdentity) {
    EXPECT_EQ(vk::toVk(RenderSwizzle::ZERO), VK_COMPONENT_SWIZZLE_ZERO);
    EXPECT_EQ(vk::toVk(RenderSwizzle::A), VK_COMPONENT_SWIZZLE_A);
    EXPECT_EQ(vk::toVk(static_cast<RenderSwizzle>(7)), VK_COMPONENT_SWIZZLE_IDENTITY);
    EXPECT_EQ(vk::toVk(static_cast<RenderSwizzle>(255)), VK_COMPONENT_SWIZZLE_IDENTITY);
}

TEST(TextureView, DefaultCountsClampToWhatTheTextureHasFromTheFirstOne) {
    RenderTextureViewDesc view;
    view.mipSlice = 2;
    view.arrayIndex = 4;
    // The count left at its default becomes what remains after the first level, 5 - 2 = 3. The
    // layers below work the same way, 6 - 4 = 2.
    EXPECT_EQ(vk::viewLevelCount(view.mipLevels, 5, view.mipSlice), 3u);
    EXPECT_EQ(vk::viewLayerCount(view.arraySize, 6, view.arrayIndex), 2u);
    // An explicit count that fits is kept: one level is asked for, although three remain.
    EXPECT_EQ(vk::viewLevelCount(1, 5, 2), 1u);
    // Level 7 lies past the 5 that exist. The result must be 0, because a plain unsigned 5 - 7
    // would wrap to 4294967294.
    EXPECT_EQ(vk::viewLevelCount(0xFFFFFFFF, 5, 7), 0u);
}

TEST(TextureView, TypesFollowDimensionAndLayerCount) {
    // Cube views count in faces, six layers to a cube, so 12 layers are two cubes and need the
    // array type, while 6 are a single plain cube. For 1D and 2D views any count above one makes
    // an array.
    EXPECT_EQ(vk::viewType(RenderTextureViewDimension::TEXTURE_CUBE, 12), VK_IMAGE_VIEW_TYPE_CUBE_ARRAY);
    EXPECT_EQ(vk::viewType(RenderTextureViewDimension::TEXTURE_CUBE, 6), VK_IMAGE_VIEW_TYPE_CUBE);
    EXPECT_EQ(vk::viewType(RenderTextureViewDimension::TEXTURE_2D, 1), VK_IMAGE_VIEW_TYPE_2D);
    EXPECT_EQ(vk::viewType(RenderTextureViewDimension::TEXTURE_2D, 2), VK_IMAGE_VIEW_TYPE_2D_ARRAY);
    EXPECT_EQ(vk::viewType(RenderTextureViewDimension::TEXTURE_1D, 3), VK_IMAGE_VIEW_TYPE_1D_ARRAY);
    // A texture's own view is chosen from the texture's dimension, a different enumeration from
    // the view dimension used above.
    EXPECT_EQ(vk::textureOwnViewType(RenderTextureDimension::TEXTURE_3D, 1), VK_IMAGE_VIEW_TYPE_3D);
}

// A set is addressed by one flat index that runs through its ranges. Two parallel tables turn that
// index into a range and an element, where the element is the index minus the base of its range.
TEST(DescriptorIndexing, IndicesCountAcrossRangesInOrder) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 2, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 1, 1, nullptr},
                                            {RenderDescriptorRangeType::SAMPLER, 4, 2, nullptr}};
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 3;
    const auto indexing = vk::descriptorIndexing(desc);
    // The ranges hold 2 + 1 + 4 = 7 descriptors, and each table has one entry per descriptor.
    // ASSERT guards the fixed index 6 used next.
    ASSERT_EQ(indexing.indexBases.size(), 7u);
    // The third range's last descriptor is index 6.
    EXPECT_EQ(indexing.bindingIndices[6], 2u);
    // The third range starts at flat index 3, so index 6 is its element 6 - 3 = 3, the last of
    // four.
    EXPECT_EQ(6 - indexing.indexBases[6], 3u);
    EXPECT_EQ(indexing.indexBases, (std::vector<uint32_t>{0, 0, 2, 3, 3, 3, 3}));
    EXPECT_EQ(indexing.bindingIndices, (std::vector<uint32_t>{0, 0, 1, 2, 2, 2, 2}));
}

TEST(DescriptorIndexing, TwoAndThreeGiveBasesAndBindings) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::TEXTURE, 2, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 3, 1, nullptr}};
    RenderDescriptorSetDesc desc{ranges, 2, false, 0};
    const auto indexing = vk::descriptorIndexing(desc);
    // The second range starts after two descriptors, so flat indices 2, 3 and 4 share base 2 and
    // become elements 0, 1 and 2.
    EXPECT_EQ(indexing.indexBases, (std::vector<uint32_t>{0, 0, 2, 2, 2}));
    EXPECT_EQ(indexing.bindingIndices, (std::vector<uint32_t>{0, 0, 1, 1, 1}));
}

TEST(DescriptorPoolSizes, BoundlessLastRangeCountsItsAllocatedSize) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 2, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 1024, 1, nullptr}};
    // The last range is boundless and the final field is 0. It then counts as one descriptor, not
    // as the 1024 it declares, and the pool is sized for that.
    RenderDescriptorSetDesc desc{ranges, 2, true, 0};
    const auto sizes = vk::descriptorPoolSizes(desc);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], std::make_pair(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2u));
    EXPECT_EQ(sizes[1], std::make_pair(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1u));
}

// Structured and read-write byte address buffers are both storage buffers in Vulkan, so their
// counts merge into one entry, 2 + 3 = 5. The sampler keeps its own entry after it, and the checks
// depend on that order.
TEST(DescriptorPoolSizes, RangesOfOneVulkanTypeAddUp) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::STRUCTURED_BUFFER, 2, 0, nullptr},
                                            {RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER, 3, 1, nullptr},
                                            {RenderDescriptorRangeType::SAMPLER, 1, 2, nullptr}};
    RenderDescriptorSetDesc desc{ranges, 3, false, 0};
    const auto sizes = vk::descriptorPoolSizes(desc);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], std::make_pair(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 5u));
    EXPECT_EQ(sizes[1], std::make_pair(VK_DESCRIPTOR_TYPE_SAMPLER, 1u));
}

TEST(ShaderStages, EachBitBecomesItsVulkanStage) {
    // OR-ing two Vulkan enumerators gives a plain integer, so the expected value is converted to
    // the flags type before it is compared.
    EXPECT_EQ(vk::toVkStages(RenderShaderStageFlag::PIXEL | RenderShaderStageFlag::COMPUTE),
              VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT));
    EXPECT_EQ(vk::toVkStages(RenderShaderStageFlag::CALLABLE), VkShaderStageFlags(VK_SHADER_STAGE_CALLABLE_BIT_KHR));
    // 0x100 matches no known stage. It adds nothing to the mask and is not passed through to
    // Vulkan.
    EXPECT_EQ(vk::toVkStages(0x100), 0u);
}

TEST(Enumerations, ValueMinusOneAndOutOfRangeSentinels) {
    EXPECT_EQ(vk::toVk(RenderComparisonFunction::NEVER), VK_COMPARE_OP_NEVER);
    EXPECT_EQ(vk::toVk(RenderComparisonFunction::ALWAYS), VK_COMPARE_OP_ALWAYS);
    EXPECT_EQ(vk::toVk(RenderStencilOp::DECREMENT_AND_WRAP), VK_STENCIL_OP_DECREMENT_AND_WRAP);
    EXPECT_EQ(vk::toVk(RenderTextureAddressMode::MIRROR_ONCE), VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
    EXPECT_EQ(vk::toVk(RenderBlend::INV_SRC1_ALPHA), VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA);
    EXPECT_EQ(vk::toVk(RenderBlendOperation::MAX), VK_BLEND_OP_MAX);
    EXPECT_EQ(vk::toVk(RenderLogicOperation::EQUIV), VK_LOGIC_OP_EQUIVALENT);
    // Eight comparison functions exist and ALWAYS is the last, so 9 is out of range. It gives
    // 0x7FFFFFFF, the value Vulkan reserves as the end of its enumerations, which cannot be
    // mistaken for a real operator.
    EXPECT_EQ(static_cast<uint32_t>(vk::toVk(static_cast<RenderComparisonFunction>(9))), 0x7FFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(vk::toVk(RenderBlend::UNKNOWN)), 0x7FFFFFFFu);
    // Layouts have a fallback of their own: an unknown one becomes UNDEFINED, a real layout, and
    // not the reserved value used for the enumerations above.
    EXPECT_EQ(vk::toVk(static_cast<RenderTextureLayout>(11)), VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(vk::toVk(RenderTextureLayout::RESOLVE_DEST), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
}

TEST(Usage, BufferFlagsAddTheirVulkanUsages) {
    // FORMATTED asks for both texel buffer usages, so such a buffer can be viewed for reading and
    // for storage.
    EXPECT_EQ(vk::bufferUsage(RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED, false),
              VkBufferUsageFlags(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT |
                                 VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT));
    // UNORDERED_ACCESS by itself adds no usage bit, even with the second argument true; a storage
    // buffer needs STORAGE as well.
    EXPECT_EQ(vk::bufferUsage(RenderBufferFlag::UNORDERED_ACCESS, true), 0u);
    // With the second argument true, a constant buffer gets the device address bit and a vertex
    // buffer does not. Just that one bit is tested, so the other usages stay free to change.
    EXPECT_TRUE(vk::bufferUsage(RenderBufferFlag::CONSTANT, true) & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT);
    EXPECT_FALSE(vk::bufferUsage(RenderBufferFlag::VERTEX, true) & VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT);
}

TEST(Usage, RenderTargetAndStorageTexture) {
    // Both transfer usages and sampling are present without being requested. The two flags add the
    // colour attachment and storage bits on top.
    EXPECT_EQ(vk::textureUsage(RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE),
              VkImageUsageFlags(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                VK_IMAGE_USAGE_STORAGE_BIT));
}

TEST(IndexType, FormatsAndTheEightBitExtension) {
    EXPECT_EQ(vk::indexType(RenderFormat::R16_UINT, false), VK_INDEX_TYPE_UINT16);
    EXPECT_EQ(vk::indexType(RenderFormat::R32_UINT, false), VK_INDEX_TYPE_UINT32);
    EXPECT_EQ(vk::indexType(RenderFormat::R8_UINT, true), VK_INDEX_TYPE_UINT8_EXT);
    // The result is an optional. R8_UINT has an index type when the second argument is true and is
    // empty otherwise, while R32_FLOAT stays empty even with it set.
    EXPECT_FALSE(vk::indexType(RenderFormat::R8_UINT, false).has_value());
    EXPECT_FALSE(vk::indexType(RenderFormat::R32_FLOAT, true).has_value());
}

}  // namespace
}  // namespace varne
