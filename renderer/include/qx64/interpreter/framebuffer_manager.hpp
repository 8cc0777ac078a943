#pragma once
// The renderer's record of the framebuffers the game draws into in console RAM, of the TMEM
// words that hold texels loaded from them, and of the tile copies (GPU copies of framebuffer
// regions) that stand in for those texels.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qx64/interpreter/fixed_point_rect.hpp"

namespace QX64 {

struct VI;
struct CPUWriteTexels;

// The region of a framebuffer that a TMEM load reads. Hashed whole as its 32 bytes, so the
// padding bytes are kept zero.
struct TileCopyKey {
    std::uint32_t address = 0;
    std::uint8_t siz = 0;
    std::uint8_t fmt = 0;  // the framebuffer's colour format; 5 marks a depth framebuffer
    std::uint8_t zero[2] = {0, 0};
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;  // pixels
    std::uint32_t lineTexels = 0;
    std::uint32_t drawKind = 0;

    bool valid() const { return left < right && top < bottom; }
    std::uint64_t hash() const;
    bool operator==(const TileCopyKey&) const = default;
};
static_assert(sizeof(TileCopyKey) == 32);

// The two parameter words of a sampled tile copy: the texel shift and the texel mask, S in the
// low 32 bits and T in the high 32 bits of each. A copy is sampled unshifted and unmasked unless
// its reinterpretation says otherwise.
constexpr std::uint64_t TileCopyUnshifted = 0;
constexpr std::uint64_t TileCopyUnmasked = ~std::uint64_t(0);

// Work queued with a framebuffer pair: console-RAM pixels written into a render target (1),
// a render-target region copied into a tile copy (2), a tile copy reinterpreted (3).
struct FramebufferOperation {
    enum Kind : std::uint32_t { RAMToTarget = 1, TileCopy = 2, Reinterpret = 3 };
    std::uint32_t kind = RAMToTarget;
    std::uint32_t address = 0;
    std::uint64_t textureId = 0;   // kind 1: texture of the interpreter's pool of CPU writes
    // Kind 1: what that texture holds, for a consumer that draws from textures of its own pool.
    std::shared_ptr<const CPUWriteTexels> texels;
    std::uint64_t tileCopyId = 0;  // kind 2: destination; kind 3: source
    TileCopyKey key;               // kind 2
    // Kind 3.
    std::uint8_t sourceSiz = 0, sourceFmt = 0;
    std::uint64_t destinationId = 0;
    std::uint8_t destinationSiz = 0, destinationFmt = 0;
    std::uint8_t flags[2] = {0, 0};            // UL scale S and T
    std::uint64_t parameters[2] = {0, 0};      // texel shift, texel mask (S low, T high)
    std::uint64_t paletteHash = 0;
    std::uint32_t paletteValue = 0;
};

struct Framebuffer {
    std::uint32_t address = 0, addressEnd = 0;
    std::uint8_t siz = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frameHeight = 0;  // largest bottom row drawn this frame
    std::uint32_t maxHeight = 0;    // largest bottom row since the last width or size change
    std::uint32_t heightSpare = 0;  // zeroed on such a change
    std::vector<std::uint8_t> ramImage;
    FixedPointRect modifiedRect;
    // 0 none, 1 colour, 2 depth: where the newest contents are (with modifiedRect), as the
    // workload thread's passes leave it; rendering to RAM keeps this with its own passes.
    std::uint32_t renderTargetTag = 0;
    std::uint8_t fmt = 0;               // 5 when it served as a depth image
    std::uint64_t writeStamp = 0;
    std::uint32_t cpuWrittenBytes = 0;
    std::uint32_t drawnBytes = 0;
    std::uint64_t ramHash = 0;
    bool ramHashStored = false;
    std::array<std::uint32_t, 4> drawCounts{};
    std::unordered_map<std::uint64_t, std::uint64_t> tileCopies;  // key hash -> tile-copy id
    std::uint64_t tileCopiesGeneration = 0;
    std::uint64_t tileCopiesStamp = 0;
    bool widthChanged = false, sizChanged = false, overlapped = false;
    bool isDepth = false;
    // CPU writes were found in its RAM since a pair last drew into it.
    bool cpuWritePending = false;
    // 1 while it is the picture the present thread showed last of the images a frame drew: set
    // and cleared by the present thread only (under the shared framebuffer and target locks).
    std::uint8_t lastShown = 0;

    static std::uint32_t imageRowBytes(std::uint32_t width, std::uint8_t siz) { return (width << siz) / 2; }
    std::uint32_t imageRowBytes(std::uint32_t w) const { return imageRowBytes(w, siz); }
    std::uint32_t rowBytes() const { return imageRowBytes(width); }
    // Every row drawn since its width or pixel size last changed, not only this frame's: what a
    // render target of it holds, and what one made anew takes from RAM.
    std::uint32_t wholeHeight() const { return std::max(height, maxHeight); }
    bool overlaps(std::uint32_t start, std::uint32_t end) const { return start < addressEnd && address < end; }
    void clearModifiedState() {
        renderTargetTag = 0;
        modifiedRect.makeNull();
    }
    bool differsFromTag(std::uint32_t tag) const { return renderTargetTag != 0 && renderTargetTag != tag; }
    void clearReadFlags() { widthChanged = sizChanged = overlapped = false; }
    void addDrawCounts(const std::array<std::uint32_t, 4>& counts) {
        for (std::size_t i = 0; i < 4; ++i) drawCounts[i] += counts[i];
    }
    // Index of the largest draw counter (the first of equal ones).
    std::uint32_t drawKind() const;
};

// TMEM words [start, end) hold texels loaded from the framebuffer at `address`; the upper half
// of an RGBA32 load lies 256 words higher.
struct TMEMFramebufferRange {
    std::uint32_t start = 0, end = 0;
    std::uint32_t address = 0;
    TileCopyKey key;  // all zero until a tile copy is assigned
    std::uint64_t tileCopyId = 0;
    bool readsDrawnArea = false;
};

// A tile copy's bookkeeping; the GPU objects live with the framebuffer operations.
struct TileCopy {
    std::uint64_t id = 0;
    std::uint32_t allocatedWidth = 0, allocatedHeight = 0;  // multiples of 32
    std::uint32_t address = 0;
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    std::uint8_t flags = 0;
    std::uint64_t words[2] = {0, 0};
    std::int32_t origin[2] = {0, 0};
    std::uint32_t drawKind = 0;
    float scale = 1.0f;
    bool refillColor = false, refillDepth = false, newTexture = false, invalid = false;
    std::uint64_t generation = 0;
    std::uint32_t requestWidth = 0, requestHeight = 0;
};

struct TMEMTileCopyResult {
    std::uint64_t tileCopyId = 0;  // 0: none
    std::uint32_t width = 0, height = 0, lineTexels = 0;
    std::uint8_t siz = 0, fmt = 0;
    bool needsReinterpretation = false;
    bool readsDrawnArea = false;
};

class FramebufferManager {
public:
    std::unordered_map<std::uint32_t, Framebuffer> framebuffers;
    std::unordered_map<std::uint64_t, TileCopy> tileCopies;
    std::uint64_t nextTileCopyId = 0;
    std::unordered_map<std::uint64_t, std::uint64_t> reinterpretations;
    std::uint32_t reinterpretationCount = 0;
    std::vector<TMEMFramebufferRange> tmemRanges;
    std::uint64_t generation = 0;
    std::uint64_t writeStamp = 0;

    // Finds or creates the record at address and brings its size up to date.
    Framebuffer& get(std::uint32_t address, std::uint8_t siz, std::uint32_t width, std::uint32_t height);
    Framebuffer* find(std::uint32_t address);
    // The most recently written record overlapping [start, end).
    Framebuffer* findLatestOverlapping(std::uint32_t start, std::uint32_t end);
    void markOverlapping(const Framebuffer& fb, std::uint32_t start, std::uint32_t end);
    std::uint64_t nextWriteStamp() { return ++writeStamp; }

    // A plain load overwrote TMEM words [start, start + words) (masked by mask, wrapping).
    void clearTMEMRange(std::uint32_t start, std::uint32_t words, std::uint32_t mask);
    // Notes TMEM words loaded from the framebuffer at address; the new records' indices in
    // tmemRanges go into created when given.
    void recordFramebufferTMEM(std::uint32_t address, std::uint32_t start, std::uint32_t words, std::uint32_t mask,
                               bool rgba32, bool readsDrawnArea, std::vector<std::size_t>* created = nullptr);
    void clearTMEMReads();
    TMEMTileCopyResult findTMEMTileCopy(std::uint32_t tmemStart, std::uint32_t tmemEnd, std::uint32_t lineTexels,
                                        std::uint8_t siz, std::uint8_t fmt, bool usesPalette,
                                        std::uint8_t palette) const;
    // The texture hash of a tile whose TMEM holds the tile copy `id`, at TMEM word tmemWord.
    std::uint64_t tileCopyTMEMHash(std::uint64_t id, std::uint32_t tmemWord) const;
    std::uint64_t acquireTileCopyId(std::uint32_t width, std::uint32_t height);

    void endFrame();
    void resetFrameCounters();

    // Console-RAM comparisons; rdram is the whole console RAM image. Bytes past its end are
    // not hashed.
    void storeRAMHashes(std::span<const std::uint8_t> rdram);
    void detectCPUWrites(std::span<const std::uint8_t> rdram, std::vector<std::uint32_t>& out, bool update);
    // The hash detectCPUWrites and storeRAMHashes take of a record's drawn console-RAM bytes.
    static std::uint64_t hashRAM(std::span<const std::uint8_t> rdram, const Framebuffer& fb);
    // Writes each listed record's console-RAM pixels to a texture through `write`, which returns
    // the texture id and the number of pixels written. A record whose CPU-written bytes reach a
    // quarter of its drawn bytes goes into removed instead (with removeLarge) and must be erased
    // by the caller; the others give operations of kind 1.
    using CPUWriteUpload = std::function<std::pair<std::uint64_t, std::uint32_t>(Framebuffer&)>;
    void uploadCPUWrites(const std::vector<std::uint32_t>& records, const CPUWriteUpload& write, bool removeLarge,
                         std::vector<FramebufferOperation>& operations, std::vector<std::uint32_t>& removed);
    // Hands every record's drawn console-RAM bytes (as the image holds them, cut at its end) to
    // the workload's copy buffer under index.
    using RAMCopySink =
        std::function<void(std::uint32_t index, std::uint32_t address, std::span<const std::uint8_t> bytes)>;
    void storeRAMCopies(const RAMCopySink& addCopy, std::span<const std::uint8_t> rdram, std::uint32_t index) const;
    void removeFramebuffers(const std::vector<std::uint32_t>& addresses);
    void clearTileCopies() { tileCopies.clear(); }

    std::uint32_t findPresentedFramebuffer(const VI& vi) const;
    std::pair<std::uint32_t, std::uint32_t> presentedSize(const VI& vi) const;

private:
    bool tileCopyIdInUse(std::uint64_t id) const;
};

}  // namespace QX64
