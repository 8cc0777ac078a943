/*
 * Copies presented images back from the GPU and turns them into small RGB records for the frame
 * dump. capture works one call behind: it first reads the copy recorded by an earlier call and
 * passes it to buildRecord, then records a copy of the current image into the same buffer. The
 * pending fields carry that frame's size, format and ids between the two calls, and a nonzero
 * pendingWidth_ marks a waiting copy. Since one buffer is reused, the earlier copy must have
 * finished on the GPU before the next call.
 */
#include "qx64/app/frame_dump_capture.hpp"

#include <chrono>
#include <cmath>
#include <cstring>

#include "varne/render_interface.hpp"

namespace QX64 {
namespace {

// Stores the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void putU32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = std::uint8_t(v >> (8 * i));
}
void putU64(std::uint8_t* out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

FrameDumpCapture::FrameDumpCapture(FrameDump& dump) : dump_(dump) {}
FrameDumpCapture::~FrameDumpCapture() = default;

// A copy still waiting is dropped with the buffer, so that frame gets no record.
void FrameDumpCapture::release() {
    readbackBuffer_.reset();
    readbackSize_ = 0;
    pendingWidth_ = 0;
}

void FrameDumpCapture::capture(const VIRenderer::DrawParameters& params, std::uint64_t presentId,
                               std::uint32_t frameIndex, std::uint32_t frameCount) {
    // The present thread waited for the previous frame's fence, so its copy is complete.
    if (pendingWidth_ != 0 && readbackBuffer_) {
        if (const void* data = readbackBuffer_->map()) {
            buildRecord(pendingPresentId_, pendingFrameIndex_, pendingFrameCount_, static_cast<const std::uint8_t*>(data),
                        pendingWidth_, pendingHeight_, pendingRowPitch_, pendingIs16Bit_);
            readbackBuffer_->unmap();
        } else {
            std::fprintf(stderr, "QX64_FRAME_DUMP: the frame's copy couldn't be mapped; the frame is left out\n");
        }
    }
    // Cleared ahead of the early returns below, so a call that records no new copy can't make the
    // next one dump the old frame again.
    pendingWidth_ = 0;

    if (params.image == nullptr || params.vi == nullptr || params.device == nullptr || params.commandList == nullptr)
        return;
    bool is16Bit = false;
    // buildRecord can read only four channels of 8 or 16 bits, so other formats are skipped.
    if (params.imageFormat == varne::RenderFormat::R16G16B16A16_UNORM)
        is16Bit = true;
    else if (params.imageFormat != varne::RenderFormat::R8G8B8A8_UNORM)
        return;

    // The copied area is the scaled framebuffer after downsampling: 320 wide at scale 4 with
    // downsample 2 gives 640. Clamping to the params' size keeps the copy within it.
    const VISize size = params.vi->framebufferSize();
    const std::uint32_t d = params.downsample == 0 ? 1 : params.downsample;
    const std::uint32_t width = std::min<std::uint32_t>(
        std::uint32_t(std::lround(double(size.width) * params.resolutionScale[0] / d)), params.width);
    const std::uint32_t height = std::min<std::uint32_t>(
        std::uint32_t(std::lround(double(size.height) * params.resolutionScale[1] / d)), params.height);
    if (width == 0 || height == 0) return;
    const std::uint32_t bytesPerPixel = is16Bit ? 8 : 4;
    // Rows are padded to a multiple of 256 bytes: 427 pixels of 4 bytes take 1708, which becomes
    // 1792.
    const std::uint32_t rowPitch = (width * bytesPerPixel + 255) / 256 * 256;
    const std::uint64_t bytes = std::uint64_t(rowPitch) * height;
    // The buffer grows but never shrinks. Replacing it here loses nothing, because the waiting
    // copy was already read above.
    if (!readbackBuffer_ || readbackSize_ < bytes) {
        readbackBuffer_.reset();
        readbackBuffer_ = params.device->createBuffer(varne::RenderBufferDesc::ReadbackBuffer(bytes));
        readbackSize_ = readbackBuffer_ ? bytes : 0;
        if (!readbackBuffer_) return;
    }

    varne::RenderCommandList* list = params.commandList;
    const varne::RenderTextureBarrier toCopy{params.image, varne::RenderTextureLayout::COPY_SOURCE};
    const varne::RenderBufferBarrier bufferBarrier{readbackBuffer_.get(), varne::RenderBufferAccess::WRITE};
    list->barriers(varne::RenderBarrierStage::COPY, &bufferBarrier, 1, &toCopy, 1);
    // The footprint's row length is in pixels, so the byte pitch is divided back; 256 is a
    // multiple of both pixel sizes, so the division is exact.
    list->copyTextureRegion(
        varne::RenderTextureCopyLocation::PlacedFootprint(readbackBuffer_.get(), params.imageFormat, width, height, 1,
                                                          rowPitch / bytesPerPixel),
        varne::RenderTextureCopyLocation::Subresource(params.image));
    // Returns the image to the layout for shader reads before later graphics work.
    const varne::RenderTextureBarrier back{params.image, varne::RenderTextureLayout::SHADER_READ};
    list->barriers(varne::RenderBarrierStage::GRAPHICS, nullptr, 0, &back, 1);

    pendingPresentId_ = presentId;
    pendingFrameIndex_ = frameIndex;
    pendingFrameCount_ = frameCount;
    // Set only once the copy is recorded, since a nonzero width makes the next call read the
    // buffer.
    pendingWidth_ = width;
    pendingHeight_ = height;
    pendingRowPitch_ = rowPitch;
    pendingIs16Bit_ = is16Bit;
}

void FrameDumpCapture::buildRecord(std::uint64_t presentId, std::uint32_t frameIndex, std::uint32_t frameCount,
                                   const std::uint8_t* data, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t rowPitch, bool is16Bit) {
    // The range is tested when the record is built, not when the copy was recorded.
    if (!dump_.inRange(dump_.secondsSinceStart())) return;
    // Smallest whole divisor that brings the width to 640 or less: 1280 gives 2, and 1281 gives 3
    // with an output width of 427. The height uses the same divisor, and leftover columns and rows
    // are cut off.
    const std::uint32_t n = (width + 639) / 640;
    const std::uint32_t outWidth = n != 0 ? width / n : 0;
    const std::uint32_t outHeight = n != 0 ? height / n : 0;
    FrameDump::Record record;
    record.bytes.assign(FrameDump::RecordHeaderSize + std::size_t(outWidth) * outHeight * 3, 0);
    std::uint8_t* header = record.bytes.data();
    std::memcpy(header, "QXFD", 4);
    putU32(header + 4, outWidth);
    putU32(header + 8, outHeight);
    putU32(header + 12, frameIndex);
    putU32(header + 16, frameCount);
    putU32(header + 20, 0);
    putU64(header + 24, presentId);
    putU64(header + 32, std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count()));

    if (data != nullptr && outWidth != 0 && outHeight != 0) {
        const std::uint32_t bytesPerPixel = is16Bit ? 8 : 4;
        // The high byte of each 16-bit channel, or the 8-bit channel itself.
        const std::uint32_t channelStep = is16Bit ? 2 : 1, channelOffset = is16Bit ? 1 : 0;
        const std::uint32_t area = n * n;
        std::uint8_t* out = header + FrameDump::RecordHeaderSize;
        // Each output pixel is the mean of an n by n block, rounded down; alpha is ignored. Source
        // rows are found through rowPitch because of their padding.
        for (std::uint32_t y = 0; y < outHeight; ++y) {
            for (std::uint32_t x = 0; x < outWidth; ++x) {
                std::uint32_t sum[3] = {0, 0, 0};
                for (std::uint32_t r = y * n; r < y * n + n; ++r) {
                    const std::uint8_t* row = data + std::size_t(r) * rowPitch;
                    for (std::uint32_t c = x * n; c < x * n + n; ++c) {
                        const std::uint8_t* pixel = row + std::size_t(c) * bytesPerPixel + channelOffset;
                        for (int k = 0; k < 3; ++k) sum[k] += pixel[k * channelStep];
                    }
                }
                for (int k = 0; k < 3; ++k) *out++ = std::uint8_t(sum[k] / area);
            }
        }
    }
    dump_.queueRecord(std::move(record));
}

}  // namespace QX64
