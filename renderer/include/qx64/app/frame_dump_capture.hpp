#pragma once
// The present thread's side of the frame dump: each drawn frame's game image (not the UI over
// it) is copied into a readback buffer, and one frame later, when that copy has surely
// finished, reduced to at most about 640 pixels in width and queued as an RGB record.

#include <cstdint>
#include <memory>

#include "qx64/app/vi_renderer.hpp"
#include "qx64/interpreter/frame_dump.hpp"

namespace varne {
class RenderBuffer;
}

namespace QX64 {

class FrameDumpCapture {
public:
    explicit FrameDumpCapture(FrameDump& dump);
    ~FrameDumpCapture();
    FrameDumpCapture(const FrameDumpCapture&) = delete;
    FrameDumpCapture& operator=(const FrameDumpCapture&) = delete;

    // Turns the previous frame's copy into a record, then records the copy of this frame's
    // image on `params.commandList` (the image is in SHADER_READ and is left so).
    void capture(const VIRenderer::DrawParameters& params, std::uint64_t presentId, std::uint32_t frameIndex,
                 std::uint32_t frameCount);
    // Reduces `width` x `height` pixels of four 8-bit (or, with `is16Bit`, four 16-bit)
    // channels, rows `rowPitch` bytes apart, by an n x n box mean (n = (width + 639) / 640)
    // into RGB and queues the record, unless the time since the first attempt lies outside
    // the dump's window.
    void buildRecord(std::uint64_t presentId, std::uint32_t frameIndex, std::uint32_t frameCount,
                     const std::uint8_t* data, std::uint32_t width, std::uint32_t height, std::uint32_t rowPitch,
                     bool is16Bit);
    // Drops the readback buffer (before its device goes away).
    void release();

    std::uint32_t pendingWidth() const { return pendingWidth_; }

private:
    FrameDump& dump_;
    std::unique_ptr<varne::RenderBuffer> readbackBuffer_;
    std::uint64_t readbackSize_ = 0;
    std::uint64_t pendingPresentId_ = 0;
    std::uint32_t pendingFrameIndex_ = 0, pendingFrameCount_ = 0;
    std::uint32_t pendingWidth_ = 0, pendingHeight_ = 0, pendingRowPitch_ = 0;
    bool pendingIs16Bit_ = false;
};

}  // namespace QX64
