#pragma once
// The rasteriser-side state that display-list commands set: TMEM, images, tile descriptors,
// other mode and combine, colours with their push/pop stacks, scissor, conversion and key
// values, and the alignment records of the extended commands.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "qx64/interpreter/fixed_point_rect.hpp"

namespace QX64 {

class State;
struct GBI;
struct Framebuffer;
struct TileCopyKey;

// Origins below 2048 make x coordinates relative to a point of the colour image, in units of
// 1/1024 of its width; 2048 or more adds nothing.
struct RectAlignment {
    static constexpr std::uint16_t NoOrigin = 2048;
    std::uint16_t leftOrigin = NoOrigin;
    std::uint16_t rightOrigin = NoOrigin;
    std::int32_t ulxOffset = 0;
    std::int32_t ulyOffset = 0;
    std::int32_t lrxOffset = 0;
    std::int32_t lryOffset = 0;
    std::int32_t minX = std::numeric_limits<std::int32_t>::min();
    std::int32_t minY = std::numeric_limits<std::int32_t>::min();
    std::int32_t maxX = std::numeric_limits<std::int32_t>::max();
    std::int32_t maxY = std::numeric_limits<std::int32_t>::max();
    bool operator==(const RectAlignment&) const = default;
};

struct RDPTextureImage {
    std::uint32_t address = 0;
    std::uint8_t fmt = 0, siz = 0;  // siz: 0 = 4-bit, 1 = 8-bit, 2 = 16-bit, 3 = 32-bit texels
    std::uint16_t width = 0;        // texels
    bool operator==(const RDPTextureImage&) const = default;
};


// A value stack of 16 entries; the current value is entry depth - 1.
template <typename T>
struct ValueStack {
    static constexpr std::int32_t Capacity = 16;
    std::array<T, Capacity> entries{};
    std::int32_t depth = 1;

    T& top() { return entries[static_cast<std::size_t>(depth - 1)]; }
    const T& top() const { return entries[static_cast<std::size_t>(depth - 1)]; }
    bool push() {
        if (depth >= Capacity) return false;
        entries[static_cast<std::size_t>(depth)] = entries[static_cast<std::size_t>(depth - 1)];
        ++depth;
        return true;
    }
    bool pop() {
        if (depth < 2) return false;
        --depth;
        return true;
    }
};

struct Color4 {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Color4&) const = default;
};

class RDP {
public:
    static constexpr std::size_t TMEMSize = 4096;
    static constexpr std::size_t TileCount = 8;

    using TextureImage = RDPTextureImage;
    // One of the eight tile descriptors (the shaders' 64-byte `RDPTile` record is made from it).
    struct Tile {
        std::uint8_t fmt = 0, siz = 0;
        std::uint16_t line = 0;  // row stride in 64-bit words
        std::uint16_t tmem = 0;  // start in 64-bit words
        std::uint8_t palette = 0, cms = 0, cmt = 0, masks = 0, maskt = 0, shifts = 0, shiftt = 0;
        std::uint16_t uls = 0, ult = 0, lrs = 0, lrt = 0;  // 10.2
        bool operator==(const Tile&) const = default;
    };
    // One load command into TMEM as recorded for replay at the frame's flush.
    struct LoadOperation {
        enum Type : std::uint32_t { Tile = 0, Block = 1, TLUT = 2 };
        std::uint32_t type = Tile;
        RDP::Tile tile;
        RDPTextureImage textureImage;
        std::uint8_t tileIndex = 0;
        std::uint16_t uls = 0, ult = 0, lrs = 0, lrt = 0;  // for a block load lrt is dxt
    };
    struct ColorImage {
        std::uint32_t address = 0;
        std::uint8_t fmt = 0, siz = 0;
        std::uint16_t width = 0;
    };
    struct OtherMode {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
    };
    struct ScissorEntry {
        FixedPointRect rect;
        std::uint8_t mode = 0;
        std::uint16_t leftOrigin = RectAlignment::NoOrigin;
        std::uint16_t rightOrigin = RectAlignment::NoOrigin;
    };

    std::array<std::uint8_t, TMEMSize> tmem{};
    TextureImage textureImage;
    std::array<Tile, TileCount> tiles{};
    std::array<std::uint64_t, TileCount> tileReplacementHash{};
    ColorImage colorImage;
    bool colorImageChanged = false;
    std::uint32_t depthImageAddress = 0;
    bool depthImageChanged = false;
    RectAlignment rectAlign;
    RectAlignment scissorAlign;
    std::uint8_t rectFlags = 0;
    std::uint32_t extendedModeFlags = 0;
    GBI* rdpGBI = nullptr;
    std::array<std::uint8_t, 256> commandWords{};
    State* state = nullptr;
    OtherMode otherMode;

    ValueStack<std::uint64_t> combineStack;  // first command word low, second high
    ValueStack<Color4> envColorStack, primColorStack, blendColorStack, fogColorStack;
    ValueStack<Color4> primLODStack;    // lodFrac / 256, minLevel / 32; moves with primColorStack
    ValueStack<Color4> primDepthStack;  // z, deltaZ
    ValueStack<std::uint32_t> fillColorStack;
    ValueStack<ScissorEntry> scissorStack;

    std::array<std::int32_t, 6> convert{};
    std::array<LoadOperation, TMEMSize / 8> tmemLoadRecords{};
    Color4 keyCenter, keyScale;

    // A raw RDP list's command cut off at the end of one buffer, completed by the next.
    std::array<std::uint8_t, 256> pendingCommand{};
    std::uint32_t pendingBytes = 0;
    std::uint32_t missingBytes = 0;

    explicit RDP(State* owner);

    void reset();
    void resetAlignment();

    void setColorImage(std::uint8_t fmt, std::uint8_t siz, std::uint16_t width, std::uint32_t address);
    void setDepthImage(std::uint32_t address);
    void setTextureImage(std::uint8_t fmt, std::uint8_t siz, std::uint16_t width, std::uint32_t address);
    void setCombine(std::uint64_t combine);
    void pushCombine();
    void popCombine();
    void setTile(std::uint8_t tile, std::uint8_t fmt, std::uint8_t siz, std::uint16_t line, std::uint16_t tmemAddress,
                 std::uint8_t palette, std::uint8_t cmt, std::uint8_t cms, std::uint8_t maskt, std::uint8_t masks,
                 std::uint8_t shiftt, std::uint8_t shifts);
    void setTileSize(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs, std::uint16_t lrt);
    void setTileReplacementHash(std::uint8_t tile, std::uint64_t hash);
    void clearTileReplacementHash(std::uint8_t tile);
    void setEnvColor(std::uint32_t color);
    void setPrimColor(std::uint8_t lodFrac, std::uint8_t minLevel, std::uint32_t color);
    void setBlendColor(std::uint32_t color);
    void setFogColor(std::uint32_t color);
    void setFillColor(std::uint32_t color);
    void pushEnvColor();
    void popEnvColor();
    void pushPrimColor();
    void popPrimColor();
    void pushBlendColor();
    void popBlendColor();
    void pushFogColor();
    void popFogColor();
    void pushFillColor();
    void popFillColor();
    void setOtherMode(std::uint32_t high, std::uint32_t low);
    void setPrimDepth(std::uint16_t z, std::uint16_t deltaZ);
    void setScissor(std::uint8_t mode, std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry);
    void setScissorAligned(std::uint8_t mode, std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                           const RectAlignment& alignment);
    void pushScissor();
    void popScissor();
    void setConvert(std::int32_t k0, std::int32_t k1, std::int32_t k2, std::int32_t k3, std::int32_t k4,
                    std::int32_t k5);
    void setKeyR(std::uint32_t center, std::uint32_t scale, std::uint32_t width);
    void setKeyGB(std::uint32_t centerG, std::uint32_t scaleG, std::uint32_t widthG, std::uint32_t centerB,
                  std::uint32_t scaleB);
    void setRectAlign(const RectAlignment& alignment) { rectAlign = alignment; }
    void setScissorAlign(const RectAlignment& alignment) { scissorAlign = alignment; }
    void setRectFlags(std::uint8_t flags) { rectFlags = flags & 3; }
    void setExtendedModeBit0(std::uint32_t value);
    void setExtendedModeBits1And2(std::uint32_t value);
    void setExtendedModeBit3(std::uint32_t value);
    void setDefaultGBI(GBI* gbi) { rdpGBI = gbi; }

    // x shifted by the colour-image point that origin names (none for 2048 or more).
    std::int32_t originX(std::int32_t x, std::uint16_t origin) const;

    // Colour, depth and texture image addresses: 31 bits when bit 31 is set and extended
    // addressing is on, else 24 bits.
    std::uint32_t maskAddress(std::uint32_t address) const;

    static Color4 colorFromRGBA(std::uint32_t rgba);

    // Load commands: store the coordinates in the tile and record the load for the flush
    // (coordinates in 10.2, load block's in whole texels with dxt last).
    void loadTile(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs, std::uint16_t lrt);
    void loadBlock(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs, std::uint16_t dxt);
    void loadTLUT(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs, std::uint16_t lrt);

    // Write TMEM from console RAM as a recorded load does; bytes outside console memory read
    // as zero.
    void replayLoadTile(const Tile& tile, const TextureImage& image);
    void replayLoadBlock(const Tile& tile, const TextureImage& image);
    void replayLoadTLUT(const Tile& tile, const TextureImage& image);
    // Replays the loads in order, noting each in tmemLoadRecords at its TMEM word.
    void replayLoadOperations(const std::vector<LoadOperation>& operations);

    // TMEM words a load command overwrites.
    static std::uint32_t loadTileTMEMWords(const Tile& tile);
    static std::uint32_t loadBlockTMEMWords(const Tile& tile);
    static std::uint32_t loadTLUTTMEMWords(const Tile& tile);

    // A load reads console bytes [start, end): when they lie in what the open framebuffer pair
    // drew, the pair is closed so that the load sees the drawing.
    void checkFramebufferRead(std::uint32_t start, std::uint32_t end);
    // A load from a framebuffer: notes the TMEM words it filled and, when it reads a region
    // the GPU can copy, queues the tile copy that stands in for the console bytes.
    void detectTileCopy(std::uint32_t tmemStart, std::uint32_t words, std::uint32_t mask, std::uint32_t start,
                        std::uint32_t end, std::uint32_t lineTexels, std::uint32_t rows, bool rgba32);
    // The framebuffer region that console bytes [start, end) cover, or none when they do not
    // make a whole rectangle of its pixels. lineTexels and rows 0 mean a block load.
    static std::optional<TileCopyKey> computeTileCopyRegion(const Framebuffer& fb, std::uint32_t start,
                                                            std::uint32_t end, std::uint32_t lineTexels,
                                                            std::uint32_t rows);
    // A texture read straight from console RAM (backgrounds): the hash of its bytes and four
    // values of the caller; true when a texture pack replaces it.
    bool hashDirectTexture(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs,
                           std::uint16_t lrt, std::uint8_t value1, std::uint8_t value2, std::uint16_t value3,
                           std::uint16_t value4, std::uint64_t& hash);
    // Whether such a texture reads a framebuffer region that a tile copy can stand in for.
    bool checkDirectTextureFramebuffer(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs,
                                       std::uint16_t lrt);

    // Drawing commands (10.2 coordinates; s and t 10.5, dsdx and dtdy 5.10).
    void fillRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry);
    void fillRectangleAligned(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                              const RectAlignment& alignment);
    void textureRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry, std::uint8_t tile,
                          std::int16_t s, std::int16_t t, std::int16_t dsdx, std::int16_t dtdy, bool flip);
    void textureRectangleAligned(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                                 std::uint8_t tile, std::int16_t s, std::int16_t t, std::int16_t dsdx,
                                 std::int16_t dtdy, bool flip, const RectAlignment& alignment);
    void drawRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry, std::int16_t s,
                       std::int16_t t, std::int16_t dsdx, std::int16_t dtdy, bool flip,
                       const RectAlignment& alignment);
    // count triangles of a raw RDP list: 4 position floats (pixels), 2 texture-coordinate and
    // 4 colour floats per vertex, three vertices each.
    void drawTriangles(std::uint32_t count, const float* positions, const float* texcoords, const float* colors,
                       std::uint8_t tile, std::uint8_t levels);
    // Opens a new framebuffer pair when the colour or depth image changed.
    void updateFramebufferPair();
    // Grows the texel bounds of the draw call's tiles to take (s, t).
    void extendTileBounds(float s, float t);

private:
    void mark(std::uint32_t attribute);
    // The descriptor a load command names (tile 0 to 7), with the command's coordinates kept in it.
    Tile& keepLoadCoordinates(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs,
                              std::uint16_t lrt);
    // A tile or block load of `words` TMEM words from console bytes [start, end): what the
    // framebuffer manager knew of those words is cleared, then a read from a framebuffer is noted.
    void noteTMEMLoad(const Tile& t, std::uint32_t words, std::uint32_t start, std::uint32_t end,
                      std::uint32_t lineTexels, std::uint32_t rows);
    void recordLoad(std::uint32_t type, std::uint8_t tile);
    void loadWarning(const char* format, std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0);
    std::uint8_t consoleByte(std::uint64_t address) const;
    // Copies the 64-bit word at console address `source` to TMEM byte `dest` (a negative
    // source reads as zero); an RGBA32 word splits its halves between the low and high banks.
    void storeLoadWord(std::int64_t source, std::uint32_t dest, std::uint32_t parity, bool rgba32);
    std::int32_t originOffset(std::uint16_t origin) const;
};

using LoadOperation = RDP::LoadOperation;

}  // namespace QX64
