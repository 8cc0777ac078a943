#pragma once
// A thin x86-64 emission layer over asmjit: the fixed register model of translated code,
// labels and late-bound jumps, compare-and-jump, direct, indirect and C calls, patchable
// absolute call targets, and one executable code block per compilation.

#include <cstddef>
#include <cstdint>
#include <memory>

#include <asmjit/x86.h>

namespace N64Tarvo::emit {

namespace x86 = asmjit::x86;
using Label = asmjit::Label;

// Saved registers, kept for the whole generated function (callee-saved in the System V ABI).
inline const x86::Gp S0 = x86::r12;  // RAM base + 0x80000000: host address = S0 + sign-extended console address
inline const x86::Gp S1 = x86::r13;  // cpu_context*
inline const x86::Gp S2 = x86::r14;  // FPU condition bit
inline const x86::Gp S3 = x86::r15;  // hi
inline const x86::Gp S4 = x86::rbx;  // lo
// Scratch registers. R1 is rcx so that variable shift counts are in cl; R0/R2 are rax/rdx for
// multiply and divide.
inline const x86::Gp R0 = x86::rax;
inline const x86::Gp R1 = x86::rcx;
inline const x86::Gp R2 = x86::rdx;
inline const x86::Gp R3 = x86::r8;
// Host registers that hold guest GPRs inside a function. The first six are caller-saved: the
// generated code writes them back to the context before every call and loads them again after.
// rbp is callee-saved and is pushed by the function entry when used. A function that never uses
// hi/lo or the FPU condition bit lends S2, S3 and S4 as well (placed before rbp).
// R3 is among them: its few scratch uses come after a write-back or save it on the stack.
inline const x86::Gp allocatable[] = {x86::rsi, x86::rdi, x86::r8, x86::r9, x86::r10, x86::r11, x86::rbp};
inline constexpr std::size_t allocatable_count = 7;

// One block of executable memory holding generated code. Writes (patching call targets) go
// through the writable view.
class CodeBlock {
public:
    CodeBlock() = default;
    CodeBlock(void* rx, void* rw, std::size_t size) : rx_(rx), rw_(rw), size_(size) {}
    CodeBlock(const CodeBlock&) = delete;
    CodeBlock& operator=(const CodeBlock&) = delete;
    CodeBlock(CodeBlock&& o) noexcept { *this = std::move(o); }
    CodeBlock& operator=(CodeBlock&& o) noexcept;
    ~CodeBlock() { release(); }

    void* code() const { return rx_; }
    std::size_t size() const { return size_; }
    bool empty() const { return rx_ == nullptr; }
    // Writes a 64-bit value at `offset` from the block's start.
    void patch_u64(std::size_t offset, std::uint64_t value);
    void release();

private:
    void* rx_ = nullptr;
    void* rw_ = nullptr;
    std::size_t size_ = 0;
};

class Emitter {
public:
    Emitter();
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    x86::Assembler& a() { return *assembler_; }

    Label new_label() { return assembler_->newLabel(); }
    void bind(Label label) { assembler_->bind(label); }
    bool is_bound(Label label) const { return code_.isLabelBound(label); }
    void jump(Label target) { assembler_->jmp(target); }
    // Jump to `target` when (lhs cond rhs) holds.
    void cmp_jump(x86::CondCode cond, const x86::Gp& lhs, const asmjit::Operand& rhs, Label target);

    // Entry of a translated function: (RAM base, cpu_context*) -> S0, S1, with the five saved
    // registers pushed; the stack stays 16-byte aligned at every call.
    // `save_rbp`: the body uses rbp, which the entry saves and the return restores. `locals`
    // (a multiple of 16) bytes at rsp are the function's own; calls stay 16-byte aligned.
    void function_entry(bool save_rbp = false, std::int32_t locals = 0);
    void function_return(bool save_rbp = false, std::int32_t locals = 0);
    // Frame of a small forwarding function: no saved registers.

    // RAM base as passed in (S0 - 0x80000000) into a register.
    void load_ram_base(const x86::Gp& dst);

    void call_c(const void* function);
    void call_reg(const x86::Gp& target) { assembler_->call(target); }
    void call_label(Label target) { assembler_->call(target); }
    // A call through an absolute 64-bit target that can be rewritten after generation.
    // Returns the offset of the 8-byte target within the code.
    std::size_t patchable_call(std::uint64_t placeholder);

    std::size_t offset() const { return assembler_->offset(); }

    // Generates the code into one executable block. Label offsets stay readable afterwards.
    bool finish(CodeBlock& out);
    std::uint64_t label_offset(Label label) const { return code_.labelOffsetFromBase(label); }

    // True once the assembler rejected an instruction; such code is never finished.
    bool failed() const { return errors_.failed; }

private:
    struct ErrorRecorder : asmjit::ErrorHandler {
        bool failed = false;
        void handleError(asmjit::Error, const char*, asmjit::BaseEmitter*) override { failed = true; }
    };
    ErrorRecorder errors_;
    asmjit::CodeHolder code_;
    std::unique_ptr<x86::Assembler> assembler_;
};

}  // namespace N64Tarvo::emit
