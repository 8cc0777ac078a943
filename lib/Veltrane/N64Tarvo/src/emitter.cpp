#include "n64tarvo/emitter.hpp"

#include <cstring>
#include <mutex>

namespace N64Tarvo::emit {
namespace {

// One allocator of executable memory for the process; asmjit's allocator locks internally.
// It is never destroyed, so code blocks held by static objects can still be released at exit.
asmjit::JitAllocator& jit_allocator() {
    static auto* allocator = new asmjit::JitAllocator();
    return *allocator;
}

}  // namespace

CodeBlock& CodeBlock::operator=(CodeBlock&& o) noexcept {
    if (this != &o) {
        release();
        rx_ = o.rx_;
        rw_ = o.rw_;
        size_ = o.size_;
        o.rx_ = o.rw_ = nullptr;
        o.size_ = 0;
    }
    return *this;
}

void CodeBlock::patch_u64(std::size_t offset, std::uint64_t value) {
    std::memcpy(static_cast<std::uint8_t*>(rw_) + offset, &value, 8);
    asmjit::VirtMem::flushInstructionCache(static_cast<std::uint8_t*>(rx_) + offset, 8);
}

void CodeBlock::release() {
    if (rx_) jit_allocator().release(rx_);
    rx_ = rw_ = nullptr;
    size_ = 0;
}

Emitter::Emitter() {
    code_.init(asmjit::Environment::host());
    code_.setErrorHandler(&errors_);
    assembler_ = std::make_unique<x86::Assembler>(&code_);
}

void Emitter::cmp_jump(x86::CondCode cond, const x86::Gp& lhs, const asmjit::Operand& rhs, Label target) {
    if (rhs.isImm()) assembler_->cmp(lhs, rhs.as<asmjit::Imm>());
    else assembler_->cmp(lhs, rhs.as<x86::Gp>());
    assembler_->j(cond, target);
}

void Emitter::function_entry(bool save_rbp, std::int32_t locals) {
    x86::Assembler& a = *assembler_;
    // Return address + 5 pushes = 48 bytes: calls from the body are 16-byte aligned.
    a.push(S4);
    a.push(S0);
    a.push(S1);
    a.push(S2);
    a.push(S3);
    // Six pushes and the return address: 8 more bytes keep calls 16-byte aligned.
    if (save_rbp) a.push(x86::rbp);
    if (const std::int32_t extra = (save_rbp ? 8 : 0) + locals; extra != 0) a.sub(x86::rsp, extra);
    a.mov(S0, x86::rdi);
    a.mov(S1, x86::rsi);
    a.mov(x86::eax, 0x80000000u);  // zero-extended
    a.add(S0, x86::rax);
}

void Emitter::function_return(bool save_rbp, std::int32_t locals) {
    x86::Assembler& a = *assembler_;
    if (const std::int32_t extra = (save_rbp ? 8 : 0) + locals; extra != 0) a.add(x86::rsp, extra);
    if (save_rbp) a.pop(x86::rbp);
    a.pop(S3);
    a.pop(S2);
    a.pop(S1);
    a.pop(S0);
    a.pop(S4);
    a.ret();
}

void Emitter::load_ram_base(const x86::Gp& dst) {
    // S0 - 0x80000000: adding the sign-extended immediate -0x80000000.
    assembler_->lea(dst, x86::ptr(S0, -0x7FFFFFFF - 1));
}

void Emitter::call_c(const void* function) {
    assembler_->mov(x86::rax, asmjit::Imm(reinterpret_cast<std::uint64_t>(function)));
    assembler_->call(x86::rax);
}

std::size_t Emitter::patchable_call(std::uint64_t placeholder) {
    // movabs r11, imm64 (49 BB imm64): always the long form so the target can be rewritten.
    const std::uint8_t prefix[2] = {0x49, 0xBB};
    assembler_->embed(prefix, 2);
    const std::size_t at = assembler_->offset();
    assembler_->embed(&placeholder, 8);
    assembler_->call(x86::r11);
    return at;
}

bool Emitter::finish(CodeBlock& out) {
    if (errors_.failed) return false;
    if (code_.flatten() != asmjit::kErrorOk) return false;
    if (code_.resolveUnresolvedLinks() != asmjit::kErrorOk) return false;
    const std::size_t size = code_.codeSize();
    void* rx = nullptr;
    void* rw = nullptr;
    if (jit_allocator().alloc(&rx, &rw, size == 0 ? 1 : size) != asmjit::kErrorOk) return false;
    if (code_.relocateToBase(reinterpret_cast<std::uint64_t>(rx)) != asmjit::kErrorOk) {
        jit_allocator().release(rx);
        return false;
    }
    if (errors_.failed ||
        code_.copyFlattenedData(rw, size, asmjit::CopySectionFlags::kPadSectionBuffer) != asmjit::kErrorOk) {
        jit_allocator().release(rx);
        return false;
    }
    asmjit::VirtMem::flushInstructionCache(rx, size);
    out = CodeBlock(rx, rw, size);
    return true;
}

}  // namespace N64Tarvo::emit
