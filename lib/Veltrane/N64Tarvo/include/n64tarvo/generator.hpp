/*
 * Turns decoded MIPS instructions into calls on an abstract back end, so one translator can drive
 * different outputs. translate_function works on a whole function and translate_instruction on a
 * single one, with the decoded instructions and the jump tables found beforehand as input.
 * Instructions that fit a generic operation record go through the process_ methods, while calls,
 * control flow and system registers have emit_ methods of their own. The emit_ and process_
 * methods return nothing, so an implementation has to remember a failure itself, as LiveGenerator
 * does with its error flag.
 */
#pragma once
// The code-generator interface the function translator emits through, and the translator's
// entry points.

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "n64tarvo/analysis.hpp"
#include "n64tarvo/context.hpp"
#include "n64tarvo/decoder.hpp"
#include "n64tarvo/operations.hpp"

namespace N64Tarvo {

class Generator {
public:
    virtual ~Generator() = default;
    virtual void process_binary_op(const BinaryOp& op, const InstructionContext& ctx) = 0;
    virtual void process_unary_op(const UnaryOp& op, const InstructionContext& ctx) = 0;
    virtual void process_store_op(const StoreOp& op, const InstructionContext& ctx) = 0;
    virtual void emit_function_start(const std::string& function_name, std::size_t func_index) = 0;
    virtual void emit_function_end() = 0;
    virtual void emit_call_by_address(std::uint32_t target_vram) = 0;
    virtual void emit_call_by_register(int reg) = 0;
    virtual void emit_call_reference_symbol(const Context& context, std::uint16_t section_index, std::size_t symbol_index,
                                            std::uint32_t target_section_offset) = 0;
    virtual void emit_call_function(const Context& context, std::size_t function_index) = 0;
    virtual void emit_call_by_name(const std::string& function_name) = 0;
    virtual void emit_tail_call_prologue(const Context& context) = 0;
    // Jump targets are passed by name and may be labels that have not been emitted yet, so an
    // implementation must be able to bind a jump late.
    virtual void emit_goto(const std::string& target) = 0;
    virtual void emit_label(const std::string& label_name) = 0;
    virtual void emit_jump_table_addend(const JumpTable& jtbl, int reg) = 0;
    virtual void emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) = 0;
    virtual void emit_branch_close() = 0;
    // The table is passed whole, entries included, so a generator can build the complete dispatch
    // here and leave the case, default and end calls empty, as LiveGenerator does. A generator
    // that prints source can use those calls instead.
    virtual void emit_switch(const Context& context, const JumpTable& jtbl, int reg) = 0;
    virtual void emit_switch_case(int case_index, const std::string& target_label) = 0;
    virtual void emit_switch_default(std::uint32_t instr_vram, std::uint32_t jtbl_vram) = 0;
    virtual void emit_switch_end() = 0;
    virtual void emit_return(const Context& context, std::size_t func_index) = 0;
    virtual void emit_float_register_check(int fpr) = 0;
    virtual void emit_nan_check(int fpr, bool is_double) = 0;
    virtual void emit_cop0_status_read(int reg) = 0;
    virtual void emit_cop0_status_write(int reg) = 0;
    virtual void emit_fcsr_read(int reg) = 0;
    virtual void emit_fcsr_write(int reg) = 0;
    // Kept apart from the binary operations because multiply and divide write both hi and lo,
    // while a BinaryOp has room for a single output.
    virtual void emit_multiply_divide(InstrId instr_id, int reg1, int reg2) = 0;
    virtual void emit_syscall(std::uint32_t instr_vram) = 0;
    virtual void emit_break(std::uint32_t instr_vram) = 0;
    virtual void emit_pause_thread() = 0;
    virtual void emit_trigger_event(std::uint32_t event_index) = 0;
    virtual void emit_comment(const std::string& comment) = 0;
    // Whether this generator reads the text trace and the comments (a generator that prints
    // source does); the translator builds neither for one that does not.
    virtual bool wants_text() const { return true; }
};

enum class JalTargetResult { NotFound = 0, Found = 1, StaticFunction = 2, Ambiguous = 3 };

// Console addresses of the static functions the translator asked for, one list per section.
using StaticFunctions = std::vector<std::vector<std::uint32_t>>;

bool translate_function(Generator& generator, const Context& context, std::size_t function_index, std::ostream& text_out,
                        StaticFunctions& static_functions, bool tag_reference_relocs);

// The function index comes back through out_function_index, so look at the returned result before
// using it.
JalTargetResult resolve_jal_target(const Context& context, std::uint16_t current_section, std::uint32_t target_vram,
                                   std::size_t& out_function_index);

// The two bool references, needs_link_branch and is_branch_likely, carry information about this
// instruction back to the caller, whereas emit_link_branch and link_index are the caller's
// instructions to this call.
bool translate_instruction(Generator& generator, const Context& context, const Function& function,
                           std::size_t function_index, const std::vector<JumpTable>& analysis,
                           const std::set<std::uint32_t>& jump_table_loads, std::size_t index,
                           const std::vector<Instruction>& instructions, std::ostream& text_out, bool indent,
                           bool emit_link_branch, int link_index, std::size_t reloc_index, bool& needs_link_branch,
                           bool& is_branch_likely, bool tag_reference_relocs, StaticFunctions& static_functions);

}  // namespace N64Tarvo
