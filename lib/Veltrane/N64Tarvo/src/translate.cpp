// Function translation driver, instruction translation, and the jumps, branches and calls
// with their delay slots.

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>
#include <fmt/ostream.h>

#include "n64tarvo/generator.hpp"

namespace N64Tarvo {

JalTargetResult resolve_jal_target(const Context& ctx, std::uint16_t section, std::uint32_t target, std::size_t& out) {
    if (ctx.always_lookup_calls) return JalTargetResult::Ambiguous;
    bool in_section = false;
    if (section < ctx.sections.size()) {
        const Section& s = ctx.sections[section];
        in_section = target >= s.ram_addr && static_cast<std::uint64_t>(target) < static_cast<std::uint64_t>(s.ram_addr) + s.size;
    }
    auto it = ctx.functions_by_vram.find(target);
    if (it == ctx.functions_by_vram.end()) return in_section ? JalTargetResult::StaticFunction : JalTargetResult::NotFound;
    thread_local std::vector<std::size_t> candidates;
    candidates.clear();
    bool own_won = false;
    for (std::size_t index : it->second) {
        const Function& f = ctx.functions[index];
        if (f.words.empty() && (f.vram >> 24) != 0x8F) continue;
        if (f.section_index == section) {
            candidates.clear();
            candidates.push_back(index);
            own_won = true;
            break;
        }
        if (f.section_index < ctx.sections.size() && ctx.sections[f.section_index].relocatable) continue;
        candidates.push_back(index);
    }
    if (!own_won && in_section) return JalTargetResult::StaticFunction;
    if (candidates.empty()) return JalTargetResult::NotFound;
    if (candidates.size() == 1) {
        out = candidates[0];
        return JalTargetResult::Found;
    }
    return JalTargetResult::Ambiguous;
}

namespace {

constexpr std::uint32_t make_be(std::uint32_t w) { return __builtin_bswap32(w); }

// The four operation tables indexed by instruction id, built once from the maps: one array
// read per table and instruction instead of a hash lookup.
struct OperationIndex {
    std::array<const BinaryOp*, static_cast<std::size_t>(InstrId::count)> binary{};
    std::array<const UnaryOp*, static_cast<std::size_t>(InstrId::count)> unary{};
    std::array<const ConditionalBranchOp*, static_cast<std::size_t>(InstrId::count)> branch{};
    std::array<const StoreOp*, static_cast<std::size_t>(InstrId::count)> store{};

    OperationIndex() {
        for (const auto& [id, op] : binary_ops) binary.at(static_cast<std::size_t>(id)) = &op;
        for (const auto& [id, op] : unary_ops) unary.at(static_cast<std::size_t>(id)) = &op;
        for (const auto& [id, op] : conditional_branch_ops) branch.at(static_cast<std::size_t>(id)) = &op;
        for (const auto& [id, op] : store_ops) store.at(static_cast<std::size_t>(id)) = &op;
    }
};

const OperationIndex& operation_index() {
    static const OperationIndex index;
    return index;
}

template <typename T, std::size_t N>
const T* find_operation(const std::array<const T*, N>& table, InstrId id) {
    const auto i = static_cast<std::size_t>(id);
    return i < N ? table[i] : nullptr;
}

struct RelocFacts {
    bool has = false;
    std::uint16_t section_index = 0;
    std::optional<std::uint32_t> reference_symbol;
    std::uint8_t type = 0;
    std::uint32_t target_offset = 0;
};

// The state shared by the steps of one instruction's translation.
struct Step {
    Generator& g;
    const Context& ctx;
    const Function& func;
    std::size_t func_index;
    const std::vector<JumpTable>& analysis;
    const std::set<std::uint32_t>& jt_loads;
    std::size_t index;
    const std::vector<Instruction>& instrs;
    std::ostream& out;
    int link_index;
    std::size_t reloc_index;
    bool& needs_link_branch;
    bool tag;
    StaticFunctions& statics;
    const Instruction& instr;
    std::uint32_t addr;
    RelocFacts reloc;
    InstructionContext ic;

    bool text;

    void indent() {
        if (text) out << "    ";
    }

    bool in_function(std::uint32_t target) const {
        return target >= func.vram &&
               static_cast<std::uint64_t>(target) < static_cast<std::uint64_t>(func.vram) + 4ull * func.words.size();
    }
    bool function_starts_at(std::uint32_t target) const { return ctx.functions_by_vram.contains(target); }

    bool translate_delay_slot(bool use_indent) {
        if (index + 1 >= instrs.size()) return true;
        const Section& section = ctx.sections[func.section_index];
        std::size_t next_reloc = reloc_index;
        if (reloc_index + 1 < section.relocs.size() && section.relocs[reloc_index].address < addr + 4) ++next_reloc;
        bool dummy_link = false, dummy_likely = false;
        return translate_instruction(g, ctx, func, func_index, analysis, jt_loads, index + 1, instrs, out, use_indent,
                                     false, link_index, next_reloc, dummy_link, dummy_likely, tag, statics);
    }

    void emit_link_goto() {
        if (needs_link_branch) {
            indent();
            g.emit_goto(fmt::format("after_{}", link_index));
        }
    }

    bool translate_call(std::uint32_t target, bool tail, bool use_indent) {
        if (reloc.section_index == section_index_event && reloc.has) {
            needs_link_branch = !tail;
            if (use_indent) indent();
            if (!translate_delay_slot(false)) return false;
            indent();
            g.emit_trigger_event(reloc.reference_symbol.value_or(0));
            emit_link_goto();
            return true;
        }
        enum class Kind { Reference, Lookup, ByName, Direct } kind;
        std::size_t direct_index = 0;
        std::string static_name;
        if (reloc.reference_symbol) {
            if (reloc.type != 4) {
                fmt::print(stderr, "Unsupported reloc type {} on jal instruction in {}\n", reloc.type, func.name);
                return false;
            }
            kind = Kind::Reference;
        } else {
            const std::uint16_t section =
                (reloc.has && reloc.section_index < 65500) ? reloc.section_index : func.section_index;
            switch (resolve_jal_target(ctx, section, target, direct_index)) {
                case JalTargetResult::Found: kind = Kind::Direct; break;
                case JalTargetResult::StaticFunction:
                    static_name = fmt::format("static_{}_{:08X}", func.section_index, target);
                    if (statics.size() <= func.section_index) statics.resize(func.section_index + 1);
                    statics[func.section_index].push_back(target);
                    kind = Kind::ByName;
                    break;
                case JalTargetResult::Ambiguous:
                    kind = Kind::Lookup;
                    if (!ctx.always_lookup_calls)
                        fmt::print(stderr,
                                   "[Info] Ambiguous jal target 0x{:08X} in function {}, falling back to function lookup\n",
                                   target, func.name);
                    break;
                case JalTargetResult::NotFound:
                default:
                    fmt::print(stderr, "No function found for jal target: 0x{:08X}\n", target);
                    return false;
            }
        }
        needs_link_branch = !tail;
        if (use_indent) indent();
        if (!translate_delay_slot(false)) return false;
        indent();
        if (tail) g.emit_tail_call_prologue(ctx);
        switch (kind) {
            case Kind::Reference:
                g.emit_call_reference_symbol(ctx, reloc.section_index, *reloc.reference_symbol, reloc.target_offset);
                break;
            case Kind::Lookup: g.emit_call_by_address(target); break;
            case Kind::ByName: g.emit_call_by_name(static_name); break;
            case Kind::Direct: g.emit_call_function(ctx, direct_index); break;
        }
        emit_link_goto();
        return true;
    }

    bool translate_register_call(int reg, bool tail) {
        if (!translate_delay_slot(false)) return false;
        indent();
        if (tail) g.emit_tail_call_prologue(ctx);
        g.emit_call_by_register(reg);
        emit_link_goto();
        return true;
    }

    bool translate_local_branch(std::uint32_t target) {
        if (!in_function(target)) {
            if (function_starts_at(target)) {
                fmt::print("Tail call in {} to 0x{:08X}\n", func.name, target);
                if (!translate_call(target, true, true)) return false;
                indent();
                g.emit_return(ctx, func_index);
                return true;
            }
            // The label of an address outside the function is never defined, so the goto stays
            // pending and the generator marks the whole output not good.
            fmt::print(stderr, "[Warn] Function {} is branching outside of the function (to 0x{:08X})\n", func.name,
                       target);
        }
        if (!translate_delay_slot(true)) return false;
        indent();
        indent();
        g.emit_goto(fmt::format("L_{:08X}", target));
        return true;
    }
};

}  // namespace

bool translate_instruction(Generator& g, const Context& ctx, const Function& func, std::size_t func_index,
                           const std::vector<JumpTable>& analysis, const std::set<std::uint32_t>& jt_loads,
                           std::size_t index, const std::vector<Instruction>& instrs, std::ostream& out, bool indent,
                           bool emit_link_branch, int link_index, std::size_t reloc_index, bool& needs_link_branch,
                           bool& is_branch_likely, bool tag, StaticFunctions& statics) {
    needs_link_branch = false;
    is_branch_likely = false;
    const Section& section = ctx.sections.at(func.section_index);
    const Instruction& original = instrs[index];
    const std::uint32_t addr = original.vram();
    // The text trace and the comments are built only for a generator that reads them.
    const bool text = g.wants_text();
    if (text) {
        out << "    ";
        g.emit_comment(fmt::format("0x{:08X}: {}", addr, original.disassemble()));
    }

    // A load of a jump-table entry becomes the address of the entry.
    Instruction instr = original;
    if (jt_loads.contains(addr)) instr = Instruction((original.word() & 0x03FFFFFFu) | (9u << 26), addr);
    const InstrId id = instr.id();

    RelocFacts reloc;
    if (!section.relocs.empty() && reloc_index < section.relocs.size() && section.relocs[reloc_index].address == addr) {
        const Reloc& r = section.relocs[reloc_index];
        reloc.has = true;
        reloc.section_index = r.target_section;
        if (r.reference_symbol) {
            reloc.type = r.type;
            reloc.target_offset = r.target_section_offset;
            if (r.type == 4 || r.type == 5 || r.type == 6) reloc.reference_symbol = r.symbol_index;
        } else if (r.target_section == section_index_absolute || r.target_section >= ctx.sections.size() ||
                   !ctx.sections[r.target_section].relocatable) {
            reloc.type = 0;
            reloc.target_offset = 0;
        } else {
            reloc.type = r.type;
            reloc.target_offset = r.target_section_offset;
        }
    }
    if (indent && text) out << "    ";

    InstructionContext ic;
    ic.rd = instr.rd();
    ic.rs = instr.rs();
    ic.rt = instr.rt();
    ic.sa = instr.sa();
    ic.fd = instr.fd();
    ic.fs = instr.fs();
    ic.ft = instr.ft();
    ic.fcr = instr.fcr();
    ic.imm16 = instr.imm16();
    ic.reloc_as_reference = reloc.reference_symbol.has_value() ? tag : false;
    ic.reloc_type = reloc.type;
    ic.reloc_section_index = reloc.section_index;
    ic.reloc_target_offset = reloc.target_offset;

    Step st{g, ctx, func, func_index, analysis, jt_loads, index, instrs, out, link_index, reloc_index,
            needs_link_branch, tag, statics, instr, addr, reloc, ic, text};
    auto do_indent = [&] {
        if (text) out << "    ";
    };

    bool handled = false;
    switch (id) {
        case InstrId::j:
        case InstrId::b: {
            const std::uint32_t target = instr.branch_target();
            if (target == addr) {
                do_indent();
                g.emit_pause_thread();
                return true;
            }
            if (!st.in_function(target)) {
                if (st.function_starts_at(target)) {
                    fmt::print("[Info] Tail call in {} to 0x{:08X}\n", func.name, target);
                    if (!st.translate_call(target, true, false)) return false;
                    do_indent();
                    g.emit_return(ctx, func_index);
                } else {
                    fmt::print(stderr, "Unhandled branch in {} at 0x{:08X} to 0x{:08X}\n", func.name, addr, target);
                    return false;
                }
            } else if (st.translate_delay_slot(false)) {
                do_indent();
                g.emit_goto(fmt::format("L_{:08X}", target));
                st.emit_link_goto();
            }
            handled = true;
            break;
        }
        case InstrId::jal:
            if (!st.translate_call(instr.branch_target(), false, false)) return false;
            handled = true;
            break;
        case InstrId::jr: {
            const std::uint32_t rs = instr.rs();
            const JumpTable* table = nullptr;
            if (rs != 31)
                for (const JumpTable& t : analysis)
                    if (t.jr_address == addr) {
                        table = &t;
                        break;
                    }
            if (table) {
                if (!st.translate_delay_slot(false)) return false;
                do_indent();
                g.emit_switch(ctx, *table, static_cast<int>(rs));
                for (std::size_t i = 0; i < table->entries.size(); ++i) {
                    do_indent();
                    do_indent();
                    g.emit_switch_case(static_cast<int>(i), fmt::format("L_{:08X}", table->entries[i]));
                }
                do_indent();
                do_indent();
                g.emit_switch_default(addr, table->address);
                do_indent();
                g.emit_switch_end();
            } else if (rs != 31) {
                fmt::print("[Info] Indirect tail call in {}\n", func.name);
                (void)st.translate_register_call(static_cast<int>(rs), true);
                do_indent();
                g.emit_return(ctx, func_index);
            } else if (st.translate_delay_slot(false)) {
                do_indent();
                g.emit_return(ctx, func_index);
                st.emit_link_goto();
            }
            handled = true;
            break;
        }
        case InstrId::jalr:
            if (instr.rd() != 31) {
                fmt::print(stderr, "Invalid return address reg for jalr: f{}\n", instr.rd());
                return false;
            }
            needs_link_branch = true;
            if (st.translate_delay_slot(false)) {
                do_indent();
                g.emit_call_by_register(static_cast<int>(instr.rs()));
                st.emit_link_goto();
            }
            handled = true;
            break;
        case InstrId::mult: case InstrId::multu: case InstrId::dmult: case InstrId::dmultu:
        case InstrId::div: case InstrId::divu: case InstrId::ddiv: case InstrId::ddivu:
            do_indent();
            g.emit_multiply_divide(id, static_cast<int>(instr.rs()), static_cast<int>(instr.rt()));
            handled = true;
            break;
        case InstrId::add:
        case InstrId::addu:
            for (const JumpTable& t : analysis)
                if (t.add_address == addr) {
                    do_indent();
                    g.emit_jump_table_addend(t, t.addend_register);
                    break;
                }
            break;
        case InstrId::syscall:
            do_indent();
            g.emit_syscall(addr);
            do_indent();
            g.emit_return(ctx, func_index);
            handled = true;
            break;
        case InstrId::break_:
            do_indent();
            g.emit_break(addr);
            handled = true;
            break;
        case InstrId::nop:
            if (text) out << "\n";
            handled = true;
            break;
        case InstrId::mfc0:
            if (instr.cop0_reg() != 12) {
                fmt::print(stderr, "Unhandled cop0 register in mfc0: {}\n", instr.cop0_reg());
                return false;
            }
            do_indent();
            g.emit_cop0_status_read(static_cast<int>(instr.rt()));
            handled = true;
            break;
        case InstrId::mtc0:
            if (instr.cop0_reg() != 12) {
                fmt::print(stderr, "Unhandled cop0 register in mtc0: {}\n", instr.cop0_reg());
                return false;
            }
            do_indent();
            g.emit_cop0_status_write(static_cast<int>(instr.rt()));
            handled = true;
            break;
        case InstrId::cfc1:
            if (instr.fcr() != 31) {
                fmt::print(stderr, "Invalid FP control register for cfc1: {}\n", instr.fcr());
                return false;
            }
            do_indent();
            g.emit_fcsr_read(static_cast<int>(instr.rt()));
            handled = true;
            break;
        case InstrId::ctc1:
            if (instr.fcr() != 31) {
                fmt::print(stderr, "Invalid FP control register for ctc1: {}\n", instr.fcr());
                return false;
            }
            do_indent();
            g.emit_fcsr_write(static_cast<int>(instr.rt()));
            handled = true;
            break;
        default:
            break;
    }

    const OperationIndex& operations = operation_index();
    if (const BinaryOp* found = find_operation(operations.binary, id)) {
        const BinaryOp& op = *found;
        do_indent();
        if (op.check_fr) {
            for (Operand o : {op.output, op.operands.operands[0], op.operands.operands[1]})
                if (is_fpu_operand(o)) g.emit_float_register_check(static_cast<int>(fpu_operand_register(o, ic)));
        }
        if (op.check_nan) {
            for (Operand o : op.operands.operands) {
                const int precision = fpu_operand_precision(o);
                if (precision >= 0) g.emit_nan_check(static_cast<int>(fpu_operand_register(o, ic)), precision == 1);
            }
            if (text) out << "\n";
            do_indent();
        }
        g.process_binary_op(op, ic);
        handled = true;
    }
    if (const UnaryOp* found = find_operation(operations.unary, id)) {
        const UnaryOp& op = *found;
        do_indent();
        if (op.check_fr) {
            for (Operand o : {op.output, op.input})
                if (is_fpu_operand(o)) g.emit_float_register_check(static_cast<int>(fpu_operand_register(o, ic)));
        }
        if (op.check_nan) {
            const int precision = fpu_operand_precision(op.input);
            if (precision >= 0) g.emit_nan_check(static_cast<int>(fpu_operand_register(op.input, ic)), precision == 1);
            if (text) out << "\n";
            do_indent();
        }
        g.process_unary_op(op, ic);
        handled = true;
    }
    if (const ConditionalBranchOp* found = find_operation(operations.branch, id)) {
        const ConditionalBranchOp& op = *found;
        const std::uint32_t target = instr.branch_target();
        do_indent();
        g.emit_branch_condition(op, ic);
        do_indent();
        if (op.link) {
            if (!st.translate_call(target, false, false)) return false;
        } else {
            if (!st.translate_local_branch(target)) return false;
        }
        do_indent();
        g.emit_branch_close();
        is_branch_likely = op.likely;
        handled = true;
    }
    if (const StoreOp* found = find_operation(operations.store, id)) {
        const StoreOp& op = *found;
        do_indent();
        if (op.type == StoreOpType::StoreFpuDword)
            g.emit_float_register_check(static_cast<int>(fpu_operand_register(op.value, ic)));
        g.process_store_op(op, ic);
        handled = true;
    }

    if (!handled) {
        fmt::print(stderr, "Unhandled instruction: {}\n", original.mnemonic_text());
        return false;
    }
    if (emit_link_branch) {
        do_indent();
        g.emit_label(fmt::format("after_{}", link_index));
    }
    return true;
}

bool translate_function(Generator& g, const Context& ctx, std::size_t function_index, std::ostream& text_out,
                        StaticFunctions& static_functions, bool tag_reference_relocs) {
    const Function& func = ctx.functions.at(function_index);
    const bool text = g.wants_text();
    g.emit_function_start(func.name, function_index);

    std::vector<Instruction> instrs;
    instrs.reserve(func.words.size());
    std::set<std::uint32_t> labels;
    for (std::size_t i = 0; i < func.words.size(); ++i) {
        const Instruction in(make_be(func.words[i]), func.vram + static_cast<std::uint32_t>(4 * i));
        if (in.is_branch() || in.id() == InstrId::j) labels.insert(in.branch_target());
        instrs.push_back(in);
    }

    std::vector<JumpTable> tables;
    if (!analyze_function(ctx, func, instrs, tables)) {
        fmt::print(stderr, "Failed to analyze {}\n", func.name);
        text_out.clear();
        return false;
    }
    std::set<std::uint32_t> jt_loads;
    for (const JumpTable& t : tables) {
        jt_loads.insert(t.lw_address);
        labels.insert(t.entries.begin(), t.entries.end());
    }

    const Section& section = ctx.sections.at(func.section_index);
    std::size_t reloc_cursor = 0;
    bool prev_link = false, prev_likely = false;
    int link_index = 0, skip_index = 0;
    auto pending = labels.begin();
    for (std::size_t i = 0; i < instrs.size(); ++i) {
        const std::uint32_t addr = instrs[i].vram();
        if (prev_likely) g.emit_goto(fmt::format("skip_{}", skip_index));
        // Labels are placed only at exactly matching instructions. Targets before this one
        // (outside the function or misaligned) are never defined, so a goto to them makes
        // the output not good instead of silently landing on a wrong instruction.
        while (pending != labels.end() && *pending < addr) ++pending;
        if (pending != labels.end() && *pending == addr) {
            g.emit_label(fmt::format("L_{:08X}", addr));
            ++pending;
        }
        while (reloc_cursor + 1 < section.relocs.size() && section.relocs[reloc_cursor].address < addr) ++reloc_cursor;
        bool link = false, likely = false;
        if (!translate_instruction(g, ctx, func, function_index, tables, jt_loads, i, instrs, text_out, false, prev_link,
                                   link_index, reloc_cursor, link, likely, tag_reference_relocs, static_functions)) {
            fmt::print(stderr, "Error in translating {}, clearing output file\n", func.name);
            text_out.clear();
            return false;
        }
        if (prev_likely) {
            if (text) text_out << "    ";
            g.emit_label(fmt::format("skip_{}", skip_index));
            ++skip_index;
        }
        if (prev_link) ++link_index;
        prev_link = link;
        prev_likely = likely;
    }
    g.emit_function_end();
    return true;
}

}  // namespace N64Tarvo
