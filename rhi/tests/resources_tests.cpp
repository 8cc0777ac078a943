// Buffers, textures, views, samplers, descriptor sets and framebuffers on lavapipe.
#include <gtest/gtest.h>

#include <cstring>

#include "vulkan_test_support.hpp"

namespace varne::testing {
namespace {

using ResourcesTest = VulkanTest;

TEST_F(ResourcesTest, DefaultViewOnFiveLevelsAndSixLayersFromLevelTwoLayerFour) {
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(32, 32, 5, RenderFormat::R8G8B8A8_UNORM);
    desc.arraySize = 6;
    auto texture = device->createTexture(desc);
    // The level and layer counts are left at their defaults, so the view has to be clamped to 5 -
    // 2 = 3 levels and 6 - 4 = 2 layers. With two layers the 2D dimension becomes an array view.
    RenderTextureViewDesc viewDesc;
    viewDesc.format = RenderFormat::R8G8B8A8_UNORM;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    viewDesc.mipSlice = 2;
    viewDesc.arrayIndex = 4;
    auto view = texture->createTextureView(viewDesc);
    EXPECT_NE(static_cast<VulkanTextureView *>(view.get())->vk, VK_NULL_HANDLE);
}

TEST_F(ResourcesTest, CubeTexturesAndTheirViews) {
    // Vulkan allows cube views just on images created as cube compatible, so the CUBE flag has to
    // be given here and cannot be added by the view. The 12 layers make two cubes.
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(16, 16, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::CUBE);
    desc.arraySize = 12;
    auto texture = device->createTexture(desc);
    RenderTextureViewDesc cubeArray;
    cubeArray.format = RenderFormat::R8G8B8A8_UNORM;
    cubeArray.dimension = RenderTextureViewDimension::TEXTURE_CUBE;
    // With the layer count at its default the view takes all 12 layers, which makes it a cube
    // array.
    auto all = texture->createTextureView(cubeArray);
    EXPECT_NE(static_cast<VulkanTextureView *>(all.get())->vk, VK_NULL_HANDLE);
    RenderTextureViewDesc cube = cubeArray;
    // Six layers are one cube, so the copy of the same description now leads to the plain cube
    // type.
    cube.arraySize = 6;
    auto one = texture->createTextureView(cube);
    EXPECT_NE(static_cast<VulkanTextureView *>(one.get())->vk, VK_NULL_HANDLE);
}

TEST_F(ResourcesTest, TwoChannelIntegerTexturesSwizzledViewsAndFormattedBufferViews) {
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R32G32_UINT));
    EXPECT_EQ(static_cast<VulkanTexture *>(texture.get())->imageFormat, VK_FORMAT_R32G32_UINT);
    auto rgba = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    RenderTextureViewDesc swizzled;
    swizzled.format = RenderFormat::R8G8B8A8_UNORM;
    swizzled.dimension = RenderTextureViewDimension::TEXTURE_2D;
    // Red and blue change places and green stays. The value 7 is past the last swizzle and stands
    // for identity, so alpha is passed through.
    swizzled.componentMapping = {RenderSwizzle::B, RenderSwizzle::G, RenderSwizzle::R, static_cast<RenderSwizzle>(7)};
    auto view = rgba->createTextureView(swizzled);
    EXPECT_NE(static_cast<VulkanTextureView *>(view.get())->vk, VK_NULL_HANDLE);
    // The FORMATTED flag brings the texel buffer usages that Vulkan requires before it will create
    // a view of a buffer.
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::FORMATTED));
    auto formatted = buffer->createBufferFormattedView(RenderFormat::R32_FLOAT);
    EXPECT_NE(static_cast<VulkanBufferFormattedView *>(formatted.get())->vk, VK_NULL_HANDLE);
}

TEST_F(ResourcesTest, RenderTargetAndStorageTextureAndPoolTextures) {
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(
        8, 8, 1, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE));
    EXPECT_NE(static_cast<VulkanTexture *>(texture.get())->vk, VK_NULL_HANDLE);
    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::DEFAULT;
    auto pool = device->createPool(poolDesc);
    // The pool is declared before the texture, so it is destroyed after it; a pool must outlive
    // what was allocated from it.
    auto pooled = pool->createTexture(RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM));
    auto *vt = static_cast<VulkanTexture *>(pooled.get());
    // The next line reads through the allocation, so the test stops here if there is none. The
    // pool recorded in it proves that the memory came from this pool and not from the default one.
    ASSERT_NE(vt->allocation, nullptr);
    EXPECT_EQ(vt->allocation->pool, static_cast<VulkanPool *>(pool.get())->vk);
}

TEST_F(ResourcesTest, DepthStencilFramebufferTakesItsSizeFromTheDepthTexture) {
    // Width and height differ, so that a swap of the two would show in the checks.
    auto depth = device->createTexture(RenderTextureDesc::DepthTarget(20, 10, RenderFormat::D32_FLOAT_S8_UINT));
    RenderFramebufferDesc desc;
    desc.depthAttachment = depth.get();
    auto framebuffer = device->createFramebuffer(desc);
    EXPECT_EQ(framebuffer->getWidth(), 20u);
    EXPECT_EQ(framebuffer->getHeight(), 10u);
    auto *vf = static_cast<VulkanFramebuffer *>(framebuffer.get());
    EXPECT_NE(vf->vk, VK_NULL_HANDLE);
    EXPECT_NE(vf->depthAttachmentView, nullptr);  // both aspects need a view of their own
    submitAndWait([&](RenderCommandList &l) {
        // The image must be in the depth write layout before the framebuffer's render pass uses it
        // for the clear.
        RenderTextureBarrier b{depth.get(), RenderTextureLayout::DEPTH_WRITE};
        l.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
        l.setFramebuffer(framebuffer.get());
        // Both aspects are cleared, which is possible because D32_FLOAT_S8_UINT has a stencil
        // part.
        l.clearDepthStencil(true, true, 1.0f, 0);
    });
}

TEST_F(ResourcesTest, ReadOnlyDepthAttachment) {
    auto depth = device->createTexture(RenderTextureDesc::DepthTarget(8, 8, RenderFormat::D32_FLOAT));
    RenderFramebufferDesc desc;
    desc.depthAttachment = depth.get();
    // A read-only attachment expects the image in a read-only layout. The test creates the
    // framebuffer and records nothing with it.
    desc.depthAttachmentReadOnly = true;
    auto framebuffer = device->createFramebuffer(desc);
    EXPECT_NE(static_cast<VulkanFramebuffer *>(framebuffer.get())->vk, VK_NULL_HANDLE);
}

TEST_F(ResourcesTest, SamplersFromDescriptions) {
    RenderSamplerDesc desc;
    desc.addressU = RenderTextureAddressMode::MIRROR_ONCE;
    // BORDER on one axis is what brings the border colour into play; with no axis in that mode
    // Vulkan would ignore it.
    desc.addressV = RenderTextureAddressMode::BORDER;
    desc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    // The comparison function has an effect just while comparison is enabled, so the two are set
    // together.
    desc.comparisonEnabled = true;
    desc.comparisonFunc = RenderComparisonFunction::GREATER;
    auto sampler = device->createSampler(desc);
    EXPECT_NE(static_cast<VulkanSampler *>(sampler.get())->vk, VK_NULL_HANDLE);
}

TEST_F(ResourcesTest, ShadersKeepTheirEntryPointAndRejectNonSpirvSizes) {
    static const uint32_t notSpirv[3] = {1, 2, 3};
    ::testing::internal::CaptureStderr();
    // The size of 10 is below the array's 12 bytes, so no read goes past it, but it is not a
    // multiple of the 4-byte SPIR-V word. The null entry point must be stored as an empty string,
    // since building a std::string from null is not allowed.
    auto shader = device->createShader(notSpirv, 10, nullptr, RenderShaderFormat::SPIRV);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    auto *vs = static_cast<VulkanShader *>(shader.get());
    EXPECT_EQ(vs->entryPointName, "");
    // A failed creation still hands back an object, with a null handle inside, so callers have to
    // look at the handle.
    EXPECT_EQ(vs->vk, VK_NULL_HANDLE);
    EXPECT_NE(printed.find("vkCreateShaderModule failed with error code"), std::string::npos);
}

TEST_F(ResourcesTest, DescriptorSetWithABoundlessLastRange) {
    // The texture range declares 64 descriptors, but it is the boundless last one and the
    // allocation field below is 0, so one is allocated.
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 2, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 64, 1, nullptr}};
    RenderDescriptorSetDesc desc{ranges, 2, true, 0};
    auto set = device->createDescriptorSet(desc);
    auto *vs = static_cast<VulkanDescriptorSet *>(set.get());
    EXPECT_NE(vs->vk, VK_NULL_HANDLE);
    EXPECT_EQ(vs->setLayout->descriptorBindingIndices.size(), 3u);  // 2 buffers and the 1 allocated texture
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    // The constant buffers take flat indices 0 and 1, so the one texture is index 2 and is the
    // last that can be written.
    set->setTexture(2, texture.get(), RenderTextureLayout::SHADER_READ);
    set->setTexture(3, texture.get(), RenderTextureLayout::SHADER_READ);  // outside the set: not written
}

TEST_F(ResourcesTest, DescriptorWritesAddressBindingAndElement) {
    // The ranges own flat indices 0 to 1, 2 to 5, 6 and 7, while their bindings are 0, 3, 5 and 6.
    // The numbers differ on purpose here: code that took a flat index for a binding would write
    // index 6, the sampler, into the structured buffer.
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::TEXTURE, 2, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 4, 3, nullptr},
                                            {RenderDescriptorRangeType::SAMPLER, 1, 5, nullptr},
                                            {RenderDescriptorRangeType::STRUCTURED_BUFFER, 1, 6, nullptr}};
    RenderDescriptorSetDesc desc{ranges, 4, false, 0};
    auto set = device->createDescriptorSet(desc);
    auto *vs = static_cast<VulkanDescriptorSet *>(set.get());
    ASSERT_NE(vs->vk, VK_NULL_HANDLE);
    // Index 3 falls in the second range. The table gives that range's position, 1, and the binding
    // number 3 is then read from the Vulkan binding at that position.
    EXPECT_EQ(vs->setLayout->setBindings[vs->setLayout->descriptorBindingIndices[3]].binding, 3u);
    // The second range starts at flat index 2, so index 3 is its element 1.
    EXPECT_EQ(3 - vs->setLayout->descriptorIndexBases[3], 1u);
    auto texture = device->createTexture(RenderTextureDesc::Texture2D(4, 4, 1, RenderFormat::R8G8B8A8_UNORM));
    auto sampler = device->createSampler(RenderSamplerDesc{});
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::STORAGE));
    set->setTexture(3, texture.get(), RenderTextureLayout::SHADER_READ);
    set->setSampler(6, sampler.get());
    RenderBufferStructuredView structured{16, 4};
    // The view begins at 16 * 4 = 64 bytes, which leaves 192 of the buffer's 256.
    set->setBuffer(7, buffer.get(), 0, &structured);
    set->setTexture(0, nullptr, RenderTextureLayout::SHADER_READ);  // null leaves it unchanged
}

TEST_F(ResourcesTest, BufferRangesPastTheBufferAreReportedAndNotWritten) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::STRUCTURED_BUFFER, 1, 0, nullptr}};
    RenderDescriptorSetDesc desc{ranges, 1, false, 0};
    auto set = device->createDescriptorSet(desc);
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::STORAGE));
    const RenderBufferStructuredView past{16, 20};  // starts at byte 320
    const RenderBufferStructuredView atEnd{16, 16};  // starts at byte 256: nothing left
    ::testing::internal::CaptureStderr();
    // Three calls break the bounds in different ways and the fourth is valid. 512 bytes are more
    // than the buffer holds, 16 * 20 = 320 starts behind it, and 16 * 16 = 256 starts exactly at
    // its end, where an empty range would remain.
    set->setBuffer(0, buffer.get(), 512);
    set->setBuffer(0, buffer.get(), 0, &past);
    set->setBuffer(0, buffer.get(), 0, &atEnd);
    set->setBuffer(0, buffer.get(), 256);  // the whole buffer is fine
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // A size that is too large gets a message with size and offset, while a bad start gets one
    // with the offset alone. The texts are matched in full, including the line break.
    EXPECT_NE(printed.find("setBuffer: 512 bytes from offset 0 lie outside the buffer's 256 bytes.\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("setBuffer: offset 320 lies outside the buffer's 256 bytes.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("setBuffer: offset 256 lies outside the buffer's 256 bytes.\n"), std::string::npos) << printed;
    // The valid call must stay silent. The text searched for is how a complaint about its 256
    // bytes would begin.
    EXPECT_EQ(printed.find("256 bytes from offset 0"), std::string::npos) << printed;
}

TEST_F(ResourcesTest, ASetWhoseAllocationFailedIsNeverWritten) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::STRUCTURED_BUFFER, 1, 0, nullptr}};
    RenderDescriptorSetDesc desc{ranges, 1, false, 0};
    auto set = device->createDescriptorSet(desc);
    auto *vs = static_cast<VulkanDescriptorSet *>(set.get());
    // Stand in for a failed allocation: the pool is there, the set is not.
    const VkDescriptorSet real = vs->vk;
    // With the handle null, setBuffer has to notice and return before it reaches Vulkan, which
    // does not accept a null set in a write.
    vs->vk = VK_NULL_HANDLE;
    auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(64, RenderBufferFlag::STORAGE));
    set->setBuffer(0, buffer.get());
    // The true handle goes back before the wrapper is destroyed, so its cleanup sees the object as
    // it was created.
    vs->vk = real;
}

TEST_F(ResourcesTest, BottomAndTopLevelBuildInformation) {
    auto indices = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(64, RenderBufferFlag::INDEX | RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT));
    RenderBottomLevelASMesh meshes[2];
    // This mesh has no index buffer, so its triangles come from the vertices: 10 / 3 = 3, and the
    // vertex left over is dropped.
    meshes[0].vertexCount = 10;
    meshes[0].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[0].vertexStride = 12;
    meshes[0].isOpaque = true;
    meshes[1].indexBuffer = RenderBufferReference(indices.get());
    meshes[1].indexFormat = RenderFormat::R16_UINT;
    // With an index buffer the index count decides: 12 / 3 = 4 triangles, although the mesh has
    // just 8 vertices. The 16-bit indices take 24 of the buffer's 64 bytes.
    meshes[1].indexCount = 12;
    meshes[1].vertexCount = 8;
    meshes[1].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[1].vertexStride = 12;
    RenderBottomLevelASBuildInfo info;
    device->setBottomLevelASBuildInfo(info, meshes, 2, true, false);
    EXPECT_EQ(info.meshCount, 2u);
    // The total is the sum over both meshes, 3 + 4 = 7.
    EXPECT_EQ(info.primitiveCount, 7u);
    EXPECT_EQ(info.meshPrimitiveCounts, (std::vector<uint32_t>{3, 4}));
    ASSERT_EQ(info.buildData.size(), 2 * sizeof(VkAccelerationStructureGeometryKHR));
    // The build data is a plain byte vector that holds the Vulkan geometry records back to back,
    // one for each mesh, so it can be read as an array once its size has been checked.
    const auto *g = reinterpret_cast<const VkAccelerationStructureGeometryKHR *>(info.buildData.data());
    // The flag against duplicate any-hit calls is set for both meshes; the opaque flag follows
    // isOpaque.
    EXPECT_EQ(g[0].flags, VkGeometryFlagsKHR(VK_GEOMETRY_OPAQUE_BIT_KHR | VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR));
    EXPECT_EQ(g[1].flags, VkGeometryFlagsKHR(VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR));
    // A mesh without indices must say so explicitly, because Vulkan then forms triangles from
    // consecutive vertices and ignores the index address.
    EXPECT_EQ(g[0].geometry.triangles.indexType, VK_INDEX_TYPE_NONE_KHR);
    EXPECT_EQ(g[1].geometry.triangles.indexType, VK_INDEX_TYPE_UINT16);
    // maxVertex is the highest index that may be used and not a count, so 8 vertices give 7.
    EXPECT_EQ(g[1].geometry.triangles.maxVertex, 7u);
    EXPECT_EQ(g[1].geometry.triangles.indexData.deviceAddress, indices->getDeviceAddress());
    EXPECT_EQ(info.scratchSize % 256, 0u);

    RenderTopLevelASInstance instance;
    // These values are wider than the fields of Vulkan's instance record, where ID and hit group
    // offset have 24 bits and mask and flags have 8. The upper bits must be cut off without
    // spilling into the neighbouring field: 0x1234567 becomes 0x234567, and 0x105 becomes 0x05.
    instance.instanceID = 0x1234567;
    instance.instanceMask = 0x1FF;
    instance.instanceContributionToHitGroupIndex = 0xFF000001;
    instance.instanceFlags = 0x105;
    instance.transform[0][0] = instance.transform[1][1] = instance.transform[2][2] = 1.0f;
    // Each row of the transform has four entries, the last being the translation, so this moves
    // the instance by 5 along x. The value must arrive in the same row and column, not transposed.
    instance.transform[0][3] = 5.0f;
    RenderTopLevelASBuildInfo top;
    device->setTopLevelASBuildInfo(top, &instance, 1, false, true);
    // One Vulkan instance record is 64 bytes, so a single instance fills the buffer exactly. The
    // size is checked before the bytes are read as a record.
    ASSERT_EQ(top.instancesBufferData.size(), 64u);
    const auto *rec = reinterpret_cast<const VkAccelerationStructureInstanceKHR *>(top.instancesBufferData.data());
    EXPECT_EQ(rec->instanceCustomIndex, 0x234567u);
    EXPECT_EQ(rec->mask, 0xFFu);
    EXPECT_EQ(rec->instanceShaderBindingTableRecordOffset, 1u);
    EXPECT_EQ(rec->flags, 0x05u);
    EXPECT_EQ(rec->transform.matrix[0][3], 5.0f);
    EXPECT_EQ(top.instanceCount, 1u);
    EXPECT_TRUE(top.preferFastTrace);
}

TEST_F(ResourcesTest, RaytracingPipelineProgramsOnADeviceWithoutRaytracing) {
    // The rest of the test expects pipeline creation to fail, so it has no meaning on a device
    // that supports ray tracing.
    ASSERT_FALSE(device->getCapabilities().raytracing);
    static const uint32_t words[] = {0x07230203u, 0x00010500u, 0, 1, 0};  // a SPIR-V header alone
    auto shader = device->createShader(words, sizeof(words), "main", RenderShaderFormat::SPIRV);
    // Anything validation logged about the bare header is dropped here, so that it does not count
    // against the steps that follow.
    validationLog().reset();
    // The second symbol is exported under a name of its own, "miss", while the other two give none
    // and keep their import names.
    const RenderRaytracingPipelineLibrarySymbol symbols[] = {
        {"rayGen", RenderRaytracingPipelineLibrarySymbolType::RAYGEN, nullptr, nullptr, 0},
        {"missMain", RenderRaytracingPipelineLibrarySymbolType::MISS, "miss", nullptr, 0},
        {"closest", RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT, nullptr, nullptr, 0}};
    const RenderRaytracingPipelineLibrary library{shader.get(), symbols, 3};
    // The hit group refers to its closest-hit shader by name, and that name has to be resolved to
    // the shader's position among the symbols.
    const RenderRaytracingPipelineHitGroup hitGroups[] = {{"hitGroup", "closest", nullptr, nullptr}};
    RenderPipelineLayoutDesc layoutDesc;
    auto layout = device->createPipelineLayout(layoutDesc);
    RenderRaytracingPipelineDesc desc;
    desc.libraries = &library;
    desc.librariesCount = 1;
    desc.hitGroups = hitGroups;
    desc.hitGroupsCount = 1;
    desc.pipelineLayout = layout.get();
    ::testing::internal::CaptureStderr();
    auto pipeline = device->createRaytracingPipeline(desc, nullptr);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("vkCreateRayTracingPipelinesKHR failed"), std::string::npos);
    // The name table is filled even though Vulkan made no pipeline. Ray generation and miss
    // shaders become programs 0 and 1 in symbol order, and the hit group follows as 2.
    EXPECT_EQ(pipeline->getProgram("rayGen").programIndex, 0u);  // null export name: found by import name
    EXPECT_EQ(pipeline->getProgram("miss").programIndex, 1u);
    EXPECT_EQ(pipeline->getProgram("hitGroup").programIndex, 2u);
    EXPECT_TRUE(pipeline->reservedFlag());
    const auto &groups = static_cast<VulkanRaytracingPipeline *>(pipeline.get())->shaderGroups;
    // There are three symbols and three groups, but they do not pair up: the closest-hit symbol
    // gets no group of its own and is reached through the hit group.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].type, VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR);
    // The shader fields of a group are positions among the pipeline's stages, so the miss group
    // holds 1 and the hit group below holds 2 for its closest-hit shader.
    EXPECT_EQ(groups[1].generalShader, 1u);
    EXPECT_EQ(groups[2].type, VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR);
    EXPECT_EQ(groups[2].closestHitShader, 2u);
    EXPECT_EQ(groups[2].anyHitShader, VK_SHADER_UNUSED_KHR);  // no any-hit name
    EXPECT_EQ(groups[2].intersectionShader, VK_SHADER_UNUSED_KHR);
    // Binding such a pipeline or tracing rays records nothing.
    submitAndWait([&](RenderCommandList &l) {
        l.setPipeline(pipeline.get());
        l.traceRays(1, 1, 1, RenderBufferReference(), RenderShaderBindingGroupsInfo{});
    });
}

}  // namespace
}  // namespace varne::testing
