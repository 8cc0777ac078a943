// The most memory a PNG decode holds, against the total its use allows and against the image's
// RGBA8 size, for the file kind that once cost several times the total: a small 16-bit RGBA file
// of one colour that inflates to 800 MB of samples. And the time of an ordinary pack image.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/png_decode.hpp"
#include "tarvo/testing/png_chunks.hpp"

namespace {

constexpr std::uint64_t kPackTotal = 384ull << 20;

using tarvo::testing::add_chunk;
using tarvo::testing::put_u32_be;

// A width x height PNG of `depth`-bit RGBA whose rows repeat `pixel` (depth / 2 bytes), deflated
// row by row so that the raw image is never held; `trailing_zeros` zero bytes follow the rows in
// the same stream.
std::vector<std::uint8_t> plain_png(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                                    const std::uint8_t* pixel, std::uint64_t trailing_zeros = 0) {
    const std::size_t pixel_bytes = depth / 2;
    std::vector<std::uint8_t> row(1 + std::size_t(width) * pixel_bytes, 0);
    for (std::uint32_t x = 0; x < width; ++x) std::memcpy(&row[1 + x * pixel_bytes], pixel, pixel_bytes);
    tarvo::testing::DeflateStream stream;
    for (std::uint32_t y = 0; y < height; ++y) stream.feed(row.data(), row.size());
    stream.feed_zeros(trailing_zeros);
    const std::vector<std::uint8_t> idat = stream.finish();
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, header;
    put_u32_be(header, width);
    put_u32_be(header, height);
    header.insert(header.end(), {depth, 6, 0, 0, 0});
    add_chunk(png, "IHDR", header);
    add_chunk(png, "IDAT", idat);
    add_chunk(png, "IEND", {});
    return png;
}

void decode(benchmark::State& state, const std::vector<std::uint8_t>& png, bool refused = false) {
    tarvo::PngDecodeStats stats;
    for (auto _ : state) {
        tarvo::PngImage image;
        const std::string error = tarvo::decode_png_rgba8(png, {16384, kPackTotal}, image, &stats);
        if (error.empty() == refused) {
            state.SkipWithError(refused ? "decoded, not refused" : error.c_str());
            return;
        }
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.counters["file_bytes"] = static_cast<double>(png.size());
    state.counters["bytes_read"] = static_cast<double>(stats.bytes_read);
    state.counters["peak_bytes"] = static_cast<double>(stats.peak_bytes);
    state.counters["peak_per_total"] = static_cast<double>(stats.peak_bytes) / static_cast<double>(kPackTotal);
    state.counters["peak_per_rgba8"] = static_cast<double>(stats.peak_bytes) / static_cast<double>(stats.buffer_bytes);
}

// 10000 x 10000 16-bit RGBA, one colour: about 800 KB of file, 800 MB of samples, 400 MB of RGBA8.
void BM_Png16BitRgbaPeakUnderThePackTotal(benchmark::State& state) {
    static const std::uint8_t white16[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static const std::vector<std::uint8_t> png = plain_png(10000, 10000, 16, white16);
    decode(state, png);
}
BENCHMARK(BM_Png16BitRgbaPeakUnderThePackTotal)->Unit(benchmark::kMillisecond)->Iterations(1);

// An ordinary pack image: 1024 x 1024 8-bit RGBA.
void BM_Png8BitRgba1024(benchmark::State& state) {
    static const std::uint8_t colour[4] = {0x20, 0x80, 0xC0, 0xFF};
    static const std::vector<std::uint8_t> png = plain_png(1024, 1024, 8, colour);
    decode(state, png);
}
BENCHMARK(BM_Png8BitRgba1024)->Unit(benchmark::kMillisecond);

// A 16 x 16 image whose stream goes on with 1 GiB of deflated zeros after its rows (about 1 MB of
// file): refused once the rows are out, so its time is that of the image, not of the stream.
void BM_Png16x16ThenAGibibyteOfDeflatedZeros(benchmark::State& state) {
    static const std::uint8_t colour[4] = {0x20, 0x80, 0xC0, 0xFF};
    static const std::vector<std::uint8_t> png = plain_png(16, 16, 8, colour, 1ull << 30);
    decode(state, png, true);
}
BENCHMARK(BM_Png16x16ThenAGibibyteOfDeflatedZeros)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
