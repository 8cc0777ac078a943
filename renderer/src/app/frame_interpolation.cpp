/*
 * Works out the picture's shape, scale and target rate from the user's settings, and spreads
 * output frames over game frames. InterpolationSchedule keeps a running balance: each
 * interpolating plan call adds the target rate to accumulated, and an output frame costs one game
 * rate in consumed. weights turns the same two counters into blend positions, so it must be given
 * the plan made from the current rates.
 */
#include "qx64/app/frame_interpolation.hpp"

#include <algorithm>
#include <cmath>

namespace QX64 {

void computeFrameConfiguration(const UserConfiguration& user, const FrameConfigurationInputs& in,
                               FrameConfiguration& c) {
    float x = in.aspectScale;
    std::uint32_t baseHeight = 240;
    float gameAspect = 1.3333334f;
    if (in.outputHeight != 0) {
        baseHeight = std::max<std::uint32_t>(in.outputHeight, 60);
        gameAspect = float(in.outputWidth) / float(in.outputHeight);
    } else {
        // With no output size yet, the 4:3 and 240-line defaults stand, and the caller's aspect
        // scale is ignored.
        x = 1.0f;
    }
    // Written as a negated test so that NaN is replaced too, as x is a divisor below.
    if (!(x > 0.0f)) x = 1.0f;
    const bool haveSwapChain = in.swapChainWidth != 0 && in.swapChainHeight != 0;
    float targetAspect = gameAspect;
    if (user.aspectRatio == UserConfiguration::AspectRatio::Manual)
        targetAspect = float(user.aspectTarget) / x;
    else if (user.aspectRatio == UserConfiguration::AspectRatio::Expand && haveSwapChain)
        targetAspect = std::max(gameAspect, (float(in.swapChainWidth) / float(in.swapChainHeight)) / x);

    float ext = 0.0f;
    if (user.extAspectRatio == UserConfiguration::AspectRatio::Expand) {
        ext = 1.0f;
    } else if (user.extAspectRatio == UserConfiguration::AspectRatio::Manual && haveSwapChain) {
        // Share of the widening that the extended area may use. With x at 1, a 4:3 game, a 21:9
        // target and a 16:9 limit give 0.444 / 1.0, about 0.44.
        const float e = float(user.extAspectTarget) / x - gameAspect, r = targetAspect - gameAspect;
        ext = (e > 0.0f && r > 0.0f) ? std::min(1.0f, e / r) : 0.0f;
    }

    double scale = 1.0;
    // The integer scale rounds up, so the picture is at least as tall as the window: 1080 over 240
    // lines gives 5, not 4.
    if (user.resolution == UserConfiguration::Resolution::Manual)
        scale = user.resolutionMultiplier;
    else if (user.resolution == UserConfiguration::Resolution::WindowIntegerScale && in.swapChainHeight != 0)
        scale = std::max(1.0, double((in.swapChainHeight + baseHeight - 1) / baseHeight));

    c.gameAspect = gameAspect;
    c.targetAspect = targetAspect;
    c.extAspectPercentage = ext;
    c.aspectScale = targetAspect / gameAspect;
    c.resolutionScale[0] = float(c.aspectScale * scale);
    c.resolutionScale[1] = float(scale);
    c.resolutionScale[2] = c.resolutionScale[3] = 0.0f;
    c.downsampleMultiplier = std::uint32_t(std::max(1, user.downsampleMultiplier));

    std::uint32_t rate = 0;
    switch (user.refreshRate) {
    case UserConfiguration::RefreshRate::Manual:
        rate = std::uint32_t(std::max(0, user.refreshRateTarget));
        // A display rate of 0 means unknown here and sets no cap.
        if (in.displayRate != 0) rate = std::min(rate, in.displayRate);
        break;
    case UserConfiguration::RefreshRate::Display: rate = in.displayRate; break;
    case UserConfiguration::RefreshRate::Original: rate = 0; break;
    }
    c.targetRate = rate;
}

InterpolationSchedule::Plan InterpolationSchedule::plan(std::uint32_t g, std::uint32_t t, bool paused,
                                                        bool havePresentKey) {
    Plan p;
    if (t == 0) {
        p.frames = 1;
    } else if (g == 0 || paused || t <= g || !havePresentKey) {
        // Clearing the balance stops time from before a pause or rate change from producing extra
        // frames when interpolation resumes.
        p.frames = 1;
        accumulated = consumed = 0;
        lastGameRate = g;
        lastTargetRate = t;
    } else {
        p.interpolating = true;
        if (g != lastGameRate || t != lastTargetRate) {
            accumulated = consumed = 0;
            lastGameRate = g;
            lastTargetRate = t;
        }
        // With g 20 and t 60, an even balance gains 60, which pays for 3 frames. A remainder
        // smaller than g stays in the balance for later calls.
        accumulated += t;
        std::int64_t frames = (accumulated - consumed) / g;
        // Charges one frame without showing it, letting a late presenter catch up. At least one
        // frame remains, and the flag stays set until a plan has two or more to give.
        if (frames >= 2 && presenterBehind) {
            consumed += g;
            frames -= 1;
            presenterBehind = false;
        }
        p.frames = std::uint32_t(std::max<std::int64_t>(frames, 0));
    }
    p.frameDuration = p.interpolating ? 1.0f / float(t) : (g != 0 ? 1.0f / float(g) : 1.0f / 30.0f);
    return p;
}

InterpolationSchedule::Weights InterpolationSchedule::weights(const Plan& p, bool paused, float pausedWeight) const {
    Weights w;
    if (p.interpolating) {
        const double t = double(lastTargetRate), g = double(lastGameRate);
        const double c = double(consumed), a = double(accumulated);
        // The positions bracket one output frame between two game frames. For g 20, t 60 and
        // accumulated 60, consumed 0 gives 0 and 1/3, and consumed 40 gives 2/3 and 1.
        w.previous = float(std::clamp((c + t - a) / t, 0.0, 1.0));
        w.current = float(std::clamp((c + g + t - a) / t, 0.0, 1.0));
    } else if (paused) {
        w.previous = 1.0f - pausedWeight;
        w.current = pausedWeight;
    }
    return w;
}

WorkloadFrameRenderer::Match WorkloadFrameRenderer::match(WorkloadQueue&, std::uint32_t, const std::int32_t*,
                                                          std::uint32_t) {
    return {};
}

WorkloadFrameRenderer::Uploads WorkloadFrameRenderer::buildInterpolation(WorkloadQueue&, std::uint32_t,
                                                                         std::uint32_t) {
    return {};
}

void WorkloadFrameRenderer::renderOutputFrame(WorkloadQueue&, const OutputFrame&) {}

}  // namespace QX64
