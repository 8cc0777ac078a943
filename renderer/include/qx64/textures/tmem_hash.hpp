#pragma once
// Texture hashes of what the game loaded into TMEM. A texture is named by the XXH3-64 of the
// TMEM bytes a draw tile reads, of the palette entries those texels use and of the tile's
// shape. Older hash versions stay available because texture packs list hashes made by them.

#include <array>
#include <cstddef>
#include <cstdint>

#ifndef XXH_STATIC_LINKING_ONLY
#define XXH_STATIC_LINKING_ONLY
#endif
#include <xxhash.h>

#include "qx64/interpreter/rdp.hpp"

namespace QX64 {

// The hash version that new textures are named by.
inline constexpr std::uint32_t CurrentTMEMHashVersion = 5;

// Collects a byte stream read out of TMEM (with its wrap-around and odd-row word layout) and
// hashes it. Streams of up to BufferSize bytes are hashed in one pass; longer ones stream.
// Lives on the caller's stack and never allocates.
class TMEMHasher {
public:
    static constexpr std::uint32_t BufferSize = 8192;

    // tmem: the 4096-byte TMEM image; regionSize: 2048 or 4096, the span ranges wrap in.
    TMEMHasher(const std::uint8_t* tmem, std::uint32_t regionSize, std::uint32_t version, bool paletteLookup);

    void append(const std::uint8_t* bytes, std::size_t count);
    // Appends `size` TMEM bytes from address `start` of the region in the half at `half` (0 or
    // 2048), each region byte at most once; odd rows undo the row's word swap from version 4.
    void addRange(std::uint32_t start, std::uint32_t half, std::uint32_t size, bool oddRow);
    std::uint64_t digest();

    bool usedByteValuesValid() const { return usedByteValuesValid_; }
    const std::array<bool, 256>& usedByteValues() const { return usedByteValues_; }
    bool streaming() const { return streaming_; }
    std::uint32_t bufferedLength() const { return length_; }

private:
    void appendTexels(std::uint32_t start, std::uint32_t half, std::uint32_t count);
    void flushToState();

    std::array<std::uint8_t, BufferSize> buffer_;
    std::uint32_t length_ = 0;
    bool streaming_ = false;
    XXH3_state_t state_;
    const std::uint8_t* tmem_;
    std::uint32_t regionSize_;
    std::uint32_t version_;
    bool paletteLookup_;
    bool usedByteValuesValid_ = false;
    std::array<bool, 256> usedByteValues_;
};

// The texture hash of a draw tile: tile fmt, siz, line, tmem and palette are read; width and
// height in texels; tlut non-zero when texels index a palette; version 0 to 5.
std::uint64_t hashTMEM(const std::uint8_t* tmem, const RDP::Tile& tile, std::uint16_t width, std::uint16_t height,
                       std::uint32_t tlut, std::uint32_t version);

}  // namespace QX64
