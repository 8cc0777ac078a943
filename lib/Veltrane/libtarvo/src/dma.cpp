/*
 * Carries out the console's PI transfers between console RAM and the cartridge image or save data.
 * Cartridge reads are checked and copied directly in do_dma, while other transfers go through
 * do_other_dma. The work is done on the calling thread, and a transfer that succeeds then posts
 * its completion to the game's queue through a poster registered from outside. A refused transfer
 * returns without posting one. load_rom_to_rdram shares the range checks and the copy but reports
 * by its return value instead.
 */
#include "tarvo/dma.hpp"

#include <atomic>
#include <cstdio>
#include <span>
#include <stdexcept>

#include "ostrel/error.hpp"
#include "tarvo/lane_copy.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/save.hpp"

namespace tarvo {

namespace {

constexpr const char* source_path = "lib/Veltrane/libtarvo/src/dma";

// Null until a poster is set. The release store in set_dma_completion_poster pairs with the
// acquire load in post_completion, so a thread that sees the pointer also sees what was set up
// before it was stored.
std::atomic<DmaCompletionPoster> g_completion_poster{nullptr};

// Kept out of line, as are the warnings below, so that the formatting code stays out of the path
// of a normal transfer.
[[gnu::cold, gnu::noinline]] void warn_completion_dropped(std::uint32_t mq) {
    std::fprintf(stderr, "[WARN] PI DMA completion for queue 0x%08X dropped: no OS layer to deliver it\n", mq);
}

void post_completion(std::uint32_t mq) {
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // replaces it in between.
    if (DmaCompletionPoster poster = g_completion_poster.load(std::memory_order_acquire)) [[likely]] {
        poster(mq, 0);
    } else {
        warn_completion_dropped(mq);
    }
}

// Whether [offset, offset + size) lies inside the cartridge image.
bool rom_range_valid(std::span<const std::uint8_t> rom, std::uint64_t offset, std::uint64_t size) {
    return offset + size <= rom.size();
}

// Copies cartridge bytes to console RAM, byte i to lane (vram + i) ^ 3. The caller has checked
// both ranges.
void copy_rom_bytes(std::uint8_t* rdram, std::uint32_t vram, std::span<const std::uint8_t> rom, std::uint64_t rom_offset,
                    std::uint64_t size) {
    // With vram a multiple of four, cartridge bytes 0, 1, 2, 3 go to lanes 3, 2, 1, 0 of that
    // word.
    copy_to_lanes(rdram, vram, rom.data() + rom_offset, static_cast<std::size_t>(size));
}

void require_sram() {
    if (!save_type_allows_sram()) {
        ostrel::report_error("Attempted to use SRAM saving with other save type");
        ostrel::exit_with_status(source_path, __LINE__, "do_dma", 1);
    }
}

}  // namespace

// Passing null is allowed: later completions are then dropped with a warning.
void set_dma_completion_poster(DmaCompletionPoster poster) { g_completion_poster.store(poster, std::memory_order_release); }

namespace {

[[gnu::cold, gnu::noinline]] void warn_rom_read_past_end(std::uint32_t physical_address, std::uint32_t size,
                                                          std::size_t rom_size) {
    std::fprintf(stderr, "[WARN] PI DMA read past the end of the ROM, phys address 0x%08X, size 0x%X, ROM size 0x%zX\n",
                 physical_address, size, rom_size);
}

[[gnu::cold, gnu::noinline]] void warn_rom_read_to_invalid_ram(std::uint32_t rdram_address, std::uint32_t size) {
    std::fprintf(stderr, "[WARN] PI DMA read to invalid console address 0x%08X, size 0x%X\n", rdram_address, size);
}

// Every transfer but a cartridge read: save data both ways, cartridge writes, unknown regions.
[[gnu::noinline]] void do_other_dma(std::uint8_t* rdram, std::uint32_t mq, std::uint32_t rdram_address,
                                    std::uint32_t physical_address, std::uint32_t size, std::uint32_t direction) {
    if (direction == 0) {
        // No upper bound is needed here, because do_dma keeps reads at or above pi_cart_base for
        // itself.
        if (physical_address >= pi_sram_base) {
            require_sram();
            // A false result ends the transfer with no completion posted.
            if (!save_read(rdram, rdram_address, physical_address - pi_sram_base, size)) return;
        } else {
            std::fprintf(stderr, "[WARN] PI DMA read from unknown region, phys address 0x%08X\n", physical_address);
            return;
        }
    } else {
        // Must be tested before the save region, whose check has no upper limit and would also
        // accept cartridge addresses.
        if (physical_address >= pi_cart_base) {
            throw std::runtime_error("ROM DMA write unimplemented");
        } else if (physical_address >= pi_sram_base) {
            require_sram();
            if (!save_write(rdram, rdram_address, physical_address - pi_sram_base, size)) return;
        } else {
            std::fprintf(stderr, "[WARN] PI DMA write to unknown region, phys address 0x%08X\n", physical_address);
            return;
        }
    }
    post_completion(mq);
}

}  // namespace

void do_dma(std::uint8_t* rdram, std::uint32_t mq, std::uint32_t rdram_address, std::uint32_t physical_address,
            std::uint32_t size, std::uint32_t direction) {
    // Cartridge reads, the game's loading, take the short way: checks and the copy inline.
    if (direction != 0 || physical_address < pi_cart_base) {
        do_other_dma(rdram, mq, rdram_address, physical_address, size, direction);
        return;
    }
    // Cannot go below zero, since smaller addresses left through the branch above. It is held in
    // 64 bits so that adding the 32-bit size cannot wrap in the range check.
    const std::uint64_t offset = physical_address - pi_cart_base;
    const std::span<const std::uint8_t> rom = get_rom_span();
    if (!rom_range_valid(rom, offset, size)) [[unlikely]] {
        warn_rom_read_past_end(physical_address, size, rom.size());
        return;
    }
    if (!rdram_range_valid(rdram_address, size)) [[unlikely]] {
        warn_rom_read_to_invalid_ram(rdram_address, size);
        return;
    }
    // The renderer would be told here that console RAM from (rdram_address & 0x1FFFFFFF) is
    // about to be overwritten; it keeps nothing that needs the notice.
    copy_rom_bytes(rdram, rdram_address, rom, offset, size);
    // Posted only after the copy, so a game thread woken by the message finds the data in place.
    post_completion(mq);
}

std::int32_t pi_start_dma(std::uint8_t* rdram, std::uint32_t direction, std::uint32_t device_address,
                          std::uint32_t rdram_address, std::uint32_t size, std::uint32_t mq) {
    // Drops the top four bits, then sets those of pi_cart_base: 0xB0001000 becomes 0x00001000
    // before the OR. The result is at least pi_cart_base, so this route does not reach save data.
    // Note that do_dma takes its arguments in a different order.
    do_dma(rdram, mq, rdram_address, (device_address & 0x0FFFFFFFu) | pi_cart_base, size, direction);
    return 0;
}

std::uint32_t cart_rom_init(std::uint8_t* rdram) {
    rdram_write_u8(rdram, cart_handle_vram + 0x04, 0);  // device type: cartridge
    rdram_write_u8(rdram, cart_handle_vram + 0x09, 0);  // domain
    // Base address of the cartridge. Its leading 0xB is among the bits that pi_start_dma masks
    // off.
    rdram_write_u32(rdram, cart_handle_vram + 0x0C, 0xB0000000u);
    // The result is a console address, not a host pointer.
    return cart_handle_vram;
}

void report_epi_raw_start_dma_called() {
    ostrel::report_error(
        "Stub `osEPiRawStartDma_tarvo` function called!\n"
        "Games do not call this routine directly: the console-library routine that uses it was not identified when the "
        "game was translated, so it cannot be served. The program will now close.");
    ostrel::exit_with_status(source_path, __LINE__, "osEPiRawStartDma_tarvo", 1);
}

bool load_rom_to_rdram(std::uint8_t* rdram, std::uint32_t vram, std::uint32_t physical_address, std::uint64_t size) {
    const std::span<const std::uint8_t> rom = get_rom_span();
    // The lower bound comes first, so the subtraction is evaluated only when it cannot wrap.
    if (physical_address < pi_cart_base || !rom_range_valid(rom, physical_address - pi_cart_base, size)) {
        std::fprintf(stderr, "[WARN] ROM copy outside the ROM, phys address 0x%08X, size 0x%llX, ROM size 0x%zX\n",
                     physical_address, static_cast<unsigned long long>(size), rom.size());
        return false;
    }
    // Both ranges must pass before copying, because copy_rom_bytes checks neither; on failure
    // console RAM is left untouched.
    if (!rdram_range_valid(vram, size)) {
        std::fprintf(stderr, "[WARN] ROM copy to invalid console address 0x%08X, size 0x%llX\n", vram,
                     static_cast<unsigned long long>(size));
        return false;
    }
    copy_rom_bytes(rdram, vram, rom, physical_address - pi_cart_base, size);
    return true;
}

}  // namespace tarvo
