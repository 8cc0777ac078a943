/*
 * Times specialising a SPIR-V module against parsing it and merely copying its words, and
 * converting a framebuffer to console byte order against a plain copy. The module is written as
 * assembly text, assembled in memory and kept for the life of the process, so the three module
 * benchmarks work on the same words. Rates are reported in bytes, so each operation can be set
 * beside its copy.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include <spirv-tools/libspirv.hpp>

#include "qx64/gpu/framebuffer_transfer.hpp"
#include "qx64/gpu/spirv_optimizer.hpp"

namespace {

// A fragment module with `blocks` selections on specialisation constants in a row, each with an
// OpPhi in its merge block: the shape of an ubershader's switchable paths.
std::vector<uint32_t> selectionChain(int blocks) {
    std::string text = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %out
OpExecutionMode %main OriginUpperLeft
OpDecorate %out Location 0
OpDecorate %s0 SpecId 0
OpDecorate %s1 SpecId 1
%void = OpTypeVoid
%fn = OpTypeFunction %void
%bool = OpTypeBool
%uint = OpTypeInt 32 0
%float = OpTypeFloat 32
%ptr = OpTypePointer Output %float
%out = OpVariable %ptr Output
%s0 = OpSpecConstant %uint 0
%s1 = OpSpecConstant %uint 0
%u1 = OpConstant %uint 1
%f0 = OpConstant %float 0
%f1 = OpConstant %float 1
)";
    // Kept apart from the declarations because SPIR-V wants module-level constants ahead of the
    // first function, and the loop still adds one per block. The one-entry phi gives the start
    // value the name %v0, so block 1 reads its predecessor as later blocks do.
    std::string body = R"(%main = OpFunction %void None %fn
%b0 = OpLabel
OpBranch %m0
%m0 = OpLabel
%v0 = OpPhi %float %f0 %b0
)";
    // Each turn begins in the merge block the previous one left open and leaves its own open; the
    // OpReturn after the loop ends the last.
    for (int i = 1; i <= blocks; ++i) {
        const std::string n = std::to_string(i), p = std::to_string(i - 1);
        text += "%k" + n + " = OpConstant %uint " + n + "\n";
        // The true side of selection i runs when constant i % 2 holds all bits of i. With the
        // values BM_SpecialiseModule sets, i = 4 gives 0x5555 & 4 = 4 and adds 1, while i = 2
        // gives 0x5555 & 2 = 0 and subtracts 1.
        body += "%a" + n + " = OpBitwiseAnd %uint %s" + std::to_string(i % 2) + " %k" + n + "\n";
        body += "%c" + n + " = OpIEqual %bool %a" + n + " %k" + n + "\n";
        body += "OpSelectionMerge %m" + n + " None\nOpBranchConditional %c" + n + " %t" + n + " %e" + n + "\n";
        body += "%t" + n + " = OpLabel\n%x" + n + " = OpFAdd %float %v" + p + " %f1\nOpBranch %m" + n + "\n";
        body += "%e" + n + " = OpLabel\n%y" + n + " = OpFSub %float %v" + p + " %f1\nOpBranch %m" + n + "\n";
        body += "%m" + n + " = OpLabel\n%v" + n + " = OpPhi %float %x" + n + " %t" + n + " %y" + n + " %e" + n + "\n";
    }
    text += body + "OpStore %out %v" + std::to_string(blocks) + "\nOpReturn\nOpFunctionEnd\n";
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::vector<uint32_t> words;
    // A failed assembly yields an empty vector, not partial words.
    if (!tools.Assemble(text, &words)) words.clear();
    return words;
}

const std::vector<uint32_t> &module() {
    static const std::vector<uint32_t> words = selectionChain(400);
    return words;
}

void BM_SpecialiseModule(benchmark::State &state) {
    spirv::Shader shader;
    if (!shader.parse(module().data(), module().size() * 4)) {
        state.SkipWithError("the module does not parse");
        return;
    }
    const spirv::SpecConstant specs[] = {{0, {0x5555}}, {1, {0xAAAA}}};
    std::vector<uint8_t> output;
    for (auto _ : state) {
        spirv::Optimizer::run(shader, specs, 2, output, true);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(module().size() * 4));
}
BENCHMARK(BM_SpecialiseModule);

// Reference: copying the module's words into a reused buffer, the least any run does.
void BM_CopyModule(benchmark::State &state) {
    std::vector<uint8_t> output;
    for (auto _ : state) {
        output.resize(module().size() * 4);
        std::memcpy(output.data(), module().data(), output.size());
        // Together these make the copied bytes count as observed, so the compiler cannot drop the
        // memcpy.
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(module().size() * 4));
}
BENCHMARK(BM_CopyModule);

void BM_ParseModule(benchmark::State &state) {
    // One Shader takes every parse, which keeps its construction out of the time.
    spirv::Shader shader;
    for (auto _ : state) benchmark::DoNotOptimize(shader.parse(module().data(), module().size() * 4));
}
BENCHMARK(BM_ParseModule);

// A 320 x 240 16-bit framebuffer into console byte order, against a plain copy.
void BM_ConsoleBytesFromImage(benchmark::State &state) {
    std::vector<uint8_t> image(320 * 240 * 2, 0x5A), out(image.size());
    for (auto _ : state) {
        QX64::consoleBytesFromImage(image.data(), 0, out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_ConsoleBytesFromImage);

// The baseline for BM_ConsoleBytesFromImage: the same 153600 bytes, moved without reordering.
void BM_CopyFramebufferBytes(benchmark::State &state) {
    std::vector<uint8_t> image(320 * 240 * 2, 0x5A), out(image.size());
    for (auto _ : state) {
        std::memcpy(out.data(), image.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_CopyFramebufferBytes);

}  // namespace

BENCHMARK_MAIN();
