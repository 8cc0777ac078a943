/*
 * Finds the jump tables behind a function's register jumps and reads their entries from the ROM.
 * The first pass walks the instructions in program order, keeping for each register and stack slot
 * what is known about it: an upper half from lui, a low offset, an added index, or a word loaded
 * from a table. A jr through such a loaded word records a table. The second pass sorts the tables
 * by address, picks the section that holds each one and reads words until one cannot be a target
 * inside the function. Branches are not followed, so the tracked state is that of straight-line
 * order.
 */
#include "n64tarvo/analysis.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace N64Tarvo {
namespace {
constexpr std::uint32_t reg_sp = 29;
constexpr std::uint32_t reg_ra = 31;
}  // namespace

// Applies one instruction to the tracked state. regs and stack carry over between calls, so
// instructions must be passed in program order, starting from cleared state. Returns false only
// for a misaligned or negative sp offset in lw or sw; a pattern it does not recognize merely makes
// the destination unknown.
bool analyze_instruction(const Instruction& in, std::vector<JumpTable>& tables, RegState (&regs)[32],
                         std::vector<RegState>& stack) {
    const std::uint32_t rs = in.rs(), rt = in.rt(), rd = in.rd();
    const std::uint16_t imm = in.imm16();
    const std::int16_t simm = static_cast<std::int16_t>(imm);
    auto stack_slot = [&](bool is_load) -> RegState* {
        if (imm % 4 != 0) {
            fmt::print(stderr, fmt::runtime(is_load ? "Invalid alignment on offset for lw from stack: {}\n"
                                       : "Invalid alignment on offset for sw to stack: {}\n"),
                       simm);
            return nullptr;
        }
        // Tested on the raw bits because imm is unsigned: an offset of -4 is 0xFFFC here and would
        // otherwise pass as slot 16383.
        if (imm & 0x8000) {
            fmt::print(stderr, fmt::runtime(is_load ? "Negative offset for lw from stack: {}\n" : "Negative offset for sw to stack: {}\n"),
                       simm);
            return nullptr;
        }
        // One slot per 32-bit word: offset 0x1C is slot 7 and grows the vector to 8 entries, the
        // new ones unknown. The returned pointer goes into the vector, so it must be used before
        // another call can grow it.
        const std::size_t slot = imm / 4;
        if (stack.size() <= slot) stack.resize(slot + 1);
        return &stack[slot];
    };
    // Writes to r0 are tracked like any other register; r0 is never read as a table base in
    // practice and clearing it keeps the states independent of that.
    switch (in.id()) {
        case InstrId::lui:
            regs[rt] = RegState{};
            regs[rt].hi_value = static_cast<std::uint32_t>(imm) << 16;
            regs[rt].has_hi = true;
            break;
        case InstrId::addiu: {
            // Works on a copy so that rs keeps its own state when rt is another register. Only one
            // low offset can be recorded; a second addiu on top of it makes the result unknown.
            RegState copy = regs[rs];
            if (copy.has_lo_offset) {
                regs[rt] = RegState{};
            } else {
                copy.lo_offset = simm;
                copy.has_lo_offset = true;
                regs[rt] = copy;
            }
            break;
        }
        case InstrId::addu: {
            const bool hs = regs[rs].has_hi, ht = regs[rt].has_hi;
            // Exactly one side must carry a lui half: that side is the table base and the other
            // the index. With both or neither, the roles cannot be told apart and the result is
            // unknown. The low offset is kept, so an addiu before the addu still counts.
            if (hs != ht) {
                RegState base = hs ? regs[rs] : regs[rt];
                base.index_add_address = in.vram();
                base.index_register = static_cast<std::uint8_t>(hs ? rt : rs);
                base.has_index = true;
                regs[rd] = base;
            } else {
                regs[rd] = RegState{};
            }
            break;
        }
        case InstrId::or_:
        case InstrId::daddu:
            // With r0 as one operand these are register moves, so the state follows the value into
            // rd. With two real operands the result is unknown.
            if (rs != 0 && rt != 0) regs[rd] = RegState{};
            else if (rt == 0) regs[rd] = regs[rs];
            else regs[rd] = regs[rt];
            break;
        case InstrId::lw:
            if (rs == reg_sp) {
                RegState* slot = stack_slot(true);
                if (!slot) return false;
                // Reloading a spilled register brings back the state that sw saved, so a table
                // base or loaded target survives a trip through the stack.
                regs[rt] = *slot;
            } else {
                const RegState& base = regs[rs];
                if (base.has_hi && base.has_index) {
                    // The low part of the address may come from the addiu or from the load itself,
                    // but not from both.
                    if (imm != 0 && base.has_lo_offset) {
                        regs[rt] = RegState{};
                    } else {
                        // Built aside because base refers into regs and rt may be the same
                        // register, as in lw t0, 0(t0); writing in place would wipe the fields
                        // still to be read.
                        RegState loaded{};
                        // The low half is signed: with a lui half of 0x80120000 and imm 0x9A40
                        // (-0x65C0), the table is at 0x80119A40.
                        loaded.table_address = imm != 0 ? base.hi_value + static_cast<std::uint32_t>(std::int32_t{simm})
                                                        : base.hi_value + static_cast<std::uint32_t>(base.lo_offset);
                        loaded.load_address = in.vram();
                        loaded.load_index_register = base.index_register;
                        loaded.load_index_add_address = base.index_add_address;
                        loaded.has_table_load = true;
                        regs[rt] = loaded;
                    }
                } else {
                    regs[rt] = RegState{};
                }
            }
            break;
        case InstrId::sw:
            if (rs == reg_sp) {
                RegState* slot = stack_slot(false);
                if (!slot) return false;
                *slot = regs[rt];
            }
            break;
        case InstrId::jr:
            // A jr through ra is taken as a return, and one through a register without a table
            // load is left unrecorded. The section and the entries are filled in later by
            // analyze_function.
            if (rs != reg_ra && regs[rs].has_table_load) {
                JumpTable t;
                t.address = regs[rs].table_address;
                t.addend_register = regs[rs].load_index_register;
                t.lw_address = regs[rs].load_address;
                t.add_address = regs[rs].load_index_add_address;
                t.jr_address = in.vram();
                tables.push_back(std::move(t));
            }
            break;
        default:
            // Other writes must clear the destination, or a later jr could be matched to a table
            // address the register no longer holds.
            if (in.writes_rd()) regs[rd] = RegState{};
            if (in.writes_rt()) regs[rt] = RegState{};
            break;
    }
    return true;
}

// Fails when a stack access is rejected or a table turns out to have no entries. Pass an empty
// tables vector: entries are appended, and everything already in it would be sorted and scanned
// again.
bool analyze_function(const Context& ctx, const Function& func, const std::vector<Instruction>& instructions,
                      std::vector<JumpTable>& tables) {
    RegState regs[32]{};
    std::vector<RegState> stack;
    for (const Instruction& in : instructions)
        if (!analyze_instruction(in, tables, regs, stack)) return false;

    // Sorted so that the start of the next table can serve as the end of the one before it.
    std::sort(tables.begin(), tables.end(), [](const JumpTable& a, const JumpTable& b) { return a.address < b.address; });
    // Computed in 64 bits so that a function near the top of the address space does not wrap.
    const std::uint64_t func_end = static_cast<std::uint64_t>(func.vram) + 4ull * func.words.size();
    const Section& own = ctx.sections.at(func.section_index);
    for (std::size_t t = 0; t < tables.size(); ++t) {
        JumpTable& table = tables[t];
        const std::uint64_t limit = t + 1 < tables.size() ? tables[t + 1].address : 0xFFFFFFFFull;
        table.section_index = func.section_index;
        // Signed, since the ROM offset is usually far below the address. With rom 0x1000 and vram
        // 0x80000400 the delta is -0x7FFFF400, which puts a table at 0x80000600 at ROM offset
        // 0x1200.
        std::int64_t rom_delta = static_cast<std::int64_t>(func.rom) - static_cast<std::int64_t>(func.vram);
        auto contains = [](const Section& s, std::uint32_t a) {
            return a >= s.ram_addr && static_cast<std::uint64_t>(a) < static_cast<std::uint64_t>(s.ram_addr) + s.size;
        };
        if (!contains(own, table.address)) {
            for (std::size_t i = 0; i < ctx.sections.size(); ++i) {
                const Section& s = ctx.sections[i];
                const bool overlaps = static_cast<std::uint64_t>(s.ram_addr) < static_cast<std::uint64_t>(own.ram_addr) + own.size &&
                                      static_cast<std::uint64_t>(own.ram_addr) < static_cast<std::uint64_t>(s.ram_addr) + s.size;
                // A section that shares addresses with the function's own cannot be in memory
                // beside it, so it is passed over even if it contains the table address. The first
                // remaining match wins; without one, the function's own section and delta stay in
                // use.
                if (contains(s, table.address) && !overlaps) {
                    table.section_index = static_cast<std::uint16_t>(i);
                    rom_delta = static_cast<std::int64_t>(s.rom_addr) - static_cast<std::int64_t>(s.ram_addr);
                    break;
                }
            }
        }
        for (std::uint64_t a = table.address; a < limit; a += 4) {
            const std::int64_t rom_pos = static_cast<std::int64_t>(a) + rom_delta;
            // Checked before the pointer is formed, so a table running past the end of the ROM
            // simply ends there.
            if (rom_pos < 0 || static_cast<std::uint64_t>(rom_pos) + 4 > ctx.rom.size()) break;
            const std::uint8_t* p = ctx.rom.data() + rom_pos;
            // The ROM image is read as big-endian, whatever the host's byte order.
            const std::uint32_t value = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                        (std::uint32_t{p[2]} << 8) | p[3];
            // A table has no stored length, so the first word that is not an address inside the
            // function ends it. For a function at 0x80001000 with 0x40 words, 0x800010F8 is an
            // entry and 0x80001100 stops the scan.
            if (value < func.vram || value >= func_end) break;
            table.entries.push_back(value);
        }
        if (table.entries.empty()) {
            fmt::print("Failed to determine size of jump table at 0x{:08X} for instruction at 0x{:08X}\n", table.address,
                       table.jr_address);
            return false;
        }
    }
    return true;
}

}  // namespace N64Tarvo
