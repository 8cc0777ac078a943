#pragma once
// Internal state of the live generator.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "n64tarvo/emitter.hpp"
#include "n64tarvo/live_generator.hpp"
#include "register_plan.hpp"

namespace N64Tarvo {

struct LiveGenerator::State {
    struct SwitchError {
        std::string function_name;
        std::uint32_t jr_address;
        std::uint32_t table_address;
        emit::Label stub;
    };
    struct ResolvedTable {
        std::vector<emit::Label> labels;
        std::unique_ptr<std::uint64_t[]> addresses;
    };

    std::string function_name;
    std::unordered_map<std::string, emit::Label> labels;
    // A jump to a label not yet defined, with the widths the held GPRs had there.
    struct PendingGoto {
        emit::Label jump_target;
        std::array<bool, 32> low32;
        std::array<bool, 32> sext32;
    };
    std::unordered_map<std::string, std::vector<PendingGoto>> pending_gotos;
    // Labels other than instructions' whose code was told some held GPRs are sign-extended.
    std::unordered_set<std::string> width_promising_labels;
    std::vector<emit::Label> function_labels;
    std::vector<bool> function_started;
    std::vector<std::size_t> called_functions;
    std::vector<std::vector<std::string>> jump_table_names;
    std::vector<std::unique_ptr<std::uint64_t[]>> jump_table_arrays;
    std::vector<ResolvedTable> resolved_tables;
    std::vector<std::pair<std::uint64_t, std::size_t>> reference_jumps;
    std::multimap<std::size_t, std::size_t> import_jumps;
    std::vector<SwitchError> switch_errors;
    bool branch_open = false;
    emit::Label branch_end;
    // Host registers of the current function's GPRs, and the plan made for the function that
    // is about to start (taken by emit_function_start when the index matches).
    RegisterPlan registers;
    std::vector<emit::x86::Gp> pool;  // host register of each plan index
    bool saves_rbp = false;
    bool hi_lo_lent = false;
    bool hi_lo_in_frame = false;
    bool fpu_condition_lent = false;
    // GPRs whose host register holds only the low 32 bits of the value (see holds_low32).
    std::array<bool, 32> low32{};
    // GPRs known to hold a sign-extended 32-bit value (all of low32, and whole registers known
    // so): their low halves stand for them in 32-bit compares and logical operations.
    std::array<bool, 32> sext32{};
    // False after an unconditional jump or return, until the next label: nothing falls through.
    bool reachable = true;
    // The low halves at the skipping jump of the open branch.
    std::array<bool, 32> skip_low32{};
    std::array<bool, 32> skip_sext32{};
    // Multiplies and divides emitted so far in the function (see RegisterPlan::unread_hi_lo).
    std::size_t multiply_count = 0;
    // A multiply that wrote its result into the GPR of the mfhi/mflo that follows (see
    // RegisterPlan::fused_move): that move, when it comes, emits nothing. 0 when none is due.
    std::uint8_t fused_move_due = 0;
    RegisterPlan next_registers;
    std::size_t next_registers_index = SIZE_MAX;
};

}  // namespace N64Tarvo
