#pragma once
// Reading the files of one mod, whether it is a zip archive or a plain folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tarvo/mod_errors.hpp"
#include "tarvo/zip_reader.hpp"

namespace tarvo::mods {

// The most that a whole read of each kind of mod file may take: a manifest, and a thumbnail
// (an image shown 120 dp wide: an uncompressed 2048 x 2048 DDS with room to spare).
inline constexpr std::uint64_t kMaxManifestBytes = 1ull << 20;
inline constexpr std::uint64_t kMaxThumbnailBytes = 16ull << 20;

class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole file named relative to the mod's root ("mod.json", "textures/a.png"); empty
    // with `exists` false when it is absent or cannot be read. A file larger than `max_size`
    // (kMaxInMemoryEntry at most) is not read at all. When the file is present but was not read,
    // `error` (if given) says why; it is emptied otherwise.
    virtual std::vector<std::uint8_t> read_file(const std::string& name, bool& exists,
                                                std::uint64_t max_size = zip::kMaxInMemoryEntry,
                                                std::string* error = nullptr) = 0;
    virtual bool file_exists(const std::string& name) = 0;
};

// A zip archive, kept open for as long as the handle lives.
class ZipModFileHandle final : public ModFileHandle {
public:
    // `error`: FileError when the file cannot be opened for reading, InvalidZip when it is not
    // a well-formed zip archive, else Good.
    ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error);
    // Over an archive held in memory, read where it lies: the bytes must outlive the handle.
    // InvalidZip or Good.
    ZipModFileHandle(std::span<const std::uint8_t> bytes, ModOpenError& error);
    std::vector<std::uint8_t> read_file(const std::string& name, bool& exists,
                                        std::uint64_t max_size = zip::kMaxInMemoryEntry,
                                        std::string* error = nullptr) override;
    bool file_exists(const std::string& name) override;
    // The open reader, null when construction failed.
    zip::ZipReader* archive() { return archive_.get(); }
    // Why construction failed (the reader's message).
    const std::string& open_error() const { return open_error_; }

private:
    std::unique_ptr<zip::ZipReader> archive_;
    std::string open_error_;
};

// A plain folder. Names that would leave the folder ("..", absolute, backslashes) are absent.
class LooseModFileHandle final : public ModFileHandle {
public:
    // `error`: FileError when the path's attributes cannot be read, NotAFileOrFolder when it is
    // not a folder (symbolic links followed), else Good.
    LooseModFileHandle(const std::filesystem::path& root, ModOpenError& error);
    std::vector<std::uint8_t> read_file(const std::string& name, bool& exists,
                                        std::uint64_t max_size = zip::kMaxInMemoryEntry,
                                        std::string* error = nullptr) override;
    bool file_exists(const std::string& name) override;

private:
    std::filesystem::path root_;
};

}  // namespace tarvo::mods
