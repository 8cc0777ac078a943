#pragma once
// The interpreter's memory of which texture hashes the texture cache already holds, so that a
// texture is queued for upload once, and the texture dumps written for pack makers.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "qx64/interpreter/draw_call_tile.hpp"
#include "qx64/interpreter/rdp.hpp"

namespace QX64 {

class State;

// What the manager asks of the texture cache.
class TextureUploadQueue {
public:
    virtual ~TextureUploadQueue() = default;
    // Marks a cached texture as used in this frame.
    virtual void useTexture(std::uint64_t hash, std::uint64_t frame) = 0;
    // Queues a texture for decoding and upload; the bytes are copied.
    virtual void queueTextureUpload(std::uint64_t hash, std::uint64_t frame, const std::uint8_t* bytes,
                                    std::size_t byteCount, std::uint16_t width, std::uint16_t height,
                                    std::uint32_t tlut, const RDP::Tile& tile, bool decodeTMEM) = 0;
};

class TextureManager {
public:
    static constexpr std::uint32_t DumpHashVersion = 5;

    std::set<std::uint64_t> knownHashes;
    std::set<std::uint64_t> dumpedHashes;

    // A tile whose hash is already known.
    void useHash(TextureUploadQueue& cache, std::uint64_t frame, std::uint16_t width, std::uint16_t height,
                 std::uint64_t hash);
    // A tile decoded from TMEM through its descriptor; returns its texture hash.
    std::uint64_t useTMEM(State& state, const DrawCallTile& tile, TextureUploadQueue& cache, std::uint64_t frame,
                          std::uint16_t width, std::uint16_t height, std::uint32_t tlut);
    // A texture named by TMEM bytes [offset, offset + count); returns its hash.
    std::uint64_t useRawTMEM(State& state, const DrawCallTile& tile, TextureUploadQueue& cache, std::uint64_t frame,
                             std::uint32_t offset, std::uint32_t count, std::uint16_t width, std::uint16_t height,
                             std::uint32_t tlut);
    // Textures the cache evicted: their next use queues them again.
    void removeHashes(const std::vector<std::uint64_t>& hashes);
    // Writes the dump files of a hash once per start of dumping, into state.textureDumpPath.
    void dumpTexture(std::uint64_t hash, State& state, const DrawCallTile& tile, std::uint16_t width,
                     std::uint16_t height, std::uint32_t tlut);

    // "%016llx.v%u" of the hash at the dump version.
    static std::string dumpBaseName(std::uint64_t hash);
    static RDP::Tile tileOf(const DrawCallTile& tile);
    // The hash of a raw TMEM range, then its offset and count as 16-bit little-endian values.
    static std::uint64_t rawTMEMHash(const std::uint8_t* tmem, std::uint32_t offset, std::uint32_t count);
};

}  // namespace QX64
