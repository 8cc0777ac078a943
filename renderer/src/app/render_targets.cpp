/*
 * Hands out render targets by address and usage, creating each on its first request, and turns a
 * requested sample count into consistent multisampling settings.
 */
#include "qx64/app/render_targets.hpp"

namespace QX64 {

RenderMultisampling multisamplingFromSampleCount(std::uint32_t sampleCount, bool sampleLocationsSupported) {
    RenderMultisampling record;
    record.sampleCount = sampleCount == 0 ? 1 : sampleCount;
    record.sampleLocationsSupported = sampleLocationsSupported && record.sampleCount > 1;
    return record;
}

RenderTarget& RenderTargetManager::get(std::uint32_t address, std::uint32_t usage) {
    // Usage fills the high 32 bits and address the low 32, so one address under two usages gets
    // two separate targets.
    const std::uint64_t key = (static_cast<std::uint64_t>(usage) << 32) | address;
    std::unique_ptr<RenderTarget>& slot = targets_[key];
    if (!slot) {
        slot = std::make_unique<RenderTarget>();
        slot->address = address;
        slot->usage = usage;
    }
    return *slot;
}

}  // namespace QX64
