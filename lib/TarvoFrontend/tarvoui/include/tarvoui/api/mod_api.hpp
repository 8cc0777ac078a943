#pragma once
// The UI offered to mod code: natives named "tarvoui_..." with the shape of translated
// functions. Each reads its arguments from the register file (a0 to a3, then the console stack
// from sp + 16) and console RAM, works on the calling thread's open UI context, and writes its
// result to v0 (or f0). Misuse by a mod shows "Fatal error in mod - ..." and ends the process
// with status 1.
//
// register_ui_exports hands every native to the runtime's base-export registry under its
// name; the program calls it once during start-up, before the runtime starts.

#include <cstdint>
#include <string>
#include <string_view>

#include "tarvo/cpu_context.hpp"

namespace tarvoui {

using ModNative = void (*)(std::uint8_t* rdram, tarvo::cpu_context* ctx);

struct ModExport {
  const char* name;
  ModNative native;
};

// The 98 element natives, then the five image natives, in registration order.
const ModExport* ui_exports(std::size_t& count);
const ModExport* ui_image_exports(std::size_t& count);
// Registers the element natives, then (last) the image natives.
void register_ui_exports();
void register_ui_image_exports();

// The NUL-terminated string at a console address, read byte by byte. A string that runs past
// the end of console RAM ends the process.
std::string string_arg(const std::uint8_t* rdram, std::uint32_t address);

// Mod textures: ids from a counter that starts at 0 and never repeats; the image name of an id.
std::int32_t allocate_mod_texture_id();
std::string mod_texture_name(std::int32_t id);
// Whether [address, address + count) lies inside the committed console RAM.
bool console_range_valid(std::uint32_t address, std::uint64_t count);

// Forgets the texture counter and live ids (tests only).
void reset_mod_textures_for_tests();

}  // namespace tarvoui
