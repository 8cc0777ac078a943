// The live generator: control flow, calls, frames and the runtime entries; the data
// operations are in live_generator_ops.cpp.

#include "n64tarvo/live_generator.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "live_generator_state.hpp"
#include "ostrel/error.hpp"
#include "tarvo/overlays.hpp"

namespace N64Tarvo {

using namespace emit;
using asmjit::Imm;

namespace {

// Stand-ins for entries the caller left out: each ends the process with a clear message
// rather than calling through a null pointer.
[[noreturn]] void missing_entry(const char* what) {
    ostrel::report_error(fmt::format("Translated mod code reached {}, which this program does not provide", what));
    OSTREL_EXIT_WITH_STATUS("lib/Veltrane/N64Tarvo/src/live_generator", 1);
}
void default_syscall(std::uint8_t*, tarvo::cpu_context*, std::uint32_t vram) {
    ostrel::report_error(fmt::format("Encountered syscall at original vram 0x{:08X} in translated mod code", vram));
    OSTREL_EXIT_WITH_STATUS("lib/Veltrane/N64Tarvo/src/live_generator", 1);
}
void default_pause(std::uint8_t*) { missing_entry("a branch to itself (thread pause)"); }
void default_trigger(std::uint8_t*, tarvo::cpu_context*, std::uint32_t) { missing_entry("an event trigger"); }
void default_run_hook(std::uint8_t*, tarvo::cpu_context*, std::uint64_t) { missing_entry("a hook"); }
void default_status_write(tarvo::cpu_context* ctx, std::uint32_t value) { tarvo::cop0_status_write(ctx, value); }
std::uint64_t default_status_read(tarvo::cpu_context* ctx) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(tarvo::cop0_status_read(ctx))));
}
void default_switch_error(const char* name, std::uint32_t vram, std::uint32_t jtbl) {
    tarvo::report_switch_out_of_bounds(name, vram, jtbl);
}
void default_break(std::uint32_t vram) { tarvo::report_break_instruction(vram); }
TranslatedFunc default_get_function(std::uint32_t vram) { return tarvo::find_function_at_vram(vram); }

x86::Mem gpr_slot(std::uint32_t n) { return x86::qword_ptr(S1, static_cast<std::int32_t>(8 * n)); }

}  // namespace

LiveGenerator::LiveGenerator(std::size_t num_funcs, const LiveGeneratorInputs& inputs)
    : inputs_(inputs), emitter_(std::make_unique<Emitter>()), state_(std::make_unique<State>()) {
    if (!inputs_.cop0_status_write) inputs_.cop0_status_write = default_status_write;
    if (!inputs_.cop0_status_read) inputs_.cop0_status_read = default_status_read;
    if (!inputs_.switch_error) inputs_.switch_error = default_switch_error;
    if (!inputs_.do_break) inputs_.do_break = default_break;
    if (!inputs_.get_function) inputs_.get_function = default_get_function;
    if (!inputs_.syscall_handler) inputs_.syscall_handler = default_syscall;
    if (!inputs_.pause_self) inputs_.pause_self = default_pause;
    if (!inputs_.trigger_event) inputs_.trigger_event = default_trigger;
    if (!inputs_.run_hook) inputs_.run_hook = default_run_hook;
    state_->function_labels.resize(num_funcs);
    state_->function_started.assign(num_funcs, false);
    for (auto& l : state_->function_labels) l = emitter_->new_label();
}

LiveGenerator::~LiveGenerator() = default;

bool LiveGenerator::translate_function(const Context& context, std::size_t function_index, std::ostream& text_out,
                                       StaticFunctions& static_functions, bool tag_reference_relocs) {
    State& s = *state_;
    s.next_registers = RegisterPlan{};
    s.next_registers_index = SIZE_MAX;
    if (inputs_.allocate_registers && function_index < context.functions.size()) {
        const Function& f = context.functions[function_index];
        s.next_registers = plan_registers(f.words, f.vram, allocatable_count);
        s.next_registers_index = function_index;
    }
    const bool ok = N64Tarvo::translate_function(*this, context, function_index, text_out, static_functions,
                                                 tag_reference_relocs);
    s.next_registers_index = SIZE_MAX;
    return ok;
}

const x86::Gp* LiveGenerator::host_register(std::uint32_t gpr) const {
    if (gpr == 0 || gpr >= 32) return nullptr;
    const std::int8_t h = state_->registers.host[gpr];
    return h < 0 ? nullptr : &state_->pool[static_cast<std::size_t>(h)];
}

bool LiveGenerator::holds_guest(const x86::Gp& host) const {
    for (std::uint8_t g : state_->registers.guests)
        if (host_register(g)->id() == host.id()) return true;
    return false;
}

bool LiveGenerator::holds_low32(std::uint32_t gpr) const { return gpr < 32 && state_->low32[gpr]; }

void LiveGenerator::set_low32(std::uint32_t gpr, bool low) {
    if (gpr >= 32) return;
    state_->low32[gpr] = low && host_register(gpr) != nullptr;
    state_->sext32[gpr] = state_->low32[gpr];
}

void LiveGenerator::set_whole_sext32(std::uint32_t gpr) {
    if (gpr >= 32) return;
    state_->low32[gpr] = false;
    state_->sext32[gpr] = host_register(gpr) != nullptr;
}

bool LiveGenerator::known_sext32(std::uint32_t gpr) const { return gpr == 0 || (gpr < 32 && state_->sext32[gpr]); }

void LiveGenerator::widen(std::uint32_t gpr) {
    if (gpr >= 32 || !state_->low32[gpr]) return;
    const x86::Gp& h = *host_register(gpr);
    emitter_->a().movsxd(h, h.r32());
    state_->low32[gpr] = false;
}

void LiveGenerator::widen_all() {
    for (std::uint8_t g : state_->registers.guests)
        if (state_->low32[g]) widen(g);
}

std::uint32_t LiveGenerator::label_address(const std::string& name) const {
    if (name.size() != 10 || name[0] != 'L' || name[1] != '_') return 1;  // never an instruction's
    std::uint32_t address = 0;
    for (std::size_t i = 2; i < 10; ++i) {
        const char ch = name[i];
        const int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
        if (digit < 0) return 1;
        address = (address << 4) | static_cast<std::uint32_t>(digit);
    }
    return address;
}

void LiveGenerator::widen_for_label(std::uint32_t address) {
    // At a label of an instruction, a held GPR is whole unless it is dead there (written before
    // anything reads it; a write-back counts as a read) or holds a sign-extended value on every
    // path there (then its low half is all that counts).
    if (state_->registers.live_in.empty()) return widen_all();
    const std::uint64_t need = state_->registers.live_at(address) & state_->registers.wide_live_at(address) &
                               ~state_->registers.sext_at(address);
    for (std::uint8_t g : state_->registers.guests)
        if ((need >> g) & 1) widen(g);
}

void LiveGenerator::enter_label(std::uint32_t address) {
    state_->low32.fill(false);
    state_->sext32.fill(false);
    if (state_->registers.sext_in.empty()) return;
    // A GPR whose value only low-half reads see before its next write counts as a low half.
    const std::uint64_t low = state_->registers.sext_at(address) |
                              (state_->registers.live_at(address) & ~state_->registers.wide_live_at(address));
    for (std::uint8_t g : state_->registers.guests) state_->low32[g] = state_->sext32[g] = (low >> g) & 1;
}

void LiveGenerator::write_back_registers() {
    widen_all();
    for (std::uint8_t g : state_->registers.guests) emitter_->a().mov(gpr_slot(g), *host_register(g));
}

void LiveGenerator::reload_registers() {
    for (std::uint8_t g : state_->registers.guests) emitter_->a().mov(*host_register(g), gpr_slot(g));
    state_->low32.fill(false);
    state_->sext32.fill(false);
}

void LiveGenerator::setup_translated_args() {
    emitter_->load_ram_base(x86::rdi);
    emitter_->a().mov(x86::rsi, S1);
}

void LiveGenerator::call_translated_through(const x86::Gp& target) {
    setup_translated_args();
    emitter_->call_reg(target);
}

void LiveGenerator::emit_function_start(const std::string& name, std::size_t index) {
    state_->function_name = name;
    if (index >= state_->function_labels.size() || state_->function_started[index]) {
        error();
        return;
    }
    State& s = *state_;
    s.registers = s.next_registers_index == index ? std::move(s.next_registers) : RegisterPlan{};
    s.low32.fill(false);
    s.sext32.fill(false);
    s.reachable = true;
    s.multiply_count = 0;
    s.fused_move_due = 0;
    s.next_registers_index = SIZE_MAX;
    s.hi_lo_lent = !s.registers.empty() && !s.registers.uses_hi_lo;
    s.fpu_condition_lent = !s.registers.empty() && !s.registers.uses_fpu_condition;
    s.pool.assign(allocatable, allocatable + allocatable_count - 1);
    if (s.fpu_condition_lent) s.pool.push_back(S2);
    s.hi_lo_in_frame = !s.registers.empty() && s.registers.hi_lo_in_frame;
    if (s.hi_lo_lent || s.hi_lo_in_frame) {
        s.pool.push_back(S3);
        s.pool.push_back(S4);
    }
    s.pool.push_back(x86::rbp);
    s.saves_rbp = s.registers.guests.size() >= s.pool.size();
    emitter_->bind(s.function_labels[index]);
    s.function_started[index] = true;
    emitter_->function_entry(s.saves_rbp, s.hi_lo_in_frame ? 16 : 0);
    if (auto it = inputs_.entry_hooks.find(index); it != inputs_.entry_hooks.end()) {
        setup_translated_args();
        emitter_->a().mov(x86::rdx, Imm(static_cast<std::uint64_t>(it->second)));
        emitter_->call_c(reinterpret_cast<const void*>(inputs_.run_hook));
    }
    // After the entry hook, which may change the registers the function starts with.
    reload_registers();
}

void LiveGenerator::emit_function_end() {
    State& s = *state_;
    if (!s.pending_gotos.empty()) error();
    for (std::size_t t = 0; t < s.jump_table_names.size(); ++t) {
        State::ResolvedTable resolved;
        bool ok = true;
        for (const std::string& name : s.jump_table_names[t]) {
            auto it = s.labels.find(name);
            if (it == s.labels.end()) {
                ok = false;
                break;
            }
            resolved.labels.push_back(it->second);
        }
        if (!ok) error();
        resolved.addresses = std::move(s.jump_table_arrays[t]);
        s.resolved_tables.push_back(std::move(resolved));
    }
    s.jump_table_names.clear();
    s.jump_table_arrays.clear();
    s.labels.clear();
    s.pending_gotos.clear();
    s.width_promising_labels.clear();
    if (s.branch_open) {
        s.branch_open = false;
        error();
    }
    s.registers = RegisterPlan{};
    s.saves_rbp = s.hi_lo_lent = s.hi_lo_in_frame = s.fpu_condition_lent = false;
}

void LiveGenerator::emit_goto(const std::string& target) {
    State& s = *state_;
    // An instruction's label may also be reached by jumps emitted later (loops): the jump leaves
    // the widths the label's facts promise. Other labels (after a likely branch's delay slot,
    // after a call) are only ever jumped to forwards, and their widths are settled where they
    // are defined.
    const std::uint32_t address = label_address(target);
    const bool settled_at_label = address == 1;
    if (!settled_at_label) widen_for_label(address);
    s.reachable = false;
    if (auto it = s.labels.find(target); it != s.labels.end()) {
        if (settled_at_label) {
            // Backwards to such a label: only one that promised nothing can take the jump.
            if (s.width_promising_labels.contains(target)) return error();
            widen_all();
        }
        emitter_->jump(it->second);
        return;
    }
    Label pending = emitter_->new_label();
    emitter_->jump(pending);
    s.pending_gotos[target].push_back({pending, s.low32, s.sext32});
}

void LiveGenerator::emit_label(const std::string& name) {
    State& s = *state_;
    auto pending = s.pending_gotos.find(name);
    const std::uint32_t address = label_address(name);
    if (address != 1) {
        if (s.reachable) widen_for_label(address);
        // Every way here widened what the label's code may read.
        enter_label(address);
    } else {
        // All ways here are known: a low half stays where every way has one; the others are
        // widened on the ways that have one, the jumps' in a small stub each.
        std::array<bool, 32> low, sext;
        low.fill(true);
        sext.fill(true);
        if (s.reachable) low = s.low32, sext = s.sext32;
        // Nothing arrives (yet): promise nothing, so that any later jump here stays exact.
        if (!s.reachable && pending == s.pending_gotos.end()) low.fill(false), sext.fill(false);
        if (pending != s.pending_gotos.end())
            for (const State::PendingGoto& p : pending->second)
                for (std::size_t g = 0; g < 32; ++g) {
                    low[g] = low[g] && p.low32[g];
                    sext[g] = sext[g] && p.sext32[g];
                }
        if (s.reachable)
            for (std::uint8_t g : s.registers.guests)
                if (s.low32[g] && !low[g]) widen(g);
        Label join = emitter_->new_label();
        bool stubs = false;
        if (pending != s.pending_gotos.end())
            for (State::PendingGoto& p : pending->second) {
                bool extra = false;
                for (std::uint8_t g : s.registers.guests) extra = extra || (p.low32[g] && !low[g]);
                if (!extra) continue;
                if (!stubs && s.reachable) emitter_->jump(join);
                stubs = true;
                emitter_->bind(p.jump_target);
                for (std::uint8_t g : s.registers.guests)
                    if (p.low32[g] && !low[g]) emitter_->a().movsxd(*host_register(g), host_register(g)->r32());
                emitter_->jump(join);
                p.jump_target = Label();
            }
        emitter_->bind(join);
        if (pending != s.pending_gotos.end())
            for (const State::PendingGoto& p : pending->second)
                if (p.jump_target.isValid()) emitter_->bind(p.jump_target);
        bool promises = false;
        for (std::size_t g = 0; g < 32; ++g) {
            s.low32[g] = low[g] && host_register(static_cast<std::uint32_t>(g)) != nullptr;
            s.sext32[g] = sext[g] && host_register(static_cast<std::uint32_t>(g)) != nullptr;
            promises = promises || s.sext32[g];
        }
        if (promises) s.width_promising_labels.insert(name);
    }
    s.reachable = true;
    Label label = emitter_->new_label();
    emitter_->bind(label);
    if (pending != s.pending_gotos.end()) {
        if (address != 1)
            for (const State::PendingGoto& p : pending->second) emitter_->bind(p.jump_target);
        s.pending_gotos.erase(pending);
    }
    s.labels[name] = label;
}

void LiveGenerator::emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& c) {
    State& s = *state_;
    if (s.branch_open) {
        error();
        return;
    }
    const UnaryOpType u0 = op.operands.operations[0], u1 = op.operands.operations[1];
    const Operand o0 = op.operands.operands[0], o1 = op.operands.operands[1];
    if ((u0 != UnaryOpType::None && u0 != UnaryOpType::ToS64) || u1 != UnaryOpType::None ||
        is_low_word_operand(o0) || is_low_word_operand(o1) || c.reloc_type != 0) {
        error();
        return;
    }
    const bool is_signed = u0 == UnaryOpType::ToS64;
    x86::CondCode skip;
    switch (op.comparison) {
        case BinaryOpType::Equal: skip = x86::CondCode::kNE; break;
        case BinaryOpType::NotEqual: skip = x86::CondCode::kE; break;
        case BinaryOpType::Less: skip = is_signed ? x86::CondCode::kGE : x86::CondCode::kAE; break;
        case BinaryOpType::LessEq: skip = is_signed ? x86::CondCode::kG : x86::CondCode::kA; break;
        case BinaryOpType::Greater: skip = is_signed ? x86::CondCode::kLE : x86::CondCode::kBE; break;
        case BinaryOpType::GreaterEq: skip = is_signed ? x86::CondCode::kL : x86::CondCode::kB; break;
        default: error(); return;
    }
    auto gpr_of = [&](Operand o) -> int {
        if (o == Operand::Rs) return static_cast<int>(c.rs);
        if (o == Operand::Rt) return static_cast<int>(c.rt);
        if (o == Operand::Rd) return static_cast<int>(c.rd);
        return o == Operand::Zero ? 0 : -1;
    };
    const int g0 = gpr_of(o0), g1 = gpr_of(o1);
    // Sign-extended values compare (equal, signed or unsigned order) as their low halves do.
    auto narrow_source = [&](int g) { return g >= 0 && known_sext32(static_cast<std::uint32_t>(g)); };
    const bool narrow = narrow_source(g0) && narrow_source(g1);
    if (!narrow) {
        if (g0 > 0) widen(static_cast<std::uint32_t>(g0));
        if (g1 > 0) widen(static_cast<std::uint32_t>(g1));
    }
    auto held = [&](int g) -> const x86::Gp* { return g > 0 ? host_register(static_cast<std::uint32_t>(g)) : nullptr; };
    // One side held, the other a GPR in the context: compared with its slot in place.
    const x86::Gp* h0 = held(g0);
    const x86::Gp* h1 = held(g1);
    if (g0 > 0 && g1 > 0 && (h0 != nullptr) != (h1 != nullptr)) {
        auto slot = [&](int g) {
            return narrow ? x86::dword_ptr(emit::S1, 8 * g) : x86::qword_ptr(emit::S1, 8 * g);
        };
        x86::Assembler& a = emitter_->a();
        Label end = emitter_->new_label();
        if (h0) a.cmp(narrow ? h0->r32() : *h0, slot(g1));
        else a.cmp(slot(g0), narrow ? h1->r32() : *h1);
        a.j(skip, end);
        s.branch_open = true;
        s.branch_end = end;
        s.skip_low32 = s.low32;
        s.skip_sext32 = s.sext32;
        return;
    }
    const x86::Gp* lhs = h0;
    if (!lhs) {
        if (!load_int(o0, c, R0)) return;
        lhs = &R0;
    }
    const x86::Gp l = narrow ? lhs->r32() : *lhs;
    Label end = emitter_->new_label();
    if (g1 == 0) {
        emitter_->a().test(l, l);
        emitter_->a().j(skip, end);
    } else {
        const x86::Gp* rhs = held(g1);
        if (!rhs) {
            if (!load_int(o1, c, R1)) return;
            rhs = &R1;
        }
        emitter_->cmp_jump(skip, l, narrow ? rhs->r32() : *rhs, end);
    }
    s.branch_open = true;
    s.branch_end = end;
    s.skip_low32 = s.low32;
    s.skip_sext32 = s.sext32;
}

void LiveGenerator::emit_branch_close() {
    State& s = *state_;
    if (!s.branch_open) {
        error();
        return;
    }
    if (s.reachable) {
        // The block falls through: both ways in leave every held GPR whole.
        widen_all();
        Label join = emitter_->new_label();
        const bool skip_has_low = std::find(s.skip_low32.begin(), s.skip_low32.end(), true) != s.skip_low32.end();
        if (skip_has_low) emitter_->jump(join);
        emitter_->bind(s.branch_end);
        for (std::uint8_t g : s.registers.guests)
            if (s.skip_low32[g]) emitter_->a().movsxd(*host_register(g), host_register(g)->r32());
        emitter_->bind(join);
        for (std::size_t g = 0; g < 32; ++g) s.sext32[g] = s.sext32[g] && s.skip_sext32[g];
    } else {
        // Only the skipping jump arrives, with the low halves it had.
        emitter_->bind(s.branch_end);
        s.low32 = s.skip_low32;
        s.sext32 = s.skip_sext32;
        s.reachable = true;
    }
    s.branch_open = false;
}

void LiveGenerator::emit_switch(const Context& context, const JumpTable& table, int reg) {
    State& s = *state_;
    x86::Assembler& a = emitter_->a();
    widen_all();
    std::vector<std::string> names;
    names.reserve(table.entries.size());
    for (std::uint32_t e : table.entries) names.push_back(fmt::format("L_{:08X}", e));
    s.jump_table_names.push_back(std::move(names));
    auto array = std::make_unique<std::uint64_t[]>(table.entries.size());
    std::uint64_t* array_ptr = array.get();
    s.jump_table_arrays.push_back(std::move(array));

    if (!load_int(Operand::Rs, InstructionContext{.rs = static_cast<std::uint32_t>(reg)}, R0)) return;
    const bool relocatable = table.section_index < context.sections.size() && context.sections[table.section_index].relocatable;
    if (relocatable) {
        std::uint32_t index = table.section_index;
        if (!inputs_.section_index_remap.empty()) {
            if (index >= inputs_.section_index_remap.size()) {
                error();
                return;
            }
            index = inputs_.section_index_remap[index] & 0xFFFF;
        }
        if (index >= inputs_.local_section_count || !inputs_.local_section_addresses) {
            error();
            return;
        }
        a.mov(R1, Imm(reinterpret_cast<std::uint64_t>(inputs_.local_section_addresses + index)));
        a.movsxd(R1, x86::dword_ptr(R1));
        const std::uint32_t delta = table.address - context.sections[table.section_index].ram_addr;
        if (delta != 0) {
            a.add(x86::ecx, Imm(delta));
            a.movsxd(R1, x86::ecx);
        }
        a.sub(R0, R1);
    } else {
        a.sub(R0, Imm(static_cast<std::int64_t>(static_cast<std::int32_t>(table.address))));
    }
    Label stub = emitter_->new_label();
    // The out-of-range report leaves the function: the registers go back to the context first,
    // on a path placed behind the indirect jump.
    Label out_of_range = s.registers.empty() ? stub : emitter_->new_label();
    // An offset that is not a whole entry would read the host table between two entries.
    a.test(R0, Imm(3));
    a.jnz(out_of_range);
    a.cmp(R0, Imm(static_cast<std::uint64_t>(table.entries.size()) * 4));
    a.jae(out_of_range);
    s.switch_errors.push_back({s.function_name, table.jr_address, table.address, stub});
    a.add(R0, R0);
    a.mov(R1, Imm(reinterpret_cast<std::uint64_t>(array_ptr)));
    a.jmp(x86::qword_ptr(R1, R0));
    s.reachable = false;
    if (!s.registers.empty()) {
        emitter_->bind(out_of_range);
        write_back_registers();
        a.jmp(stub);
    }
}

void LiveGenerator::emit_return(const Context&, std::size_t index) {
    write_back_registers();
    if (auto it = inputs_.return_hooks.find(index); it != inputs_.return_hooks.end()) {
        setup_translated_args();
        emitter_->a().mov(x86::rdx, Imm(static_cast<std::uint64_t>(it->second)));
        emitter_->call_c(reinterpret_cast<const void*>(inputs_.run_hook));
    }
    emitter_->function_return(state_->saves_rbp, state_->hi_lo_in_frame ? 16 : 0);
    state_->reachable = false;
}

void LiveGenerator::emit_call_by_address(std::uint32_t target) {
    x86::Assembler& a = emitter_->a();
    write_back_registers();
    a.mov(x86::edi, Imm(target));
    emitter_->call_c(reinterpret_cast<const void*>(inputs_.get_function));
    a.mov(R3, x86::rax);
    call_translated_through(R3);
    reload_registers();
}

void LiveGenerator::emit_call_by_register(int reg) {
    x86::Assembler& a = emitter_->a();
    write_back_registers();
    if (reg == 0) a.xor_(x86::edi, x86::edi);
    else a.mov(x86::edi, x86::dword_ptr(S1, 8 * reg));
    emitter_->call_c(reinterpret_cast<const void*>(inputs_.get_function));
    a.mov(R3, x86::rax);
    call_translated_through(R3);
    reload_registers();
}

void LiveGenerator::emit_call_function(const Context&, std::size_t index) {
    if (index >= state_->function_labels.size()) {
        error();
        return;
    }
    write_back_registers();
    setup_translated_args();
    emitter_->call_label(state_->function_labels[index]);
    state_->called_functions.push_back(index);
    reload_registers();
}

void LiveGenerator::emit_call_reference_symbol(const Context&, std::uint16_t section_index, std::size_t symbol_index,
                                               std::uint32_t target_section_offset) {
    write_back_registers();
    setup_translated_args();
    if (section_index == section_index_import) {
        const std::size_t at = emitter_->patchable_call(~0ull);
        state_->import_jumps.emplace(symbol_index, at);
    } else {
        const std::size_t at = emitter_->patchable_call(~0ull - 1);
        const std::uint64_t key = static_cast<std::uint64_t>(section_index) |
                                  (static_cast<std::uint64_t>(target_section_offset) << 32);
        state_->reference_jumps.emplace_back(key, at);
    }
    reload_registers();
}

void LiveGenerator::emit_call_by_name(const std::string&) { error(); }

// Each runtime entry may read or change the context (or, for the break and pause entries, never
// come back), so the host-held registers are written back before and loaded again after.
void LiveGenerator::emit_cop0_status_read(int reg) {
    if (reg == 0) return;
    write_back_registers();
    emitter_->a().mov(x86::rdi, S1);
    emitter_->call_c(reinterpret_cast<const void*>(inputs_.cop0_status_read));
    emitter_->a().mov(gpr_slot(reg), x86::rax);
    reload_registers();
}

void LiveGenerator::emit_cop0_status_write(int reg) {
    x86::Assembler& a = emitter_->a();
    write_back_registers();
    a.mov(x86::rdi, S1);
    if (reg == 0) a.xor_(x86::esi, x86::esi);
    else a.mov(x86::esi, x86::dword_ptr(S1, 8 * reg));
    emitter_->call_c(reinterpret_cast<const void*>(inputs_.cop0_status_write));
    reload_registers();
}

void LiveGenerator::emit_syscall(std::uint32_t vram) {
    write_back_registers();
    setup_translated_args();
    emitter_->a().mov(x86::edx, Imm(vram));
    emitter_->call_c(reinterpret_cast<const void*>(inputs_.syscall_handler));
    reload_registers();
}

void LiveGenerator::emit_break(std::uint32_t vram) {
    write_back_registers();
    emitter_->a().mov(x86::edi, Imm(vram));
    emitter_->call_c(reinterpret_cast<const void*>(inputs_.do_break));
    reload_registers();
}

void LiveGenerator::emit_pause_thread() {
    write_back_registers();
    emitter_->load_ram_base(x86::rdi);
    emitter_->call_c(reinterpret_cast<const void*>(inputs_.pause_self));
    reload_registers();
}

void LiveGenerator::emit_trigger_event(std::uint32_t index) {
    write_back_registers();
    setup_translated_args();
    emitter_->a().mov(x86::edx, Imm(index + inputs_.base_event_index));
    emitter_->call_c(reinterpret_cast<const void*>(inputs_.trigger_event));
    reload_registers();
}

LiveGeneratorOutput LiveGenerator::finalize() {
    LiveGeneratorOutput out;
    State& s = *state_;
    if (errored_ || !emitter_) return out;
    for (std::size_t index : s.called_functions)
        if (!s.function_started[index]) return out;

    x86::Assembler& a = emitter_->a();
    if (!s.switch_errors.empty()) {
        Label shared_return = emitter_->new_label();
        for (const State::SwitchError& e : s.switch_errors) {
            auto literal = std::make_unique<char[]>(e.function_name.size() + 1);
            std::memcpy(literal.get(), e.function_name.c_str(), e.function_name.size() + 1);
            emitter_->bind(e.stub);
            a.mov(x86::rdi, Imm(reinterpret_cast<std::uint64_t>(literal.get())));
            a.mov(x86::esi, Imm(e.jr_address));
            a.mov(x86::edx, Imm(e.table_address));
            emitter_->call_c(reinterpret_cast<const void*>(inputs_.switch_error));
            a.jmp(shared_return);
            out.string_literals.push_back(std::move(literal));
        }
        emitter_->bind(shared_return);
        emitter_->function_return();
    }

    if (!emitter_->finish(out.block)) {
        out.string_literals.clear();
        return out;
    }
    out.code = out.block.code();
    out.code_size = out.block.size();
    auto* base = static_cast<std::uint8_t*>(out.code);
    out.functions.resize(s.function_labels.size(), nullptr);
    for (std::size_t i = 0; i < s.function_labels.size(); ++i)
        if (s.function_started[i])
            out.functions[i] = reinterpret_cast<TranslatedFunc>(base + emitter_->label_offset(s.function_labels[i]));
    out.reference_symbol_jumps = std::move(s.reference_jumps);
    for (auto& [index, at] : s.import_jumps) out.import_jumps_by_index.emplace(index, at);
    for (State::ResolvedTable& t : s.resolved_tables) {
        for (std::size_t i = 0; i < t.labels.size(); ++i)
            t.addresses[i] = reinterpret_cast<std::uint64_t>(base + emitter_->label_offset(t.labels[i]));
        out.jump_tables.push_back(std::move(t.addresses));
    }
    s.resolved_tables.clear();
    s.import_jumps.clear();
    s.function_labels.clear();
    emitter_.reset();
    errored_ = false;
    out.good = true;
    return out;
}

void LiveGeneratorOutput::set_patch_target(std::size_t i, const void* target) {
    block.patch_u64(reference_symbol_jumps.at(i).second, reinterpret_cast<std::uint64_t>(target));
}

void LiveGeneratorOutput::set_import_target(std::size_t import_index, const void* target) {
    auto [first, last] = import_jumps_by_index.equal_range(import_index);
    for (auto it = first; it != last; ++it) block.patch_u64(it->second, reinterpret_cast<std::uint64_t>(target));
}

GeneratedCode generate_hook_trampoline(const void* target, std::uint64_t value) {
    GeneratedCode out;
    Emitter e;
    Label entry = e.new_label();
    e.bind(entry);
    // rdi and rsi (RAM base, context) pass through; the value is the third argument.
    e.a().mov(x86::rdx, Imm(value));
    e.a().mov(x86::rax, Imm(reinterpret_cast<std::uint64_t>(target)));
    e.a().jmp(x86::rax);
    if (!e.finish(out.block)) return out;
    out.code = out.block.code();
    out.entry = static_cast<std::uint8_t*>(out.code) + e.label_offset(entry);
    return out;
}

}  // namespace N64Tarvo
