/*
 * Builds the multisampling record for a sample count, filling in fixed sample positions where the
 * device supports them.
 */
#include "qx64/app/multisampling.hpp"

#include <cstddef>

namespace QX64 {

namespace {

struct Position {
    std::int8_t x, y;
};
// The standard 2, 4 and 8 sample patterns in the record's unit: sixteenths of a pixel from its
// centre.
constexpr Position Two[] = {{-4, -4}, {4, 4}};
// In this unit {-2, -6} is an offset of -0.125 and -0.375 pixel.
constexpr Position Four[] = {{-2, -6}, {6, -2}, {-6, 2}, {2, 6}};
constexpr Position Eight[] = {{1, -3}, {-1, 3}, {5, 1}, {-3, -5}, {-5, 5}, {-7, -1}, {3, 7}, {7, -7}};

template <std::size_t N>
void place(varne::RenderMultisampling& record, const Position (&positions)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        record.sampleLocations[i].x = positions[i].x;
        record.sampleLocations[i].y = positions[i].y;
    }
}

}  // namespace

varne::RenderMultisampling multisamplingFromSampleCount(std::uint32_t sampleCount, bool sampleLocationsSupported) {
    varne::RenderMultisampling record;
    // Without sample locations the requested count is dropped too: the caller gets the default
    // record.
    if (!sampleLocationsSupported) return record;
    record.sampleCount = sampleCount;
    // Counts 0 and 1 are kept but take no positions.
    if (sampleCount < 2) return record;
    record.sampleLocationsEnabled = true;
    switch (sampleCount) {
    case 2: place(record, Two); break;
    case 4: place(record, Four); break;
    case 8: place(record, Eight); break;
    default: break;
    }
    return record;
}

}  // namespace QX64
