// Translated game functions, file 8 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_modes.hpp"

#include <cstdint>

using namespace tarvoed::modes;

// Unlinks from each of the three keyed lists every element whose key byte is a0.
TARVO_FUNC(func_8002C4EC) {
    const std::uint8_t key = static_cast<std::uint8_t>(arg_u32(ctx, 0));
    for (std::uint32_t header = kLists; header < kLists + 36; header += 12) {
        for (std::uint32_t e = load_u32(rdram, header); e != 0;) {
            const std::uint32_t next = load_u32(rdram, e), prev = load_u32(rdram, e + 4);
            if (load_u8(rdram, e + 0x10) == key) {
                if (next != 0) store_u32(rdram, next + 4, prev);
                if (prev != 0) store_u32(rdram, prev, next);
                if (load_u32(rdram, header) == e) store_u32(rdram, header, next);
                if (load_u32(rdram, header + 4) == e) store_u32(rdram, header + 4, prev);
                store_u32(rdram, header + 8, load_u32(rdram, header + 8) - 1);
            }
            e = next;
        }
    }
}
