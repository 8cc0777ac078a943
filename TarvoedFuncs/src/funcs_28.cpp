// Translated game functions, file 28 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <bit>
#include <cstdint>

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
// Object state and relation conditions (first part): a record's signed state, two objects
// and a collision volume, the bits of the target's contact state.

namespace {
namespace objcond {
using namespace tarvoed::script;
// The condition's target through its entry's target flag.
std::uint32_t target(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t owner, std::uint32_t id, std::uint32_t slot) {
    const std::uint32_t flag = callv(rdram, ctx, func_8004A490, {id});
    store_u32(rdram, slot, 0);
    callv(rdram, ctx, func_80050C18, {flag & 0xFFu, owner, slot});
    return load_u32(rdram, slot);
}
// The game_object of an object value's word; 0 for a null reference or an empty info word.
std::uint32_t object_of_word(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t w) {
    if (w == 0) return 0;
    return callv(rdram, ctx, func_80035F00, {load_u32(rdram, w + kObjInfo)});
}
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
    const std::uint32_t g1 = object_of_word(rdram, ctx, load_u32(rdram, local + kValueX));
    next = eval(rdram, ctx, owner, next, local);
    const std::uint32_t w2 = load_u32(rdram, local + kValueX);
    std::uint32_t r = 0;
    if (id == 10) {
        const std::uint32_t g2 = object_of_word(rdram, ctx, w2);
        if (g1 != 0 && g2 != 0) r = callv(rdram, ctx, func_8002DC24, {g1, g2}) & 0xFFu;
    } else if (id == 9) {
        next = eval(rdram, ctx, owner, next, local);
        const std::uint32_t g3 = object_of_word(rdram, ctx, load_u32(rdram, local + kValueX));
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
    const std::uint32_t t = target(rdram, ctx, owner, id, frame.addr(0x20));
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
