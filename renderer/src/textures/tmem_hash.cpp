/*
 * Computes a 64-bit XXH3 hash of the texture bytes a tile selects in TMEM, plus the palette bytes
 * it needs and its size and format. hashTMEM turns the tile into byte ranges; addRange wraps and
 * orders each one, and appendTexels copies it into the hasher and notes which byte values occur.
 * Texels must go in before the palette, because from version 5 on those noted values decide which
 * palette entries are hashed. The version selects the byte stream, so changing the order or extent
 * of any append changes the resulting hashes.
 */
#include "qx64/textures/tmem_hash.hpp"

#include <algorithm>
#include <cstring>

namespace QX64 {

// Keeps the pointer rather than a copy, so the memory must outlive the hasher. regionSize must be
// a power of two, since offsets are wrapped with regionSize - 1.
TMEMHasher::TMEMHasher(const std::uint8_t* tmem, std::uint32_t regionSize, std::uint32_t version, bool paletteLookup)
    : tmem_(tmem), regionSize_(regionSize), version_(version), paletteLookup_(paletteLookup) {}

void TMEMHasher::flushToState() {
    // Reset only on the first flush; a later reset would drop the bytes already hashed.
    if (!streaming_) {
        XXH3_64bits_reset(&state_);
        streaming_ = true;
    }
    XXH3_64bits_update(&state_, buffer_.data(), length_);
    length_ = 0;
}

void TMEMHasher::append(const std::uint8_t* bytes, std::size_t count) {
    if (length_ + count <= BufferSize) {
        if (count != 0) std::memcpy(buffer_.data() + length_, bytes, count);
        length_ += static_cast<std::uint32_t>(count);
        return;
    }
    flushToState();
    // The buffer has just been emptied, so a block too large for it can go straight to the state
    // without overtaking earlier bytes.
    if (count > BufferSize) {
        XXH3_64bits_update(&state_, bytes, count);
    } else {
        std::memcpy(buffer_.data(), bytes, count);
        length_ = static_cast<std::uint32_t>(count);
    }
}

std::uint64_t TMEMHasher::digest() {
    if (streaming_) {
        XXH3_64bits_update(&state_, buffer_.data(), length_);
        length_ = 0;
        return XXH3_64bits_digest(&state_);
    }
    // Nothing was flushed, so the whole input is still in the buffer. XXH3 gives the same value
    // one-shot as streamed, so the buffer size does not affect the hash.
    return XXH3_64bits(buffer_.data(), length_);
}

// Texel bytes [start, start + count) of the region, in the half; callers keep them inside it.
void TMEMHasher::appendTexels(std::uint32_t start, std::uint32_t half, std::uint32_t count) {
    if (count == 0) return;
    const bool mark = version_ >= 5 && paletteLookup_;
    if (mark && !usedByteValuesValid_) {
        usedByteValues_.fill(false);
        usedByteValuesValid_ = true;
    }
    // Bytes of one half are contiguous in the image, so a run of the region is one copy. A run
    // from an unaligned odd-row start could pass the region's end: it continues at its start.
    const std::uint32_t offset = start & (regionSize_ - 1);
    const std::uint32_t first = std::min(count, regionSize_ - offset);
    // The OR acts as an addition because a nonzero half (2048) is only used with a 2048-byte
    // region, where offset stays below 2048.
    const std::uint8_t* from = tmem_ + (offset | half);
    append(from, first);
    if (mark) {
        for (std::uint32_t i = 0; i < first; ++i) usedByteValues_[from[i]] = true;
    }
    if (first < count) appendTexels(0, half, count - first);
}

void TMEMHasher::addRange(std::uint32_t start, std::uint32_t half, std::uint32_t size, bool oddRow) {
    start &= regionSize_ - 1;
    std::uint32_t s = start;
    std::uint32_t n = size;
    if (start + size > regionSize_) {
        const std::uint32_t tail = regionSize_ - start;
        appendTexels(start, half, tail);
        // Capped at start so that no byte is added twice. With region 2048, start 2000 and size
        // 100, the tail is 48 bytes and 52 more follow from offset 0.
        n = std::min(size - tail, start);
        s = 0;
    }
    if (!oddRow || version_ < 4) {
        appendTexels(s, half, n);
        return;
    }
    // Odd rows hold each 8-byte group with its two 4-byte halves exchanged: a partial last
    // group gives the bytes that hold its first texel bytes, upper half first.
    const std::uint32_t whole = n & ~7u;
    appendTexels(s, half, whole);
    s += whole;
    const std::uint32_t r = n & 7u;
    // For r = 6 this adds bytes 0-1 and 4-7 of the group; for r = 3, bytes 4-6.
    if (r >= 5) {
        appendTexels(s, half, r - 4);
        appendTexels(s + 4, half, 4);
    } else if (r >= 1) {
        appendTexels(s + 4, half, r);
    }
}

namespace {

// Writes the low bytes first whatever the host's byte order, so hashes match across machines. At
// most 8 bytes fit.
void appendLE(TMEMHasher& h, std::uint64_t value, int bytes) {
    std::uint8_t out[8];
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    h.append(out, static_cast<std::size_t>(bytes));
}

}  // namespace

std::uint64_t hashTMEM(const std::uint8_t* tmem, const RDP::Tile& tile, std::uint16_t width, std::uint16_t height,
                       std::uint32_t tlut, std::uint32_t version) {
    const bool rgba32 = tile.fmt == 0 && tile.siz == 3;
    const std::uint32_t region = (rgba32 || (tlut != 0 && version >= 3)) ? 2048 : 4096;
    TMEMHasher hasher(tmem, region, version, tlut != 0);

    const std::uint32_t siz = tile.siz & 3;
    // RGBA32 texels are split over both halves, 2 bytes in each, so a width of 32 gives 64 bytes
    // per half. At siz 0 a width of 32 gives 16.
    std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) << (rgba32 ? 2 : siz)) / 2;
    if (rowBytes == 0) rowBytes = 1;
    const std::uint32_t lineBytes = static_cast<std::uint32_t>(tile.line) * 8;
    const std::uint32_t start = (static_cast<std::uint32_t>(tile.tmem) * 8) & (region - 1);

    if (height != 0) {
        const int halves = rgba32 ? 2 : 1;
        if (version < 2 || lineBytes <= rowBytes) {
            // One range covers all rows, including any gaps between them: rows of 16 bytes, a line
            // of 24 and a height of 3 give 64 bytes, where the row-by-row path adds 48.
            const std::uint32_t size = rowBytes + lineBytes * (height - 1u);
            for (int h = 0; h < halves; ++h) hasher.addRange(start, h * 2048u, size, false);
        } else {
            for (int h = 0; h < halves; ++h) {
                for (std::uint32_t i = 0; i < height; ++i) {
                    hasher.addRange((start + i * lineBytes) & (region - 1), h * 2048u, rowBytes, (i & 1) != 0);
                }
            }
        }
    }

    if (tlut != 0) {
        const bool ci8 = siz != 0;
        const std::uint32_t paletteStart = ci8 ? 2048 : 2048 + (tile.palette & 15u) * 128;
        const std::uint32_t paletteBytes = ci8 ? 2048 : 128;
        if (version < 5) {
            // Before version 5 the palette is hashed whole, whether or not the texels use it.
            hasher.append(tmem + paletteStart, paletteBytes);
        } else if (hasher.usedByteValuesValid()) {
            const auto& used = hasher.usedByteValues();
            if (ci8) {
                // Runs of used entries go in as one block each: the same bytes in the same order.
                for (std::uint32_t e = 0; e < 256;) {
                    if (!used[e]) {
                        ++e;
                        continue;
                    }
                    std::uint32_t f = e + 1;
                    while (f < 256 && used[f]) ++f;
                    hasher.append(tmem + 2048 + e * 8, (f - e) * 8);
                    e = f;
                }
            } else {
                std::array<bool, 16> entries{};
                for (std::uint32_t v = 0; v < 256; ++v) {
                    // Each byte holds two 4-bit indices, so 0x3A marks entries 3 and 10.
                    if (used[v]) entries[v >> 4] = entries[v & 15] = true;
                }
                if (std::all_of(entries.begin(), entries.end(), [](bool b) { return b; })) {
                    hasher.append(tmem + paletteStart, paletteBytes);
                } else {
                    for (std::uint32_t e = 0; e < 16; ++e) {
                        if (entries[e]) hasher.append(tmem + paletteStart + e * 8, 8);
                    }
                }
            }
        }
    }

    // The tile's tmem address and palette number are not added, only the bytes they select, so
    // equal data loaded elsewhere can give the same hash.
    appendLE(hasher, width, 2);
    appendLE(hasher, height, 2);
    appendLE(hasher, tlut, 4);
    appendLE(hasher, tile.line, 2);
    appendLE(hasher, tile.siz, 1);
    appendLE(hasher, tile.fmt, 1);
    return hasher.digest();
}

}  // namespace QX64
