// Translated game functions, file 15 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;
#include "game_anim.hpp"
#include "game_calls.hpp"
#include "game_cart_tables.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Root motion over a span of frames: the average root translation per second and the
// product of the root rotations from a start frame to the current frame.

// Average root translation per second from frame a1 up to (not including) the current frame.
TARVO_FUNC(func_800386B4) {
    using namespace tarvoed::anim;
    using tarvoed::calls::callv;
    const std::uint32_t object = arg_u32(ctx, 0);
    const std::int32_t start = static_cast<std::int16_t>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x28);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t data = clip_data(rdram, state);
    if (data == 0) return set_ret(ctx, 0);
    const std::int32_t current = load_u16(rdram, state + kFrame);
    const std::uint32_t v = kRootVelocity;
    const std::uint32_t first = callv(rdram, ctx, func_8003B154, {data, static_cast<std::uint32_t>(start)});
    for (std::uint32_t i = 0; i < 12; i += 4) store_u32(rdram, v + i, first != 0 ? load_u32(rdram, first + i) : 0u);
    std::int32_t n = 1;
    for (std::int32_t k = start + 1; k < current; ++k) {
        const std::uint32_t rec = callv(rdram, ctx, func_8003B154, {data, static_cast<std::uint32_t>(k)});
        if (rec != 0)
            for (std::uint32_t i = 0; i < 12; i += 4) store_f32(rdram, v + i, load_f32(rdram, v + i) + load_f32(rdram, rec + i));
        ++n;
    }
    const float inv = std::bit_cast<float>(0x3F800000u) / static_cast<float>(n);  // 1.0 / n
    const float fps = static_cast<float>(static_cast<std::int32_t>(load_u8(rdram, state + kFps)));
    for (std::uint32_t i = 0; i < 12; i += 4) store_f32(rdram, v + i, load_f32(rdram, v + i) * inv);
    for (std::uint32_t i = 0; i < 12; i += 4) store_f32(rdram, v + i, load_f32(rdram, v + i) * fps);
    set_ret(ctx, v);
}

// Product of the root rotations of the frames after a1 up to and including the current frame.
TARVO_FUNC(func_8003886C) {
    using namespace tarvoed::anim;
    using tarvoed::calls::callv;
    const std::uint32_t object = arg_u32(ctx, 0);
    const std::int32_t start = static_cast<std::int16_t>(arg_u32(ctx, 1));
    StackFrame frame(ctx, 0x50);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t data = clip_data(rdram, state);
    if (data == 0) return set_ret(ctx, 0);
    const std::int32_t current = load_u16(rdram, state + kFrame);
    const std::uint32_t r = kRootRotation, m = frame.addr(0x18);
    const float one = std::bit_cast<float>(0x3F800000u), zero = std::bit_cast<float>(0u);
    for (std::uint32_t i = 0; i < 3; ++i)
        for (std::uint32_t j = 0; j < 3; ++j) store_f32(rdram, r + 12 * i + 4 * j, i == j ? one : zero);
    bool any = false;
    for (std::int32_t k = start + 1; k <= current; ++k) {
        if (callv(rdram, ctx, func_8003B200, {data, static_cast<std::uint32_t>(k), m}) == 0) continue;
        float out[3][3];
        for (std::uint32_t i = 0; i < 3; ++i)
            for (std::uint32_t c = 0; c < 3; ++c) {
                float sum = load_f32(rdram, m + 12 * i) * load_f32(rdram, r + c * 4);
                sum = sum + load_f32(rdram, m + 12 * i + 4) * load_f32(rdram, r + 12 + c * 4);
                sum = sum + load_f32(rdram, m + 12 * i + 8) * load_f32(rdram, r + 24 + c * 4);
                out[i][c] = sum;
            }
        for (std::uint32_t i = 0; i < 3; ++i)
            for (std::uint32_t c = 0; c < 3; ++c) store_f32(rdram, r + 12 * i + 4 * c, out[i][c]);
        any = true;
    }
    set_ret(ctx, any ? r : 0u);
}

// ---------------------------------------------------------------------------------------
// Animation event tracks: arming a clip's track, firing the entries that the clock passes
// (with a countdown byte per entry), the end of a pass and the end of a track on a change.

namespace {

using tarvoed::calls::callv;

// The current clip's event set, or 0 without a clip.
std::uint32_t event_set(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t state) {
    const std::uint32_t clip = load_u32(rdram, state + tarvoed::anim::kClip);
    return clip == 0 ? 0u : callv(rdram, ctx, func_8002C74C, {clip});
}

// The entry array of an event set for a frame.
std::uint32_t entries_for(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t set, std::uint32_t frame,
                          std::uint32_t state) {
    return callv(rdram, ctx, func_8003A934, {set, frame, state + tarvoed::anim::kLookupTable});
}

// Forward play when the clip's rate byte is above 0.
bool plays_forward(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t state) {
    return static_cast<std::int8_t>(callv(rdram, ctx, func_8002C77C, {load_u32(rdram, state + tarvoed::anim::kClip)})) > 0;
}

// One pass over entry k: a countdown of 0 fires it, 255 never does, any other counts down.
void pass_entry(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t object, std::uint32_t countdowns,
                std::uint32_t entry, std::uint32_t k, std::uint32_t mode) {
    const std::uint8_t c = load_u8(rdram, countdowns + k);
    if (c == 0) callv(rdram, ctx, func_80039370, {entry, mode, object});
    else if (c != tarvoed::anim::kNeverFire) store_u8(rdram, countdowns + k, static_cast<std::uint8_t>(c - 1));
}

std::uint32_t entry_def(const std::uint8_t* rdram, std::uint32_t entry) { return load_u32(rdram, entry + tarvoed::anim::kEntryDef); }

}  // namespace

// Arms the current clip's track from frame a1: the cursor and a fresh countdown per entry.
TARVO_FUNC(func_80038B80) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0), start = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t state = anim_state(rdram, object);
    if (load_u32(rdram, state + kClip) == 0) return;
    const std::uint32_t set = event_set(rdram, ctx, state);
    const std::uint32_t entries = entries_for(rdram, ctx, set, start, state);
    if (entries == 0) return;
    const std::uint32_t count = load_u8(rdram, set + kSetEntryCount);
    store_u32(rdram, state + kCountdowns, callv(rdram, ctx, func_8007E6B8, {count}));
    std::uint32_t cursor = 0;
    if (start != 0) {
        while (cursor < count && load_u16(rdram, entries + kEntrySize * cursor + kEntryFrame) < (start & 0xFFFFu)) ++cursor;
    } else if (!plays_forward(rdram, ctx, state)) {
        cursor = count - 1;
    }
    store_u8(rdram, state + kEventCursor, static_cast<std::uint8_t>(cursor));
    const std::uint32_t countdowns = load_u32(rdram, state + kCountdowns);
    for (std::uint32_t k = 0; k < count; ++k)
        store_u8(rdram, countdowns + k, load_u8(rdram, entry_def(rdram, entries + kEntrySize * k) + kDefCountdown));
}

// Ends the current track on a change to clip a1 (or 0): persistent entries that the next track
// does not hold too are fired with mode 2; the cursor and the countdowns are reset.
TARVO_FUNC(func_80038CC4) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0), next = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t set = event_set(rdram, ctx, state);
    if (set == 0) return;
    const std::uint32_t count = load_u8(rdram, set + kSetEntryCount);
    if (count == 0) return;
    const std::uint32_t at = std::min<std::uint32_t>(load_u16(rdram, state + kFrame), count - 1);
    const std::uint32_t old = entries_for(rdram, ctx, set, at, state);
    // The next track's entries, copied aside: the next lookup reuses the block's records.
    const std::uint32_t kept = frame.addr(0x20);
    std::uint32_t kept_count = 0;
    store_u32(rdram, kept, 0);
    if (next != 0) {
        const std::uint32_t next_set = callv(rdram, ctx, func_8002C74C, {next});
        const std::uint32_t n = next_set == 0 ? 0u : load_u8(rdram, next_set + kSetEntryCount);
        const std::uint32_t next_entries = n == 0 ? 0u : entries_for(rdram, ctx, next_set, 0, state);
        if (next_entries != 0) {
            store_u32(rdram, kept, callv(rdram, ctx, func_8007E6B8, {n * kEntrySize}));
            callv(rdram, ctx, func_8000C12C, {load_u32(rdram, kept), next_entries, n * kEntrySize});
            kept_count = n;
        }
    }
    for (std::uint32_t k = 0; old != 0 && k < count; ++k) {
        const std::uint32_t entry = old + kEntrySize * k;
        if (load_u8(rdram, entry_def(rdram, entry) + kDefCountdown) != kNeverFire) break;
        const std::uint32_t id = load_u32(rdram, entry_def(rdram, entry) + kDefId);
        bool stays = false;
        for (std::uint32_t j = 0; j < kept_count && !stays; ++j)
            stays = load_u32(rdram, entry_def(rdram, load_u32(rdram, kept) + kEntrySize * j) + kDefId) == id;
        if (!stays) callv(rdram, ctx, func_80039370, {entry, 2, object});
    }
    if (load_u32(rdram, kept) != 0) callv(rdram, ctx, func_8007E7A0, {kept});
    store_u8(rdram, state + kEventCursor, 0);
    if (load_u32(rdram, state + kCountdowns) != 0) callv(rdram, ctx, func_8007E7A0, {state + kCountdowns});
}

// Fires the entries that the clock passed since the last call, in playing order.
TARVO_FUNC(func_80038FA4) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t set = event_set(rdram, ctx, state);
    if (set == 0) return;
    const std::uint32_t current = load_u16(rdram, state + kFrame);
    const std::uint32_t entries = entries_for(rdram, ctx, set, current, state);
    const std::uint32_t countdowns = load_u32(rdram, state + kCountdowns);
    if (entries == 0 || countdowns == 0) return;  // no track armed
    const std::uint32_t count = load_u8(rdram, set + kSetEntryCount);
    if (plays_forward(rdram, ctx, state)) {
        for (std::uint32_t k = load_u8(rdram, state + kEventCursor);
             k < count && load_u16(rdram, entries + kEntrySize * k + kEntryFrame) <= current;
             k = load_u8(rdram, state + kEventCursor)) {
            pass_entry(rdram, ctx, object, countdowns, entries + kEntrySize * k, k, 0);
            store_u8(rdram, state + kEventCursor, static_cast<std::uint8_t>(k + 1));
        }
    } else {
        for (std::uint32_t k = load_u8(rdram, state + kEventCursor);
             k != kNeverFire && load_u16(rdram, entries + kEntrySize * k + kEntryFrame) >= current;
             k = load_u8(rdram, state + kEventCursor)) {
            pass_entry(rdram, ctx, object, countdowns, entries + kEntrySize * k, k, 1);
            store_u8(rdram, state + kEventCursor, static_cast<std::uint8_t>(k - 1));
        }
    }
}

// Passes the entries from the cursor to the end of the clip and rewinds the cursor.
TARVO_FUNC(func_8003918C) {
    using namespace tarvoed::anim;
    const std::uint32_t object = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t state = anim_state(rdram, object);
    const std::uint32_t set = event_set(rdram, ctx, state);
    if (set == 0) return;
    const std::uint32_t last = (load_u16(rdram, state + kFrame) - 1u) & 0xFFFFu;
    const std::uint32_t entries = entries_for(rdram, ctx, set, last, state);
    const std::uint32_t countdowns = load_u32(rdram, state + kCountdowns);
    if (entries == 0 || countdowns == 0) return;  // no track armed
    const std::uint32_t count = load_u8(rdram, set + kSetEntryCount);
    const bool forward = plays_forward(rdram, ctx, state);
    if (forward) {
        for (std::uint32_t k = load_u8(rdram, state + kEventCursor); k < count; ++k)
            pass_entry(rdram, ctx, object, countdowns, entries + kEntrySize * k, k, 0);
    } else {
        for (std::uint32_t k = load_u8(rdram, state + kEventCursor); k != kNeverFire; k = (k - 1) & 0xFFu)
            if (k < count) pass_entry(rdram, ctx, object, countdowns, entries + kEntrySize * k, k, 1);
    }
    store_u8(rdram, state + kEventCursor, static_cast<std::uint8_t>(forward ? 0 : count - 1));
}

// Fires one entry: a sound, or an effect at a joint (ids 6 to 13).
TARVO_FUNC(func_80039370) {
    using namespace tarvoed::anim;
    const std::uint32_t entry = arg_u32(ctx, 0), object = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t def = entry_def(rdram, entry);
    const std::uint8_t kind = load_u8(rdram, def + kDefKind);
    const std::int32_t id = load_s32(rdram, def + kDefId);
    if (kind == 3 && id >= 6 && id <= 13) {
        const std::uint32_t state = anim_state(rdram, object);
        const std::uint32_t row = load_u32(rdram, state + kJointTable) + 20 * load_u16(rdram, entry + kEntryJoint);
        const std::uint32_t joint = load_u32(rdram, row);
        if (joint == 0) return;
        const std::uint32_t flags = callv(rdram, ctx, func_80035F34, {object});
        if ((flags & 2u) == 0) {
            callv(rdram, ctx, func_80035F44, {object, flags | 2u});
            callv(rdram, ctx, func_8003802C, {object});
            callv(rdram, ctx, func_80035F44, {object, flags});
        }
        const std::uint32_t position = frame.addr(0x20);
        callv(rdram, ctx, func_8007D0EC, {load_u32(rdram, joint + 0x24), position});
        callv(rdram, ctx, func_8002F158, {state, static_cast<std::uint32_t>(id - 6), 1, position});
    } else if (kind == 0) {
        frame.set_arg(rdram, 4, 0);
        callv(rdram, ctx, func_800A5780, {object, load_u32(rdram, kEventSoundSource), static_cast<std::uint32_t>(id), 0});
    }
}

TARVO_FUNC(func_800394C8) { set_ret(ctx, load_u8(rdram, load_u32(rdram, arg_u32(ctx, 0)) + 0x04)); }
TARVO_FUNC(func_800394D4) { set_ret(ctx, load_u32(rdram, load_u32(rdram, arg_u32(ctx, 0)))); }
TARVO_FUNC(func_800394E0) { set_ret(ctx, load_u8(rdram, load_u32(rdram, arg_u32(ctx, 0)) + 0x06)); }
TARVO_FUNC(func_800394EC) { set_ret(ctx, load_u8(rdram, load_u32(rdram, arg_u32(ctx, 0)) + 0x07)); }

// ---------------------------------------------------------------------------------------
// Cartridge data tables: sizing and carving the block of the slot cache, reading items and
// fixed 32-byte records into the load buffer, and the least-recently-used order of the slots.

namespace {

std::uint32_t round16(std::uint32_t size) { return (size + 15u) & ~15u; }

// Stored size of item `id` by its directory words (without the compression bit).
std::uint32_t stored_size(const std::uint8_t* rdram, std::uint32_t dir, std::uint32_t id) {
    using namespace tarvoed::cart_tables;
    return (load_u32(rdram, dir + 4 * id + 4) & ~kCompressed) - (load_u32(rdram, dir + 4 * id) & ~kCompressed);
}

}  // namespace

// Reads item a0 into the load buffer, expanding it through the staging buffer when it is
// stored compressed.
TARVO_FUNC(func_80039500) {
    using namespace tarvoed::cart_tables;
    using tarvoed::calls::callv;
    const std::uint32_t id = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t dir = load_u32(rdram, kDirectory);
    const std::uint32_t e = load_u32(rdram, dir + 4 * id), f = load_u32(rdram, dir + 4 * id + 4);
    const std::uint32_t base = load_u32(rdram, kItemDataBase);
    const std::uint32_t start = base + (e & ~kCompressed), end = base + (f & ~kCompressed);
    const std::uint32_t buffer = load_u32(rdram, kLoadBuffer);
    if (static_cast<std::int32_t>(e) < 0) {
        const std::uint32_t staging = load_u32(rdram, kStaging);
        callv(rdram, ctx, func_80002748, {start, end, staging, 0});
        callv(rdram, ctx, func_800035A0, {staging, buffer});
    } else {
        callv(rdram, ctx, func_80002748, {start, end, buffer, 0});
    }
    set_ret(ctx, load_u32(rdram, kLoadBuffer));
}

// Reads fixed record a0 (32 bytes) into the load buffer.
TARVO_FUNC(func_800395B4) {
    using namespace tarvoed::cart_tables;
    using tarvoed::calls::callv;
    const std::uint32_t start = kRecordBase + kRecordSize * (arg_u32(ctx, 0) & 0xFFFFu);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80002748, {start, start + kRecordSize, load_u32(rdram, kLoadBuffer), 0});
    set_ret(ctx, load_u32(rdram, kLoadBuffer));
}

TARVO_FUNC(func_80039600) { set_ret(ctx, round16(arg_u32(ctx, 0))); }

// Carves the tables of the cache from the block, each start on a 16-byte boundary.
TARVO_FUNC(func_80039624) {
    using namespace tarvoed::cart_tables;
    const std::uint32_t items = load_u32(rdram, kItemCount);
    const struct {
        std::uint32_t global, size;
    } tables[] = {
        {kSlots, kSlotSize * load_u32(rdram, kSlotCount)},
        {kDirectory, 4 * items + 4},
        {kLoadBuffer, load_u32(rdram, kLoadBufferSize)},
        {kItemIndex, 4 * items},
        {kItemHalves, 2 * items},
        {kItemRecords, 12 * items},
    };
    std::uint32_t p = round16(load_u32(rdram, kBlock));
    for (const auto& t : tables) {
        store_u32(rdram, t.global, p);
        p = round16(p + t.size);
    }
    store_u32(rdram, kCarvedEnd, p);
}

// Sizes the slot classes by the console's memory, reads the item directory, allocates and
// carves the block and chains the slots of each class into a ring.
TARVO_FUNC(func_80039708) {
    using namespace tarvoed::cart_tables;
    using tarvoed::calls::callv;
    StackFrame frame(ctx, 0x30);
    if (load_u32(rdram, 0x80000318u) > 0x400000u) {  // more than 4 MiB of console memory
        const std::uint16_t extra[kClassCount] = {200, 64, 80, 112, 144};
        for (int c = 0; c < kClassCount; ++c)
            store_u16(rdram, kClassCounts + 2 * c, static_cast<std::uint16_t>(load_u16(rdram, kClassCounts + 2 * c) + extra[c]));
    }
    std::uint32_t slots = 0, units = 0, max_units = 0;
    for (int c = 0; c < kClassCount; ++c) {
        const std::uint32_t count = load_u16(rdram, kClassCounts + 2 * c), size = load_u16(rdram, kClassUnits + 2 * c);
        slots += count;
        units += count * size;
        if (size > max_units) max_units = size;
    }
    store_u32(rdram, kSlotCount, slots);

    // The directory first goes to a scratch block: the largest stored items size the load and
    // staging buffers.
    const std::uint32_t items = load_u16(rdram, kItemCountHint);
    store_u32(rdram, kItemCount, items);
    const std::uint32_t dir_bytes = 4 * items + 4, dir_start = load_u32(rdram, kItemDataBase) + 4;
    const std::uint32_t scratch = callv(rdram, ctx, func_80002424, {dir_bytes, 16});
    callv(rdram, ctx, func_80002748, {dir_start, dir_start + dir_bytes, scratch, 0});
    std::uint32_t plain = 1024 * max_units, packed = 0;
    for (std::uint32_t id = 0; id < items; ++id) {
        const std::uint32_t size = stored_size(rdram, scratch, id);
        if (static_cast<std::int32_t>(load_u32(rdram, scratch + 4 * id)) < 0) {
            if (size > packed) packed = size;
        } else if (size > plain) {
            plain = size;
        }
    }
    store_u32(rdram, kLoadBufferSize, plain);
    store_u32(rdram, kStagingSize, packed);
    callv(rdram, ctx, func_800025B8, {scratch});

    const std::uint32_t block_size = 15 + round16(kSlotSize * slots) + round16(dir_bytes) + round16(plain) +
                                     round16(4 * items) + round16(2 * items) + round16(12 * items) + 1024 * units;
    const std::uint32_t block = callv(rdram, ctx, func_80002424, {block_size, 16});
    store_u32(rdram, kBlock, callv(rdram, ctx, func_80039600, {block}));
    call_func(func_80039624, rdram, ctx);
    callv(rdram, ctx, func_80002748, {dir_start, dir_start + dir_bytes, load_u32(rdram, kDirectory), 0});
    store_u32(rdram, kStaging, callv(rdram, ctx, func_80080184, {packed}));

    // Each class's slots, in order, form a ring; each owns its run of 1-KiB buffer units.
    const std::uint32_t table = load_u32(rdram, kSlots);
    std::uint32_t s = 0, unit = 0;
    for (int c = 0; c < kClassCount; ++c) {
        const std::uint32_t count = load_u16(rdram, kClassCounts + 2 * c), size = load_u16(rdram, kClassUnits + 2 * c);
        store_u16(rdram, kClassHeads + 2 * c, count == 0 ? kNoSlot : static_cast<std::uint16_t>(s));
        for (std::uint32_t i = 0; i < count; ++i, ++s, unit += size) {
            const std::uint32_t slot = table + kSlotSize * s;
            store_u32(rdram, slot + kSlotStamp, 0);
            store_u16(rdram, slot + kSlotOwner, kNoSlot);
            store_u16(rdram, slot + kSlotUnit, static_cast<std::uint16_t>(unit));
            store_u16(rdram, slot + kSlotPrev, static_cast<std::uint16_t>(i == 0 ? s + count - 1 : s - 1));
            store_u16(rdram, slot + kSlotNext, static_cast<std::uint16_t>(i + 1 == count ? s + 1 - count : s + 1));
        }
    }
}

// Marks item a0's slot as used at time a1 and moves it to its place in its class ring, which
// runs from the least recently used slot (after the head) to the head, the most recent.
TARVO_FUNC(func_80039B2C) {
    using namespace tarvoed::cart_tables;
    const std::uint32_t entry = load_u32(rdram, kItemIndex) + 4 * (arg_u32(ctx, 0) & 0xFFFFu);
    const std::int32_t now = arg_s32(ctx, 1);
    const std::uint16_t s = load_u16(rdram, entry), c = load_u16(rdram, entry + 2);
    const std::uint32_t table = load_u32(rdram, kSlots), head_at = kClassHeads + 2 * c;
    auto slot = [&](std::uint32_t n) { return table + kSlotSize * n; };
    store_u32(rdram, slot(s) + kSlotStamp, static_cast<std::uint32_t>(now));
    const std::uint16_t head = load_u16(rdram, head_at);
    if (s == head) return;
    // Unlink.
    const std::uint16_t p = load_u16(rdram, slot(s) + kSlotPrev), n = load_u16(rdram, slot(s) + kSlotNext);
    store_u16(rdram, slot(p) + kSlotNext, n);
    store_u16(rdram, slot(n) + kSlotPrev, p);
    // From the oldest slot on, pass the slots used before `now`.
    std::uint16_t t = load_u16(rdram, slot(head) + kSlotNext);
    while (t != head && load_s32(rdram, slot(t) + kSlotStamp) < now) t = load_u16(rdram, slot(t) + kSlotNext);
    const bool newest = t == head && load_s32(rdram, slot(head) + kSlotStamp) <= now;
    const std::uint16_t after = newest ? head : load_u16(rdram, slot(t) + kSlotPrev);
    const std::uint16_t before = load_u16(rdram, slot(after) + kSlotNext);
    store_u16(rdram, slot(s) + kSlotPrev, after);
    store_u16(rdram, slot(s) + kSlotNext, before);
    store_u16(rdram, slot(after) + kSlotNext, s);
    store_u16(rdram, slot(before) + kSlotPrev, s);
    if (newest) store_u16(rdram, head_at, s);
}
