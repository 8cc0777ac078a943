#pragma once
// Function analysis: finds jump tables (lui/addiu/addu/lw/jr) by tracking what each register
// and each stack slot holds, and reads the tables' entries from the code image.

#include <cstdint>
#include <vector>

#include "n64tarvo/context.hpp"
#include "n64tarvo/decoder.hpp"

namespace N64Tarvo {

struct RegState {
    std::uint32_t hi_value = 0;
    std::int32_t lo_offset = 0;
    std::uint32_t index_add_address = 0;
    std::uint8_t index_register = 0;
    bool has_hi = false;
    bool has_lo_offset = false;
    bool has_index = false;
    std::uint32_t load_address = 0;
    std::uint32_t load_index_add_address = 0;
    std::uint32_t table_address = 0;
    std::uint8_t load_index_register = 0;
    bool has_table_load = false;
};

struct JumpTable {
    std::uint32_t address = 0;
    std::uint8_t addend_register = 0;
    std::uint32_t lw_address = 0;
    std::uint32_t add_address = 0;
    std::uint32_t jr_address = 0;
    std::uint16_t section_index = 0;
    std::vector<std::uint32_t> entries;
};

bool analyze_function(const Context& context, const Function& function, const std::vector<Instruction>& instructions,
                      std::vector<JumpTable>& jump_tables);

bool analyze_instruction(const Instruction& instruction, std::vector<JumpTable>& jump_tables,
                         RegState (&registers)[32], std::vector<RegState>& stack_slots);

}  // namespace N64Tarvo
