#pragma once
// Fixture for the container and record routines: a bump allocator standing in for the game's
// dynamic memory, and a free routine that records the blocks it is handed and clears the word
// naming them.

#include <cstdint>
#include <vector>

#include "modes_fixture.hpp"

namespace records_test {

using namespace modes_test;

class RecordsTest : public ModesTest {
protected:
    std::uint32_t next_block = 0x80200000u;
    std::vector<std::uint32_t> sizes, freed;

    void fill_block(std::uint32_t block, std::uint32_t size, std::uint8_t b) {
        for (std::uint32_t i = 0; i < size; ++i) store_u8(ram, block + i, b);
    }
    // Allocations come out of fresh memory filled with 0xCD so that every field a routine
    // should clear is seen to be cleared.
    void stub_dynamic_memory() {
        TARVO_REPLACE(doubles, func_8007E6B8, [this](std::uint8_t*, cpu_context* c) {
            const std::uint32_t size = reg_u32(c, a0);
            sizes.push_back(size);
            const std::uint32_t block = next_block;
            fill_block(block, size, 0xCD);
            next_block += (size + 15) & ~15u;
            if (size == 0) next_block += 16;
            set_ret(c, block);
        });
        TARVO_REPLACE(doubles, func_8007E7A0, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t where = reg_u32(c, a0);
            freed.push_back(load_u32(r, where));
            store_u32(r, where, 0);
        });
    }
};

}  // namespace records_test
