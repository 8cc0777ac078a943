#pragma once
// A synthetic cartridge image for boot tests (built in memory, never stored): the big-endian
// header with the internal name, the boot segment with the section-0 data that the boot
// reads (video mode records, block records, flags), the first bytes of sections 1 and 2, and a
// sorted resource directory whose resources include one compressed asset. Also the encoder
// of the game's bit-stream compression.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cartridge_bytes.hpp"

namespace boot_cartridge {

// Encoder for the bit-stream format: flag 1 + 8-bit literal, or flag 0 + 10-bit distance +
// 5-bit length (n + 2 bytes), ended by flag 0 and distance 0.
class BitWriter {
public:
    void put(std::uint32_t v, int n) {
        while (n-- > 0) {
            cur_ = static_cast<std::uint8_t>((cur_ << 1) | ((v >> n) & 1u));
            if (++used_ == 8) out_.push_back(cur_), cur_ = 0, used_ = 0;
        }
    }
    std::vector<std::uint8_t> finish() {
        if (used_) out_.push_back(static_cast<std::uint8_t>(cur_ << (8 - used_)));
        used_ = 0;
        return out_;
    }

private:
    std::vector<std::uint8_t> out_;
    std::uint8_t cur_ = 0;
    int used_ = 0;
};

inline std::vector<std::uint8_t> encode_bits(const std::vector<std::uint8_t>& in) {
    BitWriter w;
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t best = 0, best_d = 0;
        for (std::size_t d = 1; d <= 1023 && d <= i; ++d) {
            std::size_t n = 0;
            while (n < 33 && i + n < in.size() && in[i + n - d] == in[i + n]) ++n;
            if (n > best) best = n, best_d = d;
        }
        if (best >= 2) {
            w.put(0, 1);
            w.put(static_cast<std::uint32_t>(best_d), 10);
            w.put(static_cast<std::uint32_t>(best - 2), 5);
            i += best;
        } else {
            w.put(1, 1);
            w.put(in[i++], 8);
        }
    }
    w.put(0, 1);
    w.put(0, 10);
    return w.finish();
}


inline constexpr std::uint32_t kBootRom = 0x1000, kBootVram = 0x80000400u, kBootSize = 0x100000;
inline constexpr std::uint32_t kDirBase = 0x11801B0u, kAssets = 0x693750u;

class Image : public tarvoed_test::CartridgeBytes {
public:
    // Game data of section 0, by its console address inside the boot segment.
    void data(std::uint32_t vram, const std::vector<std::uint8_t>& d) { put(kBootRom + (vram - kBootVram), d); }
    void data_word(std::uint32_t vram, std::uint32_t w) { put_word(kBootRom + (vram - kBootVram), w); }
};

struct Resource {
    std::uint16_t type, id;
    std::vector<std::uint8_t> data;
    bool compressed = false;
};

// Writes directory n with its resources (sorted by type and id) and their assets from `asset_at`.
inline std::uint32_t put_directory(Image& img, std::int32_t n, std::uint32_t offset, std::vector<Resource> res,
                                   std::uint32_t asset_at) {
    std::sort(res.begin(), res.end(), [](const Resource& a, const Resource& b) {
        return a.type != b.type ? a.type < b.type : a.id < b.id;
    });
    const std::uint32_t header = kDirBase + 0x14u + 8u * static_cast<std::uint32_t>(n);
    img.put_word(header, offset);
    img.put_word(header + 4, static_cast<std::uint32_t>(res.size()));
    for (std::size_t i = 0; i < res.size(); ++i) {
        const std::uint32_t e = kDirBase + offset + 8 * static_cast<std::uint32_t>(i);
        std::uint32_t value = asset_at;
        if (res[i].compressed) {
            const auto enc = encode_bits(res[i].data);
            img.put_word(kAssets + asset_at, static_cast<std::uint32_t>(enc.size()));
            img.put(kAssets + asset_at + 4, enc);
            value |= 0x40000000u;
            asset_at += 4 + static_cast<std::uint32_t>(enc.size());
        } else {
            img.put(kAssets + asset_at, res[i].data);
            asset_at += static_cast<std::uint32_t>(res[i].data.size());
        }
        asset_at = (asset_at + 15) & ~15u;
        img.put_word(e, value);
        img.put_word(e + 4, (static_cast<std::uint32_t>(res[i].type) << 16) | res[i].id);
    }
    return asset_at;
}

inline std::vector<std::uint8_t> counted(std::uint8_t seed, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i);
    return v;
}

// The image the boot tests run on.
inline Image build() {
    Image img;
    img.put_word(0x00, 0x80371240u);  // big-endian image
    img.put_word(0x08, kBootVram);    // entry address
    const std::string name = "MARLOW DRAKE POND   ";
    img.put(0x20, std::vector<std::uint8_t>(name.begin(), name.end()));
    // Section-0 data: video mode records (boot and game), block record 2, the first-preparation flag.
    for (std::uint32_t rec : {0x8001A4E0u, 0x8001A940u, 0x8001ADA0u, 0x8001B180u, 0x8001B220u, 0x8001B2C0u})
        for (std::uint32_t i = 0; i < 80; i += 4) img.data_word(rec + i, rec + i);
    img.data_word(0x8001A1C0u + 24, 0x80300000u);  // block record 2: first address
    img.data_word(0x8001A1C0u + 28, 0x8030FFFFu);
    img.data_word(0x8001A190u, 1);                 // first preparation pending
    img.data_word(0x8001A1B0u, 320);
    img.data_word(0x8001A1B4u, 240);
    img.put(kBootRom + kBootSize - 1, {0});
    // Sections 1 and 2 and the data after them.
    img.put(0x1DDF0, {0x27, 0xBD, 0xFF, 0xE8});
    img.put(0xC0B10, {0x3C, 0x01, 0x80, 0x10});
    img.put(0xCC000 - 1, {0});
    // The record table at asset offset 0, then the resources.
    img.put(kAssets, counted(0x11, 1320));
    std::vector<std::uint8_t> start(36, 0);
    start[7] = 6, start[9] = 4;    // (127, 6): 4 words
    start[21] = 9, start[23] = 3;  // (128, 9): 3 halfwords
    start[26] = start[27] = 0xFF;  // no named tables
    start[28] = start[29] = 0xFF;
    std::uint32_t next = put_directory(img, -2, 0x100, {{0, 0, start}, {3, 5, counted(0x30, 16)}}, 0x800);
    put_directory(img, -1, 0x200,
                  {{127, 6, counted(0x50, 16), true}, {128, 9, counted(0x70, 6)}, {3, 5, counted(0x90, 16)}}, next);
    return img;
}

}  // namespace boot_cartridge
