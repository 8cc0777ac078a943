#pragma once
// The graphics microcode the pixel tests hand the renderer: bytes of their own in console RAM,
// which the microcode database is told are F3DEX2's, so that the renderer detects and
// interprets the tests' display lists as a game's.

#include <xxhash.h>

#include <array>
#include <cstdint>

#include "qx64/gbi.hpp"
#include "tarvo/rdram.hpp"

namespace qx64pixels {

inline constexpr std::uint32_t UcodeText = 0x1000, UcodeData = 0x2000, UcodeSize = 0x100;

// Writes the stand-in's bytes into console RAM and registers their hashes as F3DEX2's.
inline void installMicrocodeStandIn(std::uint8_t* rdram) {
    for (std::uint32_t a = UcodeText; a < UcodeData + UcodeSize; ++a)
        tarvo::rdram_write_u8(rdram, tarvo::rdram_base_vram | a, std::uint8_t(a * 151u + 3u));
    QX64::GBIDatabase& db = QX64::GBIDatabase::builtIn();
    const QX64::GBIDescription* f3dex2 = QX64::GBIDatabase::findDescription("F3DEX2.fifo 2.08");
    db.textHashes.push_back({UcodeSize, XXH3_64bits(rdram + UcodeText, UcodeSize), {f3dex2}});
    db.dataHashes.push_back({UcodeSize, XXH3_64bits(rdram + UcodeData, UcodeSize), {f3dex2}});
    db.sorted = false;
    db.sortOnce();
}

// The graphics task as the game's OS hands it over: type 1, the stand-in's text and data, and
// the display list at `list` of `bytes` bytes.
inline std::array<std::uint32_t, 16> graphicsTask(std::uint32_t list, std::uint32_t bytes) {
    std::array<std::uint32_t, 16> task{};
    task[0] = 1;
    task[4] = tarvo::rdram_base_vram | UcodeText;
    task[5] = UcodeSize;
    task[6] = tarvo::rdram_base_vram | UcodeData;
    task[7] = UcodeSize;
    task[12] = tarvo::rdram_base_vram | list;
    task[13] = bytes;
    return task;
}

}  // namespace qx64pixels
