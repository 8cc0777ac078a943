#pragma once
// The pixels of a CPU write into a framebuffer, carried by the operation that applies them. The
// interpreter uploads what the CPU wrote into a texture pair of its own pool (converted values
// and the mask of the pixels that changed); a consumer with textures of its own, such as the
// workload thread, cannot name that pair, so the pair's texels are copied out once the upload
// ran and travel with the operation, and the consumer writes them into a pair of its own pool.

#include <cstdint>
#include <memory>
#include <vector>

#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/render_worker.hpp"

namespace QX64 {

struct CPUWriteTexels {
    std::uint32_t width = 0, height = 0;
    bool depth = false;      // values are 32-bit float depths, else colours
    bool wideColor = false;  // colours of 16 bits per channel, else 8
    // Rows packed: texelBytes() per value, one byte per mask texel (non-zero where the CPU
    // changed the pixel, so that the GPU's picture stays elsewhere).
    std::vector<std::uint8_t> values, changed;

    std::uint32_t texelBytes() const { return !depth && wideColor ? 8u : 4u; }
    varne::RenderFormat valueFormat() const;
};

// The copy of a pool pair's texels into buffers the CPU can read.
class CPUWriteTexelReadback {
public:
    // Records the copy of the first width x height texels of both textures of `entry` (a pair of
    // that kind: depth or a colour of the given width). False when a buffer could not be made.
    bool record(RenderWorker* worker, RenderTexturePool::Entry& entry, std::uint32_t width, std::uint32_t height,
                bool depth, bool wideColor);
    // Once the worker executed the copy: the texels, or null when a buffer could not be read.
    std::shared_ptr<const CPUWriteTexels> take();

private:
    CPUWriteTexels texels;
    std::uint32_t valuePitch = 0, maskPitch = 0;  // bytes per buffer row
    std::unique_ptr<varne::RenderBuffer> valueBuffer, maskBuffer;
};

// Acquires a pair of `pool` for the texels and records their upload into it; the upload buffers
// join `keep`, which must hold them until the worker executed. Null (with a message) when the
// texels do not fit a pair of the pool's colour format or a buffer could not be made.
RenderTexturePool::Entry* uploadCPUWriteTexels(RenderWorker* worker, RenderTexturePool& pool,
                                               const CPUWriteTexels& texels, bool usesHDR,
                                               std::vector<std::unique_ptr<varne::RenderBuffer>>& keep);

}  // namespace QX64
