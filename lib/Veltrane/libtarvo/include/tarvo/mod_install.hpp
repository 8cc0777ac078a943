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

// Stages the mod archives (".ntm", ".qxz") packed in a plain zip into `mods_folder`, and
// attaches the native libraries packed with them to the first ".ntm" staged. Problems become
// messages in `batch.errors`; entries that would leave the mods folder are skipped.
void stage_mods_from_zip(const std::filesystem::path& zip_path, ZipModFileHandle& zip, InstallBatch& batch,
                         const std::filesystem::path& mods_folder);

}  // namespace tarvo::mods
