#pragma once
// The part the application drives whose real version is still to come, in the least form the
// texture-pack actions need: the texture cache's replacement-pack side (the pack list, its memory
// budget and the debugging flag). The replacement packs of the texture cache replace this file.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "varne/render_interface.hpp"
#include "varne/render_types.hpp"

namespace QX64 {

class ShaderLibrary;

// A replacement-pack location: a mod's folder or archive and the mod id as its name.
struct ReplacementDirectory {
    std::filesystem::path dirOrZipPath;
    std::string name;
    bool operator==(const ReplacementDirectory&) const = default;
};

// Stand-in for the texture cache's replacement packs: keeps the loaded pack list in order.
class ReplacementPacksStandIn {
public:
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
};

}  // namespace QX64
