#pragma once
// The exports of the mod system that mod code imports by name: configuration values, the
// mod's version, save files, paths and dependency checks.
//
// Other parts of the program (the UI's mod API) add their own exports by name with
// tarvo::register_base_export (plain form: console RAM, cpu_context) and
// tarvo::register_base_export_ex (which also receives the importing mod's index), declared in
// tarvo/overlays.hpp; both may be called any time before a game starts.

#include <cstdint>
#include <string>

namespace tarvo::mods {

// The bytes from `vram` up to the first 0 byte, in console byte order. Stops at the end of
// the committed console RAM.
std::string read_console_string(const std::uint8_t* rdram, std::uint32_t vram);

// Registers the ten "tarvo_*" exports (configuration, version, save file, paths, dependencies).
void register_config_exports();

}  // namespace tarvo::mods
