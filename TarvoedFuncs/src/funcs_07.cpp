// Translated game functions, file 7 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_modes.hpp"

#include <bit>
#include <cstdint>

using namespace tarvoed::modes;

// ---------------------------------------------------------------------------------------
// Focus entry accessors.

TARVO_FUNC(func_8002AB48) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 4)); }
TARVO_FUNC(func_8002AB50) { set_ret(ctx, load_u32(rdram, kFocusListFirst)); }
TARVO_FUNC(func_8002AB5C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 8)); }
TARVO_FUNC(func_8002AB64) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
TARVO_FUNC(func_8002AB6C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }

// ---------------------------------------------------------------------------------------
// The three keyed lists (first, last, count) and the object-node search of a tree.

// Empties the three lists.
TARVO_FUNC(func_8002C3E0) {
    for (std::uint32_t i = 0; i < 32; i += 4) store_u32(rdram, kLists + i, 0);
    store_u32(rdram, 0x800E19D0u, 0);
}

// The first object node under a tree whose object's record names `key` at its word +4.
TARVO_FUNC(func_8002C42C) {
    const std::uint32_t key = arg_u32(ctx, 0), tree = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t c = load_u32(rdram, tree + kNodeFirstChild); c != 0; c = load_u32(rdram, c + kNodeNext)) {
        if (load_u32(rdram, c + kNodeType) == 2 && load_u32(rdram, node_descriptor(rdram, c) + 4) == key) return set_ret(ctx, c);
        const std::uint32_t found = call_args(rdram, ctx, func_8002C42C, {key, c});
        if (found != 0) return set_ret(ctx, found);
    }
    set_ret(ctx, 0);
}

// Word +0xC of the n-th element of the third list, or 0 when the list is shorter.
TARVO_FUNC(func_8002C4B0) {
    const std::int32_t n = arg_s32(ctx, 0);
    std::uint32_t e = load_u32(rdram, kLists + 0x18);
    for (std::int32_t i = 0; i < n && e != 0; ++i) e = load_u32(rdram, e);
    set_ret(ctx, e != 0 ? load_u32(rdram, e + 0xC) : 0u);
}

// ---------------------------------------------------------------------------------------
// Node property methods (values in 16.16 fixed point) and the registration of their two
// tables.

namespace {

constexpr std::uint32_t kPropertyTable1 = 0x800F279Cu, kPropertyTable2 = 0x800E3210u, kNodeKind3 = 0x800F28E8u;
constexpr std::uint32_t kNodeKindSlots = 0x800E6108u;

std::int32_t fixed16(float v) { return trunc_w_s(v * std::bit_cast<float>(0x47800000u)); }  // times 65536.0

// A component of the node's position, copied to the console stack first.
void position_method(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t off) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t v = frame.addr(0x18);
    call_args(rdram, ctx, func_8007D0EC, {load_u32(rdram, node + kNodeTransform), v});
    set_ret(ctx, static_cast<std::uint32_t>(fixed16(load_f32(rdram, v + off))));
}

std::uint32_t model_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t node) {
    return call_args(rdram, ctx, func_80031C94, {load_u32(rdram, node_object(rdram, node) + 8)});
}

// A single of the node's model, or 0 without a model.
void model_method(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t off) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t m = model_of(rdram, ctx, node);
    set_ret(ctx, m == 0 ? 0u : static_cast<std::uint32_t>(fixed16(load_f32(rdram, m + off))));
}

}  // namespace

TARVO_FUNC(func_8002AB80) { position_method(rdram, ctx, 0); }
TARVO_FUNC(func_8002ABBC) { position_method(rdram, ctx, 4); }
TARVO_FUNC(func_8002ABF8) { position_method(rdram, ctx, 8); }
TARVO_FUNC(func_8002AC34) { model_method(rdram, ctx, 0x3C); }
TARVO_FUNC(func_8002AC9C) { model_method(rdram, ctx, 0x40); }
TARVO_FUNC(func_8002AD04) { model_method(rdram, ctx, 0x44); }
TARVO_FUNC(func_8002AD6C) { set_ret(ctx, 0); }

// Length method: the clamped length of the model's vector, and two unit values.
TARVO_FUNC(func_8002AD74) {
    const std::uint32_t node = arg_u32(ctx, 0), length_out = arg_u32(ctx, 2), unit_out = arg_u32(ctx, 3);
    const std::uint32_t unit_out2 = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    if (length_out != 0) {
        const std::uint32_t m = model_of(rdram, ctx, node);
        if (m != 0) {
            const float x = load_f32(rdram, m + 0x3C), y = load_f32(rdram, m + 0x40), z = load_f32(rdram, m + 0x44);
            const float sum = (x * x + y * y) + z * z;
            float len = sqrt_s(sum);
            if (len != len) {
                set_fpr_f32(ctx, 12, sum);
                call_func(func_80003650, rdram, ctx);
                len = ret_f32(ctx);
            }
            std::int32_t v = fixed16(len);
            if (v < 6553) v = 6553;
            if (v > 0xC80000) v = 0xC80000;
            store_u32(rdram, length_out, static_cast<std::uint32_t>(v >> 7));
        } else {
            store_u32(rdram, length_out, 0);
        }
    }
    if (unit_out2 != 0) store_u32(rdram, unit_out2, 0x10000);
    if (unit_out != 0) store_u32(rdram, unit_out, 0x10000);
}

// Flag method: one of the tracking record's values, by the model's and the record's bits.
TARVO_FUNC(func_8002AEDC) {
    const std::uint32_t node = arg_u32(ctx, 0), selector = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if (selector != 1) return set_ret(ctx, 0);
    const std::uint32_t m = model_of(rdram, ctx, node);
    if (m == 0) return set_ret(ctx, 0);
    const std::uint32_t rec = load_u32(rdram, m + 0x150);
    if (rec == 0) return set_ret(ctx, 0);
    const std::uint32_t f = load_u32(rdram, rec + 4), mf = load_u32(rdram, m + 8);
    std::uint32_t w = 0;
    if ((mf & 0x10u) && (f & 0x10u))
        w = load_u32(rdram, rec + 0xF0);
    else if ((mf & 0x40u) && (f & 4u))
        w = load_u32(rdram, rec + 0x78);
    else if (f & 1u)
        w = load_u32(rdram, rec + 0x50);
    if (w == 0) return set_ret(ctx, 0);
    call_args(rdram, ctx, func_80094C4C, {w});
}

// Membership method: whether the node's area is open towards the keyed node's area.
TARVO_FUNC(func_8002AFA8) {
    const std::uint32_t node = arg_u32(ctx, 0), key = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t a = call_args(rdram, ctx, func_80035360, {load_u32(rdram, node_object(rdram, node) + 0x20)});
    const std::uint32_t rec = call_args(rdram, ctx, func_80034180, {key});
    const std::uint32_t n2 = call_args(rdram, ctx, func_80035F00, {load_u32(rdram, rec + 4)});
    const std::uint32_t entry = call_args(rdram, ctx, func_8002AB50, {});
    if (node == call_args(rdram, ctx, func_8002AB48, {entry})) return set_ret(ctx, 1);
    const std::uint32_t b = call_args(rdram, ctx, func_80035360, {load_u32(rdram, node_object(rdram, n2) + 0x20)});
    if (b == a) return set_ret(ctx, 1);
    const std::uint32_t bo = node_object(rdram, b);
    const std::uint32_t count = load_u32(rdram, bo + 0x3C), entries = load_u32(rdram, bo + 0x38);
    for (std::uint32_t i = 0; i < count; ++i)
        if (load_u32(rdram, entries + 8 * i) == a) return set_ret(ctx, load_u32(rdram, entries + 8 * i + 4) != 0 ? 1u : 0u);
    set_ret(ctx, 1);
}

TARVO_FUNC(func_8002B06C) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B074) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B07C) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B084) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B08C) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B094) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B09C) { set_ret(ctx, 0); }

// Position method of the second table: takes the keyed node's position and a unit value.
TARVO_FUNC(func_8002B0A4) {
    const std::uint32_t node = arg_u32(ctx, 0), unit_out = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x30);
    if (unit_out == 0) return;
    const std::uint32_t rec = call_args(rdram, ctx, func_80034C6C, {node});
    if (rec != 0 && load_u32(rdram, rec) != 0) {
        const std::uint32_t n2 = call_args(rdram, ctx, func_80035F00, {load_u32(rdram, rec + 4)});
        call_args(rdram, ctx, func_8007D0EC, {load_u32(rdram, n2 + kNodeTransform), frame.addr(0x20)});
    }
    store_u32(rdram, unit_out, 0x10000);
}

TARVO_FUNC(func_8002B108) { set_ret(ctx, 0); }
TARVO_FUNC(func_8002B110) { set_ret(ctx, 1); }

// Registers the two method tables and the three node kinds built on them.
TARVO_FUNC(func_8002B118) {
    StackFrame frame(ctx, 0x40);
    const std::uint32_t area = frame.addr(0x18);
    static constexpr std::uint32_t first[10] = {0x8002AB80u, 0x8002ABBCu, 0x8002ABF8u, 0x8002AC34u, 0x8002AC9Cu,
                                                0x8002AD04u, 0x8002AD6Cu, 0x8002AD74u, 0x8002AEDCu, 0x8002AFA8u};
    static constexpr std::uint32_t second[10] = {0x8002B06Cu, 0x8002B074u, 0x8002B07Cu, 0x8002B084u, 0x8002B08Cu,
                                                 0x8002B094u, 0x8002B09Cu, 0x8002B0A4u, 0x8002B108u, 0x8002B110u};
    auto fill = [&](const std::uint32_t* t) {
        call_args(rdram, ctx, func_800162C0, {area, 0, 40});
        for (std::uint32_t i = 0; i < 10; ++i) store_u32(rdram, area + 4 * i, t[i]);
    };
    fill(first);
    store_u32(rdram, kPropertyTable1, call_args(rdram, ctx, func_800A5E64, {area}));
    store_u32(rdram, kNodeKind1, call_args(rdram, ctx, func_800A609C, {area, load_u32(rdram, kPropertyTable1)}));
    fill(second);
    store_u32(rdram, kPropertyTable2, call_args(rdram, ctx, func_800A5E64, {area}));
    store_u32(rdram, kNodeKind2, call_args(rdram, ctx, func_800A609C, {area, load_u32(rdram, kPropertyTable2)}));
    store_u32(rdram, area, 0x8002B06Cu);
    store_u32(rdram, kNodeKind3, call_args(rdram, ctx, func_800A609C, {area, load_u32(rdram, kPropertyTable1)}));
    call_args(rdram, ctx, func_800A61D4, {load_u32(rdram, kNodeKind1), 0x800335F0u});
    call_args(rdram, ctx, func_800162C0, {kNodeKindSlots, 0, 40});
}
