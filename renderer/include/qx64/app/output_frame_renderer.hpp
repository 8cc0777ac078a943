#pragma once
// The workload thread's real per-frame work: matching each workload with the previous one, the
// uploads that interpolated frames need, and the rendering of one output frame, in which every
// framebuffer pair of the workload is drawn by the framebuffer renderer into the render target
// of its colour image (the target the present thread shows) with its depth target.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qx64/app/frame_interpolation.hpp"
#include "qx64/gpu/framebuffer_renderer.hpp"
#include "qx64/gpu/interpolation_builders.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/workload_matcher.hpp"
#include "qx64/gpu/workload_uploader.hpp"
#include "qx64/interpreter/framebuffer_store.hpp"
#include "qx64/textures/draw_descriptor_sets.hpp"

namespace QX64 {

class Workload;
struct FramebufferPair;

// The colour and depth targets of one framebuffer pair and the size they are drawn at.
struct PairTargets {
    RenderTarget* color = nullptr;
    RenderTarget* depth = nullptr;  // the pair's own depth image or the scratch depth target
    RenderTargetKey colorKey, depthKey;
    std::uint32_t width = 0, height = 0;              // console pixels
    std::uint32_t scaledWidth = 0, scaledHeight = 0;  // target pixels
    float scale[2] = {1.0f, 1.0f};
    std::uint32_t downsampleMultiplier = 1;
    // The framebuffer store's records of the pair, and whether its targets grew for this frame.
    FramebufferStore::PairTargets records;
    bool colorGrew = false, depthGrew = false;
};

// The console height of a pair's picture: the bottom of its drawn rectangle, rounded up. 0 when
// nothing was drawn.
std::uint32_t framebufferPairHeight(const FramebufferPair& pair);
// A pair holds a picture: it drew more than fill rectangles, and more than one blend-colour
// rectangle (a fade).
bool framebufferPairIsImage(const FramebufferPair& pair);

class FramebufferFrameRenderer : public WorkloadFrameRenderer {
public:
    FramebufferFrameRenderer();
    ~FramebufferFrameRenderer() override;

    Match match(WorkloadQueue& queue, std::uint32_t currentMatcher, const std::int32_t* slots,
                std::uint32_t count) override;
    Uploads buildInterpolation(WorkloadQueue& queue, std::uint32_t currentMatcher,
                               std::uint32_t previousMatcher) override;
    void renderOutputFrame(WorkloadQueue& queue, const OutputFrame& frame) override;
    void discardTargets(WorkloadQueue& queue) override;

    // Output frames drawn and framebuffer passes recorded so far (for tests and the inspector).
    std::uint64_t framesRendered = 0, passesRecorded = 0;
    // The draws of those frames by pipeline kind (the framebuffer renderer's count; zero before
    // the first frame). Read between frames.
    FramebufferRenderer::PipelineDraws pipelineDraws() const;

private:
    struct Resources;
    // Sizes, finds and grows the targets of pair k (under the shared state's target lock).
    bool preparePairTargets(WorkloadQueue& queue, const Workload& workload, std::uint32_t pairIndex,
                            const FrameConfiguration& configuration, const OutputFrame& frame, PairTargets& out);
    void ensureResources(WorkloadQueue& queue);

    std::unique_ptr<Resources> resources_;
    WorkloadMatcher matchers_[2];
    std::array<WorkloadInterpolationData, 4> interpolation_{};
};

}  // namespace QX64
