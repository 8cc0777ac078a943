/*
 * Declares the descriptor set layouts of the built-in shaders, one constructor per set. Each calls
 * begin(), adds its ranges with binding number and type, and ends with finish(), which closes the
 * layout and, given a device, creates the set. The index returned by each addRange() or
 * addImmutableSampler() is stored in a member and is what later code passes to setBuffer() or
 * setTexture(), so it must not be confused with the binding number. Binding numbers and types have
 * to agree with the shaders.
 */
#include "qx64/gpu/descriptor_sets.hpp"

#include "qx64/gpu/shader_library.hpp"

namespace QX64 {

using T = varne::RenderDescriptorRangeType;

namespace {

// Gives a borrowed pointer; the sampler set keeps ownership.
const varne::RenderSampler *clampClamp(const SamplerSet &set) { return set.clampClamp.get(); }

}  // namespace

// Must be the last call of a constructor, since the layout is closed here and takes no more
// ranges.
void BuiltinDescriptorSet::finish(varne::RenderDevice *device, bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    end(lastRangeIsBoundless, boundlessRangeSize);
    // Without a device the object describes a layout and holds no set, which is enough for
    // building a pipeline layout.
    if (device != nullptr) descriptorSet = create(device);
}

BicubicScalingDescriptorSet::BicubicScalingDescriptorSet(const ShaderLibrary *library, varne::RenderDevice *device) {
    begin();
    gInput = addRange(1, T::TEXTURE, 1);
    gOutput = addRange(2, T::READ_WRITE_TEXTURE, 1);
    // addImmutableSampler() takes an array of samplers, so the address of this one pointer stands
    // for an array of length 1.
    const varne::RenderSampler *sampler = clampClamp(library->nearestSamplers);
    gSampler = addImmutableSampler(3, &sampler, 1);
    finish(device);
}

BoxFilterDescriptorSet::BoxFilterDescriptorSet(varne::RenderDevice *device) {
    begin();
    gInput = addRange(1, T::TEXTURE, 1);
    gOutput = addRange(2, T::READ_WRITE_TEXTURE, 1);
    finish(device);
}

LightingComposeDescriptorSet::LightingComposeDescriptorSet(const ShaderLibrary *library, varne::RenderDevice *device) {
    begin();
    const varne::RenderSampler *sampler = clampClamp(library->linearSamplers);
    gSampler = addImmutableSampler(0, &sampler, 1);
    // Keeps binding 1 declared, so the textures after it stay at 2 to 7.
    unusedTexture = addRange(1, T::TEXTURE, 1);
    gDiffuse = addRange(2, T::TEXTURE, 1);
    gDirectLight = addRange(3, T::TEXTURE, 1);
    gIndirectLight = addRange(4, T::TEXTURE, 1);
    gReflection = addRange(5, T::TEXTURE, 1);
    gRefraction = addRange(6, T::TEXTURE, 1);
    gTransparent = addRange(7, T::TEXTURE, 1);
    finish(device);
}

FbChangesClearDescriptorSet::FbChangesClearDescriptorSet(varne::RenderDevice *device) {
    begin();
    // The counter sits at binding 0 here and at binding 3 in the input set below, so each set
    // needs its own stored index.
    gOutputCount = addRange(0, T::READ_WRITE_STRUCTURED_BUFFER, 1);
    finish(device);
}

FbChangesInputDescriptorSet::FbChangesInputDescriptorSet(varne::RenderDevice *device) {
    begin();
    gNewInput = addRange(1, T::FORMATTED_BUFFER, 1);
    gCurInput = addRange(2, T::FORMATTED_BUFFER, 1);
    gOutputCount = addRange(3, T::READ_WRITE_STRUCTURED_BUFFER, 1);
    finish(device);
}

FbChangesOutputDescriptorSet::FbChangesOutputDescriptorSet(varne::RenderDevice *device) {
    begin();
    // Colour, depth and boolean are written here as read-write textures;
    // FbChangesDrawDescriptorSet declares three inputs in the same order, at bindings 1 to 3.
    gOutputChangeColor = addRange(0, T::READ_WRITE_TEXTURE, 1);
    gOutputChangeDepth = addRange(1, T::READ_WRITE_TEXTURE, 1);
    gOutputChangeBoolean = addRange(2, T::READ_WRITE_TEXTURE, 1);
    finish(device);
}

FbReinterpretDescriptorSet::FbReinterpretDescriptorSet(varne::RenderDevice *device) {
    begin();
    gInputColor = addRange(1, T::TEXTURE, 1);
    gInputTLUT = addRange(2, T::TEXTURE, 1);
    gOutput = addRange(3, T::READ_WRITE_TEXTURE, 1);
    finish(device);
}

FbReadbackOutputDescriptorSet::FbReadbackOutputDescriptorSet(varne::RenderDevice *device) {
    begin();
    gOutput = addRange(1, T::READ_WRITE_FORMATTED_BUFFER, 1);
    finish(device);
}

FbReadbackInputDescriptorSet::FbReadbackInputDescriptorSet(varne::RenderDevice *device) {
    begin();
    // The input has a set apart from the output above, so either can be bound or rewritten without
    // touching the other.
    gInput = addRange(0, T::TEXTURE, 1);
    finish(device);
}

// The same bindings, types and nearest sampler as BicubicScalingDescriptorSet.
TextureFilterDescriptorSet::TextureFilterDescriptorSet(const ShaderLibrary *library, varne::RenderDevice *device) {
    begin();
    gInput = addRange(1, T::TEXTURE, 1);
    gOutput = addRange(2, T::READ_WRITE_TEXTURE, 1);
    const varne::RenderSampler *sampler = clampClamp(library->nearestSamplers);
    gSampler = addImmutableSampler(3, &sampler, 1);
    finish(device);
}

HistogramAverageDescriptorSet::HistogramAverageDescriptorSet(varne::RenderDevice *device) {
    begin();
    // Read-only in this set. The clearing set and LuminanceHistogramDescriptorSet declare the
    // histogram as read-write, at bindings 0 and 2.
    LuminanceHistogram = addRange(1, T::BYTE_ADDRESS_BUFFER, 1);
    LuminanceOutput = addRange(2, T::READ_WRITE_TEXTURE, 1);
    finish(device);
}

HistogramClearDescriptorSet::HistogramClearDescriptorSet(varne::RenderDevice *device) {
    begin();
    LuminanceHistogram = addRange(0, T::READ_WRITE_BYTE_ADDRESS_BUFFER, 1);
    finish(device);
}

HistogramSetDescriptorSet::HistogramSetDescriptorSet(varne::RenderDevice *device) {
    begin();
    // The same output type as in the averaging set, but at binding 1 instead of 2.
    LuminanceOutput = addRange(1, T::READ_WRITE_TEXTURE, 1);
    finish(device);
}

LuminanceHistogramDescriptorSet::LuminanceHistogramDescriptorSet(varne::RenderDevice *device) {
    begin();
    HDRTexture = addRange(1, T::TEXTURE, 1);
    LuminanceHistogram = addRange(2, T::READ_WRITE_BYTE_ADDRESS_BUFFER, 1);
    finish(device);
}

RSPModifyDescriptorSet::RSPModifyDescriptorSet(varne::RenderDevice *device) {
    begin();
    srcModifyPos = addRange(1, T::FORMATTED_BUFFER, 1);
    screenPos = addRange(2, T::READ_WRITE_STRUCTURED_BUFFER, 1);
    finish(device);
}

RSPProcessDescriptorSet::RSPProcessDescriptorSet(varne::RenderDevice *device) {
    begin();
    // Pointers to the index members, listed in binding order. The order of the list is the layout:
    // moving or inserting an entry shifts every binding after it.
    uint32_t *typed[] = {&srcPos,          &srcVel,        &srcTc,           &srcTcVel,
                         &srcCol,          &srcNorm,       &srcViewProjIndices, &srcWorldIndices,
                         &srcFogIndices,   &srcLightIndices, &srcLightCounts, &srcLookAtIndices};
    // Runs on through all three groups: the 12 typed buffers take 1 to 12, the 6 structured ones
    // 13 to 18, and the 3 outputs 19 to 21.
    uint32_t binding = 1;
    for (uint32_t *index : typed) *index = addRange(binding++, T::FORMATTED_BUFFER, 1);
    uint32_t *structured[] = {&rspViewportVector, &rspFogVector,       &rspLightVector,
                              &rspLookAtVector,   &viewProjTransforms, &worldTransforms};
    for (uint32_t *index : structured) *index = addRange(binding++, T::STRUCTURED_BUFFER, 1);
    for (uint32_t *index : {&dstPos, &dstTc, &dstCol}) *index = addRange(binding++, T::READ_WRITE_STRUCTURED_BUFFER, 1);
    finish(device);
}

RSPSmoothNormalDescriptorSet::RSPSmoothNormalDescriptorSet(varne::RenderDevice *device) {
    begin();
    srcWorldPos = addRange(1, T::STRUCTURED_BUFFER, 1);
    srcCol = addRange(2, T::STRUCTURED_BUFFER, 1);
    srcFaceIndices = addRange(3, T::STRUCTURED_BUFFER, 1);
    dstWorldNorm = addRange(4, T::READ_WRITE_STRUCTURED_BUFFER, 1);
    finish(device);
}

RSPWorldDescriptorSet::RSPWorldDescriptorSet(varne::RenderDevice *device) {
    begin();
    // One running number again: typed inputs take 1 to 4, matrices 5 to 7 and outputs 8 to 10.
    uint32_t binding = 1;
    for (uint32_t *index : {&srcPos, &srcVel, &srcNorm, &srcIndices}) *index = addRange(binding++, T::FORMATTED_BUFFER, 1);
    for (uint32_t *index : {&worldMats, &invTWorldMats, &prevWorldMats})
        *index = addRange(binding++, T::STRUCTURED_BUFFER, 1);
    for (uint32_t *index : {&dstPos, &dstNorm, &dstVel}) *index = addRange(binding++, T::READ_WRITE_STRUCTURED_BUFFER, 1);
    finish(device);
}

TextureCopyDescriptorSet::TextureCopyDescriptorSet(varne::RenderDevice *device) {
    begin();
    gInput = addRange(1, T::TEXTURE, 1);
    finish(device);
}

// The caller chooses the sampler. As it is immutable and part of the layout, another sampler needs
// another object of this class.
VideoInterfaceDescriptorSet::VideoInterfaceDescriptorSet(const varne::RenderSampler *sampler,
                                                         varne::RenderDevice *device) {
    begin();
    gInput = addRange(1, T::TEXTURE, 1);
    gSampler = addImmutableSampler(2, &sampler, 1);
    finish(device);
}

FbChangesDrawDescriptorSet::FbChangesDrawDescriptorSet(varne::RenderDevice *device) {
    begin();
    gColor = addRange(1, T::TEXTURE, 1);
    gDepth = addRange(2, T::TEXTURE, 1);
    gBoolean = addRange(3, T::TEXTURE, 1);
    finish(device);
}

// The same layout as TextureCopyDescriptorSet: one texture at binding 1.
RenderTargetCopyDescriptorSet::RenderTargetCopyDescriptorSet(varne::RenderDevice *device) {
    begin();
    gInput = addRange(1, T::TEXTURE, 1);
    finish(device);
}

PostProcessDescriptorSet::PostProcessDescriptorSet(const ShaderLibrary *library, varne::RenderDevice *device) {
    begin();
    RtParams = addRange(0, T::CONSTANT_BUFFER, 1);
    gInput = addRange(1, T::TEXTURE, 1);
    gFlow = addRange(2, T::TEXTURE, 1);
    gLumaAvg = addRange(3, T::TEXTURE, 1);
    const varne::RenderSampler *sampler = clampClamp(library->linearSamplers);
    gSampler = addImmutableSampler(4, &sampler, 1);
    finish(device);
}

// Faces are read from one index buffer and written to another, so the source indices stay intact
// for the depth test.
RSPVertexTestZDescriptorSet::RSPVertexTestZDescriptorSet(varne::RenderDevice *device) {
    begin();
    screenPos = addRange(1, T::STRUCTURED_BUFFER, 1);
    srcFaceIndices = addRange(2, T::STRUCTURED_BUFFER, 1);
    dstFaceIndices = addRange(3, T::READ_WRITE_STRUCTURED_BUFFER, 1);
    finish(device);
}

RasterDescriptorSet::RasterDescriptorSet(const ShaderLibrary *library, bool raytracing, varne::RenderDevice *device) {
    begin();
    FrParams = addRange(1, T::CONSTANT_BUFFER, 1);
    // From here the numbers run on: structured buffers take 2 to 6, linear samplers 7 to 15,
    // nearest samplers 16 to 24, and RtParams 25.
    uint32_t binding = 2;
    for (uint32_t *index : {&instanceRDPParams, &RDPTiles, &GPUTiles, &instanceRenderIndices, &DynamicRenderParams})
        *index = addRange(binding++, T::STRUCTURED_BUFFER, 1);
    // Both sampler loops use the same entry order, so entry i is at binding 7 + i when linear and
    // 16 + i when nearest.
    for (uint32_t i = 0; i < 9; ++i) {
        const varne::RenderSampler *sampler = library->linearSamplers.entry(i);
        linearSamplers[i] = addImmutableSampler(binding++, &sampler, 1);
    }
    for (uint32_t i = 0; i < 9; ++i) {
        const varne::RenderSampler *sampler = library->nearestSamplers.entry(i);
        nearestSamplers[i] = addImmutableSampler(binding++, &sampler, 1);
    }
    RtParams = addRange(binding++, T::CONSTANT_BUFFER, 1);
    // Binding 26 exists just for raytracing layouts.
    if (raytracing) accelerationStructure = addRange(binding, T::ACCELERATION_STRUCTURE, 1);
    // Set outright rather than counted, so the later ranges start at 27 whether or not binding 26
    // was declared.
    binding = 27;
    // The loops run over whole member arrays, so changing the length of one moves the bindings of
    // every range after it.
    for (uint32_t &index : byteAddressBuffers) index = addRange(binding++, T::BYTE_ADDRESS_BUFFER, 1);
    for (uint32_t &index : structuredBuffers) index = addRange(binding++, T::STRUCTURED_BUFFER, 1);
    for (uint32_t &index : readWriteTypedBuffers) index = addRange(binding++, T::READ_WRITE_FORMATTED_BUFFER, 1);
    for (uint32_t &index : readWriteTextures) index = addRange(binding++, T::READ_WRITE_TEXTURE, 1);
    texture = addRange(binding, T::TEXTURE, 1);
    finish(device);
}

// The framebuffer renderer binds this as set 3 and swaps between instances that differ in
// gBackgroundDepth.
FramebufferDescriptorSet::FramebufferDescriptorSet(varne::RenderDevice *device) {
    begin();
    FbParams = addRange(0, T::CONSTANT_BUFFER, 1);
    unusedTexture = addRange(1, T::TEXTURE, 1);
    gBackgroundDepth = addRange(2, T::TEXTURE, 1);
    finish(device);
}

TileTextureDescriptorSet::TileTextureDescriptorSet(varne::RenderDevice *device) {
    begin();
    // Tile i has its texture at binding i and its sampler at 8 + i: tile 3 uses 3 and 11.
    for (uint32_t i = 0; i < 8; ++i) gTileTexture[i] = addRange(i, T::TEXTURE, 1);
    for (uint32_t i = 0; i < 8; ++i) gTileSampler[i] = addRange(8 + i, T::SAMPLER, 1);
    finish(device);
}

TMEMPoolDescriptorSet::TMEMPoolDescriptorSet(varne::RenderDevice *device) {
    begin();
    gTMEMPool = addRange(0, T::BYTE_ADDRESS_BUFFER, 1);
    finish(device);
}

// boundlessRangeSize is the number of descriptors wanted for the open-ended array; it matters once
// a device is given and the set is created.
TextureArrayDescriptorSet::TextureArrayDescriptorSet(uint32_t boundlessRangeSize, varne::RenderDevice *device) {
    begin();
    gTextures = addRange(0, T::TEXTURE, ArraySize);
    // The texture array is marked boundless, which is allowed for the last range of a set, so no
    // range may be added after it.
    finish(device, true, boundlessRangeSize);
}

TextureDecodeDescriptorSet::TextureDecodeDescriptorSet(varne::RenderDevice *device) {
    begin();
    TMEM = addRange(1, T::TEXTURE, 1);
    RGBA32 = addRange(2, T::READ_WRITE_TEXTURE, 1);
    finish(device);
}

// Adds two sets in either case, so the set that follows has the same index on every device.
// bindRasterState() relies on this: set 0 is the raster set, 1 and 2 come from here, and 3 is the
// framebuffer set.
void addTextureDescriptorSets(varne::PipelineLayoutBuilder &builder, const varne::RenderDeviceCapabilities &caps) {
    if (caps.descriptorIndexing) {
        // Built without a device, as just the layout is needed. It is added twice because the same
        // texture array is bound as both set 1 and set 2.
        TextureArrayDescriptorSet textures(0);
        builder.addDescriptorSet(textures);
        builder.addDescriptorSet(textures);
    } else {
        // Without descriptor indexing, set 1 holds the textures and samplers of single tiles and
        // set 2 the pool buffer.
        TileTextureDescriptorSet tiles;
        builder.addDescriptorSet(tiles);
        TMEMPoolDescriptorSet pool;
        builder.addDescriptorSet(pool);
    }
}

}  // namespace QX64
