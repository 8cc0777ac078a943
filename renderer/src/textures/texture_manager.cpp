/*
 * Names each texture a draw samples by a hash: the first sight of a hash queues an upload, and
 * later uses merely mark the texture as used in their frame. knownHashes decides between the two,
 * and a hash stays in it until removeHashes takes it out. The hash comes from the caller, from
 * TMEM read through a tile descriptor, or from a plain range of TMEM. With a dump path set, the
 * two TMEM routes also write the texture to files once per hash, along with the console RAM it
 * came from, worked out from the load recorded for its TMEM word.
 */
#include "qx64/textures/texture_manager.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#ifndef XXH_STATIC_LINKING_ONLY
#define XXH_STATIC_LINKING_ONLY
#endif
#include <xxhash.h>

#include "qx64/interpreter/state.hpp"
#include "qx64/textures/tmem_hash.hpp"

namespace QX64 {

namespace {

nlohmann::json tileJson(const RDP::Tile& t) {
    return {{"fmt", t.fmt},       {"siz", t.siz},       {"line", t.line},     {"tmem", t.tmem},
            {"palette", t.palette}, {"cms", t.cms},     {"cmt", t.cmt},       {"masks", t.masks},
            {"maskt", t.maskt},   {"shifts", t.shifts}, {"shiftt", t.shiftt}, {"uls", t.uls},
            {"ult", t.ult},       {"lrs", t.lrs},       {"lrt", t.lrt}};
}

nlohmann::json textureJson(const RDPTextureImage& i) {
    return {{"address", i.address}, {"fmt", i.fmt}, {"siz", i.siz}, {"width", i.width}};
}

// A type that is neither Block nor TLUT is named Tile.
const char* loadTypeName(std::uint32_t type) {
    switch (type) {
    case LoadOperation::Block:
        return "Block";
    case LoadOperation::TLUT:
        return "TLUT";
    default:
        return "Tile";
    }
}

const char* tlutName(std::uint32_t tlut) {
    if (tlut == 0x8000) return "RGBA16";
    if (tlut == 0xC000) return "IA16";
    return "None";
}

// A file that cannot be opened is skipped; the dump's other files are still written.
void writeBytes(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t count) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

void writeJson(const std::filesystem::path& path, const nlohmann::json& json) {
    std::ofstream out(path, std::ios::trunc);
    if (!out) return;
    out << json.dump(4) << '\n';
}

// Console-RAM bytes [start, start + length) as the image holds them; the part past the image's
// end is left out.
void writeConsoleBytes(const State& state, const std::filesystem::path& path, std::uint32_t start,
                       std::uint32_t length) {
    // Stays 0 without console RAM or with a start past its end, and the file is then written
    // empty. With 0x400000 bytes of RAM, a start of 0x3FFFF0 and a length of 0x40, 0x10 bytes are
    // written.
    std::size_t count = 0;
    if (state.rdram != nullptr && start < state.rdramSize) {
        count = std::min<std::size_t>(length, state.rdramSize - start);
    }
    writeBytes(path, count != 0 ? state.rdram + start : nullptr, count);
}

}  // namespace

std::string TextureManager::dumpBaseName(std::uint64_t hash) {
    // Sixteen hex digits, ".v", a version of at most ten digits and the terminator make 29
    // characters, so 40 cannot overflow.
    char name[40];
    std::snprintf(name, sizeof(name), "%016" PRIx64 ".v%u", hash, DumpHashVersion);
    return name;
}

RDP::Tile TextureManager::tileOf(const DrawCallTile& d) {
    RDP::Tile t;
    t.fmt = d.fmt;
    t.siz = d.siz;
    t.line = d.line;
    t.tmem = d.tmem;
    t.palette = d.palette;
    t.cms = d.cms;
    t.cmt = d.cmt;
    t.masks = d.masks;
    t.maskt = d.maskt;
    t.shifts = d.shifts;
    t.shiftt = d.shiftt;
    t.uls = d.uls;
    t.ult = d.ult;
    t.lrs = d.lrs;
    t.lrt = d.lrt;
    return t;
}

std::uint64_t TextureManager::rawTMEMHash(const std::uint8_t* tmem, std::uint32_t offset, std::uint32_t count) {
    // The range is kept inside TMEM; the hashed offset and count are the caller's.
    const std::uint32_t from = std::min<std::uint32_t>(offset, RDP::TMEMSize);
    // The offset is clamped first, so this subtraction cannot wrap. An offset at or past the end
    // of TMEM leaves a length of 0, and the hash then covers just the trailer.
    const std::uint32_t length = std::min<std::uint32_t>(count, RDP::TMEMSize - from);
    XXH3_state_t hasher;
    XXH3_64bits_reset(&hasher);
    XXH3_64bits_update(&hasher, tmem + from, length);
    // The low 16 bits of offset and count, low byte first whatever the host's byte order. Offset
    // 0x0100 and count 0x0800 give 00 01 00 08, so equal bytes at two offsets feed the hash
    // differently.
    const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
                                     static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
    XXH3_64bits_update(&hasher, trailer, sizeof(trailer));
    return XXH3_64bits_digest(&hasher);
}

void TextureManager::useHash(TextureUploadQueue& cache, std::uint64_t frame, std::uint16_t width,
                             std::uint16_t height, std::uint64_t hash) {
    if (knownHashes.contains(hash)) {
        cache.useTexture(hash, frame);
        return;
    }
    knownHashes.insert(hash);
    // There is no TMEM to hand over here: the hash is the caller's, and the upload is queued with
    // null bytes and a length of 0.
    cache.queueTextureUpload(hash, frame, nullptr, 0, width, height, 0, RDP::Tile{}, false);
}

std::uint64_t TextureManager::useTMEM(State& state, const DrawCallTile& tile, TextureUploadQueue& cache,
                                      std::uint64_t frame, std::uint16_t width, std::uint16_t height,
                                      std::uint32_t tlut) {
    const RDP::Tile descriptor = tileOf(tile);
    const std::uint8_t* tmem = state.rdp->tmem.data();
    const std::uint64_t hash = hashTMEM(tmem, descriptor, width, height, tlut, CurrentTMEMHashVersion);
    if (knownHashes.contains(hash)) {
        cache.useTexture(hash, frame);
    } else {
        // Recorded at once, so the next draw with this hash takes the branch above and does not
        // queue a second upload.
        knownHashes.insert(hash);
        cache.queueTextureUpload(hash, frame, tmem, RDP::TMEMSize, width, height, tlut, descriptor, true);
    }
    // Runs for known hashes too, so textures first seen before the dump path was set are still
    // written; dumpTexture itself drops repeats.
    if (!state.textureDumpPath.empty()) dumpTexture(hash, state, tile, width, height, tlut);
    return hash;
}

std::uint64_t TextureManager::useRawTMEM(State& state, const DrawCallTile& tile, TextureUploadQueue& cache,
                                         std::uint64_t frame, std::uint32_t offset, std::uint32_t count,
                                         std::uint16_t width, std::uint16_t height, std::uint32_t tlut) {
    const std::uint8_t* tmem = state.rdp->tmem.data();
    // Covers the range alone: width, height and TLUT mode do not enter this hash, unlike the one
    // in useTMEM.
    const std::uint64_t hash = rawTMEMHash(tmem, offset, count);
    if (knownHashes.contains(hash)) {
        cache.useTexture(hash, frame);
    } else {
        knownHashes.insert(hash);
        // All of TMEM is handed over, not just the hashed range, with an empty tile descriptor and
        // no TLUT mode.
        cache.queueTextureUpload(hash, frame, tmem, RDP::TMEMSize, width, height, 0, RDP::Tile{}, false);
    }
    // A size outside 1 to 4096 skips the dump alone; the texture is still queued or marked as
    // used.
    const bool dumpable = width >= 1 && width <= 4096 && height >= 1 && height <= 4096;
    if (!state.textureDumpPath.empty() && dumpable) dumpTexture(hash, state, tile, width, height, tlut);
    return hash;
}

// dumpedHashes is left as it is, so a texture that is uploaded again later is not dumped again.
void TextureManager::removeHashes(const std::vector<std::uint64_t>& hashes) {
    for (std::uint64_t hash : hashes) knownHashes.erase(hash);
}

void TextureManager::dumpTexture(std::uint64_t hash, State& state, const DrawCallTile& tile, std::uint16_t width,
                                 std::uint16_t height, std::uint32_t tlut) {
    // The hash is marked before the files are written, so a dump that fails is not tried again on
    // the next draw.
    if (!dumpedHashes.insert(hash).second) return;
    const std::filesystem::path folder = state.textureDumpPath;
    const std::string base = dumpBaseName(hash);
    const auto file = [&](const char* suffix) { return folder / (base + suffix); };
    const RDP& rdp = *state.rdp;

    writeBytes(file(".tmem"), rdp.tmem.data(), rdp.tmem.size());

    // Records are kept per TMEM word; the remainder keeps the index inside the array for whatever
    // word the tile names.
    const LoadOperation& load = rdp.tmemLoadRecords[tile.tmem % rdp.tmemLoadRecords.size()];
    const RDPTextureImage& image = load.textureImage;
    const RDP::Tile& source = load.tile;
    // Bytes per image row, where siz 0 is half a byte a texel and each step doubles it: 32 texels
    // at siz 2 give (32 << 2) >> 1 = 64.
    std::uint32_t rowBytes = (static_cast<std::uint32_t>(image.width) << image.siz) >> 1;
    const std::uint32_t xBytes = (static_cast<std::uint32_t>(source.uls >> 2) << image.siz) >> 1;
    std::uint32_t start = image.address;
    std::uint32_t length = 0;
    if (load.type == LoadOperation::Tile) {
        start = image.address + xBytes + rowBytes * (source.ult >> 2);
        // Tile coordinates carry two fraction bits, and the last row is included: ult 0 and lrt
        // 124 are rows 0 to 31, so 32 rows.
        length = rowBytes * (static_cast<std::uint32_t>(source.lrt >> 2) - (source.ult >> 2) + 1);
    } else if (load.type == LoadOperation::Block) {
        start = image.address + xBytes + rowBytes * source.ult;
        const std::int32_t texels = static_cast<std::int32_t>(source.lrs) - static_cast<std::int32_t>(source.uls);
        // Counts whole 8-byte words, the last one included. At siz 2, uls 0 and lrs 1023 give 1023
        // >> 2 = 255, and 255 * 8 + 8 = 2048 bytes.
        length = static_cast<std::uint32_t>(texels >> (4 - (source.siz & 3))) * 8 + 8;
        // A block load is one run of texels, so the image width need not be the row length; the
        // sampling tile's line, in 8-byte words, can raise it.
        rowBytes = std::max<std::uint32_t>(rowBytes, static_cast<std::uint32_t>(tile.line) * 8);
    }
    const std::uint32_t sampledRow = (static_cast<std::uint32_t>(width) << tile.siz) >> 1;
    // The larger of what was loaded and what the draw's rows span. A TLUT load leaves length at 0,
    // so there the rows alone decide.
    const std::uint32_t n = std::max(length, static_cast<std::uint32_t>(height) * std::max(rowBytes, sampledRow));
    if (n != 0) {
        writeConsoleBytes(state, file(".rice.rdram"), start, n);
        writeJson(file(".rice.json"),
                  {{"tile", tileJson(source)}, {"type", loadTypeName(load.type)}, {"texture", textureJson(image)}});
    }

    if (tlut != 0) {
        // Palettes start at word 256. A 4-bit texture (siz 0) picks one of sixteen, 16 words
        // apart, so palette 3 is at 256 + 48 = 304; other sizes use the first word.
        const std::uint32_t word = tile.siz != 0 ? 256 : 256 + 16u * (tile.palette & 15u);
        const LoadOperation& palette = rdp.tmemLoadRecords[word];
        const RDPTextureImage& pImage = palette.textureImage;
        const RDP::Tile& pTile = palette.tile;
        const std::uint32_t pRowBytes = (static_cast<std::uint32_t>(pImage.width) << pImage.siz) >> 1;
        const std::uint32_t pStart = pImage.address +
                                     ((static_cast<std::uint32_t>(pTile.uls >> 2) << pImage.siz) >> 1) +
                                     pRowBytes * (pTile.ult >> 2);
        const std::uint32_t pLength = pRowBytes * (static_cast<std::uint32_t>(pTile.lrt >> 2) - (pTile.ult >> 2)) +
                                      8 * (static_cast<std::uint32_t>(pTile.lrs >> 2) - (pTile.uls >> 2)) + 8;
        if (pLength != 0) writeConsoleBytes(state, file(".rice.palette.rdram"), pStart, pLength);
        writeJson(file(".rice.palette.json"), {{"tile", tileJson(pTile)},
                                               {"type", loadTypeName(palette.type)},
                                               {"texture", textureJson(pImage)}});
    }

    // This is the tile the draw samples with, while the tile in .rice.json is the one that made
    // the load.
    writeJson(file(".tile.json"),
              {{"tile", tileJson(tileOf(tile))}, {"width", width}, {"height", height}, {"tlut", tlutName(tlut)}});
}

}  // namespace QX64
