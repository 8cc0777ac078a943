#include "tarvo/mod_install.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "tarvo/files.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/mod_manifest.hpp"

namespace tarvo::mods {

namespace {

constexpr std::size_t kMaxEntryName = 1023;
constexpr std::uint64_t kSmallestZip = 22;
// Archive entries up to this size are identified in memory before anything is written.
constexpr std::uint64_t kIdentifiedInMemory = 256u << 10;

bool exists_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !ec;
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// True when every folder between `root` and `target` is a real folder inside `root` (none
// of them a symbolic link that could lead elsewhere), or does not exist yet.
bool stays_inside(const std::filesystem::path& root, const std::filesystem::path& target) {
    std::filesystem::path current = root;
    const auto relative = target.lexically_relative(root);
    auto it = relative.begin();
    if (it == relative.end()) return false;
    for (auto next = std::next(it); next != relative.end(); ++it, ++next) {
        current /= *it;
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(current, ec);
        if (ec || !std::filesystem::exists(status)) return true;  // creating the file will fail
        if (std::filesystem::is_symlink(status) || !std::filesystem::is_directory(status)) return false;
    }
    return true;
}

std::optional<std::uint64_t> free_space_of(const StagingLimits& limits, const std::filesystem::path& folder) {
    if (limits.free_space) return limits.free_space(folder);
    std::error_code ec;
    const auto info = std::filesystem::space(folder, ec);
    if (ec) return std::nullopt;
    return info.available;
}

// True when `bytes` more leave the reserve free on the mods folder's file system (or its free
// space is unknown).
bool fits_free_space(const StagingLimits& limits, const std::filesystem::path& folder, std::uint64_t bytes) {
    const auto free = free_space_of(limits, folder);
    return !free || (*free >= limits.reserve && *free - limits.reserve >= bytes);
}

// Whole mebibytes, rounded up, for messages.
std::string mebibytes(std::uint64_t bytes) { return std::to_string((bytes >> 20) + ((bytes & 0xFFFFF) != 0)) + " MB"; }

// The targets and ids of a batch's records, so that a zip of many entries is checked against
// them in constant time per entry. Kept up to date by whoever appends records.
struct BatchIndex {
    std::unordered_set<std::string> targets;                      // archives and extra files
    std::unordered_map<std::string, std::filesystem::path> ids;  // mod id -> its first target

    explicit BatchIndex(const InstallBatch& batch) {
        for (const StagedMod& mod : batch.staged) add(mod);
    }
    void add(const StagedMod& mod) {
        targets.insert(mod.target_path.native());
        for (const auto& extra : mod.extra_files) targets.insert(extra.native());
        ids.emplace(mod.mod_id, mod.target_path);
    }
    // True when a record already stages `target` (as its archive or an extra file).
    bool stages(const std::filesystem::path& target) const { return targets.count(target.native()) != 0; }
};

// Why a mod identified for `target` would not be listed beside the other mods: another
// installed mod file, or another file of this batch, has its id (the scan opens only the first
// of them). Empty when none has.
std::string duplicate_reason(const StagedMod& record, const BatchIndex& index) {
    // Targets are unique within a batch, so the first record of an id is the one that counts.
    const auto other = index.ids.find(record.mod_id);
    if (other != index.ids.end() && other->second != record.target_path)
        return error_to_string(ModOpenError::DuplicateMod) + " (" + record.mod_id + " is also in " +
               other->second.filename().string() + ")";
    const std::filesystem::path installed = get_mod_path(record.mod_id);
    if (!installed.empty() && installed.filename() != record.target_path.filename())
        return error_to_string(ModOpenError::DuplicateMod) + " (" + record.mod_id + " is installed as " +
               installed.filename().string() + ")";
    return {};
}

// Creates the staged file afresh (a leftover of that name, even a symbolic link, is removed
// first, so the write never lands outside the mods folder) and extracts the entry into it.
enum class Extract { Written, CannotCreate, Failed };
Extract extract_entry(zip::ZipReader& reader, std::size_t index, const std::filesystem::path& staged) {
    remove_quietly(staged);
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    if (!out) return Extract::CannotCreate;
    std::string error;
    const bool ok = reader.extract_to(index, [&](std::uint64_t offset, std::span<const std::uint8_t> chunk) {
        return write_zip_entry_chunk(out, offset, chunk.data(), chunk.size()) == chunk.size();
    }, error);
    out.close();
    if (!ok || !out) {
        remove_quietly(staged);
        return Extract::Failed;
    }
    return Extract::Written;
}

// Writes an archive identified in memory to its staged file, created afresh as extract_entry
// creates it.
Extract write_staged_bytes(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& staged) {
    remove_quietly(staged);
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    if (!out) return Extract::CannotCreate;
    const bool ok = write_zip_entry_chunk(out, 0, bytes.data(), bytes.size()) == bytes.size();
    out.close();
    if (!ok || !out) {
        remove_quietly(staged);
        return Extract::Failed;
    }
    return Extract::Written;
}

// The end of a refusal message: ": " and the reason, or nothing.
std::string with_reason(const std::string& reason) { return reason.empty() ? "" : ": " + reason; }

}  // namespace

std::filesystem::path staged_path(const std::filesystem::path& path) {
    std::filesystem::path result = path;
    result += ".new";
    return result;
}

ArchiveKind identify_mod_archive(ZipModFileHandle& archive, const std::string& extension,
                                 const std::filesystem::path& target, StagedMod& record, bool unset_pack_version,
                                 std::string& reason) {
    reason.clear();
    if (archive.file_exists("mod.json")) {
        ParsedManifest manifest;
        manifest.path = target;
        std::string detail;
        const ModOpenError error = check_mod_manifest(archive, manifest, detail);
        if (error != ModOpenError::Good) {
            reason = error_to_string(error) + (detail.empty() ? "" : " (" + detail + ")");
            return ArchiveKind::NotAMod;
        }
        record.mod_id = manifest.mod_id;
        record.display_name = manifest.display_name;
        record.version = manifest.version;
        record.target_path = target;
        if (get_project_version() < manifest.minimum_tarvo_version) {
            reason = error_to_string(ModLoadError::MinimumTarvoVersionNotMet) + " (" +
                     manifest.minimum_tarvo_version.to_string() + ", this is " + get_project_version().to_string() + ")";
            return ArchiveKind::NeedsNewer;
        }
        return ArchiveKind::Mod;
    }
    if (extension == ".qxz" && archive.archive() && archive.archive()->find("qx64.json", true)) {
        // The stem is the pack's id: one that names no mod ("." of "..qxz") is refused as a
        // manifest's would be.
        const std::string id = target.stem().string();
        if (!is_usable_mod_id(id)) {
            reason = error_to_string(ModOpenError::InvalidManifestSchema) + " (id)";
            return ArchiveKind::NotAMod;
        }
        record.mod_id = id;
        record.display_name = record.mod_id;
        record.version = unset_pack_version ? Version{-1, -1, -1, {}} : Version{0, 0, 0, {}};
        record.target_path = target;
        return ArchiveKind::Mod;
    }
    return ArchiveKind::NotAMod;
}

std::size_t write_zip_entry_chunk(std::ostream& stream, std::uint64_t offset, const void* data, std::size_t size) {
    stream.seekp(static_cast<std::streamoff>(offset));
    stream.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return stream.bad() || stream.fail() ? 0 : size;
}

void stage_mods_from_zip(const std::filesystem::path& zip_path, ZipModFileHandle& zip, InstallBatch& batch,
                         const std::filesystem::path& mods_folder, const StagingLimits& limits) {
    const std::string source = zip_path.filename().string();
    zip::ZipReader* reader = zip.archive();
    if (!reader) {
        batch.errors.push_back(source + " is not a valid zip or mod.");
        return;
    }
    std::vector<std::filesystem::path> libraries;
    std::optional<std::size_t> first_mod_archive;
    bool archive_met = false;
    const std::size_t first_record = batch.staged.size();
    // Every entry is checked against what it declares before it is written, and extraction
    // never gives more than that, so the sum of the declared sizes bounds what is written.
    std::error_code size_ec;
    const std::uint64_t zip_size = std::filesystem::file_size(zip_path, size_ec);
    const std::uint64_t per_byte = std::max<std::uint64_t>(limits.ratio, 1);
    const std::uint64_t budget = std::max(
        limits.min_budget, size_ec || zip_size > UINT64_MAX / per_byte ? limits.min_budget : zip_size * per_byte);
    std::uint64_t staged_bytes = 0;
    // Stops staging this zip: what it staged is removed and its records dropped.
    const auto give_up = [&](std::string message) {
        for (std::size_t r = first_record; r < batch.staged.size(); ++r)
            remove_quietly(staged_path(batch.staged[r].target_path));
        batch.staged.resize(first_record);
        for (const auto& library : libraries) remove_quietly(staged_path(library));
        batch.errors.push_back(std::move(message));
    };
    std::unordered_set<std::string> seen;  // targets of this zip's entries so far
    seen.reserve(reader->entry_count());
    BatchIndex index(batch);

    for (std::size_t i = 0; i < reader->entry_count(); ++i) {
        std::string name = reader->entry(i).name;
        if (name.size() > kMaxEntryName) name.resize(kMaxEntryName);
        const auto target = zip::safe_entry_path(mods_folder, name);
        if (!target || !stays_inside(mods_folder, *target)) continue;
        const std::string extension = target->extension().string();
        const std::string target_name = target->filename().string();
        const std::filesystem::path staged = staged_path(*target);
        const bool is_archive = extension == ".qxz" || extension == ".ntm";
        if (!is_archive && extension != kNativeLibraryExtension) continue;
        if (is_archive) archive_met = true;

        // One target, one staged file: a second entry of the same name would replace the
        // first one's staged file while both records stayed in the batch.
        if (!seen.insert(target->native()).second) {
            give_up(source + " holds " + name + " more than once.");
            return;
        }
        if (index.stages(*target)) {
            batch.errors.push_back("Unable to install " + target_name + " to mod directory.");
            continue;
        }
        const std::uint64_t declared = reader->entry(i).uncompressed_size;
        if (declared > budget - staged_bytes) {
            give_up(source + " unpacks to more than " + mebibytes(budget) + ", more than a mod download can need.");
            return;
        }
        if (!fits_free_space(limits, mods_folder, declared)) {
            give_up("Not enough free space in the mods folder to install " + source + ".");
            return;
        }
        staged_bytes += declared;

        if (is_archive) {
            // Too short to be an archive (the smallest zip is its 22-byte end record; extraction
            // never gives more than the declared size): no mod, and no file to write for it.
            if (declared < kSmallestZip) {
                batch.errors.push_back("Invalid mod (" + target_name + ") in " + source + ".");
                continue;
            }
            StagedMod record;
            ArchiveKind kind = ArchiveKind::NotAMod;
            std::string reason;
            // Opens the extracted archive (in memory or the staged file) as a zip and identifies
            // it; false when it is no zip. The handle lives within the call, so the bytes in
            // memory outlive it.
            const auto identify_zip = [&](const auto& archive) {
                ModOpenError open_error = ModOpenError::Good;
                ZipModFileHandle inner(archive, open_error);
                if (open_error != ModOpenError::Good) return false;
                kind = identify_mod_archive(inner, extension, *target, record, true, reason);
                return true;
            };
            // A small archive is identified in memory and written only once it is found to be
            // a mod, so that a zip of many small entries that are no mods costs no file each.
            std::vector<std::uint8_t> small;
            const bool in_memory = declared <= kIdentifiedInMemory;
            if (in_memory) {
                std::string why;
                if (!reader->extract(i, small, why, kIdentifiedInMemory)) {
                    batch.errors.push_back("Failed to install " + source + " to mod directory.");
                    continue;
                }
                if (!identify_zip(small)) {
                    batch.errors.push_back("Invalid mod (" + target_name + ") in " + source + ".");
                    remove_quietly(staged);
                    continue;
                }
            } else {
                const Extract extracted = extract_entry(*reader, i, staged);
                if (extracted == Extract::CannotCreate) {
                    batch.errors.push_back("Unable to write to mod directory.");
                    continue;
                }
                if (extracted == Extract::Failed) {
                    batch.errors.push_back("Failed to install " + source + " to mod directory.");
                    continue;
                }
                if (!identify_zip(staged)) {
                    batch.errors.push_back("Invalid mod (" + target_name + ") in " + source + ".");
                    remove_quietly(staged);
                    continue;
                }
            }
            if (is_version_incompatible(record.mod_id, record.version)) {
                batch.errors.push_back("Ignoring " + target_name + " for installation. " +
                                       incompatibility_reason_to_string(get_incompatibility_reason(record.mod_id)));
                if (kind != ArchiveKind::NotAMod) {
                    remove_quietly(staged);
                    continue;
                }
            }
            if (kind == ArchiveKind::NotAMod) {
                batch.errors.push_back("Invalid mod (" + target_name + ") in " + source + with_reason(reason) + ".");
                remove_quietly(staged);
                continue;
            }
            if (kind == ArchiveKind::Mod) reason = duplicate_reason(record, index);
            if (!reason.empty()) {
                batch.errors.push_back("Ignoring " + target_name + " for installation. " + reason + ".");
                remove_quietly(staged);
                continue;
            }
            if (in_memory) {
                const Extract written = write_staged_bytes(small, staged);
                if (written == Extract::CannotCreate) {
                    batch.errors.push_back("Unable to write to mod directory.");
                    continue;
                }
                if (written == Extract::Failed) {
                    batch.errors.push_back("Failed to install " + source + " to mod directory.");
                    continue;
                }
            }
            record.replaces_existing = exists_quietly(*target);
            batch.staged.push_back(record);
            index.add(record);
            if (!first_mod_archive && extension == ".ntm") first_mod_archive = batch.staged.size() - 1;
        } else {
            const Extract extracted = extract_entry(*reader, i, staged);
            if (extracted != Extract::Written) {
                batch.errors.push_back("Failed to install " + source + " to mod directory.");
                continue;
            }
            libraries.push_back(*target);
        }
    }

    if (!libraries.empty()) {
        if (first_mod_archive) {
            StagedMod& owner = batch.staged[*first_mod_archive];
            for (const auto& library : libraries) {
                owner.extra_files.push_back(library);
                if (exists_quietly(library)) owner.replaces_existing = true;
            }
        } else {
            for (const auto& library : libraries) remove_quietly(staged_path(library));
        }
    }
    if (!archive_met) batch.errors.push_back("No mods found in " + source + ".");
}

}  // namespace tarvo::mods

namespace tarvo::mods {

namespace {

std::filesystem::path with_suffix(const std::filesystem::path& path, const char* suffix) {
    std::filesystem::path result = path;
    result += suffix;
    return result;
}

// Renames over an existing destination; across file systems the file is copied beside the
// destination and that copy renamed over it, as every kept file is put in place.
bool move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::string error;  // the caller tells the user which file could not be put in place
    return move_file_replacing(from, to, error);
}

}  // namespace

bool has_dll_extension(const std::filesystem::path& path) {
    return path.filename().extension().string() == kNativeLibraryExtension;
}

void start_mod_installation(const std::vector<std::filesystem::path>& paths, InstallBatch& batch,
                            const std::filesystem::path& mods_folder, const StagingLimits& limits) {
    batch.errors.clear();
    batch.staged.clear();
    for (const auto& path : paths) {
        if (has_dll_extension(path)) {
            batch.errors.push_back(
                "The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP "
                "file(s) directly.");
            return;
        }
    }
    for (const auto& path : paths) {
        ModOpenError error = ModOpenError::Good;
        ZipModFileHandle archive(path, error);
        if (error != ModOpenError::Good) {
            batch.errors.push_back(path.filename().string() + " is not a valid zip or mod.");
            continue;
        }
        const std::string extension = path.extension().string();
        if (extension == ".qxz" || extension == ".ntm") {
            stage_mod_file(path, archive, batch, mods_folder, limits);
        } else {
            stage_mods_from_zip(path, archive, batch, mods_folder, limits);
        }
    }
}

void stage_mod_file(const std::filesystem::path& path, ZipModFileHandle& archive, InstallBatch& batch,
                    const std::filesystem::path& mods_folder, const StagingLimits& limits) {
    const std::string name = path.filename().string();
    const std::filesystem::path target = mods_folder / path.filename();
    const std::filesystem::path staged = staged_path(target);
    StagedMod record;
    std::string reason;
    const ArchiveKind kind = identify_mod_archive(archive, path.extension().string(), target, record, false, reason);
    if (is_version_incompatible(record.mod_id, record.version)) {
        batch.errors.push_back("Ignoring " + name + " for installation. " +
                               incompatibility_reason_to_string(get_incompatibility_reason(record.mod_id)));
        return;
    }
    if (kind == ArchiveKind::NotAMod) {
        batch.errors.push_back(path.string() + " is not a mod" + with_reason(reason) + ".");
        remove_quietly(staged);
        return;
    }
    if (kind == ArchiveKind::Mod) reason = duplicate_reason(record, BatchIndex(batch));
    if (!reason.empty()) {
        batch.errors.push_back("Ignoring " + name + " for installation. " + reason + ".");
        return;
    }
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (!ec && !fits_free_space(limits, mods_folder, size)) {
        batch.errors.push_back("Not enough free space in the mods folder to install " + name + ".");
        return;
    }
    // Never overwrites: a staged file left by an earlier run (or a symbolic link of that name)
    // makes the copy fail.
    if (std::filesystem::exists(std::filesystem::symlink_status(staged, ec)) ||
        !std::filesystem::copy_file(path, staged, std::filesystem::copy_options::none, ec)) {
        batch.errors.push_back("Unable to install " + name + " to mod directory.");
        return;
    }
    record.replaces_existing = exists_quietly(target);
    batch.staged.push_back(record);
}

void commit_staged_file(const std::filesystem::path& path, std::vector<std::string>& errors) {
    const auto old_path = with_suffix(path, ".old");
    const auto new_path = staged_path(path);
    const std::string message = "Unable to rename " + path.filename().string() + ".";
    // The old one may be a folder (a folder mod of the same name): it is removed whole, or the
    // next scan would open what is left of it as a second copy of the mod.
    const auto remove_old = [&] {
        std::error_code ec;
        std::filesystem::remove_all(old_path, ec);
    };
    if (exists_quietly(path)) {
        remove_old();
        if (!move_file(path, old_path)) {
            remove_quietly(new_path);
            errors.push_back(message);
            return;
        }
    }
    if (move_file(new_path, path)) {
        remove_old();
        return;
    }
    remove_quietly(new_path);
    if (exists_quietly(old_path)) move_file(old_path, path);
    errors.push_back(message);
}

void finish_mod_installation(const InstallBatch& batch, std::vector<std::string>& errors) {
    errors.clear();
    for (const StagedMod& mod : batch.staged) {
        commit_staged_file(mod.target_path, errors);
        for (const auto& extra : mod.extra_files) commit_staged_file(extra, errors);
    }
}

void cancel_mod_installation(const InstallBatch& batch, std::vector<std::string>& errors) {
    errors.clear();
    for (const StagedMod& mod : batch.staged) {
        remove_quietly(staged_path(mod.target_path));
        for (const auto& extra : mod.extra_files) remove_quietly(staged_path(extra));
    }
}

}  // namespace tarvo::mods
