#include "qx64/app/shared_state.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace QX64 {

std::uint32_t configuredFrameDumpRate() {
    static const std::uint32_t rate = [] {
        const char* folder = std::getenv("QX64_FRAME_DUMP");
        if (folder == nullptr || folder[0] == '\0') return 0u;
        const char* value = std::getenv("QX64_FRAME_DUMP_RATE");
        if (value == nullptr) return 0u;
        const long parsed = std::strtol(value, nullptr, 10);
        return parsed > 0 ? static_cast<std::uint32_t>(std::min<long>(parsed, 1000000)) : 0u;
    }();
    return rate;
}

void RendererSharedState::setDisplayRefreshRate(std::uint32_t rate) {
    const std::uint32_t dumpRate = configuredFrameDumpRate();
    std::lock_guard lock(configurationMutex);
    displayRate = dumpRate > 0 ? dumpRate : rate;
}

}  // namespace QX64
