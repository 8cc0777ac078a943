#pragma once
// A tiny MIPS encoder for tests and benchmarks: one function per instruction form.

#include <cstdint>

namespace mips {

enum Reg : std::uint32_t {
    zero, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
    s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra,
};

constexpr std::uint32_t R(std::uint32_t rs, std::uint32_t rt, std::uint32_t rd, std::uint32_t sa, std::uint32_t funct) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
}
constexpr std::uint32_t I(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::int32_t imm) {
    return (op << 26) | (rs << 21) | (rt << 16) | (static_cast<std::uint32_t>(imm) & 0xFFFF);
}
constexpr std::uint32_t J(std::uint32_t op, std::uint32_t target) { return (op << 26) | ((target >> 2) & 0x03FFFFFF); }

constexpr std::uint32_t nop = 0;
constexpr std::uint32_t sll(Reg rd, Reg rt, std::uint32_t sa) { return R(0, rt, rd, sa, 0); }
constexpr std::uint32_t srl(Reg rd, Reg rt, std::uint32_t sa) { return R(0, rt, rd, sa, 2); }
constexpr std::uint32_t sra(Reg rd, Reg rt, std::uint32_t sa) { return R(0, rt, rd, sa, 3); }
constexpr std::uint32_t sllv(Reg rd, Reg rt, Reg rs) { return R(rs, rt, rd, 0, 4); }
constexpr std::uint32_t srlv(Reg rd, Reg rt, Reg rs) { return R(rs, rt, rd, 0, 6); }
constexpr std::uint32_t srav(Reg rd, Reg rt, Reg rs) { return R(rs, rt, rd, 0, 7); }
constexpr std::uint32_t jr(Reg rs) { return R(rs, 0, 0, 0, 8); }
constexpr std::uint32_t jalr(Reg rd, Reg rs) { return R(rs, 0, rd, 0, 9); }
constexpr std::uint32_t syscall = 0xC;
constexpr std::uint32_t brk = 0xD;
constexpr std::uint32_t sync = 0xF;
constexpr std::uint32_t mfhi(Reg rd) { return R(0, 0, rd, 0, 0x10); }
constexpr std::uint32_t mthi(Reg rs) { return R(rs, 0, 0, 0, 0x11); }
constexpr std::uint32_t mflo(Reg rd) { return R(0, 0, rd, 0, 0x12); }
constexpr std::uint32_t mtlo(Reg rs) { return R(rs, 0, 0, 0, 0x13); }
constexpr std::uint32_t dsllv(Reg rd, Reg rt, Reg rs) { return R(rs, rt, rd, 0, 0x14); }
constexpr std::uint32_t dsrlv(Reg rd, Reg rt, Reg rs) { return R(rs, rt, rd, 0, 0x16); }
constexpr std::uint32_t dsrav(Reg rd, Reg rt, Reg rs) { return R(rs, rt, rd, 0, 0x17); }
constexpr std::uint32_t mult(Reg rs, Reg rt) { return R(rs, rt, 0, 0, 0x18); }
constexpr std::uint32_t multu(Reg rs, Reg rt) { return R(rs, rt, 0, 0, 0x19); }
constexpr std::uint32_t div(Reg rs, Reg rt) { return R(rs, rt, 0, 0, 0x1A); }
constexpr std::uint32_t divu(Reg rs, Reg rt) { return R(rs, rt, 0, 0, 0x1B); }
constexpr std::uint32_t dmult(Reg rs, Reg rt) { return R(rs, rt, 0, 0, 0x1C); }
constexpr std::uint32_t dmultu(Reg rs, Reg rt) { return R(rs, rt, 0, 0, 0x1D); }
constexpr std::uint32_t ddiv(Reg rs, Reg rt) { return R(rs, rt, 0, 0, 0x1E); }
constexpr std::uint32_t ddivu(Reg rs, Reg rt) { return R(rs, rt, 0, 0, 0x1F); }
constexpr std::uint32_t add(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 0x20); }
constexpr std::uint32_t addu(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 0x21); }
constexpr std::uint32_t sub(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 0x22); }
constexpr std::uint32_t subu(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 0x23); }
constexpr std::uint32_t and_(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 0x24); }
constexpr std::uint32_t or_(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 0x25); }
constexpr std::uint32_t xor_(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 0x26); }
constexpr std::uint32_t nor(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 0x27); }
constexpr std::uint32_t slt(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 0x2A); }
constexpr std::uint32_t sltu(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 0x2B); }
constexpr std::uint32_t daddu(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 0x2D); }
constexpr std::uint32_t dsubu(Reg rd, Reg rs, Reg rt) { return R(rs, rt, rd, 0, 0x2F); }
constexpr std::uint32_t teq(Reg rs, Reg rt) { return R(rs, rt, 0, 0, 0x34); }
constexpr std::uint32_t dsll(Reg rd, Reg rt, std::uint32_t sa) { return R(0, rt, rd, sa, 0x38); }
constexpr std::uint32_t dsrl(Reg rd, Reg rt, std::uint32_t sa) { return R(0, rt, rd, sa, 0x3A); }
constexpr std::uint32_t dsra(Reg rd, Reg rt, std::uint32_t sa) { return R(0, rt, rd, sa, 0x3B); }
constexpr std::uint32_t dsll32(Reg rd, Reg rt, std::uint32_t sa) { return R(0, rt, rd, sa, 0x3C); }
constexpr std::uint32_t dsrl32(Reg rd, Reg rt, std::uint32_t sa) { return R(0, rt, rd, sa, 0x3E); }
constexpr std::uint32_t dsra32(Reg rd, Reg rt, std::uint32_t sa) { return R(0, rt, rd, sa, 0x3F); }

// Branch offsets are in instructions, relative to the delay slot.
constexpr std::uint32_t bltz(Reg rs, std::int32_t off) { return I(1, rs, 0, off); }
constexpr std::uint32_t bgez(Reg rs, std::int32_t off) { return I(1, rs, 1, off); }
constexpr std::uint32_t bltzl(Reg rs, std::int32_t off) { return I(1, rs, 2, off); }
constexpr std::uint32_t bgezl(Reg rs, std::int32_t off) { return I(1, rs, 3, off); }
constexpr std::uint32_t bltzal(Reg rs, std::int32_t off) { return I(1, rs, 0x10, off); }
constexpr std::uint32_t bgezal(Reg rs, std::int32_t off) { return I(1, rs, 0x11, off); }
constexpr std::uint32_t bltzall(Reg rs, std::int32_t off) { return I(1, rs, 0x12, off); }
constexpr std::uint32_t bgezall(Reg rs, std::int32_t off) { return I(1, rs, 0x13, off); }
constexpr std::uint32_t j(std::uint32_t target) { return J(2, target); }
constexpr std::uint32_t jal(std::uint32_t target) { return J(3, target); }
constexpr std::uint32_t beq(Reg rs, Reg rt, std::int32_t off) { return I(4, rs, rt, off); }
constexpr std::uint32_t bne(Reg rs, Reg rt, std::int32_t off) { return I(5, rs, rt, off); }
constexpr std::uint32_t blez(Reg rs, std::int32_t off) { return I(6, rs, 0, off); }
constexpr std::uint32_t bgtz(Reg rs, std::int32_t off) { return I(7, rs, 0, off); }
constexpr std::uint32_t b(std::int32_t off) { return beq(zero, zero, off); }
constexpr std::uint32_t addi(Reg rt, Reg rs, std::int32_t imm) { return I(8, rs, rt, imm); }
constexpr std::uint32_t addiu(Reg rt, Reg rs, std::int32_t imm) { return I(9, rs, rt, imm); }
constexpr std::uint32_t slti(Reg rt, Reg rs, std::int32_t imm) { return I(0xA, rs, rt, imm); }
constexpr std::uint32_t sltiu(Reg rt, Reg rs, std::int32_t imm) { return I(0xB, rs, rt, imm); }
constexpr std::uint32_t andi(Reg rt, Reg rs, std::uint32_t imm) { return I(0xC, rs, rt, static_cast<std::int32_t>(imm)); }
constexpr std::uint32_t ori(Reg rt, Reg rs, std::uint32_t imm) { return I(0xD, rs, rt, static_cast<std::int32_t>(imm)); }
constexpr std::uint32_t xori(Reg rt, Reg rs, std::uint32_t imm) { return I(0xE, rs, rt, static_cast<std::int32_t>(imm)); }
constexpr std::uint32_t lui(Reg rt, std::uint32_t imm) { return I(0xF, 0, rt, static_cast<std::int32_t>(imm)); }
constexpr std::uint32_t beql(Reg rs, Reg rt, std::int32_t off) { return I(0x14, rs, rt, off); }
constexpr std::uint32_t bnel(Reg rs, Reg rt, std::int32_t off) { return I(0x15, rs, rt, off); }
constexpr std::uint32_t daddiu(Reg rt, Reg rs, std::int32_t imm) { return I(0x19, rs, rt, imm); }
constexpr std::uint32_t ldl(Reg rt, std::int32_t off, Reg base) { return I(0x1A, base, rt, off); }
constexpr std::uint32_t ldr(Reg rt, std::int32_t off, Reg base) { return I(0x1B, base, rt, off); }
constexpr std::uint32_t lb(Reg rt, std::int32_t off, Reg base) { return I(0x20, base, rt, off); }
constexpr std::uint32_t lh(Reg rt, std::int32_t off, Reg base) { return I(0x21, base, rt, off); }
constexpr std::uint32_t lwl(Reg rt, std::int32_t off, Reg base) { return I(0x22, base, rt, off); }
constexpr std::uint32_t lw(Reg rt, std::int32_t off, Reg base) { return I(0x23, base, rt, off); }
constexpr std::uint32_t lbu(Reg rt, std::int32_t off, Reg base) { return I(0x24, base, rt, off); }
constexpr std::uint32_t lhu(Reg rt, std::int32_t off, Reg base) { return I(0x25, base, rt, off); }
constexpr std::uint32_t lwr(Reg rt, std::int32_t off, Reg base) { return I(0x26, base, rt, off); }
constexpr std::uint32_t lwu(Reg rt, std::int32_t off, Reg base) { return I(0x27, base, rt, off); }
constexpr std::uint32_t sb(Reg rt, std::int32_t off, Reg base) { return I(0x28, base, rt, off); }
constexpr std::uint32_t sh(Reg rt, std::int32_t off, Reg base) { return I(0x29, base, rt, off); }
constexpr std::uint32_t swl(Reg rt, std::int32_t off, Reg base) { return I(0x2A, base, rt, off); }
constexpr std::uint32_t sw(Reg rt, std::int32_t off, Reg base) { return I(0x2B, base, rt, off); }
constexpr std::uint32_t sdl(Reg rt, std::int32_t off, Reg base) { return I(0x2C, base, rt, off); }
constexpr std::uint32_t sdr(Reg rt, std::int32_t off, Reg base) { return I(0x2D, base, rt, off); }
constexpr std::uint32_t swr(Reg rt, std::int32_t off, Reg base) { return I(0x2E, base, rt, off); }
constexpr std::uint32_t lwc1(std::uint32_t ft, std::int32_t off, Reg base) { return I(0x31, base, ft, off); }
constexpr std::uint32_t ldc1(std::uint32_t ft, std::int32_t off, Reg base) { return I(0x35, base, ft, off); }
constexpr std::uint32_t ld(Reg rt, std::int32_t off, Reg base) { return I(0x37, base, rt, off); }
constexpr std::uint32_t swc1(std::uint32_t ft, std::int32_t off, Reg base) { return I(0x39, base, ft, off); }
constexpr std::uint32_t sdc1(std::uint32_t ft, std::int32_t off, Reg base) { return I(0x3D, base, ft, off); }
constexpr std::uint32_t sd(Reg rt, std::int32_t off, Reg base) { return I(0x3F, base, rt, off); }

constexpr std::uint32_t mfc0(Reg rt, std::uint32_t rd) { return (0x10u << 26) | (0u << 21) | (rt << 16) | (rd << 11); }
constexpr std::uint32_t mtc0(Reg rt, std::uint32_t rd) { return (0x10u << 26) | (4u << 21) | (rt << 16) | (rd << 11); }
constexpr std::uint32_t cop1(std::uint32_t fmt, std::uint32_t ft, std::uint32_t fs, std::uint32_t fd, std::uint32_t funct) {
    return (0x11u << 26) | (fmt << 21) | (ft << 16) | (fs << 11) | (fd << 6) | funct;
}
constexpr std::uint32_t mfc1(Reg rt, std::uint32_t fs) { return cop1(0, rt, fs, 0, 0); }
constexpr std::uint32_t dmfc1(Reg rt, std::uint32_t fs) { return cop1(1, rt, fs, 0, 0); }
constexpr std::uint32_t cfc1(Reg rt, std::uint32_t fs) { return cop1(2, rt, fs, 0, 0); }
constexpr std::uint32_t mtc1(Reg rt, std::uint32_t fs) { return cop1(4, rt, fs, 0, 0); }
constexpr std::uint32_t dmtc1(Reg rt, std::uint32_t fs) { return cop1(5, rt, fs, 0, 0); }
constexpr std::uint32_t ctc1(Reg rt, std::uint32_t fs) { return cop1(6, rt, fs, 0, 0); }
constexpr std::uint32_t bc1f(std::int32_t off) { return (0x11u << 26) | (8u << 21) | (0u << 16) | (static_cast<std::uint32_t>(off) & 0xFFFF); }
constexpr std::uint32_t bc1t(std::int32_t off) { return (0x11u << 26) | (8u << 21) | (1u << 16) | (static_cast<std::uint32_t>(off) & 0xFFFF); }
constexpr std::uint32_t bc1tl(std::int32_t off) { return (0x11u << 26) | (8u << 21) | (3u << 16) | (static_cast<std::uint32_t>(off) & 0xFFFF); }
constexpr std::uint32_t fmt_s = 0x10, fmt_d = 0x11, fmt_w = 0x14, fmt_l = 0x15;
// fd = fs op ft for the given format and funct.
constexpr std::uint32_t fop(std::uint32_t fmt, std::uint32_t funct, std::uint32_t fd, std::uint32_t fs, std::uint32_t ft = 0) {
    return cop1(fmt, ft, fs, fd, funct);
}
constexpr std::uint32_t fcmp(std::uint32_t fmt, std::uint32_t cond, std::uint32_t fs, std::uint32_t ft) {
    return cop1(fmt, ft, fs, 0, 0x30 | cond);
}

}  // namespace mips
