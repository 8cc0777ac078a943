/*
 * Keeps the chosen replacement directories, a load counter and a memory budget under one mutex,
 * and forwards changes to the texture cache while one is attached. Without a cache the setters
 * still record their values.
 */
#include "qx64/app/replacement_packs.hpp"

#include "qx64/textures/texture_cache.hpp"

namespace QX64 {

void ReplacementPacks::attachTextureCache(TextureCache* cache) {
    std::lock_guard lock(mutex_);
    cache_ = cache;
    // Delivers a budget that was set before the cache was attached; zero counts as unset here and
    // is not forwarded.
    if (cache_ != nullptr && memoryBudget_ != 0) cache_->setReplacementPoolMaxSize(memoryBudget_);
}

void ReplacementPacks::setReplacementMemoryBudget(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    memoryBudget_ = bytes;
    if (cache_ != nullptr) cache_->setReplacementPoolMaxSize(bytes);
}

std::uint64_t ReplacementPacks::replacementMemoryBudget() const {
    std::lock_guard lock(mutex_);
    return memoryBudget_;
}

void ReplacementPacks::clearReplacements() {
    std::lock_guard lock(mutex_);
    directories_.clear();
    ++loads_;
    if (cache_ != nullptr) cache_->clearReplacements();
}

void ReplacementPacks::loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories) {
    std::lock_guard lock(mutex_);
    directories_ = directories;
    // Rises for each request, even when no cache is attached and the function returns below.
    ++loads_;
    if (cache_ == nullptr) return;
    cache_->loadReplacementDirectories(directories);
    // The next frame draws with the pack: its matches are in the texture map by then.
    cache_->waitForReplacements();
}

std::vector<ReplacementDirectory> ReplacementPacks::replacementDirectories() const {
    std::lock_guard lock(mutex_);
    return directories_;
}

std::uint32_t ReplacementPacks::replacementLoads() const {
    std::lock_guard lock(mutex_);
    return loads_;
}

}  // namespace QX64
