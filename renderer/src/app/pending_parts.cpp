/*
 * Stores the replacement directories, memory budget and load count, and passes changes on to the
 * texture cache while one is attached. One mutex covers both the stored value and the cache call,
 * so concurrent callers cannot leave the two holding different settings.
 */
#include "qx64/app/pending_parts.hpp"

#include "qx64/textures/texture_cache.hpp"

namespace QX64 {

void ReplacementPacksStandIn::attachTextureCache(TextureCache* cache) {
    std::lock_guard lock(mutex_);
    cache_ = cache;
    // A budget set before the cache was attached reaches it here; 0 leaves the cache's own size
    // alone.
    if (cache_ != nullptr && memoryBudget_ != 0) cache_->setReplacementPoolMaxSize(memoryBudget_);
}

void ReplacementPacksStandIn::setReplacementMemoryBudget(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    memoryBudget_ = bytes;
    if (cache_ != nullptr) cache_->setReplacementPoolMaxSize(bytes);
}

std::uint64_t ReplacementPacksStandIn::replacementMemoryBudget() const {
    std::lock_guard lock(mutex_);
    return memoryBudget_;
}

void ReplacementPacksStandIn::clearReplacements() {
    std::lock_guard lock(mutex_);
    directories_.clear();
    // Clearing counts as a load too.
    ++loads_;
    if (cache_ != nullptr) cache_->clearReplacements();
}

void ReplacementPacksStandIn::loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) {
    std::lock_guard lock(mutex_);
    directories_ = directories;
    ++loads_;
    if (cache_ != nullptr) cache_->loadReplacementDirectories(directories);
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
