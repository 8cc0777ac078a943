/*
 * Turns the framebuffer pairs of a workload into GPU commands in two stages. addFramebuffer()
 * fills the constants and descriptor sets of the next pass, then buildInstances() and
 * appendDrawInstance() turn its draw calls into instances: clears, depth tests, markers and draws.
 * recordFramebuffer() later walks the instances of one pass and records them, holding back decals
 * that need a copy of the depth image. The lists instances and renderIndices grow together and
 * share one index, which each draw pushes to its shader. resetFramebuffers() empties these lists
 * and must come before the first pass of each frame.
 */
#include "qx64/gpu/framebuffer_renderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/pixel_conversions.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/draw_descriptor_sets.hpp"
#include "qx64/textures/texture_cache.hpp"

namespace QX64 {

namespace {

namespace B = varne::RenderBufferFlag;
using Layout = varne::RenderTextureLayout;

// Origins below this value pin content to a horizontal position; this value itself means that no
// origin was given.
constexpr std::uint16_t NoOrigin = 2048;
// The two cycle types with a path of their own: fills become clears, and copies run without depth
// test or depth write.
constexpr std::uint32_t CycleFill = 3, CycleCopy = 2;
// Bits of the low other-mode word, which an instance keeps in payload[2].
constexpr std::uint32_t ZCompareBit = 0x10, ZUpdateBit = 0x20, CoverageWrapBit = 0x100;
constexpr std::uint32_t ZModeDecal = 3;

// Bits 20 and 21 of the high word: 0x00300000 gives 3, a fill.
std::uint32_t cycleType(std::uint32_t omH) { return (omH >> 20) & 3u; }
// Bits 10 and 11 of the low word: 0xC00 gives 3, a decal.
std::uint32_t zMode(std::uint32_t omL) { return (omL >> 10) & 3u; }

// Compares the left and right edges alone; equal edges count as spanning, and a null rectangle on
// either side does not.
bool spansHorizontally(const FixedPointRect &r, const FixedPointRect &drawn) {
    return !r.isNull() && !drawn.isNull() && r.ulx <= drawn.ulx && r.lrx >= drawn.lrx;
}

// The right and bottom edges are clamped from the left and top ones, so the result may be empty
// but not inverted: left 700 and right 650 in a width of 640 both become 640. Width and height
// must not be negative.
varne::RenderRect clampRect(varne::RenderRect r, std::int32_t width, std::int32_t height) {
    r.left = std::clamp(r.left, 0, width);
    r.right = std::clamp(r.right, r.left, width);
    r.top = std::clamp(r.top, 0, height);
    r.bottom = std::clamp(r.bottom, r.top, height);
    return r;
}

bool rectEmpty(const varne::RenderRect &r) { return r.right <= r.left || r.bottom <= r.top; }

// Right and bottom edges are exclusive, so 0 to 10 and 10 to 20 share no pixel and do not meet.
bool rectsMeet(const varne::RenderRect &a, const varne::RenderRect &b) {
    return !rectEmpty(a) && !rectEmpty(b) && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

// The smallest rectangle holding both (an empty one adds nothing).
varne::RenderRect rectUnion(const varne::RenderRect &a, const varne::RenderRect &b) {
    // Without these tests, the all-zero rectangle that waitingBounds starts from would stretch
    // every union to the top left corner.
    if (rectEmpty(a)) return b;
    if (rectEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

// Widens content just when the drawn area has nearly the native shape, within a tenth. With a
// native ratio of 4:3 and a target of 16:9, a 320x240 area gives 1.333, while a 320x100 strip is
// 2.4 times too wide and gives 1.
float framebufferAspectFactor(float drawnWidth, float drawnHeight, float nativeAspectRatio, float targetAspectRatio) {
    // Written as negated comparisons so that NaN is caught along with zero and negative sizes.
    if (!(drawnWidth > 0.0f) || !(drawnHeight > 0.0f) || !(nativeAspectRatio > 0.0f)) return 1.0f;
    const float shape = (drawnWidth / drawnHeight) / nativeAspectRatio;
    return std::fabs(shape - 1.0f) < 0.1f ? targetAspectRatio / nativeAspectRatio : 1.0f;
}

// Collects slots into half-open ranges and looks at the last range alone, so slots should arrive
// in ascending order. A gap of up to MergeGap slots is swallowed, trading a few needless slots for
// fewer ranges.
void DirtySlotRanges::add(std::uint32_t slot) {
    if (ranges.empty() || ranges.back().end + MergeGap < slot) {
        ranges.push_back({slot, slot + 1});
        return;
    }
    // The maximum keeps a repeated slot from shrinking the range.
    ranges.back().end = std::max(ranges.back().end, slot + 1);
}

// Each step mixes the running hash with shifted copies of itself, so the order of the words counts
// as well as their values.
std::uint64_t tileSetKeyHash(const TileSetKey &key) {
    constexpr std::uint64_t Golden = 0x9e3779b97f4a7c15ull;
    std::uint64_t hash = 0;
    for (std::uint64_t value : key) {
        const std::uint64_t h = std::hash<std::uint64_t>{}(value);
        hash ^= h + Golden + (hash << 6) + (hash >> 2);
    }
    return hash;
}

// With bit 7 of the flags clear, the index comes from the flags: bits 19 to 22 for tile 0 and bits
// 23 to 26 for any other tile. Flags of 0x180000 give 3 for tile 0 and 0 for tile 1. With bit 7
// set, nativeSampler is used.
std::uint32_t tileSamplerIndex(std::uint32_t drawFlags, std::uint32_t tile, std::uint32_t nativeSampler) {
    std::uint32_t index = 0;
    if ((drawFlags & 0x80u) == 0) index = tile == 0 ? (drawFlags >> 19) & 15u : (drawFlags >> 23) & 15u;
    else index = nativeSampler;
    // Indices of 10 and above fall back to sampler 0.
    return index >= 10 ? 0 : index;
}

// Reads back the four integers that a fill stored in payload words 0 to 3.
varne::RenderRect FramebufferRenderer::Instance::clearRect() const {
    varne::RenderRect r;
    r.left = static_cast<std::int32_t>(payload[0]);
    r.top = static_cast<std::int32_t>(payload[1]);
    r.right = static_cast<std::int32_t>(payload[2]);
    r.bottom = static_cast<std::int32_t>(payload[3]);
    return r;
}

// Words 4 to 7 hold the bit patterns of floats, so they are copied as bytes and not converted as
// numbers.
varne::RenderColor FramebufferRenderer::Instance::clearValue() const {
    varne::RenderColor c;
    std::memcpy(&c.r, &payload[4], 4);
    std::memcpy(&c.g, &payload[5], 4);
    std::memcpy(&c.b, &payload[6], 4);
    std::memcpy(&c.a, &payload[7], 4);
    return c;
}

// Returns null when the rectangle covers the whole target; recordFramebuffer() then clears with a
// count of 0. Otherwise the result points into storage, which must live until the clear is
// recorded.
const varne::RenderRect *FramebufferRenderer::Instance::clearRectangles(std::int32_t targetWidth,
                                                                       std::int32_t targetHeight,
                                                                       varne::RenderRect &storage) const {
    storage = clearRect();
    const bool whole = storage.left == 0 && storage.top == 0 && storage.right == targetWidth &&
                       storage.bottom == targetHeight;
    return whole ? nullptr : &storage;
}

FramebufferRenderer::FramebufferRenderer(const ShaderLibrary *shaderLibrary) : shaderLibrary(shaderLibrary) {}

FramebufferRenderer::~FramebufferRenderer() {
    // The uploader's thread stops before the buffers it may still name go.
    uploader.reset();
}

void FramebufferRenderer::resetFramebuffers(varne::RenderDevice *dev, bool viewUbershaders, float ditherNoiseStrength,
                                            const varne::RenderMultisampling &multisampling) {
    if (device != dev) {
        // Another device: nothing made on the old one may be bound again.
        uploader.reset();
        passes.clear();
        rasterSet.reset();
        textureArraySet.reset();
        vertexTestZSet.reset();
        tmemPoolSet.reset();
        tileSets.clear();
        tileSetWrittenKeys.clear();
        tileDummy.reset();
        colorDummy.reset();
        depthDummy.reset();
        for (BufferPair *pair : {&rectanglePositions, &rectangleTexcoords, &rectangleColors, &fallback,
                                 &renderIndicesPair, &frameParamsPair, &instanceRenderParamsPair, &tmemPoolPair})
            *pair = BufferPair{};
        writtenStamps.clear();
        poolSlotStamps.clear();
        poolTextureStamps.clear();
        poolSlotTextures.clear();
        tmemPoolBound = nullptr;
        versionSeen = false;
        device = dev;
    }
    descriptorIndexing = device->getCapabilities().descriptorIndexing;
    // Emptying the lists makes all instance indices of earlier passes invalid; addFramebuffer()
    // builds them anew.
    instances.clear();
    renderIndices.clear();
    clearRectList.clear();
    tileCopyBindings.clear();
    tileCopyBarriers.clear();
    instanceTileSets.clear();
    instanceTileBindings.clear();
    // The Pass objects stay and are reused in order, with their constant buffers and descriptor
    // sets.
    passesAdded = 0;
    // -1 means that no depth-test group is open.
    openTestGroup = -1;
    // Next free place in the index buffer that the depth tests write and the grouped draws read.
    testIndexRunning = 0;
    frameParams.viewUbershaders = viewUbershaders ? 1u : 0u;
    frameParams.ditherNoiseStrength = ditherNoiseStrength;

    // The dummies fill descriptor slots whose real target is absent. Each is made once, so a new
    // multisampling setting reaches them after releaseDummyTargets() or a change of device has
    // dropped the old ones.
    if (colorDummy == nullptr) {
        varne::RenderTextureDesc desc =
            varne::RenderTextureDesc::ColorTarget(4, 4, RenderTarget::colorBufferFormat(shaderLibrary->usesHDR));
        desc.multisampling = multisampling;
        colorDummy = device->createTexture(desc);
        colorDummy->setName("Framebuffer Renderer Color Dummy");
        colorDummyPending = true;
        dummySampleCount = std::max<std::uint32_t>(1, multisampling.sampleCount);
    }
    if (depthDummy == nullptr) {
        varne::RenderTextureDesc desc = varne::RenderTextureDesc::DepthTarget(4, 4, RenderTarget::depthBufferFormat());
        desc.multisampling = multisampling;
        depthDummy = device->createTexture(desc);
        depthDummy->setName("Framebuffer Renderer Depth Dummy");
        depthDummyPending = true;
    }
}

void FramebufferRenderer::releaseDummyTargets() {
    // Pass sets still name the dummies: they are written again by the next addFramebuffer.
    colorDummy.reset();
    depthDummy.reset();
    // No texture is left for the pending flags to speak of.
    colorDummyPending = depthDummyPending = false;
}

// What every instance of a pass derives from the pair and the target.
struct FramebufferRenderer::PassGeometry {
    float W = 0, H = 0;            // the target's drawn size in pixels
    float nativeHeight = 0;        // console pixels
    float p[2] = {0, 0};           // pixel step
    float compressedScaleX = 1;    // width of the console image over the target's
    float extraHalfWidth = 0;      // pixels on each side of the console image
    float k = 1;                   // horizontal factor of compressed content
    float aspect = 1;
    // Fixed point with four units to a pixel, like the other console rectangles.
    FixedPointRect drawnRect;
    bool colorTarget = false;
    bool color32 = false;
    std::uint32_t colorAddress = 0, colorWidth = 0;  // the console image of the pair
    const WorkloadDrawData *data = nullptr;
    // Size of the texture itself, used for clamping; it may differ from W and H.
    std::int32_t targetWidth = 0, targetHeight = 0;
};

// The nth call since resetFramebuffers() fills pass n, the number that recordFramebuffer() takes.
// The binding is kept as a pointer and must stay valid until that pass is recorded.
void FramebufferRenderer::addFramebuffer(const PassParameters &p) {
    const std::uint32_t n = passesAdded++;
    if (passes.size() <= n) passes.resize(n + 1);
    if (passes[n] == nullptr) {
        auto pass = std::make_unique<Pass>();
        // FramebufferParams is copied in whole, so it has to fit in these 256 bytes.
        pass->constants = p.device->createBuffer(varne::RenderBufferDesc::UploadBuffer(256, B::CONSTANT));
        // The three sets share constants and colour and differ in gBackgroundDepth: the real depth
        // for the depth test, the dummy for ordinary draws, and the copy for decals.
        pass->readDepthSet = std::make_unique<FramebufferDescriptorSet>(p.device);
        pass->dummyDepthSet = std::make_unique<FramebufferDescriptorSet>(p.device);
        pass->decalDepthSet = std::make_unique<FramebufferDescriptorSet>(p.device);
        passes[n] = std::move(pass);
    }
    Pass &pass = *passes[n];
    pass.binding = p.binding;
    workload = p.workload;

    FramebufferParams &fb = pass.params;
    for (int axis = 0; axis < 2; ++axis) {
        fb.resolutionScale[axis] = p.resolutionScale[axis];
        // Back to console pixels: 1280 scaled pixels at a scale of 4 give 320. A zero scale gives
        // 0 instead of a division by zero.
        fb.resolution[axis] = p.resolutionScale[axis] != 0.0f
                                  ? static_cast<float>(p.scaledSize[axis]) / p.resolutionScale[axis]
                                  : 0.0f;
    }
    fb.horizontalMisalignment = p.horizontalMisalignment;
    fb.depthReadable = p.binding != nullptr && p.binding->depthTarget != nullptr ? 1u : 0u;
    if (void *mapped = pass.constants->map()) {
        std::memcpy(mapped, &fb, sizeof(fb));
        pass.constants->unmap();
    }

    RenderTarget *color = p.binding != nullptr ? p.binding->colorTarget : nullptr;
    RenderTarget *depth = p.binding != nullptr ? p.binding->depthTarget : nullptr;
    // A missing target is replaced by its dummy, so each slot of the sets names a texture.
    const varne::RenderTexture *colorTexture = color != nullptr ? color->getResolvedTexture() : colorDummy.get();
    const varne::RenderTexture *depthTexture = depth != nullptr ? depth->texture.get() : depthDummy.get();
    for (FramebufferDescriptorSet *set : {pass.readDepthSet.get(), pass.dummyDepthSet.get(), pass.decalDepthSet.get()}) {
        set->descriptorSet->setBuffer(set->FbParams, pass.constants.get(), sizeof(FramebufferParams));
        set->descriptorSet->setTexture(set->unusedTexture, colorTexture, Layout::SHADER_READ);
    }
    pass.readDepthSet->descriptorSet->setTexture(pass.readDepthSet->gBackgroundDepth, depthTexture, Layout::DEPTH_READ);
    pass.dummyDepthSet->descriptorSet->setTexture(pass.dummyDepthSet->gBackgroundDepth, depthDummy.get(),
                                                  Layout::DEPTH_READ);
    // The decal set reads the pass's copy of depth once a decal has made it (and the dummy until
    // then); the copy is kept for the pass's later frames.
    if (pass.decalDepth == nullptr)
        pass.decalDepthSet->descriptorSet->setTexture(pass.decalDepthSet->gBackgroundDepth, depthDummy.get(),
                                                      Layout::DEPTH_READ);
    // More than one sample makes recordFramebuffer() choose the multisampled depth-test shader. A
    // pass without a colour target counts as one sample.
    pass.sampleCount = color != nullptr ? std::max<std::uint32_t>(1, color->multisampling.sampleCount) : 1;

    // All raster pipelines are bound with this layout. If it has not been set by the time of
    // recording, canDraw is false and the draws are left out.
    if (p.rasterShaderCache != nullptr && p.rasterShaderCache->getUbershaderSet() != nullptr) {
        UbershaderSet *set = p.rasterShaderCache->getUbershaderSet();
        rasterLayout = set->pipelineLayout.get();
        postBlendAdd = set->postBlendAdd.get();
        postBlendSubtract = set->postBlendSubtract.get();
        postBlendSubtractNegative = set->postBlendSubtractNegative.get();
    }

    pass.instances.clear();
    // The width follows from the native width and the horizontal scale, while the height is the
    // scaled size as given.
    const float W = p.resolutionScale[0] * static_cast<float>(p.nativeWidth);
    const float H = static_cast<float>(p.scaledSize[1]);
    pass.viewport = varne::RenderViewport{0.0f, 0.0f, W, H, 0.0f, 1.0f};
    buildInstances(p, pass);
}

// Walks the projections and draw calls of one pair and appends their instances. Several running
// positions must advance for draws that are skipped as well, or later draws would read the wrong
// vertices and records.
void FramebufferRenderer::buildInstances(const PassParameters &p, Pass &pass) {
    // The index has to lie below both the count in use and the length of the vector. If not, the
    // pass keeps an empty instance list.
    if (p.workload == nullptr || p.framebufferPairIndex >= p.workload->framebufferPairCount_ ||
        p.framebufferPairIndex >= p.workload->framebufferPairs.size()) {
        pass.aspectFactor = 1.0f;
        return;
    }
    const Workload &w = *p.workload;
    const FramebufferPair &pair = w.framebufferPairs[p.framebufferPairIndex];

    PassGeometry g;
    g.W = pass.viewport.width;
    g.H = pass.viewport.height;
    g.nativeHeight = p.resolutionScale[1] != 0.0f ? g.H / p.resolutionScale[1] : g.H;
    g.data = &w.drawData_;
    g.drawnRect = pair.drawRect;
    g.colorTarget = p.binding != nullptr && p.binding->colorTarget != nullptr;
    g.color32 = pair.colorSize == 3;
    g.colorAddress = pair.colorAddress;
    g.colorWidth = pair.colorWidth;
    // The colour target sets the size for clamping, then the depth target; with neither, the drawn
    // size is used.
    const RenderTarget *target = p.binding == nullptr ? nullptr
                                 : p.binding->colorTarget != nullptr ? p.binding->colorTarget
                                                                     : p.binding->depthTarget;
    g.targetWidth = target != nullptr ? static_cast<std::int32_t>(target->width) : static_cast<std::int32_t>(g.W);
    g.targetHeight = target != nullptr ? static_cast<std::int32_t>(target->height) : static_cast<std::int32_t>(g.H);

    // A null rectangle gives 0, for which the aspect factor is 1.
    const float drawnWidth = pair.drawRect.isNull() ? 0.0f : static_cast<float>(pair.drawRect.width(1, 1));
    const float drawnHeight = pair.drawRect.isNull() ? 0.0f : static_cast<float>(pair.drawRect.height(1, 1));
    g.aspect = framebufferAspectFactor(drawnWidth, drawnHeight, p.nativeAspectRatio, p.targetAspectRatio);
    pass.aspectFactor = g.aspect;

    const float v = p.resolutionScale[1];
    const float nativeW = static_cast<float>(p.nativeWidth);
    // Clip space is 2 wide, so 1/W is half a pixel. The vertical step is negative because the
    // transforms are built with y up.
    g.p[0] = g.W > 0 ? 1.0f / g.W : 0.0f;
    g.p[1] = g.H > 0 ? -1.0f / g.H : 0.0f;
    // The console image keeps the vertical scale in both directions. With a vertical scale of 4, a
    // native width of 320 and W of 1600, it is 1280 pixels wide: a factor of 0.8, with 160 extra
    // pixels on each side.
    g.compressedScaleX = g.W > 0 ? v * nativeW / g.W : 1.0f;
    g.extraHalfWidth = g.W / 2.0f - (v * nativeW) / 2.0f;
    // The inverse of the aspect factor: 4/3 gives 0.75, which narrows content back to its own
    // shape in a widened picture.
    g.k = 1.0f / g.aspect;

    // The draw calls of the earlier pairs come first in the workload's per-draw-call lists.
    std::uint32_t drawIndex = 0;
    for (std::uint32_t i = 0; i < p.framebufferPairIndex; ++i) drawIndex += w.framebufferPairs[i].drawCallCount;
    const std::vector<std::uint32_t> &firstIndices = w.flushed.records.firstVertexIndices;

    // Running starts for the lists without a per-draw-call pass record.
    std::uint32_t triangleStart = 0, rectangleStart = 0;
    // Triangles and rectangles are counted apart, with three entries per triangle. Earlier pairs
    // are replayed to find where this pair starts; the counters serve when no matching record of
    // first indices exists.
    for (std::uint32_t i = 0; i < p.framebufferPairIndex; ++i) {
        const FramebufferPair &earlier = w.framebufferPairs[i];
        for (std::uint32_t j = 0; j < earlier.projectionCount && j < earlier.projections.size(); ++j) {
            const Projection &proj = earlier.projections[j];
            std::uint32_t &counter = Projection::isTriangles(proj) ? triangleStart : rectangleStart;
            for (std::uint32_t d = 0; d < proj.drawCallCount && d < proj.drawCalls.size(); ++d)
                counter += 3 * proj.drawCalls[d].triangleCount;
        }
    }

    std::uint32_t drawn = 0;
    for (std::uint32_t j = 0; j < pair.projectionCount && j < pair.projections.size(); ++j) {
        const Projection &proj = pair.projections[j];
        const bool triangles = Projection::isTriangles(proj);
        std::uint32_t &counter = triangles ? triangleStart : rectangleStart;
        const std::uint32_t calls = std::min<std::uint32_t>(proj.drawCallCount, static_cast<std::uint32_t>(proj.drawCalls.size()));
        // A skipped projection draws nothing but still moves the counter and drawIndex past its
        // calls.
        if (drawn >= p.maxDrawCalls || proj.scissorRect.isNull()) {
            for (std::uint32_t d = 0; d < calls; ++d) counter += 3 * proj.drawCalls[d].triangleCount;
            drawIndex += calls;
            continue;
        }

        // Starting values for projections without a viewport; appendDrawInstance() gives
        // rectangles a transform of their own.
        float scale[2] = {1.0f, 1.0f};
        float offset[2] = {g.p[0], g.p[1]};
        float horizontalFactor = g.k;
        varne::RenderRect bounds{0, 0, g.targetWidth, g.targetHeight};
        bool haveBounds = false;
        if (triangles) {
            const WorkloadDrawData &data = *g.data;
            DrawViewport vp;
            if (proj.transformIndex < data.viewports.size()) vp = data.viewports[proj.transformIndex];
            const std::uint16_t origin =
                proj.transformIndex < data.viewportOrigins.size() ? data.viewportOrigins[proj.transformIndex] : NoOrigin;
            // The corners lie at the clip limits the microcode clips triangles to (negative x
            // and y, then positive x and y), not at the viewport's own edges.
            std::array<std::int16_t, 4> limits{1, 1, -1, -1};
            if (proj.transformIndex < data.clipRatios.size()) limits = data.clipRatios[proj.transformIndex];
            std::int32_t corner[2][2];
            for (int axis = 0; axis < 2; ++axis) {
                // In quarter pixels, the unit of FixedPointRect. With translate 160, scale 160 and
                // limits 1 and -1, the corners are 0 and 1280, which is pixels 0 to 320.
                const auto a = static_cast<std::int32_t>(std::lround(4.0 * (vp.translate[axis] - limits[axis] * vp.scale[axis])));
                const auto b =
                    static_cast<std::int32_t>(std::lround(4.0 * (vp.translate[axis] - limits[axis + 2] * vp.scale[axis])));
                // A negative scale swaps the two corners, so they are sorted here.
                corner[0][axis] = std::min(a, b);
                corner[1][axis] = std::max(a, b);
            }
            const FixedPointRect viewportRect(corner[0][0], corner[0][1], corner[1][0], corner[1][1]);
            const FixedPointRect covered = viewportRect.intersection(proj.scissorRect);
            // Judged after the scissor cut, against the full drawn width of the pair.
            const bool coversWidth = !covered.isNull() && !covered.isEmpty() && spansHorizontally(covered, g.drawnRect);
            const bool widerThanTall = (covered.lrx - covered.ulx) > (covered.lry - covered.uly);
            // Stretching needs all three: full width, no origin and a shape wider than tall.
            // Anything else keeps its proportions.
            if (coversWidth && origin == NoOrigin && widerThanTall) {
                horizontalFactor = 1.0f;  // stretched over the extended width
            } else {
                scale[0] = g.compressedScaleX;
                horizontalFactor = g.k;
                if (origin < NoOrigin) {
                    const float e = g.extraHalfWidth;
                    // Moves the content by its origin, in half-widths of the target. With e 160, W
                    // 1600 and weight 1, origin 0 gives -160/800 = -0.2, the left edge; 512 gives
                    // 0, the centre; 1024 gives 0.2, the right edge. A weight of 0 leaves any
                    // origin centred. The half-pixel step is added last.
                    offset[0] = (static_cast<float>(origin) * e / 512.0f * p.originWeight +
                                 (1.0f - p.originWeight) * e - e) /
                                    (g.W / 2.0f) +
                                g.p[0];
                }
            }
            varne::RenderViewport rect;
            computeViewportRect(rect, viewportRect, p.resolutionScale[0], p.resolutionScale[1],
                                static_cast<std::int32_t>(p.nativeWidth), horizontalFactor, p.originWeight, 0, origin,
                                origin);
            // Rounded outwards so that partly covered pixels at the edges stay inside the bounds.
            bounds.left = static_cast<std::int32_t>(std::floor(rect.x));
            bounds.top = static_cast<std::int32_t>(std::floor(rect.y));
            bounds.right = static_cast<std::int32_t>(std::ceil(rect.x + rect.width));
            bounds.bottom = static_cast<std::int32_t>(std::ceil(rect.y + rect.height));
            haveBounds = true;
        }

        for (std::uint32_t d = 0; d < calls; ++d, ++drawIndex) {
            const DrawCall &dc = proj.drawCalls[d];
            // The recorded first index is used when the record has exactly one entry per draw call
            // of the workload; otherwise the running counter takes its place.
            const std::uint32_t first =
                drawIndex < firstIndices.size() && firstIndices.size() == w.drawCallCount_ ? firstIndices[drawIndex]
                                                                                            : counter;
            // Advanced before the limit is tested, so calls beyond maxDrawCalls still count.
            counter += 3 * dc.triangleCount;
            if (drawn >= p.maxDrawCalls) continue;
            ++drawn;
            // Positions are stored, not pointers, because instances may move in memory as it
            // grows.
            const auto firstInstance = static_cast<std::uint32_t>(instances.size());
            appendDrawInstance(p, g, dc, proj.type, drawIndex, first, haveBounds ? &bounds : nullptr,
                               horizontalFactor, scale, offset);
            // A fill of two halfwords takes two instances.
            for (auto i = firstInstance; i < instances.size(); ++i) pass.instances.push_back(i);
        }
    }
}

// Appends what one draw call becomes: one or two clears for a fill, a depth test or a marker for
// the ends of a test group, otherwise a draw with pipeline, transform and scissor. Each path
// pushes to instances and renderIndices together; pushing to one alone would give every later draw
// the wrong indices.
void FramebufferRenderer::appendDrawInstance(const PassParameters &p, const PassGeometry &g, const DrawCall &dc,
                                             std::uint32_t projectionType, std::uint32_t drawCallIndex,
                                             std::uint32_t firstIndex, const varne::RenderRect *projectionBounds,
                                             float horizontalFactor, const float projectionScale[2],
                                             const float projectionOffset[2]) {
    const auto omL = static_cast<std::uint32_t>(dc.otherMode);
    const auto omH = static_cast<std::uint32_t>(dc.otherMode >> 32);
    // The draw call keeps the combiner command's first word in its low half.
    ShaderDescription description{static_cast<std::uint32_t>(dc.combine >> 32), static_cast<std::uint32_t>(dc.combine),
                                  omL, omH, 0};
    const auto &descriptions = p.workload->flushed.records.shaderDescriptions;
    // The recorded description replaces the one assembled above when the record matches the
    // workload's draw calls one to one.
    if (drawCallIndex < descriptions.size() && descriptions.size() == p.workload->drawCallCount_)
        description = descriptions[drawCallIndex];

    RenderIndices indices;
    // This is the draw call's number in the workload, not its place in instances; the two clears
    // of one fill share it.
    indices.instanceIndex = drawCallIndex;
    indices.faceIndicesStart = firstIndex;
    indices.rdpTileIndex = dc.tileIndex;
    indices.rdpTileCount = dc.tileCount;
    indices.highlightColor = highlightColorOf(dc);

    Instance inst;
    const std::int32_t nativeWidth = static_cast<std::int32_t>(p.nativeWidth);
    const auto misalignment = static_cast<std::int32_t>(std::lround(p.horizontalMisalignment));
    // A rectangle across the full drawn width is stretched with the picture instead of being
    // narrowed.
    const bool stretchedRect = spansHorizontally(dc.rect, g.drawnRect);

    if (cycleType(omH) == CycleFill) {
        inst.type = Clear;
        // A fill writes its 32-bit word over the image: in 16-bit images the pixel at the lower
        // address of each pair takes the upper halfword, the other the lower one.
        const auto upper = static_cast<std::uint16_t>(dc.fillColor >> 16);
        const auto lower = static_cast<std::uint16_t>(dc.fillColor & 0xFFFF);
        const auto value16 = [&](std::uint16_t half) {
            Float4Value v{};
            // For a depth image the value goes into the first component, which recordFramebuffer()
            // passes on as the clear depth.
            if (g.colorTarget) v = RGBA5551::toFloat4(half);
            else v[0] = DepthValue::toFloat(half);
            return v;
        };
        Float4Value value = g.color32 ? RGBA8::toFloat4(dc.fillColor) : value16(upper);
        // A highlight replaces the fill colour on colour targets; being one colour, it needs no
        // second clear.
        const bool highlighted = g.colorTarget && indices.highlightColor != 0;
        if (highlighted) value = RGBA8::toFloat4(indices.highlightColor);
        const float factor = stretchedRect ? 1.0f : g.k;
        const std::int32_t rectOffset = stretchedRect ? 0 : misalignment;
        const auto toTarget = [&](const FixedPointRect &rect) {
            varne::RenderRect r;
            computeScissorRect(r, rect, p.resolutionScale[0], p.resolutionScale[1], nativeWidth, factor,
                               p.originWeight, rectOffset, dc.rectOrigins[0], dc.rectOrigins[1]);
            return clampRect(r, g.targetWidth, g.targetHeight);
        };
        // The RDP fills only what lies inside the scissor.
        const FixedPointRect filled = dc.scissorRect.isNull() ? dc.rect : dc.rect.intersection(dc.scissorRect);
        const varne::RenderRect r = toTarget(filled);
        const std::int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
        // Words 0 to 3 hold the rectangle and words 4 to 7 the value, as clearRect() and
        // clearValue() read them.
        std::memcpy(inst.payload, rect, sizeof(rect));
        std::memcpy(inst.payload + 4, value.data(), sizeof(float) * 4);
        instances.push_back(inst);
        renderIndices.push_back(indices);
        // One clear is enough for 32-bit images, highlights and equal halfwords. An empty
        // rectangle still leaves its instance in the list, and recording skips it.
        if (g.color32 || highlighted || upper == lower || rectEmpty(r)) return;

        // The pixels of the lower halfword, cleared over the first clear: whole columns when a
        // row holds an even number of pixels, else single pixels (the pairs alternate by row).
        Instance second = inst;
        // The second clear owns a slice of the shared clearRectList, given by start and count.
        second.clearListStart = static_cast<std::uint32_t>(clearRectList.size());
        const Float4Value lowerValue = value16(lower);
        std::memcpy(second.payload + 4, lowerValue.data(), sizeof(float) * 4);
        const std::int32_t x0 = filled.left(1), x1 = filled.right(1), y0 = filled.top(1), y1 = filled.bottom(1);
        // Address in 16-bit pixels. Pixels with an odd index take the lower halfword.
        const std::int64_t firstPixel = static_cast<std::int64_t>(g.colorAddress >> 1);
        // With an even width each row starts on the same parity: at 320, the same columns are odd
        // in every row. At 321, row 1 starts one pixel off and the columns swap.
        const bool evenRows = (g.colorWidth & 1u) == 0;
        const auto add = [&](std::int32_t x, std::int32_t top, std::int32_t bottom) {
            varne::RenderRect t = toTarget(FixedPointRect(4 * x, 4 * top, 4 * x + 4, 4 * bottom));
            // Scaling rounds each column on its own, so the result is cut to the area of the first
            // clear.
            t.left = std::max(t.left, r.left);
            t.top = std::max(t.top, r.top);
            t.right = std::min(t.right, r.right);
            t.bottom = std::min(t.bottom, r.bottom);
            if (!rectEmpty(t)) clearRectList.push_back(t);
        };
        // Only the pixels of the image: a fill may reach far past it.
        const std::int32_t left = std::max(x0, 0), right = std::min<std::int32_t>(x1, static_cast<std::int32_t>(g.colorWidth));
        const std::int32_t top = std::max(y0, 0),
                           bottom = std::min(y1, static_cast<std::int32_t>(std::ceil(g.nativeHeight)));
        // For even widths one row is enough to find the columns, as each is added at full height.
        for (std::int32_t y = top; y < (evenRows ? std::min(top + 1, bottom) : bottom); ++y) {
            const std::int64_t rowStart = firstPixel + std::int64_t(y) * g.colorWidth;
            for (std::int32_t x = left; x < right; ++x) {
                // Even pixels already have the upper halfword from the first clear.
                if (((rowStart + x) & 1) == 0) continue;
                if (evenRows) add(x, top, bottom);
                else add(x, y, y + 1);
            }
        }
        second.clearListCount = static_cast<std::uint32_t>(clearRectList.size()) - second.clearListStart;
        if (second.clearListCount == 0) return;
        instances.push_back(second);
        renderIndices.push_back(indices);
        return;
    }

    // Depth-test groups: the start opens a compute pass over the group's faces, the end closes it.
    if (dc.vertexTestZMode == 1) {
        inst.type = VertexTestZ;
        RSPVertexTestZCB cb{};
        cb.resolutionScale[0] = p.resolutionScale[0];
        cb.resolutionScale[1] = p.resolutionScale[1];
        cb.vertexIndex = dc.vertexTestZIndex;
        // The faces to test start one triangle after the call's own first index: 30 gives 33.
        cb.srcIndexStart = firstIndex + 3;
        cb.dstIndexStart = testIndexRunning;
        // Starts at 0 and grows as draws join the group, so the finished count is known before
        // anything is recorded.
        cb.indexCount = 0;
        std::memcpy(inst.payload, &cb, sizeof(cb));
        // Remembered so that later draws can add their indices to this instance's payload.
        openTestGroup = static_cast<std::int32_t>(instances.size());
        instances.push_back(inst);
        renderIndices.push_back(indices);
        return;
    }
    if (dc.vertexTestZMode == 2) {
        openTestGroup = -1;
        // Draws nothing; it keeps the two lists in step and is passed over when recording.
        inst.type = Marker;
        instances.push_back(inst);
        renderIndices.push_back(indices);
        return;
    }

    // Pipeline: the specialised shader when the cache holds one, else the ubershader.
    if (!p.ubershadersOnly && p.rasterShaderCache != nullptr) {
        if (RasterShader *shader = p.rasterShaderCache->getGPUShader(description)) inst.pipeline = shader->pipeline.get();
    }
    if (inst.pipeline != nullptr) ++pipelineDraws.specialised;
    if (inst.pipeline == nullptr && p.rasterShaderCache != nullptr && p.rasterShaderCache->getUbershaderSet()) {
        // Copy mode neither tests nor writes depth, whatever its bits say.
        const bool notCopy = cycleType(omH) != CycleCopy;
        // Decals get no pipeline depth test: those that compare depth read it from the copy bound
        // while recording.
        const bool depthTest = notCopy && (omL & ZCompareBit) != 0 && zMode(omL) != 3;
        const bool depthWrite = notCopy && (omL & ZUpdateBit) != 0;
        inst.pipeline = p.rasterShaderCache->getUbershaderSet()->getPipeline(depthTest, depthWrite,
                                                                              (omL & CoverageWrapBit) != 0);
        if (inst.pipeline != nullptr) ++pipelineDraws.ubershader;
    }
    // The order matters after this function: recordFramebuffer() reads the low other-mode word
    // from payload[2].
    const std::uint32_t words[5] = {description.combineLow, description.combineHigh, description.otherModeLow,
                                    description.otherModeHigh, description.flags};
    std::memcpy(inst.payload, words, sizeof(words));
    // With skipDrawing the instance stays, with its bindings and indices, but has no triangles.
    inst.triangleCount = p.skipDrawing ? 0 : dc.triangleCount;
    const bool grouped = openTestGroup >= 0;
    if (grouped) inst.flags |= FromTestIndices;

    // Triangles cut their scissor with the projection's factor; the rectangle branch replaces both
    // values with its own.
    float scissorFactor = horizontalFactor;
    std::int32_t scissorOffset = 0;
    std::optional<varne::RenderRect> rectanglePixels;
    // Console pixels to clip space: the vertex passes give positions in console pixels, the
    // rectangles a unit square. The transforms are built with y pointing up and turned to the
    // device's clip space (y down) at the end.
    float scale[2], offset[2];
    if (projectionType == Projection::Perspective || projectionType == Projection::Orthographic) {
        inst.type = IndexedTriangles;
        inst.start = firstIndex;
        // A grouped draw takes its indices from what the depth test writes. If draws of 10 and 4
        // triangles join, the second starts 30 places after the first and the test handles 42
        // indices.
        if (grouped) {
            inst.start = testIndexRunning;
            RSPVertexTestZCB cb;
            std::memcpy(&cb, instances[static_cast<std::size_t>(openTestGroup)].payload, sizeof(cb));
            cb.indexCount += 3 * dc.triangleCount;
            std::memcpy(instances[static_cast<std::size_t>(openTestGroup)].payload, &cb, sizeof(cb));
            // Uses the real triangle count, so the places stay the same when skipDrawing is set.
            testIndexRunning += 3 * dc.triangleCount;
        }
        const float nw = static_cast<float>(p.nativeWidth), nh = g.nativeHeight;
        const float sx = projectionScale[0], sy = projectionScale[1];
        // Maps the console width to the 2 units of clip space: at a width of 320 and a factor of
        // 1, x 0 lands on -1 and x 320 on 1, plus the half-pixel offset.
        scale[0] = nw > 0 ? 2.0f * sx / nw : 0.0f;
        scale[1] = nh > 0 ? 2.0f * sy / nh : 0.0f;
        offset[0] = projectionOffset[0] - sx;
        offset[1] = -projectionOffset[1] - sy;
    } else if (projectionType == Projection::Rectangles) {
        inst.type = Rectangle;
        inst.start = firstIndex;
        bool samplesTileCopy = false;
        // One tile that is a copy of a render target is enough to stretch the rectangle.
        for (std::uint32_t t = 0; t < dc.tileCount; ++t) {
            const std::size_t index = std::size_t(dc.tileIndex) + t;
            if (index < p.drawCallTiles.size() && p.drawCallTiles[index].usesTileCopy) samplesTileCopy = true;
        }
        const bool noOrigins = dc.rectOrigins[0] == NoOrigin && dc.rectOrigins[1] == NoOrigin;
        const bool stretch = (stretchedRect && noOrigins) || samplesTileCopy;
        const float factor = stretch ? 1.0f : g.k;
        const std::int32_t rectOffset = stretch ? 0 : misalignment;
        varne::RenderViewport r;
        computeViewportRect(r, dc.rect, p.resolutionScale[0], p.resolutionScale[1], nativeWidth, factor,
                            p.originWeight, rectOffset, dc.rectOrigins[0], dc.rectOrigins[1]);
        const float W = g.W, H = g.H;
        // Size and centre relative to the target: x 320 and width 640 in a target of 1280 give a
        // scale of 0.5 and an offset of 0 plus half a pixel.
        scale[0] = W > 0 ? r.width / W : 0.0f;
        scale[1] = H > 0 ? -(r.height / H) : 0.0f;
        offset[0] = W > 0 ? (r.x + r.width / 2.0f - W / 2.0f) / (W / 2.0f) + g.p[0] : 0.0f;
        offset[1] = H > 0 ? -((H / 2.0f - (r.y + r.height / 2.0f)) / (H / 2.0f) + g.p[1]) : 0.0f;
        // The scissor must be placed like the rectangle itself, or it would cut at a shifted edge.
        scissorFactor = factor;
        scissorOffset = rectOffset;
        rectanglePixels = varne::RenderRect{static_cast<std::int32_t>(std::floor(r.x)),
                                            static_cast<std::int32_t>(std::floor(r.y)),
                                            static_cast<std::int32_t>(std::ceil(r.x + r.width)),
                                            static_cast<std::int32_t>(std::ceil(r.y + r.height))};
        // The noise is added after blending for rectangles that neither compare nor update depth
        // and whose bits 6 and 7 of the high word hold 2; recordFramebuffer() then draws them
        // again with the post-blend pipelines.
        if (p.ditherNoisePostBlend && ((omH >> 6) & 3u) == 2 && (omL & (ZCompareBit | ZUpdateBit)) == 0) {
            inst.flags |= DitherPostBlend;
            if (p.ditherNoiseNegative) inst.flags |= DitherNegative;
        }
    } else {
        // Raw RDP triangles: positions in console pixels, placed as the vertex passes' are, with
        // the projection's horizontal factor about the image's centre (as its scissor is).
        inst.type = Triangles;
        inst.start = firstIndex;
        const float nw = static_cast<float>(p.nativeWidth), nh = g.nativeHeight;
        // Scales about the centre: with a width of 320 and a factor of 0.75, x 0, 160 and 320
        // become -0.75, 0 and 0.75.
        scale[0] = nw > 0 ? 2.0f * horizontalFactor / nw : 0.0f;
        scale[1] = nh > 0 ? 2.0f / nh : 0.0f;
        offset[0] = projectionOffset[0] - horizontalFactor;
        offset[1] = -projectionOffset[1] - 1.0f;
    }
    std::copy_n(scale, 2, inst.screenScale);
    std::copy_n(offset, 2, inst.screenOffset);

    varne::RenderRect s;
    computeScissorRect(s, dc.scissorRect, p.resolutionScale[0], p.resolutionScale[1], nativeWidth, scissorFactor,
                       p.originWeight, scissorOffset, dc.scissorOrigins[0], dc.scissorOrigins[1]);
    // Triangles are also cut to the pixels of their viewport's clip limits; other projections pass
    // null.
    if (projectionBounds != nullptr) {
        s.left = std::max(s.left, projectionBounds->left);
        s.top = std::max(s.top, projectionBounds->top);
        s.right = std::min(s.right, projectionBounds->right);
        s.bottom = std::min(s.bottom, projectionBounds->bottom);
    }
    // The cuts above can leave edges crossed; clampRect() turns that into an empty rectangle.
    inst.scissor = clampRect(s, g.targetWidth, g.targetHeight);
    // The pixels the draw can touch, for the overlap tests of waiting decals. Triangles count
    // their whole scissor, which is more than they cover but misses nothing.
    inst.bounds = inst.scissor;
    if (rectanglePixels) {
        const varne::RenderRect &q = *rectanglePixels;
        // Crossed edges are harmless here, since rectEmpty() counts them as empty and rectsMeet()
        // as meeting nothing.
        inst.bounds = {std::max(q.left, inst.bounds.left), std::max(q.top, inst.bounds.top),
                       std::min(q.right, inst.bounds.right), std::min(q.bottom, inst.bounds.bottom)};
    }
    instances.push_back(inst);
    renderIndices.push_back(indices);
}

// Binds what all draws of a pass share. It runs at the start and again after each depth test,
// whose compute work uses other layouts and sets.
void FramebufferRenderer::bindRasterState(varne::RenderCommandList *list, const Pass &pass) {
    list->setGraphicsPipelineLayout(rasterLayout);
    list->setGraphicsDescriptorSet(rasterSet->descriptorSet.get(), 0);
    if (descriptorIndexing) {
        list->setGraphicsDescriptorSet(textureArraySet->descriptorSet.get(), 1);
        list->setGraphicsDescriptorSet(textureArraySet->descriptorSet.get(), 2);
    } else {
        // Set 1 is left open here; drawInstance() binds the tile set of each draw.
        list->setGraphicsDescriptorSet(tmemPoolSet->descriptorSet.get(), 2);
    }
    // The draws never read the depth they test against; decals bind their copy of it.
    list->setGraphicsDescriptorSet(pass.dummyDepthSet->descriptorSet.get(), 3);
    list->setViewports(&pass.viewport, 1);
}

namespace {

bool isDrawing(std::uint32_t type) {
    return type == FramebufferRenderer::IndexedTriangles || type == FramebufferRenderer::Triangles ||
           type == FramebufferRenderer::Rectangle;
}

}  // namespace

// Copies the given regions of the live depth image into the pass's own texture. It runs outside a
// render pass and leaves the depth writable and the copy readable, so the caller has to set the
// framebuffer again.
void FramebufferRenderer::copyDecalDepth(varne::RenderCommandList *list, Pass &pass, RenderTarget &depth,
                                         std::span<const varne::RenderRect> regions) {
    // The sample count is part of the key because a copy between textures needs equal sample
    // counts.
    const std::array<std::uint32_t, 3> size = {depth.width, depth.height, depth.multisampling.sampleCount};
    if (pass.decalDepth == nullptr || pass.decalDepthSize != size) {
        varne::RenderTextureDesc desc = varne::RenderTextureDesc::DepthTarget(depth.width, depth.height, depth.format);
        desc.multisampling = depth.multisampling;
        pass.decalDepth = device->createTexture(desc);
        pass.decalDepth->setName("Framebuffer Renderer Decal Depth");
        pass.decalDepthSize = size;
        // Written before this pass first binds the set (its first decal copies first).
        pass.decalDepthSet->descriptorSet->setTexture(pass.decalDepthSet->gBackgroundDepth, pass.decalDepth.get(),
                                                      Layout::DEPTH_READ);
    }
    const varne::RenderTextureBarrier toCopy[] = {{depth.texture.get(), Layout::COPY_SOURCE},
                                                  {pass.decalDepth.get(), Layout::COPY_DEST}};
    list->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, toCopy, 2);
    for (const varne::RenderRect &region : regions) {
        if (rectEmpty(region)) continue;
        // Each region lands at the same position in the copy, so a decal finds its depth at its
        // own pixel coordinates.
        const varne::RenderBox box{region.left, region.top, 0, region.right, region.bottom, 1};
        list->copyTextureRegion(varne::RenderTextureCopyLocation::Subresource(pass.decalDepth.get()),
                                varne::RenderTextureCopyLocation::Subresource(depth.texture.get()),
                                static_cast<std::uint32_t>(region.left), static_cast<std::uint32_t>(region.top), 0,
                                &box);
    }
    const varne::RenderTextureBarrier back[] = {{depth.texture.get(), Layout::DEPTH_WRITE},
                                                {pass.decalDepth.get(), Layout::DEPTH_READ}};
    list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, back, 2);
}

// Records one pass prepared by addFramebuffer(). Draws keep their order, apart from decals moved
// past draws that share no pixel with them.
void FramebufferRenderer::recordFramebuffer(varne::RenderCommandList *list, std::uint32_t passIndex) {
    if (passIndex >= passesAdded) return;
    Pass &pass = *passes[passIndex];
    RenderTargetBinding *binding = pass.binding;
    if (binding == nullptr) return;
    RenderTarget *color = binding->colorTarget;
    RenderTarget *depth = binding->depthTarget;

    std::vector<varne::RenderTextureBarrier> barriers;
    for (RenderTarget *sampled : pass.sampledTargets) {
        // The pass's own targets are left out, since the barriers below make them writable.
        if (sampled != nullptr && sampled != color && sampled != depth)
            barriers.push_back({sampled->getResolvedTexture(), Layout::SHADER_READ});
    }
    if (color != nullptr) barriers.push_back({color->texture.get(), Layout::COLOR_WRITE});
    if (depth != nullptr) barriers.push_back({depth->texture.get(), Layout::DEPTH_WRITE});
    list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, barriers.data(),
                   static_cast<std::uint32_t>(barriers.size()));
    list->setFramebuffer(binding->framebuffer.get());
    bool depthReadMode = false;
    // Without a colour target or raster state the draws are dropped, while clears and depth tests
    // still run.
    const bool canDraw = color != nullptr && rasterLayout != nullptr && rasterSet != nullptr;
    if (canDraw) bindRasterState(list, pass);

    // Switches depth to read-only along with a framebuffer that matches. Without such a
    // framebuffer nothing changes and depthReadMode stays false.
    const auto toDepthRead = [&]() {
        if (depth == nullptr || binding->readOnlyDepthFramebuffer == nullptr) return;
        varne::RenderTextureBarrier b{depth->texture.get(), Layout::DEPTH_READ};
        list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
        list->setFramebuffer(binding->readOnlyDepthFramebuffer.get());
        depthReadMode = true;
    };
    const auto toDepthWrite = [&]() {
        if (depth == nullptr) return;
        varne::RenderTextureBarrier b{depth->texture.get(), Layout::DEPTH_WRITE};
        list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &b, 1);
        list->setFramebuffer(binding->framebuffer.get());
        depthReadMode = false;
    };
    bool decalSetBound = false;  // set 3 holds the decal depth copy

    // These start at values that no instance has, so the first draw binds everything; later draws
    // bind what differs.
    std::uint32_t lastType = ~0u;
    std::uint8_t lastGrouped = 0xFF;
    const varne::RenderPipeline *lastPipeline = nullptr;
    varne::RenderRect lastScissor{-1, -1, -1, -1};
    std::uint32_t lastTileSet = ~0u;
    const std::int32_t targetW = static_cast<std::int32_t>(color != nullptr ? color->width : depth != nullptr ? depth->width : 0);
    const std::int32_t targetH = static_cast<std::int32_t>(color != nullptr ? color->height : depth != nullptr ? depth->height : 0);

    // One drawing instance (types 2 to 4) with its bindings.
    const auto drawInstance = [&](std::uint32_t index) {
        const Instance &inst = instances[index];
        if (!canDraw || inst.pipeline == nullptr) return;
        const std::uint8_t grouped = inst.flags & FromTestIndices;
        // For indexed triangles the index buffer also depends on whether the draw belongs to a
        // test group.
        if (inst.type != lastType || (inst.type == IndexedTriangles && grouped != lastGrouped)) {
            const auto &input = rasterInputLayout();
            const varne::RenderVertexBufferView *views =
                inst.type == IndexedTriangles ? transformedViews : rectangleViews;
            list->setVertexBuffers(0, views, 3, input.slots);
            if (inst.type == IndexedTriangles) list->setIndexBuffer(grouped ? &testIndexView : &faceIndexView);
            lastType = inst.type;
            lastGrouped = grouped;
        }
        if (rectEmpty(inst.scissor)) return;
        const std::uint32_t omL = inst.payload[2];
        const bool decal = zMode(omL) == ZModeDecal;
        // A depth test leaves depth read-only, so the first draw that writes it switches back.
        if ((omL & ZUpdateBit) != 0 && depthReadMode) toDepthWrite();
        // Decals that test depth read the copy; every other draw the dummy.
        const bool readsCopy = decal && depth != nullptr && (omL & ZCompareBit) != 0;
        if (readsCopy != decalSetBound) {
            list->setGraphicsDescriptorSet(
                readsCopy ? pass.decalDepthSet->descriptorSet.get() : pass.dummyDepthSet->descriptorSet.get(), 3);
            decalSetBound = readsCopy;
        }
        if (std::memcmp(&inst.scissor, &lastScissor, sizeof(lastScissor)) != 0) {
            list->setScissors(&inst.scissor, 1);
            lastScissor = inst.scissor;
        }
        if (inst.pipeline != lastPipeline) {
            list->setPipeline(inst.pipeline);
            lastPipeline = inst.pipeline;
        }
        // With descriptor indexing the texture arrays are bound once for the pass. Otherwise each
        // draw may need another tile set.
        if (!descriptorIndexing && index < instanceTileSets.size() && instanceTileSets[index] != lastTileSet &&
            instanceTileSets[index] < tileSets.size()) {
            lastTileSet = instanceTileSets[index];
            list->setGraphicsDescriptorSet(tileSets[lastTileSet]->descriptorSet.get(), 1);
        }
        RasterParams params;
        // The instance's position is also its position in renderIndices, which is how the shader
        // finds its data.
        params.renderIndex = index;
        if (!descriptorIndexing && index < instanceTileBindings.size()) params.tileBindings = instanceTileBindings[index];
        std::copy_n(inst.screenScale, 2, params.screenScale);
        std::copy_n(inst.screenOffset, 2, params.screenOffset);
        list->setGraphicsPushConstants(0, &params, 0, sizeof(params));
        const auto draw = [&]() {
            if (inst.type == IndexedTriangles) list->drawIndexedInstanced(3 * inst.triangleCount, 1, inst.start, 0, 0);
            else list->drawInstanced(3 * inst.triangleCount, 1, inst.start, 0);
        };
        draw();
        // The same triangles are drawn again to blend the noise onto the result: a single
        // subtracting pass for the negative kind, else one that adds and one that subtracts.
        if ((inst.flags & DitherPostBlend) != 0) {
            if ((inst.flags & DitherNegative) != 0) {
                if (postBlendSubtractNegative != nullptr) {
                    list->setPipeline(postBlendSubtractNegative);
                    draw();
                }
            } else if (postBlendAdd != nullptr && postBlendSubtract != nullptr) {
                list->setPipeline(postBlendAdd);
                draw();
                list->setPipeline(postBlendSubtract);
                draw();
            }
            // A post-blend pipeline may now be bound, so the next draw must set its own.
            lastPipeline = nullptr;
        }
    };

    // Decals that compare depth read a copy of it, which cannot be taken inside the render pass.
    // They wait, in their order, while the draws after them touch none of their pixels (so that
    // the picture is the same); then one copy of the region they read is taken and they are drawn.
    std::vector<std::uint32_t> &waiting = waitingDecals;
    waiting.clear();
    // Union of the waiting decals' pixels, a quick first test before each one is compared.
    varne::RenderRect waitingBounds{};
    varne::RenderRect waitingWrites{};  // the pixels waiting decals write depth to
    decalDepthCopies = 0;
    const auto drawWaitingDecals = [&]() {
        if (waiting.empty()) return;
        // The copy is made outside the pass: the framebuffer is set again after it.
        if (depthReadMode) toDepthWrite();
        // Each decal's own pixels, those of decals that overlap in one region.
        std::vector<varne::RenderRect> &regions = decalRegions;
        regions.clear();
        // Each decal joins the first region it meets. A grown region may then overlap another,
        // which just copies the same depth twice.
        for (std::uint32_t index : waiting) {
            const varne::RenderRect r = clampRect(instances[index].bounds, targetW, targetH);
            if (rectEmpty(r)) continue;
            const auto joined = std::find_if(regions.begin(), regions.end(),
                                             [&](const varne::RenderRect &q) { return rectsMeet(q, r); });
            if (joined != regions.end()) *joined = rectUnion(*joined, r);
            else regions.push_back(r);
        }
        // The depth target exists here: readsDepthCopy() lets nothing wait without one.
        copyDecalDepth(list, pass, *depth, regions);
        ++decalDepthCopies;
        list->setFramebuffer(binding->framebuffer.get());
        // Forces the scissor to be set again after the change of framebuffer.
        lastScissor = varne::RenderRect{-1, -1, -1, -1};
        for (std::uint32_t index : waiting) drawInstance(index);
        waiting.clear();
        waitingBounds = waitingWrites = varne::RenderRect{};
    };
    const auto readsDepthCopy = [&](const Instance &inst) {
        const std::uint32_t omL = inst.payload[2];
        // A decal with no pipeline or an empty scissor would draw nothing, so it is not worth a
        // copy.
        return canDraw && depth != nullptr && inst.pipeline != nullptr && !rectEmpty(inst.scissor) &&
               zMode(omL) == ZModeDecal && (omL & ZCompareBit) != 0;
    };
    const auto meetsWaiting = [&](const varne::RenderRect &r) {
        if (!rectsMeet(r, waitingBounds)) return false;
        for (std::uint32_t index : waiting)
            if (rectsMeet(r, instances[index].bounds)) return true;
        return false;
    };

    for (std::uint32_t index : pass.instances) {
        const Instance &inst = instances[index];
        if (isDrawing(inst.type)) {
            if (readsDepthCopy(inst)) {
                // A decal on depth a waiting decal writes reads it after that one drew.
                if (rectsMeet(inst.bounds, waitingWrites) || waiting.size() >= MaxWaitingDecals) drawWaitingDecals();
                // Flushing first, when needed, keeps the list within MaxWaitingDecals and keeps
                // decals in their order.
                waiting.push_back(index);
                waitingBounds = rectUnion(waitingBounds, inst.bounds);
                // Decals that leave depth alone do not force a flush when others overlap them, as
                // one copy holds the right values for all.
                if ((inst.payload[2] & ZUpdateBit) != 0) waitingWrites = rectUnion(waitingWrites, inst.bounds);
                continue;
            }
            // A draw that overlaps a waiting decal has to come after it. With decal A, draw B
            // elsewhere and draw C over A, the recorded order is B, A, C.
            if (!waiting.empty() && meetsWaiting(inst.bounds)) drawWaitingDecals();
            drawInstance(index);
            continue;
        }
        if (inst.type == Marker) continue;
        // Clears and depth tests are not compared by area; waiting decals are drawn before either.
        drawWaitingDecals();
        switch (inst.type) {
        case Clear: {
            if (rectEmpty(inst.clearRect())) break;
            varne::RenderRect storage;
            const varne::RenderRect *rects = inst.clearRectangles(targetW, targetH, storage);
            std::uint32_t rectCount = rects != nullptr ? 1 : 0;
            // A clear with its own list, the lower halfword of a fill, uses that slice in place of
            // the single rectangle.
            if (inst.clearListCount != 0) {
                if (std::size_t(inst.clearListStart) + inst.clearListCount > clearRectList.size()) break;
                rects = clearRectList.data() + inst.clearListStart;
                rectCount = inst.clearListCount;
            }
            const varne::RenderColor value = inst.clearValue();
            if (color != nullptr) {
                list->clearColor(0, value, rects, rectCount);
            } else if (depth != nullptr && !depthReadMode) {
                // The first component carries the depth, as the fill stored it for passes without
                // a colour target.
                list->clearDepthStencil(true, false, value.r, 0, rects, rectCount);
            }
            break;
        }
        case VertexTestZ: {
            if (depth == nullptr || vertexTestZSet == nullptr || testIndexView.buffer.ref == nullptr) break;
            // Depth stays read-only after the test until a draw that writes it or a flush of
            // decals.
            if (!depthReadMode) toDepthRead();
            varne::RenderBufferBarrier write{const_cast<varne::RenderBuffer *>(testIndexView.buffer.ref),
                                             varne::RenderBufferAccess::WRITE};
            // The depth image was made readable for the draws; the test reads it in a compute pass.
            varne::RenderTextureBarrier depthRead{depth->texture.get(), Layout::DEPTH_READ};
            list->barriers(varne::RenderBarrierStage::COMPUTE, &write, 1, &depthRead, 1);
            const BuiltinPipeline &test =
                pass.sampleCount > 1 ? shaderLibrary->rspVertexTestZMS : shaderLibrary->rspVertexTestZ;
            list->setPipeline(test.pipeline.get());
            list->setComputePipelineLayout(test.pipelineLayout.get());
            // The payload already counts the indices of the whole group, because its draws added
            // theirs while the instances were built.
            list->setComputePushConstants(0, inst.payload, 0, sizeof(RSPVertexTestZCB));
            list->setComputeDescriptorSet(vertexTestZSet->descriptorSet.get(), 0);
            list->setComputeDescriptorSet(pass.readDepthSet->descriptorSet.get(), 1);
            list->dispatch(1, 1, 1);
            // The grouped draws fetch these indices, so the writes of the test must be finished
            // before them.
            varne::RenderBufferBarrier read{const_cast<varne::RenderBuffer *>(testIndexView.buffer.ref),
                                            varne::RenderBufferAccess::READ};
            list->barriers(varne::RenderBarrierStage::GRAPHICS, &read, 1, nullptr, 0);
            // The compute pipeline replaced the graphics one, so pipeline and tile set are bound
            // anew. bindRasterState() puts the dummy back in set 3, hence the reset of
            // decalSetBound.
            lastPipeline = nullptr;
            lastTileSet = ~0u;
            if (canDraw) bindRasterState(list, pass);
            decalSetBound = false;
            break;
        }
        default:
            break;
        }
    }
    // Decals at the end of the pass have no later draw to flush them.
    drawWaitingDecals();
    // Tells the targets that their resolved images are out of date, even if nothing in this pass
    // drew.
    if (color != nullptr) color->markResolveNeeded();
    if (depth != nullptr) depth->markResolveNeeded();
}

}  // namespace QX64
