#pragma once
// How the workload thread turns one game frame into output frames: the frame configuration
// derived from the user's settings and the window, the schedule that decides how many output
// frames a game frame makes at a target rate above the game's and with which weights of the
// previous and the current frame each is drawn, and the seam through which the thread matches,
// prepares and renders those frames.

#include <cstdint>
#include <vector>

#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/user_configuration.hpp"

namespace QX64 {

class WorkloadQueue;
class RenderTarget;

struct FrameConfiguration {
    float resolutionScale[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    std::uint32_t downsampleMultiplier = 1;
    float gameAspect = 1.0f;
    float targetAspect = 1.0f;
    float aspectScale = 1.0f;
    float extAspectPercentage = 1.0f;
    std::uint32_t targetRate = 0;
    std::uint8_t postBlendNoise = 0, postBlendNoiseNegative = 0;
};

// What the configuration is computed from: the user's settings and the window.
struct FrameConfigurationInputs {
    std::uint32_t outputWidth = 0, outputHeight = 0;  // the game's picture
    float aspectScale = 1.0f;                          // the VI's pixel shape
    std::uint32_t swapChainWidth = 0, swapChainHeight = 0;
    std::uint32_t displayRate = 0;
};

// Fills `config` from `user` and `in` (scale, aspect and the target rate).
void computeFrameConfiguration(const UserConfiguration& user, const FrameConfigurationInputs& in,
                               FrameConfiguration& config);

// The rate bookkeeping kept from one game frame to the next.
class InterpolationSchedule {
public:
    struct Plan {
        std::uint32_t frames = 1;
        bool interpolating = false;
        float frameDuration = 1.0f / 30.0f;  // seconds
    };
    struct Weights {
        float previous = 0.0f, current = 1.0f;
    };

    // The output frames of a game frame made at `gameRate` for a display aimed at `targetRate`
    // (0: the game's own); interpolation needs a known rate below the target, an unpaused
    // frame and a framebuffer to show.
    Plan plan(std::uint32_t gameRate, std::uint32_t targetRate, bool paused, bool havePresentKey);
    // The weights of the next output frame (and, when interpolating, its game-rate ticks are
    // taken by `advance`).
    Weights weights(const Plan& plan, bool paused, float pausedWeight) const;
    // Accounts one output frame of the plan (rendered or skipped).
    void advance(const Plan& plan) {
        if (plan.interpolating) consumed += lastGameRate;
    }
    // A newer game frame arrived: the `rest` frames not rendered are accounted as consumed.
    void dropRest(const Plan& plan, std::uint32_t rest) {
        if (plan.interpolating) consumed += std::int64_t(rest) * lastGameRate;
    }

    std::int64_t accumulated = 0;  // target-rate ticks
    std::int64_t consumed = 0;     // game-rate ticks
    std::uint32_t lastGameRate = 0, lastTargetRate = 0;
    // The present thread lagged behind the last batch: the next plan makes one frame fewer.
    bool presenterBehind = false;
};

// One output frame handed to the renderer.
struct OutputFrame {
    const FrameConfiguration* configuration = nullptr;
    std::int32_t slot = 0;  // the workload slot
    std::uint32_t currentMatcher = 0, previousMatcher = 1;
    float currentWeight = 1.0f, previousWeight = 0.0f;
    float frameDuration = 0.0f;
    bool hasPresentKey = false;
    RenderTargetKey presentKey;
    std::uint32_t presentListIndex = 0, presentPairIndex = 0;
    RenderTarget* target = nullptr;  // an interpolation target, or null for the game's own
    std::uint32_t targetIndex = 0;   // interpolation-target index + 1, 0 for none
    bool matchUploaded = false, setA = false, setB = false;
};

// The per-frame work of the workload thread that belongs to the matcher, the interpolation
// builders and the framebuffer renderer. The default does none of it: every game frame makes
// one output frame, nothing is drawn and no framebuffer is offered for interpolation.
class WorkloadFrameRenderer {
public:
    struct Match {
        bool hasPresentKey = false;
        RenderTargetKey presentKey;
        std::uint32_t presentListIndex = 0, presentPairIndex = 0;
        // Colour-image addresses the frame draws, newest first.
        std::vector<std::uint32_t> drawnColorImages;
    };
    struct Uploads {
        bool matchUploaded = false, setA = false, setB = false;
    };

    virtual ~WorkloadFrameRenderer() = default;
    // Matches the workloads of `slots` against the previous matcher's and scans them for the
    // framebuffer that will be shown.
    virtual Match match(WorkloadQueue& queue, std::uint32_t currentMatcher, const std::int32_t* slots,
                        std::uint32_t count);
    // Uploads what interpolation needs (only when a target rate is set).
    virtual Uploads buildInterpolation(WorkloadQueue& queue, std::uint32_t currentMatcher,
                                       std::uint32_t previousMatcher);
    // Renders one output frame into its framebuffers (or its interpolation target).
    virtual void renderOutputFrame(WorkloadQueue& queue, const OutputFrame& frame);
    // The render targets were destroyed (a new size or configuration): drops what refers to them.
    // Called by the workload thread under the shared state's target lock.
    virtual void discardTargets(WorkloadQueue&) {}
};

}  // namespace QX64
