// The State's side of framebuffer pairs: what a closing pair drew goes to the framebuffer
// manager, with the framebuffer operations queued while it was open.

#include <algorithm>
#include <iterator>

#include "qx64/emulator_configuration.hpp"
#include "qx64/interpreter/framebuffer_manager.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64 {

namespace {

// Records what the pair drew into the framebuffer at address.
// Returns whether the CPU had written into it since it was last drawn.
bool recordDrawnFramebuffer(FramebufferManager& manager, const FramebufferPair& pair, std::uint32_t address,
                            std::uint8_t siz, std::uint8_t fmt, const FixedPointRect& drawn, bool depthImage) {
    const auto height = static_cast<std::uint32_t>(std::max(drawn.bottom(1), 0));
    Framebuffer& fb = manager.get(address, siz, pair.colorWidth, height);
    const bool cpuWrote = fb.cpuWritePending;
    fb.cpuWritePending = false;
    fb.fmt = fmt;
    fb.writeStamp = manager.nextWriteStamp();
    const std::uint32_t bytes = fb.imageRowBytes(pair.colorWidth) * height;
    fb.drawnBytes = std::max(fb.drawnBytes, bytes);
    fb.cpuWrittenBytes = fb.cpuWrittenBytes > bytes ? fb.cpuWrittenBytes - bytes : 0;
    fb.addDrawCounts(pair.ditherCounts);
    // Which of its targets holds its newest contents is known only as the passes are drawn, in
    // their order: the renderer that draws them keeps it.
    if (depthImage) fb.isDepth = true;
    manager.markOverlapping(fb, address, address + bytes);
    return cpuWrote;
}

}  // namespace

void State::recordClosingPair() {
    FramebufferPair* pair = workload != nullptr ? workload->currentPair() : nullptr;
    if (pair == nullptr || pair->closed) return;
    std::move(pendingFramebufferOperations.begin(), pendingFramebufferOperations.end(),
              std::back_inserter(pair->framebufferOperations));
    pendingFramebufferOperations.clear();
    pair->framebuffersToRemove.insert(pair->framebuffersToRemove.end(), pendingFramebufferRemovals.begin(),
                                      pendingFramebufferRemovals.end());
    pendingFramebufferRemovals.clear();
    if (pair->drawRect.isEmpty()) return;
    pair->clearsColorImage = recordDrawnFramebuffer(framebufferManager, *pair, pair->colorAddress, pair->colorSize,
                                                    pair->colorFormat, pair->drawRect, false);
    if (pair->usesDepthUpdate && !pair->depthRect.isEmpty()) {
        pair->clearsDepthImage =
            recordDrawnFramebuffer(framebufferManager, *pair, pair->depthAddress, 2, 5, pair->depthRect, true);
    }
}

bool State::copyWithGPU() const {
    return services.emulatorConfiguration == nullptr || services.emulatorConfiguration->framebuffer.copyWithGPU;
}

bool State::fixRectLR() const {
    return services.enhancementConfiguration == nullptr || services.enhancementConfiguration->rect.fixRectLR;
}

}  // namespace QX64
