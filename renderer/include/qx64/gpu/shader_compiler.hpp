// The renderer's shader compiler: HLSL text to SPIR-V through the shaderc library (its HLSL front
// end). DXIL output and the linking of DXIL libraries do not exist on this platform; asking for
// them prints why and gives no result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "varne/render_types.hpp"

namespace QX64 {

// A compiled program: the bytes of a SPIR-V module.
using ShaderBlob = std::vector<uint8_t>;

class ShaderCompiler {
public:
    ShaderCompiler();
    ~ShaderCompiler();
    ShaderCompiler(const ShaderCompiler &) = delete;
    ShaderCompiler &operator=(const ShaderCompiler &) = delete;

    // Compiles `shaderText` for the stage of `targetProfile` ("vs_6_0", "ps_6_0", "cs_6_0",
    // "lib_6_3" ...). Leaves `result` untouched after printing a message when nothing can be
    // compiled (a compiler that failed to start, DXIL output); a format other than DXIL or SPIR-V
    // compiles nothing and reports nothing. A compile error raises std::runtime_error
    // "Shader compilation error: " followed by the compiler's diagnostics.
    void compile(const std::string &shaderText, const std::string &entryName, const std::string &targetProfile,
                 varne::RenderShaderFormat shaderFormat, std::optional<ShaderBlob> &result) const;

    // Linking DXIL libraries: not available here; prints so and leaves `result` untouched.
    void link(const std::string &entryName, const std::string &targetProfile, const ShaderBlob *libraries,
              const std::string *libraryNames, uint32_t libraryCount, std::optional<ShaderBlob> &result) const;

    // The compiler arguments for a profile and format, in order; empty for a format that compiles
    // nothing. The SPIR-V compile applies them as the matching shaderc options.
    static std::vector<std::string> arguments(const std::string &targetProfile, varne::RenderShaderFormat shaderFormat);

    bool isValid() const { return compiler != nullptr; }

private:
    void *compiler = nullptr;  // shaderc_compiler_t
};

}  // namespace QX64
