#pragma once
// Reading the files of one mod, whether it is a zip archive or a plain folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tarvo/mod_errors.hpp"
#include "tarvo/zip_reader.hpp"

namespace tarvo::mods {

class ModFileHandle {
public:
    virtual ~ModFileHandle() = default;
    // The whole file named relative to the mod's root ("mod.json", "textures/a.png"); empty
    // with `exists` false when it is absent or cannot be read.
    virtual std::vector<std::uint8_t> read_file(const std::string& name, bool& exists) = 0;
    virtual bool file_exists(const std::string& name) = 0;
};

// A zip archive, kept open for as long as the handle lives.
class ZipModFileHandle final : public ModFileHandle {
public:
    // `error`: FileError when the file cannot be opened for reading, InvalidZip when it is not
    // a well-formed zip archive, else Good.
    ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error);
    std::vector<std::uint8_t> read_file(const std::string& name, bool& exists) override;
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
    std::vector<std::uint8_t> read_file(const std::string& name, bool& exists) override;
    bool file_exists(const std::string& name) override;

private:
    std::filesystem::path root_;
};

}  // namespace tarvo::mods
