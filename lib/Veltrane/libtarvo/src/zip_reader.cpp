/*
 * Opens a ZIP archive from a file or from bytes in memory, parses its central directory once, and
 * then decompresses entries chosen by index. Both ways of opening set the byte source and size
 * first and then run read_directory, which fills entries_ and directory_offset_. Extraction
 * depends on both: locate_data finds an entry's bytes, extract_to decodes them in chunks and hands
 * them to a sink, and extract is a sink that gathers them in a vector. Archive bytes are fetched
 * through read_at, which moves the shared stream position when a file is the source. Failures come
 * back as false, null or nullopt, mostly with a message in error.
 */
#include "tarvo/zip_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <zlib.h>
#include <zstd.h>

namespace tarvo::zip {

namespace {

// The signatures are written as le32 returns them, so 0x06054b50 stands in the file as the bytes
// 50 4b 05 06.
constexpr std::uint32_t kEocdSig = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint32_t kZip64EocdSig = 0x06064b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kLocalSig = 0x04034b50;
// These are the sizes of the fixed parts only. Names, extra fields and comments follow them and
// are measured by lengths stored inside the fixed part.
constexpr std::size_t kEocdSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EocdSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
// The comment length is a 16-bit field, so this is the longest comment the end record can
// announce.
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::size_t kChunk = 64 * 1024;

// The helpers check no bounds, so callers must have made sure that 2, 4 or 8 bytes are there. The
// bytes 34 12 give 0x1234.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32); }

// Folds A to Z only, whatever the locale, so the bytes of multi-byte UTF-8 characters compare
// exactly.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// Reads the Zip64 extended information of one central header: only the fields whose 32-bit
// (or 16-bit) counterpart holds its all-ones marker are present, in this fixed order.
bool apply_zip64_extra(std::span<const std::uint8_t> extra, ZipEntry& e, bool need_usize, bool need_csize,
                       bool need_offset, std::string& error) {
    std::size_t pos = 0;
    // Each field is a 2-byte id, a 2-byte size and then its data. Fewer than 4 bytes left over at
    // the end cannot hold a field and are ignored.
    while (pos + 4 <= extra.size()) {
        const std::uint16_t id = le16(extra.data() + pos);
        const std::uint16_t size = le16(extra.data() + pos + 2);
        pos += 4;
        // pos never passes extra.size() here, so the subtraction cannot wrap.
        if (size > extra.size() - pos) {
            error = "extra field runs past its header";
            return false;
        }
        if (id == 0x0001) {
            // With only the uncompressed size and the offset needed, need is 16 and the offset is
            // read from byte 8 of the data, since an absent field leaves no gap.
            std::size_t need = (need_usize ? 8 : 0) + (need_csize ? 8 : 0) + (need_offset ? 8 : 0);
            if (size < need) {
                error = "Zip64 extra field is too short";
                return false;
            }
            const std::uint8_t* p = extra.data() + pos;
            if (need_usize) { e.uncompressed_size = le64(p); p += 8; }
            if (need_csize) { e.compressed_size = le64(p); p += 8; }
            if (need_offset) { e.local_header_offset = le64(p); }
            return true;
        }
        pos += size;
    }
    // Without this, an all-ones marker would be taken as a real size or offset.
    if (need_usize || need_csize || need_offset) {
        error = "Zip64 marker without Zip64 extra field";
        return false;
    }
    return true;
}

// Most bytes an entry's compressed data can give, whatever its directory claims: stored data is
// as long as it is; deflate gives at most 1032 bytes per byte (a 258-byte match in two bits);
// zstd at most one 128 KiB block per 4-byte RLE block. Small constants cover headers.
std::uint64_t most_output(const ZipEntry& e) {
    // Only a bound for the first buffer in extract, so a value that is too high costs memory but
    // never correctness.
    const std::uint64_t c = e.compressed_size;
    const auto bounded = [](std::uint64_t n, std::uint64_t ratio) {
        // Dividing first keeps the product and the added constant from overflowing. For deflate,
        // 1000 bytes give 1000 * 1032 + 65536 = 1097536.
        return n > (UINT64_MAX - kChunk) / ratio ? UINT64_MAX : n * ratio + kChunk;
    };
    switch (e.method) {
        case kMethodStored: return c;
        case kMethodDeflate: return bounded(c, 1032);
        // The ratio is 131072 / 4 = 32768. Methods that extract_to refuses also land here, which
        // does no harm because they never produce data.
        default: return bounded(c, 128 * 1024 / 4);
    }
}

}  // namespace

// file_error, when given, tells trouble with the file itself from trouble with the archive. It is
// set for the failures before read_directory and stays false for any failure inside it.
std::unique_ptr<ZipReader> ZipReader::open(const std::filesystem::path& path, std::string& error, bool* file_error) {
    if (file_error) *file_error = false;
    std::unique_ptr<ZipReader> reader(new ZipReader());
    std::error_code ec;
    // The overload with an error code does not throw. A missing path or a failed query simply
    // gives false and ends in the same message.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "not a regular file";
        if (file_error) *file_error = true;
        return nullptr;
    }
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file) {
        error = "cannot open file";
        if (file_error) *file_error = true;
        return nullptr;
    }
    file->seekg(0, std::ios::end);
    const std::streamoff end = file->tellg();
    // tellg reports failure as -1, which would become a huge size in the unsigned file_size_.
    if (end < 0) {
        error = "cannot read file size";
        if (file_error) *file_error = true;
        return nullptr;
    }
    // The source and the size must be in place before read_directory, because read_at chooses its
    // source by in_ and checks every range against file_size_.
    reader->in_ = std::move(file);
    reader->file_size_ = static_cast<std::uint64_t>(end);
    if (!reader->read_directory(error)) return nullptr;
    return reader;
}

// Leaves in_ unset, which is what makes read_at copy from bytes_ instead of using a stream.
std::unique_ptr<ZipReader> ZipReader::open_bytes(std::span<const std::uint8_t> bytes, std::string& error) {
    std::unique_ptr<ZipReader> reader(new ZipReader());
    reader->bytes_ = bytes;
    reader->file_size_ = bytes.size();
    if (!reader->read_directory(error)) return nullptr;
    return reader;
}

bool ZipReader::read_at(std::uint64_t offset, void* out, std::size_t size) {
    // Written as a subtraction because offset + size could wrap for values taken from the archive.
    // A read of 0 bytes at the very end is allowed.
    if (offset > file_size_ || size > file_size_ - offset) return false;
    if (!in_) {
        // An empty span may hold a null pointer, which memcpy must not be given even for 0 bytes.
        if (size != 0) std::memcpy(out, bytes_.data() + offset, size);
        return true;
    }
    // An earlier short read leaves the stream in a failed state, in which seekg would do nothing.
    in_->clear();
    in_->seekg(static_cast<std::streamoff>(offset));
    if (!*in_) return false;
    in_->read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    // A short read counts as failure, for example when the file has shrunk since its size was
    // taken.
    return static_cast<std::size_t>(in_->gcount()) == size;
}

// Goes from the end record to the Zip64 record, if there is one, and then through the central
// headers, checking each offset and size before it is used. A failure can leave entries_ partly
// filled, so both callers drop the reader then.
bool ZipReader::read_directory(std::string& error) {
    if (file_size_ < kEocdSize) {
        error = "file too small for an end of central directory record";
        return false;
    }
    // The end record lies in the last 22 + 65535 bytes; take the last signature whose
    // comment exactly reaches the end of the file.
    const std::uint64_t tail_size = std::min<std::uint64_t>(file_size_, kEocdSize + kMaxComment);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
    const std::uint64_t tail_start = file_size_ - tail_size;
    if (!read_at(tail_start, tail.data(), tail.size())) {
        error = "cannot read end of file";
        return false;
    }
    std::optional<std::size_t> eocd_pos;
    // Starts at the last place where a whole record fits and includes position 0. With a tail of
    // 100 bytes, i begins at 79 and the body first sees 78, which is 100 - 22. The size check at
    // the top keeps the subtraction from wrapping.
    for (std::size_t i = tail.size() - kEocdSize + 1; i-- > 0;) {
        if (le32(tail.data() + i) != kEocdSig) continue;
        const std::size_t comment = le16(tail.data() + i + 20);
        if (i + kEocdSize + comment == tail.size()) {
            eocd_pos = i;
            break;
        }
    }
    if (!eocd_pos) {
        error = "no end of central directory record";
        return false;
    }
    const std::uint8_t* eocd = tail.data() + *eocd_pos;
    const std::uint64_t eocd_offset = tail_start + *eocd_pos;
    // These are wider than the fields they come from, because the Zip64 record may replace them
    // with 32-bit and 64-bit values.
    std::uint32_t disk = le16(eocd + 4);
    std::uint32_t cd_disk = le16(eocd + 6);
    std::uint64_t disk_entries = le16(eocd + 8);
    std::uint64_t count = le16(eocd + 10);
    std::uint64_t cd_size = le32(eocd + 12);
    std::uint64_t cd_offset = le32(eocd + 16);
    std::uint64_t cd_limit = eocd_offset;  // the directory must end before this

    // An all-ones value in any of these fields means that the real one stands in the Zip64 record.
    const bool wants_zip64 = disk == 0xFFFF || cd_disk == 0xFFFF || disk_entries == 0xFFFF || count == 0xFFFF ||
                             cd_size == 0xFFFFFFFFu || cd_offset == 0xFFFFFFFFu;
    std::array<std::uint8_t, kZip64LocatorSize> loc{};
    // The locator stands directly before the end record. The first test must come first, since it
    // keeps the subtraction from wrapping in a small file.
    const bool has_locator = eocd_offset >= kZip64LocatorSize &&
                             read_at(eocd_offset - kZip64LocatorSize, loc.data(), loc.size()) &&
                             le32(loc.data()) == kZip64LocatorSig;
    // A locator is followed even when no field holds a marker, and the Zip64 record then replaces
    // all six values, not just the marked ones.
    if (has_locator) {
        const std::uint64_t z64_offset = le64(loc.data() + 8);
        if (le32(loc.data() + 4) != 0 || le32(loc.data() + 16) > 1) {
            error = "multi-disk archives are not supported";
            return false;
        }
        std::array<std::uint8_t, kZip64EocdSize> z{};
        // The whole 56-byte record must fit before the locator. With the end record at 1000, the
        // locator is at 980 and the Zip64 record may start at 924 at the latest. The tests run in
        // this order so that neither subtraction wraps.
        if (z64_offset > eocd_offset - kZip64LocatorSize ||
            eocd_offset - kZip64LocatorSize - z64_offset < kZip64EocdSize ||
            !read_at(z64_offset, z.data(), z.size()) || le32(z.data()) != kZip64EocdSig) {
            error = "bad Zip64 end of central directory record";
            return false;
        }
        disk = le32(z.data() + 16);
        cd_disk = le32(z.data() + 20);
        disk_entries = le64(z.data() + 24);
        count = le64(z.data() + 32);
        cd_size = le64(z.data() + 40);
        cd_offset = le64(z.data() + 48);
        // The Zip64 record now comes first after the directory, so the directory must end before
        // it instead.
        cd_limit = z64_offset;
    } else if (wants_zip64) {
        error = "Zip64 values without a Zip64 locator";
        return false;
    }
    if (disk != 0 || cd_disk != 0 || disk_entries != count) {
        error = "multi-disk archives are not supported";
        return false;
    }
    // Compares by subtraction, so that a huge cd_offset and cd_size cannot wrap round to a small
    // sum. This also bounds the buffer for the directory by the size of the file.
    if (cd_offset > cd_limit || cd_size > cd_limit - cd_offset) {
        error = "central directory lies outside the file";
        return false;
    }
    // Each header takes at least 46 bytes, so a directory of 460 bytes can hold at most 10
    // entries. This must come before the reserve below, which would otherwise trust the count.
    if (count > cd_size / kCentralSize) {
        error = "entry count does not fit the central directory";
        return false;
    }
    std::vector<std::uint8_t> cd(static_cast<std::size_t>(cd_size));
    if (!read_at(cd_offset, cd.data(), cd.size())) {
        error = "cannot read central directory";
        return false;
    }
    // Kept for locate_data, which requires every entry's data to end before the directory starts.
    directory_offset_ = cd_offset;
    entries_.reserve(static_cast<std::size_t>(count));
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // pos never passes cd.size(), because each header's full length was checked before pos
        // moved on.
        if (cd.size() - pos < kCentralSize || le32(cd.data() + pos) != kCentralSig) {
            error = "bad central directory header " + std::to_string(i);
            return false;
        }
        const std::uint8_t* h = cd.data() + pos;
        ZipEntry e;
        e.flags = le16(h + 8);
        e.method = le16(h + 10);
        e.crc32 = le32(h + 16);
        e.compressed_size = le32(h + 20);
        e.uncompressed_size = le32(h + 24);
        const std::size_t name_len = le16(h + 28);
        const std::size_t extra_len = le16(h + 30);
        const std::size_t comment_len = le16(h + 32);
        const std::uint16_t start_disk = le16(h + 34);
        e.local_header_offset = le32(h + 42);
        // Three 16-bit lengths add up to at most 196605, so the sum cannot overflow.
        const std::size_t var_len = name_len + extra_len + comment_len;
        if (cd.size() - pos - kCentralSize < var_len) {
            error = "central directory header " + std::to_string(i) + " runs past the directory";
            return false;
        }
        const char* name = reinterpret_cast<const char*>(h + kCentralSize);
        e.name.assign(name, name_len);
        // Code that takes the name as a C string would see only the part before the NUL, and so a
        // different name from the one listed here.
        if (e.name.find('\0') != std::string::npos) {
            error = "entry name holds a NUL";
            return false;
        }
        std::span<const std::uint8_t> extra(h + kCentralSize + name_len, extra_len);
        // The three comparisons are made before the call, while the fields still hold their 32-bit
        // values. Afterwards the marked ones hold the 64-bit values.
        if (!apply_zip64_extra(extra, e, e.uncompressed_size == 0xFFFFFFFFu, e.compressed_size == 0xFFFFFFFFu,
                               e.local_header_offset == 0xFFFFFFFFu, error)) {
            error = "entry " + std::to_string(i) + ": " + error;
            return false;
        }
        // 0xFFFF is the Zip64 marker for this field and is accepted like 0.
        if (start_disk != 0 && start_disk != 0xFFFF) {
            error = "multi-disk archives are not supported";
            return false;
        }
        // A first check on the directory's values alone. The local header and its variable parts
        // are not counted yet, so locate_data repeats it with the true start of the data.
        if (e.local_header_offset >= cd_offset || e.compressed_size > cd_offset - e.local_header_offset) {
            error = "entry " + std::to_string(i) + " lies outside the file";
            return false;
        }
        entries_.push_back(std::move(e));
        pos += kCentralSize + var_len;
    }
    return true;
}

// Searches in directory order, so the first of several entries with the same name wins. The index
// stays valid for extract and extract_to, as entries_ is filled only during opening.
std::optional<std::size_t> ZipReader::find(std::string_view name, bool ignore_case) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (ignore_case ? equal_ignoring_case(entries_[i].name, name) : entries_[i].name == name) return i;
    }
    return std::nullopt;
}

// Takes only the signature and two lengths from the local header. Sizes, method and checksum come
// from the central directory.
bool ZipReader::locate_data(const ZipEntry& e, std::uint64_t& data_offset, std::string& error) {
    std::array<std::uint8_t, kLocalSize> h{};
    if (!read_at(e.local_header_offset, h.data(), h.size()) || le32(h.data()) != kLocalSig) {
        error = "bad local header";
        return false;
    }
    // The local name and extra field may differ in length from the central ones, so these lengths
    // must be read here. A header at 100 with an 8-byte name and 28 extra bytes puts the data at
    // 100 + 30 + 8 + 28 = 166.
    const std::uint64_t start = e.local_header_offset + kLocalSize + le16(h.data() + 26) + le16(h.data() + 28);
    if (start > directory_offset_ || e.compressed_size > directory_offset_ - start) {
        error = "entry data lies outside the file";
        return false;
    }
    data_offset = start;
    return true;
}

bool ZipReader::extract(std::size_t index, std::vector<std::uint8_t>& out, std::string& error,
                        std::uint64_t max_size) {
    // Emptied first and filled only on success, so a failed call leaves no partial data in out.
    out.clear();
    if (index >= entries_.size()) {
        error = "no such entry";
        return false;
    }
    const ZipEntry& e = entries_[index];
    // A caller can lower the limit but cannot raise it above kMaxInMemoryEntry.
    const std::uint64_t limit = std::min(max_size, kMaxInMemoryEntry);
    if (e.uncompressed_size > limit) {
        error = "entry too large: " + std::to_string(e.uncompressed_size) + " bytes, at most " + std::to_string(limit) +
                " allowed";
        return false;
    }
    // The declared size is only a claim: the buffer starts at the declared size, what the
    // compressed bytes can give, or 16 MiB, whichever is least, and grows with the data that
    // really comes (doubling, never past the declared size, which extract_to never exceeds).
    // Memory thus follows the real contents, and a lying directory costs nothing.
    constexpr std::uint64_t kFirstReserve = 16ull << 20;
    const std::uint64_t most = std::min(e.uncompressed_size, most_output(e));
    std::vector<std::uint8_t> data;
    data.reserve(static_cast<std::size_t>(std::min(most, kFirstReserve)));
    // The offset is ignored because extract_to delivers the chunks in order and without gaps.
    const bool ok = extract_to(index, [&](std::uint64_t, std::span<const std::uint8_t> chunk) {
        const std::uint64_t needed = data.size() + chunk.size();
        if (needed > data.capacity()) {
            // With 16 MiB full, 64 KiB arriving and most at 20 MiB, doubling asks for 32 MiB and
            // the cap brings it down to 20 MiB. The inner max keeps the request from falling below
            // what this chunk needs.
            const std::uint64_t doubled = std::max<std::uint64_t>(needed, 2 * static_cast<std::uint64_t>(data.capacity()));
            data.reserve(static_cast<std::size_t>(std::min(doubled, std::max(needed, most))));
        }
        data.insert(data.end(), chunk.begin(), chunk.end());
        return true;
    }, error);
    if (ok) out = std::move(data);
    return ok;
}

// Calls the sink while decoding, before the final size and checksum are known. When this returns
// false, the sink may already hold data, and the caller must discard it.
bool ZipReader::extract_to(std::size_t index, const Sink& sink, std::string& error) {
    if (index >= entries_.size()) {
        error = "no such entry";
        return false;
    }
    const ZipEntry& e = entries_[index];
    // Bit 0 of the flags marks an encrypted entry.
    if (e.flags & 0x0001) {
        error = "encrypted entries are not supported";
        return false;
    }
    if (e.method != kMethodStored && e.method != kMethodDeflate && e.method != kMethodZstd) {
        error = "unsupported compression method " + std::to_string(e.method);
        return false;
    }
    // Stored data is copied as it is, so differing sizes contradict each other and can be refused
    // before anything is read.
    if (e.method == kMethodStored && e.compressed_size != e.uncompressed_size) {
        error = "stored entry sizes differ";
        return false;
    }
    std::uint64_t in_pos = 0;
    if (!locate_data(e, in_pos, error)) return false;
    // Cannot overflow, since locate_data has shown that the data ends at or before the directory.
    const std::uint64_t in_end = in_pos + e.compressed_size;

    std::vector<std::uint8_t> in_buf(kChunk);
    std::vector<std::uint8_t> out_buf(kChunk);
    std::uint64_t written = 0;
    // Called with a null buffer, zlib's crc32 returns the starting value for a new checksum.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // All three decoders pass their output through here, so the size limit, the checksum and the
    // sink's offset stay in step. An empty piece never reaches the sink, so an empty entry
    // succeeds without a call to it.
    auto emit = [&](const std::uint8_t* p, std::size_t n) {
        if (n == 0) return true;
        // written never exceeds the declared size, so the subtraction cannot wrap. The test stands
        // before the sink, which therefore never gets a byte too many.
        if (n > e.uncompressed_size - written) {
            error = "entry holds more data than its declared size";
            return false;
        }
        crc = ::crc32(crc, p, static_cast<uInt>(n));
        if (!sink(written, std::span<const std::uint8_t>(p, n))) {
            error = "write failed";
            return false;
        }
        written += n;
        return true;
    };
    // Gives the next piece of compressed data, and n = 0 with success at its end. An entry of
    // 150000 bytes comes as 65536, 65536 and 18928.
    auto read_chunk = [&](std::size_t& n) {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, in_end - in_pos));
        if (n && !read_at(in_pos, in_buf.data(), n)) {
            error = "cannot read entry data";
            return false;
        }
        in_pos += n;
        return true;
    };

    bool finished = false;
    if (e.method == kMethodStored) {
        while (in_pos < in_end) {
            std::size_t n = 0;
            if (!read_chunk(n) || !emit(in_buf.data(), n)) return false;
        }
        finished = true;
    } else if (e.method == kMethodDeflate) {
        z_stream zs{};
        // Negative window bits select raw deflate, because ZIP entries carry no zlib header or
        // trailer.
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
            error = "cannot start inflate";
            return false;
        }
        // Frees the inflate state on every way out, including the early returns. It is declared
        // only once inflateInit2 has succeeded.
        struct End { z_stream* z; ~End() { inflateEnd(z); } } end_guard{&zs};
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            // Input is given whenever the last chunk is used up; pending output is drained by
            // the calls that follow whether or not new input came with them.
            if (zs.avail_in == 0 && in_pos < in_end) {
                std::size_t n = 0;
                if (!read_chunk(n)) return false;
                zs.next_in = in_buf.data();
                zs.avail_in = static_cast<uInt>(n);
            }
            // The whole buffer is free again on each pass, because emit has already handed on what
            // the last call produced.
            zs.next_out = out_buf.data();
            zs.avail_out = static_cast<uInt>(out_buf.size());
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_BUF_ERROR) {
                // No progress was possible: more input is needed. With input left to give that
                // is no damage (a chunk can be used up just as the output fills).
                if (zs.avail_in == 0 && in_pos < in_end) continue;
                break;  // the data ends early
            }
            if (rc != Z_OK && rc != Z_STREAM_END) {
                error = "deflate data is damaged";
                return false;
            }
            if (!emit(out_buf.data(), out_buf.size() - zs.avail_out)) return false;
        }
        finished = rc == Z_STREAM_END;
    } else {
        ZSTD_DStream* zs = ZSTD_createDStream();
        if (!zs) {
            error = "cannot start zstd";
            return false;
        }
        struct End { ZSTD_DStream* z; ~End() { ZSTD_freeDStream(z); } } end_guard{zs};
        ZSTD_initDStream(zs);
        ZSTD_inBuffer in{in_buf.data(), 0, 0};
        // Starts as non-zero, so an entry without any compressed bytes counts as cut short and not
        // as a finished frame.
        std::size_t rc = 1;
        bool drained = true;
        while (true) {
            // New input waits until the old is used up and the last call left room in the output.
            // A full output buffer may mean that the decoder still holds data, which must be
            // fetched first.
            if (in.pos == in.size && drained) {
                std::size_t n = 0;
                if (!read_chunk(n)) return false;
                if (n == 0) {
                    // Input may end only where a frame is complete. Because the loop reads on
                    // after a finished frame, an entry made of several frames is decoded whole.
                    finished = rc == 0;
                    break;
                }
                in = ZSTD_inBuffer{in_buf.data(), n, 0};
            }
            ZSTD_outBuffer out{out_buf.data(), out_buf.size(), 0};
            rc = ZSTD_decompressStream(zs, &out, &in);
            if (ZSTD_isError(rc)) {
                error = "zstd data is damaged";
                return false;
            }
            // 0: the frame is decoded and flushed whole, even when its last bytes filled the
            // buffer exactly; another call would only start on a next frame's header.
            drained = out.pos < out.size || rc == 0;
            if (!emit(out_buf.data(), out.pos)) return false;
        }
    }
    if (!finished) {
        error = "compressed data ends early";
        return false;
    }
    // Too much data was already refused in emit, so only too little can be left to find here.
    if (written != e.uncompressed_size) {
        error = "entry holds less data than its declared size";
        return false;
    }
    // Compared last, because the checksum covers the whole uncompressed entry.
    if (crc != e.crc32) {
        error = "checksum mismatch";
        return false;
    }
    return true;
}

// Builds the path part by part from the text of the name alone, without looking at the disk. Under
// the folder out, "a/b.txt" gives out/a/b.txt, while "a/../b" and "a//b" give nullopt.
std::optional<std::filesystem::path> safe_entry_path(const std::filesystem::path& folder, std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    // A backslash separates folders on Windows, so one inside a part could split it again there.
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;
    std::filesystem::path result = folder;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
        // A trailing slash leaves an empty last part, so a folder entry such as "a/" is refused
        // too. Callers have to handle those entries before they ask for a path.
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string_view::npos) return std::nullopt;
        // The char8_t string makes the path take the bytes as UTF-8, where a plain char string
        // would be read in the platform's own narrow encoding.
        result /= std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(part.data()), part.size()));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return result;
}

}  // namespace tarvo::zip
