#pragma once
// Cartridge DMA: the peripheral interface's transfers between the cartridge image or the save
// data and console RAM, and their completion messages.
//
// PI addresses as do_dma sees them: 0x10000000 and up is the cartridge image (offset = address -
// 0x10000000), 0x08000000 up to 0x10000000 the save data (offset = address - 0x08000000),
// anything lower an unknown region. Every byte goes through the console RAM lanes, so
// transfers need no alignment.
//
// The console-library entry points (osPiStartDma_tarvo, osCartRomInit_tarvo, ...) read their
// arguments from the context and call the routines below.

#include <cstdint>

namespace tarvo {

// Console RAM that the host may touch: [0x80000000, 0xA0000000), the committed 512 MiB.
inline constexpr std::uint32_t rdram_valid_begin = 0x80000000u;
inline constexpr std::uint64_t rdram_valid_end = 0xA0000000ull;
// Whether [vram, vram + size) lies inside the committed console RAM.
constexpr bool rdram_range_valid(std::uint32_t vram, std::uint64_t size) {
    return vram >= rdram_valid_begin && vram + size <= rdram_valid_end;
}

inline constexpr std::uint32_t pi_cart_base = 0x10000000u;
inline constexpr std::uint32_t pi_sram_base = 0x08000000u;
// The event kind of cartridge DMA completions in the OS layer's external message queue.
inline constexpr std::uint32_t pi_event_kind = 5;
// The runtime's cartridge PI handle record in console RAM.
inline constexpr std::uint32_t cart_handle_vram = 0x80800000u;

// Delivers a completion: post `message` (not jammed) to the console message queue at `queue`
// through the external message queue, as a PI event. The OS layer installs it; until then
// completions are dropped with a warning.
using DmaCompletionPoster = void (*)(std::uint32_t queue, std::uint32_t message);
void set_dma_completion_poster(DmaCompletionPoster poster);

// One transfer, on the calling console thread. Direction 0 reads from the cartridge or the
// save data into console RAM; anything else writes console RAM to the save data (writes to the
// cartridge throw std::runtime_error("ROM DMA write unimplemented")). SRAM access with a save
// type that has none reports "Attempted to use SRAM saving with other save type" and ends the
// process. After a transfer, message 0 is posted to `mq`. Unknown regions and requests that
// reach past the end of the cartridge image, the save data or console RAM print a "[WARN] "
// line, copy nothing and post nothing.
void do_dma(std::uint8_t* rdram, std::uint32_t mq, std::uint32_t rdram_address, std::uint32_t physical_address,
            std::uint32_t size, std::uint32_t direction);

// osPiStartDma: the device address is forced into the cartridge range
// ((address & 0x0FFFFFFF) | 0x10000000), then do_dma. Returns 0 (the entry's v0).
std::int32_t pi_start_dma(std::uint8_t* rdram, std::uint32_t direction, std::uint32_t device_address,
                          std::uint32_t rdram_address, std::uint32_t size, std::uint32_t mq);

// osCartRomInit: writes the handle's device type (0x80800004 = 0), domain (0x80800009 = 0) and
// base address (0x8080000C = 0xB0000000), leaving its other fields, and returns 0x80800000.
std::uint32_t cart_rom_init(std::uint8_t* rdram);

// osEPiRawStartDma must never be reached: reports why through the error report and ends the
// process with status 1.
[[noreturn]] void report_epi_raw_start_dma_called();

// Copies `size` cartridge bytes from PI address `physical_address` to console RAM at `vram`,
// with no message. False (with a "[WARN] " line, nothing copied) when the range lies outside
// the cartridge image or console RAM. The game start copies the boot segment with it.
bool load_rom_to_rdram(std::uint8_t* rdram, std::uint32_t vram, std::uint32_t physical_address, std::uint64_t size);

}  // namespace tarvo
