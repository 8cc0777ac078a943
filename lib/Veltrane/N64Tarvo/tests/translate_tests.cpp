// The translator's calls into the generator, its messages, and the live output's linking.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "jit_harness.hpp"
#include "mips_asm.hpp"
#include "n64tarvo/generator.hpp"

using namespace mips;
using jit_test::Jit;
using jit_test::Program;
using jit_test::TestRam;

namespace {

// Records each generator call as one line of text.
class Recorder : public N64Tarvo::Generator {
public:
    // Holds the calls in the order they were made. Tests compare the whole list, so an extra, lost
    // or moved call fails them.
    std::vector<std::string> calls;
    void add(std::string s) { calls.push_back(std::move(s)); }

    // Operation types are written as the enum's number and the operands are dropped. Reordering
    // the enum therefore changes the expected strings: `addiu` is "binary 0" and `sll` is "binary
    // 16" in the tests below.
    void process_binary_op(const N64Tarvo::BinaryOp& op, const N64Tarvo::InstructionContext&) override {
        add(fmt::format("binary {}", static_cast<int>(op.type)));
    }
    void process_unary_op(const N64Tarvo::UnaryOp& op, const N64Tarvo::InstructionContext&) override {
        add(fmt::format("unary {}", static_cast<int>(op.type)));
    }
    void process_store_op(const N64Tarvo::StoreOp& op, const N64Tarvo::InstructionContext&) override {
        add(fmt::format("store {}", static_cast<int>(op.type)));
    }
    void emit_function_start(const std::string& n, std::size_t) override { add("start " + n); }
    void emit_function_end() override { add("end"); }
    void emit_call_by_address(std::uint32_t a) override { add(fmt::format("call_addr {:08X}", a)); }
    void emit_call_by_register(int r) override { add(fmt::format("call_reg {}", r)); }
    // The section index is written as four hex digits, so an import shows up as FFFD. The symbol
    // index and the offset are decimal.
    void emit_call_reference_symbol(const N64Tarvo::Context&, std::uint16_t s, std::size_t i, std::uint32_t o) override {
        add(fmt::format("call_ref {:04X} {} {}", s, i, o));
    }
    void emit_call_function(const N64Tarvo::Context&, std::size_t i) override { add(fmt::format("call_func {}", i)); }
    void emit_call_by_name(const std::string& n) override { add("call_name " + n); }
    void emit_tail_call_prologue(const N64Tarvo::Context&) override { add("tail"); }
    void emit_goto(const std::string& t) override { add("goto " + t); }
    void emit_label(const std::string& l) override { add("label " + l); }
    void emit_jump_table_addend(const N64Tarvo::JumpTable&, int r) override { add(fmt::format("addend {}", r)); }
    void emit_branch_condition(const N64Tarvo::ConditionalBranchOp&, const N64Tarvo::InstructionContext&) override {
        add("if");
    }
    void emit_branch_close() override { add("endif"); }
    void emit_switch(const N64Tarvo::Context&, const N64Tarvo::JumpTable&, int r) override { add(fmt::format("switch {}", r)); }
    void emit_switch_case(int i, const std::string& l) override { add(fmt::format("case {} {}", i, l)); }
    void emit_switch_default(std::uint32_t, std::uint32_t) override { add("default"); }
    void emit_switch_end() override { add("switch_end"); }
    void emit_return(const N64Tarvo::Context&, std::size_t) override { add("return"); }
    // Float register checks, NaN checks and comments leave no line in the record, so no expected
    // list can show whether they were emitted.
    void emit_float_register_check(int) override {}
    void emit_nan_check(int, bool) override {}
    void emit_cop0_status_read(int r) override { add(fmt::format("status_read {}", r)); }
    void emit_cop0_status_write(int r) override { add(fmt::format("status_write {}", r)); }
    void emit_fcsr_read(int r) override { add(fmt::format("fcsr_read {}", r)); }
    void emit_fcsr_write(int r) override { add(fmt::format("fcsr_write {}", r)); }
    void emit_multiply_divide(N64Tarvo::InstrId, int, int) override { add("muldiv"); }
    void emit_syscall(std::uint32_t) override { add("syscall"); }
    void emit_break(std::uint32_t) override { add("break"); }
    void emit_pause_thread() override { add("pause"); }
    void emit_trigger_event(std::uint32_t i) override { add(fmt::format("event {}", i)); }
    void emit_comment(const std::string&) override {}
};

// What one translation left behind: the result, the recorded calls, the text printed to both
// output streams, and for each section the addresses of calls that need a static function.
struct Translated {
    bool ok;
    std::vector<std::string> calls;
    std::string err, out;
    N64Tarvo::StaticFunctions statics;
};

// Runs the translator on one function with a fresh recorder. The decoder is configured first, and
// only `translate_function` itself runs while the output streams are captured. The text stream is
// there to fill the parameter; its content is not looked at.
Translated translate(const N64Tarvo::Context& ctx, std::size_t index = 0) {
    N64Tarvo::configure_decoder();
    Recorder rec;
    Translated t;
    // One list per section has to exist beforehand, since the lists are indexed by section.
    t.statics.resize(ctx.sections.size());
    std::ostringstream text;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    t.ok = N64Tarvo::translate_function(rec, ctx, index, text, t.statics, true);
    // Fetching the captured text also ends the capture. Both streams must be released here, or the
    // test's own failure output would be swallowed and the next capture could not start.
    t.out = ::testing::internal::GetCapturedStdout();
    t.err = ::testing::internal::GetCapturedStderr();
    t.calls = rec.calls;
    return t;
}
Translated translate(const Program& p, std::size_t index = 0) { return translate(jit_test::make_context(p), index); }

using Calls = std::vector<std::string>;

TEST(Translate, NopEmitsNothing) {
    Translated t = translate(Program{{{nop, jr(ra), nop}}});
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.calls, (Calls{"start func_0", "return", "end"}));
}

// Function 0 is four words long, so function 1 starts at 0x80100000 + 16 = 0x80100010, the target
// of the `jal`. The delay slot is recorded twice: once before the call and once at its own place
// in the sequence. "goto after_0" jumps over the second copy, so it runs once per call.
TEST(Translate, JalDelaySlotIsCopiedAndLinked) {
    Program p;
    p.functions = {{jal(0x80100010), addiu(v0, v0, 1), jr(ra), nop}, {jr(ra), nop}};
    Translated t = translate(p);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.calls, (Calls{"start func_0", "binary 0", "call_func 1", "goto after_0", "binary 0", "label after_0",
                              "return", "end"}));
}

// The target is the delay slot's address plus two words: 0x80100004 + 8 = 0x8010000C, the `jr`. A
// likely branch runs its delay slot only when taken, so that copy sits inside the "if", and "goto
// skip_0" carries the other path past the sequential copy. The last "binary 0" is the second
// `addiu`, which only the path not taken reaches.
TEST(Translate, LikelyBranchSkipsItsSequentialDelaySlot) {
    Translated t = translate(Program{{{beql(a0, zero, 2), addiu(v0, v0, 1), addiu(v0, v0, 2), jr(ra), nop}}});
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.calls, (Calls{"start func_0", "if", "binary 0", "goto L_8010000C", "endif", "goto skip_0", "binary 0",
                              "label skip_0", "binary 0", "label L_8010000C", "return", "end"}));
}

// The branch stands at 0x80100004, so its target is 0x80100008 - 8 = 0x80100000. The label has to
// come right after the function start, before the first instruction's own call, or the loop would
// miss that instruction.
TEST(Translate, BranchToTheFirstInstructionGetsItsLabelFirst) {
    Translated t = translate(Program{{{addiu(a0, a0, -1), bne(a0, zero, -2), nop, jr(ra), nop}}});
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.calls[1], "label L_80100000");
}

TEST(Translate, JumpTableLoadBecomesAnAddAndTheJrASwitch) {
    Program p;
    // Nine instruction words come before the table, which puts it at 0x80100024. Its low half is
    // below 0x8000, so the `lui` of 0x8010 needs no carry.
    const std::uint32_t table = p.base + 4 * 9;
    p.functions = {{lui(t0, 0x8010), addiu(t0, t0, static_cast<std::int16_t>(table & 0xFFFF)), sll(t1, a0, 2),
                    addu(t1, t1, t0), lw(t1, 0, t1), jr(t1), nop, jr(ra), nop}};
    // Each entry is the address of the `jr(ra)`, word 7 of the function: 28 bytes in, or
    // 0x8010001C. Nothing states the table's length; the three words give three cases.
    p.data = {p.base + 28, p.base + 28, p.base + 28};
    Translated t = translate(p);
    ASSERT_TRUE(t.ok) << t.err << t.out;
    // "addend 9" (register t1) comes before the `addu`, while t1 still holds only the scaled
    // index. The last "binary 0" is the `lw`, recorded as an addition instead of a load.
    EXPECT_EQ(t.calls, (Calls{"start func_0", "unary 5", "binary 0", "binary 16", "addend 9", "binary 0", "binary 0",
                              "switch 9", "case 0 L_8010001C", "case 1 L_8010001C", "case 2 L_8010001C", "default",
                              "switch_end", "label L_8010001C", "return", "end"}));
}

// `err` holds only the line particular to the case; the closing line that all cases share is added
// in the comparison.
struct FailCase {
    const char* name;
    std::vector<std::uint32_t> code;
    const char* err;
};

TEST(Translate, FailuresPrintTheirMessage) {
    const std::vector<FailCase> cases = {
        {"mfc0 9", {mfc0(v0, 9)}, "Unhandled cop0 register in mfc0: 9\n"},
        {"mtc0 9", {mtc0(v0, 9)}, "Unhandled cop0 register in mtc0: 9\n"},
        {"cfc1 0", {cfc1(v0, 0)}, "Invalid FP control register for cfc1: 0\n"},
        {"ctc1 0", {ctc1(v0, 0)}, "Invalid FP control register for ctc1: 0\n"},
        {"teq", {teq(a0, a1)}, "Unhandled instruction: teq\n"},
        {"sync", {mips::sync}, "Unhandled instruction: sync\n"},
        {"trunc.l.s", {fop(fmt_s, 9, 0, 12)}, "Unhandled instruction: trunc.l.s\n"},
        {"invalid", {0x7C000000}, "Unhandled instruction: INVALID\n"},
        {"ll", {I(0x30, a0, v0, 0)}, "Unhandled instruction: ll\n"},
        {"movz", {R(a0, a1, v0, 0, 0xA)}, "Unhandled instruction: movz\n"},
        {"cache", {I(0x2F, a0, 0x10, 0)}, "Unhandled instruction: cache\n"},
        {"lwc2", {I(0x32, a0, 1, 0)}, "Unhandled instruction: lwc2\n"},
        {"round.l.d", {fop(fmt_d, 8, 0, 12)}, "Unhandled instruction: round.l.d\n"},
        {"eret", {0x42000018}, "Unhandled instruction: eret\n"},
        {"dmfc0", {(0x10u << 26) | (1u << 21) | (v0 << 16) | (12u << 11)}, "Unhandled instruction: dmfc0\n"},
        {"jalr rd 30", {jalr(fp, t9)}, "Invalid return address reg for jalr: f30\n"},
        {"j outside", {j(0x80200000), nop}, "Unhandled branch in func_0 at 0x80100000 to 0x80200000\n"},
        {"jal nowhere", {jal(0x80200000), nop}, "No function found for jal target: 0x80200000\n"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> code = c.code;
        // Every case is followed by an ordinary return, so the function is complete apart from the
        // instruction under test.
        code.insert(code.end(), {jr(ra), nop});
        Translated t = translate(Program{{code}});
        EXPECT_FALSE(t.ok);
        // The whole of stderr is compared: the particular message first, then the general one, and
        // nothing else. A second diagnostic for the same fault would fail the case.
        EXPECT_EQ(t.err, std::string(c.err) + "Error in translating func_0, clearing output file\n");
    }
}

// The first "return" belongs to the `syscall`; the `jr` after it is still translated and gives the
// second. A jump to its own address gets a label, being a branch target, but then a pause in place
// of a goto, and no return.
TEST(Translate, SyscallReturnsAndSelfJumpPauses) {
    Translated s = translate(Program{{{mips::syscall, jr(ra), nop}}});
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.calls, (Calls{"start func_0", "syscall", "return", "return", "end"}));
    Translated j0 = translate(Program{{{j(0x80100000), nop}}});
    ASSERT_TRUE(j0.ok);
    EXPECT_EQ(j0.calls, (Calls{"start func_0", "label L_80100000", "pause", "end"}));
}

// The target is 0x80100004 + 12 = 0x80100010, the start of function 1, so the taken path becomes a
// call and not a goto. Both paths must pass over the sequential delay slot: "after_0" is where the
// call comes back, "skip_0" is for the branch not taken.
TEST(Translate, LinkingLikelyBranchCallsAndSkips) {
    Program p;
    p.functions = {{bgezall(a0, 3), addiu(v0, v0, 1), jr(ra), nop}, {jr(ra), nop}};
    Translated t = translate(p);
    ASSERT_TRUE(t.ok) << t.err;
    EXPECT_EQ(t.calls, (Calls{"start func_0", "if", "binary 0", "call_func 1", "goto after_0", "endif", "goto skip_0",
                              "binary 0", "label after_0", "label skip_0", "return", "end"}));
}

// With no jump table behind it, a `jr` through t9 (register 25) becomes a call followed by a
// return. The notice goes to stdout, so it does not mix with the errors on stderr.
TEST(Translate, IndirectJumpIsATailCall) {
    Translated t = translate(Program{{{jr(t9), nop}}});
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.out, "[Info] Indirect tail call in func_0\n");
    EXPECT_EQ(t.calls, (Calls{"start func_0", "tail", "call_reg 25", "return", "end"}));
}

TEST(Translate, RelocatedCallsToImportsAndEvents) {
    Program p;
    p.functions = {{jal(0), nop, jal(0), nop, jr(ra), nop}};
    // Both `jal` words have a zero target field, so the relocations alone decide what is called:
    // symbol 2 of the imports and event 1.
    p.relocs = {{0x80100000, 0, 2, N64Tarvo::section_index_import, 4, true},
                {0x80100008, 0, 1, N64Tarvo::section_index_event, 4, true}};
    Translated t = translate(p);
    ASSERT_TRUE(t.ok) << t.err;
    // An import is a call by reference, while an event becomes a trigger with its index. Both
    // still get the goto and label that step over the sequential delay slot.
    EXPECT_EQ(t.calls, (Calls{"start func_0", "call_ref FFFD 2 0", "goto after_0", "label after_0", "event 1",
                              "goto after_1", "label after_1", "return", "end"}));
    // The code stays the same and only the relocation type changes, so the failure comes from the
    // type on a `jal`.
    p.relocs[0].type = 5;
    Translated bad = translate(p);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.err, "Unsupported reloc type 5 on jal instruction in func_0\nError in translating func_0, clearing "
                       "output file\n");
}

// Three sections share one address range, so an address alone does not identify a function; the
// caller's section has to settle it.
TEST(Translate, ResolveJalTarget) {
    N64Tarvo::Context c;
    c.sections.resize(3);
    c.sections[0] = {0, 0x80100000, 0x100, 0, {}, true, false};
    c.sections[1] = {0, 0x80100000, 0x100, 0, {}, false, false};
    c.sections[2] = {0, 0x80100000, 0x100, 0, {}, false, false};
    auto add = [&](std::uint32_t vram, std::uint16_t section) {
        N64Tarvo::Function f;
        f.vram = vram;
        f.words = {0};
        f.section_index = section;
        // The index is taken before the function is appended, when the size still equals the new
        // function's index.
        c.functions_by_vram[vram].push_back(c.functions.size());
        c.functions.push_back(f);
    };
    add(0x80100010, 1);
    add(0x80100010, 2);
    // The caller's own section gets its function last, at index 2. Taking the first candidate at
    // that address would give 0 instead.
    add(0x80100010, 0);
    // A value that no function has, so the check for 2 shows that the call wrote the index.
    std::size_t index = 99;
    EXPECT_EQ(N64Tarvo::resolve_jal_target(c, 0, 0x80100010, index), N64Tarvo::JalTargetResult::Found);
    EXPECT_EQ(index, 2u);
    // The address lies in the caller's section, below 0x80100100, but no function starts there.
    EXPECT_EQ(N64Tarvo::resolve_jal_target(c, 0, 0x80100020, index), N64Tarvo::JalTargetResult::StaticFunction);
    // Only three sections exist, so section 5 has no candidate of its own and the three functions
    // at the address cannot be told apart.
    EXPECT_EQ(N64Tarvo::resolve_jal_target(c, 5, 0x80100010, index), N64Tarvo::JalTargetResult::Ambiguous);
    EXPECT_EQ(N64Tarvo::resolve_jal_target(c, 5, 0x80300000, index), N64Tarvo::JalTargetResult::NotFound);
    c.always_lookup_calls = true;
    // With this flag set, even the match in the caller's own section, found above, is left to a
    // lookup at run time.
    EXPECT_EQ(N64Tarvo::resolve_jal_target(c, 0, 0x80100010, index), N64Tarvo::JalTargetResult::Ambiguous);
}

// ---------------------------------------------------------------------------------------
// Live output that must not be used.

TEST(LiveOutput, BranchOutOfTheFunctionToNoFunctionIsNotGood) {
    // The target lies before the function: no label may be placed at the function's first
    // instruction in its stead.
    Program p;
    // The `beq` is at 0x80100014, so its target is 0x80100018 - 24 = 0x80100000, 16 bytes before
    // the function.
    p.base = 0x80100010;
    p.functions = {{addiu(v0, zero, 1), beq(a0, zero, -6), nop, jr(ra), nop}};
    Translated t = translate(p);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.err, "[Warn] Function func_0 is branching outside of the function (to 0x80100000)\n");
    for (const std::string& c : t.calls) EXPECT_NE(c, "label L_80100000");
    ::testing::internal::CaptureStderr();
    // Translating again repeats the warning; the capture just keeps it out of the test's output.
    // Translation succeeds with that warning, and it is the finished output that is refused.
    Jit jit(p);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(jit.translated);
    EXPECT_FALSE(jit.out.good);
}

TEST(LiveOutput, CallToAStaticFunctionIsNotGood) {
    Program p;
    // The two words after the return make the section reach past 0x80100010, so the target is
    // inside the section yet starts no function. It is listed under section 0 and called by a name
    // made of section and address.
    p.functions = {{jal(0x80100010), nop, jr(ra), nop, nop, nop}};
    Translated t = translate(p);
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.statics[0], std::vector<std::uint32_t>{0x80100010});
    EXPECT_NE(std::find(t.calls.begin(), t.calls.end(), "call_name static_0_80100010"), t.calls.end());
    Jit jit(p);
    EXPECT_FALSE(jit.out.good);
}

TEST(LiveOutput, HiLoRelocationsAgainstImportsOrEventsAreNotGood) {
    for (std::uint16_t target : {N64Tarvo::section_index_import, N64Tarvo::section_index_event}) {
        for (std::uint8_t type : {std::uint8_t{5}, std::uint8_t{6}}) {
            // The cast to int prints the type as a number; a `uint8_t` would be streamed as a
            // character.
            SCOPED_TRACE(::testing::Message() << target << " type " << int(type));
            Program p;
            p.relocatable = true;
            // The instruction has to fit the relocation: type 5 goes on a `lui`, type 6 on the
            // instruction holding the low half.
            p.functions = {{type == 5 ? lui(v0, 0) : addiu(v0, v0, 0), jr(ra), nop}};
            p.relocs = {{0x80100000, 0, 0, target, type, true}};
            Jit jit(p);
            EXPECT_FALSE(jit.ok());
        }
    }
}

TEST(LiveOutput, RelocationPastTheAddressTablesIsNotGood) {
    Program p;
    p.relocatable = true;
    p.functions = {{lui(v0, 0), jr(ra), nop}};
    p.relocs = {{0x80100000, 0, 0, 0, 5, true}};  // reference section 0, but no reference table given
    Jit jit(p);
    EXPECT_FALSE(jit.ok());
}

TEST(LiveOutput, CallToAFunctionNeverStartedIsNotGood) {
    N64Tarvo::configure_decoder();
    Program p;
    p.functions = {{jal(0x80100010), nop, jr(ra), nop}, {jr(ra), nop}};
    N64Tarvo::Context ctx = jit_test::make_context(p);
    // The generator is told of both functions but only function 0 is translated. Its call to
    // function 1 then has nothing to link to, which `finalize` reports although the translation
    // itself succeeded.
    N64Tarvo::LiveGenerator gen(ctx.functions.size(), jit_test::test_inputs());
    N64Tarvo::StaticFunctions statics(1);
    std::ostringstream text;
    ASSERT_TRUE(gen.translate_function(ctx, 0, text, statics, true));
    EXPECT_FALSE(gen.finalize().good);
}

TEST(LiveOutput, ContextWithoutSwitchesHasNoStubs) {
    Jit jit(Program{{{addiu(v0, zero, 1), jr(ra), nop}}});
    ASSERT_TRUE(jit.ok());
    EXPECT_TRUE(jit.out.string_literals.empty());
    EXPECT_TRUE(jit.out.jump_tables.empty());
    EXPECT_GT(jit.out.code_size, 0u);
}

// No `emit_branch_close` comes between the two conditions. The emitting calls return nothing, so
// the mistake shows only in the result of `finalize`.
TEST(LiveOutput, SecondBranchConditionBeforeCloseIsNotGood) {
    jit_test::TestRam ram;
    N64Tarvo::LiveGenerator gen(0, jit_test::test_inputs());
    N64Tarvo::ConditionalBranchOp op = N64Tarvo::conditional_branch_ops.at(N64Tarvo::InstrId::beq);
    gen.emit_branch_condition(op, {});
    gen.emit_branch_condition(op, {});
    EXPECT_FALSE(gen.finalize().good);
}

// ---------------------------------------------------------------------------------------
// Relocated code, patched calls and hooks, run natively.

std::vector<std::uint64_t> hook_calls;
// Packs the slot and v0 into one number, so a single comparison checks which hook ran, when, and
// what it saw. This stays readable while v0 is below 1000: 4007 is slot 4 with v0 at 7.
void record_hook(std::uint8_t*, tarvo::cpu_context* ctx, std::uint64_t slot) {
    hook_calls.push_back(slot * 1000 + static_cast<std::uint64_t>(ctx->r[v0]));
}
// The two targets add different amounts, so the final v0 tells how often each was called.
void import_target(std::uint8_t*, tarvo::cpu_context* ctx) { ctx->r[v0] += 1; }
void reference_target(std::uint8_t*, tarvo::cpu_context* ctx) { ctx->r[v0] += 100; }

TEST(LiveOutput, HiLoRelocationsUseThePlacedSectionAddress) {
    Program p;
    p.relocatable = true;
    // v0 = address of section offset 0x1234; v1 = the word there, through a LO16 load.
    p.functions = {{lui(v0, 0), addiu(v0, v0, 0), lui(t0, 0), lw(v1, 0, t0), sw(v0, 0, t0), jr(ra), nop}};
    // Offset 0x8000 is the hard case. With the section at 0x80010000 the address is 0x80018000,
    // whose low half counts as -0x8000, so the high half must be 0x8002: 0x80020000 - 0x8000.
    // Offset 0x1234 needs no such carry.
    p.relocs = {{0x80100000, 0x1234, 0, 0, 5, false}, {0x80100004, 0x1234, 0, 0, 6, false},
                {0x80100008, 0x8000, 0, 0, 5, false}, {0x8010000C, 0x8000, 0, 0, 6, false},
                {0x80100010, 0x8000, 0, 0, 6, false}};
    N64Tarvo::Context ctx = jit_test::make_context(p);
    Jit jit(std::move(ctx), jit_test::test_inputs());
    ASSERT_TRUE(jit.ok());
    // The code is already generated here, so it must read the section's address when it runs and
    // not have it built in.
    jit.local_addresses[0] = static_cast<std::int32_t>(0x80010000);  // placed elsewhere after translation
    TestRam ram;
    ram.w32(0x80018000, 0xCAFEF00D);
    auto c = jit_test::fresh_context();
    jit.run(0, ram, c);
    EXPECT_EQ(c.r[v0], static_cast<std::int32_t>(0x80011234));
    EXPECT_EQ(c.r[v1], static_cast<std::int32_t>(0xCAFEF00D));
    // The `sw` writes v0 over the word that the `lw` had already read, which also checks a
    // relocated store.
    EXPECT_EQ(ram.r32(0x80018000), 0x80011234u);
}

TEST(LiveOutput, ImportAndReferenceCallsArePatched) {
    Program p;
    p.functions = {{jal(0), nop, jal(0), nop, jal(0), nop, jal(0), nop, jr(ra), nop}};
    p.relocs = {{0x80100000, 0, 0, N64Tarvo::section_index_import, 4, true},
                {0x80100008, 0, 0, N64Tarvo::section_index_import, 4, true},
                {0x80100010, 0x40, 0, 7, 4, true},
                {0x80100018, 0, 0, N64Tarvo::section_index_import, 4, true}};
    Jit jit(p);
    ASSERT_TRUE(jit.ok());
    // Only the call into reference section 7 takes a patch entry; the three import calls are kept
    // apart, by import index.
    ASSERT_EQ(jit.out.num_patch_entries(), 1u);
    // An entry carries the section index in its low bits and the offset within the section from
    // bit 32 up.
    EXPECT_EQ(jit.out.get_patch_entry(0), 7u | (0x40ull << 32));
    EXPECT_EQ(jit.out.import_jumps_by_index.count(0), 3u);
    jit.out.set_import_target(0, reinterpret_cast<const void*>(&import_target));
    jit.out.set_import_target(5, reinterpret_cast<const void*>(&import_target));  // no calls: no change
    jit.out.set_patch_target(0, reinterpret_cast<const void*>(&reference_target));
    TestRam ram;
    auto c = jit_test::fresh_context();
    jit.run(0, ram, c);
    // Three import calls add 1 each and the reference call adds 100, so one `set_import_target`
    // must have patched all three.
    EXPECT_EQ(c.r[v0], 103);
}

TEST(LiveOutput, EntryAndReturnHooksRunAroundTheBody) {
    Program p;
    p.functions = {{addiu(v0, zero, 7), jr(ra), nop}};
    auto in = jit_test::test_inputs();
    in.run_hook = record_hook;
    // Maps function 0 to slot 3, and the return hook below maps it to slot 4.
    in.entry_hooks = {{0, 3}};
    in.return_hooks = {{0, 4}};
    Jit jit(p, in);
    ASSERT_TRUE(jit.ok());
    // The list is shared by the whole process, so entries from an earlier run have to go first.
    hook_calls.clear();
    TestRam ram;
    auto c = jit_test::fresh_context();
    c.r[v0] = 1;
    jit.run(0, ram, c);
    // The entry hook sees the caller's v0 of 1, the return hook the 7 set by the body.
    EXPECT_EQ(hook_calls, (std::vector<std::uint64_t>{3001, 4007}));
}

// Adds 1 only if a memory pointer arrived, so the result checks the first argument as well as the
// third.
void three_args(std::uint8_t* rdram, tarvo::cpu_context* ctx, std::uint64_t value) {
    ctx->r[v0] = static_cast<std::int64_t>(value) + (rdram != nullptr ? 1 : 0);
}

TEST(LiveOutput, HookTrampolineForwardsAValue) {
    N64Tarvo::GeneratedCode code = N64Tarvo::generate_hook_trampoline(reinterpret_cast<const void*>(&three_args), 41);
    ASSERT_NE(code.entry, nullptr);
    TestRam ram;
    auto c = jit_test::fresh_context();
    // The trampoline is called with the usual two arguments and supplies the third, 41, itself; 42
    // means all three arrived.
    reinterpret_cast<N64Tarvo::TranslatedFunc>(code.entry)(ram.base(), &c);
    EXPECT_EQ(c.r[v0], 42);
    // Freeing also clears `entry`, so the code has to be run before this.
    code.free();
    EXPECT_EQ(code.entry, nullptr);
}

TEST(LiveOutput, TwoSwitchesReportTheirOwnFunction) {
    auto make = [](Program& p, std::size_t i) {
        // Asked for before the function is appended, because the table's entries need the
        // function's own address.
        const std::uint32_t fbase = p.function_vram(i);
        // Each function's table sits in its own last three words.
        const std::uint32_t table = fbase + 4 * 9;
        // The low half is added as a signed number, so 0x8000 is added before the shift to round
        // the high half up when needed. For function 1 the table is at 0x80100030 + 36 =
        // 0x80100054, which gives 0x8010 and 0x54.
        p.functions.push_back({lui(t0, (table + 0x8000) >> 16), addiu(t0, t0, static_cast<std::int16_t>(table & 0xFFFF)),
                               sll(t1, a0, 2), addu(t1, t1, t0), lw(t1, 0, t1), jr(t1), nop, jr(ra), nop,
                               fbase + 28, fbase + 28, fbase + 28});
    };
    Program p;
    make(p, 0);
    make(p, 1);
    Jit jit(p);
    ASSERT_TRUE(jit.ok());
    // One string for each function with a switch, so the message can name the right one.
    EXPECT_EQ(jit.out.string_literals.size(), 2u);
    TestRam ram;
    auto c = jit_test::fresh_context();
    c.r[a0] = 1;
    jit.run(1, ram, c);
    c.r[a0] = 5;
    // Index 5 is past the three entries and ends the process, so gtest runs it in a child. The
    // address is that of function 1's `jr`: 0x80100030 + 20 = 0x80100044.
    EXPECT_EXIT(jit.run(1, ram, c), ::testing::ExitedWithCode(1), "Switch-case out of bounds in func_1 at 0x80100044");
}

}  // namespace
