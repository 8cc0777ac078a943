#pragma once
// The pieces of a hand-made PNG file: big-endian words and chunks with their CRC.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo::testing {

inline void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Appends the chunk: its length, its type and data, and the CRC of the type and data.
inline void add_chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    put_u32_be(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put_u32_be(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A zlib stream (level 9) made piece by piece, so that image data far larger than memory (rows,
// then gigabytes of zeros) is never held raw.
class DeflateStream {
public:
    DeflateStream() { deflateInit(&zs_, 9); }
    ~DeflateStream() { deflateEnd(&zs_); }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;

    void feed(const std::uint8_t* data, std::size_t size, int flush = Z_NO_FLUSH) {
        zs_.next_in = const_cast<Bytef*>(data);
        zs_.avail_in = static_cast<uInt>(size);
        int status = Z_OK;
        do {
            zs_.next_out = buffer_.data();
            zs_.avail_out = static_cast<uInt>(buffer_.size());
            status = deflate(&zs_, flush);
            out_.insert(out_.end(), buffer_.data(), buffer_.data() + (buffer_.size() - zs_.avail_out));
        } while (zs_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }
    void feed_zeros(std::uint64_t count) {
        const std::vector<std::uint8_t> block(1 << 20, 0);
        for (std::uint64_t left = count; left > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            feed(block.data(), n);
            left -= n;
        }
    }
    // Ends the stream and hands over all of it.
    std::vector<std::uint8_t> finish() {
        feed(nullptr, 0, Z_FINISH);
        return std::move(out_);
    }

private:
    z_stream zs_{};
    std::vector<std::uint8_t> out_, buffer_ = std::vector<std::uint8_t>(1 << 16);
};

}  // namespace tarvo::testing
