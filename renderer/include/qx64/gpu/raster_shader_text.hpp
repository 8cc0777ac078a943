#pragma once
// The hash that keys raster shaders by description, and the wrapper source text that fixes a
// description's five words as constants around the ubershader entry functions.

#include <cstdint>
#include <string>

#include "qx64/interpreter/frame_flush.hpp"

namespace QX64 {

// XXH3-64 of the description's 20 bytes, seed 0.
std::uint64_t shaderDescriptionHash(const ShaderDescription &description);

// Statements that fill a `RenderParams` value named `rp` (order omL, omH, ccL, ccH, flags).
std::string shaderDescriptionText(const ShaderDescription &description);

struct RasterShaderText {
    std::string vertexShader;
    std::string pixelShader;
    static RasterShaderText generate(const ShaderDescription &description);
};

}  // namespace QX64
