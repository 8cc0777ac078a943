#pragma once
// Staging mod archives for installation: each archive is written next to its place in the
// mods folder under its staged name (the path followed by ".new") and recorded in a batch,
// which the installer later commits or cancels as a whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tarvo/mod_files.hpp"
#include "tarvo/version.hpp"

namespace tarvo::mods {

// Native libraries that ship with mods.
inline constexpr const char* kNativeLibraryExtension = ".so";

struct StagedMod {
    std::string mod_id;
    std::string display_name;
    Version version{-1, -1, -1, {}};
    std::filesystem::path target_path;            // staged copy at target_path + ".new"
    std::vector<std::filesystem::path> extra_files;  // each staged at its path + ".new"
    bool replaces_existing = false;
};

struct InstallBatch {
    std::vector<std::string> errors;
    std::vector<StagedMod> staged;
};

// What one installation may write into the mods folder. Staging a plain zip writes at most
// max(`min_budget`, `ratio` x the zip's own size) (a zip of mod archives holds data that is
// compressed already, a zip bomb a thousand times its size), and no file is staged that would
// leave less than `reserve` bytes free on the mods folder's file system.
struct StagingLimits {
    std::uint64_t min_budget = 64ull << 20;
    std::uint64_t ratio = 32;
    std::uint64_t reserve = 64ull << 20;
    // Free bytes of the file system holding a path; none when unknown (no check then). Empty:
    // std::filesystem::space.
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_space;
};

// `path` followed by ".new".
std::filesystem::path staged_path(const std::filesystem::path& path);

// What identifying an archive found.
enum class ArchiveKind {
    Mod,          // a mod or a texture pack, `record` filled
    NotAMod,      // no manifest the scan would accept (`reason` says why, when there is one)
    NeedsNewer,   // a mod that needs a newer version of this program (`reason` says which)
};

// Identifies an open archive that will be installed at `target` under a name with the
// extension `extension`: a mod (a "mod.json" that the scan would accept: its settings part and
// the game it is for included) or, for ".qxz", a texture pack (a "qx64.json" at the root, any
// letter case). A texture pack gets 0.0.0, or the unset version when `unset_pack_version`.
// `reason`: the scan's error text and detail for a refused manifest, empty otherwise.
ArchiveKind identify_mod_archive(ZipModFileHandle& archive, const std::string& extension,
                                 const std::filesystem::path& target, StagedMod& record, bool unset_pack_version,
                                 std::string& reason);

// Writes one chunk of an entry at `offset` of the stream; the chunk's size, or 0 when the
// stream has failed.
std::size_t write_zip_entry_chunk(std::ostream& stream, std::uint64_t offset, const void* data, std::size_t size);

// The mods folder (the program data folder joined with "mods").
std::filesystem::path get_mods_directory();

// True when the file name's extension (from its last dot) is exactly the native library
// extension of this platform.
bool has_dll_extension(const std::filesystem::path& path);

// Stages every dropped file: ".ntm" and ".qxz" files directly, any other zip as a container
// of mods. `batch` is reset first; problems become messages in `batch.errors`.
void start_mod_installation(const std::vector<std::filesystem::path>& paths, InstallBatch& batch,
                            const std::filesystem::path& mods_folder = get_mods_directory(),
                            const StagingLimits& limits = {});

// Stages one ".ntm" or ".qxz" file that was dropped directly.
void stage_mod_file(const std::filesystem::path& path, ZipModFileHandle& archive, InstallBatch& batch,
                    const std::filesystem::path& mods_folder = get_mods_directory(), const StagingLimits& limits = {});

// Stages the mod archives (".ntm", ".qxz") packed in a plain zip into `mods_folder`, and
// attaches the native libraries packed with them to the first ".ntm" staged. Problems become
// messages in `batch.errors`; entries that would leave the mods folder are skipped. Each
// target is staged once: a name met twice is refused. When the zip would write more than
// `limits` allow, staging it stops and what it staged is removed again.
void stage_mods_from_zip(const std::filesystem::path& zip_path, ZipModFileHandle& zip, InstallBatch& batch,
                         const std::filesystem::path& mods_folder = get_mods_directory(),
                         const StagingLimits& limits = {});

// Puts the staged file of `path` in place, keeping the old file (or folder: a folder mod of
// the same name) as `path` + ".old" while the swap runs, and removing it whole afterwards. A
// failure appends "Unable to rename <name>." and leaves the old file in place.
void commit_staged_file(const std::filesystem::path& path, std::vector<std::string>& errors);

// Commits every staged file of the batch (`errors` cleared first), or deletes them all.
void finish_mod_installation(const InstallBatch& batch, std::vector<std::string>& errors);
void cancel_mod_installation(const InstallBatch& batch, std::vector<std::string>& errors);

}  // namespace tarvo::mods
