/*
 * Creates the renderer's built-in samplers, pipeline layouts and pipelines from shader code
 * embedded in the program. One setup method makes the samplers and the pipelines that do not
 * depend on the sample count, the other makes those tied to the multisampling settings. Both
 * follow the same path: describe a layout in a shared builder, create a layout object from it,
 * then create a pipeline from that layout and a shader. The builder keeps its last description, so
 * the order of describing and creating matters throughout. The HDR setting has to be final before
 * either setup runs, because it is baked into the pipelines' target formats.
 */
#include "qx64/gpu/shader_library.hpp"

#include <cfloat>
#include <initializer_list>

#include "builtin_shaders.hpp"
#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/layout_builders.hpp"

namespace QX64 {

namespace {

using varne::RenderDevice;
using varne::RenderFormat;
using varne::RenderShaderStageFlag::COMPUTE;
using varne::RenderShaderStageFlag::PIXEL;

// The formats of the render targets that the console framebuffers live in.
RenderFormat colorTargetFormat(bool usesHDR) {
    // A pipeline's target format must equal that of the framebuffer attachment it draws into, so
    // this choice has to agree with how the colour targets are created.
    return usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
}
constexpr RenderFormat kDepthTargetFormat = RenderFormat::D32_FLOAT;

// Makes the shaders of one setup call from the embedded blobs of the interface's format.
class ProgramSource {
public:
    // The shader format is read once here, so all shaders of a setup call share it.
    ProgramSource(varne::RenderInterface *renderInterface, RenderDevice *device)
        : device(device), format(renderInterface->getCapabilities().shaderFormat) {}

    std::unique_ptr<varne::RenderShader> create(const shaders::Blob &spirv, const char *entryPoint) const {
        // Only SPIR-V is carried by this build; any other format gets no code.
        const bool have = format == varne::RenderShaderFormat::SPIRV;
        return device->createShader(have ? spirv.words : nullptr, have ? spirv.size : 0, entryPoint, format);
    }
    // The entry point names are fixed by convention: compute blobs must export CSMain and pixel
    // blobs PSMain.
    std::unique_ptr<varne::RenderShader> compute(const shaders::Blob &blob) const { return create(blob, "CSMain"); }
    std::unique_ptr<varne::RenderShader> pixel(const shaders::Blob &blob) const { return create(blob, "PSMain"); }

    RenderDevice *device;
    varne::RenderShaderFormat format;
};

// A layout of the given set templates in set order, with one push-constant range when size > 0.
void describeLayout(varne::PipelineLayoutBuilder &builder, std::initializer_list<const varne::DescriptorSetBuilder *> sets,
                    uint32_t pushSize, varne::RenderShaderStageFlags stage) {
    // Starting a new description replaces the previous one, which lets one builder serve a whole
    // setup call. After this function returns, several identical layout objects can be created
    // from the same description.
    builder.begin(false, false);
    // With a size of 0 no range is added and the stage is ignored, which is why callers without
    // constants pass 0 for both.
    if (pushSize > 0) builder.addPushConstant(0, 0, pushSize, stage);
    // The position in the list becomes the set index the shader must use: for {&input, &output},
    // input is set 0 and output is set 1.
    for (const varne::DescriptorSetBuilder *set : sets) builder.addDescriptorSet(*set);
    builder.end();
}

// A new layout object is made on each call, so entries built from one description still own
// separate layouts. The builder must already hold the right description when this is called.
void buildCompute(BuiltinPipeline &entry, const ProgramSource &source, const varne::PipelineLayoutBuilder &layout,
                  const shaders::Blob &blob) {
    entry.pipelineLayout = layout.create(source.device);
    // The shader object is needed only while the pipeline is being created and is destroyed on
    // return.
    auto shader = source.compute(blob);
    varne::RenderComputePipelineDesc desc;
    desc.pipelineLayout = entry.pipelineLayout.get();
    desc.computeShader = shader.get();
    entry.pipeline = source.device->createComputePipeline(desc);
}

// The state every full-screen pass shares: one triangle, no culling, depth and stencil off,
// one unblended target.
varne::RenderGraphicsPipelineDesc commonGraphics(const varne::RenderPipelineLayout *layout,
                                                 const varne::RenderShader *vertexShader,
                                                 const varne::RenderShader *pixelShader, RenderFormat targetFormat) {
    // The description holds plain pointers, so the layout and both shaders must stay alive until
    // the pipeline has been created from it.
    varne::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.vertexShader = vertexShader;
    desc.pixelShader = pixelShader;
    // With the depth test off this function has no effect. A pass that writes depth replaces it
    // through withDepthWrite.
    desc.depthFunction = varne::RenderComparisonFunction::NEVER;
    desc.depthClipEnabled = false;
    desc.depthEnabled = false;
    desc.depthWriteEnabled = false;
    desc.stencilEnabled = false;
    desc.stencilReadMask = 0xFF;
    desc.stencilWriteMask = 0xFF;
    // No input slots or elements are declared, so the vertex shader has to produce the triangle's
    // corners without vertex buffers.
    desc.primitiveTopology = varne::RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = varne::RenderCullMode::NONE;
    desc.frontFace = varne::RenderFrontFace::CLOCKWISE;
    desc.renderTargetFormat[0] = targetFormat;
    desc.renderTargetCount = 1;
    return desc;
}

// A compute pipeline over one descriptor set and a push-constant block of `pushSize` bytes (none
// when 0).
void buildComputeOver(BuiltinPipeline &entry, const ProgramSource &source, varne::PipelineLayoutBuilder &layout,
                      const varne::DescriptorSetBuilder &set, uint32_t pushSize, const shaders::Blob &blob) {
    // The builder is left holding this one-set description, so code that needs another layout has
    // to describe it first.
    describeLayout(layout, {&set}, pushSize, COMPUTE);
    buildCompute(entry, source, layout, blob);
}

void withAlphaBlending(varne::RenderGraphicsPipelineDesc &desc) {
    varne::RenderBlendDesc &b = desc.renderTargetBlend[0];
    b.blendEnabled = 1;
    b.srcBlend = varne::RenderBlend::SRC_ALPHA;
    b.dstBlend = varne::RenderBlend::INV_SRC_ALPHA;
    b.blendOp = varne::RenderBlendOperation::ADD;
    b.srcBlendAlpha = varne::RenderBlend::ONE;
    b.dstBlendAlpha = varne::RenderBlend::INV_SRC_ALPHA;
    b.blendOpAlpha = varne::RenderBlendOperation::ADD;
}

// Turns a full-screen pass into one that also writes depth. The colour target set by
// commonGraphics stays declared, so the pipeline still has both a colour and a depth format.
void withDepthWrite(varne::RenderGraphicsPipelineDesc &desc) {
    desc.depthTargetFormat = kDepthTargetFormat;
    // Depth writes take place only while the depth test is enabled, so the test is switched on and
    // made to pass with ALWAYS. The old depth value then never blocks the new one.
    desc.depthEnabled = true;
    desc.depthWriteEnabled = true;
    desc.depthFunction = varne::RenderComparisonFunction::ALWAYS;
}

// Fills one set with ten samplers: the nine pairs of wrap, mirror and clamp for U and V, then one
// with a border on both axes. The two sets differ only in their min and mag filter and in
// anisotropy.
void buildSamplers(SamplerSet &set, RenderDevice *device, bool linear) {
    using Mode = varne::RenderTextureAddressMode;
    const Mode modes[3] = {Mode::WRAP, Mode::MIRROR, Mode::CLAMP};
    for (uint32_t i = 0; i < SamplerSet::Count; ++i) {
        varne::RenderSamplerDesc desc;
        desc.minFilter = desc.magFilter = linear ? varne::RenderFilter::LINEAR : varne::RenderFilter::NEAREST;
        // Blending between mip levels stays linear even in the nearest set, where only the
        // filtering within a level is point sampling.
        desc.mipmapMode = varne::RenderMipmapMode::LINEAR;
        // The index is read as 3 * U + V, so i = 5 gives modes[1] for U and modes[2] for V, that
        // is mirror and clamp. Index 9 is tested first because 9 / 3 = 3 would read past the end
        // of the array.
        desc.addressU = i == 9 ? Mode::BORDER : modes[i / 3];
        desc.addressV = i == 9 ? Mode::BORDER : modes[i % 3];
        desc.addressW = Mode::CLAMP;
        // A negative bias selects slightly more detailed mip levels than the computed one.
        desc.mipLODBias = -0.25f;
        desc.maxAnisotropy = 16;
        // The limit of 16 set above takes effect only in the linear set.
        desc.anisotropyEnabled = linear;
        desc.comparisonFunc = varne::RenderComparisonFunction::NEVER;
        desc.comparisonEnabled = false;
        // The colour matters just for the border sampler, where reads outside the texture return
        // opaque black.
        desc.borderColor = varne::RenderBorderColor::OPAQUE_BLACK;
        desc.minLOD = 0.0f;
        // The largest float leaves the mip level without an upper limit, so the texture's own
        // level count decides.
        desc.maxLOD = FLT_MAX;
        desc.shaderVisibility = varne::RenderShaderVisibility::ALL;
        set.slot(i) = device->createSampler(desc);
    }
}

}  // namespace

namespace {

// The entries of a sampler set in their order.
using SamplerMember = std::unique_ptr<varne::RenderSampler> SamplerSet::*;
// This order must match the index arithmetic in buildSamplers, with U changing slowest and the
// border entry last. Swapping two members would give them each other's address modes without any
// error.
constexpr SamplerMember kSamplerEntries[SamplerSet::Count] = {
    &SamplerSet::wrapWrap,   &SamplerSet::wrapMirror,  &SamplerSet::wrapClamp,  &SamplerSet::mirrorWrap,
    &SamplerSet::mirrorMirror, &SamplerSet::mirrorClamp, &SamplerSet::clampWrap, &SamplerSet::clampMirror,
    &SamplerSet::clampClamp, &SamplerSet::borderBorder};

}  // namespace

// The index is not checked here and must be below Count. The const accessor entry does check it
// and returns null beyond the end.
std::unique_ptr<varne::RenderSampler> &SamplerSet::slot(uint32_t i) { return this->*kSamplerEntries[i]; }

const varne::RenderSampler *SamplerSet::entry(uint32_t i) const {
    return i < Count ? (this->*kSamplerEntries[i]).get() : nullptr;
}

// Creates the samplers and the pipelines that are independent of the sample count. All of them
// share one vertex shader or are compute programs, and the shader objects are local to the call.
void ShaderLibrary::setupCommonShaders(varne::RenderInterface *renderInterface, RenderDevice *device) {
    const ProgramSource source(renderInterface, device);
    auto vertexShader = source.create(shaders::fullScreenVS, "VSMain");
    // Both sampler sets are filled before any descriptor set below is constructed, because some of
    // those take a sampler pointer or the library itself. Moving this down would hand them null
    // samplers.
    buildSamplers(nearestSamplers, device, false);
    buildSamplers(linearSamplers, device, true);
    const RenderFormat colorFormat = colorTargetFormat(usesHDR);
    varne::PipelineLayoutBuilder layout;

    buildComputeOver(bicubicScaling, source, layout, BicubicScalingDescriptorSet(this),
                     sizeof(BicubicCB), shaders::bicubicScalingCS);
    buildComputeOver(boxFilter, source, layout, BoxFilterDescriptorSet(), sizeof(BoxFilterCB), shaders::boxFilterCS);
    {
        LightingComposeDescriptorSet set(this);
        // This pass has no push constants. Its target is a 32-bit float format chosen
        // independently of the HDR setting, and its output is blended over what the target already
        // holds.
        describeLayout(layout, {&set}, 0, 0);
        lightingCompose.pipelineLayout = layout.create(device);
        auto shader = source.pixel(shaders::lightingComposePS);
        auto desc = commonGraphics(lightingCompose.pipelineLayout.get(), vertexShader.get(), shader.get(),
                                   RenderFormat::R32G32B32A32_FLOAT);
        withAlphaBlending(desc);
        lightingCompose.pipeline = device->createGraphicsPipeline(desc);
    }
    // An empty layout is still described, since a pipeline needs a layout object even when its
    // shader binds nothing, and the builder would otherwise still hold the previous description.
    describeLayout(layout, {}, 0, 0);
    buildCompute(idle, source, layout, shaders::idleCS);
    buildComputeOver(fbChangesClear, source, layout, FbChangesClearDescriptorSet(), 0, shaders::fbChangesClearCS);
    {
        FbChangesInputDescriptorSet input;
        FbChangesOutputDescriptorSet output;
        // Both programs use this one description, with the input as set 0 and the output as set 1,
        // so they can be swapped without changing how the sets are bound.
        describeLayout(layout, {&input, &output}, sizeof(FbCommonCB), COMPUTE);
        buildCompute(fbChangesCompare, source, layout, shaders::fbChangesCompareCS);
        buildCompute(fbChangesFull, source, layout, shaders::fbChangesFullCS);
    }
    buildComputeOver(fbReinterpret, source, layout, FbReinterpretDescriptorSet(),
                     sizeof(FbReinterpretCB), shaders::fbReinterpretCS);
    {
        FbReadbackOutputDescriptorSet output;
        FbReadbackInputDescriptorSet input;
        // Here the output is set 0 and the input is set 1, the reverse of the change-detection
        // layout above. Commands that bind these sets have to follow the same order.
        describeLayout(layout, {&output, &input}, sizeof(FbCommonCB), COMPUTE);
        buildCompute(fbReadbackColor, source, layout, shaders::fbReadbackColorCS);
        buildCompute(fbReadbackDepth, source, layout, shaders::fbReadbackDepthCS);
        // The multisampled variant is built whatever the current sample count is. A compute
        // pipeline has no sample state, so nothing but the shader differs.
        buildCompute(fbReadbackDepthMS, source, layout, shaders::fbReadbackDepthMSCS);
    }
    buildComputeOver(textureFilter, source, layout, TextureFilterDescriptorSet(this),
                     sizeof(TextureCB), shaders::textureFilterCS);
    buildComputeOver(histogramAverage, source, layout, HistogramAverageDescriptorSet(),
                     sizeof(HistogramAverageCB), shaders::histogramAverageCS);
    buildComputeOver(histogramClear, source, layout, HistogramClearDescriptorSet(), 0, shaders::histogramClearCS);
    buildComputeOver(histogramSet, source, layout, HistogramSetDescriptorSet(),
                     sizeof(HistogramSetCB), shaders::histogramSetCS);
    buildComputeOver(luminanceHistogram, source, layout, LuminanceHistogramDescriptorSet(),
                     sizeof(LuminanceHistogramCB), shaders::luminanceHistogramCS);
    buildComputeOver(rspModify, source, layout, RSPModifyDescriptorSet(), sizeof(RSPModifyCB), shaders::rspModifyCS);
    buildComputeOver(rspProcess, source, layout, RSPProcessDescriptorSet(),
                     sizeof(RSPProcessCB), shaders::rspProcessCS);
    buildComputeOver(rspSmoothNormal, source, layout, RSPSmoothNormalDescriptorSet(),
                     sizeof(RSPSmoothNormalCB), shaders::rspSmoothNormalCS);
    buildComputeOver(rspWorld, source, layout, RSPWorldDescriptorSet(), sizeof(RSPWorldCB), shaders::rspWorldCS);
    {
        TextureCopyDescriptorSet set;
        // The constants are declared for the pixel stage, so commands must push them to the
        // graphics layout rather than the compute one.
        describeLayout(layout, {&set}, sizeof(TextureCopyCB), PIXEL);
        textureCopy.pipelineLayout = layout.create(device);
        auto shader = source.pixel(shaders::textureCopyPS);
        textureCopy.pipeline = device->createGraphicsPipeline(
            commonGraphics(textureCopy.pipelineLayout.get(), vertexShader.get(), shader.get(), colorFormat));
    }
    buildComputeOver(textureDecode, source, layout, TextureDecodeDescriptorSet(),
                     sizeof(TextureDecodeCB), shaders::textureDecodeCS);
    {
        // One program for nearest and linear filtering, a second for pixel scaling.
        auto program = source.pixel(shaders::videoInterfacePS);
        auto pixelScalingProgram = source.pixel(shaders::videoInterfacePixelScalingPS);
        // These passes draw straight to the window, so they use the device's preferred swap chain
        // format instead of the colour target format. The swap chain has to be created with that
        // same format.
        const RenderFormat presentFormat = device->getCapabilities().preferredSwapChainFormat;
        // The builder is captured by reference, so a layout made here follows whatever was
        // described last. Each describeLayout call below must come before the build calls that
        // depend on it.
        auto build = [&](BuiltinPipeline &entry, const varne::RenderShader *shader) {
            entry.pipelineLayout = layout.create(device);
            entry.pipeline = device->createGraphicsPipeline(
                commonGraphics(entry.pipelineLayout.get(), vertexShader.get(), shader, presentFormat));
        };
        {
            // The filter is chosen by the sampler given to the set template, not by the shader:
            // nearest and linear share a program and differ in their layouts.
            VideoInterfaceDescriptorSet set(nearestSamplers.borderBorder.get());
            describeLayout(layout, {&set}, sizeof(VideoInterfaceCB), PIXEL);
            build(videoInterfaceNearest, program.get());
        }
        {
            VideoInterfaceDescriptorSet set(linearSamplers.borderBorder.get());
            describeLayout(layout, {&set}, sizeof(VideoInterfaceCB), PIXEL);
            build(videoInterfaceLinear, program.get());
            // Pixel scaling reuses the linear description still in the builder, so it samples with
            // the linear border sampler.
            build(videoInterfacePixelScaling, pixelScalingProgram.get());
        }
    }
}

// Creates the pipelines that draw to or read from targets with the given multisampling. The sample
// count becomes part of these pipelines, so this has to run again when the setting changes, at a
// time when the GPU no longer uses the earlier ones.
void ShaderLibrary::setupMultisamplingShaders(varne::RenderInterface *renderInterface, RenderDevice *device,
                                              const varne::RenderMultisampling &multisampling) {
    const ProgramSource source(renderInterface, device);
    auto vertexShader = source.create(shaders::fullScreenVS, "VSMain");
    const RenderFormat colorFormat = colorTargetFormat(usesHDR);
    const varne::RenderDeviceCapabilities &caps = device->getCapabilities();

    // The per-sample-count programs; none for a count other than 2, 4 or 8.
    const shaders::Blob *depthToColorMS = nullptr;
    const shaders::Blob *colorToDepthMS = nullptr;
    const shaders::Blob *resolve = nullptr;
    switch (multisampling.sampleCount) {
    case 2:
        depthToColorMS = &shaders::rtCopyDepthToColorMS2PS;
        colorToDepthMS = &shaders::rtCopyColorToDepthMS2PS;
        resolve = &shaders::textureResolve2PS;
        break;
    case 4:
        depthToColorMS = &shaders::rtCopyDepthToColorMS4PS;
        colorToDepthMS = &shaders::rtCopyColorToDepthMS4PS;
        resolve = &shaders::textureResolve4PS;
        break;
    case 8:
        depthToColorMS = &shaders::rtCopyDepthToColorMS8PS;
        colorToDepthMS = &shaders::rtCopyColorToDepthMS8PS;
        resolve = &shaders::textureResolve8PS;
        break;
    // With a count of 1, for example, the three pointers stay null. The two multisampled copy
    // entries and textureResolve are then not touched, so users must not expect pipelines there,
    // while the remaining pipelines are still built.
    default:
        break;
    }

    varne::PipelineLayoutBuilder layout;
    {
        FbChangesDrawDescriptorSet set;
        // The colour and depth variants below are both created from this description, so the same
        // sets and constants can be bound for either.
        describeLayout(layout, {&set}, sizeof(FbChangesDrawCommonCB), PIXEL);
        fbChangesDrawColor.pipelineLayout = layout.create(device);
        auto colorShader = source.pixel(shaders::fbChangesDrawColorPS);
        auto desc = commonGraphics(fbChangesDrawColor.pipelineLayout.get(), vertexShader.get(), colorShader.get(),
                                   colorFormat);
        // A pipeline must have the sample count of the framebuffer it draws into, so the setting
        // used to create the render targets is passed on unchanged.
        desc.multisampling = multisampling;
        fbChangesDrawColor.pipeline = device->createGraphicsPipeline(desc);

        fbChangesDrawDepth.pipelineLayout = layout.create(device);
        auto depthShader = source.pixel(shaders::fbChangesDrawDepthPS);
        desc = commonGraphics(fbChangesDrawDepth.pipelineLayout.get(), vertexShader.get(), depthShader.get(),
                              colorFormat);
        // The fresh description has depth off, so depth writing must be added after commonGraphics
        // and before the pipeline is created.
        withDepthWrite(desc);
        desc.multisampling = multisampling;
        fbChangesDrawDepth.pipeline = device->createGraphicsPipeline(desc);
    }
    {
        RenderTargetCopyDescriptorSet set;
        describeLayout(layout, {&set}, sizeof(RenderTargetCopyCB), PIXEL);
        // The multisampled entries are made with the single-sample entry's layout object and keep
        // an identical one of their own.
        auto build = [&](BuiltinPipeline &entry, const varne::RenderPipelineLayout *pipelineLayout,
                         const shaders::Blob &blob, bool depth, const varne::RenderMultisampling &ms) {
            // The shader lives until the end of this lambda, long enough for the pipeline creation
            // below.
            auto shader = source.pixel(blob);
            auto desc = commonGraphics(pipelineLayout, vertexShader.get(), shader.get(), colorFormat);
            // The colour-to-depth copies take this path, and the depth-to-colour copies keep depth
            // switched off.
            if (depth) withDepthWrite(desc);
            desc.multisampling = ms;
            entry.pipeline = device->createGraphicsPipeline(desc);
        };
        // The default-constructed settings keep the plain copy pipelines apart from the
        // multisampled ones, so both kinds are available side by side.
        const varne::RenderMultisampling single;
        // This layout has to exist before the multisampled variant is built, as that one is
        // created against the same object.
        rtCopyDepthToColor.pipelineLayout = layout.create(device);
        build(rtCopyDepthToColor, rtCopyDepthToColor.pipelineLayout.get(), shaders::rtCopyDepthToColorPS, false,
              single);
        if (depthToColorMS != nullptr) {
            rtCopyDepthToColorMS.pipelineLayout = layout.create(device);
            build(rtCopyDepthToColorMS, rtCopyDepthToColor.pipelineLayout.get(), *depthToColorMS, false, multisampling);
        }
        // The colour-to-depth pair repeats the scheme with a layout of its own, which again must
        // be made before its multisampled variant.
        rtCopyColorToDepth.pipelineLayout = layout.create(device);
        build(rtCopyColorToDepth, rtCopyColorToDepth.pipelineLayout.get(), shaders::rtCopyColorToDepthPS, true,
              single);
        if (colorToDepthMS != nullptr) {
            rtCopyColorToDepthMS.pipelineLayout = layout.create(device);
            build(rtCopyColorToDepthMS, rtCopyColorToDepth.pipelineLayout.get(), *colorToDepthMS, true, multisampling);
        }
    }
    {
        PostProcessDescriptorSet set(this);
        // All inputs come through the descriptor set, so there are no push constants. The result
        // is alpha blended over the target's existing contents.
        describeLayout(layout, {&set}, 0, 0);
        postProcess.pipelineLayout = layout.create(device);
        auto shader = source.pixel(shaders::postProcessPS);
        auto desc = commonGraphics(postProcess.pipelineLayout.get(), vertexShader.get(), shader.get(), colorFormat);
        withAlphaBlending(desc);
        desc.multisampling = multisampling;
        postProcess.pipeline = device->createGraphicsPipeline(desc);
    }
    {
        // The raster set template depends on whether the device supports ray tracing, so its
        // layout can differ between devices.
        RasterDescriptorSet raster(this, caps.raytracing);
        FramebufferDescriptorSet framebuffer;
        // This layout is described by hand because the texture sets are added by a helper from the
        // device capabilities and cannot be named in a fixed list. The order is raster, textures,
        // framebuffer. The framebuffer set's index therefore depends on how many texture sets come
        // before it, and the shader has to agree.
        layout.begin(false, false);
        layout.addDescriptorSet(raster);
        addTextureDescriptorSets(layout, caps);
        layout.addDescriptorSet(framebuffer);
        layout.end();
        bufferVisualization.pipelineLayout = layout.create(device);
        // The build that declares one-dimensional sampled images goes with the boundless sets.
        auto shader = source.pixel(caps.descriptorIndexing ? shaders::bufferVisualizationSampled1DPS
                                                           : shaders::bufferVisualizationPS);
        auto desc =
            commonGraphics(bufferVisualization.pipelineLayout.get(), vertexShader.get(), shader.get(), colorFormat);
        withAlphaBlending(desc);
        desc.multisampling = multisampling;
        bufferVisualization.pipeline = device->createGraphicsPipeline(desc);
    }
    {
        RSPVertexTestZDescriptorSet set;
        FramebufferDescriptorSet framebuffer;
        // The two depth test programs share this description, with the vertex test data as set 0
        // and the framebuffer set as set 1. Both are built for any sample count, so the caller
        // picks the one that suits the depth target.
        describeLayout(layout, {&set, &framebuffer}, sizeof(RSPVertexTestZCB), COMPUTE);
        buildCompute(rspVertexTestZ, source, layout, shaders::rspVertexTestZCS);
        buildCompute(rspVertexTestZMS, source, layout, shaders::rspVertexTestZMSCS);
    }
    // The resolve program is specific to a sample count, so this step is skipped when the switch
    // found none.
    if (resolve != nullptr) {
        TextureCopyDescriptorSet set;
        describeLayout(layout, {&set}, sizeof(TextureCopyCB), PIXEL);
        textureResolve.pipelineLayout = layout.create(device);
        auto shader = source.pixel(*resolve);
        // No multisampling is set on this pipeline although its program is chosen by sample count:
        // the samples are in the source texture, and the target it draws into has a single sample.
        textureResolve.pipeline = device->createGraphicsPipeline(
            commonGraphics(textureResolve.pipelineLayout.get(), vertexShader.get(), shader.get(), colorFormat));
    }
}

}  // namespace QX64
