#include "qx64/app/pending_parts.hpp"

namespace QX64 {

void ReplacementPacksStandIn::setReplacementMemoryBudget(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    memoryBudget_ = bytes;
}

std::uint64_t ReplacementPacksStandIn::replacementMemoryBudget() const {
    std::lock_guard lock(mutex_);
    return memoryBudget_;
}

void ReplacementPacksStandIn::clearReplacements() {
    std::lock_guard lock(mutex_);
    directories_.clear();
    ++loads_;
}

void ReplacementPacksStandIn::loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) {
    std::lock_guard lock(mutex_);
    directories_ = directories;
    ++loads_;
}

std::vector<ReplacementDirectory> ReplacementPacksStandIn::replacementDirectories() const {
    std::lock_guard lock(mutex_);
    return directories_;
}

std::uint32_t ReplacementPacksStandIn::replacementLoads() const {
    std::lock_guard lock(mutex_);
    return loads_;
}

}  // namespace QX64
