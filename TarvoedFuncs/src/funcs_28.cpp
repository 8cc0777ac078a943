// Translated game functions, file 28 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

#include "game_camera.hpp"
#include "game_containers.hpp"
#include "game_lists.hpp"
#include "game_props.hpp"
#include "game_script.hpp"

// ---------------------------------------------------------------------------------------
// Property access: the remaining copies of the value converters and the get dispatcher.

namespace props = tarvoed::props;

TARVO_FUNC(func_80058A8C) { props::to_float(rdram, arg_u32(ctx, 0)); }
TARVO_FUNC(func_80058AB4) { props::to_int_truncated(rdram, arg_u32(ctx, 0)); }
TARVO_FUNC(func_80058ADC) { props::to_int_truncated(rdram, arg_u32(ctx, 0)); }

// Gets property a0 of the object a1 into the value a2: the value is cleared (tag 0), the
// property's getter fills it, and on success (status byte 1) the value type's after-get
// converter runs; v0 = the getter's status byte.
TARVO_FUNC(func_80058B04) {
    const std::uint32_t property = arg_u32(ctx, 0), object = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t type = callv(rdram, ctx, func_8005D1B8, {property});
    const std::uint32_t getter = callv(rdram, ctx, func_8005D1D4, {property});
    const std::uint32_t converter = callv(rdram, ctx, func_8005D180, {type});
    callv(rdram, ctx, func_800162C0, {value, 0, 12});
    store_u32(rdram, value + tarvoed::script::kValueTag, 0);
    set_reg(ctx, a0, object);
    set_reg(ctx, a1, value);
    call_vram(rdram, ctx, getter);
    const std::uint32_t status = ret_u32(ctx) & 0xFFu;
    if (status == 1) {
        set_reg(ctx, a0, value);
        call_vram(rdram, ctx, converter);
    }
    set_ret(ctx, status);
}

// ---------------------------------------------------------------------------------------
// Keyed lists: a counted doubly linked list (first, last, count) of 32-byte entries that carry
// a key and two values, each with a copy of what was last set. Lookups walk from the first
// entry, so the oldest entry with a key wins.

namespace {
namespace keyed_list {
namespace ct = tarvoed::containers;
constexpr std::uint32_t kEntrySize = 32, kKey = 0x0C, kValueA = 0x10, kValueASet = 0x14, kValueB = 0x18,
                        kValueBSet = 0x1C;
constexpr std::uint32_t kNotFound = ct::kNotFound;

// The first entry of the list with the key, or 0.
std::uint32_t find(const std::uint8_t* rdram, std::uint32_t list, std::uint32_t key) {
    for (std::uint32_t n = load_u32(rdram, list + ct::kFirst); n != 0; n = load_u32(rdram, n + ct::kNext))
        if (load_u32(rdram, n + kKey) == key) return n;
    return 0;
}
void set_values(std::uint8_t* rdram, std::uint32_t entry, std::uint32_t value_b, std::uint32_t value_a) {
    store_u32(rdram, entry + kValueA, value_a);
    store_u32(rdram, entry + kValueASet, value_a);
    store_u32(rdram, entry + kValueB, value_b);
    store_u32(rdram, entry + kValueBSet, value_b);
}
// Stores the word at `field` of the entry with the key at `out`: 0, or -1 when a0 or the key
// is 0 or no entry has the key.
void get_field(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t field) {
    const std::uint32_t list = arg_u32(ctx, 0), key = arg_u32(ctx, 1), out = arg_u32(ctx, 2);
    const std::uint32_t entry = (list != 0 && key != 0) ? find(rdram, list, key) : 0u;
    if (entry == 0) return set_ret(ctx, kNotFound);
    store_u32(rdram, out, load_u32(rdram, entry + field));
    set_ret(ctx, 0);
}
}  // namespace keyed_list
}  // namespace

// v0 = a new empty list (12 zeroed bytes from the object heap), or 0.
TARVO_FUNC(func_80058BB0) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t list = callv(rdram, ctx, func_8007E6B8, {tarvoed::containers::kHeaderSize});
    if (list != 0) {
        store_u32(rdram, list + 0x00, 0);
        store_u32(rdram, list + 0x04, 0);
        store_u32(rdram, list + 0x08, 0);
    }
    set_ret(ctx, list);
}

// Destroys the list a0 (0 allowed): every entry is unlinked and freed, then the list itself.
TARVO_FUNC(func_80058BE0) {
    const std::uint32_t list = arg_u32(ctx, 0);
    if (list == 0) return;
    StackFrame frame(ctx, 0x28);
    for (std::uint32_t n = load_u32(rdram, list + tarvoed::containers::kFirst); n != 0;) {
        const std::uint32_t next = load_u32(rdram, n + tarvoed::containers::kNext);
        tarvoed::lists::unlink(rdram, n);
        callv(rdram, ctx, func_80058F6C, {n});
        n = next;
    }
    const std::uint32_t cell = frame.addr(0x18);
    store_u32(rdram, cell, list);
    callv(rdram, ctx, func_8007E7A0, {cell});
}

// Sets the entry with key a1 of the list a0 to value B = a2 and value A = a3, appending a new
// entry when none has the key (a key of 0 is stored too). v0 = 1 for an entry found, the new
// count after an append, 0 when no entry could be made; with a0 = 0 nothing is done.
TARVO_FUNC(func_80058CA8) {
    const std::uint32_t list = arg_u32(ctx, 0), key = arg_u32(ctx, 1), value_b = arg_u32(ctx, 2),
                        value_a = arg_u32(ctx, 3);
    if (list == 0) return;
    if (const std::uint32_t found = keyed_list::find(rdram, list, key); found != 0) {
        keyed_list::set_values(rdram, found, value_b, value_a);
        return set_ret(ctx, 1);
    }
    StackFrame frame(ctx, 0x28);
    const std::uint32_t entry = callv(rdram, ctx, func_80058F04, {key, value_b, value_a});
    if (entry == 0) return set_ret(ctx, 0);
    tarvoed::lists::append(rdram, list, entry);
    set_ret(ctx, load_u32(rdram, list + tarvoed::containers::kCount));
}

// Bit operation a3 with the bits a2 on value A of the entry with key a1: 0 and 2 set the bits,
// 1 and 3 store them, 4 clears them, 5 clears the value, 6 and above leave it. v0 = 0, or -1
// when a0 or the key is 0 or no entry has the key. Value A's copy is not changed.
TARVO_FUNC(func_80058DEC) {
    const std::uint32_t list = arg_u32(ctx, 0), key = arg_u32(ctx, 1), bits = arg_u32(ctx, 2), op = arg_u32(ctx, 3);
    const std::uint32_t entry = (list != 0 && key != 0) ? keyed_list::find(rdram, list, key) : 0u;
    if (entry == 0) return set_ret(ctx, keyed_list::kNotFound);
    const std::uint32_t at = entry + keyed_list::kValueA, a = load_u32(rdram, at);
    if (op < 6) {
        switch (jump_table_index(static_cast<std::uint64_t>(op) << 2, 6, __func__, 0x80058E38u, 0x800C7140u)) {
        case 0:
        case 2: store_u32(rdram, at, a | bits); break;
        case 1:
        case 3: store_u32(rdram, at, bits); break;
        case 4: store_u32(rdram, at, a & ~bits); break;
        case 5: store_u32(rdram, at, 0); break;
        }
    }
    set_ret(ctx, 0);
}

// Value A of the entry with key a1 into the word at a2; v0 = 0, or -1 (nothing stored).
TARVO_FUNC(func_80058E8C) { keyed_list::get_field(rdram, ctx, keyed_list::kValueA); }

// Value B of the entry with key a1 into the word at a2; v0 = 0, or -1 (nothing stored).
TARVO_FUNC(func_80058EC8) { keyed_list::get_field(rdram, ctx, keyed_list::kValueB); }

// v0 = a new unlinked entry: key a0, value B = a1, value A = a2 (each with its copy). The
// allocator stops the game when it has no memory; were it ever to answer 0, so does this.
TARVO_FUNC(func_80058F04) {
    const std::uint32_t key = arg_u32(ctx, 0), value_b = arg_u32(ctx, 1), value_a = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t entry = callv(rdram, ctx, func_8007E6B8, {keyed_list::kEntrySize});
    if (entry == 0) return set_ret(ctx, 0);
    store_u32(rdram, entry + tarvoed::containers::kNext, 0);
    store_u32(rdram, entry + tarvoed::containers::kPrev, 0);
    store_u32(rdram, entry + tarvoed::containers::kOwner, 0);
    store_u32(rdram, entry + keyed_list::kKey, key);
    keyed_list::set_values(rdram, entry, value_b, value_a);
    set_ret(ctx, entry);
}

// Frees the block a0 (0 allowed) through the allocator, which takes the address of a word
// that holds it.
TARVO_FUNC(func_80058F6C) {
    const std::uint32_t block = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t cell = frame.addr(0x18);
    store_u32(rdram, cell, block);
    if (block != 0) callv(rdram, ctx, func_8007E7A0, {cell});
}

// ---------------------------------------------------------------------------------------
// Attached points: a point (+0x00..+0x08) with a radius (+0x0C), local to the game_object at
// +0x10 or, when that word is 0, in world space.

namespace {
namespace attached_point {
constexpr std::uint32_t kParent = 0x10, kSize = 20;
}  // namespace attached_point
}  // namespace

// v0 = a new zeroed point record with no parent, or 0.
TARVO_FUNC(func_80058FA0) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t point = callv(rdram, ctx, func_800422C4, {attached_point::kSize});
    call_func(func_80044644, rdram, ctx);
    if (point != 0) store_u32(rdram, point + attached_point::kParent, 0);
    set_ret(ctx, point);
}

// Called on each new point record; does nothing.
TARVO_FUNC(func_80058FE0) {}

// The world position of the point a0 into a1 (which may be a0 itself): a local point is taken
// through its parent's world transform.
TARVO_FUNC(func_80058FE8) {
    const std::uint32_t point = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    const std::uint32_t parent = load_u32(rdram, point + attached_point::kParent);
    const std::uint32_t x = load_u32(rdram, point), y = load_u32(rdram, point + 4), z = load_u32(rdram, point + 8);
    if (parent == 0) {
        store_u32(rdram, out, x);
        store_u32(rdram, out + 4, y);
        store_u32(rdram, out + 8, z);
        return;
    }
    StackFrame frame(ctx, 0x28);
    const std::uint32_t local = frame.addr(0x18);
    store_u32(rdram, local, x);
    store_u32(rdram, local + 4, y);
    store_u32(rdram, local + 8, z);
    callv(rdram, ctx, func_8007A988, {out, load_u32(rdram, parent + tarvoed::script::kObjWorld), local});
}

// ---------------------------------------------------------------------------------------
// Wait commands on the local variables of the running script instance: starting a model
// sequence or a timed wait, and the polls that answer 1 while waiting and 4 once done.

namespace {
namespace wait_cmd {
constexpr std::uint32_t kWaiting = 1, kDone = 4;
std::uint32_t local(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t owner, std::uint32_t index) {
    return callv(rdram, ctx, func_800586D8, {index, owner});
}
}  // namespace wait_cmd
}  // namespace

// Starts sequence (operand 1) on the owner's model: the model's current sequence id is cleared
// first so that the start always takes; variable 0 = whether it started, variable 1 = the id.
TARVO_FUNC(func_80059060) {
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t next = callv(rdram, ctx, func_80058420, {owner, ops});
    const std::uint32_t id = wait_cmd::local(rdram, ctx, owner, 0);
    const std::uint32_t model = load_u32(rdram, load_u32(rdram, owner + tarvoed::script::kObjInfo) + 0x00);
    store_u32(rdram, model + 0x08, 0);
    const std::uint32_t started = callv(rdram, ctx, func_800380E0, {owner, id, 0, 0});
    callv(rdram, ctx, func_8005860C, {0, owner, started & 0xFFu});
    callv(rdram, ctx, func_80058694, {1, owner, id});
    set_ret(ctx, next);
}

// Poll of the model sequence: done when it did not start, when the model now plays another
// sequence, or when the sequence has reached its end.
TARVO_FUNC(func_800590EC) {
    const std::uint32_t owner = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t id = wait_cmd::local(rdram, ctx, owner, 1);
    const std::uint32_t started = wait_cmd::local(rdram, ctx, owner, 0);
    if (started == 0) return set_ret(ctx, wait_cmd::kDone);
    if (callv(rdram, ctx, func_8003869C, {owner, id}) == 0) return set_ret(ctx, wait_cmd::kDone);
    set_ret(ctx, callv(rdram, ctx, func_80038B34, {owner}) != 0 ? wait_cmd::kDone : wait_cmd::kWaiting);
}

// Poll: done once the owner's model reports its sequence at its end.
TARVO_FUNC(func_80059168) {
    const std::uint32_t owner = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_80038B34, {owner}) != 0 ? wait_cmd::kDone : wait_cmd::kWaiting);
}

// Poll: done once the owner's model reports its end flag.
TARVO_FUNC(func_80059194) {
    const std::uint32_t owner = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_80038B60, {owner}) != 0 ? wait_cmd::kDone : wait_cmd::kWaiting);
}

// Starts a timed wait: variable 0 = the deadline, game_clock + the span (operand 1).
TARVO_FUNC(func_800591C0) {
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t next = callv(rdram, ctx, func_80058420, {owner, ops});
    const std::uint32_t span = callv(rdram, ctx, func_80058650, {0, owner});
    callv(rdram, ctx, func_8005860C, {0, owner, load_u32(rdram, tarvoed::script::kGameClock) + span});
    set_ret(ctx, next);
}

// Poll of the timed wait: waiting while game_clock has not reached the deadline. The clock is
// compared with the deadline along the clock's own wrap (the signed difference), so that a
// deadline that wrapped past 0xFFFFFFFF is waited for until the clock wraps too; a plain
// unsigned compare would end such a wait at once.
TARVO_FUNC(func_80059218) {
    const std::uint32_t owner = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t deadline = callv(rdram, ctx, func_80058650, {0, owner});
    const std::uint32_t clock = load_u32(rdram, tarvoed::script::kGameClock);
    set_ret(ctx, static_cast<std::int32_t>(clock - deadline) < 0 ? wait_cmd::kWaiting : wait_cmd::kDone);
}

// ---------------------------------------------------------------------------------------
// Value conditions: a0 = owner, a1 = first operand token, a2 = the result word (cleared by the
// condition dispatcher, which reduces it to word != 0); v0 = the token after the operands.

namespace {
namespace value_cond {
using namespace tarvoed::script;
// The float comparison of id 3 to 8 (operand 1 on the left); an unordered pair is 0 except for 4.
std::uint32_t compare_floats(std::uint32_t id, float l, float r) {
    switch (id) {
    case 3: return c_eq(l, r);
    case 4: return !c_eq(l, r);
    case 5: return c_lt(l, r);
    case 6: return c_lt(r, l);
    case 7: return c_le(l, r);
    case 8: return c_le(r, l);
    default: return 0;
    }
}
std::uint32_t compare_ints(std::uint32_t id, std::int32_t l, std::int32_t r) {
    switch (id) {
    case 3: return l == r;
    case 4: return l != r;
    case 5: return l < r;
    case 6: return l > r;
    case 7: return l <= r;
    case 8: return l >= r;
    default: return 0;
    }
}
// Passes over the operand at `token`, through the span cached in its skip field; an unknown
// span is found (the rest of the operand list) and cached.
std::uint32_t skip_cached(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t token) {
    const std::uint32_t n = load_u16(rdram, token + kTokenSkip);
    if (n != 0) return token + kTokenSize * n;
    const std::uint32_t end = callv(rdram, ctx, func_80043E30, {token});
    store_u16(rdram, token + kTokenSkip, static_cast<std::uint16_t>((end - token) >> 3));
    return end;
}
}  // namespace value_cond
}  // namespace

// Comparisons 3 (=), 4 (<>), 5 (<), 6 (>), 7 (<=), 8 (>=) of two operands: as floats when their
// tags differ or both are floats, component by component for two vectors (= and <> only), else
// as signed integers.
TARVO_FUNC(func_8005C040) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    const std::uint32_t id = command_id(rdram, ops);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t l = frame.addr(0x18), r = frame.addr(0x28);
    std::uint32_t next = eval(rdram, ctx, owner, ops, l);
    next = eval(rdram, ctx, owner, next, r);
    const std::uint32_t tl = load_u32(rdram, l + kValueTag), tr = load_u32(rdram, r + kValueTag);
    std::uint32_t truth = 0;
    if (tl != tr || tl == kTagFloat) {
        truth = value_cond::compare_floats(id, number(rdram, l), number(rdram, r));
    } else if (tl == kTagVector) {
        const Vec3 a = load_vec(rdram, l), b = load_vec(rdram, r);
        const bool equal = c_eq(a.x, b.x) && c_eq(a.y, b.y) && c_eq(a.z, b.z);
        truth = id == 3 ? equal : id == 4 ? !equal : 0u;
    } else {
        truth = value_cond::compare_ints(id, load_s32(rdram, l + kValueX), load_s32(rdram, r + kValueX));
    }
    store_u32(rdram, result, truth);
    set_ret(ctx, next);
}

// Logic 0 (and), 1 (or), 2 (not) with short-circuit: the second operand is evaluated only when
// the first does not decide, and is otherwise passed over through its cached span. And and or
// store an operand's raw word.
TARVO_FUNC(func_8005C2F8) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    const std::uint32_t id = command_id(rdram, ops);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t value = frame.addr(0x18);
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t a = load_u32(rdram, value + kValueX);
    store_u32(rdram, result, a);
    if (id == 0 || id == 1) {
        if ((id == 0) == (a != 0)) {
            next = eval(rdram, ctx, owner, next, value);
            store_u32(rdram, result, load_u32(rdram, value + kValueX));
        } else {
            next = value_cond::skip_cached(rdram, ctx, next);
        }
    } else {
        store_u32(rdram, result, id == 2 ? (a == 0 ? 1u : 0u) : 0u);
    }
    set_ret(ctx, next);
}

// 1 when the distance between game_clock (read before the operands) and the time (operand 1)
// is at least the span (operand 2), both unsigned.
TARVO_FUNC(func_8005C6D4) {
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    const std::uint32_t clock = load_u32(rdram, kGameClock);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t value = frame.addr(0x18);
    std::uint32_t next = eval(rdram, ctx, owner, ops, value);
    const std::uint32_t time = load_u32(rdram, value + kValueX);
    next = eval(rdram, ctx, owner, next, value);
    const std::uint32_t span = load_u32(rdram, value + kValueX);
    const std::uint32_t d = time <= clock ? clock - time : time - clock;
    store_u32(rdram, result, span <= d ? 1u : 0u);
    set_ret(ctx, next);
}

// ---------------------------------------------------------------------------------------
// The follow camera's update pass: focus and aim points, direction and pitch tilt, orbit
// placement within angle and distance limits, the re-aim probe, the step values, the position
// hold and the obstruction yaw search, and the camera setting function of the scripts. Every
// routine takes the camera_frame in a0.

namespace {
namespace cam {
using namespace tarvoed::camera;
namespace fr = tarvoed::camera::frame;
namespace ct = tarvoed::camera::control;
namespace st = tarvoed::camera::settings;

// The part of target t that the settings' part index names, or t itself for -1.
inline std::uint32_t part_of(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t s, std::uint32_t t, std::uint32_t& k) {
    k = callv(rdram, ctx, func_800302C8, {s}) & 0xFF;
    if (k == 0xFF) return t;
    const std::uint32_t info = load_u32(rdram, t + tarvoed::script::kObjInfo);
    const std::uint32_t table = load_u32(rdram, load_u32(rdram, info) + 0x90);
    return table != 0 ? load_u32(rdram, table + 20 * k) : 0u;
}
// The offset at `offset_at` turned into the axes of t's world transform.
inline Vec3 in_axes(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t out, std::uint32_t t, std::uint32_t offset_at) {
    callv(rdram, ctx, func_8007ABC0, {out, load_u32(rdram, t + tarvoed::script::kObjWorld), offset_at});
    return load_vec(rdram, out);
}
inline bool pending_in_force(const std::uint8_t* rdram, std::uint32_t c) { return (load_u8(rdram, c + ct::kFlags75) & 0x02) != 0; }
}  // namespace cam
}  // namespace

// The points of the target a1: its position to a3 and its focus point (the weighted mean of the
// control's history, or the position) to a2, both moved by the focus offset in its axes.
TARVO_FUNC(func_800595C0) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0), out_focus = arg_u32(ctx, 2), out_target = arg_u32(ctx, 3);
    std::uint32_t t = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t offset = frame.addr(0x20);
    if (t == 0) {
        store_vec(rdram, out_focus, {0.0f, 0.0f, 0.0f});
        store_vec(rdram, out_target, {0.0f, 0.0f, 0.0f});
        return;
    }
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings), c = load_u32(rdram, f + fr::kControl);
    std::uint32_t k = 0;
    t = part_of(rdram, ctx, s, t, k);
    callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, t + tarvoed::script::kObjWorld), out_target});
    const bool direct = (load_u8(rdram, c + ct::kFlags74) & 0x02) != 0 || (flags_b(rdram, s) & kTwoTargets) != 0 || k != 0xFF ||
                        load_u32(rdram, load_u32(rdram, t + tarvoed::script::kObjInfo) + 0x08) == 0;
    if (direct) copy_words(rdram, out_focus, out_target, 12);
    else callv(rdram, ctx, func_80030B04, {c, load_u32(rdram, kWeightLimit), out_focus});
    const Vec3 o = in_axes(rdram, ctx, offset, t, s + st::kFocusOffset);
    store_vec(rdram, out_focus, add(load_vec(rdram, out_focus), o));
    store_vec(rdram, out_target, add(load_vec(rdram, out_target), o));
}

// The target and focus points of the first target, with a second target blended in by the
// control's blend factor.
TARVO_FUNC(func_80059798) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings), c = load_u32(rdram, f + fr::kControl);
    if (load_u32(rdram, s + st::kTarget2) != 0) set_flags_b(rdram, s, flags_b(rdram, s) | kTwoTargets);
    callv(rdram, ctx, func_800595C0, {f, load_u32(rdram, s + st::kTarget), f + fr::kFocus, f + fr::kTarget});
    if (load_u32(rdram, s + st::kTarget2) == 0) return;
    callv(rdram, ctx, func_800595C0, {f, load_u32(rdram, s + st::kTarget2), f + fr::kFocus2, f + fr::kTarget2});
    const float k = load_f32(rdram, c + ct::kBlend);
    for (const auto& [first, second] : {std::pair{fr::kFocus, fr::kFocus2}, std::pair{fr::kTarget, fr::kTarget2}})
        for (std::uint32_t i = 0; i < 3; ++i) {
            const float a = load_f32(rdram, f + first + 4 * i), b = load_f32(rdram, f + second + 4 * i);
            store_f32(rdram, f + first + 4 * i, (b - a) * k + a);
        }
}

// The secondary aim point (frame + 0xA0): the control's fixed point, 0, the blended focus with
// two targets, else the focus moved by the aim offset in the target's axes.
TARVO_FUNC(func_800598C8) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t offset = frame.addr(0x20), copy = frame.addr(0x2C);
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings), c = load_u32(rdram, f + fr::kControl);
    const std::uint32_t aim = f + fr::kAim;
    if (flags_b(rdram, s) & kFixedAimBit) return copy_words(rdram, aim, c + ct::kFixedAim, 12);
    const std::uint32_t t = load_u32(rdram, s + st::kTarget);
    if (t == 0) return store_vec(rdram, aim, {0.0f, 0.0f, 0.0f});
    if (load_u32(rdram, s + st::kTarget2) != 0) return copy_words(rdram, aim, f + fr::kFocus, 12);
    std::uint32_t k = 0;
    const std::uint32_t part = part_of(rdram, ctx, s, t, k);
    copy_words(rdram, copy, s + st::kAimOffset, 12);
    const Vec3 o = in_axes(rdram, ctx, offset, part, copy);
    store_vec(rdram, aim, add(load_vec(rdram, f + fr::kFocus), o));
}

// The unit direction from the focus towards the camera into a1 and the frame's up vector: the
// control's fixed view, the line between the two targets' focus points, or the first target's
// second axis.
TARVO_FUNC(func_80059260) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t zero = frame.addr(0x20);
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings), c = load_u32(rdram, f + fr::kControl);
    const Vec3 z_up = {0.0f, 0.0f, fbits(0x3F800000u)};
    if (load_u8(rdram, kFixedView) != 0) {
        store_vec(rdram, zero, {0.0f, 0.0f, 0.0f});
        if (callv(rdram, ctx, func_800473E4, {c + ct::kFixedDir, zero, 0x38D1B717u}) != 0) {
            const Vec3 down = {0.0f, fbits(0xBF800000u), 0.0f};
            store_vec(rdram, c + ct::kFixedDir, down);
            store_vec(rdram, out, down);
        } else {
            const Vec3 d = load_vec(rdram, c + ct::kFixedDir);
            const float l = length(rdram, ctx, d);
            if (l != 0.0f) store_vec(rdram, out, scale(d, fbits(0x3F800000u) / l));
        }
        store_vec(rdram, zero, {0.0f, 0.0f, 0.0f});
        if (callv(rdram, ctx, func_800473E4, {c + ct::kFixedUp, zero, 0x38D1B717u}) != 0) {
            store_vec(rdram, c + ct::kFixedUp, z_up);
        } else {
            const Vec3 u = load_vec(rdram, c + ct::kFixedUp);
            const float l = length(rdram, ctx, u);
            if (l != 0.0f) store_vec(rdram, f + fr::kUp, scale(u, fbits(0x3F800000u) / l));
        }
        return;
    }
    if (load_u32(rdram, s + st::kTarget2) != 0) {
        store_vec(rdram, out, normalised(rdram, ctx, sub(load_vec(rdram, f + fr::kFocus2), load_vec(rdram, f + fr::kFocus))));
        store_vec(rdram, f + fr::kUp, z_up);
        return;
    }
    callv(rdram, ctx, func_800476C8, {f, out, f + fr::kUp});
    store_vec(rdram, out, tarvoed::xform::negate(load_vec(rdram, out)));
    store_vec(rdram, f + fr::kUp, z_up);
}

// A new pitch centre for the current settings from the slope under the first target, seen from
// the position a1. v0 = 1 when it changed.
TARVO_FUNC(func_8005A078) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0), p = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t n = frame.addr(0x20), d = frame.addr(0x2C), h = frame.addr(0x38), up = frame.addr(0x44);
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings), c = load_u32(rdram, f + fr::kControl);
    const std::uint32_t found = callv(rdram, ctx, func_80046F8C, {load_u32(rdram, s + st::kTarget), n});
    if (found == 0) return set_ret(ctx, 0);
    callv(rdram, ctx, func_80059260, {f, d});
    callv(rdram, ctx, func_80047060, {h, d, n});
    const Vec3 hv = normalised(rdram, ctx, load_vec(rdram, h));
    store_vec(rdram, h, hv);
    store_vec(rdram, up, {0.0f, 0.0f, fbits(0x3F800000u)});
    callv(rdram, ctx, func_8004711C, {up, h, 0});
    const float t = ret_f32(ctx) - fbits(0x3FC90FDBu);
    const Vec3 e = normalised(rdram, ctx, sub(load_vec(rdram, f + fr::kFocus), load_vec(rdram, p)));
    const float pv = ((e.y * hv.y + e.x * hv.x) + e.z * hv.z) * t;
    const std::uint32_t src = pending_in_force(rdram, c) ? load_u32(rdram, f + fr::kPending) : s;
    const float cv = load_f32(rdram, src + st::kPitchCentre);
    if (pv * cv < 0.0f) {
        store_f32(rdram, s + st::kPitchCentre, pv + cv);
        return set_ret(ctx, 1);
    }
    if (abs_s(pv) >= abs_s(cv)) {
        store_f32(rdram, s + st::kPitchCentre, (pv - cv) + cv);
        return set_ret(ctx, 1);
    }
    set_ret(ctx, 0);
}

// The angle at a1 limited to the range centre +- half-range (sp+0x10, sp+0x14) and moved
// towards it by at most one yaw step: the stepped angle to a2, the signed rest to a3, the range
// target back into a1. A half-range of pi or more passes the angle. a0 is not read.
TARVO_FUNC(func_80059A5C) {
    using namespace cam;
    // argcheck: unused a0
    const std::uint32_t a_at = arg_u32(ctx, 1), x_at = arg_u32(ctx, 2), y_at = arg_u32(ctx, 3);
    const float c = arg_f32(rdram, ctx, 4), w = arg_f32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x28);
    const float a = load_f32(rdram, a_at);
    if (w >= kPi()) return store_f32(rdram, x_at, a);
    float t = c;
    if (w > 0.0f) {
        const float w2 = w + fbits(0x38D1B717u);
        float lo = c - w2, hi = c + w2;
        if (lo < 0.0f) lo = lo + kTwoPi();
        if (hi > kTwoPi()) hi = hi - kTwoPi();
        const bool inside = hi > lo ? (lo <= a && a <= hi) : (a <= hi || a >= lo);
        if (inside) t = a;
        else t = wrap_signed(rdram, ctx, a - c) > 0.0f ? hi : lo;
    }
    const float d = wrap_signed(rdram, ctx, t - a);
    store_f32(rdram, y_at, d);
    const float step = load_f32(rdram, kYawStepSize);
    if (abs_s(d) < step) store_f32(rdram, x_at, t);
    else store_f32(rdram, x_at, wrap_positive(rdram, ctx, a + (d > 0.0f ? step : neg_s(step))));
    store_f32(rdram, a_at, t);
}

// Measures the yaw and pitch of the offset O (a2) around the direction D (a1) into a3 and
// sp+0x10 and limits both to their ranges and steps; frame + 0x74 tells whether the yaw was
// limited.
TARVO_FUNC(func_80059C88) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0), d = arg_u32(ctx, 1), o = arg_u32(ctx, 2), yaw = arg_u32(ctx, 3),
                        pitch = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t rest = frame.addr(0x20);
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings), c = load_u32(rdram, f + fr::kControl);
    frame.set_arg(rdram, 4, pitch);
    frame.set_arg(rdram, 5, f + fr::kUp);
    callv(rdram, ctx, func_80047550, {s, d, o, yaw});
    std::uint32_t yaw_range = 0, pitch_range = 0;
    if ((load_u8(rdram, c + ct::kFlags75) & 0x04) == 0 && (flags_b(rdram, s) & kReAim) == 0) {
        yaw_range = load_u32(rdram, s + st::kYawRange);
        pitch_range = load_u32(rdram, s + st::kPitchRange);
    }
    store_u8(rdram, f + fr::kYawLimited, 0);
    frame.set_arg(rdram, 4, load_u32(rdram, s + st::kYawCentre));
    frame.set_arg(rdram, 5, yaw_range);
    callv(rdram, ctx, func_80059A5C, {f, yaw, f + fr::kYawStep, f + fr::kYawRest});
    if (!(load_f32(rdram, yaw) == load_f32(rdram, f + fr::kYawStep))) store_u8(rdram, f + fr::kYawLimited, 1);
    const std::uint32_t centre_src = load_u32(rdram, c + ct::kMode) == 1 ? load_u32(rdram, f + fr::kBase) : s;
    frame.set_arg(rdram, 4, load_u32(rdram, centre_src + st::kPitchCentre));
    frame.set_arg(rdram, 5, pitch_range);
    callv(rdram, ctx, func_80059A5C, {f, pitch, rest, rest});
}

// Turns the direction a0 by the yaw a1 about the up vector a3, then by the pitch a2 about
// D x U (both angles as float bits).
TARVO_FUNC(func_80059DA4) {
    using namespace cam;
    const std::uint32_t d = arg_u32(ctx, 0), yaw = arg_u32(ctx, 1), pitch = arg_u32(ctx, 2), u = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t rot = frame.addr(0x20);
    store_u32(rdram, rot, yaw);
    copy_words(rdram, rot + 4, u, 12);
    callv(rdram, ctx, func_80068730, {rot, d, d});
    const Vec3 dv = load_vec(rdram, d), uv = load_vec(rdram, u);
    const Vec3 w = {dv.y * uv.z - dv.z * uv.y, dv.z * uv.x - dv.x * uv.z, dv.x * uv.y - dv.y * uv.x};
    store_u32(rdram, rot, pitch);
    store_vec(rdram, rot + 4, normalised(rdram, ctx, w));
    callv(rdram, ctx, func_80068730, {rot, d, d});
}

// Clamps the z of the position a1 between the current settings' lowest and highest camera
// heights (control a0); the lower test uses the z read before the upper clamp.
TARVO_FUNC(func_8005A330) {
    using namespace cam;
    const std::uint32_t s = load_u32(rdram, arg_u32(ctx, 0) + ct::kCurrent), z_at = arg_u32(ctx, 1) + 8;
    const float z = load_f32(rdram, z_at);
    if (z > load_f32(rdram, s + st::kHighZ)) store_f32(rdram, z_at, load_f32(rdram, s + st::kHighZ));
    if (z < load_f32(rdram, s + st::kLowZ)) store_f32(rdram, z_at, load_f32(rdram, s + st::kLowZ));
}

// The wanted camera position (frame + 0x2C) and the move to it (frame + 0xAC): an orbit of the
// focus at limited yaw, pitch and distance; the current position without a target; the fixed
// position with settings flag 0x2000.
// Without targets and without a fixed view the direction routine is not called: it would read
// the transform of a missing target and its direction is not used here.
TARVO_FUNC(func_8005A374) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x60);
    const std::uint32_t o = frame.addr(0x20), d = frame.addr(0x2C), yaw = frame.addr(0x38), pitch = frame.addr(0x3C);
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings), c = load_u32(rdram, f + fr::kControl);
    const std::uint32_t fb = flags_b(rdram, s);
    if ((fb & kFixedPosBit) == 0 && load_u32(rdram, s + st::kTarget) != 0) {
        Vec3 ov = sub(load_vec(rdram, f + fr::kPos), load_vec(rdram, f + fr::kFocus));
        if (ov.x == load_f32(rdram, f + fr::kUp) && ov.y == load_f32(rdram, f + fr::kUp + 4))
            ov.x = static_cast<float>(static_cast<double>(ov.x) + load_f64(rdram, kOrbitNudge));
        store_vec(rdram, o, ov);
        callv(rdram, ctx, func_80059260, {f, d});
        frame.set_arg(rdram, 4, pitch);
        callv(rdram, ctx, func_80059C88, {f, d, o, yaw});
        callv(rdram, ctx, func_80059DA4, {d, load_u32(rdram, yaw), load_u32(rdram, pitch), f + fr::kUp});
        const float r2 = (ov.y * ov.y + ov.x * ov.x) + ov.z * ov.z;
        const float m = load_f32(rdram, s + st::kMinDist), mx = load_f32(rdram, s + st::kMaxDist);
        float dist;
        if (m * m > r2) dist = m;
        else if (r2 > mx * mx) dist = mx;
        else dist = tarvoed::script::game_sqrt(rdram, ctx, r2);
        if (dist <= fbits(0x3C23D70Au)) dist = fbits(0x3C23D70Au);
        const Vec3 dv = load_vec(rdram, d), focus = load_vec(rdram, f + fr::kFocus);
        store_vec(rdram, f + fr::kWanted, {dv.x * dist + focus.x, dv.y * dist + focus.y, dv.z * dist + focus.z});
        callv(rdram, ctx, func_8005A330, {c, f + fr::kWanted});
        store_vec(rdram, f + fr::kMove, sub(load_vec(rdram, f + fr::kWanted), load_vec(rdram, f + fr::kPos)));
        return;
    }
    if (load_u8(rdram, kFixedView) != 0) {
        const Vec3 u = load_vec(rdram, c + ct::kFixedUp);
        const float l = length(rdram, ctx, u);
        if (l != 0.0f) store_vec(rdram, f + fr::kUp, scale(u, fbits(0x3F800000u) / l));
    } else {
        store_vec(rdram, f + fr::kUp, {0.0f, 0.0f, fbits(0x3F800000u)});
    }
    if (fb & kFixedPosBit) {
        store_u8(rdram, kTiltOff, 1);
        copy_words(rdram, f + fr::kWanted, c + ct::kFixedPos, 12);
        store_vec(rdram, f + fr::kMove, sub(load_vec(rdram, f + fr::kWanted), load_vec(rdram, f + fr::kPos)));
        return;
    }
    if (load_u8(rdram, kFixedView) != 0 || load_u32(rdram, s + st::kTarget2) != 0) callv(rdram, ctx, func_80059260, {f, d});
    copy_words(rdram, f + fr::kWanted, f + fr::kPos, 12);
    store_vec(rdram, f + fr::kMove, {0.0f, 0.0f, 0.0f});
}

// Placement, then the pitch tilt and a second placement when the tilt changed.
TARVO_FUNC(func_8005A7A8) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8005A374, {f});
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings), c = load_u32(rdram, f + fr::kControl);
    if ((load_u8(rdram, c + ct::kFlags74) & 0x02) != 0 || load_u32(rdram, s + st::kTarget) == 0 || load_u8(rdram, kTiltOff) != 0) return;
    if ((callv(rdram, ctx, func_8005A078, {f, f + fr::kWanted}) & 0xFF) != 0) callv(rdram, ctx, func_8005A374, {f});
}

// The probe position (frame + 0x38): the placement of a copy of the frame whose settings (a
// scratch copy) ask to re-aim at the yaw and pitch centres.
TARVO_FUNC(func_80059F04) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0xF0);
    const std::uint32_t l = frame.addr(0x18);
    copy_words(rdram, l, f, fr::kSize);
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings), c = load_u32(rdram, f + fr::kControl);
    if (!pending_in_force(rdram, c)) {
        copy_words(rdram, kProbeSettings, s, st::kSize);
    } else {
        copy_words(rdram, kProbeSettings, load_u32(rdram, f + fr::kPending), st::kSize);
        copy_words(rdram, kProbeSettings + st::kMinDist, s + st::kMinDist, 8);
    }
    store_u32(rdram, l + fr::kSettings, kProbeSettings);
    set_flags_b(rdram, kProbeSettings, flags_b(rdram, kProbeSettings) | kReAim);
    callv(rdram, ctx, func_8005A7A8, {l});
    copy_words(rdram, f + fr::kProbe, l + fr::kWanted, 12);
}

// The three step values of the follow (frame + 0xC4, + 0xC8, + 0xCC): fixed ones from the
// settings, or values that grow with the wanted move, the turn of the view, the target's speed
// and the slope under it, each scaled and capped by tuning values.
TARVO_FUNC(func_8005A81C) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x70);
    const std::uint32_t vel = frame.addr(0x20), a = frame.addr(0x2C), b = frame.addr(0x38), slope = frame.addr(0x44);
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings);
    const std::uint32_t fa = load_u16(rdram, s + st::kFlagsA), fb = flags_b(rdram, s);
    if (fa & 0x80) {
        copy_words(rdram, f + fr::kStep1, s + st::kFixed1, 4);
        copy_words(rdram, f + fr::kStep2, s + st::kFixed2, 4);
        copy_words(rdram, f + fr::kStep3, s + st::kFixed3, 4);
        return;
    }
    callv(rdram, ctx, func_80046E3C, {f, vel});
    const float v = length(rdram, ctx, load_vec(rdram, vel));
    const std::uint32_t target = load_u32(rdram, s + st::kTarget);
    auto tune = [&](std::uint32_t at) { return load_f32(rdram, at); };
    if ((fb & kFixedPosBit) != 0 || target == 0) {
        copy_words(rdram, f + fr::kStep1, s + st::kFixed1, 4);
        copy_words(rdram, f + fr::kStep2, s + st::kFixed2, 4);
    } else {
        float u = 0.0f;
        if ((fa & 0x01) == 0) {
            u = tune(0x800EB8A4u) * length(rdram, ctx, sub(load_vec(rdram, f + fr::kWanted), load_vec(rdram, f + fr::kPos)));
            if (u > tune(0x800EB8A8u)) u = tune(0x800EB8A8u);
            if (v * tune(0x800EB8ACu) > u) u = v * tune(0x800EB8ACu);
        }
        store_f32(rdram, f + fr::kStep1, u);
        float g = u;
        if ((fa & 0x04) == 0) {
            const Vec3 focus = load_vec(rdram, f + fr::kFocus);
            const Vec3 av = normalised(rdram, ctx, sub(focus, load_vec(rdram, f + fr::kPos)));
            store_vec(rdram, a, av);
            store_vec(rdram, b, normalised(rdram, ctx, sub(focus, load_vec(rdram, f + fr::kWanted))));
            float e = 0.0f;
            if (!is_zero(av)) {
                callv(rdram, ctx, func_8004711C, {a, b, 0});
                e = ret_f32(ctx);
            }
            g = tune(0x800EB8B0u) * e;
            if (g > tune(0x800EB8B4u)) g = tune(0x800EB8B4u);
            callv(rdram, ctx, func_80046F0C, {target, slope});
            const float sl = load_f32(rdram, slope);
            if (sl * tune(0x800EB8B8u) > g) g = sl;
            const float r = load_f32(rdram, s + st::kMinDist) - length(rdram, ctx, sub(focus, load_vec(rdram, f + fr::kPos)));
            if (r > fbits(0x3F800000u)) g = g / r;
            else if (r < fbits(0xBF800000u)) g = g * abs_s(r);
        }
        store_f32(rdram, f + fr::kStep2, g);
    }
    if (target == 0) return copy_words(rdram, f + fr::kStep3, s + st::kFixed3, 4);
    Vec3 d = {0.0f, 0.0f, 0.0f};
    if ((fa & 0x10) == 0) {
        const std::uint32_t info = load_u32(rdram, load_u32(rdram, f + fr::kObject) + tarvoed::script::kObjInfo);
        const std::uint32_t pose = callv(rdram, ctx, func_80031CA4, {load_u32(rdram, info + 0x08)});
        d = sub(load_vec(rdram, f + fr::kAim), load_vec(rdram, pose + 0x10));
    }
    float w = tune(0x800EB8BCu) * length(rdram, ctx, d);
    if (w > tune(0x800EB8C0u)) w = tune(0x800EB8C0u);
    if (v * tune(0x800EB8C4u) > w) w = v * tune(0x800EB8C4u);
    store_f32(rdram, f + fr::kStep3, w);
    const Vec3 n = load_vec(rdram, load_u32(rdram, f + fr::kState) + 0x130);
    if (!is_zero(d) && !is_zero(n) && ((n.y * d.y + n.x * d.x) + n.z * d.z) < fbits(0xBF666666u)) {
        store_u32(rdram, s + st::kTurnB, 0x42200000u);
        store_u32(rdram, s + st::kTurnA, 0x42200000u);
    }
}

// Places the camera at the held position, slid towards the focus by the part of the wanted move
// along that line, and adopts it into the base settings.
TARVO_FUNC(func_8005B03C) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t np = frame.addr(0x20);
    const std::uint32_t c = load_u32(rdram, f + fr::kControl);
    const Vec3 h = load_vec(rdram, c + ct::kHeld);
    Vec3 n = h;
    if (load_u8(rdram, f + fr::kFar) != 0 && (load_u16(rdram, kOptions) & 0x08) == 0) {
        const Vec3 m = sub(load_vec(rdram, f + fr::kWanted), h);
        Vec3 to_focus = sub(load_vec(rdram, f + fr::kFocus), h);
        if (!is_zero(m) && !is_zero(to_focus)) {
            to_focus = normalised(rdram, ctx, to_focus);
            n = add(h, scale(to_focus, (m.y * to_focus.y + m.x * to_focus.x) + m.z * to_focus.z));
        }
    }
    store_vec(rdram, f + fr::kMove, sub(n, load_vec(rdram, f + fr::kPos)));
    store_vec(rdram, f + fr::kWanted, n);
    store_vec(rdram, np, n);
    callv(rdram, ctx, func_80049FF0, {f, np});
    copy_words(rdram, c + ct::kHeld, f + fr::kWanted, 12);
}

// A trial placement with the yaw centre a1 (float bits) on a copy of the settings; accepted
// (v0 = 1, the wanted position and move copied into the frame) when the path test lets it
// through and, with the closer check on, it is not nearer to the reference point.
TARVO_FUNC(func_8005B318) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0), yaw = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x170);
    const std::uint32_t t = frame.addr(0x18), f2 = frame.addr(0x98);
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings), c = load_u32(rdram, f + fr::kControl);
    copy_words(rdram, t, s, st::kSize);
    store_u32(rdram, t + st::kYawCentre, yaw);
    callv(rdram, ctx, func_800477CC, {load_u32(rdram, f + fr::kObject), f2});
    store_u32(rdram, f2 + fr::kSettings, t);
    callv(rdram, ctx, func_80059798, {f2});
    callv(rdram, ctx, func_8005A7A8, {f2});
    if (load_u8(rdram, kCloserCheck) != 0) {
        const Vec3 ref = load_vec(rdram, c + ct::kRef);
        const float d1 = length(rdram, ctx, sub(ref, load_vec(rdram, f + fr::kPos)));
        const float d2 = length(rdram, ctx, sub(ref, load_vec(rdram, f2 + fr::kWanted)));
        if (d2 < d1) return set_ret(ctx, 0);
    }
    std::uint32_t mode = 0;
    if ((load_u8(rdram, c + ct::kFlags75) & 0x04) != 0 && load_u32(rdram, c + ct::kMode) == 1)
        mode = (flags_b(rdram, s) & kPathMode) ? 2 : 3;
    if ((callv(rdram, ctx, func_800488A8, {f2, f2 + fr::kWanted, mode}) & 0xFF) != 0) return set_ret(ctx, 0);
    copy_words(rdram, f + fr::kWanted, f2 + fr::kWanted, 12);
    copy_words(rdram, f + fr::kMove, f2 + fr::kMove, 12);
    set_ret(ctx, 1);
}

// f0 = the stepped yaw moved two yaw steps against the sign of the yaw rest, wrapped.
TARVO_FUNC(func_8005B560) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    float d = load_f32(rdram, kYawStepSize) * 2.0f;
    if (load_f32(rdram, f + fr::kYawRest) > 0.0f) d = neg_s(d);
    set_ret_f32(ctx, wrap_positive(rdram, ctx, load_f32(rdram, f + fr::kYawStep) + d));
}

// One step of the obstruction yaw search (state at control + 0x76). f0 is left as the last
// routine called leaves it; the caller does not use it.
TARVO_FUNC(func_8005B5BC) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t c = load_u32(rdram, f + fr::kControl), state = load_u32(rdram, f + fr::kState);
    const std::uint32_t search = c + ct::kSearch;
    auto set_state = [&](std::int32_t v) { store_u8(rdram, search, static_cast<std::uint8_t>(v)); };
    std::int32_t phase = load_s8(rdram, search);
    if (phase == -2) return;
    if ((load_u8(rdram, state + 0x168) & 0x01) != 0 && (load_u16(rdram, kOptions) & 0x01) == 0) return set_state(-2);
    const float r = load_f32(rdram, f + fr::kYawRest), step = load_f32(rdram, kYawStepSize);
    const float limit = kPi() - step;
    if (r * load_f32(rdram, c + ct::kYawMemo) < 0.0f && abs_s(r) < limit) phase = 0, set_state(0);
    if (phase == 0) store_f32(rdram, c + ct::kYawMemo, r);
    float y = load_f32(rdram, f + fr::kYawStep);
    if ((phase == -1 && r > 0.0f) || (phase == 1 && r < 0.0f)) {
        callv(rdram, ctx, func_8005B560, {f});
        y = ret_f32(ctx);
    }
    if ((callv(rdram, ctx, func_8005B318, {f, ubits(y)}) & 0xFF) != 0) {
        if (phase == 0) set_state(r > 0.0f ? 1 : -1);
        return;
    }
    if (phase == 0 && abs_s(r) >= limit) {
        callv(rdram, ctx, func_8005B560, {f});
        const float y2 = ret_f32(ctx);
        if ((callv(rdram, ctx, func_8005B318, {f, ubits(y2)}) & 0xFF) != 0) return set_state(r > 0.0f ? -1 : 1);
    }
    set_state(-2);
}

// Returns at once (a0 = frame, a1 = frame + 0x2C).
TARVO_FUNC(func_8005B838) {}

// Hold or search: the held position while the control holds it, else one yaw search step when
// the yaw had to be limited.
TARVO_FUNC(func_8005B840) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings), c = load_u32(rdram, f + fr::kControl);
    if ((load_u8(rdram, c + ct::kFlags74) & 0x02) != 0 || (flags_b(rdram, s) & kFixedPosBit) != 0 || load_u32(rdram, s + st::kTarget) == 0)
        return;
    if ((callv(rdram, ctx, func_8004A120, {f, f + fr::kWanted}) & 0xFF) != 0) clear_u8(rdram, c + ct::kFlags75, 0x08);
    if ((load_u8(rdram, c + ct::kFlags75) & 0x08) != 0) {
        callv(rdram, ctx, func_8005B03C, {f});
        return;
    }
    if (load_u8(rdram, f + fr::kYawLimited) != 0 && (flags_b(rdram, s) & kNoSearch) == 0)
        callv(rdram, ctx, func_8005B5BC, {f});
    else
        store_u8(rdram, c + ct::kSearch, 0);
    if (load_u32(rdram, c + ct::kMode) == 1) callv(rdram, ctx, func_8005B838, {f, f + fr::kWanted});
}

// v0 = the camera stage record of the first target of the current settings.
TARVO_FUNC(func_8005B930) {
    using namespace cam;
    const std::uint32_t s = load_u32(rdram, arg_u32(ctx, 0) + fr::kSettings);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80047008, {load_u32(rdram, s + st::kTarget)});
}

// One camera update pass over the frame a0: still time, reset request, one or more cycles of
// focus, probe and orbit placement with the pitch tilt, then the mode handlers, the hold and
// yaw search and the step values.
// The mode selection of the game is a jump table over modes 0 to 5; the cases are written out.
TARVO_FUNC(func_8005B950) {
    using namespace cam;
    const std::uint32_t f = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x40);
    const std::uint32_t move = frame.addr(0x20);
    const std::uint32_t c = load_u32(rdram, f + fr::kControl);
    auto arrived = [&] { return callv(rdram, ctx, func_800473E4, {f + fr::kPos, f + fr::kWanted, load_u32(rdram, kArrival)}) != 0; };
    for (;;) {
        const std::uint32_t s = load_u32(rdram, f + fr::kSettings);
        store_u8(rdram, kCycleFlag, 1);
        callv(rdram, ctx, func_8005B930, {f});
        // Still time.
        copy_words(rdram, move, load_u32(rdram, f + fr::kState) + 0xF8, 12);
        const float m = length(rdram, ctx, load_vec(rdram, move));
        if (m < load_f32(rdram, kStillThreshold)) {
            or_u8(rdram, c + ct::kFlags74, 0x04);
            const float lim = cvt_s_w(load_s16(rdram, kStillLimit)) * 1000.0f * load_f32(rdram, kStepLength);
            if (lim > load_f32(rdram, c + ct::kStill))
                store_f32(rdram, c + ct::kStill, load_f32(rdram, c + ct::kStill) + static_cast<float>(load_u32(rdram, kElapsed)));
        } else {
            store_f32(rdram, c + ct::kStill, 0.0f);
        }
        // Reset request.
        if (load_u8(rdram, kResetRequest) != 0) {
            callv(rdram, ctx, func_8002FE1C, {c});
            copy_words(rdram, load_u32(rdram, c + ct::kCurrent), load_u32(rdram, c + ct::kBase), st::kSize);
            store_u32(rdram, s + st::kMinDist, 0x40000000u);
            store_u32(rdram, s + st::kMaxDist, 0x40000000u);
            for (const std::uint32_t off : {st::kYawCentre, st::kYawRange, st::kPitchCentre, st::kPitchRange}) store_f32(rdram, s + off, 0.0f);
            store_u16(rdram, s + st::kFlagsA, 0x0055);
            set_flags_b(rdram, s, 0x000A);
            store_u8(rdram, c + ct::kFlags75, 0);
            store_u8(rdram, c + ct::kFlags74, 0);
            store_u32(rdram, c + ct::kMode, 4);
        }
        if (load_u32(rdram, s + st::kTarget) != 0 && load_u32(rdram, s + st::kTarget2) != 0) {
            clear_u8(rdram, c + ct::kFlags75, 0x08);
            set_flags_b(rdram, s, flags_b(rdram, s) | kPathMode);
            store_u32(rdram, c + ct::kMode, 5);
        }
        store_u8(rdram, kFixedView, static_cast<std::uint8_t>((flags_b(rdram, s) >> 14) & 1));
        store_u8(rdram, kTiltOff, static_cast<std::uint8_t>((flags_b(rdram, s) >> 5) & 1));
        for (const TranslatedFunc step : {func_80059798, func_800598C8, func_80059F04, func_8005A374}) callv(rdram, ctx, step, {f});
        // Tilt.
        if ((load_u8(rdram, c + ct::kFlags74) & 0x02) == 0 && load_u32(rdram, s + st::kTarget) != 0 && load_u8(rdram, kTiltOff) == 0 &&
            (load_u8(rdram, c + ct::kFlags75) & 0x08) == 0 && (flags_b(rdram, s) & kFixedPosBit) == 0) {
            if ((callv(rdram, ctx, func_8005A078, {f, f + fr::kWanted}) & 0xFF) != 0) callv(rdram, ctx, func_8005A374, {f});
        }
        // Re-aim release.
        if ((load_u8(rdram, c + ct::kFlags75) & 0x04) != 0 || (flags_b(rdram, s) & kReAim) != 0) {
            if ((flags_b(rdram, s) & 0x3000) != 0 || (load_u8(rdram, c + ct::kFlags74) & 0x02) != 0 || arrived()) {
                const std::uint32_t base = load_u32(rdram, f + fr::kBase);
                set_flags_b(rdram, base, flags_b(rdram, base) & ~kReAim);
                set_flags_b(rdram, s, flags_b(rdram, s) & ~kReAim);
                clear_u8(rdram, c + ct::kFlags75, 0x04);
                store_u8(rdram, c + ct::kSearch, 0);
            }
        }
        // Another cycle.
        if (!((load_u16(rdram, kOptions) & 0x10) != 0 && load_u32(rdram, c + ct::kMode) == 1 && load_u8(rdram, f + fr::kFar) != 0 && arrived()))
            break;
        if (pending_in_force(rdram, c)) callv(rdram, ctx, func_80030430, {c});
        clear_u8(rdram, c + ct::kFlags75, 0x08);
        clear_u8(rdram, c + ct::kFlags74, 0x01);
        store_u32(rdram, c + ct::kMode, 0);
    }
    if (load_u32(rdram, c + ct::kMode) < 2)
        for (const TranslatedFunc step : {func_800499CC, func_8004984C, func_80049E44}) callv(rdram, ctx, step, {f});
    switch (load_u32(rdram, c + ct::kMode)) {
        case 0: callv(rdram, ctx, func_8005B840, {f}); break;
        case 1:
            callv(rdram, ctx, func_8004A314, {f});
            callv(rdram, ctx, func_8005B840, {f});
            break;
        case 2: callv(rdram, ctx, func_800497C8, {f}); break;
        case 4:
        case 5: store_u32(rdram, c + ct::kMode, 0); break;
        default: break;
    }
    callv(rdram, ctx, func_8005A81C, {f});
    const std::uint32_t s = load_u32(rdram, f + fr::kSettings);
    if ((flags_b(rdram, s) & 0x3000) != 0 || (load_u8(rdram, c + ct::kFlags74) & 0x02) != 0 || load_u32(rdram, c + ct::kMode) == 0) {
        for (std::uint32_t off = ct::kRef; off < ct::kRef + 24; off += 4) store_f32(rdram, c + off, 0.0f);
        store_f32(rdram, c + ct::kTimer64, 0.0f);
        store_f32(rdram, c + ct::kTimer6C, 0.0f);
        clear_u8(rdram, c + ct::kFlags75, 0x08);
    }
    store_u8(rdram, kCloserCheck, 0);
}

// f0 = the word at one of four addresses of the control a0: a1 for selector -1 (sp+0x14), for
// 1 a3 when control + 0x74 bit 0x01 is set else a2, for any other selector sp+0x10 when the
// pending settings are in force else a2.
TARVO_FUNC(func_8005BED0) {
    using namespace cam;
    const std::uint32_t c = arg_u32(ctx, 0), d = arg_u32(ctx, 1), p = arg_u32(ctx, 2), q = arg_u32(ctx, 3), r = arg_u32(rdram, ctx, 4);
    const std::int32_t k = static_cast<std::int32_t>(arg_u32(rdram, ctx, 5));
    std::uint32_t at = p;
    if (k == -1) at = d;
    else if (k == 1) at = (load_u8(rdram, c + ct::kFlags74) & 0x01) ? q : p;
    else if (pending_in_force(rdram, c)) at = r;
    set_ret_f32(ctx, load_f32(rdram, at));
}

// Function 89: the value +0x5C of one of the four camera settings of the target's camera
// control, chosen by the selector operand; a float result. Another id answers 0.0 (the game
// would read through address 0 there).
TARVO_FUNC(func_8005BF30) {
    using namespace cam;
    using namespace tarvoed::script;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t slot = frame.addr(0x20);
    const std::uint32_t id = command_id(rdram, ops);
    store_u32(rdram, slot, owner);
    const std::uint32_t flag = callv(rdram, ctx, func_8004A4C0, {id});
    callv(rdram, ctx, func_80050C18, {flag & 0xFF, owner, slot});
    const std::uint32_t c = load_u32(rdram, load_u32(rdram, load_u32(rdram, slot) + kObjInfo) + 0x10);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, result);
    const std::uint32_t k = load_u32(rdram, result + kValueX);
    float value = 0.0f;
    if (id == 89) {
        frame.set_arg(rdram, 4, load_u32(rdram, c + ct::kPending) + st::kValue5C);
        frame.set_arg(rdram, 5, k);
        callv(rdram, ctx, func_8005BED0, {c, load_u32(rdram, c + ct::kDefaults) + st::kValue5C, load_u32(rdram, c + ct::kBase) + st::kValue5C,
                                         load_u32(rdram, c + ct::kCurrent) + st::kValue5C});
        value = ret_f32(ctx);
    }
    put_f32(rdram, ctx, result, value);
    set_ret(ctx, next);
}

// ---------------------------------------------------------------------------------------
// Object state and relation conditions (first part): a record's signed state, two objects
// and a collision volume, the bits of the target's contact state.

namespace {
namespace objcond {
using namespace tarvoed::script;
}  // namespace objcond
}  // namespace

// Conditions 15 (state > 0), 16 (state = 1) and 17 (state < 0) of a record operand.
TARVO_FUNC(func_8005C414) {
    using namespace objcond;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t id = command_id(rdram, ops);
    const std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t r = load_u32(rdram, local + kValueX);
    TranslatedFunc test = id == 15 ? func_80078350 : id == 16 ? func_80078340 : id == 17 ? func_8007836C : nullptr;
    // A null record has no state to test.
    store_u32(rdram, result, test != nullptr && r != 0 ? callv(rdram, ctx, test, {r}) & 0xFFu : 0u);
    set_ret(ctx, next);
}

// Conditions 10 (object 2 lies in a collision volume of object 1) and 9 (in volume n of it).
TARVO_FUNC(func_8005C4D0) {
    using namespace objcond;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t local = frame.addr(0x18);
    const std::uint32_t id = command_id(rdram, ops);
    std::uint32_t next = eval(rdram, ctx, owner, ops, local);
    const std::uint32_t g1 = object_of(rdram, ctx, load_u32(rdram, local + kValueX));
    next = eval(rdram, ctx, owner, next, local);
    const std::uint32_t w2 = load_u32(rdram, local + kValueX);
    std::uint32_t r = 0;
    if (id == 10) {
        const std::uint32_t g2 = object_of(rdram, ctx, w2);
        if (g1 != 0 && g2 != 0) r = callv(rdram, ctx, func_8002DC24, {g1, g2}) & 0xFFu;
    } else if (id == 9) {
        next = eval(rdram, ctx, owner, next, local);
        const std::uint32_t g3 = object_of(rdram, ctx, load_u32(rdram, local + kValueX));
        // A missing third object lies in no volume.
        if (g1 != 0 && g3 != 0) r = callv(rdram, ctx, func_8002DBC8, {g1, 0, w2 & 0xFFu, g3}) & 0xFFu;
    }
    store_u32(rdram, result, r);
    set_ret(ctx, next);
}

// Conditions 11 to 14 on the bits of the target's contact state.
TARVO_FUNC(func_8005C5F0) {
    using namespace objcond;
    const std::uint32_t owner = arg_u32(ctx, 0), ops = arg_u32(ctx, 1), result = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t id = command_id(rdram, ops);
    const std::uint32_t t = condition_target(rdram, ctx, owner, id, frame.addr(0x20));
    const std::uint32_t s = t != 0 ? callv(rdram, ctx, func_80045B0C, {t}) : 0u;
    std::uint32_t r = 0;
    if (s != 0) {
        const std::uint32_t b = load_u32(rdram, s + 0x04);
        switch (id) {
        case 11: r = b & 1u; break;
        case 12: r = (b >> 2) & 1u; break;
        case 13: r = b == 0 ? 1u : 0u; break;
        case 14: r = (b >> 4) & 1u; break;
        default: break;
        }
    }
    store_u32(rdram, result, r);
    set_ret(ctx, ops);
}
