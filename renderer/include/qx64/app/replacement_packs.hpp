#pragma once
// What the texture-pack actions drive: the pack list in order, its memory budget and the
// debugging flag, handed on to the texture cache that loads the packs.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "qx64/textures/replacement_map.hpp"
#include "varne/render_interface.hpp"
#include "varne/render_types.hpp"

namespace QX64 {

class ShaderLibrary;
class TextureCache;

// The texture-pack side the application drives: keeps the loaded pack list in order and hands
// every change to the texture cache when one is attached.
class ReplacementPacks {
public:
    // The cache that loads the packs; null keeps only the records.
    void attachTextureCache(TextureCache* cache);
    void setReplacementMemoryBudget(std::uint64_t bytes);
    std::uint64_t replacementMemoryBudget() const;
    void clearReplacements();
    void loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories);
    std::vector<ReplacementDirectory> replacementDirectories() const;
    std::uint32_t replacementLoads() const;

    // Toggled by the developer key F4.
    std::atomic<bool> debuggingFlag{false};

private:
    mutable std::mutex mutex_;
    std::uint64_t memoryBudget_ = 0;
    std::vector<ReplacementDirectory> directories_;
    std::uint32_t loads_ = 0;
    TextureCache* cache_ = nullptr;
};

}  // namespace QX64
