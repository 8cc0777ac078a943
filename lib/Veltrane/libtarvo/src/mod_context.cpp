/*
 * Opens mod packs and folders, keeps a record of each opened mod together with the enabled set and
 * the order, and writes those choices to a JSON file from a background thread. A scan replaces the
 * records, after which check_dependencies_after_scan restores order and enabled state from that
 * file. At game start, set_loaded_mods has to run before mod content is activated, because the
 * code callback looks mods up in the loaded set. Mods are referred to by their position in
 * opened_mods_, which the id map, the filename map and the order share. Changes are made under
 * state_mutex_ and reach the saving thread as queue messages.
 */
#include "tarvo/mod_context.hpp"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <system_error>

#include "tarvo/files.hpp"
#include "tarvo/folders.hpp"

namespace tarvo::mods {

namespace {

template <typename T>
bool contains(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string narrow(const std::filesystem::path& p) { return p.string(); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Records

ModHandle::ModHandle(const ModContext& context, ParsedManifest&& manifest_in, config::Config&& config_in,
                     std::vector<Index> game_indices_in, std::vector<Index> content_types_in,
                     std::vector<std::uint8_t> thumbnail_in)
    : manifest(std::move(manifest_in)),
      config(std::move(config_in)),
      content_types(std::move(content_types_in)),
      thumbnail(std::move(thumbnail_in)),
      game_indices(std::move(game_indices_in)) {
    // One content type that disallows runtime toggling is enough to bar the whole mod from it;
    // enable_mod then ignores the mod while a game is loaded. The bounds check lets an index with
    // no registered type pass without effect.
    const auto& types = context.content_types();
    for (Index type : content_types) {
        if (type < types.size() && !types[type].allow_runtime_toggle) runtime_toggleable = false;
    }
}

// ---------------------------------------------------------------------------------------
// Construction and registries

ModContext::ModContext(std::chrono::milliseconds save_delay, platform::Clock::Mode save_clock)
    : save_delay_(save_delay),
      save_clock_(save_clock) {
    // The built-in types are registered before any other, so they take the first indices in
    // content_types_. The saving thread is started last, when the registries it shares the object
    // with are filled.
    code_content_type_ = register_content_type({"mod_syms.bin", false, &on_code_content_enabled, nullptr, nullptr});
    patch_content_type_ = register_content_type({"patch.bps", false, nullptr, nullptr, nullptr});
    register_container_type("ntm", {}, true);
    start_saving();
}

// Ends the thread without writing: requests that are still pending are dropped. Call end_saving
// first when they have to reach the file; the destructor then finds no joinable thread and returns
// at once.
ModContext::~ModContext() { end_config_thread(false); }

void ModContext::end_saving() { end_config_thread(true); }

// Does nothing while a thread is running, and can start a new one after end_saving. Messages
// posted in between stay in the queue and are picked up by the new thread.
void ModContext::start_saving() {
    std::lock_guard lock(config_thread_mutex_);
    if (config_thread_.joinable()) return;
    // The waiter has to exist before the thread starts, since wait_for_config_message dereferences
    // it. Its callback posts a wake message so that a thread blocked inside the queue returns and
    // waits again under the clock's present state.
    saving_thread_waiter_.emplace(save_clock_, [this] { config_queue_.enqueue(ModConfigQueueWake{}); });
    config_thread_ = std::thread(mod_config_thread, this);
}

void ModContext::end_config_thread(bool write_due) {
    std::lock_guard lock(config_thread_mutex_);
    if (!config_thread_.joinable()) return;
    // The order matters: the end message gets the thread out of its wait, the join makes sure it
    // no longer uses the waiter, and only then is the waiter destroyed. The mutex is held
    // throughout, so a concurrent start_saving cannot slip in between.
    post(ModConfigQueueEnd{write_due});
    config_thread_.join();
    saving_thread_waiter_.reset();
}

// Returns the position of the new type. Mods store these positions in content_types, so entries
// must not be removed or reordered while mods are opened.
Index ModContext::register_content_type(const ModContentType& type) {
    content_types_.push_back(type);
    return content_types_.size() - 1;
}

// The extension is given without its dot, as in "ntm"; it is stored as ".ntm" to match what
// path::extension() returns. Returns false for an unregistered content type, for an extension with
// a dot in it, or for one already registered, whose first entry is kept. An empty type list means
// that packs of this kind are probed for every content type.
bool ModContext::register_container_type(const std::string& extension, const std::vector<Index>& content_types,
                                         bool requires_manifest) {
    for (Index type : content_types)
        if (type >= content_types_.size()) return false;
    // path::extension() yields just the last suffix, ".gz" for "x.tar.gz", so a key with an inner
    // dot could never be found by the scan.
    if (extension.find('.') != std::string::npos) return false;
    return container_types_.emplace("." + extension, ModContainerType{content_types, requires_manifest}).second;
}

// Indices follow the order of registration: the first game gets 0, the second 1. Registering an id
// again leaves its index as it was, because emplace does not replace an entry.
void ModContext::register_game(const std::string& game_id) { game_indices_.emplace(game_id, game_indices_.size()); }

// ---------------------------------------------------------------------------------------
// Scanning and opening

std::vector<ModOpenFailure> ModContext::scan_mods_folder(const std::filesystem::path& mods_folder) {
    // Earlier mods are closed even if the folder then turns out to be unreadable; in that case the
    // result is an empty failure list and no opened mods. Indices and pointers into the old
    // records end here.
    close_mods();
    std::vector<ModOpenFailure> failures;
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    std::filesystem::directory_iterator it(mods_folder, std::filesystem::directory_options::skip_permission_denied, ec);
    if (ec) return failures;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back(it->path());
    }
    // A fixed order, so that which of two mods with one id is kept does not depend on the
    // file system.
    std::sort(entries.begin(), entries.end());
    for (const auto& path : entries) {
        const auto status = std::filesystem::status(path, ec);
        // These defaults are the ones used for folders: an empty list probes all content types,
        // and a mod.json is required. A pack file takes both settings from its container type
        // instead.
        std::vector<Index> supported;
        bool requires_manifest = true;
        const std::string stem = narrow(path.stem());
        const std::string extension = narrow(path.extension());
        if (!ec && std::filesystem::is_regular_file(status)) {
            const auto container = container_types_.find(extension);
            if (container == container_types_.end()) {
                std::printf("Skipping non-mod %s%s\n", stem.c_str(), extension.c_str());
                continue;
            }
            supported = container->second.supported_content_types;
            requires_manifest = container->second.requires_manifest;
        } else if (ec || !std::filesystem::is_directory(status)) {
            std::printf("Skipping non-mod %s%s\n", stem.c_str(), extension.c_str());
            continue;
        }
        std::printf("Opening mod %s\n", stem.c_str());
        std::string detail;
        const ModOpenError error = open_mod_at_path(path, detail, supported, requires_manifest);
        if (error != ModOpenError::Good) failures.push_back({path, error, detail});
    }
    return failures;
}

// The file or folder handle is owned by the manifest and moves with it into the mod's record. On
// failure error_param may name the culprit, such as an id or a read error; it is cleared first so
// that no text from an earlier call remains.
ModOpenError ModContext::open_mod_at_path(const std::filesystem::path& path, std::string& error_param,
                                          const std::vector<Index>& supported_content_types, bool requires_manifest) {
    ParsedManifest manifest;
    manifest.path = path;
    error_param.clear();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return ModOpenError::DoesNotExist;
    if (ec) return ModOpenError::FileError;
    ModOpenError error = ModOpenError::Good;
    if (std::filesystem::is_regular_file(status)) {
        // A constructor cannot return a status, so the handle reports failure through error, which
        // is checked after the branches for both kinds of handle.
        manifest.file_handle = std::make_unique<ZipModFileHandle>(path, error);
    } else if (std::filesystem::is_directory(status)) {
        manifest.file_handle = std::make_unique<LooseModFileHandle>(path, error);
    } else {
        return ModOpenError::NotAFileOrFolder;
    }
    if (error != ModOpenError::Good) return error;
    return open_mod_with_handle(std::move(manifest), error_param, supported_content_types, requires_manifest);
}

// A read error is kept apart from a missing manifest: the first fails the mod, while the second is
// accepted when the container type does not require one. A manifest is then made up from the pack
// itself, so that the later steps need not tell the two cases apart.
ModOpenError ModContext::read_manifest(ModFileHandle& files, ParsedManifest& manifest, config::Config& config,
                                       std::string& error_param, bool requires_manifest) const {
    bool exists = false;
    std::string read_error;
    const auto bytes = files.read_file("mod.json", exists, kMaxManifestBytes, &read_error);
    if (!read_error.empty()) {
        error_param = read_error;
        return ModOpenError::FileError;
    }
    if (exists) return parse_mod_json(manifest, bytes, error_param, &config);
    if (requires_manifest) return ModOpenError::NoManifest;
    // A pack without a manifest names no game, so it is given every registered one. Games
    // registered after this point are not added to it.
    manifest.game_ids.clear();
    for (const auto& [id, index] : game_indices_) manifest.game_ids.push_back(id);
    // The file name without its last suffix becomes the id: "skin.xyz" gives "skin". Renaming such
    // a pack therefore makes it a different mod as far as saved order, enabled state and stored
    // options are concerned.
    manifest.mod_id = narrow(manifest.path.stem());
    // A pack named "..qxz" would have the id "."; such a stem names no mod.
    if (!is_usable_mod_id(manifest.mod_id)) {
        error_param = "id";
        return ModOpenError::InvalidManifestSchema;
    }
    manifest.display_name = manifest.mod_id;
    manifest.description.clear();
    manifest.short_description.clear();
    manifest.authors = {"Unknown"};
    manifest.minimum_tarvo_version = Version{0, 0, 0, {}};
    manifest.version = Version{0, 0, 0, {}};
    manifest.enabled_by_default = true;
    manifest.custom_gamemode = false;
    return ModOpenError::Good;
}

// One unregistered game is enough to refuse the mod, and its id is put in error_param. On that
// return games may hold the indices found so far, so use it only after Good.
ModOpenError ModContext::find_games(const ParsedManifest& manifest, std::vector<Index>& games,
                                    std::string& error_param) const {
    games.clear();
    for (const std::string& game_id : manifest.game_ids) {
        const auto it = game_indices_.find(game_id);
        if (it == game_indices_.end()) {
            error_param = game_id;
            return ModOpenError::WrongGame;
        }
        games.push_back(it->second);
    }
    return ModOpenError::Good;
}

ModOpenError ModContext::open_mod_with_handle(ParsedManifest&& manifest, std::string& error_param,
                                              const std::vector<Index>& supported_content_types,
                                              bool requires_manifest) {
    config::Config config = config::make_mod_config();
    const ModOpenError read = read_manifest(*manifest.file_handle, manifest, config, error_param, requires_manifest);
    if (read != ModOpenError::Good) return read;

    // The set refuses the second mod with the same id. As the scan opens entries in sorted path
    // order, the first path in that order keeps the id: of "a.ntm" and "b.ntm" declaring the same
    // one, "b.ntm" is reported as a duplicate.
    if (!opened_mod_ids_.insert(manifest.mod_id).second) {
        error_param = manifest.mod_id;
        return ModOpenError::DuplicateMod;
    }
    std::vector<Index> games;
    if (const ModOpenError e = find_games(manifest, games, error_param); e != ModOpenError::Good) return e;
    // A content type belongs to the mod when its content file is present in the pack. A restricted
    // container is probed for its listed types alone, so a file for another type is ignored there.
    std::vector<Index> types;
    if (supported_content_types.empty()) {
        for (Index i = 0; i < content_types_.size(); ++i)
            if (manifest.file_handle->file_exists(content_types_[i].content_filename)) types.push_back(i);
    } else {
        for (Index i : supported_content_types)
            if (i < content_types_.size() && manifest.file_handle->file_exists(content_types_[i].content_filename))
                types.push_back(i);
    }

    // The stored options are loaded after the manifest, because the manifest supplies the id they
    // are checked against and parse_mod_json is also handed the config.
    config.set_mod_id(manifest.mod_id);
    config.set_mod_version(manifest.version.to_string());
    parse_mod_config_storage(manifest.mod_id, config);

    // The thumbnail is kept for as long as the mod is opened: one larger than a thumbnail can
    // need is left out (the PNG is tried when the DDS is), and the mod opens without it.
    bool exists = false;
    std::string read_error;
    std::vector<std::uint8_t> thumbnail;
    for (const char* name : {"thumb.dds", "thumb.png"}) {
        thumbnail = manifest.file_handle->read_file(name, exists, kMaxThumbnailBytes, &read_error);
        if (!read_error.empty())
            std::printf("[WARN] Mod %s: no thumbnail shown, %s\n", manifest.mod_id.c_str(), read_error.c_str());
        if (exists) break;
    }

    add_opened_mod(std::move(manifest), std::move(config), std::move(games), std::move(types), std::move(thumbnail));
    return ModOpenError::Good;
}

void ModContext::add_opened_mod(ParsedManifest&& manifest, config::Config&& config, std::vector<Index> game_indices,
                                std::vector<Index> content_types, std::vector<std::uint8_t> thumbnail) {
    std::lock_guard lock(state_mutex_);
    // The index is taken before the record is appended, so it equals the record's position. The
    // two maps are filled first as well, since the manifest they read from is moved away by
    // emplace_back.
    const Index index = opened_mods_.size();
    mod_ids_.emplace(manifest.mod_id, index);
    mod_filenames_.emplace(manifest.path.filename().native(), index);
    opened_mods_.emplace_back(*this, std::move(manifest), std::move(config), std::move(game_indices),
                              std::move(content_types), std::move(thumbnail));
    // A new mod goes to the end of the order, but mod_order_positions_ is not updated here.
    // Position lookups give kNone until check_dependencies_after_scan or set_mod_index rebuilds
    // that table.
    mod_order_.push_back(index);
}

void ModContext::close_mods() {
    std::lock_guard lock(state_mutex_);
    mod_ids_.clear();
    mod_filenames_.clear();
    // The code of mods loaded for the running game outlives their records: the game's entries,
    // the hook and event tables and the function lookup still lead into it until unloading.
    if (loaded_game_ != kNone || !replaced_functions_.empty())
        for (ModHandle& mod : opened_mods_)
            if (mod.code) retained_code_.push_back(std::move(mod.code));
    // Every container below holds indices into opened_mods_ or ids of its mods, so they are
    // cleared together. Pointers and references handed out by get_opened_mod, get_mod_config or
    // get_mod_thumbnail do not survive this.
    opened_mods_.clear();
    mod_order_.clear();
    mod_order_positions_.clear();
    opened_mod_ids_.clear();
    enabled_mods_.clear();
    auto_enabled_mods_.clear();
}

// ---------------------------------------------------------------------------------------
// Enabled mods and order

Index ModContext::find_mod(const std::string& mod_id) const {
    const auto it = mod_ids_.find(mod_id);
    return it == mod_ids_.end() ? kNone : it->second;
}

// Builds the inverse of mod_order_, so that a mod's place is found without a search. With the
// order {2, 0, 1} the table becomes {1, 2, 0}: mod 2 stands first, mod 0 second. Call it after
// each change to the order, with state_mutex_ held.
void ModContext::rebuild_order_positions() {
    mod_order_positions_.assign(opened_mods_.size(), kNone);
    for (Index p = 0; p < mod_order_.size(); ++p) mod_order_positions_[mod_order_[p]] = p;
}

// Call this after a scan, when the records are in place. It merges the saved file with what was
// found: ids in the file that are no longer opened are skipped, and mods the file does not know
// get a place and their default enabled state. If the file cannot be read, all mods count as
// unknown.
void ModContext::check_dependencies_after_scan() {
    std::unordered_set<std::string> enabled;
    std::vector<std::string> order;
    std::string latest;
    {
        std::lock_guard lock(state_mutex_);
        latest = latest_game_mode_;
    }
    load_mods_config(get_mods_json_path(), latest, enabled, order);
    std::vector<bool> listed;
    {
        std::lock_guard lock(state_mutex_);
        latest_game_mode_ = latest;
        const Index n = opened_mods_.size();
        std::vector<Index> keys(n);
        // Unlisted mods keep their own index as key, which is below n, and listed ones get n plus
        // their saved place. New mods thus come first, in scan order, followed by the saved order.
        // With mods 0, 1, 2 and the saved order {2, 0}, the keys are 4, 1, 3 and the result is {1,
        // 2, 0}. The keys are distinct, so the sort has no ties.
        std::iota(keys.begin(), keys.end(), Index{0});
        listed.assign(n, false);
        for (Index p = 0; p < order.size(); ++p) {
            const Index m = find_mod(order[p]);
            if (m == kNone) continue;
            keys[m] = n + p;
            listed[m] = true;
        }
        mod_order_.resize(n);
        std::iota(mod_order_.begin(), mod_order_.end(), Index{0});
        std::sort(mod_order_.begin(), mod_order_.end(), [&](Index a, Index b) { return keys[a] < keys[b]; });
        rebuild_order_positions();
    }
    // This loop stands outside the locked block because enable_mod takes state_mutex_ itself. The
    // manifest's default counts for unlisted mods only: a mod that is listed but not enabled was
    // switched off earlier and stays off. No save is requested, as this merely restores what was
    // read.
    for (Index i = 0; i < listed.size(); ++i) {
        const ModHandle& mod = opened_mods_[i];
        if (enabled.contains(mod.manifest.mod_id) || (!listed[i] && mod.manifest.enabled_by_default)) {
            enable_mod(mod.manifest.mod_id, true, false);
        }
    }
}

// Callbacks are optional, and a type without one is passed over. When reached through enable_mod,
// they run with state_mutex_ held.
void ModContext::run_content_callbacks(ModHandle& mod, bool enabled) {
    for (Index type : mod.content_types) {
        if (type >= content_types_.size()) continue;
        const ContentCallback callback = enabled ? content_types_[type].on_enabled : content_types_[type].on_disabled;
        if (callback) callback(*this, mod);
    }
}

// Collects the required dependencies of start, direct and indirect, into the given set; start
// itself is not added up front. The set also marks what has been visited, so a cycle such as a
// needs b, b needs a comes to an end. Optional and known incompatible dependencies are not
// followed. An id that is not opened is still recorded, but leads no further.
void ModContext::walk_dependencies(const std::string& start, std::unordered_set<std::string>& into, bool loaded,
                                   bool run_callbacks) {
    std::vector<std::string> stack{start};
    while (!stack.empty()) {
        const std::string id = std::move(stack.back());
        stack.pop_back();
        const Index m = find_mod(id);
        if (m == kNone) continue;
        for (const Dependency& dep : opened_mods_[m].manifest.dependencies) {
            if (dep.optional || into.contains(dep.mod_id) || is_incompatible_locked(dep.mod_id, dep.version)) continue;
            into.insert(dep.mod_id);
            stack.push_back(dep.mod_id);
            if (run_callbacks && loaded) {
                const Index d = find_mod(dep.mod_id);
                if (d != kNone) run_content_callbacks(opened_mods_[d], true);
            }
        }
    }
}

// Switches a mod and recomputes which others are on just because something depends on them. Those
// live in auto_enabled_mods_, apart from the user's own choices. Unknown and incompatible mods are
// ignored; with a game loaded, so are mods that cannot be toggled at runtime or belong to another
// game. Content callbacks run only while a game is loaded.
void ModContext::enable_mod(const std::string& mod_id, bool enabled, bool trigger_save) {
    std::lock_guard lock(state_mutex_);
    const Index m = find_mod(mod_id);
    if (m == kNone) return;
    ModHandle& mod = opened_mods_[m];
    const bool loaded = loaded_game_ != kNone;
    if (loaded && (!mod.runtime_toggleable || !contains(mod.game_indices, loaded_game_))) return;
    if (is_incompatible_locked(mod_id, mod.manifest.version)) return;
    if (enabled) {
        // Enabling a mod that is already enabled must not run its callbacks a second time, hence
        // the check on the insertion.
        const bool inserted = enabled_mods_.insert(mod_id).second;
        if (inserted) {
            if (loaded) run_content_callbacks(mod, true);
            walk_dependencies(mod_id, auto_enabled_mods_, loaded, true);
        }
    } else if (enabled_mods_.erase(mod_id) != 0) {
        if (loaded) run_content_callbacks(mod, false);
        // A dependency may be shared, so the set is built anew from the mods still enabled instead
        // of taking out those of this mod. If a and b both need c, disabling a leaves c in
        // rebuilt; disabling b as well drops it, and its disable callback runs. Callbacks are off
        // during the walk, since whatever it finds was active already.
        std::unordered_set<std::string> rebuilt;
        for (const std::string& id : enabled_mods_) walk_dependencies(id, rebuilt, loaded, false);
        if (loaded) {
            for (const std::string& id : auto_enabled_mods_) {
                if (rebuilt.contains(id)) continue;
                const Index d = find_mod(id);
                if (d != kNone) run_content_callbacks(opened_mods_[d], false);
            }
        }
        auto_enabled_mods_ = std::move(rebuilt);
    }
    if (trigger_save) post(ModConfigQueueSave{});
}

// new_position counts the given game's mods only; an empty game_id counts all mods. Take the order
// {A, X, B, C} with X from another game: moving A to 1 first leaves {X, B, C}, then skips X,
// counts B as 0 and inserts before C, giving {X, B, A, C}. A position beyond the last mod, kNone
// included, moves it to the end.
void ModContext::set_mod_index(const std::string& game_id, const std::string& mod_id, Index new_position) {
    std::lock_guard lock(state_mutex_);
    const auto game_it = game_indices_.find(game_id);
    const Index game = game_it == game_indices_.end() ? kNone : game_it->second;
    const Index m = find_mod(mod_id);
    if (m == kNone) return;
    auto belongs = [&](Index entry) { return game_id.empty() || contains(opened_mods_[entry].game_indices, game); };
    // A mod that is not of the given game has no place among its mods; moving it would only
    // duplicate its entry.
    if (!belongs(m)) return;
    // Take the mod out, then put it before the game's mod that now stands at the new position
    // (counting the game's mods only), or at the end when there are not that many.
    const auto old_place = std::find(mod_order_.begin(), mod_order_.end(), m);
    // The old place is noted before the erase, which invalidates the iterator. It is needed again
    // if the game turns out to have no other mod.
    const std::ptrdiff_t old_index = old_place - mod_order_.begin();
    if (old_place != mod_order_.end()) mod_order_.erase(old_place);
    bool inserted = false;
    Index seen = 0;
    for (std::size_t i = 0; i < mod_order_.size(); ++i) {
        if (!belongs(mod_order_[i])) continue;
        if (seen == new_position) {
            mod_order_.insert(mod_order_.begin() + static_cast<std::ptrdiff_t>(i), m);
            inserted = true;
            break;
        }
        ++seen;
    }
    if (!inserted) {
        // Past the game's last mod: to the end; the game's only mod keeps its place.
        if (seen == 0 && old_index <= static_cast<std::ptrdiff_t>(mod_order_.size())) {
            mod_order_.insert(mod_order_.begin() + old_index, m);
        } else {
            mod_order_.push_back(m);
        }
    }
    // The positions have to be rebuilt before the callbacks run, so that a callback asking for a
    // mod's place gets the new one.
    rebuild_order_positions();
    for (Index type : opened_mods_[m].content_types) {
        if (type < content_types_.size() && content_types_[type].on_reordered) content_types_[type].on_reordered(*this);
    }
    post(ModConfigQueueSave{});
}

Index ModContext::get_mod_order_index(const std::string& mod_id) const {
    const Index m = find_mod(mod_id);
    return m == kNone ? kNone : get_mod_order_position(m);
}

Index ModContext::get_mod_order_position(Index mod_index) const {
    return mod_index < mod_order_positions_.size() ? mod_order_positions_[mod_index] : kNone;
}

// The message carries no value: the saving thread reads latest_game_mode_ when it writes. The
// member must therefore be set before the message is posted.
void ModContext::set_latest_gamemode(const std::string& game_mode) {
    {
        std::lock_guard lock(state_mutex_);
        latest_game_mode_ = game_mode;
    }
    post(ModConfigSetLatestGamemode{});
}

std::string ModContext::get_latest_gamemode() {
    std::lock_guard lock(state_mutex_);
    return latest_game_mode_;
}

bool ModContext::is_mod_enabled(const std::string& mod_id) const { return enabled_mods_.contains(mod_id); }
bool ModContext::is_mod_auto_enabled(const std::string& mod_id) const { return auto_enabled_mods_.contains(mod_id); }

// Compares against the mods loaded for the game, not the enabled set. The declared version is a
// minimum: with 1.2.0 declared, a loaded 1.2.0 is met and 1.1.0 is too old. An index out of range
// is answered like an undeclared dependency.
std::uint32_t ModContext::get_dependency_status(Index mod_index, const std::string& dependency_id) const {
    if (mod_index >= opened_mods_.size()) return kDependencyNotDeclared;
    const ParsedManifest& manifest = opened_mods_[mod_index].manifest;
    const auto dep = manifest.dependencies_by_id.find(dependency_id);
    if (dep == manifest.dependencies_by_id.end()) return kDependencyNotDeclared;
    const auto loaded = loaded_mod_ids_.find(dependency_id);
    if (loaded == loaded_mod_ids_.end() || loaded->second >= opened_mods_.size()) return kDependencyNotLoaded;
    const Version& have = opened_mods_[loaded->second].manifest.version;
    return have < manifest.dependencies[dep->second].version ? kDependencyTooOld : kDependencyMet;
}

// Returns false when the file cannot be read as JSON, and then leaves the outputs alone. Each key
// is treated on its own, so one malformed entry does not lose the others. A missing
// latest_game_mode keeps the caller's value, while one that is not a string empties it.
bool ModContext::load_mods_config(const std::filesystem::path& path, std::string& latest_game_mode,
                                  std::unordered_set<std::string>& enabled_mods, std::vector<std::string>& mod_order) {
    nlohmann::json doc;
    if (!read_json_file(path, doc)) return false;
    if (!doc.is_object()) return true;
    std::vector<std::string> list;
    if (const auto it = doc.find("enabled_mods"); it != doc.end() && get_json_string_array(*it, list)) {
        enabled_mods.insert(list.begin(), list.end());
    }
    if (const auto it = doc.find("mod_order"); it != doc.end()) {
        if (!get_json_string_array(*it, mod_order)) mod_order.clear();
    }
    if (const auto it = doc.find("latest_game_mode"); it != doc.end()) {
        latest_game_mode = it->is_string() ? it->get<std::string>() : std::string();
    }
    return true;
}

// Only the user's own choices are stored; auto-enabled mods are worked out again from the
// dependencies when the mods are enabled after loading.
bool ModContext::save_mods_config(const std::filesystem::path& path, const std::string& latest_game_mode,
                                  const std::unordered_set<std::string>& enabled_mods,
                                  const std::vector<std::string>& mod_order) {
    nlohmann::json doc = nlohmann::json::object();
    doc["enabled_mods"] = string_set_to_json(enabled_mods);
    doc["mod_order"] = mod_order;
    doc["latest_game_mode"] = latest_game_mode;
    std::string text;
    // The text is complete before the file is touched, so a failed conversion leaves the existing
    // file as it is. nlohmann::json throws type_error for strings that are not valid UTF-8, and on
    // the saving thread an uncaught exception would end the program.
    try {
        text = json_file_text(doc);
    } catch (const nlohmann::json::type_error& e) {
        std::fprintf(stderr, "[WARN] mods.json not written: %s\n", e.what());
        return false;
    }
    std::string error;
    const bool ok = write_file_with_backup(path, [&](std::ostream& out) { out << text; }, std::ios::out, &error);
    if (!ok) std::fprintf(stderr, "[WARN] mods.json not written: %s\n", error.c_str());
    return ok;
}

void ModContext::set_mods_json_path(const std::filesystem::path& path) {
    std::lock_guard lock(state_mutex_);
    mods_json_path_ = path;
}

void ModContext::set_mod_config_directory(const std::filesystem::path& path) {
    std::lock_guard lock(state_mutex_);
    mod_config_directory_ = path;
}

std::filesystem::path ModContext::get_mods_json_path() const {
    std::lock_guard lock(state_mutex_);
    return mods_json_path_;
}

// The message is queued before the clock is notified, because a woken waiter immediately tries to
// take one from the queue and would otherwise find it empty.
void ModContext::post(ModConfigQueueMessage message) {
    config_queue_.enqueue(std::move(message));
    save_clock_.notify();
}

// Takes one message into the argument. With timed set, false means that save_delay_ went by
// without one; without it, the wait has no limit. The clock is given both a non-blocking attempt
// and a blocking wait on the queue.
bool ModContext::wait_for_config_message(ModConfigQueueMessage& message, bool timed) {
    platform::Clock::Timeout timeout;
    if (timed) timeout = save_delay_;
    return save_clock_.wait_for(
        *saving_thread_waiter_, timeout, [&] { return config_queue_.try_dequeue(message); },
        [&](platform::Clock::Timeout) {
            if (!timed) {
                config_queue_.wait_dequeue(message);
                return true;
            }
            return config_queue_.wait_dequeue_timed(message, save_delay_);
        });
}

// Empties the queue and tells whether a save was asked for. Wake messages are dropped without
// counting, as they ask for nothing.
bool ModContext::take_remaining_requests() {
    bool requested = false;
    ModConfigQueueMessage message;
    while (config_queue_.try_dequeue(message)) {
        requested = requested || std::holds_alternative<ModConfigQueueSave>(message) ||
                    std::holds_alternative<ModConfigSetLatestGamemode>(message);
    }
    return requested;
}

// Gathers bursts of requests into one write. With a delay of 500 ms and requests at 0 and 300 ms,
// the file is written once, at about 800 ms. Messages only say that something changed; the
// contents are read from the context at the time of writing, so the last state wins.
void mod_config_thread(ModContext* context) {
    ModConfigQueueMessage message;
    for (;;) {
        context->wait_for_config_message(message, false);
        bool ending = false;
        if (const auto* end = std::get_if<ModConfigQueueEnd>(&message)) {
            // A request posted from another thread before the end can still be behind it in
            // the queue (it keeps each sender's order, not the order between senders).
            if (!end->write_due || !context->take_remaining_requests()) return;
            ending = true;
        } else if (std::holds_alternative<ModConfigQueueWake>(message)) {
            continue;  // no request
        }
        // Collect until the requests have stopped for the whole delay (a wake restarts it); the
        // program's end cuts the delay short.
        while (!ending && context->wait_for_config_message(message, true)) {
            if (const auto* end = std::get_if<ModConfigQueueEnd>(&message)) {
                if (!end->write_due) return;
                ending = true;
            }
        }
        std::unordered_set<std::string> enabled;
        std::vector<std::string> order;
        std::string latest;
        std::filesystem::path path;
        {
            // The state is copied under the lock and written after its release, so that slow file
            // access does not block callers that enable or move mods. The order is saved as ids,
            // because indices can differ after the next scan.
            std::lock_guard lock(context->state_mutex_);
            enabled = context->enabled_mods_;
            for (Index m : context->mod_order_) {
                if (m < context->opened_mods_.size()) order.push_back(context->opened_mods_[m].manifest.mod_id);
            }
            latest = context->latest_game_mode_;
            path = context->mods_json_path_;
        }
        if (!path.empty()) ModContext::save_mods_config(path, latest, enabled, order);
        // Counts completed rounds rather than successful writes: it also rises when no path is set
        // or the write fails.
        context->mods_json_writes_.fetch_add(1);
        if (ending) return;
    }
}

// ---------------------------------------------------------------------------------------
// Queries

bool ModContext::is_incompatible_locked(const std::string& mod_id, const Version& version) const {
    const auto it = known_incompatibilities_.find(mod_id);
    if (it == known_incompatibilities_.end() || it->second.reason == 0) return false;
    if (is_unset_version(it->second.version)) return true;
    return version <= it->second.version;
}

bool ModContext::is_version_incompatible(const std::string& mod_id, const Version& version) const {
    return is_incompatible_locked(mod_id, version);
}

std::int32_t ModContext::get_incompatibility_reason(const std::string& mod_id) const {
    const auto it = known_incompatibilities_.find(mod_id);
    return it == known_incompatibilities_.end() ? 0 : it->second.reason;
}

// Returns a reference either into the mod's record or to a shared empty schema, so callers need no
// check for an unknown id. It must not be kept beyond close_mods.
const config::ConfigSchema& ModContext::get_mod_config_schema(const std::string& mod_id) const {
    const Index m = find_mod(mod_id);
    return m == kNone ? empty_schema_ : opened_mods_[m].config.get_config_schema();
}

config::Config* ModContext::get_mod_config(const std::string& mod_id) {
    const Index m = find_mod(mod_id);
    return m == kNone ? nullptr : &opened_mods_[m].config;
}

const std::vector<std::uint8_t>& ModContext::get_mod_thumbnail(const std::string& mod_id) const {
    const Index m = find_mod(mod_id);
    return m == kNone ? empty_thumbnail_ : opened_mods_[m].thumbnail;
}

// The value is returned by copy, so it stays usable after config_mutex_ is released. An index out
// of range gives a default-constructed variant.
config::ConfigValueVariant ModContext::get_mod_config_value_by_index(Index mod_index, const std::string& option_id) {
    if (mod_index >= opened_mods_.size()) return {};
    std::lock_guard lock(config_mutex_);
    return opened_mods_[mod_index].config.get_option_value(option_id);
}

config::ConfigValueVariant ModContext::get_mod_config_value(const std::string& mod_id, const std::string& option_id) {
    const Index m = find_mod(mod_id);
    return m == kNone ? config::ConfigValueVariant{} : get_mod_config_value_by_index(m, option_id);
}

// Expects the bare file name with its suffix, such as "a.ntm", because that is how add_opened_mod
// stores it. A full path finds nothing.
std::string ModContext::get_mod_id_from_filename(const std::filesystem::path& filename) const {
    const auto it = mod_filenames_.find(filename.native());
    return it == mod_filenames_.end() ? std::string() : opened_mods_[it->second].manifest.mod_id;
}

std::filesystem::path ModContext::get_mod_path(const std::string& mod_id) const {
    const Index m = find_mod(mod_id);
    return m == kNone ? std::filesystem::path() : opened_mods_[m].manifest.path;
}

namespace {
ModDetails details_of(const ModHandle& mod) {
    const ParsedManifest& m = mod.manifest;
    // The fields are set by position, so this list has to follow the order of the members in
    // ModDetails. Neighbours of the same type, such as the texts and the flags, would be swapped
    // without a compile error.
    return ModDetails{m.mod_id,  m.display_name, m.description,        m.short_description,  m.version,
                      m.authors, m.dependencies, mod.runtime_toggleable, m.enabled_by_default, m.custom_gamemode};
}
}  // namespace

std::optional<ModDetails> ModContext::get_mod_details(const std::string& mod_id) const {
    const Index m = find_mod(mod_id);
    if (m == kNone) return std::nullopt;
    return details_of(opened_mods_[m]);
}

// Lists the mods in their current order, not in scan order. An empty game_id selects all mods. An
// unregistered one becomes kNone, which no mod has among its game indices, so the list is empty.
std::vector<ModDetails> ModContext::get_all_mod_details(const std::string& game_id) const {
    const auto game_it = game_indices_.find(game_id);
    const Index game = game_it == game_indices_.end() ? kNone : game_it->second;
    std::vector<ModDetails> result;
    for (Index m : mod_order_) {
        if (m >= opened_mods_.size()) continue;
        if (!game_id.empty() && !contains(opened_mods_[m].game_indices, game)) continue;
        result.push_back(details_of(opened_mods_[m]));
    }
    return result;
}

// The game filter works as in get_all_mod_details. A mod that is both enabled and auto-enabled
// counts once, because the loop goes over records and not over the two sets.
std::uint64_t ModContext::count_custom_gamemode_mods(const std::string& game_id, bool include_inactive) const {
    const auto game_it = game_indices_.find(game_id);
    const Index game = game_it == game_indices_.end() ? kNone : game_it->second;
    std::uint64_t count = 0;
    for (const ModHandle& mod : opened_mods_) {
        if (!game_id.empty() && !contains(mod.game_indices, game)) continue;
        if (!mod.manifest.custom_gamemode) continue;
        const std::string& id = mod.manifest.mod_id;
        if (include_inactive || enabled_mods_.contains(id) || auto_enabled_mods_.contains(id)) ++count;
    }
    return count;
}

std::string ModContext::get_mod_display_name(Index mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].manifest.display_name : std::string();
}

std::filesystem::path ModContext::get_mod_path_by_index(Index mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].manifest.path : std::filesystem::path();
}

Version ModContext::get_mod_version(Index mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].manifest.version : unset_version();
}

std::string ModContext::get_mod_id(Index mod_index) const {
    return mod_index < opened_mods_.size() ? opened_mods_[mod_index].manifest.mod_id : std::string();
}

ModHandle* ModContext::get_opened_mod(Index mod_index) {
    return mod_index < opened_mods_.size() ? &opened_mods_[mod_index] : nullptr;
}

// ---------------------------------------------------------------------------------------
// Game start

ModLoadError ModContext::activate_mod_content(ModHandle& mod, std::string& error_param) {
    mod.section_load_addresses.clear();
    if (get_project_version() < mod.manifest.minimum_tarvo_version) {
        error_param = mod.manifest.minimum_tarvo_version.to_string();
        return ModLoadError::MinimumTarvoVersionNotMet;
    }
    run_content_callbacks(mod, true);
    return ModLoadError::Good;
}

// Has to come before activate_mod_content for the same start: the code callback finds mods through
// loaded_mod_ids_. Clearing loaded_code_mods_ afterwards would lose what the callbacks have
// recorded.
void ModContext::set_loaded_mods(Index game_index, std::unordered_map<std::string, Index> loaded_mod_ids) {
    std::lock_guard lock(state_mutex_);
    loaded_game_ = game_index;
    loaded_mod_ids_ = std::move(loaded_mod_ids);
    loaded_code_mods_.clear();
}

// Appends the mod's index, so loaded_code_mods_ follows the order in which mods are activated. A
// mod outside the loaded set is left out without an error.
void on_code_content_enabled(ModContext& context, ModHandle& mod) {
    const auto it = context.loaded_mod_ids_.find(mod.manifest.mod_id);
    if (it != context.loaded_mod_ids_.end()) context.loaded_code_mods_.push_back(it->second);
}

// ---------------------------------------------------------------------------------------
// Helpers

bool parse_mod_config_storage(const std::string& mod_id, config::Config& config) {
    return config.load([&](nlohmann::json& doc) {
        if (!doc.is_object()) return false;
        const auto id = doc.find("mod_id");
        const auto storage = doc.find("storage");
        return id != doc.end() && id->is_string() && id->get_ref<const std::string&>() == mod_id &&
               storage != doc.end() && storage->is_object();
    });
}

nlohmann::json string_set_to_json(const std::unordered_set<std::string>& set) {
    // Starting from an explicit array makes an empty set come out as [] and not as null. The order
    // of the elements is that of the unordered set, so it is unspecified.
    nlohmann::json array = nlohmann::json::array();
    for (const std::string& s : set) array.push_back(s);
    return array;
}

std::string incompatibility_reason_to_string(std::int32_t reason) {
    switch (reason) {
        case 1: return "This mod has already been integrated into the game";
        case 2: return "This version of the mod is known to cause issues. Please update it";
        case 3: return "This mod is known to cause issues. Please uninstall it";
        default: return "Reason is unknown";
    }
}

// -1 stands for a version that was not given and has its own error without a text. Any other value
// but 1 is reported in error_param as unsigned: 2 gives "2", and -2 gives "4294967294".
CodeModLoadError check_api_version(std::int32_t version, std::string& error_param) {
    if (version == 1) return CodeModLoadError::Good;
    if (version == -1) return CodeModLoadError::NoSpecifiedApiVersion;
    error_param = std::to_string(static_cast<std::uint32_t>(version));
    return CodeModLoadError::UnsupportedApiVersion;
}

}  // namespace tarvo::mods
