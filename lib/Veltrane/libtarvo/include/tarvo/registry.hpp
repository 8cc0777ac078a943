#pragma once
// The registry of games, the user's cartridge image (its import, the stored copy in the
// configuration folder and the check of that copy at every start), the cartridge image in
// memory that cartridge DMA reads, and the record of the current game.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvo/cpu_context.hpp"

namespace tarvo {

using GameEntryFunction = void (*)(std::uint8_t* rdram, cpu_context* ctx);
struct GameEntry;
// Builds the image that mods patch against: (out bytes, cartridge image, this entry, game mode).
using PrepareModRomFunction = void (*)(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> rom,
                                       const GameEntry& entry, const std::string& game_mode);

struct GameEntry {
    std::uint64_t rom_hash = 0;   // XXH3-64 (seed 0) of the big-endian image, zero-filled to a multiple of 4
    std::string internal_name;    // the name in the cartridge header at offset 0x20
    std::string display_name;     // must not be empty
    std::string game_id;          // registry key; the stored image is "<game_id>.z64"
    std::string mod_game_id;      // the short id mods name and "--game" takes; empty: no mods
    std::uint32_t save_type = 0;  // see tarvo/save.hpp
    std::span<const std::uint8_t> thumbnail;  // PNG shown by the launcher
    bool is_enabled = true;
    PrepareModRomFunction prepare_mod_rom = nullptr;
    bool mods_use_prepared_rom = false;
    std::uint8_t pak_ports = 0;                // bit n: a controller pak on port n
    std::uint64_t entrypoint_address = 0;      // sign-extended console address; the low 32 bits are used
    GameEntryFunction entrypoint = nullptr;
    GameEntryFunction thread_start_callback = nullptr;  // before every console thread's entry
    GameEntryFunction on_init_callback = nullptr;       // once per boot, before mods load

    // Whether "<game_id>.z64" in the configuration folder exists, is long enough to boot, and
    // hashes to rom_hash. A stored file that does not match is deleted (a failure to delete
    // raises std::filesystem::filesystem_error).
    bool check_stored_rom() const;
};

// The XXH3-64 hash of the supported cartridge image, fixed when the program is built (the
// TARVO_ROM_HASH build setting). The game program puts it in its game entry.
std::uint64_t configured_rom_hash();

// XXH3-64, seed 0, of the bytes.
std::uint64_t rom_hash_of(std::span<const std::uint8_t> bytes);

// Where a cartridge image must reach to be bootable: its header (0x40 bytes) and the boot
// segment that the game start copies (0x100000 bytes from offset 0x1000).
inline constexpr std::size_t rom_header_size = 0x40;
inline constexpr std::size_t rom_minimum_size = 0x1000 + 0x100000;
// The cartridge domain of the bus: a larger file cannot be a cartridge image.
inline constexpr std::size_t rom_maximum_size = 0x0FC00000;

enum class RomValidationError : std::uint32_t {
    Good = 0,
    FailedToOpen = 1,
    NotARom = 2,
    IncorrectRom = 3,
    NotYet = 4,
    IncorrectVersion = 5,
    OtherError = 6,
    // The image was right but its copy could not be stored in the configuration folder.
    StoreFailed = 7,
    // An image of the game (its header names it), and the program was built with no expected
    // hash (rom_hash 0), so no image can be accepted.
    NoExpectedHash = 8,
};

// The text the launcher shows for a result (empty for Good). For NoExpectedHash it names the
// image's hash (`image_hash`, as import_rom_file gives it) and the build setting that accepts it.
std::string rom_validation_message(RomValidationError error, std::uint64_t image_hash = 0);

// Registers a copy of the entry. An empty display name reports "Game display name was not set."
// and ends the process with status 1. Returns true.
bool register_game(const GameEntry& entry);
// The registered entry of a game id, or nullptr. The registry is filled before the runtime
// starts and only read afterwards.
const GameEntry* find_game_entry(const std::string& game_id);
// Every registered game id, sorted.
std::vector<std::string> registered_game_ids();
// The entry whose short id (mod_game_id) is `mod_game_id`, or nullptr.
const GameEntry* find_game_entry_by_mod_game_id(const std::string& mod_game_id);

// Runs the stored-image check of every registered game and remembers the ones that pass; the
// runtime start calls it once. is_rom_valid answers from that record for the whole run.
void check_registered_roms();
bool is_rom_valid(const std::string& game_id);

// Test seams of the registry.
namespace testing {
// Forgets every registered game and every stored image found valid, as a program's start finds
// the registry: for the tests of one process, each of which registers the games it shows. Entries
// found before are gone (their pointers dangle); nothing may be running that holds one.
void forget_registered_games();
}  // namespace testing

// The path of a game's stored image: configuration folder / "<game_id>.z64".
std::filesystem::path stored_rom_path(const std::string& game_id);
// Loads the stored image of a registered game into the cartridge image storage when it
// matches; otherwise deletes it and returns false.
bool open_stored_rom(const std::string& game_id);
// Replaces the cartridge image storage.
void set_rom_contents(std::vector<std::uint8_t> bytes);
namespace detail {
// The bytes of the cartridge image storage, set with it, so that a cartridge read finds them
// without a call.
extern std::span<const std::uint8_t> g_rom_bytes;
}  // namespace detail
// The cartridge image bytes in cartridge (big-endian) order.
inline std::span<const std::uint8_t> get_rom_span() { return detail::g_rom_bytes; }

// Imports the user's chosen file for a game: any of the three byte orders, checked against
// the entry and stored big-endian. Good only when the stored copy was written in full.
// `image_hash`, when given, receives the image's hash once the file was read as an image.
RomValidationError import_rom_file(const std::filesystem::path& path, const std::string& game_id,
                                   std::uint64_t* image_hash = nullptr);

// Whether an image (as read_rom_image gives it) is the entry's: Good when its hash is the entry's;
// otherwise IncorrectRom when its header names another game, NoExpectedHash when the entry has no
// hash (a build without the setting), and IncorrectVersion for another image of the game.
RomValidationError check_rom_image(const GameEntry& entry, std::span<const std::uint8_t> image);

// Reads a cartridge image file as import_rom_file takes it: a regular file of at most
// rom_maximum_size bytes, padded with zeros to whole words and put in big-endian order, at
// least rom_minimum_size bytes long. Good with the image in `image`; FailedToOpen or NotARom
// otherwise. The hash the program checks is rom_hash_of(image).
RomValidationError read_rom_image(const std::filesystem::path& path, std::vector<std::uint8_t>& image);

// Converts an image to big-endian order in place, from the byte-order mark of its first word.
// False (and the data unchanged) when the first word is no known mark or the size is not a
// multiple of 4.
bool convert_rom_to_big_endian(std::vector<std::uint8_t>& data);

// ---- The current game ----

// Called under the current-game mutex at every start request, after the current game is set;
// the runtime start installs one that sets the game status to "start requested" and wakes its
// waiters.
using StartRequestHandler = void (*)();
void set_start_request_handler(StartRequestHandler handler);

// Requests a game start: stores the game mode and the current game id, calls the start request
// handler, then records the game mode as the mod system's latest game mode.
void start_game(const std::string& game_id, const std::string& game_mode = {});
// The current game id; throws std::bad_optional_access when no game is current.
std::string current_game_id();
std::optional<std::string> current_game_id_if_any();
std::string current_game_mode();
// Clears the current game id (exit requests).
void clear_current_game();
// pak_ports of the current game; 0 when no game is current or it is not registered.
std::uint8_t current_game_pak_ports();

}  // namespace tarvo
