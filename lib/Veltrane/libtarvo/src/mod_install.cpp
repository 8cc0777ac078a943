#include "tarvo/mod_install.hpp"

#include <fstream>
#include <optional>
#include <system_error>

#include "tarvo/files.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/mod_manifest.hpp"

namespace tarvo::mods {

namespace {

constexpr std::size_t kMaxEntryName = 1023;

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

}  // namespace

std::filesystem::path staged_path(const std::filesystem::path& path) {
    std::filesystem::path result = path;
    result += ".new";
    return result;
}

bool identify_mod_archive(ZipModFileHandle& archive, const std::string& extension, const std::filesystem::path& target,
                          StagedMod& record, bool unset_pack_version) {
    bool exists = false;
    const auto bytes = archive.read_file("mod.json", exists);
    if (exists) {
        ParsedManifest manifest;
        std::string detail;
        if (parse_mod_json(manifest, bytes, detail, nullptr) != ModOpenError::Good) return false;
        record.mod_id = manifest.mod_id;
        record.display_name = manifest.display_name;
        record.version = manifest.version;
        record.target_path = target;
        return true;
    }
    if (extension == ".qxz" && archive.archive() && archive.archive()->find("qx64.json", true)) {
        record.mod_id = target.stem().string();
        record.display_name = record.mod_id;
        record.version = unset_pack_version ? Version{-1, -1, -1, {}} : Version{0, 0, 0, {}};
        record.target_path = target;
        return true;
    }
    return false;
}

std::size_t write_zip_entry_chunk(std::ostream& stream, std::uint64_t offset, const void* data, std::size_t size) {
    stream.seekp(static_cast<std::streamoff>(offset));
    stream.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return stream.bad() || stream.fail() ? 0 : size;
}

void stage_mods_from_zip(const std::filesystem::path& zip_path, ZipModFileHandle& zip, InstallBatch& batch,
                         const std::filesystem::path& mods_folder) {
    const std::string source = zip_path.filename().string();
    zip::ZipReader* reader = zip.archive();
    if (!reader) {
        batch.errors.push_back(source + " is not a valid zip or mod.");
        return;
    }
    std::vector<std::filesystem::path> libraries;
    std::optional<std::size_t> first_mod_archive;
    bool archive_met = false;

    for (std::size_t i = 0; i < reader->entry_count(); ++i) {
        std::string name = reader->entry(i).name;
        if (name.size() > kMaxEntryName) name.resize(kMaxEntryName);
        const auto target = zip::safe_entry_path(mods_folder, name);
        if (!target || !stays_inside(mods_folder, *target)) continue;
        const std::string extension = target->extension().string();
        const std::string target_name = target->filename().string();
        const std::filesystem::path staged = staged_path(*target);

        if (extension == ".qxz" || extension == ".ntm") {
            archive_met = true;
            StagedMod record;
            const Extract extracted = extract_entry(*reader, i, staged);
            if (extracted == Extract::CannotCreate) {
                batch.errors.push_back("Unable to write to mod directory.");
                continue;
            }
            if (extracted == Extract::Failed) {
                batch.errors.push_back("Failed to install " + source + " to mod directory.");
                continue;
            }
            bool is_mod = false;
            {
                ModOpenError open_error = ModOpenError::Good;
                ZipModFileHandle inner(staged, open_error);
                if (open_error != ModOpenError::Good) {
                    batch.errors.push_back("Invalid mod (" + target_name + ") in " + source + ".");
                    remove_quietly(staged);
                    continue;
                }
                is_mod = identify_mod_archive(inner, extension, *target, record, true);
            }
            if (is_version_incompatible(record.mod_id, record.version)) {
                batch.errors.push_back("Ignoring " + target_name + " for installation. " +
                                       incompatibility_reason_to_string(get_incompatibility_reason(record.mod_id)));
                if (is_mod) {
                    remove_quietly(staged);
                    continue;
                }
            }
            if (!is_mod) {
                batch.errors.push_back("Invalid mod (" + target_name + ") in " + source + ".");
                remove_quietly(staged);
                continue;
            }
            record.replaces_existing = exists_quietly(*target);
            batch.staged.push_back(record);
            if (!first_mod_archive && extension == ".ntm") first_mod_archive = batch.staged.size() - 1;
        } else if (extension == kNativeLibraryExtension) {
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
                            const std::filesystem::path& mods_folder) {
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
            stage_mod_file(path, archive, batch, mods_folder);
        } else {
            stage_mods_from_zip(path, archive, batch, mods_folder);
        }
    }
}

void stage_mod_file(const std::filesystem::path& path, ZipModFileHandle& archive, InstallBatch& batch,
                    const std::filesystem::path& mods_folder) {
    const std::string name = path.filename().string();
    const std::filesystem::path target = mods_folder / path.filename();
    const std::filesystem::path staged = staged_path(target);
    StagedMod record;
    const bool is_mod = identify_mod_archive(archive, path.extension().string(), target, record, false);
    if (is_version_incompatible(record.mod_id, record.version)) {
        batch.errors.push_back("Ignoring " + name + " for installation. " +
                               incompatibility_reason_to_string(get_incompatibility_reason(record.mod_id)));
        return;
    }
    if (!is_mod) {
        batch.errors.push_back(path.string() + " is not a mod.");
        remove_quietly(staged);
        return;
    }
    std::error_code ec;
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
    if (exists_quietly(path)) {
        remove_quietly(old_path);
        if (!move_file(path, old_path)) {
            remove_quietly(new_path);
            errors.push_back(message);
            return;
        }
    }
    if (move_file(new_path, path)) {
        remove_quietly(old_path);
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
