#include "tarvo/registry.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <xxhash.h>

#include "ostrel/error.hpp"
#include "tarvo/files.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo_rom_hash_config.hpp"

namespace tarvo {
namespace fs = std::filesystem;

namespace {

std::mutex g_registry_mutex;
std::unordered_map<std::string, GameEntry> g_registry;

std::mutex g_valid_mutex;
std::unordered_set<std::string> g_valid_roms;

std::mutex g_current_game_mutex;
std::optional<std::string> g_current_game_id;
std::string g_current_game_mode;
StartRequestHandler g_start_request_handler = nullptr;

// Written before a game boots, read by cartridge DMA while it runs.
std::vector<std::uint8_t> g_rom;

// Reads a whole file; empty when it cannot be opened or read, is empty, or is larger than
// `limit` (`too_large` then tells which). `opened` tells whether the file could be opened.
std::vector<std::uint8_t> read_whole_file(const fs::path& path, std::size_t limit, bool* too_large = nullptr,
                                          bool* opened = nullptr) {
    if (too_large) *too_large = false;
    if (opened) *opened = false;
    // A user-chosen path may name a named pipe or a device, whose open or read would block:
    // only regular files are read.
    std::ifstream in = open_regular_input_file(path, std::ios::binary | std::ios::ate);
    if (!in.is_open()) return {};
    const std::streamoff size = in.tellg();
    if (size < 0) return {};
    if (opened) *opened = true;
    if (size == 0) return {};
    if (static_cast<std::uint64_t>(size) > limit) {
        if (too_large) *too_large = true;
        return {};
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), size);
    if (!in) {
        if (opened) *opened = false;  // it could not be read after all
        return {};
    }
    return data;
}

// The stored-image check shared by the start-up check and the game start: reads the file and,
// when it matches, returns its bytes. A file that does not match is deleted.
std::optional<std::vector<std::uint8_t>> read_matching_stored_rom(const GameEntry& entry) {
    const fs::path path = stored_rom_path(entry.game_id);
    std::vector<std::uint8_t> data = read_whole_file(path, rom_maximum_size);
    if (data.size() >= rom_minimum_size && data.size() % 4 == 0 && rom_hash_of(data) == entry.rom_hash) return data;
    // Nothing to remove when nothing is there (on a read-only file system even that remove fails).
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
    if (!fs::remove(path, ec) && ec)
        std::fprintf(stderr, "[WARN] The stored ROM %s does not match and could not be removed: %s\n",
                     path.string().c_str(), ec.message().c_str());
    return std::nullopt;
}

}  // namespace

namespace detail {
std::span<const std::uint8_t> g_rom_bytes;
}  // namespace detail

std::uint64_t configured_rom_hash() { return tarvo_configured_rom_hash; }

std::uint64_t rom_hash_of(std::span<const std::uint8_t> bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

std::string rom_validation_message(RomValidationError error, std::uint64_t image_hash) {
    switch (error) {
        case RomValidationError::Good: return "";
        case RomValidationError::FailedToOpen: return "Failed to open ROM file.";
        case RomValidationError::NotARom: return "This is not a valid ROM file.";
        case RomValidationError::IncorrectRom: return "This ROM is not the correct game.";
        case RomValidationError::NotYet: return "This game isn't supported yet.";
        case RomValidationError::IncorrectVersion:
            return "This ROM is the correct game, but the wrong version.\nThis project requires the NTSC-U N64 version of the game.";
        case RomValidationError::OtherError: return "An unknown error has occurred.";
        case RomValidationError::StoreFailed:
            return "The ROM is correct, but a copy of it could not be saved in the program's data folder. "
                   "Check that the folder exists and can be written to.";
        case RomValidationError::NoExpectedHash: {
            char hash[19];
            std::snprintf(hash, sizeof hash, "0x%016" PRIX64, image_hash);
            // Short lines: the box does not wrap its text.
            return std::string("This ROM is the correct game, but this build of the program has no\n"
                               "expected ROM hash, so it cannot accept any ROM. This ROM's hash is\n") +
                   hash + ". If it is the NTSC-U N64 version of the game, build the program\nwith -DTARVO_ROM_HASH=" +
                   hash + " (the README says how).";
        }
    }
    return "An unknown error has occurred.";
}

bool GameEntry::check_stored_rom() const { return read_matching_stored_rom(*this).has_value(); }

bool register_game(const GameEntry& entry) {
    if (entry.display_name.empty()) {
        ostrel::report_error("Game display name was not set.");
        ostrel::exit_with_status("lib/Veltrane/libtarvo/src/registry", __LINE__, "register_game", 1);
    }
    {
        std::lock_guard lock(g_registry_mutex);
        g_registry.insert_or_assign(entry.game_id, entry);
    }
    // Mods name the game by its mod game id.
    if (!entry.mod_game_id.empty()) mods::register_mod_game(entry.mod_game_id);
    return true;
}

const GameEntry* find_game_entry(const std::string& game_id) {
    std::lock_guard lock(g_registry_mutex);
    auto it = g_registry.find(game_id);
    return it == g_registry.end() ? nullptr : &it->second;
}

const GameEntry* find_game_entry_by_mod_game_id(const std::string& mod_game_id) {
    if (mod_game_id.empty()) return nullptr;
    std::lock_guard lock(g_registry_mutex);
    for (const auto& [id, entry] : g_registry) {
        if (entry.mod_game_id == mod_game_id) return &entry;
    }
    return nullptr;
}

std::vector<std::string> registered_game_ids() {
    std::vector<std::string> ids;
    {
        std::lock_guard lock(g_registry_mutex);
        for (const auto& [id, entry] : g_registry) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void check_registered_roms() {
    for (const std::string& id : registered_game_ids()) {
        const GameEntry* entry = find_game_entry(id);
        if (entry && entry->check_stored_rom()) {
            std::lock_guard lock(g_valid_mutex);
            g_valid_roms.insert(id);
        }
    }
}

bool is_rom_valid(const std::string& game_id) {
    std::lock_guard lock(g_valid_mutex);
    return g_valid_roms.count(game_id) != 0;
}

void testing::forget_registered_games() {
    {
        std::lock_guard lock(g_registry_mutex);
        g_registry.clear();
    }
    std::lock_guard lock(g_valid_mutex);
    g_valid_roms.clear();
}

fs::path stored_rom_path(const std::string& game_id) {
    const std::string name = game_id + ".z64";
    return get_config_path() / fs::path(std::u8string(name.begin(), name.end()));
}

bool open_stored_rom(const std::string& game_id) {
    const GameEntry* entry = find_game_entry(game_id);
    if (!entry) return false;
    auto data = read_matching_stored_rom(*entry);
    if (!data) return false;
    g_rom = std::move(*data);
    detail::g_rom_bytes = g_rom;
    return true;
}

void set_rom_contents(std::vector<std::uint8_t> bytes) {
    g_rom = std::move(bytes);
    detail::g_rom_bytes = g_rom;
}

bool convert_rom_to_big_endian(std::vector<std::uint8_t>& data) {
    if (data.size() < 4 || data.size() % 4 != 0) return false;
    const std::uint8_t* m = data.data();
    if (m[0] == 0x80 && m[1] == 0x37 && m[2] == 0x12 && m[3] == 0x40) return true;
    if (m[0] == 0x37 && m[1] == 0x80 && m[2] == 0x40 && m[3] == 0x12) {
        for (std::size_t i = 0; i < data.size(); i += 2) std::swap(data[i], data[i + 1]);
        return true;
    }
    if (m[0] == 0x40 && m[1] == 0x12 && m[2] == 0x37 && m[3] == 0x80) {
        for (std::size_t i = 0; i < data.size(); i += 4) {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
        return true;
    }
    return false;
}

RomValidationError read_rom_image(const fs::path& path, std::vector<std::uint8_t>& image) {
    bool too_large = false;
    bool opened = false;
    std::vector<std::uint8_t> data = read_whole_file(path, rom_maximum_size, &too_large, &opened);
    if (too_large) return RomValidationError::NotARom;
    // An empty file opened fine: it is simply no cartridge image.
    if (data.empty()) return opened ? RomValidationError::NotARom : RomValidationError::FailedToOpen;
    data.resize((data.size() + 3) & ~std::size_t{3}, 0);

    if (!convert_rom_to_big_endian(data)) return RomValidationError::NotARom;
    // Too short to hold the header and the boot segment: nothing past its end is looked at.
    if (data.size() < rom_minimum_size) return RomValidationError::NotARom;
    image = std::move(data);
    return RomValidationError::Good;
}

RomValidationError import_rom_file(const fs::path& path, const std::string& game_id, std::uint64_t* image_hash) {
    const GameEntry* entry = find_game_entry(game_id);
    if (!entry) return RomValidationError::OtherError;

    std::vector<std::uint8_t> data;
    if (const RomValidationError read = read_rom_image(path, data); read != RomValidationError::Good) return read;

    if (image_hash) *image_hash = rom_hash_of(data);
    if (const RomValidationError checked = check_rom_image(*entry, data); checked != RomValidationError::Good) {
        return checked;
    }
    std::string error;
    // A link at the stored image is followed, as every kept file's is: its target is replaced,
    // through a temporary file beside it.
    const fs::path stored = resolve_symlinks(stored_rom_path(game_id));
    if (!replace_file_with_bytes(stored, data, error)) {
        ostrel::report_error("Failed to store the ROM: " + error);
        return RomValidationError::StoreFailed;
    }
    return RomValidationError::Good;
}

RomValidationError check_rom_image(const GameEntry& entry, std::span<const std::uint8_t> image) {
    if (rom_hash_of(image) == entry.rom_hash) return RomValidationError::Good;
    const std::string& name = entry.internal_name;
    const std::size_t name_offset = 0x20;
    const bool this_game = name.empty() || (name_offset + name.size() <= image.size() &&
                                            std::memcmp(image.data() + name_offset, name.data(), name.size()) == 0);
    if (!this_game) return RomValidationError::IncorrectRom;
    // A build without the expected hash refuses every image: the player is told why, and how to
    // build one that takes this image, rather than sent looking for another version.
    return entry.rom_hash == 0 ? RomValidationError::NoExpectedHash : RomValidationError::IncorrectVersion;
}

void set_start_request_handler(StartRequestHandler handler) {
    std::lock_guard lock(g_current_game_mutex);
    g_start_request_handler = handler;
}

void start_game(const std::string& game_id, const std::string& game_mode) {
    {
        std::lock_guard lock(g_current_game_mutex);
        g_current_game_mode = game_mode;
        g_current_game_id = game_id;
        if (g_start_request_handler) g_start_request_handler();
    }
    // Kept in "mods.json" so that the game-mode menu preselects it next time.
    std::lock_guard lock(mods::global_mod_lock());
    mods::mod_context().set_latest_gamemode(game_mode);
}

std::string current_game_id() {
    std::lock_guard lock(g_current_game_mutex);
    return g_current_game_id.value();
}

std::optional<std::string> current_game_id_if_any() {
    std::lock_guard lock(g_current_game_mutex);
    return g_current_game_id;
}

std::string current_game_mode() {
    std::lock_guard lock(g_current_game_mutex);
    return g_current_game_mode;
}

void clear_current_game() {
    std::lock_guard lock(g_current_game_mutex);
    g_current_game_id.reset();
}

std::uint8_t current_game_pak_ports() {
    const auto id = current_game_id_if_any();
    if (!id) return 0;
    const GameEntry* entry = find_game_entry(*id);
    return entry ? entry->pak_ports : 0;
}

}  // namespace tarvo
