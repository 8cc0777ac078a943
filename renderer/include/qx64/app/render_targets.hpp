#pragma once
// The render-target side the application drives: the multisampling record and the manager
// that owns the render targets. Only what set-up, multisampling changes and the end need is
// here; the targets' drawing operations belong to the framebuffer renderer.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "varne/render_types.hpp"

namespace QX64 {

struct RenderMultisampling {
    std::uint32_t sampleCount = 1;
    bool sampleLocationsSupported = false;
};

// The record for a sample count; sample positions are only used with more than one sample and
// where the device can place them.
RenderMultisampling multisamplingFromSampleCount(std::uint32_t sampleCount, bool sampleLocationsSupported);

struct RenderTarget {
    std::uint32_t address = 0;
    std::uint32_t usage = 0;  // 1 colour, 2 depth
    static varne::RenderFormat colorBufferFormat(bool usesHDR) {
        return usesHDR ? varne::RenderFormat::R16G16B16A16_UNORM : varne::RenderFormat::R8G8B8A8_UNORM;
    }
    static varne::RenderFormat depthBufferFormat() { return varne::RenderFormat::D32_FLOAT; }
};

class RenderTargetManager {
public:
    RenderMultisampling multisampling;
    bool usesHDR = false;

    void destroyAll() { targets_.clear(); }
    void setMultisampling(const RenderMultisampling& record) { multisampling = record; }
    void setUsesHDR(bool on) { usesHDR = on; }
    std::size_t targetCount() const { return targets_.size(); }
    // Finds or makes the target record of an address and usage.
    RenderTarget& get(std::uint32_t address, std::uint32_t usage);

private:
    std::unordered_map<std::uint64_t, std::unique_ptr<RenderTarget>> targets_;
};

}  // namespace QX64
