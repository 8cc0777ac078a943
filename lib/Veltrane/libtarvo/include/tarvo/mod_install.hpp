#pragma once
// Staging mod archives for installation: each archive is written next to its place in the
// mods folder under its staged name (the path followed by ".new") and recorded in a batch,
// which the installer later commits or cancels as a whole.

#include <cstdint>
#include <filesystem>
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

// `path` followed by ".new".
std::filesystem::path staged_path(const std::filesystem::path& path);

// Identifies an open archive that will be installed at `target` under a name with the
// extension `extension`: a mod (a "mod.json" that parses) or, for ".qxz", a texture pack (a
// "qx64.json" at the root, any letter case). Fills `record` and returns true for either;
// a texture pack gets 0.0.0, or the unset version when `unset_pack_version`.
bool identify_mod_archive(ZipModFileHandle& archive, const std::string& extension, const std::filesystem::path& target,
                          StagedMod& record, bool unset_pack_version);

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
                            const std::filesystem::path& mods_folder = get_mods_directory());

// Stages one ".ntm" or ".qxz" file that was dropped directly.
void stage_mod_file(const std::filesystem::path& path, ZipModFileHandle& archive, InstallBatch& batch,
                    const std::filesystem::path& mods_folder = get_mods_directory());

// Stages the mod archives (".ntm", ".qxz") packed in a plain zip into `mods_folder`, and
// attaches the native libraries packed with them to the first ".ntm" staged. Problems become
// messages in `batch.errors`; entries that would leave the mods folder are skipped.
void stage_mods_from_zip(const std::filesystem::path& zip_path, ZipModFileHandle& zip, InstallBatch& batch,
                         const std::filesystem::path& mods_folder = get_mods_directory());

// Puts the staged file of `path` in place, keeping the old file as `path` + ".old" while the
// swap runs. A failure appends "Unable to rename <name>." and leaves the old file in place.
void commit_staged_file(const std::filesystem::path& path, std::vector<std::string>& errors);

// Commits every staged file of the batch (`errors` cleared first), or deletes them all.
void finish_mod_installation(const InstallBatch& batch, std::vector<std::string>& errors);
void cancel_mod_installation(const InstallBatch& batch, std::vector<std::string>& errors);

}  // namespace tarvo::mods
