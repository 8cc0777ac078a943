/*
 * Turns a shader description into a hash and into HLSL source for a vertex and a pixel shader.
 * generate writes the description's values into both as constants, inside getRenderParams, and the
 * entry points pass them to RasterVS or RasterPS. Those two are only declared in the text, so
 * their bodies have to be supplied when the shaders are linked.
 */
#include "qx64/gpu/raster_shader_text.hpp"

#include <xxhash.h>

namespace QX64 {

// Hashes the raw bytes of the struct, so padding would count too: descriptions are sure to hash
// alike only when all their bytes match.
std::uint64_t shaderDescriptionHash(const ShaderDescription &description) {
    return XXH3_64bits(&description, sizeof(ShaderDescription));
}

// The field names written here must match the RenderParams struct in generate's preamble. A
// combineLow of 5 becomes "rp.ccL = 5U;".
std::string shaderDescriptionText(const ShaderDescription &d) {
    std::string s = "RenderParams rp;";
    s += "rp.omL = " + std::to_string(d.otherModeLow) + "U;";
    s += "rp.omH = " + std::to_string(d.otherModeHigh) + "U;";
    s += "rp.ccL = " + std::to_string(d.combineLow) + "U;";
    s += "rp.ccH = " + std::to_string(d.combineHigh) + "U;";
    s += "rp.flags = " + std::to_string(d.flags) + ";";
    return s;
}

RasterShaderText RasterShaderText::generate(const ShaderDescription &d) {
    static const char *const preamble =
        "uint select_uint(bool cond, uint val1, uint val2) {\n"
        "    return select(cond, val1, val2);\n"
        "}\n"
        "int select_int(bool cond, int val1, int val2) {\n"
        "    return select(cond, val1, val2);\n"
        "}\n"
        " typedef uint RenderFlags;\n"
        "    struct RenderParams {\n"
        "        uint ccL;\n"
        "        uint ccH;\n"
        "        uint omL;\n"
        "        uint omH;\n"
        "        RenderFlags flags;\n"
        "    };\n"
        "\n";
    // With this bit set, COLOR1 is left out of both stages. They test the same bool because the
    // vertex outputs have to match the pixel inputs.
    const bool noFlatColor = (d.flags & 8u) != 0;
    std::string common = preamble;
    common += "RenderParams getRenderParams() {" + shaderDescriptionText(d) + "; return rp; }";

    RasterShaderText text;
    text.vertexShader = common;
    text.vertexShader +=
        "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out float4, "
        "out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in float2 iUV : "
        "TEXCOORD,   in float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out float2 oUV : "
        "TEXCOORD,   out float4 oSmoothColor : COLOR0";
    // RasterVS still needs somewhere to write its flat colour, so it gets a local that goes
    // nowhere.
    text.vertexShader += noFlatColor ? ") { float4 oFlatColor;" : ", out float4 oFlatColor : COLOR1) {";
    text.vertexShader += "   RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, "
                         "oFlatColor);}";

    text.pixelShader = common;
    text.pixelShader +=
        "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out float4);"
        "[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD, "
        "in float4 vertexSmoothColor : COLOR0";
    if (!noFlatColor) {
        text.pixelShader += ", nointerpolation in float4 vertexFlatColor : COLOR1";
    }
    text.pixelShader += ", out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {";
    // RasterPS takes a flat colour in either case; here the smooth one stands in for it.
    if (noFlatColor) {
        text.pixelShader += "float4 vertexFlatColor = vertexSmoothColor;";
    }
    text.pixelShader +=
        "   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, "
        "vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   pixelColor = "
        "resultColor;   pixelAlpha = resultAlpha;}";
    return text;
}

}  // namespace QX64
