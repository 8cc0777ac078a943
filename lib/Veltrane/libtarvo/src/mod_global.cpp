// The one mod context of the process and the locked functions through which the rest of the
// program reaches it.

#include <cstdio>
#include <fstream>

#include <xxhash.h>

#include "tarvo/folders.hpp"
#include "tarvo/mod_context.hpp"

namespace tarvo::mods {

// A plain std::mutex, so a thread that holds it must not call a function that takes it again, or
// it would deadlock. Code running under the lock works on the ModContext directly, or uses helpers
// such as get_mods_directory that take no lock.
std::mutex& global_mod_lock() {
    static std::mutex lock;
    return lock;
}

ModContext& mod_context() {
    // Made on first use (the program registers its games early in main) and destroyed at
    // exit; its saving thread is ended by end_mods_saving at the program's end, or else by
    // that destruction.
    static ModContext context;
    return context;
}

namespace {
// Runs f on the context and releases the lock only after the return value has been made. The plain
// auto return type drops references, so a result comes back by value, copied under the lock. A
// pointer is copied as a pointer, and what it points to is not covered. An f that returns nothing
// works too.
template <typename F>
auto locked(F&& f) {
    std::lock_guard lock(global_mod_lock());
    return f(mod_context());
}
}  // namespace

// Takes no lock, which lets scan_mods call it while holding the global one.
std::filesystem::path get_mods_directory() { return get_config_path() / "mods"; }

// Makes the folders first and sets up the context after that, so a folder failure returns false
// before the context has its paths or starts saving. It belongs before scan_mods, which reads the
// mods folder made here. error may be null and is written only on failure.
bool initialize_mods(std::string* error) {
    const std::filesystem::path data = get_config_path();
    for (const char* name : {"mods", "mod_config"}) {
        std::error_code ec;
        std::filesystem::create_directories(data / name, ec);
        // create_directories reports no error for a folder that is already there, so a later start
        // passes. This test catches a path that exists as something else. If the test itself
        // fails, is_directory returns false and the result is not_a_directory as well.
        if (!ec && !std::filesystem::is_directory(data / name, ec)) ec = std::make_error_code(std::errc::not_a_directory);
        if (ec) {
            if (error)
                *error = "The mods folder " + (data / name).string() + " cannot be made (" + ec.message() +
                         "). It is kept in the program's data folder, so the program cannot run without it.";
            return false;
        }
    }
    ModContext& context = mod_context();
    // Both paths are set before start_saving, so that saving does not begin without them.
    context.set_mods_json_path(data / "mods.json");
    context.set_mod_config_directory(data / "mod_config");
    context.start_saving();  // ended by the end of an earlier start in this process
    return true;
}

void scan_mods() {
    // The whole scan, the report and the settling of the enabled mods run under the global
    // lock, so that no query sees the order while it is being rebuilt.
    std::lock_guard lock(global_mod_lock());
    ModContext& context = mod_context();
    // Failures come back as a list once the scan is over, so a mod that cannot be opened is
    // printed and the dependency check still runs for the rest.
    for (const ModOpenFailure& failure : context.scan_mods_folder(get_mods_directory())) {
        std::printf("Error opening mod %s: %s (%s)\n", failure.mod_path.string().c_str(),
                    error_to_string(failure.error).c_str(), failure.error_param.c_str());
    }
    context.check_dependencies_after_scan();
}

// Reads the manifest through files, then looks up its games, and returns the first error met. The
// config and the list of games are local and thrown away, so the caller gets the manifest,
// error_param and the code. One lock spans both steps, so a register_mod_game on another thread
// cannot fall between them.
ModOpenError check_mod_manifest(ModFileHandle& files, ParsedManifest& manifest, std::string& error_param) {
    return locked([&](ModContext& c) {
        config::Config config = config::make_mod_config();
        const ModOpenError read = c.read_manifest(files, manifest, config, error_param, true);
        if (read != ModOpenError::Good) return read;
        std::vector<Index> games;
        return c.find_games(manifest, games, error_param);
    });
}

void close_mods() {
    locked([](ModContext& c) { c.close_mods(); });
}

void end_mods_saving() {
    // Without the global lock: the saving thread never takes it, and nothing else runs now.
    mod_context().end_saving();
}

void register_mod_game(const std::string& game_id) {
    locked([&](ModContext& c) { c.register_game(game_id); });
}

Index register_mod_content_type(const ModContentType& type) {
    return locked([&](ModContext& c) { return c.register_content_type(type); });
}

bool register_mod_container_type(const std::string& extension, const std::vector<Index>& content_types,
                                 bool requires_manifest) {
    return locked([&](ModContext& c) { return c.register_container_type(extension, content_types, requires_manifest); });
}

// This wrapper and those below hold the lock for a single call. Two calls in a row are not one
// step: another thread may scan or reorder in between, so a caller cannot assume that the second
// sees the state of the first.
std::string get_mod_display_name(Index mod_index) {
    return locked([&](ModContext& c) { return c.get_mod_display_name(mod_index); });
}

std::filesystem::path get_mod_path_by_index(Index mod_index) {
    return locked([&](ModContext& c) { return c.get_mod_path_by_index(mod_index); });
}

std::uint32_t get_dependency_status(Index mod_index, const std::string& dependency_id) {
    return locked([&](ModContext& c) { return c.get_dependency_status(mod_index, dependency_id); });
}

void enable_mod(const std::string& mod_id, bool enabled) {
    locked([&](ModContext& c) { c.enable_mod(mod_id, enabled, true); });
}

bool is_mod_enabled(const std::string& mod_id) {
    return locked([&](ModContext& c) { return c.is_mod_enabled(mod_id); });
}

bool is_mod_auto_enabled(const std::string& mod_id) {
    return locked([&](ModContext& c) { return c.is_mod_auto_enabled(mod_id); });
}

bool is_version_incompatible(const std::string& mod_id, const Version& version) {
    return locked([&](ModContext& c) { return c.is_version_incompatible(mod_id, version); });
}

std::int32_t get_incompatibility_reason(const std::string& mod_id) {
    return locked([&](ModContext& c) { return c.get_incompatibility_reason(mod_id); });
}

// Locks by hand because locked returns by value: through it the schema would be copied into a
// temporary, and the reference returned here would outlive that copy.
const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id) {
    std::lock_guard lock(global_mod_lock());
    return mod_context().get_mod_config_schema(mod_id);
}

// The lock covers the lookup, not the later use of the Config behind the pointer.
config::Config* get_mod_config(const std::string& mod_id) {
    return locked([&](ModContext& c) { return c.get_mod_config(mod_id); });
}

// Takes the lock itself for the same reason as get_mod_config_schema, since a reference has to be
// passed on.
const std::vector<std::uint8_t>& get_mod_thumbnail(const std::string& mod_id) {
    std::lock_guard lock(global_mod_lock());
    return mod_context().get_mod_thumbnail(mod_id);
}

config::ConfigValueVariant get_mod_config_value(Index mod_index, const std::string& option_id) {
    return locked([&](ModContext& c) { return c.get_mod_config_value_by_index(mod_index, option_id); });
}

std::string get_latest_gamemode() {
    return locked([](ModContext& c) { return c.get_latest_gamemode(); });
}

std::string get_mod_id_from_filename(const std::filesystem::path& filename) {
    return locked([&](ModContext& c) { return c.get_mod_id_from_filename(filename); });
}

std::filesystem::path get_mod_path(const std::string& mod_id) {
    return locked([&](ModContext& c) { return c.get_mod_path(mod_id); });
}

Index get_mod_order_index(const std::string& mod_id) {
    return locked([&](ModContext& c) { return c.get_mod_order_index(mod_id); });
}

std::optional<ModDetails> get_mod_details(const std::string& mod_id) {
    return locked([&](ModContext& c) { return c.get_mod_details(mod_id); });
}

std::vector<ModDetails> get_all_mod_details(const std::string& game_id) {
    return locked([&](ModContext& c) { return c.get_all_mod_details(game_id); });
}

std::uint64_t count_custom_gamemode_mods(const std::string& game_id, bool include_inactive) {
    return locked([&](ModContext& c) { return c.count_custom_gamemode_mods(game_id, include_inactive); });
}

Version get_mod_version(Index mod_index) {
    return locked([&](ModContext& c) { return c.get_mod_version(mod_index); });
}

std::string get_mod_id(Index mod_index) {
    return locked([&](ModContext& c) { return c.get_mod_id(mod_index); });
}

void set_mod_index(const std::string& game_id, const std::string& mod_id, Index new_position) {
    locked([&](ModContext& c) { c.set_mod_index(game_id, mod_id, new_position); });
}

}  // namespace tarvo::mods

namespace tarvo {

// expected has to come from the same 64-bit XXH3 with its default seed; XXH64 gives other values
// for the same bytes.
bool check_hash(std::span<const std::uint8_t> bytes, std::uint64_t expected) {
    return XXH3_64bits(bytes.data(), bytes.size()) == expected;
}

// Replaces the whole file. Opening with trunc empties an existing one before the first byte is
// written, so a later failure does not bring the old content back. The parent folder has to exist,
// since ofstream makes none. An empty span gives an empty file and true.
bool write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes and records a failure in the stream state, so it has to
    // come before the test below. Left to the destructor, a failed flush would go unnoticed.
    out.close();
    // A short or failed write (full disk, I/O error) is a failure even though the open worked.
    return !out.fail();
}

}  // namespace tarvo
