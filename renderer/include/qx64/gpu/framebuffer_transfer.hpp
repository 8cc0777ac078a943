// Moving framebuffer pixels between console RAM and render targets, in the console's pixel
// formats. Readback converts rows of a target into console pixels on the GPU, collects them in a
// device-local buffer and copies them into a CPU-readable buffer, from which they go into the
// console RAM image. Upload converts console RAM rows into a texture pair of the pool, optionally
// counting on the GPU the pixels that differ from the previous upload.
//
// Byte order: the GPU side works in console byte order; the console RAM image keeps each 32-bit
// word in host order, so the byte at console offset i sits at image offset i XOR 3. Whole words
// are byte-reversed; bytes of partial words follow the same rule one by one, so no word outside
// the range changes and no byte of a partial word is lost.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "qx64/gpu/shader_library.hpp"

namespace QX64 {

// Bytes per row of a framebuffer of `width` pixels of size code `sizeCode` (0 4-bit .. 3 32-bit).
constexpr uint32_t framebufferRowBytes(uint32_t width, uint32_t sizeCode) { return (width << sizeCode) >> 1; }

// The buffer-view format of pixel data of a size code; UNKNOWN above 3.
varne::RenderFormat pixelViewFormat(uint32_t sizeCode);

// Console byte order <-> console RAM image. `image` is the image at a word-aligned console
// address; `offset` is the range's start from there.
void consoleBytesFromImage(const uint8_t *image, uint64_t offset, uint8_t *out, size_t size);
void imageBytesFromConsole(const uint8_t *console, uint8_t *image, uint64_t offset, size_t size);

constexpr uint32_t DepthFramebufferFormat = 5;

class FramebufferReadback {
public:
    struct View {
        std::unique_ptr<varne::RenderBufferFormattedView> view;
        uint32_t sizeCode = 0xFFFFFFFFu;
        // Remakes the view over `buffer` when it is missing or of another size code.
        void ensure(varne::RenderBuffer *buffer, uint32_t code);
    };
    struct Slot {
        std::unique_ptr<varne::RenderBuffer> buffer;
        std::unique_ptr<varne::RenderBuffer> uploadBuffer;
        View currentView, previousView, readbackView;
        std::unique_ptr<FbChangesInputDescriptorSet> uploadSet;
        uint32_t capacity = 0;
        // A new device-local buffer of `bytes`; views, upload buffer and set follow it.
        void recreate(varne::RenderDevice *device, uint32_t bytes);
    };
    struct Entry {
        std::unique_ptr<FbReadbackOutputDescriptorSet> readbackSet;
        std::unique_ptr<varne::RenderBuffer> readbackBuffer;
        uint64_t size = 0;
    };

    // Converts `rowCount` rows of console-byte-order pixels into the entry's textures; returns
    // the number of changed pixels, or rowCount x width without a comparison.
    uint32_t uploadRows(RenderWorker *worker, RenderTexturePool::Entry *entry, uint32_t width, uint32_t rowCount,
                        uint32_t sizeCode, uint32_t format, const uint8_t *consoleBytes, bool noCompare,
                        const ShaderLibrary *library);
    void recordTargetConversion(RenderWorker *worker, RenderTarget *target, uint32_t width, uint32_t firstRow,
                                uint32_t endRow, uint32_t sizeCode, uint32_t format, uint32_t ditherPattern,
                                uint32_t ditherRandomSeed, const ShaderLibrary *library);
    // Copies rows [firstRow, endRow) of the next recorded entry into the console RAM image of the
    // framebuffer (`image` at the framebuffer's word-aligned address). False, with nothing
    // copied and the entry left unread, when the buffer cannot be mapped or nothing is recorded.
    bool mapRows(uint32_t firstRow, uint32_t endRow, uint32_t width, uint32_t sizeCode, uint8_t *image);
    bool isReady() const;
    void clear();

    std::unique_ptr<varne::RenderBuffer> counterBuffer;
    std::unique_ptr<varne::RenderBuffer> counterReadback;
    std::unique_ptr<FbChangesClearDescriptorSet> counterSet;
    std::vector<Slot> slots;
    uint32_t slotsUsed = 0;
    std::vector<Entry> entries;
    uint32_t entriesRecorded = 0;
    uint32_t entriesRead = 0;
};

// Finds the stored copy of console RAM rows at `address` with the largest sequence number not
// above `sequenceLimit`: the image bytes of the copy (from its word-aligned start), or null.
using RAMSnapshotLookup = std::function<const uint8_t *(uint64_t sequenceLimit, uint32_t address)>;

// The transfer members of a console framebuffer's record and its transfer operations. Each
// operation records into the worker's open command list.
struct FramebufferTransfer {
    uint32_t address = 0;
    uint32_t pixelSize = 0;  // size code
    uint32_t width = 0;
    std::array<uint32_t, 4> drawCounters{};
    std::vector<uint8_t> pixelBytes;
    FramebufferReadback readback;

    uint32_t rowBytes(uint32_t w) const { return framebufferRowBytes(w, pixelSize); }
    // Index of the largest draw counter, the first of equal ones.
    uint32_t largestDrawCounter() const;

    void recordReadback(RenderWorker *worker, RenderTarget *target, uint32_t width, uint32_t firstRow, uint32_t endRow,
                        uint32_t format, uint32_t sequence, const ShaderLibrary *library);
    // After the worker has executed and waited, in the order of the recordings of the cycle.
    bool copyReadbackToRDRAM(uint8_t *image, uint32_t width, uint32_t firstRow, uint32_t endRow);
    // `image` is the framebuffer's console RAM image at its word-aligned address; rows from
    // `firstRow` are uploaded. Null when no pixel is uploaded.
    RenderTexturePool::Entry *uploadRAMToTexture(RenderWorker *worker, RenderTexturePool *pool, uint32_t usage,
                                                 uint32_t format, const uint8_t *image, uint32_t firstRow,
                                                 uint32_t rowCount, const ShaderLibrary *library);
    RenderTexturePool::Entry *uploadSnapshotToTexture(RenderWorker *worker, const RAMSnapshotLookup &snapshots,
                                                      RenderTexturePool *pool, uint32_t usage, uint32_t format,
                                                      uint64_t sequenceLimit, uint32_t firstRow, uint32_t rowCount,
                                                      const ShaderLibrary *library);
    uint32_t uploadRAMAndCountChanges(RenderWorker *worker, RenderTexturePool::Entry *entry, const uint8_t *image,
                                      uint32_t firstRow, uint32_t rowCount, uint32_t format, bool noCompare,
                                      const ShaderLibrary *library);

private:
    // Fills `pixelBytes` with the rows in console byte order.
    void gatherRows(const uint8_t *image, uint64_t offset, uint32_t rowCount);
};

}  // namespace QX64
