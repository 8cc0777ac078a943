#pragma once
// The live generator: turns the translator's operations into x86-64 code while a mod loads,
// one executable block for all functions of a context.

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "n64tarvo/emitter.hpp"
#include "n64tarvo/generator.hpp"
#include "tarvo/cpu_context.hpp"
#include "tarvo/sections.hpp"

namespace N64Tarvo {

// Every generated function has the translated-function signature of the kit.
using tarvo::TranslatedFunc;

struct LiveGeneratorInputs {
    std::uint32_t base_event_index = 0;
    void (*cop0_status_write)(tarvo::cpu_context* ctx, std::uint32_t value) = nullptr;
    std::uint64_t (*cop0_status_read)(tarvo::cpu_context* ctx) = nullptr;
    void (*switch_error)(const char* func, std::uint32_t vram, std::uint32_t jtbl) = nullptr;
    void (*do_break)(std::uint32_t vram) = nullptr;
    TranslatedFunc (*get_function)(std::uint32_t vram) = nullptr;
    void (*syscall_handler)(std::uint8_t* rdram, tarvo::cpu_context* ctx, std::uint32_t vram) = nullptr;
    void (*pause_self)(std::uint8_t* rdram) = nullptr;
    void (*trigger_event)(std::uint8_t* rdram, tarvo::cpu_context* ctx, std::uint32_t event_index) = nullptr;
    std::int32_t* reference_section_addresses = nullptr;
    std::int32_t* local_section_addresses = nullptr;
    void (*run_hook)(std::uint8_t* rdram, tarvo::cpu_context* ctx, std::uint64_t hook_slot) = nullptr;
    std::unordered_map<std::size_t, std::size_t> entry_hooks;
    std::unordered_map<std::size_t, std::size_t> return_hooks;
    std::vector<std::uint32_t> section_index_remap;
    // Lengths of the two address tables; a relocation naming an index at or past the length
    // fails the translation. Left at their largest value, they are not checked.
    std::size_t reference_section_count = SIZE_MAX;
    std::size_t local_section_count = SIZE_MAX;
    // Keep each function's most used GPRs in host registers (written back to the context
    // wherever other code may read it). Off, every GPR access goes to the context.
    bool allocate_registers = true;
};

struct LiveGeneratorOutput {
    LiveGeneratorOutput() = default;
    LiveGeneratorOutput(LiveGeneratorOutput&&) noexcept = default;
    LiveGeneratorOutput& operator=(LiveGeneratorOutput&&) noexcept = default;

    bool good = false;
    std::vector<std::unique_ptr<char[]>> string_literals;
    std::vector<std::unique_ptr<std::uint64_t[]>> jump_tables;
    emit::CodeBlock block;
    void* code = nullptr;
    std::size_t code_size = 0;
    std::vector<TranslatedFunc> functions;
    // (reference key, offset of the 64-bit call target in the block)
    std::vector<std::pair<std::uint64_t, std::size_t>> reference_symbol_jumps;
    std::unordered_multimap<std::size_t, std::size_t> import_jumps_by_index;
    // Writes go through a separate writable view of the block, so this is always 0.
    std::int64_t executable_offset = 0;

    std::size_t num_patch_entries() const { return reference_symbol_jumps.size(); }
    std::uint64_t get_patch_entry(std::size_t i) const { return reference_symbol_jumps.at(i).first; }
    void set_patch_target(std::size_t i, const void* target);
    void set_import_target(std::size_t import_index, const void* target);
};

struct GeneratedCode {
    emit::CodeBlock block;
    void* code = nullptr;
    void* entry = nullptr;
    void free() {
        block.release();
        code = entry = nullptr;
    }
};

// A function with the translated-function signature that calls target(rdram, ctx, value).
GeneratedCode generate_hook_trampoline(const void* target, std::uint64_t value);

class LiveGenerator final : public Generator {
public:
    LiveGenerator(std::size_t num_funcs, const LiveGeneratorInputs& inputs);
    ~LiveGenerator() override;

    bool translate_function(const Context& context, std::size_t function_index, std::ostream& text_out,
                            StaticFunctions& static_functions, bool tag_reference_relocs);
    LiveGeneratorOutput finalize();
    bool has_error() const { return errored_; }

    void process_binary_op(const BinaryOp& op, const InstructionContext& ctx) override;
    void process_unary_op(const UnaryOp& op, const InstructionContext& ctx) override;
    void process_store_op(const StoreOp& op, const InstructionContext& ctx) override;
    void emit_function_start(const std::string& function_name, std::size_t func_index) override;
    void emit_function_end() override;
    void emit_call_by_address(std::uint32_t target_vram) override;
    void emit_call_by_register(int reg) override;
    void emit_call_reference_symbol(const Context& context, std::uint16_t section_index, std::size_t symbol_index,
                                    std::uint32_t target_section_offset) override;
    void emit_call_function(const Context& context, std::size_t function_index) override;
    void emit_call_by_name(const std::string& function_name) override;
    void emit_tail_call_prologue(const Context&) override {}
    void emit_goto(const std::string& target) override;
    void emit_label(const std::string& label_name) override;
    void emit_jump_table_addend(const JumpTable&, int) override {}
    void emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) override;
    void emit_branch_close() override;
    void emit_switch(const Context& context, const JumpTable& jtbl, int reg) override;
    void emit_switch_case(int, const std::string&) override {}
    void emit_switch_default(std::uint32_t, std::uint32_t) override {}
    void emit_switch_end() override {}
    void emit_return(const Context& context, std::size_t func_index) override;
    void emit_float_register_check(int) override {}
    void emit_nan_check(int, bool) override {}
    void emit_cop0_status_read(int reg) override;
    void emit_cop0_status_write(int reg) override;
    void emit_fcsr_read(int reg) override;
    void emit_fcsr_write(int reg) override;
    void emit_multiply_divide(InstrId instr_id, int reg1, int reg2) override;
    void emit_syscall(std::uint32_t instr_vram) override;
    void emit_break(std::uint32_t instr_vram) override;
    void emit_pause_thread() override;
    void emit_trigger_event(std::uint32_t event_index) override;
    void emit_comment(const std::string&) override {}
    // Native code has no use for the text trace.
    bool wants_text() const override { return false; }

private:
    struct State;
    void error() { errored_ = true; }
    // Loads an integer operand's 64-bit value into dst; false for kinds that cannot be read so.
    bool load_int(Operand o, const InstructionContext& c, const emit::x86::Gp& dst);
    bool store_int(Operand o, const InstructionContext& c, const emit::x86::Gp& src, const emit::x86::Gp& scratch);
    // Memory operand of an FPU register slot or of a low word (odd registers through the
    // odd-single pointer, loaded into `scratch`).
    bool fpu_mem(Operand o, const InstructionContext& c, const emit::x86::Gp& scratch, emit::x86::Mem& out);
    // dst = relocated address of the instruction (sign-extended 32 bits); false when unsupported.
    bool load_reloc_address(const InstructionContext& c, const emit::x86::Gp& dst);
    bool emit_immediate_form(BinaryOpType type, std::int64_t imm, UnaryOpType u1);
    // The common integer operations written straight into a host-held output; false (nothing
    // emitted) for the forms it does not cover.
    bool emit_held_binary(const BinaryOp& op, const InstructionContext& c);
    void call_translated_through(const emit::x86::Gp& target);
    void setup_translated_args();
    // The host register holding a GPR in the current function, or null when it lives in the
    // context (always null for GPR 0).
    const emit::x86::Gp* host_register(std::uint32_t gpr) const;
    // Whether a host register holds a GPR in the current function.
    bool holds_guest(const emit::x86::Gp& host) const;
    // Stores every host-held GPR to the context / loads them back from it: around each call
    // and before each return, so called code sees and may change the whole register file.
    void write_back_registers();
    void reload_registers();
    // A host-held GPR written by a 32-bit operation may keep only its low 32 bits correct (the
    // value is their sign extension); it is widened in place where a reader needs all 64 bits,
    // and every held GPR is whole at labels, jumps, write-backs and returns.
    bool holds_low32(std::uint32_t gpr) const;
    // Sets a held GPR's width after a write: its low half only (true), or whole (false) with
    // nothing known about its upper half.
    void set_low32(std::uint32_t gpr, bool low);
    // A held GPR written whole with a sign-extended 32-bit value.
    void set_whole_sext32(std::uint32_t gpr);
    // GPR 0, or a held GPR known to hold a sign-extended 32-bit value.
    bool known_sext32(std::uint32_t gpr) const;
    void widen(std::uint32_t gpr);
    void widen_all();
    // Widens the low halves that the code at an instruction's label may read (all of them for
    // an address outside the function, such as label_address's 1).
    void widen_for_label(std::uint32_t label_address);
    // The console address of an instruction's label; 1 (no instruction's) for other labels.
    std::uint32_t label_address(const std::string& name) const;
    // The widths known at a label: the held GPRs that are sign-extended on every way there.
    void enter_label(std::uint32_t label_address);

    LiveGeneratorInputs inputs_;
    std::unique_ptr<emit::Emitter> emitter_;
    std::unique_ptr<State> state_;
    bool errored_ = false;
};

}  // namespace N64Tarvo
