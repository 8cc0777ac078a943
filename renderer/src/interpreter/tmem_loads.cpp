// TMEM load commands and their replay into the TMEM image.

#include <algorithm>
#include <cstdio>

#include "qx64/interpreter/rdp.hpp"
#include "qx64/interpreter/state.hpp"

namespace QX64 {

namespace {

bool isRGBA32(const RDPTile& t) { return t.fmt == 0 && t.siz == 3; }

std::int64_t rowBytesOf(const RDPTextureImage& img) {
    return (static_cast<std::int64_t>(img.width) << img.siz) >> 1;
}

// Console address of the first texel of a tile or TLUT load (10.2 coordinates).
std::int64_t tileStart(const RDPTile& t, const RDPTextureImage& img) {
    return static_cast<std::int64_t>(img.address) + ((static_cast<std::int64_t>(t.uls / 4) << img.siz) >> 1) +
           rowBytesOf(img) * (t.ult / 4);
}

std::int64_t tileRows(const RDPTile& t) { return std::int64_t{t.lrt / 4} - std::int64_t{t.ult / 4} + 1; }

std::int64_t tileWordsPerRow(const RDPTile& t) {
    return ((std::int64_t{t.lrs / 4} - std::int64_t{t.uls / 4}) >> (4 - (t.siz & 3))) + 1;
}

// Rows of a load that later rows overwrite because TMEM wraps: returns how many to skip.
std::int64_t rowsToSkip(std::int64_t rows, std::int64_t rowTMEMBytes, std::int64_t stride, std::int64_t cap) {
    if (stride == 0) return 0;
    if (!(rowTMEMBytes == stride || (rowTMEMBytes < stride && cap % stride == 0))) return 0;
    const std::int64_t keep = (cap + stride - 1) / stride;
    return rows > keep ? rows - keep : 0;
}

}  // namespace

std::uint8_t RDP::consoleByte(std::uint64_t address) const {
    if (state == nullptr || state->rdram == nullptr || address >= state->rdramSize) return 0;
    return state->rdram[address ^ 3];
}

void RDP::storeLoadWord(std::int64_t source, std::uint32_t dest, std::uint32_t parity, bool rgba32) {
    const auto byte = [&](int k) {
        return source + k < 0 ? std::uint8_t{0} : consoleByte(static_cast<std::uint64_t>(source + k));
    };
    if (rgba32) {
        constexpr int lowBytes[4] = {0, 1, 4, 5};
        constexpr int highBytes[4] = {2, 3, 6, 7};
        for (int k = 0; k < 4; ++k) {
            const std::uint32_t at = ((dest + k) % 2048) ^ parity;
            tmem[at] = byte(lowBytes[k]);
            tmem[at | 2048] = byte(highBytes[k]);
        }
    } else {
        for (int k = 0; k < 8; ++k) tmem[((dest + k) % 4096) ^ parity] = byte(k);
    }
}

void RDP::loadWarning(const char* format, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (state == nullptr || !state->developerMode) return;
    const auto number = static_cast<std::uint32_t>(state->loadOperations.size());
    char text[256];
    std::snprintf(text, sizeof(text), format, number, a, b, c);
    state->warnings.push_back(State::WorkloadMessage{0, text, number});
}

void RDP::recordLoad(std::uint32_t type, std::uint8_t tile) {
    const Tile& t = tiles[tile];
    LoadOperation op;
    op.type = type;
    op.tile = t;
    op.textureImage = textureImage;
    op.tileIndex = tile;
    op.uls = t.uls;
    op.ult = t.ult;
    op.lrs = t.lrs;
    op.lrt = t.lrt;
    if (state != nullptr) state->loadOperations.push_back(op);
    mark(static_cast<std::uint32_t>(DrawAttribute::Texture));
}

void RDP::loadTile(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs, std::uint16_t lrt) {
    tile &= 7;
    Tile& t = tiles[tile];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    if (lrs < uls) return;
    if (t.siz != textureImage.siz) {
        loadWarning("Load Operation #%u: RDP::loadTile called with texture image siz %u and tile descriptor #%u with siz "
                    "%u. Pixel size mismatch might not work correctly.",
                    textureImage.siz, tile, t.siz);
    }
    recordLoad(LoadOperation::Tile, tile);
}

void RDP::loadBlock(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs, std::uint16_t dxt) {
    tile &= 7;
    Tile& t = tiles[tile];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = dxt;
    if (lrs < uls || lrs >= 2048) return;
    if (t.siz != textureImage.siz) {
        loadWarning("Load Operation #%u: RDP::loadBlock called with texture image siz %u and tile descriptor #%u with "
                    "siz %u. Pixel size mismatch might not work correctly.",
                    textureImage.siz, tile, t.siz);
    }
    recordLoad(LoadOperation::Block, tile);
}

void RDP::loadTLUT(std::uint8_t tile, std::uint16_t uls, std::uint16_t ult, std::uint16_t lrs, std::uint16_t lrt) {
    tile &= 7;
    Tile& t = tiles[tile];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    if (textureImage.siz != 2) {
        loadWarning("Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. Loading TLUTs that "
                    "don't use 16-bit formats might not work correctly.",
                    textureImage.siz);
    }
    if (t.siz != 0) {
        loadWarning("Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with siz %u. Loading "
                    "TLUTs that don't use 4-bit formats as their tile size might not work correctly.",
                    tile, t.siz);
    }
    recordLoad(LoadOperation::TLUT, tile);
}

std::uint32_t RDP::loadTileTMEMWords(const Tile& t) {
    const std::int64_t rows = tileRows(t);
    const std::int64_t words = (std::int64_t{t.line} * 8 * (rows - 1) + tileWordsPerRow(t) * (isRGBA32(t) ? 4 : 8)) / 8;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(words, 0, 512));
}

std::uint32_t RDP::loadBlockTMEMWords(const Tile& t) {
    const std::int64_t n = (std::int64_t{t.lrs} - std::int64_t{t.uls}) >> (4 - (t.siz & 3));
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(((n + 1) * (isRGBA32(t) ? 4 : 8)) / 8, 0, 512));
}

std::uint32_t RDP::loadTLUTTMEMWords(const Tile& t) {
    const std::int64_t entries = std::int64_t{t.lrs / 4} - std::int64_t{t.uls / 4} + 1;
    const std::int64_t words = (std::int64_t{t.line} * 32 * (tileRows(t) - 1) + entries * (isRGBA32(t) ? 1 : 2)) / 8;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(words, 0, 512));
}

void RDP::replayLoadTile(const Tile& t, const TextureImage& img) {
    const bool rgba32 = isRGBA32(t);
    const std::int64_t wordsPerRow = tileWordsPerRow(t);
    std::int64_t rows = tileRows(t);
    if (rows <= 0 || wordsPerRow <= 0) return;
    const std::int64_t rowBytes = rowBytesOf(img);
    const std::uint32_t wrap = rgba32 ? 2048 : 4096;
    const std::uint32_t stride = static_cast<std::uint32_t>(t.line) * 8;
    std::int64_t src = tileStart(t, img);
    std::uint32_t rowDst = (static_cast<std::uint32_t>(t.tmem) * 8) % wrap;
    std::uint32_t parity = 0;
    if (t.line != 0) {
        const std::int64_t skip = rowsToSkip(rows, wordsPerRow * (rgba32 ? 4 : 8), stride, wrap);
        if (skip > 0) {
            src += rowBytes * skip;
            rowDst = static_cast<std::uint32_t>((rowDst + static_cast<std::uint64_t>(stride) * skip) % wrap);
            parity = (skip & 1) ? 4 : 0;
            rows -= skip;
        }
    }
    for (std::int64_t row = 0; row < rows; ++row) {
        std::uint32_t d = rowDst;
        std::int64_t s = src;
        for (std::int64_t w = 0; w < wordsPerRow; ++w, s += 8) {
            storeLoadWord(s, d, parity, rgba32);
            d = (d + (rgba32 ? 4 : 8)) % wrap;
        }
        src += rowBytes;
        rowDst = (rowDst + stride) % wrap;
        parity ^= 4;
    }
}

void RDP::replayLoadBlock(const Tile& t, const TextureImage& img) {
    const bool rgba32 = isRGBA32(t);
    if (t.lrs < t.uls) return;
    const std::int64_t n = (std::int64_t{t.lrs} - std::int64_t{t.uls}) >> (4 - (t.siz & 3));
    const std::int64_t words = n + 1;
    const std::uint32_t dxt = t.lrt;
    const std::uint32_t wrap = rgba32 ? 2048 : 4096;
    std::int64_t s = static_cast<std::int64_t>(img.address) + ((std::int64_t{t.uls} << img.siz) >> 1) +
                     rowBytesOf(img) * t.ult;
    std::uint32_t d = (static_cast<std::uint32_t>(t.tmem) * 8) % wrap;
    std::uint32_t acc = 0;
    std::uint32_t parity = 0;
    for (std::int64_t w = 0; w < words; ++w, s += 8) {
        storeLoadWord(s, d, parity, rgba32);
        acc += dxt;
        while (acc >= 2048) {
            d = (d + static_cast<std::uint32_t>(t.line) * 8) % wrap;
            acc -= 2048;
            parity ^= 4;
        }
        d = (d + (rgba32 ? 4 : 8)) % wrap;
    }
}

void RDP::replayLoadTLUT(const Tile& t, const TextureImage& img) {
    const bool rgba32 = isRGBA32(t);
    const std::int64_t entries = std::int64_t{t.lrs / 4} - std::int64_t{t.uls / 4} + 1;
    std::int64_t rows = tileRows(t);
    if (rows <= 0 || entries <= 0) return;
    const std::int64_t rowBytes = rowBytesOf(img);
    const std::uint32_t wrap = rgba32 ? 2048 : 4096;
    const std::uint32_t stride = static_cast<std::uint32_t>(t.line) * 32;
    std::int64_t src = tileStart(t, img);
    std::uint32_t rowDst = (static_cast<std::uint32_t>(t.tmem) * 8) % wrap;
    std::uint32_t parity = 0;
    if (t.line != 0) {
        const std::int64_t skip = rowsToSkip(rows, entries * (rgba32 ? 4 : 8), stride, wrap);
        if (skip > 0) {
            src += rowBytes * skip;
            rowDst = static_cast<std::uint32_t>((rowDst + static_cast<std::uint64_t>(stride) * skip) % wrap);
            parity = (skip & 1) ? 4 : 0;
            rows -= skip;
        }
    }
    for (std::int64_t row = 0; row < rows; ++row) {
        std::uint32_t d = rowDst;
        std::int64_t s = src;
        for (std::int64_t e = 0; e < entries; ++e, s += 2) {
            const std::uint8_t hi = s < 0 ? 0 : consoleByte(static_cast<std::uint64_t>(s));
            const std::uint8_t lo = s + 1 < 0 ? 0 : consoleByte(static_cast<std::uint64_t>(s + 1));
            if (rgba32) {
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t at = ((d + k) % 2048) ^ parity;
                    const std::uint8_t v = (k & 1) ? lo : hi;
                    tmem[at] = v;
                    tmem[at | 2048] = v;
                }
                d = (d + 4) % 2048;
            } else {
                for (int k = 0; k < 8; ++k) tmem[((d + k) % 4096) ^ parity] = (k & 1) ? lo : hi;
                d = (d + 8) % 4096;
            }
        }
        src += rowBytes;
        rowDst = (rowDst + stride) % wrap;
        parity ^= 4;
    }
}

void RDP::replayLoadOperations(const std::vector<LoadOperation>& operations) {
    for (const LoadOperation& op : operations) {
        tmemLoadRecords[op.tile.tmem % tmemLoadRecords.size()] = op;
        switch (op.type) {
        case LoadOperation::Tile:
            replayLoadTile(op.tile, op.textureImage);
            break;
        case LoadOperation::Block:
            replayLoadBlock(op.tile, op.textureImage);
            break;
        case LoadOperation::TLUT:
            replayLoadTLUT(op.tile, op.textureImage);
            break;
        default:
            break;
        }
    }
}

}  // namespace QX64
