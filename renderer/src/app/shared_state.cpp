/*
 * Finds which of the two present batches shows a given present id, and stores the display rate,
 * which a configured frame dump rate above zero overrides.
 */
#include "qx64/app/shared_state.hpp"

#include "qx64/interpreter/frame_dump.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace QX64 {

std::uint32_t configuredFrameDumpRate() {
    const FrameDump* dump = FrameDump::instance();
    return dump != nullptr ? dump->settings.rate : 0u;
}

PresentBatch* RendererSharedState::batchShownBy(std::uint64_t presentId) {
    // Batches open in order of their present ids: the current one is the newest.
    PresentBatch& current = presentBatches[presentBatchIndex & 1];
    // With a current id of 8 and a previous id of 5, present 9 gets the current batch, 7 the
    // previous one and 5 none.
    if (current.presentId < presentId) return &current;
    PresentBatch& previous = presentBatches[(presentBatchIndex ^ 1) & 1];
    if (previous.presentId < presentId) return &previous;
    return nullptr;
}

void RendererSharedState::setDisplayRefreshRate(std::uint32_t rate) {
    const std::uint32_t dumpRate = configuredFrameDumpRate();
    std::lock_guard lock(configurationMutex);
    displayRate = dumpRate > 0 ? dumpRate : rate;
}

}  // namespace QX64
