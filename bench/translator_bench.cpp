// Translation speed of the live translator, and the speed of its code against a plain
// interpreter of the same MIPS instructions.

#include <benchmark/benchmark.h>

#include <sstream>
#include <vector>

#include "jit_harness.hpp"
#include "mips_asm.hpp"
#include "n64tarvo/decoder.hpp"

using namespace mips;

namespace {

// Sums and scrambles a 256-word array in place.
std::vector<std::uint32_t> loop_program() {
    // Setup leaves t0 = 0x80001000, t1 = 256 and v0 = 0. The loop starts at word 4 and the bne is
    // word 12, so its offset of -9 counts from word 13 and lands on 13 - 9 = 4. The pointer step
    // sits in the delay slot and so runs on every pass, including the last. Adding an instruction
    // inside the loop changes this offset and the per-pass count of 10 used by the benchmarks
    // below.
    return {lui(t0, 0x8000), ori(t0, t0, 0x1000), addiu(t1, zero, 256), addu(v0, zero, zero),
            // loop:
            lw(t2, 0, t0), addiu(t1, t1, -1), xor_(t3, t2, t1), sll(t4, t3, 3), addu(v0, v0, t4), srl(t5, v0, 7),
            xor_(v0, v0, t5), sw(v0, 0, t0), bne(t1, zero, -9), addiu(t0, t0, 4),
            jr(ra), nop};
}

// A plain interpreter of the instructions the benchmark program uses, on pre-decoded words.
struct Decoded {
    N64Tarvo::InstrId id;
    std::uint8_t rs, rt, rd, sa;
    std::int32_t simm;
    std::uint32_t uimm;
    // Index into the program's words, not an address; it stays 0 for anything decode() does not
    // see as a branch.
    std::int32_t target_index;
};

// Turns the branch's absolute target into a word index relative to vram, so run() can assign it
// straight to its program counter. For the bne at 0x80100030 the target is 0x80100010, and 0x10 /
// 4 gives index 4.
Decoded decode(const N64Tarvo::Instruction& in, std::uint32_t vram) {
    Decoded d{in.id(), static_cast<std::uint8_t>(in.rs()), static_cast<std::uint8_t>(in.rt()),
              static_cast<std::uint8_t>(in.rd()), static_cast<std::uint8_t>(in.sa()), in.simm16(), in.imm16(), 0};
    if (in.is_branch()) d.target_index = static_cast<std::int32_t>((in.branch_target() - vram) / 4);
    return d;
}

// A plain interpreter: fetch, decode, execute; optionally with the decoding done once up front.
class Interpreter {
public:
    // code_ is filled whatever the flag says; predecode only decides whether run() reads it or
    // decodes words_ again at each step. Both modes therefore share the same execution code.
    Interpreter(const std::vector<std::uint32_t>& words, std::uint32_t vram, bool predecode)
        : words_(words), vram_(vram), predecode_(predecode) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            code_.push_back(decode(N64Tarvo::Instruction(words[i], vram + 4 * static_cast<std::uint32_t>(i)), vram));
        }
    }

    // Runs from word 0 until a jr or an unhandled instruction. Registers are 64 bits wide, and
    // 32-bit results go through int32_t so that they are stored sign-extended, as the MIPS
    // registers hold them.
    void run(std::uint8_t* rdram, tarvo::cpu_context* ctx) {
        std::int64_t* r = ctx->r;
        std::size_t pc = 0;
        for (;;) {
            Decoded fetched;
            if (!predecode_) fetched = decode(N64Tarvo::Instruction(words_[pc], vram_ + 4 * static_cast<std::uint32_t>(pc)), vram_);
            // Bound to a named local rather than to a temporary, so the reference stays valid for
            // the whole step in either mode.
            const Decoded& d = predecode_ ? code_[pc] : fetched;
            std::size_t next = pc + 1;
            bool branch = false;
            std::size_t target = 0;
            switch (d.id) {
                // 0x8000 becomes 0x80000000, which the cast makes negative, so the register holds
                // 0xFFFFFFFF80000000.
                case N64Tarvo::InstrId::lui: r[d.rt] = static_cast<std::int32_t>(d.uimm << 16); break;
                // The immediate is unsigned, so it is zero-extended and leaves the upper bits from
                // lui alone.
                case N64Tarvo::InstrId::ori: r[d.rt] = r[d.rs] | d.uimm; break;
                // The sum is done unsigned so that overflow wraps instead of being undefined.
                case N64Tarvo::InstrId::addiu: r[d.rt] = static_cast<std::int32_t>(static_cast<std::uint32_t>(r[d.rs]) + d.simm); break;
                case N64Tarvo::InstrId::addu:
                    r[d.rd] = static_cast<std::int32_t>(static_cast<std::uint32_t>(r[d.rs]) + static_cast<std::uint32_t>(r[d.rt]));
                    break;
                case N64Tarvo::InstrId::xor_: r[d.rd] = r[d.rs] ^ r[d.rt]; break;
                case N64Tarvo::InstrId::sll: r[d.rd] = static_cast<std::int32_t>(static_cast<std::uint32_t>(r[d.rt]) << d.sa); break;
                // The shift works on an unsigned value, so zeros enter from the top; the result is
                // then sign-extended like the others.
                case N64Tarvo::InstrId::srl: r[d.rd] = static_cast<std::int32_t>(static_cast<std::uint32_t>(r[d.rt]) >> d.sa); break;
                case N64Tarvo::InstrId::lw:
                    r[d.rt] = static_cast<std::int32_t>(tarvo::rdram_read_u32(rdram, static_cast<std::uint32_t>(r[d.rs] + d.simm)));
                    break;
                case N64Tarvo::InstrId::sw:
                    tarvo::rdram_write_u32(rdram, static_cast<std::uint32_t>(r[d.rs] + d.simm), static_cast<std::uint32_t>(r[d.rt]));
                    break;
                case N64Tarvo::InstrId::bne:
                    // The condition is settled here, before the delay slot runs, so a slot that
                    // changes a compared register cannot alter the outcome.
                    branch = r[d.rs] != r[d.rt];
                    target = static_cast<std::size_t>(d.target_index);
                    break;
                // The register is not read: any jr ends the run. SIZE_MAX marks this, since no
                // word index can reach it, and the return waits until the delay slot has run.
                case N64Tarvo::InstrId::jr: branch = true; target = SIZE_MAX; break;
                case N64Tarvo::InstrId::nop: break;
                default: return;
            }
            // The cases above write their destination without checking for register 0, so it is
            // put back to zero after each step.
            r[0] = 0;
            if (d.id == N64Tarvo::InstrId::bne || d.id == N64Tarvo::InstrId::jr) {
                // The delay slot runs first.
                run_one(rdram, r, predecode_ ? code_[next]
                                             : decode(N64Tarvo::Instruction(words_[next], vram_ + 4 * static_cast<std::uint32_t>(next)), vram_));
                if (branch) {
                    if (target == SIZE_MAX) return;
                    next = target;
                } else {
                    // Steps over the delay slot, which has already run: an untaken bne at word 12
                    // continues at 14.
                    next = next + 1;
                }
            }
            pc = next;
        }
    }

private:
    // Executes a delay-slot instruction. Only addiu, sw and nop have an effect here and anything
    // else is passed over silently, so a program with another instruction in a slot needs a case
    // added.
    static void run_one(std::uint8_t* rdram, std::int64_t* r, const Decoded& d) {
        switch (d.id) {
            case N64Tarvo::InstrId::addiu: r[d.rt] = static_cast<std::int32_t>(static_cast<std::uint32_t>(r[d.rs]) + d.simm); break;
            case N64Tarvo::InstrId::nop: break;
            case N64Tarvo::InstrId::sw:
                tarvo::rdram_write_u32(rdram, static_cast<std::uint32_t>(r[d.rs] + d.simm), static_cast<std::uint32_t>(r[d.rt]));
                break;
            default: break;
        }
        r[0] = 0;
    }
    std::vector<std::uint32_t> words_;
    std::uint32_t vram_;
    bool predecode_;
    std::vector<Decoded> code_;
};

void BM_GeneratedCode(benchmark::State& state) {
    N64Tarvo::configure_decoder();
    jit_test::Program p;
    p.functions = {loop_program()};
    jit_test::Jit jit(p);
    if (!jit.ok()) {
        state.SkipWithError("translation failed");
        return;
    }
    // Both must agree before their speeds mean anything.
    {
        jit_test::TestRam a, b;
        auto ca = jit_test::fresh_context(), cb = jit_test::fresh_context();
        jit.run(0, a, ca);
        Interpreter(loop_program(), 0x80100000, false).run(b.base(), &cb);
        // Register 2 is v0, the running scramble that every loaded word feeds into; the address is
        // the array's last word, 0x800013FC. Each side had its own RAM, because the program
        // overwrites its input.
        if (ca.r[2] != cb.r[2] || a.r32(0x80001000 + 4 * 255) != b.r32(0x80001000 + 4 * 255)) {
            state.SkipWithError("generated code and interpreter disagree");
            return;
        }
    }
    // RAM and context carry over between iterations, so the array contents keep changing. The work
    // does not: the program sets t0, t1 and v0 itself and always makes 256 passes.
    jit_test::TestRam ram;
    auto ctx = jit_test::fresh_context();
    for (auto _ : state) {
        jit.run(0, ram, ctx);
        benchmark::DoNotOptimize(ctx.r[2]);
    }
    // Items are MIPS instructions: 4 of setup, 256 passes of 10, then jr and its nop, 2566 per
    // run.
    state.SetItemsProcessed(state.iterations() * (4 + 256 * 10 + 2));
}
BENCHMARK(BM_GeneratedCode);

// state.range(0): 1 = instructions decoded once up front, 0 = decoded as they run.
void BM_Interpreter(benchmark::State& state) {
    N64Tarvo::configure_decoder();
    Interpreter interp(loop_program(), 0x80100000, state.range(0) != 0);
    jit_test::TestRam ram;
    auto ctx = jit_test::fresh_context();
    for (auto _ : state) {
        interp.run(ram.base(), &ctx);
        benchmark::DoNotOptimize(ctx.r[2]);
    }
    // The same count as for the generated code, so the two items-per-second figures compare
    // directly.
    state.SetItemsProcessed(state.iterations() * (4 + 256 * 10 + 2));
}
BENCHMARK(BM_Interpreter)->Arg(0)->Arg(1);

// MIPS instructions translated per second: a context of 64 functions of mixed code.
void BM_Translation(benchmark::State& state) {
    N64Tarvo::configure_decoder();
    jit_test::Program p;
    for (int f = 0; f < 64; ++f) {
        std::vector<std::uint32_t> body;
        // The beq skips two words ahead of its delay slot: the xor_ always runs and a taken branch
        // passes over lwc1 to the fop, so every target stays inside its own function. This code is
        // only translated here, never run.
        for (int k = 0; k < 16; ++k) {
            body.insert(body.end(), {addiu(sp, sp, -8), lw(t0, 4, a0), addu(t1, t0, a1), sll(t2, t1, 2), sw(t2, 0, sp),
                                     beq(t2, zero, 2), xor_(v0, v0, t2), lwc1(2, 8, a0),
                                     fop(fmt_s, 0, 0, 2, 2), mult(t0, t1), mflo(v1), addiu(sp, sp, 8)});
        }
        body.insert(body.end(), {jr(ra), nop});
        p.functions.push_back(std::move(body));
    }
    // Each function has 16 * 12 + 2 = 194 words, so 64 of them make 12416 instructions per
    // iteration.
    std::size_t count = 0;
    for (const auto& f : p.functions) count += f.size();
    const N64Tarvo::Context ctx = jit_test::make_context(p);
    for (auto _ : state) {
        // A new generator for each iteration, so its construction, finalize() and the release of
        // the output are timed along with the translation. The context is only read and is built
        // once outside.
        N64Tarvo::LiveGenerator gen(ctx.functions.size(), jit_test::test_inputs());
        N64Tarvo::StaticFunctions statics(1);
        for (std::size_t i = 0; i < ctx.functions.size(); ++i) {
            std::ostringstream text;
            gen.translate_function(ctx, i, text, statics, true);
        }
        auto out = gen.finalize();
        benchmark::DoNotOptimize(out.code);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_Translation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
