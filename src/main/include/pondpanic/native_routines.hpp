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
// Second call of every frame begin: the level changes of the "--input" script.
void apply_input_script(std::uint8_t* rdram, tarvo::cpu_context* ctx);
// The game entry's initialisation at boot: places the game's fixed code sections.
void load_fixed_sections(std::uint8_t* rdram, tarvo::cpu_context* ctx);
}
