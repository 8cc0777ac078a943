// Translated game functions, file 26 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_calls.hpp"
#include "game_object_edit.hpp"
#include "game_script.hpp"

#include <bit>
#include <cstdint>
#include <limits>

// ---------------------------------------------------------------------------------------
// Script command handlers: object transforms, orientation, instance state, body properties.

// Actions 10 and 11: clear (10) or set (11) the mark of a record given by address.
TARVO_FUNC(func_80051484) {
    using namespace tarvoed::script;
    // Handlers here share one calling pattern: a0 is the object running the script and a1 the
    // address of the operands. eval writes one operand's value to a local and gives back the
    // address of the next operand, and the handler hands the last such address back as its result.
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    // The id is read from the original operand address, not from n, which has already moved past
    // the operand. Since the operand is evaluated before the id is tested, an id other than 10 or
    // 11 still consumes it and changes nothing else.
    const std::uint32_t id = command_id(rdram, ops), w = load_u32(rdram, local + kValueX);
    if (id == 11) callv(rdram, ctx, func_8007A598, {w});
    else if (id == 10) callv(rdram, ctx, func_8007A5AC, {w});
    set_ret(ctx, n);
}

// An action without operands that does nothing.
TARVO_FUNC(func_800514F8) { set_ret(ctx, arg_u32(ctx, 1)); }

// Switches a script instance to another state unless it is in it already; a zero flag stops the
// script that is running (its instance was the one switched).
TARVO_FUNC(func_80051500) {
    // Just the low byte of the flag counts, so a word such as 0x100 is treated as zero.
    const std::uint32_t instance = arg_u32(ctx, 0), state = arg_u32(ctx, 1), flag = arg_u32(ctx, 2) & 0xFFu;
    StackFrame frame(ctx, 0x18);
    // Choosing the state the instance is already in ends here, before the flag is looked at: it
    // neither switches anything nor stops the running script.
    if (load_u32(rdram, instance + 0x08) == state) return;
    callv(rdram, ctx, func_800446B8, {instance, state});
    if (flag != 0) return;
    // By this point the instance has been switched. The depth word is zeroed before func_80043D9C
    // is called, so the stop begins with no loop level left over from the script that was running.
    store_u32(rdram, 0x800C063Cu, 0);  // script_loop_depth
    callv(rdram, ctx, func_80043D9C, {8});
}

namespace {

// Switches instance A (+0x04) or B (+0x08) of the object named by the first operand to the state
// of the second. The owner's script stops only when its own executing instance was switched.
void switch_named(std::uint8_t* rdram, cpu_context* ctx, bool instance_b) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    // The reference is turned into an object before the second evaluation, because both operands
    // land in the same local and the state would overwrite it.
    const std::uint32_t g = object_of(rdram, ctx, load_u32(rdram, local + kValueX));
    const std::uint32_t runner = member_owner(rdram, g);
    // The state operand is evaluated for the owner, not for the named object, although it is the
    // named object's instance that gets switched.
    n = eval(rdram, ctx, owner, n, local);
    const std::uint32_t state = load_u32(rdram, local + kValueX);
    // A reference naming nothing, or an object without a runner, has no instance to switch.
    const std::uint32_t instance = runner != 0 ? load_u32(rdram, runner + (instance_b ? 0x08 : 0x04)) : 0u;
    // Both operands have been consumed by now, so a missing instance skips the switch without
    // disturbing the position that is returned.
    if (instance != 0) {
        const bool a_runs = load_u8(rdram, runner + 0x10) != 0;
        // A flag of 0 makes func_80051500 stop the running script. Another object's instance gives
        // 1. For the owner, a nonzero byte at +0x10 means A is executing: switching A then gives 0
        // and stops, while switching B gives 1 and lets the script go on. With a zero byte the two
        // cases swap.
        const std::uint32_t flag = g != owner ? 1u : (instance_b ? a_runs : !a_runs) ? 1u : 0u;
        callv(rdram, ctx, func_80051500, {instance, state, flag});
    }
    set_ret(ctx, n);
}

// Switches the owner's instance A or B to the state of the operand.
void switch_own(std::uint8_t* rdram, cpu_context* ctx, bool instance_b) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    // The runner is looked up before the operand is evaluated, but a missing one is tested later,
    // so the operand is consumed either way.
    const std::uint32_t runner = member_owner(rdram, owner);
    const std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t state = load_u32(rdram, local + kValueX);
    const std::uint32_t instance = runner != 0 ? load_u32(rdram, runner + (instance_b ? 0x08 : 0x04)) : 0u;
    if (instance != 0) {
        const std::uint32_t selector = load_u8(rdram, runner + 0x10);
        // For B the selector byte itself serves as the flag: 0 means B is executing, so the switch
        // stops the script, and any other byte lets it continue. For A the sense is inverted:
        // selector 0 gives 1, a nonzero selector gives 0.
        const std::uint32_t flag = instance_b ? selector : (selector == 0 ? 1u : 0u);
        callv(rdram, ctx, func_80051500, {instance, state, flag});
    }
    set_ret(ctx, n);
}

}  // namespace

// Switches instance A of a named object.
TARVO_FUNC(func_80051554) { switch_named(rdram, ctx, false); }

// Switches instance B of a named object.
TARVO_FUNC(func_800515F0) { switch_named(rdram, ctx, true); }

// Switches the owner's instance A.
TARVO_FUNC(func_8005168C) { switch_own(rdram, ctx, false); }

// Switches the owner's instance B.
TARVO_FUNC(func_800516D8) { switch_own(rdram, ctx, true); }

// Switches both of the owner's instances; either change stops the running script.
TARVO_FUNC(func_80051720) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x40);
    // Two locals are needed here because both states are evaluated before either switch is made,
    // so the second value must not overwrite the first.
    const std::uint32_t first = frame.addr(0x18), second = frame.addr(0x28);
    const std::uint32_t runner = member_owner(rdram, owner);
    std::uint32_t n = eval(rdram, ctx, owner, ops, first);
    n = eval(rdram, ctx, owner, n, second);
    if (runner != 0) {
        const std::uint32_t a = load_u32(rdram, runner + 0x04), b = load_u32(rdram, runner + 0x08);
        // The flag is a constant 0, unlike in switch_own, so it does not matter which instance is
        // executing. A is handled before B, and an instance already in its requested state is left
        // alone by the test in func_80051500.
        if (a != 0) callv(rdram, ctx, func_80051500, {a, load_u32(rdram, first + kValueX), 0});
        if (b != 0) callv(rdram, ctx, func_80051500, {b, load_u32(rdram, second + kValueX), 0});
    }
    set_ret(ctx, n);
}

// Action 56: sets or clears option bit n - 1 of the target's options.
TARVO_FUNC(func_800517A8) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t local = frame.addr(0x18);
    // A target without an info or options record has no bits to change.
    const std::uint32_t info = target != 0 ? load_u32(rdram, target + kObjInfo) : 0u;
    const std::uint32_t options = info != 0 ? load_u32(rdram, info + kInfoOptions) : 0u;
    std::uint32_t bits = options != 0 ? load_u32(rdram, options + 0x20) : 0u;
    std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    // The id is tested after the first evaluation, so another id returns with one operand consumed
    // and the options untouched.
    if (command_id(rdram, ops) != 56) return set_ret(ctx, n);
    // The option number is 1-based: 1 selects bit 0 and 32 selects bit 31. The mask with 31 keeps
    // the shift within the word, so 33 wraps to bit 0 and 0 wraps to bit 31.
    const std::uint32_t mask = 1u << ((load_u32(rdram, local + kValueX) - 1) & 31);
    n = eval(rdram, ctx, owner, n, local);
    bits = load_u32(rdram, local + kValueX) != 0 ? bits | mask : bits & ~mask;
    // The store is the one step that depends on the options record. Without it both operands are
    // still consumed, which keeps the script position right.
    if (options != 0) store_u32(rdram, options + 0x20, bits);
    set_ret(ctx, n);
}

// Action 77: loads the numbered data set.
TARVO_FUNC(func_8005187C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    if (command_id(rdram, ops) == 77) {
        constexpr std::uint32_t kLoadedSet = 0x800E2830u;  // loaded_set_number
        // Words are stored with the high byte first, so offset +3 is the low byte of the value: an
        // operand of 300 (0x12C) is kept as 44 (0x2C).
        store_u8(rdram, kLoadedSet, load_u8(rdram, local + kValueX + 3));
        call_func(func_80001ED0, rdram, ctx);
        callv(rdram, ctx, func_80001A80, {0xFFFFFFFFu});
        // The set number is read back from its global rather than taken from the operand, so the
        // byte has to be stored before this point and the value used is the one in force after the
        // two calls above.
        callv(rdram, ctx, func_8003DC20, {load_u8(rdram, kLoadedSet)});
        call_func(func_80002398, rdram, ctx);
    }
    set_ret(ctx, n);
}

// Actions 73 and 74: a value byte (73) or a vector slot (74) of the target's level block, written
// only at the block's level or above, which the write raises.
TARVO_FUNC(func_800518F4) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t slot = frame.addr(0x3C), local = frame.addr(0x18), vec = frame.addr(0x28);
    const std::uint32_t id = command_id(rdram, ops);
    // The slot starts out holding the owner, then func_80050C18 receives its address together with
    // the flag looked up for this id. Whatever the slot holds afterwards is the target, and a zero
    // there is tolerated below.
    store_u32(rdram, slot, owner);
    const std::uint32_t flag = callv(rdram, ctx, func_8004A530, {id});
    callv(rdram, ctx, func_80050C18, {flag, owner, slot});
    const std::uint32_t target = load_u32(rdram, slot);
    const std::uint32_t info = target != 0 ? load_u32(rdram, target + kObjInfo) : 0u;
    const std::uint32_t block = info != 0 ? load_u32(rdram, info + kInfoLevel) : 0u;
    std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    // The level is copied out at once because the next evaluation reuses the same local.
    const std::uint32_t level = load_u8(rdram, local + kValueX + 3);
    // Another id consumes two operands in total, the level and one more, and writes nothing.
    if (id != 73 && id != 74) return set_ret(ctx, eval(rdram, ctx, owner, n, local));
    std::uint32_t byte = 0, selector = 0;
    if (id == 73) {
        n = eval(rdram, ctx, owner, n, local);
        byte = load_u8(rdram, local + kValueX + 3);
    } else {
        n = eval(rdram, ctx, owner, n, local);
        selector = load_u16(rdram, local + kValueX + 2);
        // The vector goes to a local of its own, since its address is passed on to func_80031070.
        // Action 74 therefore takes three operands (level, selector, vector) while action 73 takes
        // two (level, byte).
        n = eval(rdram, ctx, owner, n, vec);
    }
    // A level equal to the stored one passes. With 3 stored at +0x65, level 2 is dropped while 3
    // and 4 are written. The test comes after the evaluations so that a dropped write still
    // consumes its operands.
    if (block == 0 || level < load_u8(rdram, block + 0x65)) return set_ret(ctx, n);
    // The level is handed to the block before the value it belongs to, for both actions.
    callv(rdram, ctx, func_80031060, {block, level});
    if (id == 73)
        callv(rdram, ctx, func_80031068, {block, byte});
    else
        callv(rdram, ctx, func_80031070, {block, selector, vec});
    set_ret(ctx, n);
}

// Rebuilds an object's local transform from its world transform and, when asked, lets its body
// follow the world transform.
TARVO_FUNC(func_80051A34) {
    using namespace tarvoed::script;
    // The third argument is not used. The fourth is cut to its low byte, and zero there means that
    // the body is left as it is.
    const std::uint32_t object = arg_u32(ctx, 0), t = arg_u32(ctx, 1), sync = arg_u32(ctx, 3) & 0xFFu;
    StackFrame frame(ctx, 0x20);
    // The local transform is rebuilt for every call. The tests that follow decide just whether the
    // body is told about the new world transform t, so callers must have finished writing the
    // world transform before they come here.
    callv(rdram, ctx, func_800A25C4, {object});
    if (sync == 0 || t == 0) return;
    const std::uint32_t info = load_u32(rdram, object + kObjInfo);
    const std::uint32_t handle = info != 0 ? load_u32(rdram, info + kInfoBody) : 0u;
    // A handle whose body is gone has nothing to follow the transform.
    const std::uint32_t body = handle != 0 ? load_u32(rdram, handle) : 0u;
    if (body != 0) callv(rdram, ctx, func_8006A3E8, {body, t});
}

// Actions 54 and 72: orient the target (72: one of its parts) from a primary direction, a hint
// direction and an axis code naming which axis each stands for.
TARVO_FUNC(func_80051AA8) {
    using namespace tarvoed::script;
    using namespace tarvoed::object_edit;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0xB0);
    const std::uint32_t slot = frame.addr(0x18), val_a = frame.addr(0x20), val_b = frame.addr(0x30),
                        val_c = frame.addr(0x40), ra = frame.addr(0x50), rb = frame.addr(0x5C), rc = frame.addr(0x68);

    const std::uint32_t id = command_id(rdram, ops);
    store_u32(rdram, slot, owner);
    const std::uint32_t flag = callv(rdram, ctx, func_8004A530, {id});
    callv(rdram, ctx, func_80050C18, {flag, owner, slot});
    const std::uint32_t origin = load_u32(rdram, slot);
    // Another id leaves after the target has been resolved but before an operand is evaluated, so
    // the position comes back unchanged.
    if (id != 54 && id != 72) return set_ret(ctx, ops);
    // The index 255 stands for the whole target and f = 1 for directions that need no conversion.
    // Action 54 keeps both defaults, and the steps below test these two values instead of the id.
    std::uint32_t i = 255, f = 1, part = 0, n = ops;
    if (id == 72) {
        n = eval(rdram, ctx, owner, n, val_a);
        i = load_u8(rdram, val_a + kValueX + 3);
        // An index of 255 in action 72 abandons the edit. The returned position then comes from
        // func_80043E30 instead of from evaluating the remaining operands here.
        if (i == 255) return set_ret(ctx, callv(rdram, ctx, func_80043E30, {n}));
        // A missing model or part table means there is no part: the origin stays the target.
        const std::uint32_t info = origin != 0 ? load_u32(rdram, origin + kObjInfo) : 0u;
        const std::uint32_t model = info != 0 ? load_u32(rdram, info + kInfoModel) : 0u;
        const std::uint32_t table = model != 0 ? load_u32(rdram, model + kModelParts) : 0u;
        part = table != 0 ? load_u32(rdram, table + kPartSize * i) : 0u;
        n = eval(rdram, ctx, owner, n, val_b);
        f = load_u8(rdram, val_b + kValueX + 3);
    }
    // The index of action 72 has been copied out of val_a and its flag out of val_b before the two
    // are filled again here with the directions. The last operand is the axis code.
    n = eval(rdram, ctx, owner, n, val_a);
    n = eval(rdram, ctx, owner, n, val_b);
    n = eval(rdram, ctx, owner, n, val_c);
    const std::uint32_t c = load_u8(rdram, val_c + kValueX + 3);
    // A target that resolved to nothing has no transform to orient.
    if (origin == 0) return set_ret(ctx, n);
    // With a zero flag the two directions are converted in place through the world transform of
    // the origin. The part's own transform is not used for this, even when a part is the one being
    // turned.
    if (id == 72 && f == 0) {
        const std::uint32_t t0 = load_u32(rdram, origin + kObjWorld);
        callv(rdram, ctx, func_8007AADC, {val_a, t0, val_a});
        callv(rdram, ctx, func_8007AADC, {val_b, t0, val_b});
    }
    const std::uint32_t target = part != 0 ? part : origin;
    const std::uint32_t t = load_u32(rdram, target + kObjWorld);
    callv(rdram, ctx, func_8007C9B4, {t, ra, rb, rc});
    // The current three rows are loaded first because they are the fallback for a zero direction,
    // for parallel directions and for rows that the axis code does not replace.
    Vec3 r[3] = {load_vec(rdram, ra), load_vec(rdram, rb), load_vec(rdram, rc)};

    const float one = std::bit_cast<float>(0x3F800000u);
    auto unit = [&](Vec3& v) {
        // The sum is grouped as (x*x + y*y) + z*z. Float addition depends on grouping, so another
        // order could give a slightly different length.
        const float len = game_sqrt(rdram, ctx, (v.x * v.x + v.y * v.y) + v.z * v.z);
        if (len != 0.0f) {
            const float k = one / len;
            v = {v.x * k, v.y * k, v.z * k};
        }
    };
    auto is_zero = [](const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; };
    auto negate = [](const Vec3& v) { return Vec3{neg_s(v.x), neg_s(v.y), neg_s(v.z)}; };
    auto cross = [](const Vec3& u, const Vec3& v) {
        return Vec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    };

    Vec3 va = load_vec(rdram, val_a), vb = load_vec(rdram, val_b);
    if (is_zero(va)) {
        // A zero primary direction keeps the row it would have replaced: codes 0 and 1 use row 1,
        // codes 2 and 3 row 2, codes 4 and 5 row 0. The row is already in stored form, so it is
        // neither scaled nor negated.
        if (c < 6) va = r[c < 2 ? 1 : c < 4 ? 2 : 0];
    } else {
        unit(va);
        // Codes 0 and 1 make the primary direction row 1, and a given direction for row 1 is
        // stored negated: (0, 1, 0) becomes (0, -1, 0). This has to happen before the cross
        // products below, which work with stored rows.
        if (c < 2) va = negate(va);
    }
    if (is_zero(vb)) {
        // The hint falls back on its own row: codes 1 and 3 use row 0, codes 0 and 4 row 2, codes
        // 2 and 5 row 1.
        if (c < 6) vb = r[(c == 1 || c == 3) ? 0 : (c == 0 || c == 4) ? 2 : 1];
    } else {
        unit(vb);
        // In codes 2 and 5 the hint stands for row 1, so it is negated just as a primary direction
        // for that row is.
        if (c == 2 || c == 5) vb = negate(vb);
    }
    if (c < 6) {
        // Per code: the first derived row and its cross product, then the second derived row.
        int first = 0, second = 0;
        Vec3 d;
        // The primary row is kept, first is the row neither direction names, and second is the
        // hint's row, rebuilt so that it is square to the others. In code 0 the primary is row 1
        // and the hint row 2, so row 0 is their product Y x Z. The operand order in each case
        // keeps the rows right-handed.
        switch (c) {
            case 0: first = 0, second = 2, d = cross(va, vb); break;
            case 1: first = 2, second = 0, d = cross(vb, va); break;
            case 2: first = 0, second = 1, d = cross(vb, va); break;
            case 3: first = 1, second = 0, d = cross(va, vb); break;
            case 4: first = 1, second = 2, d = cross(vb, va); break;
            default: first = 2, second = 1, d = cross(va, vb); break;
        }
        // Parallel directions give a zero product. The old row is then kept, because a zero vector
        // has no direction to scale.
        if (!is_zero(d)) {
            // The two directions need not be perpendicular, so their product can be shorter than 1
            // and is scaled before it becomes a row.
            unit(d);
            r[first] = d;
        }
        // The second derived row follows the cyclic order of the axes: X x Y = Z, Y x Z = X, Z x X = Y.
        const Vec3& p = (first + 1) % 3 == second ? va : r[first];
        // In code 0, first is 0 and second is 2, so the test fails and the product is row 0 x
        // primary, that is X x Y = Z. In code 1, first is 2 and second is 0, so the test holds and
        // it is primary x row 2, that is Y x Z = X.
        const Vec3& q = (first + 1) % 3 == second ? r[first] : va;
        r[second] = cross(p, q);
    }
    const int a_slot = c < 2 ? 1 : c < 4 ? 2 : 0;
    // The primary row is stored last, after the derived rows have been computed from it, and it is
    // not adjusted to fit the hint.
    r[a_slot] = va;
    store_vec(rdram, ra, r[0]);
    store_vec(rdram, rb, r[1]);
    store_vec(rdram, rc, r[2]);
    callv(rdram, ctx, func_8007C6D4, {t, ra, rb, rc});
    // The world rows must be in place before this call, which rebuilds the local transform from
    // them. The last argument lets the body follow for action 54, while action 72 leaves the body
    // alone.
    callv(rdram, ctx, func_80051A34, {target, t, 0, i == 255 ? 1u : 0u});
    if (i != 255) {
        const std::uint32_t info = load_u32(rdram, origin + kObjInfo);
        const std::uint32_t model = info != 0 ? load_u32(rdram, info + kInfoModel) : 0u;
        // Set for action 72 alone, since i keeps its default of 255 in action 54. It marks the
        // origin's model, not the part.
        if (model != 0) store_u8(rdram, model + kModelPartsMoved, 1);
    }
    set_ret(ctx, n);
}

// Turns the target about the vertical axis so that its second axis points against a horizontal
// direction; stamps it, refreshes its descendants and lets its body follow.
TARVO_FUNC(func_8005289C) {
    using namespace tarvoed::script;
    using namespace tarvoed::object_edit;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x80);
    const std::uint32_t slot = frame.addr(0x18), val = frame.addr(0x20), ra = frame.addr(0x30),
                        rb = frame.addr(0x3C), rc = frame.addr(0x48), pa = frame.addr(0x54), pb = frame.addr(0x58),
                        pc = frame.addr(0x5C);
    // Starts at 0 so that a target left pending is seen as none rather than a stale stack word.
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, slot);
    const std::uint32_t n = eval(rdram, ctx, owner, ops, val);
    if (target == 0) return set_ret(ctx, n);
    Vec3 v = load_vec(rdram, val);
    // The height is dropped first, so a direction that points straight up counts as zero in the
    // test below.
    v.z = 0.0f;
    const std::uint32_t t = load_u32(rdram, target + kObjWorld), local = load_u32(rdram, target + kObjLocal);
    const std::uint32_t info = load_u32(rdram, target + kObjInfo);
    const std::uint32_t handle = info != 0 ? load_u32(rdram, info + kInfoBody) : 0u;
    if (v.x == 0.0f && v.y == 0.0f) {
        // This call leaves the addresses of the rows in pa, pb and pc, not copies of them, hence
        // the extra load in front of each vector that is read.
        callv(rdram, ctx, func_8007CA00, {t, pa, pb, pc});
        const Vec3 r1 = load_vec(rdram, load_u32(rdram, pb));
        // With no usable direction the object keeps the way it faces: its negated second row,
        // flattened. If that row is vertical too, flattening leaves zero and the third row is
        // taken instead.
        v = {neg_s(r1.x), neg_s(r1.y), 0.0f};
        if (v.x == 0.0f && v.y == 0.0f) v = load_vec(rdram, load_u32(rdram, pc));
    }
    const float len = game_sqrt(rdram, ctx, (v.x * v.x + v.y * v.y) + v.z * v.z);
    if (len != 0.0f) {
        const float k = std::bit_cast<float>(0x3F800000u) / len;
        v = {v.x * k, v.y * k, v.z * k};
    }
    // For v = (1, 0, 0) the rows become (0, 1, 0), (-1, 0, 0) and (0, 0, 1): the second points
    // against v, the third is vertical and the first completes a right-handed set. Earlier tilt is
    // lost because no old row is kept.
    store_vec(rdram, ra, {neg_s(v.y), v.x, 0.0f});
    store_vec(rdram, rb, {neg_s(v.x), neg_s(v.y), v.z});
    store_vec(rdram, rc, {0.0f, 0.0f, std::bit_cast<float>(0x3F800000u)});
    callv(rdram, ctx, func_8007C6D4, {t, ra, rb, rc});
    store_u32(rdram, target + kObjStamp, load_u32(rdram, kTransformStamp));
    // An object without a parent takes its local rows as they are.
    const std::uint32_t parent = load_u32(rdram, target + kObjParent);
    // Without a parent, or under one whose kind lacks bit 0x2, local and world rows are the same
    // and can be written directly. Otherwise the local transform has to be derived from the world
    // transform, which was written above.
    if (parent == 0 || (load_u32(rdram, parent + kObjKind) & 0x2) == 0)
        callv(rdram, ctx, func_8007C6D4, {local, ra, rb, rc});
    else
        callv(rdram, ctx, func_800A25C4, {target});
    const std::uint32_t b = callv(rdram, ctx, func_80035F34, {target});
    // The refresh needs kOptRefresh, and a target that has a body handle needs kOptRefreshWithBody
    // as well. The test is on the handle, so a handle whose body is gone still counts as having
    // one.
    if ((b & kOptRefresh) && (handle == 0 || (b & kOptRefreshWithBody))) callv(rdram, ctx, func_800A2828, {target});
    const std::uint32_t body = handle != 0 ? load_u32(rdram, handle) : 0u;
    // The body is given the three rows themselves rather than the transform address used by
    // func_80051A34.
    if (body != 0) callv(rdram, ctx, func_8006A4C0, {body, ra, rb, rc});
    set_ret(ctx, n);
}

// Actions 46 to 55, 70 and 71: place, turn and scale the target (or, for 70 and 71, one of its
// parts), then commit the edit: stamp, local transform, descendants and body.
TARVO_FUNC(func_80052BA0) {
    using namespace tarvoed::script;
    using namespace tarvoed::object_edit;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x1A0);
    const std::uint32_t slot = frame.addr(0x18), val1 = frame.addr(0x20), val2 = frame.addr(0x30),
                        copy = frame.addr(0x40), va = frame.addr(0x98), vb = frame.addr(0xA4),
                        vc = frame.addr(0xB0), ra = frame.addr(0xBC), rb = frame.addr(0xC8), rc = frame.addr(0xD4);

    const std::uint32_t id = command_id(rdram, ops);
    store_u32(rdram, slot, owner);
    const std::uint32_t flag = callv(rdram, ctx, func_8004A530, {id});
    callv(rdram, ctx, func_80050C18, {flag, owner, slot});
    const std::uint32_t origin = load_u32(rdram, slot);
    // The first operand is evaluated ahead of the id test, so an id this handler does not serve
    // still consumes one operand.
    std::uint32_t n = eval(rdram, ctx, owner, ops, val1);
    // What passes is 46 to 53, 55, 70 and 71. The later switches rely on this, because their
    // default branches do nothing and would otherwise let an unknown id reach the commit steps.
    if (id < 46 || id > 71 || id == 54 || (id >= 56 && id <= 69)) return set_ret(ctx, n);
    // A target that resolved to nothing has no transform to edit.
    if (origin == 0) return set_ret(ctx, n);
    const std::uint32_t origin_info = load_u32(rdram, origin + kObjInfo);
    const std::uint32_t t0 = load_u32(rdram, origin + kObjWorld);
    const std::uint32_t handle = origin_info != 0 ? load_u32(rdram, origin_info + kInfoBody) : 0u;

    auto angle_of = [&](std::uint32_t value) { return number(rdram, value) * std::bit_cast<float>(0x3C8EFA35u); };
    auto low_byte = [&](std::uint32_t value) { return load_u8(rdram, value + kValueX + 3); };
    // Entry i of object x's part table, or 0 when the object has no model, no table or no part.
    auto part_of = [&](std::uint32_t x, std::uint32_t i) -> std::uint32_t {
        const std::uint32_t info = load_u32(rdram, x + kObjInfo);
        const std::uint32_t model = info != 0 ? load_u32(rdram, info + kInfoModel) : 0u;
        const std::uint32_t table = model != 0 ? load_u32(rdram, model + kModelParts) : 0u;
        return table != 0 ? load_u32(rdram, table + kPartSize * i) : 0u;
    };

    // The defaults describe an edit of the whole target with a vector that needs no conversion.
    // The first switch reads the remaining operands and changes these, and the second switch makes
    // the edit from them.
    std::uint32_t target = origin, source = 0, f = 1;
    bool part_selected = false;
    float angle = 0.0f;
    Vec3 vec = load_vec(rdram, val1);
    switch (id) {
        case 48:
            n = eval(rdram, ctx, owner, n, val2);
            f = low_byte(val2);
            break;
        case 50: case 51: case 52:
            angle = angle_of(val1);
            break;
        case 53:
            n = eval(rdram, ctx, owner, n, val2);
            // Action 53 takes its axis first and its angle second, and uses the angle with its
            // sign reversed, unlike actions 50, 51, 52 and 71.
            angle = neg_s(angle_of(val2));
            break;
        case 47: {
            const std::uint32_t g = object_of(rdram, ctx, load_u32(rdram, val1 + kValueX));
            // An empty reference names no object whose part could be copied.
            if (g == origin || g == 0) return set_ret(ctx, callv(rdram, ctx, func_80043E30, {n}));
            // The part number is evaluated with the named object g as owner, since the part
            // belongs to g and not to the target.
            n = eval(rdram, ctx, g, n, val2);
            const std::uint32_t part = part_of(g, low_byte(val2));
            if (part == 0) return set_ret(ctx, callv(rdram, ctx, func_80043E30, {n}));
            // Just the address of the part's world transform is kept here. The copy is made in the
            // second switch.
            source = load_u32(rdram, part + kObjWorld);
            break;
        }
        case 70: {
            n = eval(rdram, ctx, owner, n, val2);
            const std::uint32_t i = low_byte(val2);
            // The operands of action 70 come as direction, part number, conversion flag. A part
            // number of 255 leaves before the flag is evaluated.
            if (i == 255) return set_ret(ctx, callv(rdram, ctx, func_80043E30, {n}));
            n = eval(rdram, ctx, owner, n, val2);
            f = low_byte(val2);
            const std::uint32_t part = part_of(origin, i);
            // All three operands have been evaluated by now, so a missing part can return n
            // directly without a call to func_80043E30.
            if (part == 0) return set_ret(ctx, n);
            target = part;
            part_selected = true;
            break;
        }
        case 71: {
            const std::uint32_t i = low_byte(val1);
            if (i == 255) return set_ret(ctx, callv(rdram, ctx, func_80043E30, {n}));
            n = eval(rdram, ctx, owner, n, val2);
            angle = angle_of(val2);
            const std::uint32_t part = part_of(origin, i);
            // The angle has been consumed before this test, so a part that does not exist leaves
            // the script at the right position.
            if (part == 0) return set_ret(ctx, n);
            target = part;
            part_selected = true;
            break;
        }
        default:
            break;
    }

    const std::uint32_t t = load_u32(rdram, target + kObjWorld);
    // A zero flag means that the vector must be converted through the origin's transform. The copy
    // is taken before the edit, so the conversions below read the transform as it was at the
    // start.
    if (f == 0)
        for (std::uint32_t k = 0; k < kTransformSize; k += 4) store_u32(rdram, copy + k, load_u32(rdram, t0 + k));
    const std::uint32_t body = handle != 0 ? load_u32(rdram, handle) : 0u;
    const float one = std::bit_cast<float>(0x3F800000u), small = std::bit_cast<float>(0x3A83126Fu);
    // Scales v to unit length; a zero length leaves it as it is.
    auto unit = [&](Vec3& v) {
        const float len = game_sqrt(rdram, ctx, (v.x * v.x + v.y * v.y) + v.z * v.z);
        if (len != 0.0f) {
            const float inv = one / len;
            v = {v.x * inv, v.y * inv, v.z * inv};
        }
    };
    // The position goes to the world transform and, when there is a body, to the body as well.
    // Actions 46 and 48 both end here, so the two copies of the position stay equal.
    auto place = [&](const Vec3& p) {
        store_vec(rdram, va, p);
        callv(rdram, ctx, func_8007D0B8, {t, va});
        if (handle != 0 && body != 0) callv(rdram, ctx, func_8006A7FC, {body, va});
    };

    switch (id) {
        case 46:
            place(vec);
            break;
        case 48: {
            if (f == 0) {
                store_vec(rdram, va, vec);
                // A zero flag in action 48 gives the offset in the origin's own frame, so it is
                // turned before it is added to the position read just below.
                callv(rdram, ctx, func_8007AADC, {va, copy, va});
                vec = load_vec(rdram, va);
            }
            callv(rdram, ctx, func_8007D0EC, {t, vb});
            const Vec3 pos = load_vec(rdram, vb);
            place({vec.x + pos.x, vec.y + pos.y, vec.z + pos.z});
            break;
        }
        case 47:
            // The whole transform is copied word by word, so position, rows and scale of the
            // target are all replaced by those of the part. The commit steps below then rebuild
            // what depends on it.
            for (std::uint32_t k = 0; k < kTransformSize; k += 4) store_u32(rdram, t + k, load_u32(rdram, source + k));
            break;
        case 49: case 70: {
            callv(rdram, ctx, func_8007C9B4, {t, ra, rb, rc});
            const Vec3 r1 = load_vec(rdram, rb), r2 = load_vec(rdram, rc);
            Vec3 u;
            // A zero direction keeps the present second row. A given direction is negated first,
            // so the second row ends up pointing against it.
            if (vec.x == 0.0f && vec.y == 0.0f && vec.z == 0.0f) {
                u = r1;
            } else {
                u = {neg_s(vec.x), neg_s(vec.y), neg_s(vec.z)};
                if (f == 0) {
                    store_vec(rdram, va, u);
                    callv(rdram, ctx, func_8007AADC, {va, copy, va});
                    u = load_vec(rdram, va);
                }
                unit(u);
            }
            Vec3 w;
            // The helper w must not be parallel to u. For a u that is not nearly vertical this
            // choice makes w x u exactly horizontal. A nearly vertical u would give almost no
            // product, so the old second row is used, or the third when the old second row is
            // nearly vertical too.
            if (!(abs_s(u.x) < small && abs_s(u.y) < small))
                w = {neg_s(u.x), neg_s(u.y), u.z + std::bit_cast<float>(0x40000000u)};
            else if (!(abs_s(r1.x) < small && abs_s(r1.y) < small))
                w = r1;
            else
                w = r2;
            Vec3 x = {w.y * u.z - w.z * u.y, w.z * u.x - w.x * u.z, 0.0f};
            Vec3 z = {x.y * u.z - x.z * u.y, x.z * u.x - x.x * u.z, x.x * u.y - x.y * u.x};
            // The new third row is kept on the same vertical side as the old one, so that turning
            // does not flip the target upside down.
            if ((z.z > 0.0f) != (r2.z > 0.0f)) z = {neg_s(z.x), neg_s(z.y), neg_s(z.z)};
            // The first row is computed again as u x z, because z may just have been negated. With
            // u = (0, 1, 0) and an upright third row, x starts as (-2, 0, 0), z is flipped to (0,
            // 0, 2) and x becomes (2, 0, 0). Scaling then gives (1, 0, 0) and (0, 0, 1), a
            // right-handed set.
            x = {u.y * z.z - u.z * z.y, u.z * z.x - u.x * z.z, u.x * z.y - u.y * z.x};
            unit(x);
            unit(z);
            store_vec(rdram, va, x);
            store_vec(rdram, vb, u);
            store_vec(rdram, vc, z);
            callv(rdram, ctx, func_8007C6D4, {t, va, vb, vc});
            break;
        }
        case 50: case 51: case 52: case 71: {
            set_fpr_f32(ctx, 12, angle);
            call_func(func_80003660, rdram, ctx);
            const float c = ret_f32(ctx);
            // The angle is loaded again because a called function is free to change f12. The first
            // result fills the diagonal places of the rows and the second the off-diagonal ones.
            set_fpr_f32(ctx, 12, angle);
            call_func(func_80003B30, rdram, ctx);
            const float s = ret_f32(ctx);
            Vec3 rows[3];
            // The rows turn about one axis and leave it fixed: the first for action 50, the second
            // for 51, the third for 52 and for the part turn of 71.
            if (id == 50)
                rows[0] = {one, 0.0f, 0.0f}, rows[1] = {0.0f, c, s}, rows[2] = {0.0f, neg_s(s), c};
            else if (id == 51)
                rows[0] = {c, 0.0f, s}, rows[1] = {0.0f, one, 0.0f}, rows[2] = {neg_s(s), 0.0f, c};
            else
                rows[0] = {c, s, 0.0f}, rows[1] = {neg_s(s), c, 0.0f}, rows[2] = {0.0f, 0.0f, one};
            const std::uint32_t in[3] = {va, vb, vc}, out[3] = {ra, rb, rc};
            for (int k = 0; k < 3; ++k) {
                store_vec(rdram, in[k], rows[k]);
                // The results go to separate locals. Each conversion reads the transform t, so t
                // is written back once, after all three rows have been converted.
                callv(rdram, ctx, func_8007ABC0, {out[k], t, in[k]});
            }
            callv(rdram, ctx, func_8007C6D4, {t, ra, rb, rc});
            break;
        }
        case 53: {
            // The axis is scaled to length 1 before use. A zero axis stays zero, because unit
            // leaves such a vector alone.
            unit(vec);
            store_vec(rdram, va, vec);
            callv(rdram, ctx, func_8007C064, {t, va, std::bit_cast<std::uint32_t>(angle)});
            break;
        }
        case 55: {
            const std::uint32_t flags = load_u32(rdram, target + kObjFlags);
            // A target that must not be scaled leaves before the commit steps, so it gets no new
            // stamp and no refresh.
            if (flags & kFlagNoScale) return set_ret(ctx, n);
            // A uniform target takes the x factor for all three axes: (2, 3, 4) is applied as (2,
            // 2, 2).
            if (flags & kFlagUniformScale) vec.y = vec.x, vec.z = vec.x;
            // A target without a body handle is scaled in its transform, by rows that hold one
            // factor each on the diagonal. With a handle the transform is left as it is, and the
            // factors are stored in the body further down.
            if (handle == 0) {
                store_vec(rdram, va, {vec.x, 0.0f, 0.0f});
                store_vec(rdram, vb, {0.0f, vec.y, 0.0f});
                store_vec(rdram, vc, {0.0f, 0.0f, vec.z});
                callv(rdram, ctx, func_8007CA1C, {t, va, vb, vc});
            }
            break;
        }
        default:
            break;
    }

    // The commit steps run in this order because each depends on the one before: the edited world
    // transform is stamped, the local transform is derived from it, and then descendants and body
    // are brought up to date.
    store_u32(rdram, target + kObjStamp, load_u32(rdram, kTransformStamp));
    callv(rdram, ctx, func_800A25C4, {target});
    // A kind other than exactly 2 is refreshed without looking at options. For kind 2 the options
    // decide, with the extra bit needed when the origin has a body handle.
    if (load_u32(rdram, target + kObjKind) != 2) {
        callv(rdram, ctx, func_800A2828, {target});
    } else {
        const std::uint32_t b = callv(rdram, ctx, func_80035F34, {target});
        if ((b & kOptRefresh) && (handle == 0 || (b & kOptRefreshWithBody))) callv(rdram, ctx, func_800A2828, {target});
    }
    if (!part_selected && handle != 0) {
        // The body is read through its handle once more, after the calls above, instead of relying
        // on the address loaded before the edit.
        const std::uint32_t cur = load_u32(rdram, handle);
        if (id == 55 && cur != 0) {
            // The scale and its state bit are stored before the body is told to follow the
            // transform, so that the call below already sees them. A part edit skips this whole
            // block, because the body belongs to the origin.
            store_vec(rdram, cur + kBodyScale, vec);
            store_u32(rdram, cur + kBodyState, load_u32(rdram, cur + kBodyState) | kBodyHasScale);
        }
        // A handle whose body is gone has nothing to follow the transform.
        if (cur != 0) callv(rdram, ctx, func_8006A3E8, {cur, t});
    }
    if (part_selected) {
        const std::uint32_t model = origin_info != 0 ? load_u32(rdram, origin_info + kInfoModel) : 0u;
        if (model != 0) store_u8(rdram, model + kModelPartsMoved, 1);
    }
    set_ret(ctx, n);
}

// Actions 97 and 98: keep two bytes (97) and later assign them to two script variables (98).
TARVO_FUNC(func_80053A7C) {
    using namespace tarvoed::script;
    constexpr std::uint32_t kSaved[2] = {0x800E282Cu, 0x800E282Du};  // saved_value_a, saved_value_b
    constexpr std::uint32_t kReset = 0x800E282Fu;                    // saved_values_reset
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t id = command_id(rdram, ops);
    if (id == 97) {
        std::uint32_t n = ops;
        for (std::uint32_t saved : kSaved) {
            n = eval(rdram, ctx, owner, n, local);
            // While the reset byte is nonzero the new values are dropped, yet both operands are
            // still evaluated, so the script position does not depend on the reset byte.
            if (load_u8(rdram, kReset) == 0) store_u8(rdram, saved, load_u8(rdram, local + kValueX + 3));
        }
        return set_ret(ctx, n);
    }
    if (id != 98) return set_ret(ctx, ops);
    const std::uint32_t runner = member_owner(rdram, owner);
    for (std::uint32_t k = 0; k < 2; ++k) {
        // The operands of action 98 are not evaluated. The low byte of each token's word is itself
        // the number of the variable to assign.
        const std::uint32_t var = load_u8(rdram, ops + kTokenSize * k + kTokenWord + 3);
        std::uint32_t word = load_u8(rdram, kSaved[k]);
        // A nonzero reset byte makes both variables receive 0 and wipes the saved bytes. The reset
        // byte itself is just read here, so it stays in force for later calls.
        if (load_u8(rdram, kReset) != 0) {
            word = 0;
            store_u8(rdram, kSaved[k], 0);
        }
        store_u32(rdram, local + kValueX, word);
        // The saved byte is wrapped as an integer value by hand, since it did not come from eval
        // and func_800435A4 is given the address of a complete value.
        store_u32(rdram, local + kValueTag, kTagInt);
        callv(rdram, ctx, func_800435A4, {var, 0, runner, local});
    }
    // The two variable tokens were read in place, so the position is moved past them by hand.
    set_ret(ctx, ops + 2 * kTokenSize);
}

// Actions 44 and 45: set level A (44) or level B (45).
TARVO_FUNC(func_80053BE0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t id = command_id(rdram, ops), level = load_u32(rdram, local + kValueX);
    if (id == 45) callv(rdram, ctx, func_8003CEFC, {level});
    else if (id == 44) callv(rdram, ctx, func_8003CE58, {level});
    set_ret(ctx, n);
}

// Action 92: sets the view box, or clears it for the neutral operands (0, 0, 100, 100).
TARVO_FUNC(func_80053C54) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    // Action 92 takes five operands. The value of this first one is not used: the local is
    // overwritten by the loop, which reads the four box numbers.
    std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    if (command_id(rdram, ops) != 92) return set_ret(ctx, n);
    std::uint32_t box[4];
    for (std::uint32_t& w : box) {
        n = eval(rdram, ctx, owner, n, local);
        w = load_u32(rdram, local + kValueX);
    }
    const bool neutral = box[0] == 0 && box[1] == 0 && box[2] == 100 && box[3] == 100;
    // The first and third numbers are the ones stored; the second and fourth matter just for the
    // neutral test. Neutral operands leave the two stored words as they were and clear the two
    // flag bytes.
    if (!neutral) {
        store_u32(rdram, 0x800E8A64u, box[0]);  // view_box_a
        store_u32(rdram, 0x800F1870u, box[2]);  // view_box_c
    }
    store_u8(rdram, 0x800C3D5Du, neutral ? 0 : 1);  // view_box_flag
    store_u8(rdram, 0x800C3D51u, neutral ? 0 : 1);  // view_box_flag_2
    set_ret(ctx, n);
}

// Action 68: puts the object named by the first operand at the position of the second, through
// its body when it has one.
TARVO_FUNC(func_80053D5C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t ref = frame.addr(0x18), pos = frame.addr(0x28);
    const std::uint32_t id = command_id(rdram, ops);
    std::uint32_t n = eval(rdram, ctx, owner, ops, ref);
    // The object is looked up before the position is evaluated and is kept through that
    // evaluation. An unserved id is reported after both operands are consumed.
    const std::uint32_t g = object_of(rdram, ctx, load_u32(rdram, ref + kValueX));
    n = eval(rdram, ctx, owner, n, pos);
    if (id != 68) {
        report(rdram, ctx, 40, 0);
        return set_ret(ctx, n);
    }
    // A reference naming nothing has nothing to place.
    if (g == 0) return set_ret(ctx, n);
    const std::uint32_t info = load_u32(rdram, g + kObjInfo);
    const std::uint32_t handle = info != 0 ? load_u32(rdram, info + kInfoBody) : 0u;
    const std::uint32_t body = handle != 0 ? callv(rdram, ctx, func_80031C94, {handle}) : 0u;
    if (body == 0) {
        // Without a body the position is written to the world transform, and the local transform
        // is then rebuilt from it. With a body, the object and position are handed to
        // func_8006A880 and neither step is made here.
        callv(rdram, ctx, func_8007D0B8, {load_u32(rdram, g + kObjWorld), pos});
        callv(rdram, ctx, func_800A25C4, {g});
    } else {
        callv(rdram, ctx, func_8006A880, {body, g, pos});
    }
    set_ret(ctx, n);
}

namespace {

// The object_body of an action's target, through its body handle; 0 when the target, its info or
// the handle is missing. The target slot starts at 0, so a target left pending is no target.
std::uint32_t body_target(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t owner, std::uint32_t ops,
                          std::uint32_t slot, std::uint32_t* handle_out) {
    using namespace tarvoed::script;
    // The caller must supply a slot inside its own frame that does not overlap its value locals,
    // since the slot is written while the target is resolved. The handle is passed out separately
    // so that callers can test it as well as the body.
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, slot);
    const std::uint32_t info = target != 0 ? load_u32(rdram, target + kObjInfo) : 0u;
    const std::uint32_t handle = info != 0 ? load_u32(rdram, info + kInfoBody) : 0u;
    *handle_out = handle;
    return handle != 0 ? callv(rdram, ctx, func_80031C94, {handle}) : 0u;
}

// Clearing comes before setting, so a bit named in both masks ends up set. With 0x4001 stored,
// clear = 0x4000 and set = 0x40000 give 0x40001. Bits in neither mask keep their value.
void set_bits(std::uint8_t* rdram, std::uint32_t addr, std::uint32_t clear, std::uint32_t set) {
    store_u32(rdram, addr, (load_u32(rdram, addr) & ~clear) | set);
}

}  // namespace

// Actions 78 to 83: switch one property bit of the target's body; 78 also keeps the body's
// current position (+0xD4) as its hold point (+0x1A8).
TARVO_FUNC(func_80053E34) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    std::uint32_t handle = 0;
    const std::uint32_t body = body_target(rdram, ctx, owner, ops, frame.addr(0x2C), &handle);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t id = command_id(rdram, ops);
    // A handle whose body is gone has no bits to set.
    if (handle == 0 || body == 0 || id < 78 || id > 83) return set_ret(ctx, n);
    static constexpr std::uint32_t kBits[] = {0x2, 0x4, 0x20, 0x400, 0x800, 0x2000};
    // The table is indexed by id - 78, so 78 picks 0x2, 80 picks 0x20 and 83 picks 0x2000. The
    // range test above has to come first, because it is what keeps the index between 0 and 5.
    const std::uint32_t bit = kBits[id - 78], w = load_u32(rdram, local + kValueX);
    set_bits(rdram, body + 0x08, bit, w != 0 ? bit : 0u);
    // The position is captured when the bit is switched on, even if it was on already, so
    // repeating action 78 moves the hold point. Switching it off leaves the old hold point in
    // place.
    if (id == 78 && w != 0)
        for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, body + 0x1A8 + k, load_u32(rdram, body + 0xD4 + k));
    set_ret(ctx, n);
}

// Action 84: sets the body's value at +0x10.
TARVO_FUNC(func_80053FE4) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    std::uint32_t handle = 0;
    const std::uint32_t body = body_target(rdram, ctx, owner, ops, frame.addr(0x2C), &handle);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    // The operand word is copied as it is, with no conversion between integer and float.
    if (handle != 0 && body != 0 && command_id(rdram, ops) == 84)
        store_u32(rdram, body + 0x10, load_u32(rdram, local + kValueX));
    set_ret(ctx, n);
}

// Action 85: sets the body's three values at +0x154.
TARVO_FUNC(func_80054080) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x58);
    std::uint32_t handle = 0;
    const std::uint32_t body = body_target(rdram, ctx, owner, ops, frame.addr(0x4C), &handle);
    const std::uint32_t v1_ = frame.addr(0x18), v2_ = frame.addr(0x28), v3_ = frame.addr(0x38);
    std::uint32_t n = eval(rdram, ctx, owner, ops, v1_);
    n = eval(rdram, ctx, owner, n, v2_);
    n = eval(rdram, ctx, owner, n, v3_);
    // The three operands are evaluated before the body and the id are tested, so they are consumed
    // even when nothing is stored.
    if (handle != 0 && body != 0 && command_id(rdram, ops) == 85) {
        store_u32(rdram, body + 0x154, load_u32(rdram, v1_));
        store_u32(rdram, body + 0x158, load_u32(rdram, v2_));
        store_u32(rdram, body + 0x15C, load_u32(rdram, v3_));
    }
    set_ret(ctx, n);
}

// Actions 57, 61, 64, 65 and 69: a vector of the body with the property bits that put it in force.
TARVO_FUNC(func_8005415C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    std::uint32_t handle = 0;
    const std::uint32_t body = body_target(rdram, ctx, owner, ops, frame.addr(0x2C), &handle);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    if (handle == 0 || body == 0) return set_ret(ctx, n);
    std::uint32_t field = 0, clear = 0, set = 0;
    switch (command_id(rdram, ops)) {
        // Actions 57 and 61 write the same vector and share the bits 0xE0000. They differ in bit
        // 0x4000, which 57 clears and 61 sets. Actions 64 and 65 form the same kind of pair for
        // the vector at +0x30, with bit 0x8000.
        case 57: field = 0x24, clear = 0x4000, set = 0xE0000; break;
        case 61: field = 0x24, set = 0xE4000; break;
        case 64: field = 0x30, clear = 0x8000, set = 0x700000; break;
        case 65: field = 0x30, set = 0x708000; break;
        case 69: field = 0x190, set = 0x3810000; break;
        default: return set_ret(ctx, n);
    }
    set_bits(rdram, body + 0x08, clear, set);
    // Three words are copied unchanged from the start of the evaluated value, which fills the
    // field with a whole vector.
    for (std::uint32_t k = 0; k < 12; k += 4) store_u32(rdram, body + field + k, load_u32(rdram, local + k));
    set_ret(ctx, n);
}

// Actions 58 to 60, 62, 63, 66, 67 and 86: numbers of the body with their property bits; the
// operands are evaluated only for a served id of a target with a body.
TARVO_FUNC(func_800542F4) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x58);
    std::uint32_t handle = 0;
    const std::uint32_t body = body_target(rdram, ctx, owner, ops, frame.addr(0x4C), &handle);
    // Without a body the operand address is returned as it came, in contrast to the vector actions
    // above, which evaluate their operand first.
    if (handle == 0 || body == 0) return set_ret(ctx, ops);
    const std::uint32_t id = command_id(rdram, ops);
    std::uint32_t field = 0, count = 0, clear = 0, set = 0;
    switch (id) {
        // In the vector at +0x24 the second number has its own bit 0x40000 and the third 0x80000,
        // so 58 and 59 put one number in force and leave the others alone. Action 60 writes all
        // three and sets 0xE0000, which contains both bits.
        case 58: field = 0x28, count = 1, clear = 0x4000, set = 0x40000; break;
        case 59: field = 0x2C, count = 1, clear = 0x4000, set = 0x80000; break;
        case 60: field = 0x24, count = 3, clear = 0x4000, set = 0xE0000; break;
        case 62: field = 0x2C, count = 1, set = 0x84000; break;
        case 63: field = 0x24, count = 3, set = 0xE4000; break;
        case 66: field = 0x30, count = 1, set = 0x108000; break;
        case 67: field = 0x30, count = 2, set = 0x308000; break;
        // Action 86 takes no operand: its count stays 0, so both loops below are skipped, just
        // bits are cleared and the returned position equals the one passed in.
        case 86: clear = 0x1C000000; break;
        default: return set_ret(ctx, ops);
    }
    const std::uint32_t vals[3] = {frame.addr(0x18), frame.addr(0x28), frame.addr(0x38)};
    std::uint32_t n = ops;
    // All operands are evaluated before the body is changed, so an expression that reads the body
    // sees its old numbers.
    for (std::uint32_t k = 0; k < count; ++k) n = eval(rdram, ctx, owner, n, vals[k]);
    set_bits(rdram, body + 0x08, clear, set);
    for (std::uint32_t k = 0; k < count; ++k) store_u32(rdram, body + field + 4 * k, load_u32(rdram, vals[k]));
    set_ret(ctx, n);
}

// Sets or clears bit n of the target's flag word.
TARVO_FUNC(func_800545B8) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t local = frame.addr(0x18);
    std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    // The bit number is 0-based here, unlike the option number of action 56: 0 selects bit 0. The
    // mask wraps larger values, so 33 selects bit 1.
    const std::uint32_t mask = 1u << (load_u32(rdram, local + kValueX) & 31);
    n = eval(rdram, ctx, owner, n, local);
    if (target != 0) {
        const std::uint32_t bits = load_u32(rdram, target + kObjFlags);
        store_u32(rdram, target + kObjFlags, load_u32(rdram, local + kValueX) != 0 ? bits | mask : bits & ~mask);
    }
    set_ret(ctx, n);
}

// Actions 88 and 89: attach the target to a named object (or move it within its parent's list),
// or give it back to the default parent.
TARVO_FUNC(func_80054658) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t id = command_id(rdram, ops);
    if (id != 88 && id != 89) return set_ret(ctx, ops);
    const std::uint32_t local = frame.addr(0x18);
    // A target left pending is no target: the operand is still consumed.
    if (target == 0) return set_ret(ctx, id == 88 ? eval(rdram, ctx, owner, ops, local) : ops);
    const std::uint32_t info = load_u32(rdram, target + kObjInfo);
    const std::uint32_t handle = info != 0 ? load_u32(rdram, info + kInfoBody) : 0u;
    const std::uint32_t body = handle != 0 ? callv(rdram, ctx, func_80031C94, {handle}) : 0u;
    const std::uint32_t link = body != 0 ? load_u32(rdram, body + 0x04) : 0u;
    // The body's calls are used just when its word at +0x04 is nonzero and func_80068960 answers 1
    // for it. Otherwise the object is relinked directly, both for attaching and for giving back.
    const bool through_body = link != 0 && callv(rdram, ctx, func_80068960, {link}) == 1;
    if (id == 89) {
        if (through_body)
            callv(rdram, ctx, func_800750D4, {body, target});
        else
            callv(rdram, ctx, func_8002909C, {target});
        return set_ret(ctx, ops);
    }
    const std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t ref = load_u32(rdram, local + kValueX);
    // A zero reference means a move within the present parent's list: the parent is passed again,
    // with the answer of func_80035F54 as third argument. A new parent further down is passed with
    // 0 there.
    if (ref == 0) {
        const std::uint32_t parent = load_u32(rdram, target + kObjParent);
        const std::uint32_t front = callv(rdram, ctx, func_80035F54, {target});
        callv(rdram, ctx, func_800A2620, {target, parent, front});
        return set_ret(ctx, n);
    }
    const std::uint32_t g = object_of(rdram, ctx, ref);
    // A reference naming nothing gives no parent.
    if (g == 0) return set_ret(ctx, n);
    if (through_body)
        callv(rdram, ctx, func_800750A0, {body, target, g});
    else
        callv(rdram, ctx, func_800A2620, {target, g, 0});
    set_ret(ctx, n);
}

// Action 75: clears the target's body-state hold word and its bit.
TARVO_FUNC(func_800547E0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, frame.addr(0x1C));
    const std::uint32_t info = target != 0 ? load_u32(rdram, target + kObjInfo) : 0u;
    // The target needs an options record as well as an info record before the call is made. No
    // operand is consumed in either case.
    if (command_id(rdram, ops) == 75 && info != 0 && load_u32(rdram, info + kInfoOptions) != 0)
        callv(rdram, ctx, func_80029B30, {target, 0});
    set_ret(ctx, ops);
}

// Action 87: a scale vector of the body, marked as set in its state bits.
TARVO_FUNC(func_8005485C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x58);
    std::uint32_t handle = 0;
    const std::uint32_t body = body_target(rdram, ctx, owner, ops, frame.addr(0x4C), &handle);
    if (handle == 0 || body == 0) return set_ret(ctx, ops);
    const std::uint32_t vals[3] = {frame.addr(0x18), frame.addr(0x28), frame.addr(0x38)};
    std::uint32_t n = ops;
    for (std::uint32_t v : vals) n = eval(rdram, ctx, owner, n, v);
    // The three numbers are evaluated before the id is tested, so another id consumes them too. A
    // target without a body has already returned with none consumed.
    if (command_id(rdram, ops) == 87) {
        for (std::uint32_t k = 0; k < 3; ++k) store_u32(rdram, body + 0x48 + 4 * k, load_u32(rdram, vals[k]));
        // The mark goes into the state word at +0x0C, not into the property word at +0x08 that the
        // other body actions change.
        set_bits(rdram, body + 0x0C, 0, 0x1000);
    }
    set_ret(ctx, n);
}

// Action 93: sets or clears option bit 0x100 of the target.
TARVO_FUNC(func_80054950) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    if (command_id(rdram, ops) != 93) return set_ret(ctx, ops);
    const std::uint32_t info = target != 0 ? load_u32(rdram, target + kObjInfo) : 0u;
    const std::uint32_t options = info != 0 ? load_u32(rdram, info + kInfoOptions) : 0u;
    const std::uint32_t bits = options != 0 ? load_u32(rdram, options + 0x20) : 0u;
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    // This is the same word that action 56 changes, and 0x100 is the bit action 56 reaches with
    // option number 9, since 1 << (9 - 1) is 0x100. The other option bits are written back as they
    // were read.
    if (options != 0)
        store_u32(rdram, options + 0x20, load_u32(rdram, local + kValueX) != 0 ? bits | 0x100u : bits & ~0x100u);
    set_ret(ctx, n);
}

// An action that only reports that it is not served (script error 40).
TARVO_FUNC(func_800549F0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    // The target is resolved and then dropped, and the operand is evaluated just to move the
    // position past it before the error is reported.
    action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t n = eval(rdram, ctx, owner, ops, frame.addr(0x18));
    report(rdram, ctx, 40, 0);
    set_ret(ctx, n);
}

// Action 95: switches bit 3 of the target's level block byte +0x42.
TARVO_FUNC(func_80054A58) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t info = target != 0 ? load_u32(rdram, target + kObjInfo) : 0u;
    const std::uint32_t block = info != 0 ? load_u32(rdram, info + kInfoLevel) : 0u;
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    // The operand has been consumed before the id is tested, so a reported id still returns the
    // position after it.
    if (command_id(rdram, ops) != 95)
        report(rdram, ctx, 40, 0);
    else if (block != 0)  // a target without a level block has no byte to switch
        callv(rdram, ctx, func_8003122C, {block, load_u8(rdram, local + kValueX + 3)});
    set_ret(ctx, n);
}

// Action 96: sets the byte +0xEA of the target's model.
TARVO_FUNC(func_80054AF4) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t info = target != 0 ? load_u32(rdram, target + kObjInfo) : 0u;
    const std::uint32_t model = info != 0 ? load_u32(rdram, info + kInfoModel) : 0u;
    if (command_id(rdram, ops) != 96)
        report(rdram, ctx, 40, 0);
    else if (model != 0)
        callv(rdram, ctx, func_8002F0CC, {model, load_u8(rdram, local + kValueX + 3)});
    set_ret(ctx, n);
}

// Bit 0 of the target's flag word: set by a zero operand, cleared by any other.
TARVO_FUNC(func_80054B8C) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t n = eval(rdram, ctx, owner, ops, local);
    if (target != 0) {
        const std::uint32_t bits = load_u32(rdram, target + kObjFlags);
        // The sense is inverted compared with the general flag action: an operand of 0 gives a
        // word with bit 0 set, and 1 gives a word with it clear.
        store_u32(rdram, target + kObjFlags, load_u32(rdram, local + kValueX) == 0 ? bits | 1u : bits & ~1u);
    }
    set_ret(ctx, n);
}

// ---------------------------------------------------------------------------------------
// Movement bindings, the bit-array variable command and the text commands of the name slots.

namespace {
namespace bind {
using namespace tarvoed::script;
constexpr std::uint32_t kMoveInputX = 0x800C05F0u, kMoveInputY = 0x800C05F4u, kMoveRange = 0x800C05F8u;
// Seven consecutive words starting here each hold the address of a script variable. Command 101
// fills them, and the analog movement handler stores its results through them.
constexpr std::uint32_t kMoveOutputs = 0x800C05FCu, kOutputCount = 7;
constexpr std::uint32_t kKindDesignator = 2;

struct VarRef {
    std::uint32_t object, token;
};
// The object and variable token of an operand at `token`: a designator names the object and is
// followed by the variable token; else the owner's variable is the token itself. `slot` is a
// local word that receives the designated object.
VarRef var_ref(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t owner, std::uint32_t token, std::uint32_t slot) {
    if (load_u8(rdram, token + kTokenKind) != kKindDesignator) return {owner, token};
    // The slot is cleared first, so it holds 0 rather than an old stack word if the call below
    // leaves it unwritten.
    store_u32(rdram, slot, 0);
    // The lookup starts one token after the designator and gives back the address of the variable
    // token. Callers must therefore continue from the token in the result plus one token, not from
    // the operand they passed in.
    const std::uint32_t var = callv(rdram, ctx, func_8004FFD0, {owner, token + kTokenSize, slot});
    return {load_u32(rdram, slot), var};
}
// The links are followed without a test for zero, so the object must have an info record and a
// runner.
std::uint32_t runner_of(const std::uint8_t* rdram, std::uint32_t object) {
    return load_u32(rdram, load_u32(rdram, load_u32(rdram, object + kObjInfo) + kInfoRunner));
}
// The address of variable n of the object's script variables.
std::uint32_t var_address(const std::uint8_t* rdram, std::uint32_t object, std::uint32_t n) {
    const std::uint32_t vars = load_u32(rdram, runner_of(rdram, object) + 0x0C);
    // The class is reached through three loads starting at the variable block. The word at +0x04
    // of the class points to a table of 16-byte entries whose first word is an offset from the
    // data address kept at +0x08 of the block. Variable 3 thus uses the entry 48 bytes into the
    // table.
    const std::uint32_t cls = load_u32(rdram, load_u32(rdram, load_u32(rdram, vars)));
    return load_u32(rdram, vars + 0x08) + load_u32(rdram, load_u32(rdram, cls + 0x04) + 16 * n);
}
}  // namespace bind
}  // namespace

// Commands 100 (the two movement inputs from two expressions) and 101 (the seven movement
// outputs bound to script variables); another id returns a1 unchanged.
TARVO_FUNC(func_800561B8) {
    using namespace bind;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t local = frame.addr(0x18), slot = frame.addr(0x30);
    const std::uint32_t id = command_id(rdram, ops);
    if (id == 101) {
        std::uint32_t p = ops;
        for (std::uint32_t i = 0; i < kOutputCount; ++i) {
            const VarRef r = var_ref(rdram, ctx, owner, p, slot);
            // The address of the variable is stored, not its value, so later writes go straight to
            // the script's variable. The binding holds until command 101 is run again, and the
            // variables have to stay where they are for that time.
            store_u32(rdram, kMoveOutputs + 4 * i, var_address(rdram, r.object, load_u8(rdram, r.token + 3)));
            // Moving on from the resolved token handles both operand forms: one token for an own
            // variable, more when a designator comes before it.
            p = r.token + kTokenSize;
        }
        return set_ret(ctx, p);
    }
    if (id == 100) {
        std::uint32_t n = eval(rdram, ctx, owner, ops, local);
        // The raw word is kept as the input. It has to be stored before the second evaluation,
        // which reuses the same local. A zero word makes the movement handler take that axis as 0.
        store_u32(rdram, kMoveInputX, load_u32(rdram, local + kValueX));
        n = eval(rdram, ctx, owner, n, local);
        store_u32(rdram, kMoveInputY, load_u32(rdram, local + kValueX));
        return set_ret(ctx, n);
    }
    set_ret(ctx, ops);
}

// Narrows the movement calibration range to -50 .. 50 on both axes; v0 = 50, v1 = -50.
TARVO_FUNC(func_8005650C) {
    using namespace bind;
    const std::int8_t lo = -50, hi = 50;
    // The four bytes are the minimum and maximum of x, then of y, and are read back as signed. -50
    // is stored as 206. With this range a raw input of 25 scales to 50 and one of 50 to 100.
    store_u8(rdram, kMoveRange, static_cast<std::uint8_t>(lo));
    store_u8(rdram, kMoveRange + 1, static_cast<std::uint8_t>(hi));
    store_u8(rdram, kMoveRange + 2, static_cast<std::uint8_t>(lo));
    store_u8(rdram, kMoveRange + 3, static_cast<std::uint8_t>(hi));
    set_ret(ctx, 50);
    set_reg(ctx, v1, static_cast<std::uint32_t>(-50));
}

// Command 102: bit n (1-based) of a bit-array variable set or cleared by the switch.
TARVO_FUNC(func_80056538) {
    using namespace bind;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t local = frame.addr(0x18), elem = frame.addr(0x28), slot = frame.addr(0x38);
    const VarRef r = var_ref(rdram, ctx, owner, ops, slot);
    const std::uint32_t v = load_u8(rdram, r.token + 3);
    const std::uint32_t runner = runner_of(rdram, r.object);
    // Evaluation continues after the variable token, wherever var_ref found it, because the
    // variable itself is named and not evaluated.
    std::uint32_t next = eval(rdram, ctx, owner, r.token + kTokenSize, local);
    const std::uint32_t n = load_u32(rdram, local + kValueX);
    next = eval(rdram, ctx, owner, next, local);
    const bool on = load_u32(rdram, local + kValueX) != 0;
    if (command_id(rdram, ops) != 102) {
        report(rdram, ctx, 40, 0);
        return set_ret(ctx, next);
    }
    // Each element holds 32 bits. Bit number 1 is bit 0 of element 0, 33 is bit 0 of element 1,
    // and 70 is bit 5 of element 2, since 69 = 2 * 32 + 5. The element number is cut to a byte.
    const std::uint32_t k = n - 1, element = (k >> 5) & 0xFFu, bit = k & 31u;
    // The element is fetched, changed and stored back as a whole, so its other 31 bits survive. If
    // the fetch does not answer 1, nothing is written, but both operands have been consumed.
    if ((callv(rdram, ctx, func_800431D0, {v, element, runner, elem}) & 0xFFu) == 1) {
        const std::uint32_t w = load_u32(rdram, elem + kValueX);
        store_u32(rdram, elem + kValueX, on ? (w | (1u << bit)) : (w & ~(1u << bit)));
        store_u32(rdram, elem + kValueTag, kTagInt);
        callv(rdram, ctx, func_800435A4, {v, element, runner, elem});
    }
    set_ret(ctx, next);
}

namespace {
namespace slots {
using namespace tarvoed::script;
// A slot is ten bytes: nine for text and the last, at offset 9, for the terminator. Slot 2
// therefore starts 20 bytes after the first. The backups use the same layout, so one offset serves
// for both areas.
constexpr std::uint32_t kNameSlots = 0x800E6176u, kNameBackup = 0x800C0612u, kSlotSize = 10, kSlotText = 9;
constexpr std::uint32_t kFormatLow = 0x800C6FA8u, kFormatMid = 0x800C6FB4u, kFormatFull = 0x800C6FC0u;
constexpr std::uint32_t kJoinFallback = 0x800C6FCCu;
constexpr std::int32_t kCountMax = 56;
// Work area of the text join: 256 bytes; a join is cut at 255 characters and its terminator.
constexpr std::uint32_t kJoinArea = 256;

std::uint32_t text_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t value) {
    return callv(rdram, ctx, func_80045770, {value});
}
// Bytes are copied upwards from the first, without looking for a terminator, so the caller decides
// the length.
void copy_bytes(std::uint8_t* rdram, std::uint32_t to, std::uint32_t from, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) store_u8(rdram, to + i, load_u8(rdram, from + i));
}
}  // namespace slots
}  // namespace

// Command 123: name slot n written from the 3-letter code of a text and a count (0..56), the
// slot's previous text kept as its backup.
TARVO_FUNC(func_80056888) {
    using namespace slots;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t local = frame.addr(0x20);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t n = load_u32(rdram, local + kValueX);
    next = eval(rdram, ctx, owner, next, local);
    std::uint32_t t = text_of(rdram, ctx, local);
    next = eval(rdram, ctx, owner, next, local);
    std::int32_t c = static_cast<std::int32_t>(load_u32(rdram, local + kValueX));
    // The count is clamped as a signed number: -3 becomes 0 and 90 becomes 56. The choice of
    // format below relies on this range.
    c = c < 0 ? 0 : (c > kCountMax ? kCountMax : c);
    const std::uint32_t slot = kNameSlots + kSlotSize * n;
    // A missing text is handled before the id is tested. It just puts the terminator in the slot's
    // last byte and leaves the other nine bytes and the backup alone.
    if (t == 0) {
        store_u8(rdram, slot + kSlotText, 0);
        return set_ret(ctx, next);
    }
    if (command_id(rdram, ops) != 123) return set_ret(ctx, next);
    // A leading slash starts a group that runs to the next colon, and several groups may follow
    // one another. In "/ab:/cd:XYZ" both are skipped and the code is XYZ.
    if (load_u8(rdram, t) == '/') {
        std::uint32_t p = t + 1;
        for (;;) {
            while (load_u8(rdram, p) != ':' && load_u8(rdram, p) != 0) ++p;
            if (load_u8(rdram, p) == 0) break;  // no code after the groups: the text's end
            ++p;
            if (load_u8(rdram, p) != '/') break;
            ++p;
        }
        t = p;
    }
    // The code is cut after three characters; a shorter text keeps its own terminator.
    bool ended = false;
    // The scan stops at a terminator, so nothing beyond the end of a short text is read or
    // changed. For a longer one the cut is made in the text itself, not in a copy.
    for (std::uint32_t i = 0; i < 3 && !ended; ++i) ended = load_u8(rdram, t + i) == 0;
    if (!ended) store_u8(rdram, t + 3, 0);
    // The old text has to be saved before the formatting below overwrites the slot.
    copy_bytes(rdram, kNameBackup + kSlotSize * n, slot, kSlotText);
    store_u8(rdram, kNameBackup + kSlotSize * n + kSlotText, 0);
    // The full count has its own format and passes no percentage. Counts 0 to 5 use the low format
    // and 6 to 55 the middle one, both with the percentage added.
    if (c == kCountMax) {
        callv(rdram, ctx, func_8000C160, {slot, kFormatFull, t, static_cast<std::uint32_t>(c)});
    } else {
        const float pct = static_cast<float>(c) * std::bit_cast<float>(0x42C80000u) / std::bit_cast<float>(0x42600000u);
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(static_cast<double>(pct));
        // The percentage is widened to a double, as C does for variable arguments, and its two
        // halves go into argument places 4 and 5 with the high half first.
        frame.set_arg(rdram, 4, static_cast<std::uint32_t>(bits >> 32));
        frame.set_arg(rdram, 5, static_cast<std::uint32_t>(bits));
        callv(rdram, ctx, func_8000C160, {slot, c < 6 ? kFormatLow : kFormatMid, t, static_cast<std::uint32_t>(c)});
    }
    // The last byte is forced to zero after formatting, so a text that fills the slot still ends
    // within its ten bytes.
    store_u8(rdram, slot + kSlotText, 0);
    set_ret(ctx, next);
}

// Command 124: name slot n restored from its backup.
TARVO_FUNC(func_80056AC8) {
    using namespace slots;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t n = load_u32(rdram, local + kValueX);
    if (command_id(rdram, ops) == 124) {
        // The backup is read and not changed, so the command can be repeated and gives the same
        // text until command 123 saves another one.
        copy_bytes(rdram, kNameSlots + kSlotSize * n, kNameBackup + kSlotSize * n, kSlotText);
        store_u8(rdram, kNameSlots + kSlotSize * n + kSlotText, 0);
    }
    set_ret(ctx, next);
}

// Command 122: the destination text becomes text 1 followed by text 2, or the fallback text when
// the join does not fit the destination's capacity byte (the byte after its terminator). The
// join is made in a 256-byte area and cut there, so a long pair of texts cannot overrun it.
TARVO_FUNC(func_80056BAC) {
    using namespace slots;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x140);
    const std::uint32_t local = frame.addr(0x18), area = frame.addr(0x30);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t t1 = text_of(rdram, ctx, local);
    next = eval(rdram, ctx, owner, next, local);
    const std::uint32_t t2 = text_of(rdram, ctx, local);
    next = eval(rdram, ctx, owner, next, local);
    const std::uint32_t dst = text_of(rdram, ctx, local);
    if (command_id(rdram, ops) != 122 || dst == 0) return set_ret(ctx, next);
    // The capacity is read before the destination is changed, because its place depends on the
    // length of the present text. For a two-letter text the terminator is at offset 2 and the
    // capacity byte at offset 3.
    const std::uint32_t cap = load_u8(rdram, dst + callv(rdram, ctx, func_8000C108, {dst}) + 1);
    // A missing text joins as an empty one.
    const std::uint32_t l1 = t1 != 0 ? callv(rdram, ctx, func_8000C108, {t1}) : 0u;
    const std::uint32_t l2 = t2 != 0 ? callv(rdram, ctx, func_8000C108, {t2}) : 0u;
    // The limit leaves room for the terminator: 255 characters in total still fit the 256-byte
    // area. A longer pair, or one with a missing text, takes the character loop instead.
    if (t1 != 0 && t2 != 0 && l1 + l2 < kJoinArea) {
        callv(rdram, ctx, func_800034B4, {area, t1});
        callv(rdram, ctx, func_80003400, {area, t2});
    } else {
        std::uint32_t len = 0;
        // One length runs through both texts, so the second starts where the first ended, and the
        // loop stops at 255 characters whichever text it is in.
        for (std::uint32_t src : {t1, t2}) {
            if (src == 0) continue;
            for (std::uint32_t p = src; load_u8(rdram, p) != 0 && len < kJoinArea - 1; ++p) store_u8(rdram, area + len++, load_u8(rdram, p));
        }
        store_u8(rdram, area + len, 0);
    }
    // The terminator must fit as well, so the joined text has to be shorter than the capacity:
    // with a capacity of 10, nine characters are kept and ten are replaced by the fallback.
    if (callv(rdram, ctx, func_8000C108, {area}) >= cap) {
        // The fallback is copied as exactly three bytes, a halfword and a byte, over the start of
        // the area.
        store_u16(rdram, area, load_u16(rdram, kJoinFallback));
        store_u8(rdram, area + 2, load_u8(rdram, kJoinFallback + 2));
    }
    callv(rdram, ctx, func_800034B4, {dst, area});
    // The capacity byte is written again behind the new terminator, since the text's length has
    // usually changed. Without it the next join into this text would read some other byte as the
    // capacity.
    store_u8(rdram, dst + callv(rdram, ctx, func_8000C108, {dst}) + 1, static_cast<std::uint8_t>(cap));
    set_ret(ctx, next);
}

// ---------------------------------------------------------------------------------------
// Display setting commands and a small service setter.

namespace {
namespace display_cmd {
constexpr std::uint32_t kDisplayModeSwitch = 0x800BF530u, kDitherFilterOff = 0x800C3D6Cu, kDisplayVariant = 0x8001A1B0u;
}  // namespace display_cmd
}  // namespace

// Chooses the second display mode (switch on) or the first.
TARVO_FUNC(func_80056688) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    if (load_u32(rdram, local + kValueX) != 0) {
        // The switch byte is stored before the mode function is called, in both branches, so the
        // function finds the new choice in place.
        store_u8(rdram, display_cmd::kDisplayModeSwitch, 1);
        call_func(func_8003F594, rdram, ctx);
    } else {
        store_u8(rdram, display_cmd::kDisplayModeSwitch, 0);
        call_func(func_8003F5C4, rdram, ctx);
    }
    set_ret(ctx, next);
}

// The channel setting from the operand's low byte.
TARVO_FUNC(func_800566E0) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    callv(rdram, ctx, func_800A62B4, {load_u32(rdram, local + kValueX) & 0xFFu});
    set_ret(ctx, next);
}

// The video interface's dither filter switched, on the 300-wide display only.
TARVO_FUNC(func_800567F8) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    // On another display variant the operand is consumed and the rest is skipped, so the stored
    // filter byte keeps its value there.
    if (load_u32(rdram, display_cmd::kDisplayVariant) == 300) {
        store_u8(rdram, display_cmd::kDitherFilterOff, load_u32(rdram, local + kValueX) != 0 ? 1 : 0);
        call_func(func_800906D4, rdram, ctx);
    }
    set_ret(ctx, next);
}

// Runs the screen-position adjustment; v0 = a1.
TARVO_FUNC(func_80056860) {
    // The position is read from a1 before the call, because the called function may change the
    // argument registers.
    const std::uint32_t ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    call_func(func_80090044, rdram, ctx);
    set_ret(ctx, ops);
}

// ---------------------------------------------------------------------------------------
// Object service actions.

namespace {
namespace objsvc {
using namespace tarvoed::script;
constexpr std::uint32_t kActionListWord = 0x800F1888u, kSavedActionFlag = 0x800C061Bu;
constexpr std::uint32_t kWorldFrame = 0x800E1C90u, kWorldScale = 0x800E1C9Cu;
constexpr std::uint32_t kMainRecord = 0x800E1DF0u;
constexpr std::uint32_t kTransformKind = 0x00, kTransformScaleA = 0x34, kTransformScaleB = 0x54;

// The info record is followed without a test, so the object must have one. A zero handle gives no
// body.
std::uint32_t body_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t object) {
    const std::uint32_t handle = load_u32(rdram, load_u32(rdram, object + kObjInfo) + kInfoBody);
    return handle != 0 ? callv(rdram, ctx, func_80031C94, {handle}) : 0u;
}
}  // namespace objsvc
}  // namespace

// Commands 107 (save the current action record in slot s) and 108 (start the one saved there).
TARVO_FUNC(func_80056714) {
    using namespace objsvc;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t s = load_u32(rdram, local + kValueX);
    const std::uint32_t id = command_id(rdram, ops);
    if (id == 107) {
        const std::uint32_t r = callv(rdram, ctx, func_800A3F70, {load_u32(rdram, kActionListWord)});
        callv(rdram, ctx, func_8002B344, {r, s});
        // The flag is raised for a save into any slot, but command 108 lowers it just after
        // starting the record of slot 1.
        store_u8(rdram, kSavedActionFlag, 1);
    } else if (id == 108) {
        const std::uint32_t r = callv(rdram, ctx, func_8002B358, {s});
        // An empty slot starts nothing and leaves the flag as it is. The operand has been consumed
        // already.
        if (r != 0) {
            // The fifth argument travels in the frame, so it must be set before the call that uses
            // it.
            frame.set_arg(rdram, 4, 0);
            callv(rdram, ctx, func_800A5780, {0xFFFFFFFFu, load_u32(rdram, kActionListWord), r, 0});
            if (s == 1) {
                callv(rdram, ctx, func_8002B36C, {1});
                store_u8(rdram, kSavedActionFlag, 0);
            }
        }
    } else {
        report(rdram, ctx, 40, 0);
    }
    set_ret(ctx, next);
}

// Command 112: the target's clip started at frame n (its low half, -32768 standing for -1).
TARVO_FUNC(func_80056CD8) {
    using namespace objsvc;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t t = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    if (command_id(rdram, ops) != 112) {
        report(rdram, ctx, kErrUnservedId, 0);
        return set_ret(ctx, ops);
    }
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    // Just the low 16 bits count, read as signed: 0xFFFF gives frame -1, and 0x8000, which is
    // -32768, is turned into -1 as well.
    std::int32_t n = static_cast<std::int16_t>(load_u32(rdram, local + kValueX) & 0xFFFFu);
    if (n == -32768) n = -1;
    // The clip start takes the clip record in a1 and the frame in a2 (its own description holds
    // over the one-argument summary): the target's current clip, restarted at frame n, no time
    // offset.
    const std::uint32_t clip = load_u32(rdram, load_u32(rdram, load_u32(rdram, t + kObjInfo)) + 0x04);
    if (clip != 0) callv(rdram, ctx, func_80038400, {t, clip, static_cast<std::uint32_t>(n), 0});
    set_ret(ctx, next);
}

// Commands 114 and 115 (placement), 116 (join the main object's group) and 117 (hold level).
TARVO_FUNC(func_80056D78) {
    using namespace objsvc;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t local = frame.addr(0x20), p = frame.addr(0x30), out = frame.addr(0x40);
    const std::uint32_t t = action_target(rdram, ctx, owner, ops, frame.addr(0x50));
    const std::uint32_t id = command_id(rdram, ops);
    // The position starts at the operands, so command 116, which has none, returns it unchanged.
    std::uint32_t next = ops;
    switch (id) {
    case 115:
    case 114: {
        callv(rdram, ctx, func_800A1E4C, {t});
        callv(rdram, ctx, func_80035310, {t});
        std::uint32_t w[3];
        // The three words are kept raw because the two commands read them differently: command 115
        // copies them as a vector, while command 114 treats them as signed integers in
        // thousandths.
        for (std::uint32_t& x : w) {
            next = eval(rdram, ctx, owner, next, local);
            x = load_u32(rdram, local + kValueX);
        }
        const std::uint32_t r = load_u32(rdram, t + kObjWorld);
        std::uint32_t point = p;
        if (id == 115) {
            for (std::uint32_t k = 0; k < 3; ++k) store_u32(rdram, p + 4 * k, w[k]);
            callv(rdram, ctx, func_8007D0B8, {r, p});
            store_u32(rdram, r + kTransformKind, 4);
            // The scale is the unsigned world word divided by 640, so 320 gives 0.5. The same
            // number is written to both scale fields of the transform.
            const float scale = static_cast<float>(static_cast<double>(load_u32(rdram, kWorldScale)) / 640.0);
            store_f32(rdram, r + kTransformScaleA, scale);
            store_f32(rdram, r + kTransformScaleB, scale);
        } else {
            // 1500 becomes 1.5 here. The third number goes through the frame as the fifth
            // argument, while the first two are passed as float bits in the call itself.
            frame.set_arg(rdram, 4, std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<std::int32_t>(w[2])) / 1000.0f));
            callv(rdram, ctx, func_800942F4,
                  {kWorldFrame, out, std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<std::int32_t>(w[0])) / 1000.0f),
                   std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<std::int32_t>(w[1])) / 1000.0f)});
            callv(rdram, ctx, func_8007D0B8, {r, out});
            // From here on the point is the result of the conversion, so the body below receives
            // the same position as the transform in both commands.
            point = out;
        }
        const std::uint32_t body = body_of(rdram, ctx, t);
        if (body != 0) callv(rdram, ctx, func_8006A880, {body, t, point});
        callv(rdram, ctx, func_800A25C4, {t});
        break;
    }
    case 116: {
        callv(rdram, ctx, func_800A1E94, {t});
        const std::uint32_t m = callv(rdram, ctx, func_8002AB48, {callv(rdram, ctx, func_8002AB50, {})});
        const std::uint32_t t_cell = load_u32(rdram, load_u32(rdram, t + kObjInfo) + kInfoZone);
        const std::uint32_t m_cell = load_u32(rdram, load_u32(rdram, m + kObjInfo) + kInfoZone);
        // The target's record first takes over the value read from the main object's record. The
        // next call reads that value back from the target's record, so the order of the two
        // matters.
        callv(rdram, ctx, func_80035368, {t_cell, callv(rdram, ctx, func_80035360, {m_cell})});
        callv(rdram, ctx, func_800351D0, {callv(rdram, ctx, func_80035360, {t_cell}), t});
        break;
    }
    case 117:
        next = eval(rdram, ctx, owner, next, local);
        callv(rdram, ctx, func_800A1F28, {load_u32(rdram, local + kValueX)});
        break;
    default: report(rdram, ctx, kErrUnservedId, 0); break;
    }
    set_ret(ctx, next);
}

// Command 113: the target's animation restarted by the game's service.
TARVO_FUNC(func_80057080) {
    using namespace objsvc;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t t = action_target(rdram, ctx, owner, ops, frame.addr(0x20));
    if (command_id(rdram, ops) == 113) callv(rdram, ctx, func_800BC8B0, {t});
    else report(rdram, ctx, kErrUnservedId, 0);
    set_ret(ctx, ops);
}

// Command 118: the bank of sixteen state bytes reset through its two passes.
TARVO_FUNC(func_800570FC) {
    using namespace objsvc;
    const std::uint32_t ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if (command_id(rdram, ops) == 118) {
        // The two passes are run in this order, and the command has no operand to consume.
        call_func(func_8007A5BC, rdram, ctx);
        call_func(func_8007A648, rdram, ctx);
    } else {
        report(rdram, ctx, kErrUnservedId, 0);
    }
    set_ret(ctx, ops);
}

// Command 119: value w stored in the first element of record m of the target when it is of kind 7.
TARVO_FUNC(func_80057150) {
    using namespace objsvc;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t t = action_target(rdram, ctx, owner, ops, frame.addr(0x2C));
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    if (command_id(rdram, ops) != 119) {
        report(rdram, ctx, 40, 0);
        return set_ret(ctx, next);
    }
    const std::uint32_t m = load_u32(rdram, local + kValueX);
    // Record numbers in the script start at 1, so record 1 is looked up as 0. The result is cut to
    // 16 bits.
    const std::uint32_t rec = callv(rdram, ctx, func_8002D1CC, {1, (m - 1) & 0xFFFFu, t});
    // The record must exist and be of kind 7 before the second operand is evaluated and its raw
    // word stored.
    if (rec != 0 && load_u32(rdram, load_u32(rdram, rec + 0x0C)) == 7) {
        next = eval(rdram, ctx, owner, next, local);
        callv(rdram, ctx, func_8007FA80, {rec, 0, 0, load_u32(rdram, local + kValueX)});
    }
    set_ret(ctx, next);
}

// ---------------------------------------------------------------------------------------
// Analog movement: two axis inputs turned into a movement vector, a speed, a turn angle and a
// direction state, written to the seven bound script variables.

namespace {
namespace analog {
using namespace tarvoed::script;
constexpr std::uint32_t kInputX = 0x800C05F0u, kInputY = 0x800C05F4u;
constexpr std::uint32_t kRangeXMin = 0x800C05F8u, kRangeXMax = 0x800C05F9u, kRangeYMin = 0x800C05FAu, kRangeYMax = 0x800C05FBu;
// These words hold addresses, not results. They are the seven places bound by command 101, in the
// order vector, x, y, speed, magnitude, angle, state.
constexpr std::uint32_t kOutVector = 0x800C05FCu, kOutX = 0x800C0600u, kOutY = 0x800C0604u, kOutSpeed = 0x800C0608u,
                        kOutMagnitude = 0x800C060Cu, kOutAngle = 0x800C0610u, kOutState = 0x800C0614u;
constexpr std::uint32_t kUpVector = 0x800C6F8Cu, kAlignExp1 = 0x800C6F98u, kAlignExp3 = 0x800C6FA0u;

float fbits(std::uint32_t b) { return std::bit_cast<float>(b); }
float dot3(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
bool is_zero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
Vec3 scaled(const Vec3& v, float k) { return {v.x * k, v.y * k, v.z * k}; }
// v divided by its length when the length is not 0.
Vec3 unit(std::uint8_t* rdram, cpu_context* ctx, const Vec3& v) {
    const float len = game_sqrt(rdram, ctx, dot3(v, v));
    return len != 0.0f ? scaled(v, 1.0f / len) : v;
}
// Scales an axis value by the calibration byte of its sign: 100 at the range's end.
std::int32_t scale_axis(std::int32_t v, std::uint32_t max_at, std::uint32_t min_at, const std::uint8_t* rdram,
                        std::uint32_t zero_break, std::uint32_t overflow_break) {
    // A centred axis returns before the division, so the calibration bytes are not looked at for
    // it.
    if (v == 0) return 0;
    // The factor follows the sign, so that the numerator is positive and the sign comes back from
    // the divisor: 25 with a maximum of 50 gives 2500 / 50 = 50, and -25 with a minimum of -50
    // gives 2500 / -50 = -50. The product is formed unsigned, where overflow is defined in C++.
    const std::int32_t num = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * static_cast<std::uint32_t>(v > 0 ? 100 : -100));
    const std::int32_t den = load_s8(rdram, v > 0 ? max_at : min_at);
    // The two quotients that integer division cannot produce, by zero and the lowest number by -1,
    // are passed to break_at with the address belonging to that axis.
    if (den == 0) break_at(zero_break);
    if (num == std::numeric_limits<std::int32_t>::min() && den == -1) break_at(overflow_break);
    return num / den;
}
float pow_game(std::uint8_t* rdram, cpu_context* ctx, double base, double exponent) {
    // Both arguments go in as doubles, in f12 and f14, and the double result in f0 is narrowed to
    // float.
    set_fpr_f64(ctx, 12, base);
    set_fpr_f64(ctx, 14, exponent);
    call_func(func_80016390, rdram, ctx);
    return static_cast<float>(fpr_f64(ctx, 0));
}
// The weight of one axis alignment: 1.5 |d|^e, capped at 1, with the sign of d.
float align_weight(std::uint8_t* rdram, cpu_context* ctx, float d, std::uint32_t exp_at) {
    // The sign is taken before the power, which is computed from the absolute value. A zero
    // alignment has sign 0, so its weight is 0.
    const float sg = d > 0.0f ? 1.0f : d < 0.0f ? -1.0f : 0.0f;
    const float w = 1.5f * pow_game(rdram, ctx, static_cast<double>(abs_s(d)), load_f64(rdram, exp_at));
    // A power of 0.5 gives a weight of 0.75, and one of 0.8 gives 1.2, which is capped at 1.
    return w <= 1.0f ? sg * w : sg;
}
}  // namespace analog
}  // namespace

// Reads seven operands and the two axis inputs, scales the inputs to about 100 at full deflection,
// smooths the length into a speed and turns the vector into a world direction from the poses of
// the owner and the target. It may also turn the owner part of the way. Each path ends in the
// output step, so all seven bound variables are written on every run, and command 101 must have
// bound them before.
TARVO_FUNC(func_80054C18) {
    using namespace analog;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0xC0);
    const std::uint32_t local = frame.addr(0x18), pos_a = frame.addr(0x34), pos_b = frame.addr(0x40);
    const std::uint32_t n0 = frame.addr(0x4C), n1 = frame.addr(0x58), n2 = frame.addr(0x64);
    const std::uint32_t target = action_target(rdram, ctx, owner, ops, frame.addr(0x70));
    std::uint32_t next = ops;
    // Each call moves the position past one operand and reuses the same local, so a value has to
    // be taken out before the next call. The order of the seven statements below is the order of
    // the script's operands.
    const auto operand = [&]() {
        next = eval(rdram, ctx, owner, next, local);
        return local;
    };
    const float dead = number(rdram, operand());
    const float min_turn = number(rdram, operand()) * fbits(0x3C8EFA35u);
    float turn_rate = number(rdram, operand());
    const float smooth = number(rdram, operand());
    const std::int32_t mode = integer(rdram, operand());
    std::uint32_t turn = load_u32(rdram, operand() + kValueX);
    const std::uint32_t classify = load_u32(rdram, operand() + kValueX);

    std::int32_t x = 0, y = 0;
    Vec3 v{0.0f, 0.0f, 0.0f};
    float speed = 0.0f, magnitude = 0.0f, angle = 0.0f;
    std::uint32_t state = 0;
    // The captured variables are written as they stand at the moment of the call, so an early end
    // reports whatever has been computed so far. The addresses are read from the binding words
    // each time.
    const auto output = [&]() {
        store_u16(rdram, load_u32(rdram, kOutX), static_cast<std::uint16_t>(x));
        store_u16(rdram, load_u32(rdram, kOutY), static_cast<std::uint16_t>(y));
        store_vec(rdram, load_u32(rdram, kOutVector), v);
        store_f32(rdram, load_u32(rdram, kOutSpeed), speed);
        store_f32(rdram, load_u32(rdram, kOutMagnitude), magnitude);
        store_f32(rdram, load_u32(rdram, kOutAngle), angle);
        store_u16(rdram, load_u32(rdram, kOutState), static_cast<std::uint16_t>(state));
        set_ret(ctx, next);
    };
    // Mode 0 ends before the inputs are read, with all seven outputs at zero. The seven operands
    // have been consumed.
    if (mode == 0) return output();

    const float elapsed = cvt_s_w(load_s32(rdram, kElapsedTime));
    // Elapsed time is turned into a whole number of steps. Adding 0.5 before truncating rounds to
    // the nearest: a ratio of 1.6 gives 2, and 1.4 gives 1.
    const std::int32_t steps = trunc_w(elapsed / (load_f32(rdram, kStepLength) * 1000.0f) + 0.5f);
    const std::uint32_t in_x = load_u32(rdram, kInputX), in_y = load_u32(rdram, kInputY);
    x = in_x != 0 ? static_cast<std::int32_t>(callv(rdram, ctx, func_80078378, {in_x})) : 0;
    y = in_y != 0 ? static_cast<std::int32_t>(callv(rdram, ctx, func_80078378, {in_y})) : 0;
    if (mode == 2) turn_rate = 0.0f, turn = 0;

    const auto widen = [&](std::int32_t value, std::uint32_t max_at, std::uint32_t min_at) {
        const std::int16_t s = static_cast<std::int16_t>(value);
        // The range grows with the values seen, so a stick that reaches further than expected
        // recalibrates itself. The new limit is stored as one byte and stays for later runs.
        if (load_s8(rdram, max_at) < s) store_u8(rdram, max_at, static_cast<std::uint8_t>(value));
        else if (s < load_s8(rdram, min_at)) store_u8(rdram, min_at, static_cast<std::uint8_t>(value));
    };
    // Widening comes before scaling, so that a value just past the range counts as full
    // deflection: with a maximum of 50, an input of 70 first raises the maximum to 70 and then
    // scales to 100.
    widen(y, kRangeYMax, kRangeYMin);
    widen(x, kRangeXMax, kRangeXMin);
    x = scale_axis(x, kRangeXMax, kRangeXMin, rdram, 0x80054F58u, 0x80054F70u);
    y = scale_axis(y, kRangeYMax, kRangeYMin, rdram, 0x80054FD0u, 0x80054FE8u);
    const std::int32_t sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(x * x) + static_cast<std::uint32_t>(y * y));
    // 8100 is 90 squared. A deflection longer than 90 is set to length 100 with its direction
    // kept: (80, 80) has length 113.1 and becomes (70, 70) after truncation. Shorter ones are left
    // alone.
    if (sum > 8100) {
        const float l = sqrt_s(cvt_s_w(sum));
        x = trunc_w(cvt_s_w(x * 100) / l);
        y = trunc_w(cvt_s_w(y * 100) / l);
    }

    // Mode 2 places the second input on the third axis and negates both. The other modes use the
    // first two axes and negate just x.
    v = mode == 2 ? Vec3{cvt_s_w(-x), 0.0f, cvt_s_w(-y)} : Vec3{cvt_s_w(-x), cvt_s_w(y), 0.0f};
    magnitude = game_sqrt(rdram, ctx, dot3(v, v));
    // The speed of the previous run is read from the bound variable itself, before the output step
    // overwrites it. The smoothing therefore depends on the script leaving that variable alone
    // between runs.
    const float previous = load_f32(rdram, load_u32(rdram, kOutSpeed));
    // A deflection within the dead zone counts as none, and turning is switched off with it.
    if (magnitude <= dead) magnitude = 0.0f, turn = 0, v = {0.0f, 0.0f, 0.0f};
    if (smooth > 0.0f) {
        const float k = steps == 1 ? smooth : steps == 2 ? smooth * smooth : steps == 3 ? (smooth * smooth) * smooth
                                                                                         : ((smooth * smooth) * smooth) * smooth;
        // The gap to the new magnitude shrinks by the smoothing factor once per step, for one to
        // three steps; other counts use the fourth power. With a factor of 0.5, two steps, a
        // previous speed of 80 and a magnitude of 40, the result is 40 * 0.25 + 40 = 50.
        speed = (previous - magnitude) * k + magnitude;
        // While the speed is still well above the present deflection, the direction is dropped and
        // no turn is made, though the falling speed is reported.
        if (speed - magnitude > dead) v = {0.0f, 0.0f, 0.0f}, turn = 0;
    } else {
        speed = magnitude;
    }
    // The negated comparison also catches a speed that is not a number. The speed is not cleared
    // here, so the next run goes on smoothing from it.
    if (!(speed >= dead)) {
        v = {0.0f, 0.0f, 0.0f};
        x = 0, y = 0;
        return output();
    }

    const std::uint32_t own_t = load_u32(rdram, owner + kObjWorld), tgt_t = load_u32(rdram, target + kObjWorld);
    // The three rows of a transform lie at +0x10, +0x1C and +0x28, twelve bytes each. The owner's
    // rows are copied before a turn, so the turned rows are all computed from the old ones.
    const Vec3 p0 = load_vec(rdram, own_t + 0x10), p1 = load_vec(rdram, own_t + 0x1C), p2 = load_vec(rdram, own_t + 0x28);
    const Vec3 q1 = load_vec(rdram, tgt_t + 0x1C), q2 = load_vec(rdram, tgt_t + 0x28);
    if (mode == 2) {
        if (!is_zero(v)) v = unit(rdram, ctx, v);
        v = scaled(v, speed);
        const Vec3 q0 = load_vec(rdram, tgt_t + 0x10);
        // Each weight measures how far an axis of the owner lines up with the same axis of the
        // target: near 1 when they agree, near -1 when they oppose. The input is then laid along
        // the owner's own axes, reversed where the two face opposite ways.
        const float k0 = align_weight(rdram, ctx, dot3(p0, q0), kAlignExp1);
        const float k2 = align_weight(rdram, ctx, dot3(p2, q2), kAlignExp3);
        const float a = k0 * v.x, c = k2 * v.z;
        v = {a * p0.x + c * p2.x, a * p0.y + c * p2.y, a * p0.z + c * p2.z};
        angle = 0.0f;
    } else {
        state = classify;  // the state of an early end
        const Vec3 up = load_vec(rdram, kUpVector);
        callv(rdram, ctx, func_8007D0EC, {tgt_t, pos_b});
        callv(rdram, ctx, func_8007D0EC, {own_t, pos_a});
        const Vec3 pa = load_vec(rdram, pos_a), pb = load_vec(rdram, pos_b);
        Vec3 d{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
        bool far = true;
        // The flag stays true when the two positions coincide, because there is then no direction
        // from one to the other.
        if (!is_zero(d)) d = unit(rdram, ctx, d), far = false;
        Vec3 h;
        // When the stick is not pulled back and the line to the target is not too steep, forward
        // is the flattened line from the owner to the target. Otherwise it is the target's
        // flattened second row, or its third when the second is vertical.
        if (y >= 0 && !far && abs_s(d.z) <= fbits(0x3F4CCCCDu)) {
            h = {d.x, d.y, 0.0f};
            if (h.x == 0.0f && h.y == 0.0f) {
                h = {q2.x, q2.y, 0.0f};
                if (h.x == 0.0f && h.y == 0.0f) return output();
            }
        } else {
            h = {q1.x, q1.y, 0.0f};
            if (h.x == 0.0f && h.y == 0.0f) h = {q2.x, q2.y, 0.0f};
        }
        h = unit(rdram, ctx, h);
        // The side vector is h x up. With h = (0, 1, 0) and an up vector of (0, 0, 1) it is (1, 0,
        // 0), so the combination below leaves (v.x, v.y, 0) unchanged.
        const Vec3 s{h.y * up.z - h.z * up.y, h.z * up.x - h.x * up.z, h.x * up.y - h.y * up.x};
        Vec3 w{(v.x * s.x + v.y * h.x) + v.z * up.x, (v.x * s.y + v.y * h.y) + v.z * up.y, (v.x * s.z + v.y * h.z) + v.z * up.z};
        v = w;
        // The unscaled vector has been assigned to v just before, so an end here reports it
        // together with the early state.
        if (is_zero(w)) return output();
        w = unit(rdram, ctx, w);
        v = w;
        Vec3 b{-p1.x, -p1.y, 0.0f};
        if (b.x == 0.0f && b.y == 0.0f) return output();
        b = unit(rdram, ctx, b);
        float dp = dot3(b, w);
        // Rounding can take the product of two unit vectors slightly past 1, so it is clamped
        // before it is turned into an angle.
        dp = dp < -1.0f ? -1.0f : dp > 1.0f ? 1.0f : dp;
        set_fpr_f64(ctx, 12, static_cast<double>(dp));
        call_func(func_800159F8, rdram, ctx);
        angle = static_cast<float>(fpr_f64(ctx, 0));
        // The angle so far has no direction. The cross product gives it one: facing (0, 1) with
        // movement towards (1, 0) gives -1, so the angle becomes negative.
        if (b.x * w.y - b.y * w.x < 0.0f) angle = -angle;
        v = scaled(w, speed);
        if (turn_rate != 0.0f && turn != 0) {
            // The turn of this run grows with speed, remaining angle, rate and elapsed time. The
            // limit below keeps it from passing the angle still to be turned.
            float t = ((speed * angle) * turn_rate) * (elapsed * fbits(0x38D1B717u));
            if (abs_s(t) > abs_s(angle)) t = angle;
            // Turns no larger than the minimum are not made, and neither are turns while the stick
            // is released and the speed is just running out. The turn operand has to be exactly 1;
            // another nonzero value gets this far without turning.
            if (abs_s(t) > min_turn && magnitude != 0.0f && turn == 1 && own_t != 0) {
                set_fpr_f32(ctx, 12, t);
                call_func(func_80003660, rdram, ctx);
                const float c = ret_f32(ctx);
                set_fpr_f32(ctx, 12, t);
                call_func(func_80003B30, rdram, ctx);
                const float sn = ret_f32(ctx);
                const Vec3 z0{c, sn, 0.0f}, z1{-sn, c, 0.0f}, z2{0.0f, 0.0f, 1.0f};
                // Each row is turned about the vertical axis, so its z part stays the same: the
                // row (1, 0, 0) becomes (c, sn, 0).
                const auto turned = [&](const Vec3& r) {
                    return Vec3{(r.x * z0.x + r.y * z1.x) + r.z * z2.x, (r.x * z0.y + r.y * z1.y) + r.z * z2.y,
                                (r.x * z0.z + r.y * z1.z) + r.z * z2.z};
                };
                store_vec(rdram, n0, turned(p0));
                store_vec(rdram, n1, turned(p1));
                store_vec(rdram, n2, turned(p2));
                callv(rdram, ctx, func_8007C6D4, {own_t, n0, n1, n2});
                // The world rows are written first, then the local transform is rebuilt from them,
                // then the body follows the same world transform.
                callv(rdram, ctx, func_800A25C4, {owner});
                const std::uint32_t handle = load_u32(rdram, load_u32(rdram, owner + kObjInfo) + kInfoBody);
                if (handle != 0) {
                    const std::uint32_t body = callv(rdram, ctx, func_80031C94, {handle});
                    callv(rdram, ctx, func_8006A3E8, {body, own_t});
                }
            }
        }
        // The angle reported is the one measured before the turn of this run. It is converted here
        // to the unit in which the limits 45 and 135 below are given.
        angle = angle * fbits(0x42652EE1u);
    }
    // This replaces the early state, so the value of classify itself is reported just when the run
    // ended before this point.
    state = 0;
    if (classify != 0) {
        if (mode == 2) {
            // The two diagonals split the stick into four sectors. (0, -90) gives 1, (80, 10)
            // gives 2, (0, 90) gives 3 and (-80, 10) gives 4.
            if (x > y) state = x > -y ? 2u : 1u;
            else state = x > -y ? 3u : 4u;
        } else {
            // Here the sectors come from the angle between facing and movement: up to 45 either
            // way is 1 and 135 or more is 3. In between the sign decides, so 90 gives 4 and -90
            // gives 2.
            const float a = abs_s(angle);
            if (a <= 45.0f) state = 1;
            else if (a >= 135.0f) state = 3;
            else if (angle > 0.0f) state = 4;
            else state = 2;
        }
    }
    output();
}
