/*
 * Serves the files of a texture pack by relative name, from a folder on disk or from a zip
 * archive, behind one interface. Names use '/' and are relative to the pack root. The folder pack
 * passes each name for loading, reading, sizing or an existence test through hostPath, which
 * checks both the text and the place that links lead to. The zip pack indexes its archive once in
 * create, and lookups then go to that map while extraction goes through one reader under a mutex.
 * Iterators of both kinds yield the same sort of names.
 */
#include "qx64/textures/file_system.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "tarvo/zip_reader.hpp"

namespace QX64 {

namespace fs = std::filesystem;

namespace {

// The char8_t form makes the path library decode the bytes as UTF-8; a plain char string would be
// read in the platform's narrow encoding, which on Windows need not be UTF-8.
fs::path fromUtf8(std::string_view s) { return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size())); }

// The generic form writes '/' on every platform, so the result can be compared with names from
// normalizePackPath.
std::string toUtf8(const fs::path& p) {
    const std::u8string s = p.generic_u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

// Inside `root` (both canonical or weakly canonical): the relative form, or empty.
std::string relativeInside(const fs::path& path, const fs::path& root) {
    // This compares text by whole components and touches no disk, which is why both sides must be
    // resolved first. Against /packs/a, the path /packs/a/x.png gives x.png, while /packs/ab/x.png
    // gives ../ab/x.png and is refused below.
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty() || relative == ".") return {};
    const auto first = relative.begin();
    if (first == relative.end() || *first == "..") return {};
    return toUtf8(relative);
}

// Walks a folder tree lazily and yields the regular files in it. After construction and after each
// increment the position rests on a regular file or at the end, so value() may be called whenever
// the iterator does not equal the end.
class FileSystemDirectoryIterator : public FileSystemIteratorImplementation {
public:
    // An exhausted iterator.
    FileSystemDirectoryIterator() : position(std::make_shared<fs::recursive_directory_iterator>()) {}
    // Inside the initializer list `root` is the parameter, so opening the walk does not depend on
    // the member of that name, which is initialized after `position`.
    explicit FileSystemDirectoryIterator(const fs::path& root)
        : position(std::make_shared<fs::recursive_directory_iterator>(root)), root(root) {
        skipToFile();
    }
    // The name is built on the first request and returned by reference; the next value() call
    // after an increment overwrites that string, so a caller that needs it longer must copy it.
    const std::string& value() override {
        if (!cached) {
            cachedValue = toUtf8((*position)->path().lexically_relative(root));
            cached = true;
        }
        return cachedValue;
    }
    void increment() override {
        cached = false;
        ++*position;
        skipToFile();
    }
    // Two library iterators that have both run out compare equal, which is how a finished walk
    // meets the default-built end iterator. The cast makes an iterator of another pack kind
    // unequal.
    bool equals(const FileSystemIteratorImplementation& other) const override {
        const auto* o = dynamic_cast<const FileSystemDirectoryIterator*>(&other);
        return o != nullptr && *position == *o->position;
    }

private:
    void skipToFile() {
        // Folders are descended into but not listed; anything else that is not a regular file
        // (links followed) is skipped.
        while (*position != fs::recursive_directory_iterator() && !(*position)->is_regular_file()) ++*position;
    }

    // Held by pointer, so a copy of this object would share the walk and advance with it.
    std::shared_ptr<fs::recursive_directory_iterator> position;
    // The root as given, not its canonical form: the walked paths begin with this text, and
    // stripping it leaves the pack name.
    fs::path root;
    std::string cachedValue;
    bool cached = false;
};

using ZipEntries = std::unordered_map<std::string, ZipEntry>;

// Walks the entry map directly, so the order is that of a hash table and not of the archive. The
// map must not gain entries while such an iterator is in use, since a rehash would invalidate
// `node`.
class FileSystemZipIterator : public FileSystemIteratorImplementation {
public:
    FileSystemZipIterator(const ZipEntries* entries, ZipEntries::const_iterator node) : entries(entries), node(node) {}
    const std::string& value() override { return node->first; }
    void increment() override { ++node; }
    bool equals(const FileSystemIteratorImplementation& other) const override {
        const auto* o = dynamic_cast<const FileSystemZipIterator*>(&other);
        // The maps are compared first because comparing iterators of two different containers is
        // undefined.
        return o != nullptr && o->entries == entries && o->node == node;
    }

private:
    const ZipEntries* entries;
    ZipEntries::const_iterator node;
};

}  // namespace

// Splits at either slash, drops empty and "." parts and lets ".." remove the part before it:
// "a\./b//../c" becomes "a/c". An empty result means refused, and also stands for the root itself,
// as with "." or "a/..".
std::string normalizePackPath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return {};
    if (path.front() == '/' || path.front() == '\\') return {};
    // Refuses a drive prefix such as "C:x", which has no leading slash but would still leave the
    // root when joined to it on Windows.
    if (path.size() >= 2 && path[1] == ':') return {};
    // The parts are views into `path`, so nothing is copied until the result is joined.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." with nothing left to remove would climb above the root, so "a/../../b" is
            // refused as a whole instead of being cut down to "b".
            if (parts.empty()) return {};
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string_view part : parts) {
        if (!result.empty()) result += '/';
        result += part;
    }
    return result;
}

bool isPackRelativePath(std::string_view path) { return !normalizePackPath(path).empty(); }

// ---- Folder packs -------------------------------------------------------------------------

FileSystemDirectory::FileSystemDirectory(const fs::path& root)
    : root(root), endIterator(std::make_shared<FileSystemDirectoryIterator>()) {
    std::error_code ec;
    // The weak form tolerates parts that do not exist, so a pack can be set up before its folder
    // is there. Resolved paths are compared with this root, while files are opened through `root`.
    canonicalRoot = fs::weakly_canonical(root, ec);
    if (ec) canonicalRoot = root.lexically_normal();
}

FileSystemIterator FileSystemDirectory::begin() {
    return FileSystemIterator(std::make_shared<FileSystemDirectoryIterator>(root));
}

FileSystemIterator FileSystemDirectory::end() { return endIterator; }

// Turns a pack name into a path to open, or an empty path when the name is refused. With
// siblingFolders set and the root /packs/one, "../shared/a.png" gives /packs/shared/a.png, but
// "../a.png" is refused because it names no folder.
fs::path FileSystemDirectory::hostPath(const std::string& path) const {
    std::string_view inside = path;
    bool besides = false;
    if (siblingFolders && (inside.starts_with("../") || inside.starts_with("..\\"))) {
        // Exactly one leading step up is taken off, since normalizePackPath refuses any that lead
        // out. In "../../x" the second one remains and the name is refused.
        inside.remove_prefix(3);
        besides = true;
    }
    const std::string normalized = normalizePackPath(inside);
    if (normalized.empty()) return {};
    // Beside the pack: in a folder of the pack's parent, not in the parent itself.
    if (besides && normalized.find('/') == std::string::npos) return {};
    const fs::path base = besides ? root.parent_path() : root;
    const fs::path joined = base / fromUtf8(normalized);
    // A link inside the pack may still point elsewhere: the resolved form must stay inside.
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(joined, ec);
    if (ec) return {};
    // The same two rules are applied again to the resolved path: it must lie inside the allowed
    // root and, for a sibling, at least one folder deep.
    const std::string within = relativeInside(resolved, besides ? canonicalRoot.parent_path() : canonicalRoot);
    if (within.empty() || (besides && within.find('/') == std::string::npos)) return {};
    return joined;
}

bool FileSystemDirectory::load(const std::string& path, std::uint8_t* buffer, std::uint64_t size) {
    const fs::path file = hostPath(path);
    if (file.empty()) return false;
    std::ifstream stream(file, std::ios::binary);
    if (!stream.is_open()) return false;
    stream.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(size));
    return !stream.bad();
}

// Zero stands for a refused name, a failed size query and an empty file alike; exists() tells a
// missing file from an empty one.
std::uint64_t FileSystemDirectory::getSize(const std::string& path) {
    const fs::path file = hostPath(path);
    if (file.empty()) return 0;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// True for folders as well, whereas read() accepts regular files only.
bool FileSystemDirectory::exists(const std::string& path) {
    if (path.empty()) return false;
    const fs::path file = hostPath(path);
    if (file.empty()) return false;
    return fs::exists(file);
}

// `out` is filled only on success and is empty after any failure, with the reason in `error`.
bool FileSystemDirectory::read(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& out,
                               std::string& error) {
    out.clear();
    const fs::path file = hostPath(path);
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(fs::status(file, ec))) {
        error = "no such file";
        return false;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream.is_open()) {
        error = "cannot be opened";
        return false;
    }
    // Read up to one byte past the limit whatever the size query said: the file may change.
    const std::uint64_t size = fs::file_size(file, ec);
    if (!ec && size > limit) {
        error = "too large: " + std::to_string(size) + " bytes, at most " + std::to_string(limit) + " allowed";
        return false;
    }
    // When the size query failed the buffer is empty, so the check after the read then accepts
    // only a file with no data.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(ec ? 0 : size));
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (stream.bad() || static_cast<std::uint64_t>(stream.gcount()) != bytes.size()) {
        error = "cannot be read";
        return false;
    }
    // A file that was 10 bytes when measured and has grown to 12 still has a byte here and is
    // refused; one cut to 8 already failed the count above.
    if (stream.peek() != std::char_traits<char>::eof()) {
        error = "changed while it was read";
        return false;
    }
    out = std::move(bytes);
    return true;
}

// Resolves links and ".." on disk, so the file must exist: "a/../b.png" becomes "b.png" when
// folder and file are there. The sibling folder rule does not apply here.
std::string FileSystemDirectory::makeCanonical(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return {};
    const fs::path given = fromUtf8(path);
    // The root name test also catches "C:x", which Windows does not count as absolute.
    if (given.is_absolute() || given.has_root_name()) return {};
    std::error_code ec;
    const fs::path canonical = fs::canonical(root / given, ec);
    if (ec) return {};
    return relativeInside(canonical, canonicalRoot);
}

// ---- Zip packs ----------------------------------------------------------------------------

FileSystemZip::~FileSystemZip() = default;

std::unique_ptr<FileSystemZip> FileSystemZip::create(const fs::path& archivePath, const std::string& basePath) {
    std::unique_ptr<FileSystemZip> zip(new FileSystemZip());
    zip->archivePath = archivePath;
    // The added slash makes the prefix end at a folder boundary: with the base "pack",
    // "pack/a.png" becomes "a.png" and "packs/a.png" is left out.
    zip->basePath = basePath.empty() ? std::string() : basePath + "/";
    std::string error;
    zip->reader = tarvo::zip::ZipReader::open(archivePath, error);
    if (!zip->reader) {
        std::fprintf(stderr, "Failed to read the zip archive %s: %s\n", toUtf8(archivePath).c_str(), error.c_str());
        return nullptr;
    }
    zip->valid = true;
    for (std::size_t i = 0; i < zip->reader->entry_count(); ++i) {
        const tarvo::zip::ZipEntry& e = zip->reader->entry(i);
        std::string name = e.name;
        for (char& c : name) {
            if (c == '\\') c = '/';
        }
        if (!name.empty() && name.back() == '/') continue;
        if (!zip->basePath.empty()) {
            if (!name.starts_with(zip->basePath)) continue;
            name.erase(0, zip->basePath.size());
        }
        std::uint32_t method;
        switch (e.method) {
        case tarvo::zip::kMethodStored: method = 0; break;
        case tarvo::zip::kMethodDeflate: method = 1; break;
        case tarvo::zip::kMethodZstd: method = 2; break;
        // This continues the entry loop, so a file packed with another method is neither listed
        // nor found.
        default: continue;
        }
        // Names that are absolute or climb out of the root are no pack files.
        if (normalizePackPath(name) != name) continue;
        // When two entries end up with the same name, the later one replaces the earlier. The
        // index `i` is what load and read hand to the reader.
        zip->entries[name] = ZipEntry{e.local_header_offset, e.compressed_size, e.uncompressed_size, e.crc32, method, i};
    }
    // Made only after the map is full, because inserting may rehash and invalidate iterators. The
    // map's address stays valid as the pack lives on the heap behind its pointer.
    zip->endIterator = FileSystemIterator(std::make_shared<FileSystemZipIterator>(&zip->entries, zip->entries.end()));
    return zip;
}

FileSystemIterator FileSystemZip::begin() {
    return FileSystemIterator(std::make_shared<FileSystemZipIterator>(&entries, entries.begin()));
}

FileSystemIterator FileSystemZip::end() { return endIterator; }

// The path must equal an entry name exactly, as it is not normalized here. `buffer` must hold
// `size` bytes, and a size below the entry's declared one is refused before anything is extracted.
bool FileSystemZip::load(const std::string& path, std::uint8_t* buffer, std::uint64_t size) {
    const auto it = entries.find(path);
    if (it == entries.end() || size < it->second.uncompressedSize) return false;
    std::string error;
    // Extractions share one reader and so take turns; the map lookup above needs no lock because
    // no method here changes the map after create.
    std::lock_guard lock(readerMutex);
    // The reader stops at the declared size and fails when the data ends short of it or does
    // not match its checksum.
    return reader->extract_to(
        it->second.index,
        [&](std::uint64_t offset, std::span<const std::uint8_t> chunk) {
            // Testing the offset first keeps the subtraction from wrapping below zero. With size
            // 100 and offset 90, a chunk of 20 exceeds the 10 bytes left and stops the extraction.
            if (offset > size || chunk.size() > size - offset) return false;
            // An empty span may carry a null pointer, which memcpy must not be given even for zero
            // bytes.
            if (!chunk.empty()) std::memcpy(buffer + offset, chunk.data(), chunk.size());
            return true;
        },
        error);
}

bool FileSystemZip::read(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& out,
                         std::string& error) {
    out.clear();
    const auto it = entries.find(path);
    if (it == entries.end()) {
        error = "no such file";
        return false;
    }
    // The reader refuses a declared size above the limit before it reads anything, grows the
    // buffer only with the data that really inflates, and fails when the data does not match
    // the declared size or its checksum.
    std::lock_guard lock(readerMutex);
    return reader->extract(it->second.index, out, error, limit);
}

std::uint64_t FileSystemZip::getSize(const std::string& path) {
    const auto it = entries.find(path);
    return it == entries.end() ? 0 : it->second.uncompressedSize;
}

bool FileSystemZip::exists(const std::string& path) { return entries.count(path) != 0; }

// Checks only the form of the path and does not look it up, so an accepted path may still have no
// entry.
std::string FileSystemZip::makeCanonical(const std::string& path) { return isPackRelativePath(path) ? path : std::string(); }

}  // namespace QX64
