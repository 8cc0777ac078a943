#pragma once
// Readbacks of a flush's last framebuffers that are written into console RAM one display list
// late. The RAM each of them will overwrite is kept as a snapshot; the GPU's pixels are written
// word by word only where RAM still holds the snapshot, so what the game's CPU code wrote into
// the framebuffer meanwhile is kept.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace QX64 {

struct PendingReadback {
    std::uint32_t address = 0;
    std::uint32_t width = 0;  // pixels
    std::uint32_t firstRow = 0;
    std::uint32_t endRow = 0;
};

struct RAMSnapshot {
    std::uint32_t baseAddress = 0;     // the framebuffer address rounded down to a word
    std::vector<std::uint32_t> words;  // RAM words from baseAddress, in the image's host order
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // word ranges [first, end) readbacks write
    bool compared = false;
    bool cpuWrote = false;
};

// FNV-1a over the four bytes of a framebuffer address.
struct FramebufferAddressHash {
    std::size_t operator()(std::uint32_t address) const {
        std::uint32_t h = 2166136261u;
        for (int i = 0; i < 4; ++i) {
            h ^= (address >> (8 * i)) & 0xFFu;
            h *= 16777619u;
        }
        return h;
    }
};
using RAMSnapshotMap = std::unordered_map<std::uint32_t, RAMSnapshot, FramebufferAddressHash>;

// What the deferred readback needs of the GPU side's readback buffers of a framebuffer.
class ReadbackBuffers {
public:
    virtual ~ReadbackBuffers() = default;
    // True when the framebuffer has a recorded readback that was not consumed yet.
    virtual bool hasUnreadReadback(std::uint32_t address) const = 0;
    // True when the GPU has finished the framebuffer's next readback.
    virtual bool readbackReady(std::uint32_t address) const = 0;
    // Waits until the GPU work that fills the readback buffers has finished.
    virtual void waitForReadbacks() = 0;
    // Consumes the framebuffer's next readback without writing it anywhere.
    virtual void skipReadback(std::uint32_t address) = 0;
    // Consumes the next readback and writes its rows, in the RAM image's byte lanes, into `image`
    // (the image of RAM from the framebuffer's word-aligned address). False when nothing was
    // written.
    virtual bool writeReadbackRows(std::uint32_t address, std::uint32_t width, std::uint32_t firstRow,
                                   std::uint32_t endRow, std::uint8_t* image) = 0;
};

// Whether the n-th CPU write found is printed: the first sixteen, then powers of two.
bool reportsCPUWrite(std::uint32_t n);

}  // namespace QX64
