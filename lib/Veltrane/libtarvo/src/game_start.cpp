// The Game Start Thread: initialises the OS layer, waits for a start request, boots the game
// into console RAM and runs its entry function, thereby becoming the game's first thread.
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/ostrel.hpp"
#include "tarvo/dma.hpp"
#include "tarvo/heap.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/platform/crash.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/save.hpp"
#include "tarvo/start.hpp"

namespace tarvo {
namespace {

// Boot values in low console RAM: television type, cartridge base, a cleared word, memory size.
constexpr std::uint32_t tv_type_vram = 0x80000300u;
constexpr std::uint32_t rom_base_vram = 0x80000308u;
constexpr std::uint32_t reset_type_vram = 0x8000030Cu;
constexpr std::uint32_t memory_size_vram = 0x80000318u;

// A failed start goes back to waiting, unless an exit was requested meanwhile: then the
// thread ends (the status of a requested game is left alone by an exit request, so waiting
// on it again would never end).
bool back_to_waiting() {
    std::uint32_t expected = game_status_start;
    game_status.compare_exchange_strong(expected, game_status_none, std::memory_order_acq_rel);
    return exit_requested();
}

std::atomic<ModLoader> mod_loader{nullptr};

std::uint32_t load_mods(const GameEntry& entry, std::uint8_t* rdram, std::vector<ModLoadFailure>& failures) {
    const ModLoader loader = mod_loader.load(std::memory_order_acquire);
    return loader != nullptr ? loader(entry, rdram, failures) : 0;
}

}  // namespace

void set_mod_loader(ModLoader loader) { mod_loader.store(loader, std::memory_order_release); }

std::string mod_load_error_message(const std::vector<ModLoadFailure>& failures) {
    std::string text = "Error loading mods:\n\n";
    for (const ModLoadFailure& f : failures) {
        text += f.display_name.empty() ? f.mod_id : f.display_name;
        text += ": ";
        text += f.error_text;
        if (!f.details.empty()) text += " (" + f.details + ")";
        text += "\n";
    }
    return text;
}

bool start_game_in_thread(std::uint8_t* rdram, cpu_context* ctx) {
    std::uint32_t status;
    while ((status = game_status.load(std::memory_order_acquire)) == game_status_none)
        game_status.wait(game_status_none, std::memory_order_acquire);
    if (status != game_status_start) return true;

    // A start and an exit request can race: with no current game left, nothing boots.
    const std::optional<std::string> game_id = current_game_id_if_any();
    if (!game_id) return true;

    if (!open_stored_rom(*game_id)) {
        ostrel::report_error("Error opening stored ROM! Please restart this program.");
        return back_to_waiting();
    }
    const GameEntry* entry = find_game_entry(*game_id);
    if (entry == nullptr || entry->entrypoint == nullptr) {
        ostrel::report_error("Error opening stored ROM! Please restart this program.");
        return back_to_waiting();
    }
    const auto entry_vram = static_cast<std::uint32_t>(entry->entrypoint_address);

    overlays::prepare_sections();
    overlays::load_overlay_section(boot_rom_offset, entry_vram, boot_size);
    if (!load_rom_to_rdram(rdram, entry_vram, boot_pi_address, boot_size)) {
        ostrel::report_error("Error opening stored ROM! Please restart this program.");
        return back_to_waiting();
    }
    overlays::load_patch_data(rdram, patch_data_vram);

    // Every attempt boots on a fresh context: a failed one may have run the init callback.
    reset_context(ctx);

    rdram_write_u32(rdram, tv_type_vram, 1);
    rdram_write_u32(rdram, rom_base_vram, 0xB0000000u);
    rdram_write_u32(rdram, reset_type_vram, 0);
    rdram_write_u32(rdram, memory_size_vram, 0x00800000u);

    if (entry->on_init_callback != nullptr) entry->on_init_callback(rdram, ctx);

    std::uint32_t mod_ram_used = 0;
    if (!entry->mod_game_id.empty()) {
        std::vector<ModLoadFailure> failures;
        mod_ram_used = load_mods(*entry, rdram, failures);
        if (!failures.empty()) {
            ostrel::report_error(mod_load_error_message(failures));
            return back_to_waiting();
        }
    }

    if (!init_tarvo_heap(rdram, mod_code_vram + mod_ram_used)) {
        ostrel::report_error("The mods leave no console memory for the runtime heap.");
        return back_to_waiting();
    }

    set_save_type(entry->save_type);
    init_saving(rdram);

    try {
        entry->entrypoint(rdram, ctx);
    } catch (const ostrel::thread_terminated&) {
        // The OS layer ends a console thread by unwinding it; the game's first thread ends here.
    }
    return true;
}

void game_start_thread_body(std::uint8_t* rdram, ostrel::WindowHandle window) {
    ostrel::set_native_thread_name("Game Start Thread");
    // The boot code runs here: a stack overflow in it is reported too.
    platform::ensure_signal_stack();
    ostrel::init(rdram, window);
    cpu_context ctx{};
    while (!start_game_in_thread(rdram, &ctx)) {
    }
}

void run_game_entry(std::uint8_t* rdram, std::uint32_t entry, std::uint32_t sp, std::uint32_t arg) {
    cpu_context ctx;
    reset_context(&ctx);
    ctx.r[4] = static_cast<std::int32_t>(arg);
    ctx.r[29] = static_cast<std::int32_t>(sp);
    const std::optional<std::string> game_id = current_game_id_if_any();
    const GameEntry* game = game_id ? find_game_entry(*game_id) : nullptr;
    if (game != nullptr && game->thread_start_callback != nullptr) game->thread_start_callback(rdram, &ctx);
    find_function_at_vram(entry)(rdram, &ctx);
}

}  // namespace tarvo
