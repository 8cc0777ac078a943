/*
 * Compiles HLSL text to SPIR-V through shaderc. The options are first written as a list of
 * command-line style arguments, which compile then searches and translates into shaderc calls, so
 * an argument has no effect unless compile looks for it. Errors in the source or the profile
 * throw, while an unavailable compiler or an unsupported format returns with the result untouched.
 */
#include "qx64/gpu/shader_compiler.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <shaderc/shaderc.h>

namespace QX64 {

namespace {

bool contains(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

bool hasArgument(const std::vector<std::string> &args, const char *arg) {
    return std::find(args.begin(), args.end(), arg) != args.end();
}

// The stage of an HLSL target profile. Library profiles hold ray-tracing entry points, of which
// a single compile here makes the ray-generation stage.
std::optional<shaderc_shader_kind> stageOf(const std::string &profile) {
    // The stage is the text before the first underscore, so "ps_6_0" gives "ps". Without an
    // underscore the whole string is compared, and an unknown prefix yields nullopt, which compile
    // turns into an exception.
    const std::string prefix = profile.substr(0, profile.find('_'));
    if (prefix == "vs") return shaderc_vertex_shader;
    if (prefix == "ps") return shaderc_fragment_shader;
    if (prefix == "cs") return shaderc_compute_shader;
    if (prefix == "gs") return shaderc_geometry_shader;
    if (prefix == "hs") return shaderc_tess_control_shader;
    if (prefix == "ds") return shaderc_tess_evaluation_shader;
    if (prefix == "lib") return shaderc_raygen_shader;
    return std::nullopt;
}

// These deleters let unique_ptr release the C handles on all paths out of compile, including the
// throwing ones.
struct OptionsDeleter {
    void operator()(shaderc_compile_options *o) const { shaderc_compile_options_release(o); }
};
struct ResultDeleter {
    void operator()(shaderc_compilation_result *r) const { shaderc_result_release(r); }
};

}  // namespace

ShaderCompiler::ShaderCompiler() {
    compiler = shaderc_compiler_initialize();
    // Failure is not fatal at this point: the null handle is kept, and compile tests it on each
    // call.
    if (compiler == nullptr) std::fprintf(stderr, "shaderc_compiler_initialize failed.\n");
}

ShaderCompiler::~ShaderCompiler() {
    if (compiler != nullptr) shaderc_compiler_release(static_cast<shaderc_compiler_t>(compiler));
}

std::vector<std::string> ShaderCompiler::arguments(const std::string &targetProfile,
                                                   varne::RenderShaderFormat shaderFormat) {
    std::vector<std::string> args;
    switch (shaderFormat) {
    case varne::RenderShaderFormat::SPIRV:
        args = {"-Qstrip_debug", "-spirv", "-fvk-use-dx-layout"};
        // The match is anywhere in the profile, not just at its start, and "vs" is tried before
        // "lib". A profile such as "lib_6_3" gets the two ray-tracing arguments, and "cs_6_0" gets
        // just the common three.
        if (targetProfile.size() >= 2 && contains(targetProfile, "vs")) {
            args.emplace_back("-fvk-invert-y");
        } else if (targetProfile.size() >= 3 && contains(targetProfile, "lib")) {
            args.emplace_back("-fspv-target-env=vulkan1.1spirv1.4");
            args.emplace_back("-fspv-extension=SPV_KHR_ray_tracing");
        }
        break;
    case varne::RenderShaderFormat::DXIL:
        args = {"-Qstrip_debug", "-Qstrip_reflect"};
        break;
    default:
        break;
    }
    return args;
}

// The result is assigned only after a successful compilation, so a caller must check it even when
// nothing was thrown.
void ShaderCompiler::compile(const std::string &shaderText, const std::string &entryName,
                             const std::string &targetProfile, varne::RenderShaderFormat shaderFormat,
                             std::optional<ShaderBlob> &result) const {
    if (shaderFormat == varne::RenderShaderFormat::DXIL) {
        std::fprintf(stderr, "DXIL output is not available on this platform.\n");
        return;
    }
    if (shaderFormat != varne::RenderShaderFormat::SPIRV) return;
    if (compiler == nullptr) {
        std::fprintf(stderr, "The shader compiler is not available.\n");
        return;
    }
    const auto stage = stageOf(targetProfile);
    if (!stage) throw std::runtime_error("Shader compilation error: unknown target profile " + targetProfile);

    const std::vector<std::string> args = arguments(targetProfile, shaderFormat);
    std::unique_ptr<shaderc_compile_options, OptionsDeleter> options(shaderc_compile_options_initialize());
    if (!options) {
        std::fprintf(stderr, "shaderc_compile_options_initialize failed.\n");
        return;
    }
    shaderc_compile_options_set_source_language(options.get(), shaderc_source_language_hlsl);
    // No debug information ("-Qstrip_debug") is shaderc's default.
    shaderc_compile_options_set_hlsl_offsets(options.get(), hasArgument(args, "-fvk-use-dx-layout"));
    // Vulkan's clip space has Y pointing the other way from HLSL's convention, so vertex shaders
    // get their output Y negated.
    shaderc_compile_options_set_invert_y(options.get(), hasArgument(args, "-fvk-invert-y"));
    // Ray-tracing SPIR-V needs version 1.4, which goes beyond the default of Vulkan 1.1, so both
    // targets are set explicitly. Other stages stay at Vulkan 1.0 for the widest device support.
    if (hasArgument(args, "-fspv-target-env=vulkan1.1spirv1.4")) {
        shaderc_compile_options_set_target_env(options.get(), shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_1);
        shaderc_compile_options_set_target_spirv(options.get(), shaderc_spirv_version_1_4);
    } else {
        shaderc_compile_options_set_target_env(options.get(), shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_0);
    }

    // shaderc's diagnostics are parsed per source name, so the text gets one.
    std::unique_ptr<shaderc_compilation_result, ResultDeleter> compiled(
        shaderc_compile_into_spv(static_cast<shaderc_compiler_t>(compiler), shaderText.data(), shaderText.size(),
                                 *stage, "shader.hlsl", entryName.c_str(), options.get()));
    // A null result carries no status or message to read, so it is told apart from a compilation
    // that ran and failed.
    if (!compiled) throw std::runtime_error("Failed to get shader compiler error");
    if (shaderc_result_get_compilation_status(compiled.get()) != shaderc_compilation_status_success) {
        const char *message = shaderc_result_get_error_message(compiled.get());
        throw std::runtime_error(std::string("Shader compilation error: ") + (message != nullptr ? message : ""));
    }
    // These bytes belong to the compilation result and vanish when it is released at the end of
    // this function, so the blob must be filled before then. The length is in bytes, not in 32-bit
    // words.
    const auto *bytes = reinterpret_cast<const uint8_t *>(shaderc_result_get_bytes(compiled.get()));
    result.emplace(bytes, bytes + shaderc_result_get_length(compiled.get()));
}

void ShaderCompiler::link(const std::string &, const std::string &, const ShaderBlob *, const std::string *, uint32_t,
                          std::optional<ShaderBlob> &) const {
    // The output argument is left untouched, so a caller sees no linked library.
    std::fprintf(stderr, "Linking DXIL libraries is not available on this platform.\n");
}

}  // namespace QX64
