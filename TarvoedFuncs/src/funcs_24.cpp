// Translated game functions, file 24 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_calls.hpp"
#include "game_script.hpp"

#include <bit>
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Script table accessors: one element of a static table per call. The 4- and 8-byte tables
// leave the scaled index in a0, the 12-byte ones the table row's upper address in at.

// Handler of the first plain command table.
TARVO_FUNC(func_8004A4F0) {
    const std::uint32_t i = arg_u32(ctx, 0) * 4;
    set_reg(ctx, a0, i);
    set_ret(ctx, load_u32(rdram, tarvoed::script::kPlainTableA + i));
}

// Handler of the second plain command table.
TARVO_FUNC(func_8004A510) {
    const std::uint32_t i = arg_u32(ctx, 0) * 4;
    set_reg(ctx, a0, i);
    set_ret(ctx, load_u32(rdram, tarvoed::script::kPlainTableB + i));
}

// Target flag of an action.
TARVO_FUNC(func_8004A530) {
    const std::uint32_t i = arg_u32(ctx, 0) * 8;
    set_reg(ctx, a0, i);
    set_ret(ctx, load_u8(rdram, tarvoed::script::kActionTable + 4 + i));
}

// Handler of an action.
TARVO_FUNC(func_8004A544) {
    const std::uint32_t i = arg_u32(ctx, 0) * 8;
    set_reg(ctx, a0, i);
    set_ret(ctx, load_u32(rdram, tarvoed::script::kActionTable + i));
}

// Second handler of a record type.
TARVO_FUNC(func_8004A560) {
    const std::uint32_t row = 0x800C0000u + arg_u32(ctx, 0) * 12;
    set_reg(ctx, at, row);
    set_ret(ctx, load_u32(rdram, tarvoed::script::kRecordHandlers + 4 + arg_u32(ctx, 0) * 12));
}

// Third handler of a record type.
TARVO_FUNC(func_8004A57C) {
    const std::uint32_t row = 0x800C0000u + arg_u32(ctx, 0) * 12;
    set_reg(ctx, at, row);
    set_ret(ctx, load_u32(rdram, tarvoed::script::kRecordHandlers + 8 + arg_u32(ctx, 0) * 12));
}

// First handler of a record type.
TARVO_FUNC(func_8004A598) {
    const std::uint32_t row = 0x800C0000u + arg_u32(ctx, 0) * 12;
    set_reg(ctx, at, row);
    set_ret(ctx, load_u32(rdram, tarvoed::script::kRecordHandlers + arg_u32(ctx, 0) * 12));
}

// Index of the default halfword of new records.
TARVO_FUNC(func_8004A5B4) { set_ret(ctx, 0); }

// Default halfword per small index (low byte of a0).
TARVO_FUNC(func_8004A5BC) {
    const std::uint32_t i = (arg_u32(ctx, 0) & 0xFFu) * 2;
    set_reg(ctx, a0, i);
    set_ret(ctx, load_u16(rdram, tarvoed::script::kDefaultHalves + i));
}

// Index of the default word of new records.
TARVO_FUNC(func_8004A5D4) { set_ret(ctx, 2); }

// Default word per small index (low byte of a0).
TARVO_FUNC(func_8004A5DC) {
    const std::uint32_t i = (arg_u32(ctx, 0) & 0xFFu) * 4;
    set_reg(ctx, a0, i);
    set_ret(ctx, load_u32(rdram, tarvoed::script::kDefaultWords + i));
}

// ---------------------------------------------------------------------------------------
// Script command handlers: a0 = owner, a1 = first operand token, a2 = result value; v0 = the
// token after the operands read, v1 = the result's tag.

// The segment query: clears the results, finds the zone of the start point and tests the zone
// geometry (mode not 1), then the objects of the zone and of its boxes that the segment reaches
// (mode not 0). a0 = the object to ignore.
TARVO_FUNC(func_8004A600) {
    using namespace tarvoed::script;
    constexpr std::uint32_t kStart = 0x800F2610u, kVector = 0x800EBA84u, kMode = 0x800C05C0u, kHitPoint = 0x800E31A0u,
                            kHitVector = 0x800E3098u, kHitNode = 0x800E3094u, kTestLevel = 0x800C4630u;
    const std::uint32_t ignored = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x60);
    store_u32(rdram, kHitNode, 0);
    store_vec(rdram, kHitPoint, {0.0f, 0.0f, 0.0f});
    store_vec(rdram, kHitVector, {0.0f, 0.0f, 0.0f});
    const std::uint32_t world = load_u32(rdram, 0x800E1A80u);
    const std::uint32_t zone = callv(rdram, ctx, func_8009E408, {world, kStart});
    auto test = [&](std::uint32_t node, std::uint32_t hit_node) {
        frame.set_arg(rdram, 4, kHitVector);
        frame.set_arg(rdram, 5, hit_node);
        return callv(rdram, ctx, func_800A180C, {kStart, kVector, node, kHitPoint});
    };
    const std::uint32_t mode = load_u32(rdram, kMode);
    const std::uint32_t data = zone != 0 ? load_u32(rdram, zone + 0x04) : 0u;
    if (mode != 1) {
        store_u32(rdram, kTestLevel, load_u32(rdram, 0x800C05C8u));
        if (zone == 0) {
            test(world, kHitNode);
        } else {
            test(zone, kHitNode);
            const std::uint32_t links = load_u32(rdram, data + 0x20);
            const std::int32_t count = load_s32(rdram, data + 0x24);
            for (std::int32_t i = 0; i < count; ++i) {
                const std::uint32_t link = links + 8 * static_cast<std::uint32_t>(i);
                if (load_s8(rdram, link + 2) == 2) break;
                const std::uint32_t linked = load_u32(rdram, link + 4);
                if ((callv(rdram, ctx, func_8009F2BC, {linked}) & 0xFFu) == 0) test(linked, kHitNode);
            }
        }
    }
    // Without a zone there is no object list to test.
    if (mode == 0 || zone == 0) return;
    store_u32(rdram, kTestLevel, 0);
    const std::uint32_t local_hit = frame.addr(0x48);
    auto test_objects = [&](std::uint32_t first) {
        for (std::uint32_t n = first; n != 0; n = load_u32(rdram, n + 4)) {
            const std::uint32_t object = load_u32(rdram, n);
            if (object == ignored) continue;
            if ((callv(rdram, ctx, func_80035F34, {object}) & 0x10u) == 0) continue;
            if ((load_u8(rdram, load_u32(rdram, load_u32(rdram, object + kObjInfo) + kInfoOptions) + 0x25) & 0x4u) == 0) continue;
            store_u32(rdram, local_hit, 0);
            if (test(object, local_hit) == 0) continue;
            std::uint32_t node = load_u32(rdram, local_hit);
            while (node != 0 && load_u32(rdram, node) != 2) node = load_u32(rdram, node + kObjParent);
            if (node != 0) store_u32(rdram, kHitNode, node);
        }
    };
    test_objects(load_u32(rdram, data));
    const std::uint32_t boxes = load_u32(rdram, data + 0x30);
    const std::int32_t nboxes = load_s32(rdram, data + 0x34);
    const std::uint32_t lo = frame.addr(0x30), hi = frame.addr(0x3C);
    for (std::int32_t i = 0; i < nboxes; ++i) {
        const std::uint32_t box = load_u32(rdram, load_u32(rdram, boxes + 4 * static_cast<std::uint32_t>(i)) + 4);
        callv(rdram, ctx, func_8009E240, {box, lo});
        callv(rdram, ctx, func_8009E25C, {box, hi});
        frame.set_arg(rdram, 4, 0);
        if (callv(rdram, ctx, func_8005E5CC, {kStart, kVector, lo, hi}) != 0) test_objects(load_u32(rdram, box));
    }
}

// A command the game does not support: its target is resolved (a pending target is consumed)
// and its operand evaluated, then it reports an unserved id.
TARVO_FUNC(func_8004AA0C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x40);
    function_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t next = eval(rdram, ctx, owner, ops, frame.addr(0x18));
    report(rdram, ctx, kErrUnservedId);
    set_ret(ctx, next);
}

// One step of the object search: scans the object list of the zone node on the stack and answers
// the best node so far (a0 in, v0 out). a1 = address of the best distance (lowered on each
// better candidate), a2 = address of the second limit, a3 = the searching object; stack: +0x10
// zone node, +0x14 search point, +0x18 forward axis, +0x1C mask, +0x20 mode (41 nearest, 42
// nearest within the cone of the forward axis), +0x24 shape refinement flag.
TARVO_FUNC(func_8004AE38) {
    using namespace tarvoed::script;
    std::uint32_t best_node = arg_u32(ctx, 0);
    const std::uint32_t best_dist = arg_u32(ctx, 1), self = arg_u32(ctx, 3);
    const std::uint32_t zone = arg_u32(rdram, ctx, 4), point = arg_u32(rdram, ctx, 5), forward = arg_u32(rdram, ctx, 6),
                        mask = arg_u32(rdram, ctx, 7), mode = arg_u32(rdram, ctx, 8), shapes = arg_u32(rdram, ctx, 9);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t zone_data = zone != 0 ? load_u32(rdram, zone + 0x04) : 0u;
    if (zone_data == 0) return set_ret(ctx, best_node);
    const Vec3 p = load_vec(rdram, point);
    for (std::uint32_t n = load_u32(rdram, zone_data); n != 0; n = load_u32(rdram, n + 4)) {
        const std::uint32_t object = load_u32(rdram, n);
        if (object == 0 || object == self) continue;
        const std::uint32_t info = load_u32(rdram, object + kObjInfo);
        const std::uint32_t data = info != 0 ? load_u32(rdram, info + kInfoOptions) : 0u;
        if (data == 0 || (load_u8(rdram, data + 0x25) & 1u) != 0 || (load_u32(rdram, data + 0x20) & mask) != mask) continue;
        const std::uint32_t q_addr = frame.addr(0x18);
        store_vec(rdram, q_addr, load_vec(rdram, load_u32(rdram, object + kObjWorld) + 4));
        if ((shapes & 0xFFu) != 0) callv(rdram, ctx, func_8004AB84, {object, q_addr});
        const Vec3 q = load_vec(rdram, q_addr);
        Vec3 d{q.x - p.x, q.y - p.y, q.z - p.z};
        const float dist = game_sqrt(rdram, ctx, (d.x * d.x + d.y * d.y) + d.z * d.z);
        if (mode == 42) {
            if (dist != 0.0f) {
                const float inv = std::bit_cast<float>(0x3F800000u) / dist;
                d = {d.x * inv, d.y * inv, d.z * inv};
            }
            const Vec3 f = load_vec(rdram, forward);
            if (!(((d.x * f.x + d.y * f.y) + d.z * f.z) > std::bit_cast<float>(0x3F000000u))) continue;  // 0.5
        }
        if (dist < load_f32(rdram, best_dist)) {
            store_f32(rdram, best_dist, dist);
            best_node = object;
        }
    }
    set_ret(ctx, best_node);
}

// Ids 41 and 42: the object nearest to the target that matches a flag mask, searched in the
// target's zone and the zones linked to it; 42 only in front of the target, within 60 degrees of
// its forward axis (tag 11, 0 for none).
TARVO_FUNC(func_8004B3A0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x90);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x80));
    const std::uint32_t local = frame.addr(0x40);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t mask = static_cast<std::uint32_t>(integer(rdram, local));
    const std::uint32_t id = command_id(rdram, ops);
    if (id != 41 && id != 42) {
        report(rdram, ctx, kErrUnservedId);
        return set_ret(ctx, next);
    }
    std::uint32_t best = 0;
    if (target != 0) {
        const std::uint32_t point = frame.addr(0x50), rows = frame.addr(0x5C), dist = frame.addr(0x68), limit = frame.addr(0x6C);
        const std::uint32_t transform = load_u32(rdram, target + kObjWorld);
        callv(rdram, ctx, func_8007D0EC, {transform, point});
        std::uint32_t forward = 0;
        if (id == 42) {
            callv(rdram, ctx, func_8007CA00, {transform, rows, rows + 4, rows + 8});
            forward = load_u32(rdram, rows + 4);
        }
        store_u32(rdram, dist, load_u32(rdram, 0x800C6ACCu));
        store_u32(rdram, limit, load_u32(rdram, 0x800C6AD0u));
        const std::uint32_t cell = load_u32(rdram, load_u32(rdram, target + kObjInfo) + kInfoZone);
        const std::uint32_t zone = cell != 0 ? load_u32(rdram, cell) : 0u;
        auto scan = [&](std::uint32_t z) {
            frame.set_arg(rdram, 4, z);
            frame.set_arg(rdram, 5, point);
            frame.set_arg(rdram, 6, forward);
            frame.set_arg(rdram, 7, mask);
            frame.set_arg(rdram, 8, id);
            frame.set_arg(rdram, 9, 0);
            best = callv(rdram, ctx, func_8004AE38, {best, dist, limit, target});
        };
        const std::uint32_t zone_data = zone != 0 ? load_u32(rdram, zone + 0x04) : 0u;
        if (zone_data != 0) {
            scan(zone);
            const std::uint32_t links = load_u32(rdram, zone_data + 0x20);
            const std::int32_t count = load_s32(rdram, zone_data + 0x24);
            for (std::int32_t i = 0; i < count && links != 0; ++i) scan(load_u32(rdram, links + 8 * static_cast<std::uint32_t>(i) + 4));
        }
    }
    put(rdram, ctx, value, best != 0 && load_u32(rdram, best) == 2 ? load_u32(rdram, best + kObjInfo) : 0u, kTagObject);
    set_ret(ctx, next);
}

// Ids 45 and 46: a route through a graph from the node with the given key, handed to the
// target's list cursor (46: wrapping); the result is the route's length, 0 for none (tag 6).
TARVO_FUNC(func_8004B964) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x1C));
    const std::uint32_t cursor = target != 0 ? load_u32(rdram, load_u32(rdram, target + kObjInfo) + kInfoCursor) : 0u;
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t graph = load_u32(rdram, value + kValueX);
    const std::uint32_t id = command_id(rdram, ops);
    if (id != 45 && id != 46) {
        report(rdram, ctx, kErrUnservedId);
        return set_ret(ctx, next);
    }
    next = eval(rdram, ctx, owner, next, value);
    const std::uint32_t key = load_u32(rdram, value + kValueX);
    std::uint32_t length = 0;
    if (graph != 0 && cursor != 0) {
        const std::uint32_t route = callv(rdram, ctx, func_800450D4, {graph, key});
        if (route != 0) {
            callv(rdram, ctx, func_80033A80, {cursor, route, id == 46 ? 1u : 0u});
            length = callv(rdram, ctx, func_800455A0, {route});
        } else {
            callv(rdram, ctx, func_80033A38, {cursor});
        }
    }
    put(rdram, ctx, value, length, kTagInt);
    set_ret(ctx, next);
}

// Ids 47 to 52 on the target's list cursor: 47 whether it holds a list, 48 and 49 step it
// forward and back, 50 the key at a position (tag 10), 51 the link word between a position and
// the next, 52 the position of a key (tag 6). A target without a cursor passes over the
// command's operands and gives a zero result (with the id's tag): the game's code answers 0
// where the next token is expected, which its callers would then read as a token address.
TARVO_FUNC(func_8004BAB8) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x1C));
    const std::uint32_t id = command_id(rdram, ops);
    const std::uint32_t cursor = target != 0 ? load_u32(rdram, load_u32(rdram, target + kObjInfo) + kInfoCursor) : 0u;
    if (cursor == 0) {
        const std::uint32_t after = callv(rdram, ctx, func_80043E7C, {ops});
        put(rdram, ctx, value, 0, id == 50 ? kTagElement : kTagInt);
        set_reg(ctx, a0, id - 47);
        return set_ret(ctx, after);
    }
    if (id < 47 || id > 52) {
        report(rdram, ctx, kErrUnservedId);
        return set_ret(ctx, ops);
    }
    std::uint32_t next = ops, n = 0;
    if (id != 47) {
        next = eval(rdram, ctx, owner, ops, value);
        n = load_u32(rdram, value + kValueX);
    }
    std::uint32_t result = 0, tag = kTagInt;
    switch (id) {
        case 47: result = callv(rdram, ctx, func_80033AE8, {cursor}); break;
        case 48: result = callv(rdram, ctx, func_80033B54, {cursor, n}); break;
        case 49: result = callv(rdram, ctx, func_80033B54, {cursor, 0u - n}); break;
        case 50:
            result = callv(rdram, ctx, func_80033BF4, {cursor, n});
            tag = kTagElement;
            break;
        case 51: result = callv(rdram, ctx, func_80033CB4, {cursor, n}); break;
        default: result = callv(rdram, ctx, func_80033B04, {cursor, n}); break;
    }
    put(rdram, ctx, value, result, tag);
    set_ret(ctx, next);
}

// Ids 43 and 44: the member of a group nearest to the target (tag 10), optionally only one with
// a free line from the target; id 44 also filters by a flag mask and excludes two members.
TARVO_FUNC(func_8004BC5C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x58);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x4C));
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t group = load_u32(rdram, value + kValueX);
    next = eval(rdram, ctx, owner, next, value);
    const std::uint32_t line = load_u32(rdram, value + kValueX);
    const std::uint32_t id = command_id(rdram, ops);
    std::uint32_t mask = 0, ex1 = 0, ex2 = 0;
    if (id == 44) {
        next = eval(rdram, ctx, owner, next, value);
        mask = load_u32(rdram, value + kValueX);
        next = eval(rdram, ctx, owner, next, value);
        ex1 = load_u32(rdram, value + kValueX);
        next = eval(rdram, ctx, owner, next, value);
        ex2 = load_u32(rdram, value + kValueX);
    } else if (id != 43) {
        report(rdram, ctx, kErrUnservedId);
        return set_ret(ctx, next);
    }
    std::uint32_t chosen = 0;
    if (group != 0 && target != 0) {
        const std::uint32_t tpos = frame.addr(0x18), delta = frame.addr(0x24), ppos = frame.addr(0x30), flags = frame.addr(0x3C);
        callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, target + kObjWorld), tpos});
        const std::uint32_t zone_cell = load_u32(rdram, load_u32(rdram, target + kObjInfo) + kInfoZone);
        const std::uint32_t zone = zone_cell != 0 ? callv(rdram, ctx, func_80035360, {zone_cell}) : 0u;
        const float none = std::bit_cast<float>(0xBF800000u);  // -1.0: nothing chosen yet
        float best = none;
        const std::int32_t count = static_cast<std::int32_t>(callv(rdram, ctx, func_800455A0, {group}));
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint32_t member = callv(rdram, ctx, func_800455A8, {group, static_cast<std::uint32_t>(i), flags});
            if (id == 44 && (member == ex1 || member == ex2 || (load_u32(rdram, flags) & mask) != mask)) continue;
            callv(rdram, ctx, func_80058FE8, {member, ppos});
            const Vec3 p = load_vec(rdram, ppos), t = load_vec(rdram, tpos);
            const Vec3 d{p.x - t.x, p.y - t.y, p.z - t.z};
            const float dist = game_sqrt(rdram, ctx, (d.y * d.y + d.x * d.x) + d.z * d.z);
            if (best == none || dist < best) {
                store_vec(rdram, delta, d);
                if (line != 0 && (callv(rdram, ctx, func_800A1A5C, {tpos, delta, zone}) & 0xFFu) != 0) continue;
                best = dist;
                chosen = member;
            }
        }
    }
    put(rdram, ctx, value, chosen, kTagElement);
    set_ret(ctx, next);
}

// The value of the first node of a keyed list with the given key, or 0 (tag 43).
TARVO_FUNC(func_8004BF88) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t head = load_u32(rdram, value + kValueX);
    next = eval(rdram, ctx, owner, next, value);
    const std::uint32_t key = load_u32(rdram, value + kValueX);
    std::uint32_t result = 0;
    // A null head address reads as an empty list.
    for (std::uint32_t node = head != 0 ? load_u32(rdram, head) : 0; node != 0; node = load_u32(rdram, node)) {
        if (load_u32(rdram, node + 0x0C) == key) {
            result = load_u32(rdram, node + 0x10);
            break;
        }
    }
    put(rdram, ctx, value, result, kTagKeyed);
    set_ret(ctx, next);
}

// A halfword of the target's model data: id 54 its first count, id 55 the one at +0x74.
TARVO_FUNC(func_8004C01C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x1C));
    const std::uint32_t id = command_id(rdram, ops);
    if (id == 54 || id == 55) {
        const std::uint32_t half =
            target != 0 ? callv(rdram, ctx, id == 54 ? func_800385A8 : func_800385C0, {target}) & 0xFFFFu : 0u;
        put(rdram, ctx, value, half, kTagInt);
    } else {
        report(rdram, ctx, kErrUnservedId);
    }
    set_ret(ctx, ops);
}

// Id 58: the operand normalised in place. Id 57: the cross product of the two operands.
TARVO_FUNC(func_8004C0D4) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t id = command_id(rdram, ops);
    if (id == 58) {
        Vec3 v = load_vec(rdram, value);
        if (normalise(rdram, ctx, v, std::bit_cast<float>(0x3089705Fu))) store_vec(rdram, value, v);  // 1e-9
    } else if (id == 57) {
        const Vec3 a = load_vec(rdram, value);
        next = eval(rdram, ctx, owner, next, value);
        const Vec3 b = load_vec(rdram, value);
        store_vec(rdram, value, {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x});
    } else {
        report(rdram, ctx, kErrUnservedId);
    }
    set_reg(ctx, v1, load_u32(rdram, value + kValueTag));
    set_ret(ctx, next);
}

// The dot product of two vectors (tag 8).
TARVO_FUNC(func_8004C320) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const Vec3 a = load_vec(rdram, value);
    next = eval(rdram, ctx, owner, next, value);
    const Vec3 b = load_vec(rdram, value);
    put_f32(rdram, ctx, value, (a.x * b.x + a.y * b.y) + a.z * b.z);
    set_ret(ctx, next);
}

// The elapsed time of the frame as a float; the word is read as unsigned.
TARVO_FUNC(func_8004C3B0) {
    using namespace tarvoed::script;
    const std::int32_t w = load_s32(rdram, kElapsedTime);
    float f;
    if (w >= 0) {
        f = cvt_s_w(w);
    } else {
        f = cvt_s_d(cvt_d_w(w) + load_f64(rdram, 0x800C6AF8u));  // + 2^32
    }
    put_f32(rdram, ctx, arg_u32(ctx, 2), f);
    set_ret(ctx, arg_u32(ctx, 1));
}

// Id 66: the first vector of one of the six slots of the target's body state (tag 21); slot
// numbers above 5, and a target without a body state, give (0, 0, 0).
TARVO_FUNC(func_8004C3F0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x1C));
    if (command_id(rdram, ops) != 66) {
        report(rdram, ctx, kErrUnservedId);
        return set_ret(ctx, ops);
    }
    const std::uint32_t state = target != 0 ? callv(rdram, ctx, func_80045B0C, {target}) : 0u;
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t n = load_u32(rdram, value + kValueX);
    const Vec3 r = n <= 5 && state != 0 ? load_vec(rdram, state + 8 + 40 * n + 0x04) : Vec3{0.0f, 0.0f, 0.0f};
    store_vec(rdram, value, r);
    put(rdram, ctx, value, load_u32(rdram, value), kTagVector);
    set_ret(ctx, next);
}

// Id 70: the value byte of the target's level block, 0 without one.
TARVO_FUNC(func_8004C538) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x1C));
    if (command_id(rdram, ops) == 70) {
        const std::uint32_t block = target != 0 ? load_u32(rdram, load_u32(rdram, target + kObjInfo) + kInfoLevel) : 0u;
        put(rdram, ctx, value, block != 0 ? callv(rdram, ctx, func_80031058, {block}) : 0u, kTagInt);
    }
    set_ret(ctx, ops);
}

// Minus the second axis of the target's transform (tag 21).
TARVO_FUNC(func_8004C5D0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    Vec3 r{0.0f, 0.0f, 0.0f};
    if (target != 0) {
        callv(rdram, ctx, func_8007CA00, {load_u32(rdram, target + kObjWorld), frame.addr(0x18), frame.addr(0x1C), frame.addr(0x20)});
        const Vec3 row = load_vec(rdram, load_u32(rdram, frame.addr(0x1C)));
        r = {neg_s(row.x), neg_s(row.y), neg_s(row.z)};
    }
    store_vec(rdram, value, r);
    put(rdram, ctx, value, load_u32(rdram, value), kTagVector);
    set_ret(ctx, ops);
}

// An axis or the position of the target's transform, or of one of its parts (tag 21): id 60
// the first axis, 61 the third (straight up for a body that keeps upright), 71 the position and
// 72 minus the second axis; 71 and 72 take a part slot (255: none), 72 also a world/local selector.
TARVO_FUNC(func_8004C674) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t id = command_id(rdram, ops);
    if (id != 60 && id != 61 && id != 71 && id != 72) {
        report(rdram, ctx, kErrUnservedId);
        return set_ret(ctx, ops);
    }
    Vec3 r{0.0f, 0.0f, 0.0f};
    std::uint32_t selector = 1, next = ops;
    if (id == 71 || id == 72) {
        next = eval(rdram, ctx, owner, ops, value);
        const std::uint32_t slot = load_u8(rdram, value + 3);
        if (slot == 255) {
            store_vec(rdram, value, r);
            put(rdram, ctx, value, load_u32(rdram, value), kTagVector);
            return set_ret(ctx, callv(rdram, ctx, func_80043E30, {next}));
        }
        const std::uint32_t model = target != 0 ? load_u32(rdram, load_u32(rdram, target + kObjInfo) + kInfoModel) : 0u;
        const std::uint32_t parts = model != 0 ? load_u32(rdram, model + 0x90) : 0u;
        if (parts != 0 && load_u32(rdram, parts + 20 * slot) != 0) target = load_u32(rdram, parts + 20 * slot);
        if (id == 72) {
            next = eval(rdram, ctx, owner, next, value);
            selector = load_u32(rdram, value + kValueX);
        }
    }
    if (target != 0) {
        const std::uint32_t f = load_u32(rdram, target + (selector != 0 ? kObjWorld : kObjLocal));
        if (id == 60) {
            r = load_vec(rdram, f + 0x10);
        } else if (id == 71) {
            r = load_vec(rdram, f + 0x04);
        } else if (id == 72) {
            const Vec3 row = load_vec(rdram, f + 0x1C);
            r = {neg_s(row.x), neg_s(row.y), neg_s(row.z)};
        } else {
            const std::uint32_t cell = load_u32(rdram, load_u32(rdram, target + kObjInfo) + kInfoBody);
            const std::uint32_t body = cell != 0 ? load_u32(rdram, cell) : 0u;
            if (body != 0 && (load_u32(rdram, body + 0x08) & 0x8u) != 0) r = {0.0f, 0.0f, std::bit_cast<float>(0x3F800000u)};
            else r = load_vec(rdram, f + 0x28);
        }
    }
    store_vec(rdram, value, r);
    put(rdram, ctx, value, load_u32(rdram, value), kTagVector);
    set_ret(ctx, next);
}

// Ids 73 to 75: parts of a name slot in the shared text buffer (73 its first three characters,
// 74 its tail from character 4, or from character 5 with a replacement of a known tail; tag 9),
// and 75 one character of a text, counted after its '/'...':' headers (tag 6).
TARVO_FUNC(func_8004C920) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    constexpr std::uint32_t kNameSlots = 0x800E6176u, kTextBuffer = 0x800E0CC8u;
    const std::uint32_t id = command_id(rdram, ops);
    if (id == 73 || id == 74) {
        const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
        const std::int32_t n = integer(rdram, value);
        if (n < 1 || n > 3) {
            // No such slot: an empty text, nothing read past the three entries.
            for (std::uint32_t i = 0; i < 6; ++i) store_u8(rdram, kTextBuffer + i, 0);
            put(rdram, ctx, value, kTextBuffer, kTagText);
            return set_ret(ctx, next);
        }
        const std::uint32_t entry = kNameSlots + 10 * static_cast<std::uint32_t>(n);
        if (id == 73) {
            callv(rdram, ctx, func_80003458, {kTextBuffer, entry, 3});
            store_u8(rdram, kTextBuffer + 3, 0);
        } else {
            callv(rdram, ctx, func_800034B4, {kTextBuffer, entry + 4});
            if (callv(rdram, ctx, func_80016D40, {kTextBuffer, 0x800C6B18u}) == 0) {
                for (std::uint32_t i = 0; i < 4; ++i) store_u8(rdram, kTextBuffer + i, load_u8(rdram, 0x800C6B20u + i));
            } else {
                callv(rdram, ctx, func_800034B4, {kTextBuffer, entry + 5});
                store_u8(rdram, kTextBuffer + 4, 0);
            }
            store_u8(rdram, kTextBuffer + 5, 0);
        }
        put(rdram, ctx, value, kTextBuffer, kTagText);
        return set_ret(ctx, next);
    }
    if (id != 75) return set_ret(ctx, ops);
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t text = callv(rdram, ctx, func_80045770, {value});
    next = eval(rdram, ctx, owner, next, value);
    const std::int32_t k = load_s16(rdram, value + 2);
    std::int32_t ch = 0;
    if (text != 0) {
        // Each header runs from a '/' to the next ':'; the scan stops at the end of the text.
        std::uint32_t start = 0;
        if (load_u8(rdram, text) == '/') {
            std::uint32_t p = 1;
            for (;;) {
                while (load_u8(rdram, text + p) != ':' && load_u8(rdram, text + p) != 0) ++p;
                if (load_u8(rdram, text + p) == 0) {
                    start = p;
                    break;
                }
                start = p + 1;
                if (load_u8(rdram, text + p + 1) != '/') break;
                p += 2;
            }
        }
        const std::int32_t i = static_cast<std::int16_t>(k + static_cast<std::int32_t>(start));
        const std::int32_t len = static_cast<std::int32_t>(callv(rdram, ctx, func_8000C108, {text}));
        if (i >= 0 && i < len) ch = load_s8(rdram, text + static_cast<std::uint32_t>(i));
    }
    put(rdram, ctx, value, static_cast<std::uint32_t>(ch), kTagInt);
    set_ret(ctx, next);
}

// The state of a body-state slot: the halfword +0x02 of the state record behind its handle,
// 0 for no slot, an invalid handle or no state record.
TARVO_FUNC(func_8004CBF4) {
    const std::uint32_t slot = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (slot == 0) return set_ret(ctx, 0);
    const std::uint32_t handle = load_u32(rdram, slot + 0x20);
    if (callv(rdram, ctx, func_80094C10, {handle}) == 0) return set_ret(ctx, 0);
    const std::uint32_t state = callv(rdram, ctx, func_80094C5C, {handle});
    if (state == 0 || state == 0xFFFFFFFFu) return set_ret(ctx, 0);
    set_ret(ctx, callv(rdram, ctx, func_80094E0C, {state}));
}

// Id 68: the states of the slots that the body state's flags select, or'ed together (tag 26).
// Id 67: the second vector of a slot, or the default vector at 0x800C6B24 (tag 21).
TARVO_FUNC(func_8004CC60) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x1C));
    const std::uint32_t id = command_id(rdram, ops);
    if (id != 67 && id != 68) {
        report(rdram, ctx, kErrUnservedId);
        return set_ret(ctx, ops);
    }
    const std::uint32_t state = target != 0 ? callv(rdram, ctx, func_80045B0C, {target}) : 0u;
    if (id == 68) {
        std::uint32_t mask = 0;
        if (state != 0) {
            const std::uint32_t flags = load_u32(rdram, state + 0x04);
            if (flags == 0) {
                mask = callv(rdram, ctx, func_8004CBF4, {state + 8});
            } else {
                static constexpr std::uint32_t kBits[5] = {0x10000u, 0x1u, 0x4u, 0x40u, 0x10u};
                static constexpr std::uint32_t kSlots[5] = {3, 1, 2, 4, 5};
                for (int i = 0; i < 5; ++i)
                    if ((flags & kBits[i]) != 0) mask |= callv(rdram, ctx, func_8004CBF4, {state + 8 + 40 * kSlots[i]});
            }
        }
        put(rdram, ctx, value, mask & 0xFFFFu, kTagSlotMask);
        return set_ret(ctx, ops);
    }
    const std::uint32_t def0 = load_u32(rdram, 0x800C6B24u), def1 = load_u32(rdram, 0x800C6B28u),
                        def2 = load_u32(rdram, 0x800C6B2Cu);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t n = load_u32(rdram, value + kValueX);
    if (n <= 5 && state != 0) {
        store_vec(rdram, value, load_vec(rdram, state + 8 + 40 * n + 0x10));
    } else {
        store_u32(rdram, value, def0);
        store_u32(rdram, value + 4, def1);
        store_u32(rdram, value + 8, def2);
    }
    put(rdram, ctx, value, load_u32(rdram, value), kTagVector);
    set_ret(ctx, next);
}

// Id 69: the hit point of a segment cast from a start point along a vector (tag 21). The query
// runs again only when an input, the mode or the game clock changed; other ids leave the mode
// operand's value as the result.
TARVO_FUNC(func_8004CE70) {
    using namespace tarvoed::script;
    constexpr std::uint32_t kStart = 0x800F2610u, kVector = 0x800EBA84u, kMode = 0x800C05C0u, kStamp = 0x800C05C4u,
                            kHitPoint = 0x800E31A0u, kHitNode = 0x800E3094u;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    bool changed = false;
    auto take = [&](std::uint32_t global) {
        for (std::uint32_t i = 0; i < 12; i += 4) {
            if (!(load_f32(rdram, value + i) == load_f32(rdram, global + i))) {
                for (std::uint32_t j = 0; j < 12; j += 4) store_u32(rdram, global + j, load_u32(rdram, value + j));
                changed = true;
                return;
            }
        }
    };
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    take(kStart);
    next = eval(rdram, ctx, owner, next, value);
    take(kVector);
    next = eval(rdram, ctx, owner, next, value);
    const std::uint32_t mode = load_u32(rdram, value + kValueX);
    const std::uint32_t clock = load_u32(rdram, kGameClock);
    if (changed || load_u32(rdram, kStamp) != clock || mode != load_u32(rdram, kMode)) {
        store_u32(rdram, kHitNode, 0);
        store_u32(rdram, kMode, mode);
        store_u32(rdram, 0x800C06C0u, 0);
        store_u32(rdram, kStamp, clock);
        for (int i = 0; i < 3; ++i) frame.set_arg(rdram, 4 + i, load_u32(rdram, kVector + 4 * static_cast<std::uint32_t>(i)));
        callv(rdram, ctx, func_8004A600, {owner});
        for (int i = 0; i < 3; ++i) store_u32(rdram, kVector + 4 * static_cast<std::uint32_t>(i), load_u32(rdram, frame.addr(0x10 + 4 * static_cast<std::uint32_t>(i))));
    }
    if (command_id(rdram, ops) == 69) {
        for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, value + i, load_u32(rdram, kHitPoint + i));
        store_u32(rdram, value + kValueTag, kTagVector);
    }
    set_reg(ctx, v1, load_u32(rdram, value + kValueTag));
    store_u32(rdram, 0x800C05C8u, 64);
    set_ret(ctx, next);
}

// Id 65: the signed angle in degrees between two directions; the third operand picks the
// component of their cross product that gives the sign (0: z, 1: x, 2: y).
TARVO_FUNC(func_8004D0E0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x58);
    const std::uint32_t va = frame.addr(0x20), vb = frame.addr(0x30);
    std::uint32_t next = eval(rdram, ctx, owner, ops, va);
    next = eval(rdram, ctx, owner, next, vb);
    const float threshold = std::bit_cast<float>(0x3727C5ACu);  // 1e-5
    Vec3 a = load_vec(rdram, va), b = load_vec(rdram, vb);
    const bool a_ok = normalise(rdram, ctx, a, threshold);
    const bool b_ok = normalise(rdram, ctx, b, threshold);
    if (command_id(rdram, ops) != 65) return set_ret(ctx, next);
    if (!a_ok || !b_ok) {
        next = skip(rdram, ctx, next);
        put_f32(rdram, ctx, value, 0.0f);
        return set_ret(ctx, next);
    }
    next = eval(rdram, ctx, owner, next, value);
    const std::uint32_t axis = load_u8(rdram, value + 3);
    float d = (a.x * b.x + a.y * b.y) + a.z * b.z;
    const float one = std::bit_cast<float>(0x3F800000u), minus_one = std::bit_cast<float>(0xBF800000u);
    if (d > one) d = one;
    if (d < minus_one) d = minus_one;
    set_fpr_f64(ctx, 12, cvt_d_s(d));
    call_func(func_800159F8, rdram, ctx);
    float t = cvt_s_d(ret_f64(ctx));
    float s = 0.0f;
    if (axis == 0) s = a.x * b.y - b.x * a.y;
    else if (axis == 1) s = a.y * b.z - b.y * a.z;
    else if (axis == 2) s = a.z * b.x - b.z * a.x;
    if (axis <= 2 && s < 0.0f) t = neg_s(t);
    put_f32(rdram, ctx, value, t * std::bit_cast<float>(0x42652EE1u));  // degrees per radian
    set_ret(ctx, next);
}

// Id 77: the object of the nearest object node above the target in the scene tree, or 0
// (tag 11). A target without a physical record stores nothing.
TARVO_FUNC(func_8004D57C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x1C));
    if (target == 0 || load_u32(rdram, load_u32(rdram, target + kObjInfo) + kInfoBody) == 0) return set_ret(ctx, ops);
    if (command_id(rdram, ops) == 77) {
        std::uint32_t node = load_u32(rdram, target + kObjParent);
        while (node != 0 && load_u32(rdram, node) != 2) node = load_u32(rdram, node + kObjParent);
        put(rdram, ctx, value, node != 0 ? load_u32(rdram, node + kObjInfo) : 0u, kTagObject);
    } else {
        report(rdram, ctx, kErrUnservedId);
    }
    set_ret(ctx, ops);
}

// The launch velocity that carries the target from the first point over an apex the given
// height above the higher point down to the second point, under the target's gravity (tag 21).
TARVO_FUNC(func_8004D64C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t local = frame.addr(0x18);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const Vec3 p0 = load_vec(rdram, local);
    next = eval(rdram, ctx, owner, next, local);
    const Vec3 p1 = load_vec(rdram, local);
    next = eval(rdram, ctx, owner, next, local);
    const float margin = number(rdram, local);
    Vec3 result{0.0f, 0.0f, 0.0f};
    if (margin >= 0.0f) {
        float h = p1.z + margin;
        if (p1.z + margin < p0.z) h = p0.z + margin;
        const std::uint32_t cell = target != 0 ? load_u32(rdram, load_u32(rdram, target + kObjInfo) + kInfoBody) : 0u;
        const std::uint32_t body = cell != 0 ? load_u32(rdram, cell) : 0u;
        const float g = body != 0 ? load_f32(rdram, body + kBodyGravity) : 0.0f;
        if (body != 0 && g != 0.0f) {
            const float two = std::bit_cast<float>(0x40000000u), four = std::bit_cast<float>(0x40800000u);
            const float vz = game_sqrt(rdram, ctx, ((h - p0.z) * two) * g);
            const float a = g * std::bit_cast<float>(0xBF000000u);  // -0.5
            const float disc = vz * vz - ((p0.z - p1.z) * a) * four;
            if (!(disc < 0.0f)) {
                const float t = (neg_s(vz) - game_sqrt(rdram, ctx, disc)) / (a * two);
                result = {(p1.x - p0.x) / t, (p1.y - p0.y) / t, vz};
            }
        }
    }
    store_vec(rdram, value, result);
    store_u32(rdram, value + kValueTag, kTagVector);
    set_reg(ctx, v1, kTagVector);
    set_ret(ctx, next);
}

// Id 78: whether flag n of a script variable is set. Id 79: the number of set flags n to m.
// Flags count from 1 (flag n is bit (n-1) & 31 of word (n-1) >> 5); the variable belongs to the
// object of a leading designator, else to the owner. Unreadable words count as zeros (tag 6).
TARVO_FUNC(func_8004D98C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x48);
    std::uint32_t object = owner, var = ops;
    if (load_u8(rdram, ops + kTokenKind) == 2) {
        store_u32(rdram, frame.addr(0x2C), 0);
        var = callv(rdram, ctx, func_8004FFD0, {owner, ops + 8, frame.addr(0x2C)});
        object = load_u32(rdram, frame.addr(0x2C));
    }
    // The object's script runner, 0 when it has none (its words then read as zeros).
    std::uint32_t runner = 0;
    if (object != 0) {
        const std::uint32_t cell = load_u32(rdram, load_u32(rdram, object + kObjInfo) + kInfoRunner);
        runner = cell != 0 ? load_u32(rdram, cell) : 0u;
    }
    const std::uint32_t number = load_u8(rdram, var + 3);
    std::uint32_t next = eval(rdram, ctx, owner, var + kTokenSize, value);
    const std::uint32_t i = static_cast<std::uint32_t>(integer(rdram, value)) - 1;
    put(rdram, ctx, value, 0, kTagInt);
    const std::uint32_t w = i >> 5, k = i & 31;
    // Reads word `index` of the variable into the value; answers whether it was read.
    auto read = [&](std::uint32_t index) {
        if (runner == 0) return false;
        return callv(rdram, ctx, func_800431D0, {number, index & 0xFFu, runner, value}) == 1;
    };
    const std::uint32_t id = command_id(rdram, ops);
    std::uint32_t result = 0;
    if (id == 78) {
        if (read(w)) result = (load_u32(rdram, value + kValueX) >> k) & 1u;
    } else if (id == 79) {
        next = eval(rdram, ctx, owner, next, value);
        const std::uint32_t j = static_cast<std::uint32_t>(integer(rdram, value)) - 1;
        const std::uint32_t we = j >> 5, ke = j & 31;
        for (std::uint32_t a = w; a <= we; ++a) {
            if (!read(a)) continue;
            const std::uint32_t word = load_u32(rdram, value + kValueX);
            const std::uint32_t lo = a == w ? k : 0, hi = a == we ? ke : 31;
            for (std::uint32_t b = lo; b <= hi; ++b) result += (word >> b) & 1u;
        }
    } else {
        report(rdram, ctx, kErrUnservedId);
    }
    put(rdram, ctx, value, result, kTagInt);
    set_ret(ctx, next);
}

// The byte at 0x800E2830 (tag 6); v1 is left holding the byte itself.
TARVO_FUNC(func_8004DB94) {
    using namespace tarvoed::script;
    const std::uint32_t value = arg_u32(ctx, 2);
    const std::uint32_t b = load_u8(rdram, 0x800E2830u);
    store_u32(rdram, value + kValueX, b);
    store_u32(rdram, value + kValueTag, kTagInt);
    set_reg(ctx, v1, b);
    set_ret(ctx, arg_u32(ctx, 1));
}

// Ids 81 and 82: a level word (127 without its record) scaled by 1.59 or 1.41 (tag 6).
TARVO_FUNC(func_8004DBB0) {
    using namespace tarvoed::script;
    const std::uint32_t ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t id = command_id(rdram, ops);
    if (id != 81 && id != 82) {
        report(rdram, ctx, kErrUnservedId);
        return set_ret(ctx, ops);
    }
    const std::uint32_t p = load_u32(rdram, id == 81 ? 0x800E3210u : 0x800F279Cu);
    const float factor = std::bit_cast<float>(id == 81 ? 0x3FCB851Fu : 0x3FB47AE1u);
    const std::int32_t level = static_cast<std::int32_t>(callv(rdram, ctx, func_800A6210, {p}));
    put(rdram, ctx, value, static_cast<std::uint32_t>(trunc_w_s(cvt_s_w(level) * factor)), kTagInt);
    set_ret(ctx, ops);
}

// Whether a name slot holds a name (tag 6).
TARVO_FUNC(func_8004DC74) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t n = static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, value + 2)));
    put(rdram, ctx, value, callv(rdram, ctx, func_8003F930, {n}) & 0xFFu, kTagInt);
    set_ret(ctx, next);
}

// The memory-size class: 1 for at most 4 MiB of console memory, else 2 (tag 6).
TARVO_FUNC(func_8004DCC0) {
    using namespace tarvoed::script;
    put(rdram, ctx, arg_u32(ctx, 2), load_u32(rdram, 0x80000318u) <= 0x400000u ? 1u : 2u, kTagInt);
    set_ret(ctx, arg_u32(ctx, 1));
}

// The display setting byte minus 1, or without one whether the display width is not 300 (tag 6).
TARVO_FUNC(func_8004DCF0) {
    using namespace tarvoed::script;
    const std::int32_t b = load_s8(rdram, 0x800C3D63u);
    const std::uint32_t word = b != 0 ? static_cast<std::uint32_t>(b - 1) : (load_u32(rdram, 0x8001A1B0u) != 300 ? 1u : 0u);
    put(rdram, ctx, arg_u32(ctx, 2), word, kTagInt);
    set_ret(ctx, arg_u32(ctx, 1));
}

// Refreshes the name slots from the stored data; the refresh status (tag 6).
TARVO_FUNC(func_8004DD34) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    put(rdram, ctx, value, callv(rdram, ctx, func_8003CD40, {}), kTagInt);
    set_ret(ctx, next);
}

// The distance between the offset points of the target and of an object operand (tag 8).
TARVO_FUNC(func_8004DD78) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t other = object_of(rdram, ctx, load_u32(rdram, value + kValueX));
    float dist = 0.0f;
    if (target != 0 && other != 0) {
        const Vec3 p = offset_point(rdram, other), q = offset_point(rdram, target);
        const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        dist = game_sqrt(rdram, ctx, (dx * dx + dy * dy) + dz * dz);
    }
    put_f32(rdram, ctx, value, dist);
    set_ret(ctx, next);
}

// The distance between the positions of the target and of an object operand, or the constant at
// 0x800C6B48 for a zero operand word (tag 8).
TARVO_FUNC(func_8004E010) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t w = load_u32(rdram, value + kValueX);
    float dist = 0.0f;
    if ((w << 1) == 0) {
        dist = load_f32(rdram, 0x800C6B48u);
    } else {
        const std::uint32_t other = object_of(rdram, ctx, w);
        if (target != 0 && other != 0) {
            const Vec3 p = load_vec(rdram, load_u32(rdram, other + kObjWorld) + 4);
            const Vec3 q = load_vec(rdram, load_u32(rdram, target + kObjWorld) + 4);
            const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
            dist = game_sqrt(rdram, ctx, (dx * dx + dy * dy) + dz * dz);
        }
    }
    put_f32(rdram, ctx, value, dist);
    set_ret(ctx, next);
}

// The target's position (tag 21).
TARVO_FUNC(func_8004E130) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x1C));
    store_vec(rdram, value, target != 0 ? load_vec(rdram, load_u32(rdram, target + kObjWorld) + 4) : Vec3{0.0f, 0.0f, 0.0f});
    put(rdram, ctx, value, load_u32(rdram, value), kTagVector);
    set_ret(ctx, ops);
}

// The world position of a point reference (tag 21); a null reference gives (0, 0, 0).
TARVO_FUNC(func_8004E1B8) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t ref = load_u32(rdram, value + kValueX);
    if (ref == 0) store_vec(rdram, value, {0.0f, 0.0f, 0.0f});
    else if (load_u32(rdram, ref + 0x10) != 0) callv(rdram, ctx, func_80058FE8, {ref, value});
    else store_vec(rdram, value, load_vec(rdram, ref));
    put(rdram, ctx, value, load_u32(rdram, value), kTagVector);
    set_ret(ctx, next);
}

// Id 0: the target's position (tag 21). Id 11: its distance to a point reference. Ids 2 to 10:
// a coordinate or distance of the target relative to an object operand (tag 8).
TARVO_FUNC(func_8004E250) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t target = function_target(rdram, ctx, owner, ops, frame.addr(0x1C));
    const std::uint32_t id = command_id(rdram, ops);
    if (id == 0) {
        store_vec(rdram, value, target != 0 ? load_vec(rdram, load_u32(rdram, target + kObjWorld) + 4) : Vec3{0.0f, 0.0f, 0.0f});
        put(rdram, ctx, value, load_u32(rdram, value), kTagVector);
        return set_ret(ctx, ops);
    }
    const std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t w = load_u32(rdram, value + kValueX);
    float f = 0.0f;
    if (id == 11) {
        if (target != 0 && w != 0) {
            callv(rdram, ctx, func_800458B0, {target, w});
            f = ret_f32(ctx);
        }
    } else {
        static constexpr std::uint8_t kModes[11] = {0, 0, 1, 2, 4, 3, 0, 129, 130, 132, 131};
        const std::uint32_t mode = id < 11 ? kModes[id] : 0u;
        const std::uint32_t other = object_of(rdram, ctx, w);
        if (target != 0 && other != 0) {
            callv(rdram, ctx, func_80045A34, {target, other, mode});
            f = ret_f32(ctx);
        }
    }
    put_f32(rdram, ctx, value, f);
    set_ret(ctx, next);
}

// A conditional choice between two operands (tag 8). Id 28 tests the first operand's low byte;
// ids 25, 26 and 27 compare the second operand with the first (greater, less, equal); any other
// id chooses the last operand.
TARVO_FUNC(func_8004E3BC) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const float first = number(rdram, value);
    const std::uint32_t id = command_id(rdram, ops);
    bool test = false;
    if (id == 28) {
        test = load_u8(rdram, value + 3) != 0;
    } else {
        next = eval(rdram, ctx, owner, next, value);
        const float second = number(rdram, value);
        if (id == 25) test = second > first;
        else if (id == 26) test = first > second;
        else if (id == 27) test = first == second;
    }
    if (test) {
        next = eval(rdram, ctx, owner, next, value);
        next = skip(rdram, ctx, next);
    } else {
        next = skip(rdram, ctx, next);
        next = eval(rdram, ctx, owner, next, value);
    }
    put_f32(rdram, ctx, value, number(rdram, value));
    set_ret(ctx, next);
}

// An operand as an integer; id 14 a random integer between its two operands (tag 6).
TARVO_FUNC(func_8004E568) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    std::int32_t n = integer(rdram, value);
    if (command_id(rdram, ops) == 14) {
        next = eval(rdram, ctx, owner, next, value);
        const std::int32_t m = integer(rdram, value);
        n = static_cast<std::int32_t>(callv(rdram, ctx, func_8009C42C, {0u, static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(m)}));
    }
    put(rdram, ctx, value, static_cast<std::uint32_t>(n), kTagInt);
    set_ret(ctx, next);
}

// The point of a shape (a0) into a1: the first point element's vertex (slot 0 of kind 7), or the
// middle of the first pair's two vertices (kind 8); v0 = 1 then, else 0.
TARVO_FUNC(func_8004AA74) {
    using namespace tarvoed::script;
    const std::uint32_t shape = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t a = frame.addr(0x18), b = frame.addr(0x1C), pa = frame.addr(0x20), pb = frame.addr(0x2C);
    const std::uint32_t kind = callv(rdram, ctx, func_80081470, {shape, 0});
    if (kind == 7) {
        const std::uint32_t v = callv(rdram, ctx, func_8007FA54, {shape, 0, 0});
        callv(rdram, ctx, func_80080E64, {shape, out, v});
        return set_ret(ctx, 1);
    }
    if (kind != 8) return set_ret(ctx, 0);
    frame.set_arg(rdram, 4, b);
    callv(rdram, ctx, func_8007FC84, {shape, 0, 0, a});
    callv(rdram, ctx, func_80080E64, {shape, pa, load_u32(rdram, a)});
    callv(rdram, ctx, func_80080E64, {shape, pb, load_u32(rdram, b)});
    const Vec3 p = load_vec(rdram, pa), q = load_vec(rdram, pb);
    store_vec(rdram, out, {(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f});
    set_ret(ctx, 1);
}

// Refines a search candidate's point (a1) from its shapes: the first kind-0 shape of the object
// (a0) that gives a point (func_8004AA74) puts that point, taken through the object's world
// transform, at a1; v0 = 1 then, else 0 and the point is kept.
TARVO_FUNC(func_8004AB84) {
    using namespace tarvoed::script;
    const std::uint32_t object = arg_u32(ctx, 0), point = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t local = frame.addr(0x20);
    const std::uint32_t body = load_u32(rdram, object + kObjInfo);
    if (body == 0 || load_u32(rdram, body + 0x14) == 0) return set_ret(ctx, 0);  // no channel table: no shapes
    for (std::uint32_t h = 0; h < callv(rdram, ctx, func_8002E50C, {0, object}); ++h) {
        const std::uint32_t e = callv(rdram, ctx, func_8002CC90, {object, 0, h});
        if (e == 0 || callv(rdram, ctx, func_8004AA74, {e, local}) != 1) continue;
        callv(rdram, ctx, func_8007A988, {point, load_u32(rdram, object + kObjWorld), local});
        return set_ret(ctx, 1);
    }
    set_ret(ctx, 0);
}
