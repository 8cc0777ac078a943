// One MIPS program run three ways in the same run: translated by the live translator, under
// qemu's MIPS user mode, and the same C built natively at -O2. Prints the ratios at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "jit_harness.hpp"
#include "n64tarvo/decoder.hpp"
#include "tarvo/platform/dialogs.hpp"

extern "C" {
unsigned kernel_mulrem(unsigned* out, unsigned n, unsigned seed);
int kernel_addbranch(const int* a, unsigned n);
unsigned kernel_mulmod(unsigned* out, unsigned n, unsigned seed);
void fill_table(int* t);
}

namespace {

constexpr unsigned count = 4096;  // loop trips per kernel call
// Each buffer holds 256 words, 0x400 bytes, because the kernels mask their index with 255. The
// output thus ends at 0x80010400, well before the table, and both lie below the stack top and the
// code address used further down.
constexpr std::uint32_t out_vram = 0x80010000;
constexpr std::uint32_t table_vram = 0x80020000;

// The values serve as benchmark arguments, as indexes into kernel_names and as the first argument
// of the qemu program, so they must stay in step with the choice made in qemu_main.
enum Kernel { MulRem = 0, AddBranch = 1, MulMod = 2 };
const char* const kernel_names[] = {"kernel_mulrem", "kernel_addbranch", "kernel_mulmod"};

// Add/branch uses neither out nor seed. Its signed sum is cast to unsigned so that all three
// kernels can be compared bit for bit with the other builds.
unsigned run_native(int kernel, unsigned* out, const int* table, unsigned seed) {
    switch (kernel) {
        case MulRem: return kernel_mulrem(out, count, seed);
        case AddBranch: return static_cast<unsigned>(kernel_addbranch(table, count));
        default: return kernel_mulmod(out, count, seed);
    }
}

// Seconds per kernel call, by kernel and row, for the closing table: the best of the runs
// (--benchmark_repetitions), the one least disturbed by other work on the machine.
std::map<std::pair<int, std::string>, double> seconds_per_call;

void record(benchmark::State& state, int kernel, const std::string& row, double seconds, std::int64_t calls) {
    // A run without calls leaves no row, which also avoids a division by zero. The first run of a
    // row inserts its time and later ones can only lower it: 12 us and then 10 us leaves 10 us.
    if (calls > 0) {
        const double per_call = seconds / static_cast<double>(calls);
        auto [it, inserted] = seconds_per_call.try_emplace({kernel, row}, per_call);
        if (!inserted) it->second = std::min(it->second, per_call);
    }
    state.SetItemsProcessed(calls * count);
}

// The reference value for the other two builds. The kernels only write to out, so what an earlier
// call left there cannot change the result, and the table is refilled with the same contents each
// time.
unsigned native_result(int kernel, unsigned seed) {
    static unsigned out[256];
    static int table[256];
    fill_table(table);
    return run_native(kernel, out, table, seed);
}

void BM_Native(benchmark::State& state) {
    const int kernel = static_cast<int>(state.range(0));
    static unsigned out[256];
    static int table[256];
    fill_table(table);
    unsigned seed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The seed changes with each iteration, so the multiplying kernels get new input every
        // time. DoNotOptimize keeps the compiler from dropping a call whose result is otherwise
        // unused.
        unsigned r = run_native(kernel, out, table, seed++);
        benchmark::DoNotOptimize(r);
    }
    record(state, kernel, "native",
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), state.iterations());
}
BENCHMARK(BM_Native)->Arg(MulRem)->Arg(AddBranch)->Arg(MulMod);

#ifdef TARVO_MIPS_CONSOLE_BIN

// The console build of the kernels as a translation context: the code image and its symbols.
struct ConsoleProgram {
    jit_test::Program program;
    std::map<std::string, std::size_t> index_by_name;
    std::string error;
};

// Reports failure through a non-empty error, in which case the program may be only partly filled,
// so callers must test error before using it.
ConsoleProgram load_console_program() {
    ConsoleProgram cp;
    std::ifstream bin(TARVO_MIPS_CONSOLE_BIN, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as zero bytes, so this test covers a missing image as
    // well.
    if (bytes.empty() || bytes.size() % 4 != 0) {
        cp.error = "the MIPS code image is missing or not whole words";
        return cp;
    }
    // "address size T name" lines of the functions, in address order.
    std::ifstream syms(TARVO_MIPS_CONSOLE_SYMS);
    // The map sorts the functions by address whatever the order of the lines, which the layout
    // check below relies on. If two symbols share an address, the later line wins.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::string>> functions;
    for (std::string line; std::getline(syms, line);) {
        std::istringstream in(line);
        std::string address, size, type, name;
        // Local functions (t) are kept along with global ones (T), since leaving one out would
        // open a gap in the sequence of functions.
        if (!(in >> address >> size >> type >> name) || (type != "T" && type != "t")) continue;
        const auto vram = static_cast<std::uint32_t>(std::stoull(address, nullptr, 16));
        functions[vram] = {static_cast<std::uint32_t>(std::stoull(size, nullptr, 16)), name};
    }
    cp.program.base = 0x80100000;
    for (const auto& [vram, entry] : functions) {
        const auto& [size, name] = entry;
        // Every function must start exactly where the program places its next index, because a
        // function is later run by that index. The last test keeps the word reads below inside the
        // image.
        if (vram != cp.program.function_vram(cp.program.functions.size()) || size % 4 != 0 ||
            vram - cp.program.base + size > bytes.size()) {
            cp.error = "the MIPS functions are not laid out one after another from the code address";
            return cp;
        }
        std::vector<std::uint32_t> words;
        // Joins the bytes in big-endian order whatever the host's own order: 27 BD FF E0 becomes
        // 0x27BDFFE0.
        for (std::uint32_t at = vram - cp.program.base; at < vram - cp.program.base + size; at += 4)
            words.push_back((std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                            (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3]);
        // The size before the push is the index this function is about to get.
        cp.index_by_name[name] = cp.program.functions.size();
        cp.program.functions.push_back(std::move(words));
    }
    for (const char* name : kernel_names)
        if (!cp.index_by_name.contains(name)) cp.error = std::string("the MIPS build has no ") + name;
    return cp;
}

void BM_Translated(benchmark::State& state) {
    const int kernel = static_cast<int>(state.range(0));
    const bool allocate = state.range(1) != 0;
    N64Tarvo::configure_decoder();
    const ConsoleProgram cp = load_console_program();
    if (!cp.error.empty()) {
        state.SkipWithError(cp.error.c_str());
        return;
    }
    auto inputs = jit_test::test_inputs();
    inputs.allocate_registers = allocate;
    jit_test::Jit jit(cp.program, inputs);
    if (!jit.ok()) {
        state.SkipWithError("the live translator could not translate the MIPS build");
        return;
    }
    const std::size_t index = cp.index_by_name.at(kernel_names[kernel]);
    auto ram = std::make_unique<jit_test::TestRam>();
    int table[256];
    fill_table(table);
    // The table is written word by word through the RAM accessor, because translated code reads it
    // at its console address and not from the host array.
    for (unsigned i = 0; i < 256; ++i) ram->w32(table_vram + 4 * i, static_cast<std::uint32_t>(table[i]));
    auto ctx = jit_test::fresh_context();
    auto call = [&](unsigned seed) {
        // Arguments follow the MIPS calling convention: $4 to $6 hold the first three, $29 the
        // stack pointer, and $2 returns the result. Going through int32_t sign-extends an address
        // when it widens to 64 bits, so 0x80010000 becomes 0xFFFFFFFF80010000.
        ctx.r[4] = static_cast<std::int32_t>(kernel == AddBranch ? table_vram : out_vram);
        ctx.r[5] = count;
        ctx.r[6] = seed;
        // Set again before each call, so every call starts from the same stack top. The stack
        // grows down from here, away from the code at 0x80100000.
        ctx.r[29] = static_cast<std::int32_t>(0x800F0000u);
        jit.run(index, *ram, ctx);
        return static_cast<unsigned>(ctx.r[2]);
    };
    // One checked call before the clock starts, so a wrong translation yields no timing at all.
    if (call(7) != native_result(kernel, 7)) {
        state.SkipWithError("the translated code and the native build disagree");
        return;
    }
    unsigned seed = 0;
    const auto start = std::chrono::steady_clock::now();
    // Seeds start from 0 as in BM_Native, so both rows work through the same sequence of inputs.
    for (auto _ : state) benchmark::DoNotOptimize(call(seed++));
    // The row names are the keys print_ratios looks up; a changed name here would make its row
    // count as skipped there.
    record(state, kernel, allocate ? "translated" : "translated, no register allocation",
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), state.iterations());
}
BENCHMARK(BM_Translated)
    ->Args({MulRem, 1})->Args({AddBranch, 1})->Args({MulMod, 1})
    ->Args({MulRem, 0})->Args({AddBranch, 0})->Args({MulMod, 0});

#ifdef TARVO_QEMU_MIPS
// Runs the qemu build for `reps` kernel calls; returns the wall time and the printed result.
bool run_qemu(int kernel, unsigned reps, double& seconds, std::string& result) {
    const auto start = std::chrono::steady_clock::now();
    const tarvo::platform::ProcessResult run = tarvo::platform::run_program(
        TARVO_QEMU_MIPS, {TARVO_MIPS_QEMU_PROGRAM, std::to_string(kernel), std::to_string(reps)}, true);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result = run.standard_output;
    while (!result.empty() && result.back() == '\n') result.pop_back();
    // A non-zero exit status counts as failure too, such as the 2 that qemu_main returns when
    // arguments are missing.
    return run.started && run.exit_status == 0;
}

// Each iteration runs the program for `reps` calls and once for none; the difference is the
// kernels' share, without qemu's start-up and translation.
void BM_Qemu(benchmark::State& state) {
    const int kernel = static_cast<int>(state.range(0));
    constexpr unsigned reps = 4000;
    double total = 0;
    for (auto _ : state) {
        double with = 0, without = 0;
        std::string result, ignored;
        if (!run_qemu(kernel, reps, with, result) || !run_qemu(kernel, 0, without, ignored)) {
            state.SkipWithError("qemu-mips did not run the MIPS build");
            return;
        }
        char expected[16];
        // The program prints only its last result, made with seed reps - 1, here 3999. The eight
        // zero-padded digits match the format that qemu_main writes.
        std::snprintf(expected, sizeof expected, "%08x", native_result(kernel, reps - 1));
        if (result != expected) {
            state.SkipWithError("qemu-mips and the native build disagree");
            return;
        }
        // Noise can make the empty run the slower one, so the difference is held at zero or above.
        const double per_run = std::max(with - without, 0.0);
        // The reported time is that of one kernel call: a difference of 0.4 s over 4000 calls
        // gives 100 us.
        state.SetIterationTime(per_run / reps);
        total += per_run;
    }
    record(state, kernel, "qemu-mips", total, state.iterations() * reps);
    // Replaces the item count set by record, which covers all reps calls. The iteration time
    // stands for a single call, so the rate needs one call's trips per iteration.
    state.SetItemsProcessed(state.iterations() * count);
}
// The iteration count is fixed because the manual time is only 1/4000 of the measured run; left to
// reach a minimum time, the library would start the program far too often.
BENCHMARK(BM_Qemu)->Arg(MulRem)->Arg(AddBranch)->Arg(MulMod)->UseManualTime()->Iterations(5);
#else
// Still registered as a benchmark, so that the report shows why the row is absent.
void BM_Qemu(benchmark::State& state) { state.SkipWithError("qemu-mips (Debian qemu-user) is not installed: no qemu row"); }
BENCHMARK(BM_Qemu);
#endif

#else
void BM_Translated(benchmark::State& state) {
    state.SkipWithError("mips-linux-gnu-gcc (Debian gcc-mips-linux-gnu) is not installed: no translated or qemu row");
}
BENCHMARK(BM_Translated);
#endif

void print_ratios() {
    std::printf("\nTime per kernel call (%u loop trips) and ratios:\n", count);
    for (int kernel : {MulRem, AddBranch, MulMod}) {
        auto get = [&](const char* row) {
            auto it = seconds_per_call.find({kernel, row});
            // A row that was skipped or filtered out reads as 0.0, so every ratio below tests its
            // operands before dividing.
            return it == seconds_per_call.end() ? 0.0 : it->second;
        };
        const double native = get("native"), translated = get("translated"), qemu = get("qemu-mips"),
                     plain = get("translated, no register allocation");
        std::printf("  %s: native %.1f us, translated %.1f us, no allocation %.1f us, qemu-mips %.1f us\n",
                    kernel_names[kernel], native * 1e6, translated * 1e6, plain * 1e6, qemu * 1e6);
        if (translated > 0 && qemu > 0)
            std::printf("    qemu-mips time / translated time: %.2f (above 1: the translated code is faster)\n",
                        qemu / translated);
        else std::printf("    translated/qemu ratio: row skipped\n");
        if (translated > 0 && native > 0) std::printf("    translated takes %.2fx the native time\n", translated / native);
        if (translated > 0 && plain > 0) std::printf("    register allocation speeds the translated code by %.2fx\n", plain / translated);
    }
}

}  // namespace

// Written out in place of BENCHMARK_MAIN because the ratios need the rows of all benchmarks and
// can be printed only after the last one has run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_ratios();
    return 0;
}
