// Descriptor-set and pipeline-layout builders and the shapes of the built-in descriptor sets,
// checked as templates (no device).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/shader_library.hpp"

namespace QX64 {
namespace {

using varne::RenderDescriptorRangeType;

// Distinct fake sampler addresses: the builders only copy the pointers.
const varne::RenderSampler *fakeSampler(uintptr_t i) { return reinterpret_cast<const varne::RenderSampler *>(0x1000 + 16 * i); }

TEST(PipelineLayoutBuilder, EmptyLayoutHasNullPointersAndZeroCounts) {
    varne::PipelineLayoutBuilder builder;
    builder.begin(false, false);
    builder.end();
    // Without entries the pointers must be null and not the address of an empty array, so that
    // pointer and count agree.
    EXPECT_EQ(builder.description.pushConstantRanges, nullptr);
    EXPECT_EQ(builder.description.pushConstantRangesCount, 0u);
    EXPECT_EQ(builder.description.descriptorSetDescs, nullptr);
    EXPECT_EQ(builder.description.descriptorSetDescsCount, 0u);
    EXPECT_FALSE(builder.open);
}

// The builder keeps the ranges of its sets in one shared array. Adding a set can move that array,
// so pointers taken while adding would go stale; the description is read after end(), when they
// have to point at the final place.
TEST(PipelineLayoutBuilder, SetsKeepTheirOwnRangesAfterTheArraysGrow) {
    varne::DescriptorSetBuilder first, second;
    first.begin();
    first.addRange(0, RenderDescriptorRangeType::TEXTURE, 1);
    first.addRange(1, RenderDescriptorRangeType::CONSTANT_BUFFER, 1);
    first.end();
    second.begin();
    // Forty ranges after the first set's two force the shared array to grow once the first set is
    // already in it.
    for (uint32_t b = 0; b < 40; ++b) second.addRange(b, RenderDescriptorRangeType::STRUCTURED_BUFFER, 1);
    second.end();

    varne::PipelineLayoutBuilder builder;
    // The second argument is the input-layout permission that is checked below as
    // allowInputLayout.
    builder.begin(false, true);
    builder.addPushConstant(0, 0, 36, varne::RenderShaderStageFlag::COMPUTE);
    EXPECT_EQ(builder.addDescriptorSet(first), 0u);
    EXPECT_EQ(builder.addDescriptorSet(second), 1u);
    builder.end();
    const auto &d = builder.description;
    ASSERT_EQ(d.descriptorSetDescsCount, 2u);
    EXPECT_TRUE(d.allowInputLayout);
    ASSERT_EQ(d.pushConstantRangesCount, 1u);
    EXPECT_EQ(d.pushConstantRanges[0].size, 36u);
    EXPECT_EQ(d.pushConstantRanges[0].offset, 0u);
    EXPECT_EQ(d.descriptorSetDescs[0].descriptorRanges, &builder.ranges[0]);
    // The first set supplied two ranges, so the second one begins at element 2 of the shared
    // array.
    EXPECT_EQ(d.descriptorSetDescs[1].descriptorRanges, &builder.ranges[2]);
    EXPECT_EQ(d.descriptorSetDescs[0].descriptorRanges[1].type, RenderDescriptorRangeType::CONSTANT_BUFFER);
    EXPECT_EQ(d.descriptorSetDescs[1].descriptorRanges[39].binding, 39u);
}

// Sampler pointers pass through two owners, the set builder and then the layout builder. Each must
// keep its own array, since the source may be gone when the description is used.
TEST(DescriptorSetBuilder, ImmutableSamplersOutliveTheCallersArrayAndTheSet) {
    varne::PipelineLayoutBuilder layout;
    {
        auto set = std::make_unique<varne::DescriptorSetBuilder>();
        set->begin();
        set->addRange(0, RenderDescriptorRangeType::TEXTURE, 2);
        {
            std::vector<const varne::RenderSampler *> temporary = {fakeSampler(1), fakeSampler(2), fakeSampler(3)};
            // The texture range of two descriptors takes indices 0 and 1, so the samplers start at
            // index 2, whatever their binding number; three of them bring nextIndex to 5.
            EXPECT_EQ(set->addImmutableSampler(4, temporary.data(), 3), 2u);
            // Overwrites the caller's array, so a builder that had kept the caller's pointer would
            // now show null samplers.
            temporary.assign(3, nullptr);
        }
        set->end();
        const auto &range = set->description.descriptorRanges[1];
        ASSERT_NE(range.immutableSampler, nullptr);
        EXPECT_EQ(range.immutableSampler[2], fakeSampler(3));
        EXPECT_EQ(set->nextIndex, 5u);
        layout.begin();
        layout.addDescriptorSet(*set);
        layout.end();
    }  // the set that supplied the samplers is gone
    // Read after the set builder is destroyed: the range and its sampler array must not lead back
    // into that builder's memory.
    const auto &copied = layout.description.descriptorSetDescs[0].descriptorRanges[1];
    EXPECT_EQ(copied.type, RenderDescriptorRangeType::SAMPLER);
    EXPECT_EQ(copied.immutableSampler[0], fakeSampler(1));
    EXPECT_EQ(copied.immutableSampler[2], fakeSampler(3));
}

// A builder can be reused. begin() has to drop the ranges, the running index and the published
// description together, otherwise a second set would start with leftovers of the first.
TEST(DescriptorSetBuilder, BeginStartsOver) {
    varne::DescriptorSetBuilder set;
    set.begin();
    EXPECT_EQ(set.addRange(0, RenderDescriptorRangeType::TEXTURE, TextureArrayDescriptorSet::ArraySize), 0u);
    // The index advances by the descriptor count of a range, not by one per range.
    EXPECT_EQ(set.nextIndex, 8192u);
    set.end(true, 12);
    EXPECT_TRUE(set.description.lastRangeIsBoundless);
    EXPECT_EQ(set.description.boundlessRangeSize, 12u);
    set.begin();
    EXPECT_TRUE(set.open);
    EXPECT_EQ(set.nextIndex, 0u);
    EXPECT_TRUE(set.ranges.empty());
    EXPECT_EQ(set.description.descriptorRangesCount, 0u);
}

TEST(BuiltinDescriptorSets, TemplatesHaveNoSetButCompleteIndexes) {
    RSPProcessDescriptorSet process;
    EXPECT_EQ(process.descriptorSet, nullptr);
    // Listed in binding order, so the loop can compare each index with its position.
    const uint32_t indexes[] = {process.srcPos, process.srcVel, process.srcTc, process.srcTcVel, process.srcCol,
                                process.srcNorm, process.srcViewProjIndices, process.srcWorldIndices,
                                process.srcFogIndices, process.srcLightIndices, process.srcLightCounts,
                                process.srcLookAtIndices, process.rspViewportVector, process.rspFogVector,
                                process.rspLightVector, process.rspLookAtVector, process.viewProjTransforms,
                                process.worldTransforms, process.dstPos, process.dstTc, process.dstCol};
    for (uint32_t i = 0; i < 21; ++i) {
        EXPECT_EQ(indexes[i], i);
        // Indices count from 0 while the shader bindings of this set start at 1.
        EXPECT_EQ(process.ranges[i].binding, i + 1);
    }
    EXPECT_EQ(process.ranges[0].type, RenderDescriptorRangeType::FORMATTED_BUFFER);
    EXPECT_EQ(process.ranges[12].type, RenderDescriptorRangeType::STRUCTURED_BUFFER);
    EXPECT_EQ(process.ranges[20].type, RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER);
}

TEST(BuiltinDescriptorSets, LightingComposeSamplerFirstThenTextures) {
    ShaderLibrary library(false, false);  // samplers not built: the template holds null samplers
    LightingComposeDescriptorSet set(&library);
    EXPECT_EQ(set.gSampler, 0u);
    EXPECT_EQ(set.ranges[0].type, RenderDescriptorRangeType::SAMPLER);
    // The array of samplers exists although the sampler inside it is null, which still marks the
    // range as having immutable samplers.
    EXPECT_NE(set.ranges[0].immutableSampler, nullptr);
    const uint32_t textures[] = {set.unusedTexture, set.gDiffuse, set.gDirectLight, set.gIndirectLight,
                                 set.gReflection, set.gRefraction, set.gTransparent};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(textures[i], i + 1);
}

TEST(BuiltinDescriptorSets, RasterSetHas66RangesOr67WithRayTracing) {
    ShaderLibrary library(false, false);
    RasterDescriptorSet plain(&library, false), traced(&library, true);
    EXPECT_EQ(plain.description.descriptorRangesCount, 66u);
    EXPECT_EQ(traced.description.descriptorRangesCount, 67u);
    // Without ray tracing this member keeps the value 0, which is also the index of the set's
    // first range, so it must not be used to bind anything in that case.
    EXPECT_EQ(plain.accelerationStructure, 0u);
    EXPECT_EQ(traced.accelerationStructure, 25u);
    EXPECT_EQ(plain.RtParams, 24u);
    // The extra range sits at index 25, directly after RtParams, so the indices that follow it are
    // one higher in the traced set.
    EXPECT_EQ(plain.byteAddressBuffers[0] + 1, traced.byteAddressBuffers[0]);
    EXPECT_EQ(plain.texture + 1, traced.texture);
    EXPECT_EQ(plain.texture, 65u);
    // Bindings have gaps that indices do not: the last of the 66 ranges has index 65 but binding
    // 67. Range 43 below is likewise two ahead, at binding 45.
    EXPECT_EQ(plain.ranges.back().binding, 67u);
    EXPECT_EQ(plain.ranges[43].binding, 45u);  // the first read-write texture
    EXPECT_EQ(plain.ranges[43].type, RenderDescriptorRangeType::READ_WRITE_TEXTURE);
    for (uint32_t i = 6; i < 24; ++i) EXPECT_EQ(plain.ranges[i].type, RenderDescriptorRangeType::SAMPLER) << i;
}

// The range is declared with its full array size of 8192, while the constructor argument sets how
// many descriptors the boundless range gets.
TEST(BuiltinDescriptorSets, TextureArrayIsOneBoundlessRange) {
    TextureArrayDescriptorSet set(100);
    EXPECT_EQ(set.gTextures, 0u);
    EXPECT_EQ(set.nextIndex, 8192u);
    EXPECT_TRUE(set.description.lastRangeIsBoundless);
    EXPECT_EQ(set.description.boundlessRangeSize, 100u);
}

// Both schemes must fill two set positions, so the sets that follow keep their numbers whichever
// scheme the device uses.
TEST(BuiltinDescriptorSets, TextureSetsAreTwoInBothSchemes) {
    for (bool indexing : {false, true}) {
        varne::RenderDeviceCapabilities caps;
        caps.descriptorIndexing = indexing;
        varne::PipelineLayoutBuilder builder;
        builder.begin();
        addTextureDescriptorSets(builder, caps);
        builder.end();
        ASSERT_EQ(builder.description.descriptorSetDescsCount, 2u) << indexing;
        const auto *sets = builder.description.descriptorSetDescs;
        if (indexing) {
            EXPECT_TRUE(sets[0].lastRangeIsBoundless && sets[1].lastRangeIsBoundless);
            EXPECT_EQ(sets[0].descriptorRanges[0].count, 8192u);
        } else {
            // Eight textures followed by eight samplers, so range 8 is the first sampler.
            EXPECT_EQ(sets[0].descriptorRangesCount, 16u);
            EXPECT_EQ(sets[0].descriptorRanges[8].type, RenderDescriptorRangeType::SAMPLER);
            EXPECT_EQ(sets[0].descriptorRanges[8].immutableSampler, nullptr);  // written per draw
            EXPECT_EQ(sets[1].descriptorRanges[0].type, RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER);
        }
    }
}

}  // namespace
}  // namespace QX64
