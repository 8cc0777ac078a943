/*
 * Draws the game's picture into the window. The viewport functions first fit a picture shape into
 * the window, then narrow it to the part that the video interface registers cover, or enlarge that
 * part when black borders are removed. The draw step picks a pipeline and a cached descriptor set
 * for the filtering mode, works out which area of the image is shown, and records the commands
 * into the caller's list.
 */
#include "qx64/app/vi_renderer.hpp"

#include <algorithm>
#include <cmath>

#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/shader_library.hpp"

namespace QX64 {

VIRenderer::VIRenderer() = default;
VIRenderer::~VIRenderer() = default;

// Largest centred rectangle of the given aspect. A 1920x1080 window at 4:3 is too wide, so the
// width becomes 1440 and x 240; a 1024x1024 window gets height 768 and y 128.
VIRenderer::Viewport VIRenderer::fitViewport(std::uint32_t windowWidth, std::uint32_t windowHeight, float pictureAspect) {
    Viewport v{0.0f, 0.0f, float(windowWidth), float(windowHeight)};
    // Written as a negated comparison so that a NaN aspect is also caught; the whole window is
    // returned.
    if (windowWidth == 0 || windowHeight == 0 || !(pictureAspect > 0.0f)) return v;
    const float windowAspect = float(windowWidth) / float(windowHeight);
    if (windowAspect > pictureAspect) {
        v.width = std::round(float(windowHeight) * pictureAspect);
        v.x = std::floor((float(windowWidth) - v.width) / 2.0f);
    } else {
        v.height = std::round(float(windowWidth) / pictureAspect);
        v.y = std::floor((float(windowHeight) - v.height) / 2.0f);
    }
    return v;
}

VIRenderer::Viewport VIRenderer::placeInPicture(const VI& vi, const Viewport& screen) {
    const bool pal = vi.vSyncPeriod() > 550;
    // Both standards span 640 by 474 units (748 - 108, 511 - 37); only the origin differs.
    const float h0 = pal ? 128.0f : 108.0f, h1 = pal ? 768.0f : 748.0f;
    const float v0 = pal ? 95.0f : 37.0f, v1 = pal ? 569.0f : 511.0f;
    if (vi.hEnd() <= vi.hStart() || vi.vEnd() <= vi.vStart()) return screen;
    const auto place = [](float start, float end, float standardStart, float standardEnd, float origin, float extent,
                          float& outOrigin, float& outExtent) {
        // Shares are clamped to the standard range. A start of 128 and end of 728 on 108 to 748
        // give 0.03125 and 0.96875; with origin 240 and extent 1440 the edges are 285 and 1635, so
        // the extent is 1350.
        const float a = std::clamp((start - standardStart) / (standardEnd - standardStart), 0.0f, 1.0f);
        const float b = std::clamp((end - standardStart) / (standardEnd - standardStart), 0.0f, 1.0f);
        outOrigin = std::round(origin + a * extent);
        outExtent = std::max(0.0f, std::round(origin + b * extent) - outOrigin);
    };
    Viewport v;
    place(float(vi.hStart()), float(vi.hEnd()), h0, h1, screen.x, screen.width, v.x, v.width);
    place(float(vi.vStart()), float(vi.vEnd()), v0, v1, screen.y, screen.height, v.y, v.height);
    // A range wholly outside the standard one clamps to nothing, and the full picture area is used
    // instead.
    if (v.width <= 0.0f || v.height <= 0.0f) return screen;
    return v;
}

VIRenderer::Viewport VIRenderer::gameViewport(const VI& vi, std::uint32_t windowWidth, std::uint32_t windowHeight,
                                              float scaleX, float scaleY, bool removeBlackBorders) {
    // The console's picture is 4:3 whatever its pixel count; a frame rendered wider than the
    // console's (horizontal scale above the vertical one) keeps that extra width.
    float aspect = 4.0f / 3.0f;
    // Scales of 4 and 3 widen 4:3 to 16:9; a horizontal scale below the vertical one leaves 4:3.
    if (scaleY > 0.0f) aspect *= std::max(1.0f, scaleX / scaleY);
    if (!removeBlackBorders) return placeInPicture(vi, fitViewport(windowWidth, windowHeight, aspect));
    // The covered part's shape: its share of the television picture in each direction.
    const float unit = 4096.0f;
    // Measured on a large virtual picture, 4096 high, so that rounding to whole units barely
    // alters the resulting aspect.
    const Viewport covered = placeInPicture(vi, {0.0f, 0.0f, unit * aspect, unit});
    if (!(covered.width > 0.0f) || !(covered.height > 0.0f))
        return fitViewport(windowWidth, windowHeight, aspect);
    return fitViewport(windowWidth, windowHeight, covered.width / covered.height);
}

void VIRenderer::draw(const DrawParameters& p) {
    if (p.image == nullptr || p.vi == nullptr || p.commandList == nullptr || p.shaderLibrary == nullptr ||
        p.swapChain == nullptr || p.device == nullptr)
        return;
    const BuiltinPipeline* pipeline = nullptr;
    std::unique_ptr<VideoInterfaceDescriptorSet>* set = nullptr;
    switch (p.filtering) {
    case UserConfiguration::Filtering::Nearest:
        pipeline = &p.shaderLibrary->videoInterfaceNearest;
        set = &nearestSet_;
        break;
    case UserConfiguration::Filtering::Linear:
        pipeline = &p.shaderLibrary->videoInterfaceLinear;
        set = &linearSet_;
        break;
    case UserConfiguration::Filtering::AntiAliasedPixelScaling:
        pipeline = &p.shaderLibrary->videoInterfacePixelScaling;
        set = &linearSet_;
        break;
    }
    // Also stops a filtering value that matched no case, which would leave set null for the
    // dereference below.
    if (pipeline == nullptr || pipeline->pipeline == nullptr) return;
    // The cached sets were created on the old device, so both are dropped before any is reused.
    if (setsDevice_ != p.device) {
        nearestSet_.reset();
        linearSet_.reset();
        setsDevice_ = p.device;
    }
    if (!*set) {
        // Linear and AntiAliasedPixelScaling share the linear set; they differ only in pipeline.
        const SamplerSet& samplers = set == &nearestSet_ ? p.shaderLibrary->nearestSamplers : p.shaderLibrary->linearSamplers;
        *set = std::make_unique<VideoInterfaceDescriptorSet>(samplers.borderBorder.get(), p.device);
    }
    (*set)->descriptorSet->setTexture((*set)->gInput, p.image, varne::RenderTextureLayout::SHADER_READ);

    // The shown area of the image: the VI's framebuffer at the render scale, less the
    // downsampling, from the image's top left. (The second field of an interlaced image is
    // shown from the same rows: the sampling clamps at the upper left, it does not offset.)
    const VISize size = p.vi->framebufferSize();
    const std::uint32_t d = std::max<std::uint32_t>(p.downsample, 1);
    const float scaleX = p.resolutionScale[0] / float(d), scaleY = p.resolutionScale[1] / float(d);
    // Width 320 at scale 4 with downsample 2 shows 640 pixels, capped at the image's own width.
    float videoW = std::min(float(size.width) * scaleX, float(p.width));
    float videoH = std::min(float(size.height) * scaleY, float(p.height));
    if (videoW <= 0.0f || videoH <= 0.0f) {
        videoW = float(p.width);
        videoH = float(p.height);
    }
    VideoInterfaceCB push{};
    push.videoResolution[0] = videoW;
    push.videoResolution[1] = videoH;
    push.textureResolution[0] = float(std::max<std::uint32_t>(p.width, 1));
    push.textureResolution[1] = float(std::max<std::uint32_t>(p.height, 1));
    const float gamma = p.vi->gammaValue();
    push.gamma = gamma > 0.0f ? gamma : 1.0f;

    // Takes the scales before downsampling: only their ratio is used, and the divisor would cancel
    // out.
    const Viewport fit = gameViewport(*p.vi, p.swapChain->getWidth(), p.swapChain->getHeight(), p.resolutionScale[0],
                                      p.resolutionScale[1], p.removeBlackBorders);
    const varne::RenderViewport viewport{fit.x, fit.y, fit.width, fit.height, 0.0f, 1.0f};
    // The viewport edges are already whole numbers, so these casts cut nothing off.
    const varne::RenderRect scissor{std::int32_t(fit.x), std::int32_t(fit.y), std::int32_t(fit.x + fit.width),
                                    std::int32_t(fit.y + fit.height)};
    varne::RenderCommandList* list = p.commandList;
    list->setPipeline(pipeline->pipeline.get());
    list->setGraphicsPipelineLayout(pipeline->pipelineLayout.get());
    list->setGraphicsDescriptorSet((*set)->descriptorSet.get(), 0);
    list->setGraphicsPushConstants(0, &push, 0, sizeof(push));
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    list->setViewports(&viewport, 1);
    list->setScissors(&scissor, 1);
    // Three vertices with no vertex buffer bound: the positions have to come from the shader.
    list->drawInstanced(3, 1, 0, 0);
}

}  // namespace QX64
