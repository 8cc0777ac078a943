// Rules of the Direct3D 12 back-end that need no device: heap slot allocation, descriptor-set slot
// layout, root-signature layout, state and format translation, adapter choice.
#include <gtest/gtest.h>

#include "varne/d3d12/d3d12_tables.hpp"
#include "varne/render_format_size.hpp"

namespace varne::d3d12 {
namespace {

// Feeds literal inputs to the back-end's pure rules and compares the results with exact expected
// values. The allocator tests run allocate and free in a fixed order on a heap of their own,
// because each result depends on the calls before it. The layout tests build a layout from
// hand-written ranges, then ask slotOf or the root parameters where things landed. The remaining
// tests pass descriptions, flags or adapter lists to translation functions, including unknown
// values that have a defined fallback. No state is shared between tests.
TEST(D3D12HeapAllocator, WholeHeapOnceThenNoSpace) {
    DescriptorBlockAllocator heap(64);
    // The result is a slot offset, so 0 is a real answer and failure needs its own value,
    // kNoSpace.
    EXPECT_EQ(heap.allocate(64), 0u);
    EXPECT_EQ(heap.allocate(1), DescriptorBlockAllocator::kNoSpace);
    EXPECT_EQ(heap.freeCount(), 0u);
}

TEST(D3D12HeapAllocator, FreesInAnyOrderMergeIntoOneBlock) {
    DescriptorBlockAllocator heap(30);
    // On a fresh heap the three blocks lie end to end: a at 0, b at 10, c at 20.
    const uint32_t a = heap.allocate(10), b = heap.allocate(10), c = heap.allocate(10);
    // blockCount counts free blocks, not allocations, so a fully used heap has none.
    ASSERT_EQ(heap.blockCount(), 0u);
    heap.free(a, 10);
    heap.free(c, 10);
    EXPECT_EQ(heap.blockCount(), 2u);
    // Slots 10 to 19 touch free space on both sides, so this one call has to merge with the block
    // before and the block after. Merging on one side only would leave two blocks.
    heap.free(b, 10);
    EXPECT_EQ(heap.blockCount(), 1u);
    EXPECT_EQ(heap.freeCount(), 30u);
    // The merged block must be usable as a whole: a request for all 30 slots succeeds only if no
    // border between the old blocks remains.
    EXPECT_EQ(heap.allocate(30), 0u);
}

TEST(D3D12HeapAllocator, BestFitTakesTheSmallestBlockThatFits) {
    // Free blocks of 8 (at 0) and 4 (at 9), kept apart by a used slot at 8.
    DescriptorBlockAllocator heap(13);
    ASSERT_EQ(heap.allocate(8), 0u);
    ASSERT_EQ(heap.allocate(1), 8u);
    ASSERT_EQ(heap.allocate(4), 9u);
    // The caller passes the size back along with the offset, and it matches what was allocated.
    heap.free(0, 8);
    heap.free(9, 4);
    // Both free blocks could hold 3 slots. The 4 at offset 9 wastes less than the 8 at offset 0,
    // so it is taken and leaves one slot at 9 + 3 = 12.
    EXPECT_EQ(heap.allocate(3), 9u);
    EXPECT_EQ(heap.blockCount(), 2u);  // 8 at 0 and the remaining 1 at 12
    // A first-fit search would answer 0 here and start cutting up the large block.
    EXPECT_EQ(heap.allocate(1), 12u);
}

TEST(D3D12HeapAllocator, EqualSizesGoToTheEarliestFreed) {
    DescriptorBlockAllocator heap(8);
    // Filling the heap with single slots leaves used neighbours around 2, 4 and 6, so the frees
    // below cannot merge and the three blocks stay equal in size.
    for (uint32_t i = 0; i < 8; ++i) ASSERT_EQ(heap.allocate(1), i);
    heap.free(6, 1);
    heap.free(2, 1);
    heap.free(4, 1);
    // Ties follow the order of the frees, 6 then 2 then 4. Choosing by address would give 2 first.
    EXPECT_EQ(heap.allocate(1), 6u);
    EXPECT_EQ(heap.allocate(1), 2u);
}

TEST(D3D12DescriptorSetLayout, BoundlessRangeReservesItsSizeAndIndicesPastItFallInside) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 2, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 1, 2, nullptr}};
    // The third value marks the last range as boundless and the fourth is its size, which replaces
    // the declared count of 1.
    RenderDescriptorSetDesc desc{ranges, 2, true, 4096};
    const DescriptorSetLayout layout = buildDescriptorSetLayout(desc);
    EXPECT_EQ(layout.viewCount, 2u + 4096u);
    // The highest declared index is where the boundless range starts, so callers reach its
    // elements by adding to maxIndex.
    EXPECT_EQ(layout.maxIndex, 2u);
    // Index 12 was never declared. It resolves through the last range: that range's first offset,
    // 2, plus the distance of 10 from its first index.
    const auto slot = layout.slotOf(layout.maxIndex + 10);
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->type, RenderDescriptorRangeType::TEXTURE);
    EXPECT_EQ(slot->offset, 2u + 10u);  // the eleventh slot of the range
    // Past the reservation: ignored rather than written into another set's slots.
    EXPECT_FALSE(layout.slotOf(2 + 4096).has_value());
}

TEST(D3D12DescriptorSetLayout, EmptyBoundlessRangeStillHasItsSlot) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::TEXTURE, 1, 0, nullptr}};
    // A boundless size of 0 must not shrink the range to nothing: one slot is still reserved, so
    // index 0 resolves and index 1 does not.
    RenderDescriptorSetDesc desc{ranges, 1, true, 0};
    const DescriptorSetLayout layout = buildDescriptorSetLayout(desc);
    EXPECT_EQ(layout.viewCount, 1u);
    ASSERT_TRUE(layout.slotOf(0).has_value());
    EXPECT_FALSE(layout.slotOf(1).has_value());
}

TEST(D3D12DescriptorSetLayout, SamplersAndViewsCountApartAndEmptySetsHaveNothing) {
    // A range counts as immutable because it has an array at all. The entries may be null here,
    // since counting slots does not need the sampler objects.
    RenderSampler *const immutable[1] = {nullptr};
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::SAMPLER, 2, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 3, 2, nullptr},
                                            {RenderDescriptorRangeType::SAMPLER, 1, 5, immutable}};
    const DescriptorSetLayout layout = buildDescriptorSetLayout({ranges, 3, false, 0});
    // Samplers and views live in separate heaps in Direct3D 12, so each kind has its own count and
    // its own offsets. The immutable sampler is left out: 2, not 3.
    EXPECT_EQ(layout.samplerCount, 2u);
    EXPECT_EQ(layout.viewCount, 4u);  // the immutable sampler takes an unused view slot
    EXPECT_TRUE(layout.slotOf(1)->sampler);
    // Index 4 is the third texture (indices 2, 3 and 4). Its offset is 2 because the two samplers
    // before it do not use up view slots.
    EXPECT_EQ(layout.slotOf(4)->offset, 2u);
    // The immutable sampler's index still resolves, but to the view slot that it occupies: 3
    // texture slots plus this one make the 4 above.
    EXPECT_FALSE(layout.slotOf(5)->sampler);

    // A default description has no ranges, so both counts are zero and even index 0 has no slot.
    const DescriptorSetLayout none = buildDescriptorSetLayout({});
    EXPECT_EQ(none.viewCount + none.samplerCount, 0u);
    EXPECT_FALSE(none.slotOf(0).has_value());
}

TEST(D3D12RootSignature, PushConstantsThenViewAndSamplerTables) {
    // The sizes are 16 and 6 bytes; the second is deliberately not a multiple of 4.
    const RenderPushConstantRange push[] = {{0, 0, 0, 16, 0}, {1, 0, 0, 6, 0}};
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::SAMPLER, 1, 0, nullptr}};
    // One set holding both kinds needs two tables, as Direct3D 12 does not allow samplers to share
    // a descriptor table with views.
    const RenderDescriptorSetDesc set{ranges, 2, false, 0};
    RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = push;
    desc.pushConstantRangesCount = 2;
    desc.descriptorSetDescs = &set;
    desc.descriptorSetDescsCount = 1;
    RootSignatureLayout layout;
    // The callback supplies the state of immutable samplers. This set has none, so a default value
    // is enough.
    buildRootSignatureLayout(desc, [](const RenderSampler *) { return ImmutableSampler{}; }, layout);
    // Two push-constant parameters come first, then the set's view table and its sampler table.
    // The checks below index into the vector, so a wrong size must stop the test.
    ASSERT_EQ(layout.parameters.size(), 4u);
    EXPECT_EQ(layout.parameters[0].ParameterType, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS);
    // Root constants are counted in 32-bit values, so a partial one rounds up; rounding down would
    // cut off the last 2 bytes.
    EXPECT_EQ(layout.parameters[1].Constants.Num32BitValues, 2u);  // 6 bytes declare 2 values
    // There is one entry per descriptor set, giving the root parameter to bind that set's table
    // to. With two push-constant ranges ahead, the tables fall at 2 and 3.
    EXPECT_EQ(layout.setViewRootIndices, std::vector<uint32_t>{2});
    EXPECT_EQ(layout.setSamplerRootIndices, std::vector<uint32_t>{3});
    EXPECT_EQ(layout.parameters[2].DescriptorTable.pDescriptorRanges[0].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_CBV);
    EXPECT_EQ(layout.parameters[3].DescriptorTable.pDescriptorRanges[0].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER);
}

TEST(D3D12RootSignature, ImmutableSamplersBecomeStaticAndStillRecordIndices) {
    RenderSampler *const immutable[2] = {nullptr, nullptr};
    // Two samplers starting at register 3 occupy registers 3 and 4.
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::SAMPLER, 2, 3, immutable}};
    const RenderDescriptorSetDesc set{ranges, 1, false, 0};
    const RenderRootDescriptorDesc roots[] = {{4, 1, RenderRootDescriptorType::SHADER_RESOURCE}};
    RenderPipelineLayoutDesc desc;
    desc.descriptorSetDescs = &set;
    desc.descriptorSetDescsCount = 1;
    desc.rootDescriptorDescs = roots;
    desc.rootDescriptorDescsCount = 1;
    RootSignatureLayout layout;
    // The callback ignores its pointer, so the null entries in the array are never read. Both
    // static samplers get the same state and differ only in register.
    buildRootSignatureLayout(
        desc,
        [](const RenderSampler *) {
            ImmutableSampler s;
            s.borderColor = RenderBorderColor::OPAQUE_WHITE;
            s.visibility = RenderShaderVisibility::PIXEL;
            return s;
        },
        layout);
    ASSERT_EQ(layout.staticSamplers.size(), 2u);
    EXPECT_EQ(layout.staticSamplers[1].ShaderRegister, 4u);
    EXPECT_EQ(layout.staticSamplers[0].BorderColor, D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE);
    EXPECT_EQ(layout.staticSamplers[0].ShaderVisibility, D3D12_SHADER_VISIBILITY_PIXEL);
    // Static samplers need no table, so the set adds no root parameter. Its two index lists still
    // get an entry, which keeps them in step with the set numbers; the value is the parameter
    // count at that point, 0.
    EXPECT_EQ(layout.setViewRootIndices, std::vector<uint32_t>{0});
    EXPECT_EQ(layout.setSamplerRootIndices, std::vector<uint32_t>{0});
    // The root descriptor is the only parameter and takes index 0, the same number recorded for
    // the set. A recorded index therefore does not prove that the set has a table.
    ASSERT_EQ(layout.parameters.size(), 1u);
    EXPECT_EQ(layout.rootDescriptorRootIndices[0].first, 0u);
    EXPECT_EQ(layout.parameters[0].ParameterType, D3D12_ROOT_PARAMETER_TYPE_SRV);
}

TEST(D3D12RootSignature, ShaderTableStride) {
    EXPECT_EQ(shaderTableStride(3), 64u);  // 32 + 24 = 56, rounded up
    // 32 + 40 = 72 passes 64, so the stride goes to the next multiple of 64. Rounding to 32 would
    // give 96.
    EXPECT_EQ(shaderTableStride(5), 128u);
}

TEST(D3D12Formats, DepthFormatsAndByteSizes) {
    struct Case {
        RenderFormat format;
        // One render format can need three native ones: for creating the resource, for reading it
        // in a shader and for binding it as a depth target.
        DXGI_FORMAT resource, view, depth;
    };
    // The combined depth-stencil format needs a typeless resource so that differently typed views
    // can be made of it. Plain D32_FLOAT changes only for shader reads, colour formats pass
    // through all three functions unchanged, and a code past the last format gives UNKNOWN.
    const Case cases[] = {
        {RenderFormat::D32_FLOAT_S8_UINT, DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS,
         DXGI_FORMAT_D32_FLOAT_S8X24_UINT},
        {RenderFormat::D32_FLOAT, DXGI_FORMAT_D32_FLOAT, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_D32_FLOAT},
        {RenderFormat::BC7_UNORM_SRGB, DXGI_FORMAT_BC7_UNORM_SRGB, DXGI_FORMAT_BC7_UNORM_SRGB,
         DXGI_FORMAT_BC7_UNORM_SRGB},
        {RenderFormat::B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM,
         DXGI_FORMAT_B8G8R8A8_UNORM},
        {static_cast<RenderFormat>(75), DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.format));
        EXPECT_EQ(toDXGI(c.format), c.resource);
        EXPECT_EQ(viewFormat(c.format), c.view);
        EXPECT_EQ(depthStencilFormat(c.format), c.depth);
    }
    // For block-compressed formats the size is that of one 4x4 block, not of a pixel.
    EXPECT_EQ(formatByteSize(RenderFormat::BC1_UNORM), 8u);
    // Direct3D 12 wants row pitches in multiples of 256. 320 * 4 = 1280 is already 5 * 256, so no
    // padding is added.
    EXPECT_EQ(footprintRowPitch(RenderFormat::R8G8B8A8_UNORM, 320), 1280u);
}

// Every format's size, for the back-end's footprints and for the texture packs' DDS files: the
// same except UNKNOWN, the typeless BC5, BC6H and BC7 codes and codes past the last format.
TEST(D3D12Formats, ByteSizesOfEveryFormatAgreeWithTheTexturePackSizes) {
    struct Run {
        uint32_t first, last;  // format codes, both included
        uint32_t bytes;        // formatByteSize
        uint32_t packBytes;    // RenderFormatSize
    };
    // The two functions differ in what they return for a code they have no size for:
    // formatByteSize gives 0 and RenderFormatSize gives 1.
    const Run runs[] = {
        {0, 0, 0, 1},      // UNKNOWN
        {1, 4, 16, 16},    // R32G32B32A32
        {5, 8, 12, 12},    // R32G32B32
        {9, 18, 8, 8},     // R16G16B16A16, R32G32
        {19, 32, 4, 4},    // R8G8B8A8, B8G8R8A8, R16G16, R32_TYPELESS, D32_FLOAT
        {33, 33, 8, 8},    // D32_FLOAT_S8_UINT
        {34, 36, 4, 4},    // R32
        {37, 48, 2, 2},    // R8G8, R16, D16_UNORM
        {49, 53, 1, 1},    // R8
        {54, 56, 8, 8},    // BC1
        {57, 62, 16, 16},  // BC2, BC3
        {63, 65, 8, 8},    // BC4
        {66, 66, 16, 1},   // BC5_TYPELESS
        {67, 68, 16, 16},  // BC5
        {69, 69, 16, 1},   // BC6H_TYPELESS
        {70, 71, 16, 16},  // BC6H
        {72, 72, 16, 1},   // BC7_TYPELESS
        {73, 74, 16, 16},  // BC7
        {75, 76, 0, 1},    // past the last format
        {1000, 1000, 0, 1},
    };
    // The first code that no run has covered yet.
    uint32_t next = 0;
    for (const Run &run : runs) {
        // The run at 1000 is a lone probe far past the end, so it is exempt from the check for
        // gaps.
        if (run.first < 1000) {
            // Equality catches both a gap and an overlap: after the run 1 to 4, the next one has
            // to start at 5.
            ASSERT_EQ(run.first, next) << "the runs must cover every format";
            next = run.last + 1;
        }
        for (uint32_t code = run.first; code <= run.last; ++code) {
            SCOPED_TRACE(code);
            EXPECT_EQ(formatByteSize(static_cast<RenderFormat>(code)), run.bytes);
            EXPECT_EQ(RenderFormatSize(code), run.packBytes);
        }
    }
    // The last joined run ends at 76. This also catches rows missing from the end of the table,
    // which the check inside the loop cannot see.
    EXPECT_EQ(next, 77u);
}

TEST(D3D12Resources, BufferWidthsAndViewLevels) {
    // Constant buffer views must span multiples of 256 bytes, so a buffer with that flag is
    // widened from 100 to 256. Other buffers keep their exact size.
    EXPECT_EQ(bufferResourceDesc(RenderBufferDesc::UploadBuffer(100, RenderBufferFlag::CONSTANT)).Width, 256u);
    EXPECT_EQ(bufferResourceDesc(RenderBufferDesc::UploadBuffer(100, RenderBufferFlag::VERTEX)).Width, 100u);
    // A count of all ones means everything from the first level on: 5 - 2 = 3.
    EXPECT_EQ(viewLevels(5, 2, 0xFFFFFFFFu), 3u);
    EXPECT_EQ(viewLayers(6, 2, 2), 2u);
    // Subresources are numbered level by level within each layer: level 1 of layer 2, with 4
    // levels per layer, is 1 + 2 * 4 = 9.
    EXPECT_EQ(subresourceIndex(4, 1, 2), 9u);
    RenderComponentMapping swap;
    swap.r = RenderSwizzle::B;
    swap.a = RenderSwizzle::ONE;
    EXPECT_EQ(componentMapping({}), static_cast<uint32_t>(D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING));
    // Green and blue were left alone and keep their own components, 1 and 2. Red reads component
    // 2, and 5 is the code that forces the value one.
    EXPECT_EQ(componentMapping(swap), static_cast<uint32_t>(D3D12_ENCODE_SHADER_4_COMPONENT_MAPPING(2, 1, 2, 5)));
}

TEST(D3D12Samplers, AnisotropyAddressModesAndComparison) {
    RenderSamplerDesc desc;
    desc.anisotropyEnabled = true;
    desc.maxAnisotropy = 16;
    // Anisotropic filtering overrides the separate filters, so this setting shows no effect until
    // anisotropy is switched off below.
    desc.minFilter = RenderFilter::NEAREST;
    // An unknown address mode falls back to wrapping.
    desc.addressU = RenderTextureAddressMode::UNKNOWN;
    desc.addressV = RenderTextureAddressMode::MIRROR_ONCE;
    D3D12_SAMPLER_DESC s = samplerDesc(desc);
    EXPECT_EQ(s.Filter, D3D12_FILTER_ANISOTROPIC);
    EXPECT_EQ(s.MaxAnisotropy, 16u);
    EXPECT_EQ(s.AddressU, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
    EXPECT_EQ(s.AddressV, D3D12_TEXTURE_ADDRESS_MODE_MIRROR_ONCE);
    EXPECT_EQ(s.ComparisonFunc, D3D12_COMPARISON_FUNC_NEVER);

    // The same description is reused, so the nearest minification filter set earlier now shows up
    // as MIN_POINT.
    desc.anisotropyEnabled = false;
    desc.comparisonEnabled = true;
    desc.comparisonFunc = RenderComparisonFunction::GREATER;
    s = samplerDesc(desc);
    // maxAnisotropy is still 16 in the description; the disabled flag brings it down to 1.
    EXPECT_EQ(s.MaxAnisotropy, 1u);
    EXPECT_EQ(s.Filter, D3D12_FILTER_COMPARISON_MIN_POINT_MAG_MIP_LINEAR);
    EXPECT_EQ(s.ComparisonFunc, D3D12_COMPARISON_FUNC_GREATER);
}

TEST(D3D12Barriers, StatesOfBuffersAndTextures) {
    using namespace RenderBarrierStage;
    // In the copy stage the access alone picks the state, so the VERTEX flag has no say here. In
    // the graphics reads below, the buffer's flags decide.
    EXPECT_EQ(bufferBarrierState(COPY, RenderBufferFlag::VERTEX, RenderBufferAccess::WRITE),
              D3D12_RESOURCE_STATE_COPY_DEST);
    EXPECT_EQ(bufferBarrierState(GRAPHICS, RenderBufferFlag::VERTEX, RenderBufferAccess::READ),
              D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
    EXPECT_EQ(bufferBarrierState(GRAPHICS, RenderBufferFlag::INDEX, RenderBufferAccess::READ),
              D3D12_RESOURCE_STATE_INDEX_BUFFER);
    EXPECT_EQ(bufferBarrierState(COMPUTE, RenderBufferFlag::UNORDERED_ACCESS, RenderBufferAccess::WRITE),
              D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    EXPECT_EQ(textureBarrierState(RenderTextureLayout::GENERAL, COMPUTE, RenderTextureFlag::UNORDERED_ACCESS),
              D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    EXPECT_EQ(textureBarrierState(RenderTextureLayout::SHADER_READ, GRAPHICS, 0),
              D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    // Direct3D 12 gives PRESENT and COMMON the same value.
    EXPECT_EQ(textureBarrierState(RenderTextureLayout::PRESENT, GRAPHICS, 0), D3D12_RESOURCE_STATE_COMMON);
}

TEST(D3D12Barriers, TwoGeneralBarriersOnAnUnorderedAccessTextureTransitionThenOrderAccesses) {
    using namespace RenderBarrierStage;
    const RenderTextureFlags flags = RenderTextureFlag::UNORDERED_ACCESS;
    ResourceStates stored = D3D12_RESOURCE_STATE_COMMON;
    const ResourceStates general = textureBarrierState(RenderTextureLayout::GENERAL, COMPUTE, flags);
    EXPECT_EQ(barrierKind(stored, general, true, false, true), BarrierKind::Transition);
    // The test updates the stored state by hand, in the role of the caller that tracks it.
    stored = general;
    // The state no longer changes, yet two rounds of unordered access still have to be ordered.
    // Without a barrier here, the second could run before the first one's writes are done.
    EXPECT_EQ(barrierKind(stored, general, true, false, true), BarrierKind::UnorderedAccess);
    EXPECT_EQ(barrierKind(stored, general, true, false, false), BarrierKind::None);
    EXPECT_EQ(barrierKind(D3D12_RESOURCE_STATE_COMMON, general, true, true, true), BarrierKind::None);   // copy queue
    EXPECT_EQ(barrierKind(D3D12_RESOURCE_STATE_COMMON, general, false, false, true), BarrierKind::None); // no resource
}

TEST(D3D12Pipelines, GraphicsStateTranslation) {
    const RenderInputSlot slots[] = {{0, 16, RenderInputSlotClassification::PER_VERTEX_DATA},
                                     {1, 8, RenderInputSlotClassification::PER_INSTANCE_DATA}};
    const RenderInputElement elements[] = {{"POSITION", 0, 0, RenderFormat::R32G32B32A32_FLOAT, 0, 0},
                                           {"OFFSET", 0, 1, RenderFormat::R32G32_FLOAT, 1, 0}};
    RenderGraphicsPipelineDesc desc;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_STRIP;
    desc.cullMode = RenderCullMode::BACK;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetBlend[0].srcBlend = RenderBlend::INV_BLEND_FACTOR;
    desc.renderTargetBlend[0].dstBlend = RenderBlend::INV_SRC1_ALPHA;
    desc.depthTargetFormat = RenderFormat::D32_FLOAT_S8_UINT;
    desc.depthFunction = RenderComparisonFunction::UNKNOWN;
    desc.logicOp = RenderLogicOperation::XOR;
    desc.stencilReference = 7;
    desc.inputSlots = slots;
    desc.inputSlotsCount = 2;
    desc.inputElements = elements;
    desc.inputElementsCount = 2;
    // Empty bytecode and a null root signature are enough, because translation only copies and
    // maps values and creates no pipeline.
    GraphicsPipelineState s = translateGraphicsPipeline(desc, nullptr, [](const RenderShader *) {
        return D3D12_SHADER_BYTECODE{nullptr, 0};
    });
    EXPECT_TRUE(s.valid);
    // The native pipeline description stores only the topology type, triangles, so the exact strip
    // topology is kept beside it to be set on the command list.
    EXPECT_EQ(s.topology, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    // Strips get a cut value, so that an index of 0xFFFF ends one strip and starts the next.
    EXPECT_EQ(s.desc.IBStripCutValue, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF);
    EXPECT_EQ(s.desc.RasterizerState.CullMode, D3D12_CULL_MODE_BACK);
    EXPECT_EQ(s.desc.BlendState.RenderTarget[0].SrcBlend, D3D12_BLEND_INV_BLEND_FACTOR);
    EXPECT_EQ(s.desc.BlendState.RenderTarget[0].DestBlend, D3D12_BLEND_INV_SRC1_ALPHA);
    EXPECT_EQ(logicOpOf(s.desc.BlendState.RenderTarget[0]), 10u);  // XOR
    EXPECT_EQ(s.desc.DSVFormat, DXGI_FORMAT_D32_FLOAT_S8X24_UINT);
    // An unknown depth function becomes NEVER and leaves the pipeline valid, unlike the unknown
    // cull mode at the end.
    EXPECT_EQ(s.desc.DepthStencilState.DepthFunc, D3D12_COMPARISON_FUNC_NEVER);
    ASSERT_EQ(s.inputElements.size(), 2u);
    EXPECT_EQ(s.inputElements[0].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA);
    EXPECT_EQ(s.inputElements[1].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA);
    // Per-instance data moves on by one element for each instance.
    EXPECT_EQ(s.inputElements[1].InstanceDataStepRate, 1u);
    // The stencil reference is not part of the native pipeline description either; it is set while
    // recording commands, so it travels separately.
    EXPECT_EQ(s.stencilReference, 7u);

    // Only this field differs from the valid description above, so it alone turns the result
    // invalid.
    desc.cullMode = RenderCullMode::UNKNOWN;
    EXPECT_FALSE(translateGraphicsPipeline(desc, nullptr, [](const RenderShader *) {
                     return D3D12_SHADER_BYTECODE{nullptr, 0};
                 }).valid);
}

TEST(D3D12Adapters, Choice) {
    // The second value is memory in bytes and the third marks a software adapter. WARP has the
    // most memory, so it would win if size alone counted.
    const std::vector<AdapterCandidate> list = {
        {"First", 4ull << 30, false, true}, {"Second", 2ull << 30, false, true},
        {"Third", 8ull << 30, false, true}, {"WARP", 64ull << 30, true, true}};
    EXPECT_EQ(chooseAdapter(list, ""), 2);
    EXPECT_EQ(chooseAdapter(list, "Second"), 1);  // taken by name, even with a larger one after it
    // A name that matches nothing is not an error: the choice falls back to the largest hardware
    // adapter.
    EXPECT_EQ(chooseAdapter(list, "Nothing"), 2);
    EXPECT_EQ(chooseAdapter(list, "WARP"), 2);    // software adapters are never chosen
    const std::vector<AdapterCandidate> equal = {{"A", 1, false, true}, {"B", 1, false, true}};
    // With equal memory the earlier adapter wins, so the order of the list matters.
    EXPECT_EQ(chooseAdapter(equal, ""), 0);
    // The result is a signed index because -1 stands for no adapter.
    EXPECT_EQ(chooseAdapter({}, ""), -1);
    EXPECT_STREQ(removedReasonName(static_cast<HRESULT>(0x887A0006u)), "DXGI_ERROR_DEVICE_HUNG");
    EXPECT_STREQ(removedReasonName(static_cast<HRESULT>(0x12345678u)), "unknown");
    // As many ticks as the frequency make exactly one second.
    EXPECT_EQ(ticksToNanoseconds(24'000'000, 24'000'000), 1'000'000'000u);
}

}  // namespace
}  // namespace varne::d3d12
