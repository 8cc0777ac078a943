#pragma once
// The files of a texture pack, read through one interface whether the pack is a folder or a zip
// archive. Paths crossing the interface are UTF-8, relative to the pack's root, with "/" as
// separator. A path that is absolute or leaves the pack's root is refused: it is never opened.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvo::zip {
class ZipReader;
}

namespace QX64 {

class FileSystemIteratorImplementation {
public:
    virtual ~FileSystemIteratorImplementation() = default;
    virtual const std::string& value() = 0;
    virtual void increment() = 0;
    virtual bool equals(const FileSystemIteratorImplementation& other) const = 0;
};

// A shared owner of one iterator: copies share the position.
class FileSystemIterator {
public:
    FileSystemIterator() = default;
    explicit FileSystemIterator(std::shared_ptr<FileSystemIteratorImplementation> impl) : impl_(std::move(impl)) {}
    const std::string& operator*() const { return impl_->value(); }
    FileSystemIterator& operator++() {
        impl_->increment();
        return *this;
    }
    bool operator==(const FileSystemIterator& other) const { return impl_->equals(*other.impl_); }

private:
    std::shared_ptr<FileSystemIteratorImplementation> impl_;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual FileSystemIterator begin() = 0;
    virtual FileSystemIterator end() = 0;
    // Fills `buffer` (`size` bytes, owned by the caller) with the file.
    virtual bool load(const std::string& path, std::uint8_t* buffer, std::uint64_t size) = 0;
    // 0 when the file does not exist or cannot be queried.
    virtual std::uint64_t getSize(const std::string& path) = 0;
    virtual bool exists(const std::string& path) = 0;
    // The canonical pack-relative form of `path`; empty when there is none.
    virtual std::string makeCanonical(const std::string& path) = 0;
    // Reads the whole file into `out` (replaced), sized by what the file really holds and never
    // by what an archive's directory claims. A file above `limit` bytes is refused. False with
    // `error` set (and `out` empty) when the file is missing, too large or cannot be read.
    virtual bool read(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& out,
                      std::string& error) = 0;
};

// The most bytes each kind of pack file may hold when it is read into memory.
inline constexpr std::uint64_t MaxPackDatabaseBytes = 64ull << 20;   // "qx64.json"
inline constexpr std::uint64_t MaxLowMipCacheBytes = 256ull << 20;   // "qx64-low-mip-cache.bin"
// (An image file is held to MaxReplacementTextureBytes, the most its upload may take.)

// True for a non-empty relative path whose "." and ".." elements stay inside the root, with
// neither a drive prefix nor a NUL. Backslashes count as separators.
bool isPackRelativePath(std::string_view path);

// The path with "." and ".." elements resolved and backslashes turned into "/"; empty when it
// is not a pack-relative path.
std::string normalizePackPath(std::string_view path);

class FileSystemDirectory : public FileSystem {
public:
    explicit FileSystemDirectory(const std::filesystem::path& root);
    FileSystemIterator begin() override;
    FileSystemIterator end() override;
    bool load(const std::string& path, std::uint8_t* buffer, std::uint64_t size) override;
    std::uint64_t getSize(const std::string& path) override;
    bool exists(const std::string& path) override;
    std::string makeCanonical(const std::string& path) override;
    bool read(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& out,
              std::string& error) override;

    // The host path of a pack file, or empty when the path is refused (see the header) or a
    // link takes it out of the folder.
    std::filesystem::path hostPath(const std::string& path) const;

    // A pack the developer edits on its own may also take its images from a folder beside its
    // own: "../<folder>/<file>", one leading ".." and nothing further up. Off for every other
    // pack, whose files all lie inside it.
    bool siblingFolders = false;

private:
    std::filesystem::path root;
    std::filesystem::path canonicalRoot;
    FileSystemIterator endIterator;
};

struct ZipEntry {
    std::uint64_t localHeaderOffset = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t method = 0;  // 0 stored, 1 deflate, 2 zstd
    std::size_t index = 0;     // position in the archive's directory
};

class FileSystemZip : public FileSystem {
public:
    // Null when the archive cannot be opened or its directory is damaged; the reason goes to
    // standard error.
    static std::unique_ptr<FileSystemZip> create(const std::filesystem::path& archivePath, const std::string& basePath);
    ~FileSystemZip() override;
    FileSystemIterator begin() override;
    FileSystemIterator end() override;
    // Checked against the entry's declared size: the data must inflate to exactly that size.
    bool load(const std::string& path, std::uint8_t* buffer, std::uint64_t size) override;
    std::uint64_t getSize(const std::string& path) override;
    bool exists(const std::string& path) override;
    // The path itself; empty when it is not a pack-relative path.
    std::string makeCanonical(const std::string& path) override;
    bool read(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& out,
              std::string& error) override;

private:
    FileSystemZip() = default;

    std::unordered_map<std::string, ZipEntry> entries;
    FileSystemIterator endIterator;
    std::filesystem::path archivePath;
    std::string basePath;
    bool valid = false;
    // The reader shares one file stream; the stream threads and the gfx thread read at once.
    std::mutex readerMutex;
    std::unique_ptr<tarvo::zip::ZipReader> reader;
};

}  // namespace QX64
