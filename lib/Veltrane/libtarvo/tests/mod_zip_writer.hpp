/*
 * Lays out a complete zip image in memory and records where its headers landed, so a test can
 * overwrite a single field and see how a reader reacts. build_zip makes two passes: the first
 * appends each local header with the data from compress_entry and notes checksum, sizes and
 * offset, and the second writes the central directory from those notes, followed by the end
 * records. The put functions append little-endian values, while the set functions overwrite them
 * in place. The recorded offsets hold only as long as nothing is inserted into or removed from the
 * bytes before them.
 */
#pragma once
// A tiny zip writer for tests: entries stored, deflated or zstd-compressed, optionally with
// Zip64 records, written to bytes that tests may damage before saving them.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>
#include <zstd.h>

namespace tarvo::testing {

struct ZipFile {
    std::string name;
    std::vector<std::uint8_t> data;
    std::uint16_t method = 8;  // 0 stored, 8 deflate, 93 zstd
    // data must still hold the matching plain bytes, because the checksum and the declared size
    // are taken from it.
    std::vector<std::uint8_t> compressed{};  // when not empty: the entry's bytes as written, already compressed
};

inline std::vector<std::uint8_t> to_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Both offset vectors follow the order of the files passed in, so index i means the same entry in
// each.
struct ZipLayout {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> local_offsets;    // where each local header starts
    std::vector<std::size_t> central_offsets;  // where each central header starts
    // The classic end record, also in a Zip64 archive, where the Zip64 end record and locator take
    // the 76 bytes before it.
    std::size_t eocd_offset = 0;
};

// Keeps the low 16 bits and drops the rest; 0x0102 is appended as 02 01.
inline void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void put64(std::vector<std::uint8_t>& b, std::uint64_t v) {
    put32(b, static_cast<std::uint32_t>(v));
    put32(b, static_cast<std::uint32_t>(v >> 32));
}
inline void set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    // at() throws when the position is out of range, so a wrong offset in a test fails at once
    // instead of corrupting memory.
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void set16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

inline std::vector<std::uint8_t> compress_entry(const ZipFile& f) {
    // Comes before the method is looked at, so ready-made bytes can be labelled with any method.
    if (!f.compressed.empty()) return f.compressed;
    if (f.method == 0) return f.data;
    if (f.method == 93) {
        std::vector<std::uint8_t> out(ZSTD_compressBound(f.data.size()));
        const std::size_t n = ZSTD_compress(out.data(), out.size(), f.data.data(), f.data.size(), 3);
        out.resize(n);
        return out;
    }
    z_stream zs{};
    // Negative window bits give raw deflate with no zlib header or trailer, which is the form zip
    // entries use.
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, so the single deflate call with Z_FINISH can complete the stream
    // without a loop.
    std::vector<std::uint8_t> out(deflateBound(&zs, f.data.size()) + 16);
    zs.next_in = const_cast<Bytef*>(f.data.data());
    zs.avail_in = static_cast<uInt>(f.data.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    // Read before deflateEnd, while the stream state is still valid.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Builds an archive. With `zip64` every size and offset goes through Zip64 records.
inline ZipLayout build_zip(const std::vector<ZipFile>& files, bool zip64 = false, const std::string& comment = {}) {
    ZipLayout z;
    std::vector<std::uint8_t>& b = z.bytes;
    struct Info {
        std::uint32_t crc;
        std::uint64_t csize, usize, offset;
    };
    std::vector<Info> infos;
    for (const ZipFile& f : files) {
        const auto data = compress_entry(f);
        // The checksum covers the plain data, not the compressed bytes. The offset is b.size()
        // before anything of this entry is appended, so it points at the local header.
        Info info{static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), f.data.data(), static_cast<uInt>(f.data.size()))),
                  data.size(), f.data.size(), b.size()};
        z.local_offsets.push_back(b.size());
        put32(b, 0x04034b50);
        put16(b, zip64 ? 45 : 20);
        put16(b, 0);
        put16(b, f.method);
        put16(b, 0);
        put16(b, 0);
        put32(b, info.crc);
        // 0xFFFFFFFF tells a reader to take the real value from the Zip64 extra field.
        put32(b, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.csize));
        put32(b, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.usize));
        put16(b, static_cast<std::uint32_t>(f.name.size()));
        // 20 is the 4-byte id and length plus two 8-byte sizes; the central header's 28 has the
        // 8-byte offset as well.
        put16(b, zip64 ? 20 : 0);
        b.insert(b.end(), f.name.begin(), f.name.end());
        if (zip64) {
            put16(b, 1);
            put16(b, 16);
            // The extra field has the uncompressed size first, the reverse of the order in the
            // header above.
            put64(b, info.usize);
            put64(b, info.csize);
        }
        b.insert(b.end(), data.begin(), data.end());
        infos.push_back(info);
    }
    const std::size_t cd_start = b.size();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const ZipFile& f = files[i];
        const Info& info = infos[i];
        z.central_offsets.push_back(b.size());
        put32(b, 0x02014b50);
        put16(b, zip64 ? 45 : 20);
        put16(b, zip64 ? 45 : 20);
        put16(b, 0);
        put16(b, f.method);
        put16(b, 0);
        put16(b, 0);
        put32(b, info.crc);
        put32(b, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.csize));
        put32(b, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.usize));
        put16(b, static_cast<std::uint32_t>(f.name.size()));
        put16(b, zip64 ? 28 : 0);
        put16(b, 0);
        put16(b, 0);
        put16(b, 0);
        put32(b, 0);
        put32(b, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.offset));
        b.insert(b.end(), f.name.begin(), f.name.end());
        if (zip64) {
            put16(b, 1);
            put16(b, 24);
            put64(b, info.usize);
            put64(b, info.csize);
            put64(b, info.offset);
        }
    }
    const std::size_t cd_size = b.size() - cd_start;
    if (zip64) {
        const std::size_t z64 = b.size();
        put32(b, 0x06064b50);
        // The size field leaves out itself and the signature, 12 bytes together, so the whole
        // record is 56 bytes long.
        put64(b, 44);
        put16(b, 45);
        put16(b, 45);
        put32(b, 0);
        put32(b, 0);
        put64(b, files.size());
        put64(b, files.size());
        put64(b, cd_size);
        put64(b, cd_start);
        put32(b, 0x07064b50);
        put32(b, 0);
        // The locator points back to the start of the Zip64 end record, which a reader cannot find
        // from the classic record alone.
        put64(b, z64);
        put32(b, 1);
    }
    // Taken after the Zip64 records, so it marks the classic end record in both forms.
    z.eocd_offset = b.size();
    put32(b, 0x06054b50);
    put16(b, 0);
    put16(b, 0);
    put16(b, zip64 ? 0xFFFF : static_cast<std::uint32_t>(files.size()));
    put16(b, zip64 ? 0xFFFF : static_cast<std::uint32_t>(files.size()));
    put32(b, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(cd_size));
    put32(b, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(cd_start));
    // Must match the bytes that follow exactly, since a reader can use it to check that the end
    // record really closes the file.
    put16(b, static_cast<std::uint32_t>(comment.size()));
    b.insert(b.end(), comment.begin(), comment.end());
    return z;
}

inline void write_zip(const std::filesystem::path& path, const std::vector<ZipFile>& files, bool zip64 = false) {
    const auto z = build_zip(files, zip64);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(z.bytes.data()), static_cast<std::streamsize>(z.bytes.size()));
}

}  // namespace tarvo::testing
