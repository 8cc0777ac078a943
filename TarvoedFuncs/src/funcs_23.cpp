// Translated game functions, file 23 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include <bit>

using namespace tarvo::kit;

// ---------------------------------------------------------------------------------------
// Script command interface: the target flag of a function-table command.

// v0 = the target flag of entry a0 of script_function_table (8-byte entries); a0 is left
// holding the entry's offset, 8 * a0, as the game's code leaves it.
TARVO_FUNC(func_8004A4C0) {
    const std::uint32_t offset = arg_u32(ctx, 0) * 8u;
    set_reg(ctx, a0, offset);
    set_ret(ctx, load_u8(rdram, 0x800BFBE4u + offset));
}

// ---------------------------------------------------------------------------------------
// Camera angles of an offset around a direction.

// The yaw of O (a2) around D (a1) about the up vector (sp+0x14) into a3 and the pitch
// difference into sp+0x10; a pitch beyond +-pi/2 is folded back, both are wrapped into
// [0, 2 pi) by one step. a0 (the settings) is not read.
TARVO_FUNC(func_80047550) {
    // argcheck: unused a0
    const std::uint32_t d = arg_u32(ctx, 1), o = arg_u32(ctx, 2), yaw_out = arg_u32(ctx, 3), pitch_out = arg_u32(rdram, ctx, 4),
                        up = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_80064650, {d, o, up});
    float yaw = ret_f32(ctx);
    callv(rdram, ctx, func_800649D8, {d, o, up});
    float pitch = ret_f32(ctx);
    const float pi = std::bit_cast<float>(0x40490FDBu), two_pi = std::bit_cast<float>(0x40C90FDBu);
    if (abs_s(pitch) > std::bit_cast<float>(0x3FC90FDBu)) pitch = pitch < 0.0f ? neg_s(pi) - pitch : pi - pitch;
    auto wrap = [&](float a) { return a < 0.0f ? a + two_pi : (a >= two_pi ? a - two_pi : a); };
    yaw = wrap(yaw);
    pitch = wrap(pitch);
    store_f32(rdram, yaw_out, yaw);
    store_f32(rdram, pitch_out, pitch);
}
