/*
 * Reads the files of a mod by name from a zip archive or a plain folder, with the same contract
 * for both. A constructor reports through its error argument whether the source can be used.
 * read_file clears exists and the error text first and sets exists only once the full content is
 * in memory. A missing file therefore leaves the text empty, while one that is found but cannot be
 * read gets a text starting with its name.
 */
#include "tarvo/mod_files.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "tarvo/files.hpp"

namespace tarvo::mods {

ZipModFileHandle::ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error) {
    // Starts false, so a failed open counts as an invalid zip unless the reader sets this flag.
    bool file_error = false;
    archive_ = zip::ZipReader::open(path, open_error_, &file_error);
    if (archive_) {
        error = ModOpenError::Good;
    } else {
        error = file_error ? ModOpenError::FileError : ModOpenError::InvalidZip;
    }
}

ZipModFileHandle::ZipModFileHandle(std::span<const std::uint8_t> bytes, ModOpenError& error) {
    archive_ = zip::ZipReader::open_bytes(bytes, open_error_);
    error = archive_ ? ModOpenError::Good : ModOpenError::InvalidZip;
}

std::vector<std::uint8_t> ZipModFileHandle::read_file(const std::string& name, bool& exists, std::uint64_t max_size,
                                                      std::string* error) {
    exists = false;
    if (error) error->clear();
    std::vector<std::uint8_t> bytes;
    // A handle whose archive did not open answers as if the file were missing.
    if (!archive_) return bytes;
    const auto index = archive_->find(name);
    if (!index) return bytes;
    std::string why;
    if (!archive_->extract(*index, bytes, why, max_size)) {
        if (error) *error = name + ": " + why;
        // Drops bytes, so whatever extract has put there does not reach the caller.
        return {};
    }
    exists = true;
    return bytes;
}

bool ZipModFileHandle::file_exists(const std::string& name) { return archive_ && archive_->find(name).has_value(); }

LooseModFileHandle::LooseModFileHandle(const std::filesystem::path& root, ModOpenError& error) : root_(root) {
    std::error_code ec;
    const auto status = std::filesystem::status(root, ec);
    // The status call follows symbolic links, so a link to a folder is accepted.
    if (ec || !std::filesystem::exists(status)) {
        error = ModOpenError::FileError;
    } else if (!std::filesystem::is_directory(status)) {
        error = ModOpenError::NotAFileOrFolder;
    } else {
        error = ModOpenError::Good;
    }
}

std::vector<std::uint8_t> LooseModFileHandle::read_file(const std::string& name, bool& exists, std::uint64_t max_size,
                                                        std::string* error) {
    exists = false;
    if (error) error->clear();
    if (!file_exists(name)) return {};
    const auto fail = [&](const std::string& why) {
        if (error) *error = name + ": " + why;
        return std::vector<std::uint8_t>{};
    };
    // file_exists has just checked that this same call yields a path, which is why it is
    // dereferenced below without a test.
    const auto path = zip::safe_entry_path(root_, name);
    std::ifstream in = open_regular_input_file(*path, std::ios::binary);
    if (!in) return fail("cannot be opened");
    // The size is the position at the end of the file; tellg gives -1 if the stream has failed.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return fail("cannot be read");
    // The caller can lower the limit but not raise it above kMaxInMemoryEntry. The test comes
    // before the buffer is allocated.
    const std::uint64_t limit = std::min(max_size, zip::kMaxInMemoryEntry);
    if (static_cast<std::uint64_t>(size) > limit)
        return fail("file too large: " + std::to_string(size) + " bytes, at most " + std::to_string(limit) + " allowed");
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A file that shrank since it was measured gives fewer bytes and fails here. An empty file
    // reads 0 of 0 bytes and succeeds, with exists set.
    if (in.gcount() != size) return fail("cannot be read");
    exists = true;
    return bytes;
}

bool LooseModFileHandle::file_exists(const std::string& name) {
    const auto path = zip::safe_entry_path(root_, name);
    if (!path) return false;
    std::error_code ec;
    const auto status = std::filesystem::status(*path, ec);
    // Only regular files count: a named pipe or a device would block the reader.
    return !ec && std::filesystem::is_regular_file(status);
}

}  // namespace tarvo::mods
