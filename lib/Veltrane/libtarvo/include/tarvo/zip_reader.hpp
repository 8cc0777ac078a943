#pragma once
// A small reader of zip archives: the central directory (Zip64 included) and entries stored,
// deflated (zlib) or compressed with zstd. Every offset, size, count and name taken from the
// archive is checked against the file before it is used; a damaged archive is refused with a
// message, never read out of bounds.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::zip {

// Compression methods this reader extracts.
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodZstd = 93;

// Largest entry that is extracted into memory whole when the caller names no smaller limit
// (the streaming form has no such limit).
inline constexpr std::uint64_t kMaxInMemoryEntry = 1ull << 30;

struct ZipEntry {
    std::string name;  // as stored, '/' separating folders
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    bool is_directory() const { return !name.empty() && name.back() == '/'; }
};

class ZipReader {
public:
    // Opens the file and reads its central directory. Null with `error` set when the file
    // cannot be opened (`file_error` true) or is not a well-formed archive (`file_error` false).
    static std::unique_ptr<ZipReader> open(const std::filesystem::path& path, std::string& error,
                                           bool* file_error = nullptr);
    // The same over an archive held in memory. The bytes are read where they lie, not copied:
    // whoever holds them keeps them, unchanged, for as long as the reader lives.
    static std::unique_ptr<ZipReader> open_bytes(std::span<const std::uint8_t> bytes, std::string& error);

    std::size_t entry_count() const { return entries_.size(); }
    const ZipEntry& entry(std::size_t index) const { return entries_.at(index); }

    // The first entry whose name equals `name` exactly, or (when `ignore_case`) equal when
    // ASCII letters are compared without regard to case.
    std::optional<std::size_t> find(std::string_view name, bool ignore_case = false) const;

    // Extracts the whole entry into `out` (replaced). An entry whose declared size is above
    // `max_size` (or kMaxInMemoryEntry) is refused before anything is read. The buffer grows
    // with the data that really comes, never past the declared size or what the compressed
    // bytes can give, so a directory that claims more than is there costs nothing. False with
    // `error` set on any failure (bad local
    // header, unsupported method, encryption, data that does not match the directory's sizes or
    // checksum, an entry too large); `out` is then empty.
    bool extract(std::size_t index, std::vector<std::uint8_t>& out, std::string& error,
                 std::uint64_t max_size = kMaxInMemoryEntry);

    // Streams the entry to `sink` in chunks (offset within the entry, bytes). A sink that
    // returns false stops the extraction, which then fails with "write failed".
    using Sink = std::function<bool(std::uint64_t offset, std::span<const std::uint8_t> chunk)>;
    bool extract_to(std::size_t index, const Sink& sink, std::string& error);

private:
    ZipReader() = default;
    bool read_at(std::uint64_t offset, void* out, std::size_t size);
    bool read_directory(std::string& error);
    bool locate_data(const ZipEntry& entry, std::uint64_t& data_offset, std::string& error);

    std::unique_ptr<std::istream> in_;     // the file, or null for an archive in memory
    std::span<const std::uint8_t> bytes_;  // the archive in memory, borrowed from the caller
    std::uint64_t file_size_ = 0;
    std::uint64_t directory_offset_ = 0;  // entries' data must end before this
    std::vector<ZipEntry> entries_;
};

// The path inside `folder` that an entry name stands for, or none when the name is empty,
// absolute ('/' first), holds a backslash, a NUL, a drive prefix ("C:") or a "." or ".."
// element, or an empty element ("a//b"). A trailing '/' (a folder entry) is refused too.
std::optional<std::filesystem::path> safe_entry_path(const std::filesystem::path& folder, std::string_view name);

}  // namespace tarvo::zip
