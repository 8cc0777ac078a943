/*
 * Checks the shader compiler from argument selection up to finished modules. One table pins the
 * exact argument list for a profile and an output format, and later cases compile small embedded
 * HLSL programs to SPIR-V that a validator then reads. Results come back through an optional
 * passed by reference: it is filled on success and stays empty when the source raises an error or
 * the format gives no output. The last case shares one compiler object between threads and expects
 * identical results.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qx64/gpu/shader_compiler.hpp"
#include "spirv_test_support.hpp"

namespace {

using QX64::ShaderBlob;
using QX64::ShaderCompiler;
using varne::RenderShaderFormat;

TEST(ShaderCompiler, ArgumentsFollowProfileAndFormat) {
    using Args = std::vector<std::string>;
    struct Case {
        const char *profile;
        RenderShaderFormat format;
        Args args;
    };
    // Whole vectors are compared, so the order of arguments counts as well as their presence. The
    // "libvs" row settles a name that fits both kinds: it gets the vertex flip and none of the ray
    // tracing arguments that "lib_6_3" gets. A format that is neither DXIL nor SPIRV yields an
    // empty list, without even the strip argument.
    const std::vector<Case> cases = {
        {"lib_6_3", RenderShaderFormat::DXIL, {"-Qstrip_debug", "-Qstrip_reflect"}},
        {"vs_6_0", RenderShaderFormat::SPIRV, {"-Qstrip_debug", "-spirv", "-fvk-use-dx-layout", "-fvk-invert-y"}},
        {"libvs", RenderShaderFormat::SPIRV, {"-Qstrip_debug", "-spirv", "-fvk-use-dx-layout", "-fvk-invert-y"}},
        {"lib_6_3", RenderShaderFormat::SPIRV,
         {"-Qstrip_debug", "-spirv", "-fvk-use-dx-layout", "-fspv-target-env=vulkan1.1spirv1.4",
          "-fspv-extension=SPV_KHR_ray_tracing"}},
        {"ps_6_0", RenderShaderFormat::SPIRV, {"-Qstrip_debug", "-spirv", "-fvk-use-dx-layout"}},
        {"cs_6_0", RenderShaderFormat::SPIRV, {"-Qstrip_debug", "-spirv", "-fvk-use-dx-layout"}},
        {"ps_6_0", RenderShaderFormat::UNKNOWN, {}},
        {"ps_6_0", RenderShaderFormat(3), {}},
    };
    for (const Case &c : cases) EXPECT_EQ(ShaderCompiler::arguments(c.profile, c.format), c.args) << c.profile;
}

const char *const PixelShader = R"(
cbuffer Params : register(b0) { float4 tint; };
Texture2D<float4> image : register(t1);
SamplerState linearSampler : register(s2);
float4 PSMain(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target {
    return image.Sample(linearSampler, uv) * tint;
}
)";

// Vertex ids 0, 1 and 2 give uv (0,0), (2,0) and (0,2), so the positions are (-1,-1), (3,-1) and
// (-1,3): one triangle that covers the whole clip square without a vertex buffer.
const char *const VertexShader = R"(
float4 VSMain(uint id : SV_VertexID) : SV_Position {
    float2 uv = float2((id << 1) & 2, id & 2);
    return float4(uv * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char *const ComputeShader = R"(
RWStructuredBuffer<uint> counter : register(u0);
[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) { InterlockedAdd(counter[0], id.x); }
)";

TEST(ShaderCompiler, CompilesHlslToValidSpirv) {
    ShaderCompiler compiler;
    ASSERT_TRUE(compiler.isValid());
    struct Case {
        const char *text;
        const char *entry;
        const char *profile;
    };
    for (const Case &c : {Case{PixelShader, "PSMain", "ps_6_0"}, Case{VertexShader, "VSMain", "vs_6_0"},
                          Case{ComputeShader, "CSMain", "cs_6_0"}}) {
        std::optional<ShaderBlob> result;
        compiler.compile(c.text, c.entry, c.profile, RenderShaderFormat::SPIRV, result);
        ASSERT_TRUE(result.has_value()) << c.profile;
        // SPIR-V is a stream of 32-bit words, so the byte count has to divide by four before the
        // blob is viewed as words and its first word is read.
        ASSERT_EQ(result->size() % 4, 0u);
        const auto words = QX64::testing::toWords(*result);
        // This is the SPIR-V magic number. A module in the opposite byte order would show
        // 0x03022307 here.
        EXPECT_EQ(words[0], 0x07230203u);
        EXPECT_EQ(QX64::testing::validate(words.data(), words.size()), "") << c.profile;
    }
}

TEST(ShaderCompiler, SyntaxErrorRaisesTheDiagnostics) {
    ShaderCompiler compiler;
    std::optional<ShaderBlob> result;
    try {
        compiler.compile("float4 PSMain( : SV_Target { return 1; }", "PSMain", "ps_6_0", RenderShaderFormat::SPIRV,
                         result);
        FAIL() << "no error raised";
    } catch (const std::runtime_error &e) {
        const std::string message = e.what();
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the message begins with this prefix. The size check below then proves that some
        // diagnostic text follows it.
        EXPECT_EQ(message.rfind("Shader compilation error: ", 0), 0u) << message;
        EXPECT_GT(message.size(), std::string("Shader compilation error: ").size());
    }
    EXPECT_FALSE(result.has_value());
}

TEST(ShaderCompiler, UnavailableOutputsGiveNoResult) {
    ShaderCompiler compiler;
    struct Case {
        RenderShaderFormat format;
        std::string message;
    };
    // Only the DXIL request prints a message. The other two formats must return silently, which
    // the empty expected text checks.
    for (const Case &c : {Case{RenderShaderFormat::DXIL, "DXIL output is not available on this platform.\n"},
                          Case{RenderShaderFormat::UNKNOWN, ""}, Case{RenderShaderFormat(3), ""}}) {
        std::optional<ShaderBlob> result;
        ::testing::internal::CaptureStderr();
        compiler.compile(PixelShader, "PSMain", "ps_6_0", c.format, result);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
        EXPECT_FALSE(result.has_value());
    }

    std::optional<ShaderBlob> linked;
    const ShaderBlob library = {1, 2, 3, 4};
    const std::string name = "library";
    ::testing::internal::CaptureStderr();
    // Linking is expected to report through stderr and return with the result empty, not to throw
    // as a syntax error does.
    compiler.link("main", "ps_6_3", &library, &name, 1, linked);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Linking DXIL libraries is not available on this platform.\n");
    EXPECT_FALSE(linked.has_value());
}

TEST(ShaderCompiler, SharedByCompileThreads) {
    ShaderCompiler compiler;
    std::optional<ShaderBlob> reference;
    compiler.compile(PixelShader, "PSMain", "ps_6_0", RenderShaderFormat::SPIRV, reference);
    ASSERT_TRUE(reference.has_value());
    std::vector<std::optional<ShaderBlob>> results(4);
    std::vector<std::thread> threads;
    // The vector already has its final size, so each reference stays valid while the threads run,
    // and each thread writes a different element.
    for (auto &r : results) {
        threads.emplace_back([&] { compiler.compile(PixelShader, "PSMain", "ps_6_0", RenderShaderFormat::SPIRV, r); });
    }
    // Every thread must finish before the results are compared, and a joinable thread that is
    // destroyed would end the program.
    for (auto &t : threads) t.join();
    for (const auto &r : results) EXPECT_EQ(r, reference);
}

}  // namespace
