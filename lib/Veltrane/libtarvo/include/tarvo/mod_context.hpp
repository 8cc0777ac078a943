#pragma once
// The mod state of the program: registered content types, containers and games, the opened
// mods with their manifests, configurations and thumbnails, which mods are enabled and in
// which order, and the thread that writes "mods.json" once changes have settled.
//
// Locks, always taken in this order: the global mod lock (taken by the free functions at the
// end of this header), the context's state lock, the configuration lock. Content-type
// callbacks run with the caller's locks held and use only the context's own operations.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>
#include <nlohmann/json.hpp>

#include "tarvo/config.hpp"
#include "tarvo/mod_errors.hpp"
#include "tarvo/mod_files.hpp"
#include "tarvo/mod_manifest.hpp"
#include "tarvo/platform/clock.hpp"
#include "tarvo/sections.hpp"
#include "tarvo/version.hpp"

namespace tarvo {
struct GameEntry;
}

namespace tarvo::mods {

// Mod, game and content-type indices; `kNone` is "no such index".
using Index = std::uint64_t;
inline constexpr Index kNone = std::numeric_limits<Index>::max();

class ModContext;
struct ModHandle;

using ContentCallback = void (*)(ModContext& context, ModHandle& mod);
using ContentReorderedCallback = void (*)(ModContext& context);

struct ModContentType {
    std::string content_filename;  // file whose presence in a mod marks this content
    bool allow_runtime_toggle = false;
    ContentCallback on_enabled = nullptr;
    ContentCallback on_disabled = nullptr;
    ContentReorderedCallback on_reordered = nullptr;
};

struct ModContainerType {
    std::vector<Index> supported_content_types;  // empty: every registered type
    bool requires_manifest = true;
};

// The code of a loaded mod: its translation context, code handle and native libraries.
// Defined by the mod code library (tarvo/mod_code.hpp), which alone needs the translator.
struct ModCode;
struct BuiltInModCode;
class ModCodeHandle;
struct HookedFunctionsRequest;

// One opened mod.
struct ModHandle {
    ModHandle(const ModContext& context, ParsedManifest&& manifest, config::Config&& config,
              std::vector<Index> game_indices, std::vector<Index> content_types, std::vector<std::uint8_t> thumbnail);

    ParsedManifest manifest;
    config::Config config;
    std::vector<std::int32_t> section_load_addresses;
    std::vector<Index> content_types;
    std::vector<std::uint8_t> thumbnail;
    std::vector<Index> game_indices;
    // True when every content type of the mod may be toggled while a game runs.
    bool runtime_toggleable = true;

    // ---- Code, filled while the mod loads ----
    std::shared_ptr<ModCode> code;
    const BuiltInModCode* built_in_code = nullptr;
    std::unordered_map<std::string, std::size_t> exported_functions;  // export name -> function index
    std::unordered_map<std::string, std::size_t> events_by_name;      // event name -> number within the mod

    // Loads one of the manifest's native libraries and adds its functions to the native exports.
    CodeModLoadError load_native_library(const NativeLibraryEntry& library, std::string& error_param);
    // An exported mod function, else a native-library function of that name.
    bool get_export_function(const std::string& name, TranslatedFunc& out) const;
    // The event's number within the mod plus the mod's base event index.
    bool get_global_event_index(const std::string& name, std::uint32_t& out) const;
};

// The identity of one hook slot.
struct HookDefinition {
    std::uint32_t section_rom = 0;
    std::uint32_t function_vram = 0;
    bool at_return = false;
    friend bool operator==(const HookDefinition&, const HookDefinition&) = default;
};
struct HookDefinitionHash {
    std::size_t operator()(const HookDefinition& d) const {
        return static_cast<std::size_t>((std::uint64_t{d.section_rom} << 32) | d.function_vram |
                                        std::uint64_t{d.at_return});
    }
};

// One failure of loading mods for a game.
struct ModLoadErrorDetails {
    std::string mod_id;
    ModLoadError error = ModLoadError::Good;
    std::string details;
};

// A translated function's entry overwritten while mods are loaded.
struct ReplacedFunction {
    std::array<std::uint8_t, 16> original{};
    std::string mod_id;
};
struct HookedEntry {
    void* entry = nullptr;
    std::array<std::uint8_t, 16> original{};
};

// A hook slot that no mod's replacement runs: its game function must run it.
struct HookSlotRecord {
    std::uint32_t section_rom = 0;
    std::uint32_t function_vram = 0;
    bool at_return = false;
    std::size_t slot = 0;
};

// A game function patched by the program itself, by native address.
using PatchedFunctionMap = std::unordered_map<TranslatedFunc, patched_function_ref>;
// Game code section index by cartridge address.
using SectionsByRom = std::unordered_map<std::uint32_t, std::uint16_t>;

struct ModDetails {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies;
    bool runtime_toggleable = false;
    bool enabled_by_default = false;
    bool custom_gamemode = false;
};

// A mod that a scan could not open.
struct ModOpenFailure {
    std::filesystem::path mod_path;
    ModOpenError error = ModOpenError::Good;
    std::string error_param;
};

struct KnownIncompatibility {
    std::int32_t reason = 0;
    Version version;  // highest affected version; the unset version means every version
};

// Messages to the saving thread.
struct ModConfigQueueSave {};
struct ModConfigSetLatestGamemode {};
// The thread must end; with `write_due`, after making at once the write of "mods.json" that is
// due (the program's orderly end), else dropping it.
struct ModConfigQueueEnd {
    bool write_due = false;
};
// The save clock stopped or runs again: the thread ends its wait and waits on the other clock.
struct ModConfigQueueWake {};
using ModConfigQueueMessage =
    std::variant<ModConfigQueueSave, ModConfigSetLatestGamemode, ModConfigQueueEnd, ModConfigQueueWake>;

// Codes of get_dependency_status.
inline constexpr std::uint32_t kDependencyMet = 0;
inline constexpr std::uint32_t kDependencyNotDeclared = 1;
inline constexpr std::uint32_t kDependencyNotLoaded = 2;
inline constexpr std::uint32_t kDependencyTooOld = 3;

class ModContext {
public:
    // Registers the code ("mod_syms.bin") and patch ("patch.bps") content types and the
    // ".ntm" container, then starts the saving thread, which writes "mods.json" once no
    // message has come for `save_delay` on the context's save clock: a running one, or in tests
    // a stopped one that moves only as the test shifts it.
    explicit ModContext(std::chrono::milliseconds save_delay = std::chrono::milliseconds(1000),
                        platform::Clock::Mode save_clock = platform::Clock::Mode::Running);
    // Ends the saving thread if end_saving did not (a write still due is dropped: by then the
    // data folder may be gone) and joins it.
    ~ModContext();
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    // ---- Registries ----
    Index register_content_type(const ModContentType& type);
    // False for a content-type index out of range, an extension holding '.', or a repeat.
    bool register_container_type(const std::string& extension, const std::vector<Index>& content_types,
                                 bool requires_manifest);
    void register_game(const std::string& game_id);
    Index code_content_type() const { return code_content_type_; }
    Index patch_content_type() const { return patch_content_type_; }
    const std::vector<ModContentType>& content_types() const { return content_types_; }

    // ---- Scanning and opening ----
    std::vector<ModOpenFailure> scan_mods_folder(const std::filesystem::path& mods_folder);
    ModOpenError open_mod_at_path(const std::filesystem::path& path, std::string& error_param,
                                  const std::vector<Index>& supported_content_types, bool requires_manifest);
    ModOpenError open_mod_with_handle(ParsedManifest&& manifest, std::string& error_param,
                                      const std::vector<Index>& supported_content_types, bool requires_manifest);
    // The manifest of the mod whose files `files` holds, read and checked as opening the mod
    // does: "mod.json" (at most kMaxManifestBytes) parsed with its settings into `config`, or,
    // for a container that requires none, the default manifest named by `manifest.path`'s stem.
    ModOpenError read_manifest(ModFileHandle& files, ParsedManifest& manifest, config::Config& config,
                               std::string& error_param, bool requires_manifest) const;
    // The indices of the games that the manifest names: WrongGame, with the game id as detail,
    // when one of them is not registered.
    ModOpenError find_games(const ParsedManifest& manifest, std::vector<Index>& games, std::string& error_param) const;
    void close_mods();
    std::size_t opened_mod_count() const { return opened_mods_.size(); }

    // ---- Enabled mods, order, "mods.json" ----
    void check_dependencies_after_scan();
    void enable_mod(const std::string& mod_id, bool enabled, bool trigger_save);
    void set_mod_index(const std::string& game_id, const std::string& mod_id, Index new_position);
    Index get_mod_order_index(const std::string& mod_id) const;
    Index get_mod_order_position(Index mod_index) const;
    std::vector<Index> get_mod_order() const { return mod_order_; }
    void set_latest_gamemode(const std::string& game_mode);
    std::string get_latest_gamemode();
    bool is_mod_enabled(const std::string& mod_id) const;
    bool is_mod_auto_enabled(const std::string& mod_id) const;
    std::uint32_t get_dependency_status(Index mod_index, const std::string& dependency_id) const;

    static bool load_mods_config(const std::filesystem::path& path, std::string& latest_game_mode,
                                 std::unordered_set<std::string>& enabled_mods, std::vector<std::string>& mod_order);
    static bool save_mods_config(const std::filesystem::path& path, const std::string& latest_game_mode,
                                 const std::unordered_set<std::string>& enabled_mods,
                                 const std::vector<std::string>& mod_order);
    void set_mods_json_path(const std::filesystem::path& path);
    void set_mod_config_directory(const std::filesystem::path& path);
    std::filesystem::path get_mods_json_path() const;
    // The program's orderly end: the saving thread writes "mods.json" at once if a change is
    // still waiting for the saving delay, then ends and is joined. Later requests are not
    // written until start_saving.
    void end_saving();
    // Starts the saving thread again after end_saving (a program started again in the same
    // process); nothing when it runs.
    void start_saving();

    // ---- Queries ----
    bool is_version_incompatible(const std::string& mod_id, const Version& version) const;
    std::int32_t get_incompatibility_reason(const std::string& mod_id) const;
    const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id) const;
    config::Config* get_mod_config(const std::string& mod_id);
    const std::vector<std::uint8_t>& get_mod_thumbnail(const std::string& mod_id) const;
    config::ConfigValueVariant get_mod_config_value_by_index(Index mod_index, const std::string& option_id);
    config::ConfigValueVariant get_mod_config_value(const std::string& mod_id, const std::string& option_id);
    std::string get_mod_id_from_filename(const std::filesystem::path& filename) const;
    std::filesystem::path get_mod_path(const std::string& mod_id) const;
    std::optional<ModDetails> get_mod_details(const std::string& mod_id) const;
    std::vector<ModDetails> get_all_mod_details(const std::string& game_id) const;
    std::uint64_t count_custom_gamemode_mods(const std::string& game_id, bool include_inactive) const;
    // By index; an index that is not an opened mod's gives an empty result.
    std::string get_mod_display_name(Index mod_index) const;
    std::filesystem::path get_mod_path_by_index(Index mod_index) const;
    Version get_mod_version(Index mod_index) const;
    std::string get_mod_id(Index mod_index) const;
    ModHandle* get_opened_mod(Index mod_index);

    // ---- Game start ----
    // Checks the program's version against the mod's minimum and runs the on_enabled callback
    // of each of its content types.
    ModLoadError activate_mod_content(ModHandle& mod, std::string& error_param);
    // Marks mods as loaded for `game_index` (kNone: unloaded) with the given loaded mods.
    void set_loaded_mods(Index game_index, std::unordered_map<std::string, Index> loaded_mod_ids);
    const std::vector<Index>& loaded_code_mods() const { return loaded_code_mods_; }
    Index loaded_game() const { return loaded_game_; }

    // ---- Loading mods (the mod code library) ----
    // Picks, checks, places and links the enabled mods of the game; empty on success.
    std::vector<ModLoadErrorDetails> load_mods(const GameEntry& entry, const std::string& game_mode,
                                               std::uint8_t* rdram, std::uint32_t start_address,
                                               std::uint32_t& used);
    // Restores every overwritten entry and forgets the loaded mods' links.
    void unload_mods();
    void check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors);
    // Places the mod's sections from `load_address` on; `details` says which part of a
    // malformed mod did not fit the code image or console memory.
    CodeModLoadError load_mod_code(std::uint8_t* rdram, const SectionsByRom& sections, ModHandle& mod,
                                   std::uint32_t load_address, bool code_available, std::uint32_t& size,
                                   std::string& details);
    CodeModLoadError create_mod_code_handle(ModHandle& mod, std::uint32_t base_event_index, std::string& details);
    CodeModLoadError link_mod_code(ModHandle& mod, Index mod_index, const PatchedFunctionMap& patched,
                                   std::string& details);
    // Makes the game functions of the unserved hook slots (sorted by section, then address) run
    // their hooks, from the game's code bytes; empty on success.
    std::vector<ModLoadErrorDetails> hook_game_functions(const std::vector<HookSlotRecord>& records,
                                                         const SectionsByRom& sections,
                                                         const PatchedFunctionMap& patched,
                                                         std::span<const std::uint8_t> game_code);
    // (dependency mod id, import name) of one import of a mod's code.
    std::pair<std::string, std::string> get_mod_import_info(Index mod_index, std::size_t import_index) const;
    const std::unordered_map<HookDefinition, std::size_t, HookDefinitionHash>& hook_slot_indices() const {
        return hook_slot_indices_;
    }
    const std::unordered_map<void*, ReplacedFunction>& replaced_functions() const { return replaced_functions_; }
    const std::vector<HookedEntry>& hooked_entries() const { return hooked_entries_; }
    // The re-translated hooked functions of the game and of the program's patch code; kept
    // until a later load replaces them (their entries are restored before that).
    ModCodeHandle* game_hook_code() const { return game_hook_code_.get(); }
    ModCodeHandle* patch_hook_code() const { return patch_hook_code_.get(); }
    std::uint64_t event_count() const { return event_count_; }

    // Number of times the saving thread has written "mods.json".
    std::uint64_t mods_json_writes() const { return mods_json_writes_.load(); }
    // The clock of the saving delay, this context's own. On a stopped one, its wait_until_idle
    // returns once the saving thread waits having taken every message posted and every move of
    // the clock so far into account, and having finished any write they led to.
    platform::Clock& save_clock() { return save_clock_; }

private:
    friend void on_code_content_enabled(ModContext& context, ModHandle& mod);
    friend void mod_config_thread(ModContext* context);
    // Tests queue the saving thread's messages in an order that threads racing the program's
    // end can produce, but not on demand.
    friend struct ModContextTestPeer;

    Index find_mod(const std::string& mod_id) const;
    void add_opened_mod(ParsedManifest&& manifest, config::Config&& config, std::vector<Index> game_indices,
                        std::vector<Index> content_types, std::vector<std::uint8_t> thumbnail);
    bool is_incompatible_locked(const std::string& mod_id, const Version& version) const;
    // Non-optional dependencies reachable from `start`, skipping those already in `into`.
    void walk_dependencies(const std::string& start, std::unordered_set<std::string>& into, bool loaded,
                           bool run_callbacks);
    void run_content_callbacks(ModHandle& mod, bool enabled);
    void rebuild_order_positions();
    void post(ModConfigQueueMessage message);
    // Appends the 16 bytes at each existing entry of the request to `hooked_entries_`.
    void save_hooked_entries(const HookedFunctionsRequest& request);
    // Writes back every saved hooked entry, latest first, and forgets them.
    void restore_hooked_entries();

    std::vector<ModContentType> content_types_;
    std::unordered_map<std::string, ModContainerType> container_types_;
    std::unordered_map<std::string, Index> game_indices_;
    std::vector<ModHandle> opened_mods_;
    std::unordered_map<std::string, Index> mod_ids_;
    std::unordered_map<std::filesystem::path::string_type, Index> mod_filenames_;
    std::vector<Index> mod_order_;
    std::vector<Index> mod_order_positions_;
    mutable std::mutex state_mutex_;
    std::unordered_set<std::string> opened_mod_ids_;
    std::unordered_set<std::string> enabled_mods_;
    std::unordered_set<std::string> auto_enabled_mods_;
    std::unordered_map<std::string, KnownIncompatibility> known_incompatibilities_;
    std::unordered_map<std::string, Index> loaded_mod_ids_;
    std::thread config_thread_;
    std::mutex config_thread_mutex_;  // the start and the end (with its join) of config_thread_
    moodycamel::BlockingConcurrentQueue<ModConfigQueueMessage> config_queue_;
    std::filesystem::path mods_json_path_;
    std::filesystem::path mod_config_directory_;
    std::mutex config_mutex_;
    std::vector<Index> loaded_code_mods_;
    // Load state of the running game.
    std::uint64_t event_count_ = 0;
    std::unordered_map<HookDefinition, std::size_t, HookDefinitionHash> hook_slot_indices_;
    std::vector<bool> served_hook_slots_;
    std::unordered_map<void*, ReplacedFunction> replaced_functions_;
    std::vector<HookedEntry> hooked_entries_;
    std::shared_ptr<ModCodeHandle> game_hook_code_;
    std::shared_ptr<ModCodeHandle> patch_hook_code_;
    std::vector<std::shared_ptr<void>> loaded_trampolines_;  // generated code, freed on release
    std::vector<std::shared_ptr<ModCode>> retained_code_;     // of loaded mods closed before unloading
    std::unordered_map<std::uint64_t, const BuiltInModCode*> built_in_mod_code_;
    config::ConfigSchema empty_schema_;
    std::vector<std::uint8_t> empty_thumbnail_;
    Index code_content_type_ = kNone;
    Index patch_content_type_ = kNone;
    Index loaded_game_ = kNone;
    std::string latest_game_mode_;
    std::chrono::milliseconds save_delay_;
    std::atomic<std::uint64_t> mods_json_writes_{0};
    // The saving thread's clock and its place among the clock's waiters (from before the
    // thread starts until it is joined).
    platform::Clock save_clock_;
    std::optional<platform::Clock::Waiter> saving_thread_waiter_;

    // The saving thread's wait for its next message: until one comes (no deadline), or for
    // at most the save delay; false when the delay passed first.
    bool wait_for_config_message(ModConfigQueueMessage& message, bool timed);
    // Takes every message left in the queue; true when one of them asks for a write.
    bool take_remaining_requests();
    void end_config_thread(bool write_due);
};

// The on_enabled callback of the code content type: queues the mod's code for loading when
// the mod was picked by the current load.
void on_code_content_enabled(ModContext& context, ModHandle& mod);
// Body of the saving thread.
void mod_config_thread(ModContext* context);
// Reads the mod's stored option values; false only when a stored file was read and refused
// (not an object, "mod_id" not this id, or "storage" not an object).
bool parse_mod_config_storage(const std::string& mod_id, config::Config& config);
nlohmann::json string_set_to_json(const std::unordered_set<std::string>& set);
std::string incompatibility_reason_to_string(std::int32_t reason);
// 1 is the supported API version; -1 means none was given.
CodeModLoadError check_api_version(std::int32_t version, std::string& error_param);

// ---- The process-wide context and its locked free functions ----
ModContext& mod_context();
std::mutex& global_mod_lock();

// Makes "mods" and "mod_config" in the configuration folder and gives the context the paths of
// "mods.json" and "mod_config". False when a folder cannot be made (`error`, when given, then
// tells the user which and why); nothing is set then.
bool initialize_mods(std::string* error = nullptr);
void scan_mods();
// What opening would say of the manifest in `files` (a mod archive about to be installed): the
// same reading and checks as the scan makes (manifest with its settings, the games it is for),
// so that nothing is installed that would not be listed.
ModOpenError check_mod_manifest(ModFileHandle& files, ParsedManifest& manifest, std::string& error_param);
void close_mods();
// The program's orderly end, once its other threads are joined: a change of the enabled mods,
// their order or the latest game mode still waiting for the saving delay is written to
// "mods.json" now, and the saving thread ends.
void end_mods_saving();
std::filesystem::path get_mods_directory();
void register_mod_game(const std::string& game_id);
Index register_mod_content_type(const ModContentType& type);
bool register_mod_container_type(const std::string& extension, const std::vector<Index>& content_types,
                                 bool requires_manifest);
std::string get_mod_display_name(Index mod_index);
std::filesystem::path get_mod_path_by_index(Index mod_index);
std::uint32_t get_dependency_status(Index mod_index, const std::string& dependency_id);
void enable_mod(const std::string& mod_id, bool enabled);
bool is_mod_enabled(const std::string& mod_id);
bool is_mod_auto_enabled(const std::string& mod_id);
bool is_version_incompatible(const std::string& mod_id, const Version& version);
std::int32_t get_incompatibility_reason(const std::string& mod_id);
const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id);
config::Config* get_mod_config(const std::string& mod_id);
const std::vector<std::uint8_t>& get_mod_thumbnail(const std::string& mod_id);
config::ConfigValueVariant get_mod_config_value(Index mod_index, const std::string& option_id);
std::string get_latest_gamemode();
std::string get_mod_id_from_filename(const std::filesystem::path& filename);
std::filesystem::path get_mod_path(const std::string& mod_id);
Index get_mod_order_index(const std::string& mod_id);
std::optional<ModDetails> get_mod_details(const std::string& mod_id);
std::vector<ModDetails> get_all_mod_details(const std::string& game_id);
std::uint64_t count_custom_gamemode_mods(const std::string& game_id, bool include_inactive);
Version get_mod_version(Index mod_index);
std::pair<std::string, std::string> get_mod_import_info(Index mod_index, std::size_t import_index);
std::string get_mod_id(Index mod_index);
void set_mod_index(const std::string& game_id, const std::string& mod_id, Index new_position);

}  // namespace tarvo::mods

namespace tarvo {
// True when the XXH3-64 hash (seed 0) of the bytes equals `expected`.
bool check_hash(std::span<const std::uint8_t> bytes, std::uint64_t expected);
// Creates or replaces the file with the bytes; true only when every byte was written and the
// file closed without error.
bool write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
}  // namespace tarvo
