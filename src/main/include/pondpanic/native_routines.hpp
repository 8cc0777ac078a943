#pragma once
// Native routines of the game program that translated game code calls in place of game
// routines (each takes the console RAM image and the context, like a translated function).

#include <cstdint>

#include "tarvo/cpu_context.hpp"

extern "C" {
// In place of __osPopThread in func_80013E7C: one warning per run, then v0 = 0.
void unexpected_os_call_osPopThread(std::uint8_t* rdram, tarvo::cpu_context* ctx);
// In place of __osEnqueueThread in func_80013E7C: the same warning (shared); registers untouched.
void unexpected_os_call_osEnqueueThread(std::uint8_t* rdram, tarvo::cpu_context* ctx);
// In the controller-pak code (func_80027130, func_8000947C, func_800098DC): v0 = 1.
void set_return_one(std::uint8_t* rdram, tarvo::cpu_context* ctx);
// First call of every frame begin (func_800839EC): skips the newscast when Start asked for it.
void apply_skip_newscast(std::uint8_t* rdram, tarvo::cpu_context* ctx);
// Second call of every frame begin: the level changes of the "--input" script, then the
// queued UI callbacks of mods (tarvoui::run_queued_ui_callbacks).
void apply_input_script(std::uint8_t* rdram, tarvo::cpu_context* ctx);
// The frame set-up (func_80028D58): the flag word with bit 0 set when the picture is wider than 4:3.
std::uint32_t is_widescreen(std::uint8_t* rdram, std::uint32_t word);
// The game entry's initialisation at boot: places the game's fixed code sections.
void load_fixed_sections(std::uint8_t* rdram, tarvo::cpu_context* ctx);
}

namespace pondpanic {
// How much wider than 4:3 the picture is (1 for 4:3): from the aspect-ratio setting, 16:9 for
// choice 2 and the window's own shape for choice 1.
double widescreen_factor();
}  // namespace pondpanic
