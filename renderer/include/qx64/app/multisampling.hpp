#pragma once
// The multisampling record of a sample count, as set-up and multisampling changes hand it to the
// shader library, the raster shader cache and the render-target manager.

#include <cstdint>

#include "varne/render_types.hpp"

namespace QX64 {

// Without programmable sample positions the record is single-sampled whatever was asked for;
// with them, counts of 2 or more enable the positions, and 2, 4 and 8 get the standard patterns
// (other counts keep zeros).
varne::RenderMultisampling multisamplingFromSampleCount(std::uint32_t sampleCount, bool sampleLocationsSupported);

}  // namespace QX64
