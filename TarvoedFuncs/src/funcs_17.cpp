// Translated game functions, file 17 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

#include <algorithm>
#include <cstdint>

#include "game_instances.hpp"
#include "game_lists.hpp"
#include "game_modes.hpp"
using tarvoed::modes::kCurrentModuleId;
namespace lists = tarvoed::lists;

// ---------------------------------------------------------------------------------------
// The entity instance pool: a fixed array of slots (scene nodes) whose entities are filled
// from registered templates at spawn, released by handle and freed by the per-frame pass.

namespace {
using namespace tarvoed::instances;

std::uint32_t info_of(const std::uint8_t* rdram, std::uint32_t entity) { return load_u32(rdram, entity + 4); }
std::uint32_t slot_addr(const std::uint8_t* rdram, std::uint32_t i) { return load_u32(rdram, kSlots) + kSlotSize * i; }
std::uint32_t tag_addr(const std::uint8_t* rdram, std::uint32_t i) { return load_u32(rdram, kSlotTags) + 4 * i; }
void set_info_flag(std::uint8_t* rdram, std::uint32_t info, std::uint8_t bit) {
    store_u8(rdram, info + kInfoFlags, static_cast<std::uint8_t>(load_u8(rdram, info + kInfoFlags) | bit));
}
std::uint32_t component_op(const std::uint8_t* rdram, std::uint32_t i, std::uint32_t which) {
    return load_u32(rdram, kComponentOps + kComponentOpsStride * i + which);
}
// The report of an unregistered template: recorded first, then the pending entry cleared.
void report_unknown_template(std::uint8_t* rdram, cpu_context* ctx) {
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, 0xFFFFFFFFu);
    frame.set_arg(rdram, 5, 255);
    frame.set_arg(rdram, 6, 255);
    frame.set_arg(rdram, 7, 0);
    callv(rdram, ctx, func_800781BC, {48, load_u8(rdram, kCurrentModuleId), 0, 54});
    callv(rdram, ctx, func_80078054, {0});
}
}  // namespace

// v0 = bit 0x40 of the flags of a slot's entity info.
TARVO_FUNC(func_8003E444) {
    const std::uint32_t info = info_of(rdram, load_u32(rdram, arg_u32(ctx, 0) + kSlotEntity));
    set_ret(ctx, (load_u8(rdram, info + kInfoFlags) >> 6) & 1u);
}

TARVO_FUNC(func_8003E45C) { set_ret(ctx, load_u32(rdram, kPendingNodes)); }

TARVO_FUNC(func_8003E468) { set_ret(ctx, info_of(rdram, arg_u32(ctx, 0))); }

// A new entity with components 1, 0 and 3; info +0 = a0, info +4 = a2 (a1 is not read). A
// failed allocation has already stopped the game; should it come back, 0 is answered.
TARVO_FUNC(func_8003E470) {
    const std::uint32_t word0 = arg_u32(ctx, 0), handle = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t e = callv(rdram, ctx, func_8002E598, {kEntitySize});
    if (e == 0) return set_ret(ctx, 0);
    callv(rdram, ctx, func_80035848, {e});
    callv(rdram, ctx, func_8002E840, {e});
    callv(rdram, ctx, func_8002F258, {e});
    const std::uint32_t info = info_of(rdram, e);
    store_u32(rdram, info + kInfoWord0, word0);
    store_u32(rdram, info + kInfoHandle, handle);
    set_ret(ctx, e);
}

// Builds the pool: the slots, one cache record of start-up components per slot and the tags.
// A slot whose entity could not be made keeps state 1 and no entity (nothing is read through it).
TARVO_FUNC(func_8003E4DC) {
    StackFrame frame(ctx, 0x28);
    const std::uint32_t count = load_u32(rdram, kSlotCount);
    if (count == 0) return;
    store_u32(rdram, kSlots, callv(rdram, ctx, func_800A2278, {count}));
    store_u32(rdram, kComponentCache, callv(rdram, ctx, func_8002E598, {count * kEntitySize}));
    store_u32(rdram, kSlotTags, callv(rdram, ctx, func_8002E598, {count * 4}));
    const std::uint32_t slots = load_u32(rdram, kSlots), cache = load_u32(rdram, kComponentCache);
    const std::uint32_t tags = load_u32(rdram, kSlotTags);
    for (std::uint32_t i = 0; i < count; ++i) {
        store_u32(rdram, tags + 4 * i, 0);
        const std::uint32_t e = callv(rdram, ctx, func_8003E470, {0xFFFFFFFFu, 0xFFFFFFFFu, kSlotHandleBase});
        const std::uint32_t slot = slots + kSlotSize * i;
        store_u32(rdram, slot + kSlotState, e != 0 ? 2u : 1u);
        store_u32(rdram, slot + kSlotEntity, e);
        if (e == 0) continue;
        store_u32(rdram, slot + kSlotWorld, load_u32(rdram, e) + kC0Block);
        callv(rdram, ctx, func_80035F14, {info_of(rdram, e), slot});
        for (std::uint32_t w = 0; w < kEntityWords; ++w)
            store_u32(rdram, cache + kEntitySize * i + 4 * w, load_u32(rdram, e + 4 * w));
        callv(rdram, ctx, func_800162C0, {e, 0, kEntitySize});
    }
}

// Releases every instance and forgets the three arrays (the count stays).
TARVO_FUNC(func_8003E694) {
    StackFrame frame(ctx, 0x18);
    call_func(func_8003F044, rdram, ctx);
    if (load_u32(rdram, kSlotCount) == 0) return;
    store_u32(rdram, kSlots, 0);
    store_u32(rdram, kComponentCache, 0);
    store_u32(rdram, kSlotTags, 0);
}

// Registers a template entity at the tail of the template list.
TARVO_FUNC(func_8003E6D8) {
    const std::uint32_t e = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (e == 0) return;
    const std::uint32_t node = callv(rdram, ctx, func_8002E598, {kTemplateNodeSize});
    store_u32(rdram, node + kNodeEntity, e);
    store_u32(rdram, node + kNodeHandle, load_u32(rdram, info_of(rdram, e) + kInfoHandle));
    lists::unlink(rdram, node);
    lists::append(rdram, kTemplateList, node);
    set_info_flag(rdram, info_of(rdram, e), kInfoTemplate);
}

// Template maintenance: a template whose test answers non-zero is told to release; the
// others are unlinked and forgotten (their nodes are not freed).
TARVO_FUNC(func_8003E800) {
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t node = load_u32(rdram, kTemplateList); node != 0;) {
        const std::uint32_t next = load_u32(rdram, node + lists::kCommon.next);
        const std::uint32_t e = load_u32(rdram, node + kNodeEntity);
        if ((callv(rdram, ctx, func_80034E48, {e}) & 0xFFu) != 0) {
            callv(rdram, ctx, func_8002B548, {e, 1});
        } else {
            lists::unlink(rdram, node);
            store_u32(rdram, node + kNodeEntity, 0);
        }
        node = next;
    }
}

// Applies a0 to every template, first to last.
TARVO_FUNC(func_8003E8E8) {
    const std::uint32_t value = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t node = load_u32(rdram, kTemplateList); node != 0; node = load_u32(rdram, node)) {
        callv(rdram, ctx, func_8002B418, {load_u32(rdram, node + kNodeEntity), value});
    }
}

TARVO_FUNC(func_8003E934) {
    set_ret(ctx, (load_u8(rdram, info_of(rdram, arg_u32(ctx, 0)) + kInfoFlags) >> 4) & 1u);
}

// 1 for a live instance handle (above 0xFFFF) or a handle that a template node carries. The
// node's own copy of the handle (+0x0C) is compared; it equals its entity's handle for the
// whole life of a registered template.
TARVO_FUNC(func_8003E948) {
    const std::int32_t handle = static_cast<std::int32_t>(load_u32(rdram, info_of(rdram, arg_u32(ctx, 0)) + kInfoHandle));
    if (handle > 0xFFFF) return set_ret(ctx, 1);
    for (std::uint32_t node = load_u32(rdram, kTemplateList); node != 0; node = load_u32(rdram, node)) {
        if (load_u32(rdram, node + kNodeHandle) == static_cast<std::uint32_t>(handle)) return set_ret(ctx, 1);
    }
    set_ret(ctx, 0);
}

// Spawns an instance of a template into the first free slot and links it into the owner
// list. a0 = template handle, a1 = owner list, a2 = tag (a node), sp+0x10 = an 88-byte block.
// Reads through a missing component 0 or a missing tag node are skipped (they would fault).
TARVO_FUNC(func_8003E998) {
    const std::uint32_t handle = arg_u32(ctx, 0), owner = arg_u32(ctx, 1), tag = arg_u32(ctx, 2);
    const std::uint32_t block = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x38);
    std::uint32_t node = load_u32(rdram, kTemplateList);
    while (node != 0 && load_u32(rdram, node + kNodeHandle) != handle) node = load_u32(rdram, node);
    if (node == 0) {
        report_unknown_template(rdram, ctx);
        return set_ret(ctx, 0);
    }
    const std::uint32_t count = load_u32(rdram, kSlotCount);
    std::uint32_t b = 0;
    while (b < count && !(load_u32(rdram, tag_addr(rdram, b)) == 0 && load_u32(rdram, slot_addr(rdram, b) + kSlotNext) == 0)) ++b;
    if (b == count) return set_ret(ctx, 0);
    const std::uint32_t slot = slot_addr(rdram, b);
    store_u32(rdram, tag_addr(rdram, b), tag);
    store_u32(rdram, slot + kSlotFlags, 0);
    store_u32(rdram, slot + kSlotMark, 0xFFFFFFFFu);
    const std::uint32_t s = load_u32(rdram, slot + kSlotEntity), t = load_u32(rdram, node + kNodeEntity);
    const std::uint32_t cache = load_u32(rdram, kComponentCache) + kEntitySize * b;
    for (std::uint32_t i = 0; i < kEntityWords; ++i) {
        if (load_u32(rdram, t + 4 * i) == 0) continue;
        if (load_u32(rdram, cache + 4 * i) == 0) {
            set_reg(ctx, a0, cache);
            call_vram(rdram, ctx, component_op(rdram, i, kOpCreate));
        }
        store_u32(rdram, s + 4 * i, load_u32(rdram, cache + 4 * i));
        set_reg(ctx, a0, s);
        set_reg(ctx, a1, t);
        call_vram(rdram, ctx, component_op(rdram, i, kOpCopy));
    }
    store_u32(rdram, info_of(rdram, s) + kInfoHandle, kSlotHandleBase + b);
    callv(rdram, ctx, func_80035F14, {info_of(rdram, s), slot});
    if (const std::uint32_t c0 = load_u32(rdram, s); c0 != 0) {
        for (std::uint32_t w = 0; w < kBlockWords; ++w) store_u32(rdram, c0 + kC0Block + 4 * w, load_u32(rdram, block + 4 * w));
    }
    callv(rdram, ctx, func_8007B4E4,
              {load_u32(rdram, slot + kSlotLocal), load_u32(rdram, owner + kOwnerTransform), load_u32(rdram, slot + kSlotWorld)});
    store_u32(rdram, slot + kSlotStamp, load_u32(rdram, kSpawnStamp));

    const std::uint32_t key = load_u32(rdram, slot + kSlotLocal) + 4;
    const std::uint32_t p = callv(rdram, ctx, func_80035370, {tag});
    std::uint32_t attachment = 0;
    if (p != 0 && callv(rdram, ctx, func_8009E338, {key, load_u32(rdram, p + 4)}) != 0) {
        attachment = p;
    } else {
        attachment = callv(rdram, ctx, func_8009E408, {load_u32(rdram, kSpawnWorld), key});
    }
    if (attachment == 0) {
        store_u32(rdram, tag_addr(rdram, b), 0);
        return set_ret(ctx, 0);
    }
    callv(rdram, ctx, func_80035368, {load_u32(rdram, s + 0x20), attachment});
    for (std::uint32_t i = 0; i < kEntityWords; ++i) {
        if (load_u32(rdram, s + 4 * i) == 0) continue;
        set_reg(ctx, a0, s);
        set_reg(ctx, a1, 5);
        call_vram(rdram, ctx, component_op(rdram, i, kOpNotify));
    }

    lists::unlink(rdram, slot, lists::kChildren);
    const std::uint32_t info = info_of(rdram, s);
    if (load_u8(rdram, info + kInfoHeadSide) != 0) lists::prepend(rdram, owner, slot, lists::kChildren);
    else lists::append(rdram, owner, slot, lists::kChildren);

    set_info_flag(rdram, info, kInfoLinked);
    const std::uint32_t c0 = load_u32(rdram, s);
    if (c0 != 0) store_u32(rdram, slot + kSlotKey, callv(rdram, ctx, func_80040D80, {load_u32(rdram, c0 + kC0Source)}));
    set_info_flag(rdram, info, kInfoSpawned);
    if (c0 != 0) {
        const std::uint32_t now = load_u32(rdram, kGameTime);
        store_u32(rdram, c0 + kC0StartA, now);
        store_u32(rdram, c0 + kC0StartB, now);
        // The count word is cleared with the growth step, both only while nothing is pending.
        if (load_u32(rdram, c0 + kC0Pending) == 0) {
            const std::uint32_t x = load_u32(rdram, c0 + kC0Kind8);
            if (x != 0) {
                const std::uint32_t v = callv(rdram, ctx, func_8002C74C, {x});
                if (v != 0) callv(rdram, ctx, func_8002F1A8, {c0, load_u8(rdram, v + 3)});
            }
            store_u32(rdram, c0 + kC0Count, 0);
        }
    }
    set_ret(ctx, slot);
}

// Releases the slot of an instance handle. Its links stay until the per-frame pass frees it.
TARVO_FUNC(func_8003EEF0) {
    const std::uint32_t index = arg_u32(ctx, 0) - kSlotHandleBase;
    StackFrame frame(ctx, 0x28);
    const std::uint32_t slot = slot_addr(rdram, index);
    callv(rdram, ctx, func_800A5A68, {slot, load_u32(rdram, kReleaseChannel)});
    store_u32(rdram, tag_addr(rdram, index), 0);
    callv(rdram, ctx, func_80035310, {slot});
    const std::uint32_t e = load_u32(rdram, slot + kSlotEntity), info = info_of(rdram, e);
    store_u32(rdram, info + kInfoWord0, 0xFFFFFFFFu);
    store_u32(rdram, info + kInfoHandle, kSlotHandleBase);
    callv(rdram, ctx, func_80037D98, {slot, e});
    callv(rdram, ctx, func_800404F4, {load_u32(rdram, e) + kC0List});
    if (const std::uint32_t ref = load_u32(rdram, e + 8); ref != 0) callv(rdram, ctx, func_800317EC, {ref});
    callv(rdram, ctx, func_800A2164, {slot});
    if (load_u8(rdram, info + kInfoHeadSide) != 0) {
        for (std::uint32_t el = load_u32(rdram, slot + kSlotList); el != 0;) {
            const std::uint32_t next = callv(rdram, ctx, func_800A2368, {el});
            if (load_u32(rdram, el) == 2) callv(rdram, ctx, func_8002909C, {el});
            el = next;
        }
    }
    if ((load_u32(rdram, slot + kSlotFlags) & kSlotFlagTracked) != 0) callv(rdram, ctx, func_800A1E94, {slot});
    callv(rdram, ctx, func_800162C0, {e, 0, kEntitySize});
}

// Releases every instance. A tracked slot first joins the focus node's draw group: the
// group word is read from the cell that the focus object's +0x20 word names, as the per-node
// update does it. Once the pool's arrays are gone (the count stays) there is nothing to do.
TARVO_FUNC(func_8003F044) {
    StackFrame frame(ctx, 0x20);
    const std::uint32_t count = load_u32(rdram, kSlots) != 0 ? load_u32(rdram, kSlotCount) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t slot = slot_addr(rdram, i), e = load_u32(rdram, slot + kSlotEntity);
        if ((load_u32(rdram, slot + kSlotFlags) & kSlotFlagTracked) != 0) {
            callv(rdram, ctx, func_800A1E94, {slot});
            const std::uint32_t entry = callv(rdram, ctx, func_8002AB50, {});
            const std::uint32_t focus = callv(rdram, ctx, func_8002AB48, {entry});
            const std::uint32_t group = callv(rdram, ctx, func_80035360, {load_u32(rdram, load_u32(rdram, focus + 4) + 0x20)});
            callv(rdram, ctx, func_80035368, {load_u32(rdram, e + 0x20), group});
            const std::uint32_t mine = callv(rdram, ctx, func_80035360, {load_u32(rdram, e + 0x20)});
            callv(rdram, ctx, func_800351D0, {mine, slot});
        }
        if (e == 0) continue;
        if (const std::uint32_t info = info_of(rdram, e); info != 0)
            callv(rdram, ctx, func_8003EEF0, {load_u32(rdram, info + kInfoHandle)});
    }
}

// Gives every slot whose start-up components hold a word-3 component a buffer as large as the
// largest need of the templates, filled with the slot's number plus one (as a byte).
TARVO_FUNC(func_8003F12C) {
    StackFrame frame(ctx, 0x28);
    std::uint32_t m = 0;
    for (std::uint32_t node = load_u32(rdram, kTemplateList); node != 0; node = load_u32(rdram, node)) {
        const std::uint32_t w3 = load_u32(rdram, load_u32(rdram, node + kNodeEntity) + 0xC);
        if (w3 == 0) continue;
        const std::uint32_t x = load_u32(rdram, w3);
        if (x != 0) m = std::max(m, callv(rdram, ctx, func_80042E24, {x}));
    }
    if (m == 0) return;
    const std::uint32_t count = load_u32(rdram, kSlotCount);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t w3 = load_u32(rdram, load_u32(rdram, kComponentCache) + kEntitySize * i + 0xC);
        if (w3 == 0) continue;
        const std::uint32_t buffer = callv(rdram, ctx, func_8002E598, {m});
        callv(rdram, ctx, func_800162C0, {buffer, i + 1, m});
        store_u32(rdram, w3, buffer);
    }
}

// Per-frame pass over slots 0..a0-1: starts or defers the instances and frees released slots.
// A kind-7 instance whose tag slot is missing counts as not yet spawned. a0 is bounded by the
// slot count so that a larger number never writes past the slot array (the frame update is
// meant to pass the slot count itself).
TARVO_FUNC(func_8003F230) {
    const std::uint32_t n = load_u32(rdram, kSlots) != 0 ? std::min(arg_u32(ctx, 0), load_u32(rdram, kSlotCount)) : 0;
    StackFrame frame(ctx, 0x28);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t slot = slot_addr(rdram, i), e = load_u32(rdram, slot + kSlotEntity);
        const std::uint32_t info = e != 0 ? info_of(rdram, e) : 0;
        if (info != 0) {
            const bool kind7 = load_u32(rdram, info + kInfoKind) == 7;
            bool spawned = false;
            if (kind7) {
                const std::uint32_t t = load_u32(rdram, tag_addr(rdram, i));
                const std::uint32_t te = t != 0 ? load_u32(rdram, t + kSlotEntity) : 0;
                const std::uint32_t ti = te != 0 ? info_of(rdram, te) : 0;
                spawned = ti != 0 && (load_u8(rdram, ti + kInfoFlags) & kInfoSpawned) != 0;
            }
            if (!kind7 || spawned) {
                if ((load_u32(rdram, info + kInfoFlagWord) & kInfoFrameTest) != 0 &&
                    callv(rdram, ctx, func_80038B34, {slot}) != 0)
                    callv(rdram, ctx, func_8002BA78, {e});
            } else {
                callv(rdram, ctx, func_8002BA78, {e});
            }
        }
        if (load_u32(rdram, tag_addr(rdram, i)) == 0) store_u32(rdram, slot + kSlotNext, 0);
    }
}

// 1 when the slot's instance is the one that the tag table holds a1 for.
TARVO_FUNC(func_8003F340) {
    const std::uint32_t slot = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    if (slot == 0 || value == 0) return set_ret(ctx, 0);
    const std::uint32_t e = load_u32(rdram, slot + kSlotEntity);
    if (e == 0) return set_ret(ctx, 0);
    const std::uint32_t info = info_of(rdram, e);
    if (info == 0) return set_ret(ctx, 0);
    const std::uint32_t index = load_u32(rdram, info + kInfoHandle) - kSlotHandleBase;
    set_ret(ctx, load_u32(rdram, tag_addr(rdram, index)) == value ? 1u : 0u);
}

#include "game_startup.hpp"

// ---------------------------------------------------------------------------------------
// Start-up services: the name list of data item 43, the three text buffers, the number pair
// parsed from text, the game-mode word and the display and demo switches.

namespace {
namespace su = tarvoed::startup;

// A report recorded with the given code and the fixed stack words -1, 255, 255, 0.
void report_code(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t code) {
    StackFrame frame(ctx, 0x20);
    frame.set_arg(rdram, 4, 0xFFFFFFFFu);
    frame.set_arg(rdram, 5, 255);
    frame.set_arg(rdram, 6, 255);
    frame.set_arg(rdram, 7, 0);
    callv(rdram, ctx, func_800781BC, {48, load_u8(rdram, kCurrentModuleId), 0, code});
}
}  // namespace

// Builds the list of names from data item 43 and keeps fixed copies in the name table; the
// first name also goes to the first text buffer. The fixed copies are not bounded: a name of
// more than 29 characters runs into the next entry, as the game data is laid out for.
TARVO_FUNC(func_8003F3A0) {
    StackFrame frame(ctx, 0x30);
    const std::uint32_t n = load_u16(rdram, su::kNameCount);
    store_u16(rdram, su::kNameCleared, 0);
    store_u8(rdram, su::kNameCountByte, static_cast<std::uint8_t>(n));
    const std::uint32_t header = callv(rdram, ctx, func_80080184, {12});
    for (std::uint32_t w = 0; w < 12; w += 4) store_u32(rdram, header + w, 0);
    const std::uint32_t data = callv(rdram, ctx, func_80001E58, {su::kNameItem, su::kNameItemFlags, n * su::kNameRecordSize});
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t name = data + su::kNameRecordSize * k + su::kNameOffset;
        const std::uint32_t node = callv(rdram, ctx, func_80080184, {16});
        for (std::uint32_t w = 0; w < 12; w += 4) store_u32(rdram, node + w, 0);
        const std::uint32_t length = callv(rdram, ctx, func_8000C108, {name});
        const std::uint32_t copy = callv(rdram, ctx, func_80080184, {length + 1});
        store_u32(rdram, node + 0xC, copy);
        callv(rdram, ctx, func_800034B4, {copy, name});
        callv(rdram, ctx, func_800034B4, {su::kNameTable + su::kNameEntrySize * k, name});
        lists::unlink(rdram, node);
        lists::append(rdram, header, node);
    }
    store_u32(rdram, su::kNameList, header);
    callv(rdram, ctx, func_8003F7F8, {data + su::kNameOffset});
    callv(rdram, ctx, func_800025B8, {data});
}

// Display size 2 when the console has more than 4 MiB.
TARVO_FUNC(func_8003F594) {
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, tarvoed::modes::kMemorySize) > 0x400000u) callv(rdram, ctx, func_800918D0, {2});
}

TARVO_FUNC(func_8003F5C4) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800918D0, {1});
}

// Leaves the start-up for the next demo: its text becomes the second buffer, then mode 6.
TARVO_FUNC(func_8003F5E0) {
    StackFrame frame(ctx, 0x18);
    store_u8(rdram, tarvoed::modes::kStartupCleared, 1);
    call_func(func_8005650C, rdram, ctx);
    const std::uint32_t text = callv(rdram, ctx, func_80096718, {0});
    callv(rdram, ctx, func_8003F8E4, {text});
    callv(rdram, ctx, func_8003F648, {6});
}

TARVO_FUNC(func_8003F61C) {
    StackFrame frame(ctx, 0x18);
    call_func(func_8005650C, rdram, ctx);
    store_u8(rdram, tarvoed::modes::kStartupCleared, 1);
    call_func(func_80096858, rdram, ctx);
}

// Sets the game mode unless the mode lock is 1. An unset mode word is reported (code 49, not
// fatal) and the mode is stored all the same; a mode outside 1..9 is reported with code 19,
// which stops the game, and is not stored.
TARVO_FUNC(func_8003F648) {
    const std::uint32_t mode = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    if (load_s8(rdram, tarvoed::modes::kModeLock) == 1) return;
    if (load_u32(rdram, tarvoed::modes::kGameMode) == 0) report_code(rdram, ctx, su::kModeUnsetCode);
    if (mode - su::kLowestMode > su::kHighestMode - su::kLowestMode) {
        callv(rdram, ctx, func_80078054, {0});
        report_code(rdram, ctx, su::kModeRangeCode);
        return;
    }
    store_u32(rdram, tarvoed::modes::kGameMode, mode);
}

// Decimal text to integer.
TARVO_FUNC(func_8003F718) {
    const std::uint32_t text = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_80015EFC, {text});
}

// The seven start-up calls of the end-of-section modules, without arguments.
TARVO_FUNC(func_8003F7AC) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800FBB20, rdram, ctx);
    call_func(func_800FC200, rdram, ctx);
    call_func(func_800FCAA0, rdram, ctx);
    call_func(func_800F9790, rdram, ctx);
    call_func(func_800F9A60, rdram, ctx);
    call_func(func_800FB380, rdram, ctx);
    call_func(func_800FC140, rdram, ctx);
}

TARVO_FUNC(func_8003F7F8) {
    const std::uint32_t text = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800034B4, {su::kTextA, text});
}

TARVO_FUNC(func_8003F81C) { set_ret(ctx, su::kTextA); }

// Parses "x$a$b" into (a << 16) | (b & 0xFFFF); no "$" gives 0, a missing second one b = 0.
TARVO_FUNC(func_8003F828) {
    const std::uint32_t text = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_800034B4, {su::kTextC, text});
    const std::uint32_t p = callv(rdram, ctx, func_8000C0D0, {su::kTextC, '$'});
    if (p == 0) return store_u32(rdram, su::kNumberPair, 0);
    store_u8(rdram, p, 0);
    const std::uint32_t a = callv(rdram, ctx, func_8003F718, {p + 1});
    const std::uint32_t q = callv(rdram, ctx, func_8000C0D0, {p + 1, '$'});
    const std::uint32_t b = q != 0 ? callv(rdram, ctx, func_8003F718, {q + 1}) : 0;
    store_u32(rdram, su::kNumberPair, (a << 16) | (b & 0xFFFFu));
}

TARVO_FUNC(func_8003F8CC) { set_ret(ctx, su::kTextC); }
TARVO_FUNC(func_8003F8D8) { set_ret(ctx, load_u32(rdram, su::kNumberPair)); }

TARVO_FUNC(func_8003F8E4) {
    const std::uint32_t text = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800034B4, {su::kTextB, text});
}

TARVO_FUNC(func_8003F908) { set_ret(ctx, su::kTextB); }
TARVO_FUNC(func_8003F914) { store_u8(rdram, su::kTextB, 0); }
TARVO_FUNC(func_8003F920) { set_ret(ctx, load_u8(rdram, su::kTextB) != 0 ? 1u : 0u); }

// 1 when entry a0 (low 16 bits, signed) of the 10-byte name table is set and not hidden by "!".
TARVO_FUNC(func_8003F930) {
    const std::int32_t i = static_cast<std::int16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t entry = su::kSlotNames + static_cast<std::uint32_t>(i * static_cast<std::int32_t>(su::kSlotNameSize));
    if (callv(rdram, ctx, func_8000C108, {entry}) == 0) return set_ret(ctx, 0);
    set_ret(ctx, load_u8(rdram, entry) == '!' ? 0u : 1u);
}

// ---------------------------------------------------------------------------------------
// Feature switches: the display-tree enable walk and the option flag word.

namespace switches {
constexpr std::uint32_t kNodeType = 0x00, kNodeData = 0x04, kNodeChild = 0x08, kNodeSibling = 0x14, kNodeFlags = 0x2C;
constexpr std::uint32_t kDataFlags = 0xD4;
constexpr std::uint32_t kHiddenMask = 0x880;
void apply_hidden(std::uint8_t* rdram, std::uint32_t word, std::uint32_t on) {
    const std::uint32_t v = load_u32(rdram, word);
    store_u32(rdram, word, on == 1 ? (v & ~kHiddenMask) : (v | kHiddenMask));
}
}  // namespace switches

// Enables (a1 = 1) or disables (a1 = 0) the display subtree at a0: children first, then the
// node itself when its type has bit 1 or 2; a type-2 node also switches its data record.
TARVO_FUNC(func_8003F9B0) {
    using namespace switches;
    const std::uint32_t node = arg_u32(ctx, 0), on = arg_u32(ctx, 1) & 0xFFu;
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t child = load_u32(rdram, node + kNodeChild); child != 0; child = load_u32(rdram, child + kNodeSibling))
        callv(rdram, ctx, func_8003F9B0, {child, on});
    const std::uint32_t type = load_u32(rdram, node + kNodeType);
    if ((type & 6u) == 0 || on > 1) return;
    apply_hidden(rdram, node + kNodeFlags, on);
    if (type == 2) apply_hidden(rdram, load_u32(rdram, load_u32(rdram, node + kNodeData)) + kDataFlags, on);
}

// Switches option type a0 of the game's option word on or off (a1, low byte).
TARVO_FUNC(func_8003FA7C) {
    const std::uint32_t type = arg_u32(ctx, 0), on = arg_u32(ctx, 1) & 0xFFu;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8003FAA8, {tarvoed::modes::kOptionFlags, type, on});
}

// Option type a1 of the flag word at a0 set by a2 (low byte). Types 3, 5 and 6 keep the
// inverse sense: a set bit means off.
TARVO_FUNC(func_8003FAA8) {
    const std::uint32_t word = arg_u32(ctx, 0), type = arg_u32(ctx, 1), on = arg_u32(ctx, 2) & 0xFFu;
    const std::uint32_t v = load_u32(rdram, word);
    const auto direct = [&](std::uint32_t bit) { store_u32(rdram, word, on == 1 ? (v | bit) : (v & ~bit)); };
    const auto inverse = [&](std::uint32_t bit) { store_u32(rdram, word, on != 0 ? (v & ~bit) : (v | bit)); };
    switch (type) {
        case 0: store_u32(rdram, word, on == 1 ? 0xFFFFFFFFu : 0u); break;
        case 1: direct(0x2u); break;
        case 2: direct(0x1u); break;
        case 3: inverse(0x8000u); break;
        case 4: direct(0x1000u); break;
        case 5: inverse(0x4u); break;
        case 6: inverse(0x400000u); break;
        default: break;
    }
}

// Copies the 192 bytes at a0 into the save buffer (at an odd address, so byte by byte) and marks
// it as holding accepted data.
TARVO_FUNC(func_8003D8AC) {
    const std::uint32_t src = arg_u32(ctx, 0);
    constexpr std::uint32_t kSaveBufferState = 0x800BF800u, kSaveBuffer = 0x800BF801u, kSaveSize = 192;
    for (std::uint32_t i = 0; i < kSaveSize; ++i) store_u8(rdram, kSaveBuffer + i, load_u8(rdram, src + i));
    store_u8(rdram, kSaveBufferState, 0);
}

// Marks the save buffer as empty.
TARVO_FUNC(func_8003D954) {
    store_u8(rdram, 0x800BF800u, 255);
    set_ret(ctx, 255);
}

TARVO_FUNC(func_8003E300) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }

TARVO_FUNC(func_8003E308) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }

// Appends a node for the object to the object list and marks the object as listed.
TARVO_FUNC(func_8003E310) {
    constexpr std::uint32_t kObjectList = 0x800E1DFCu, kNodeSize = 16, kListedBit = 0x40;
    const std::uint32_t object = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t node = callv(rdram, ctx, func_8002E598, {kNodeSize});
    store_u32(rdram, node + 0x00, object);
    store_u32(rdram, node + 0x04, 0);
    store_u32(rdram, node + 0x08, 0);
    store_u32(rdram, node + 0x0C, kObjectList);
    const std::uint32_t last = load_u32(rdram, kObjectList + 4);
    store_u32(rdram, node + 0x08, last);
    store_u32(rdram, last != 0 ? last + 0x04 : kObjectList + 0x00, node);
    store_u32(rdram, kObjectList + 4, node);
    store_u32(rdram, kObjectList + 8, load_u32(rdram, kObjectList + 8) + 1);
    const std::uint32_t flags = load_u32(rdram, load_u32(rdram, object + 0x04) + 0x04) + 37;
    store_u8(rdram, flags, load_u8(rdram, flags) | kListedBit);
}

// ---------------------------------------------------------------------------------------
// Named resource banks and the twelve-entry cache of their entries.

namespace banks {
constexpr std::uint32_t kBankCount = 0x800E0DE0u, kBankCountByte = 0x800E2831u, kBankNames = 0x800E1E0Cu,
                        kBankState = 0x800E0DE4u, kEntryBase = 0x800E0DECu, kCacheKeys = 0x800BF90Cu,
                        kCacheValues = 0x800BF8DCu;
constexpr std::uint32_t kDirectoryType = 132, kBankNameSize = 40, kCacheSize = 12;
}  // namespace banks

// Reads the bank directory: the bank count and a zeroed table of bank names.
TARVO_FUNC(func_8003D970) {
    namespace bk = banks;
    StackFrame frame(ctx, 0x20);
    const std::uint32_t rec = callv(rdram, ctx, func_80001E58, {bk::kDirectoryType, 0, 2});
    const std::uint32_t n = load_u16(rdram, rec);
    store_u32(rdram, bk::kBankState, 0);
    store_u16(rdram, bk::kBankCount, static_cast<std::uint16_t>(n));
    store_u8(rdram, bk::kBankCountByte, static_cast<std::uint8_t>(n));
    store_u32(rdram, bk::kBankNames, callv(rdram, ctx, func_8002E598, {n * bk::kBankNameSize}));
    store_u32(rdram, bk::kEntryBase, 0xFFFFFFFFu);
    callv(rdram, ctx, func_800025B8, {rec});
}

// An entry of the loaded bank by its number, through the entry cache. The lookup takes the key
// alone: every caller of this routine passes the entry number only.
TARVO_FUNC(func_8003DB94) {
    const std::uint32_t number = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_8003E084, {number + load_u32(rdram, banks::kEntryBase)});
}

// Copies a record's bytes (address at +0, length at +6 made even) to a1 and ends them with 0.
TARVO_FUNC(func_8003DBBC) {
    const std::uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    std::uint32_t len = load_u16(rdram, src + 6);
    if (len & 1u) len += 1;
    callv(rdram, ctx, func_80001768, {dst, load_u32(rdram, src + 0), len});
    store_u8(rdram, dst + len, 0);
}

// Moves the cache entry holding a0 to the front; v0 = 1 when found, else 0 and nothing moves.
TARVO_FUNC(func_8003DFDC) {
    namespace bk = banks;
    const std::uint32_t value = arg_u32(ctx, 0);
    for (std::uint32_t d = 0; d < bk::kCacheSize; ++d) {
        if (load_u32(rdram, bk::kCacheValues + 4 * d) != value) continue;
        const std::uint32_t key = load_u32(rdram, bk::kCacheKeys + 4 * d);
        for (std::uint32_t i = d; i > 0; --i) {
            store_u32(rdram, bk::kCacheValues + 4 * i, load_u32(rdram, bk::kCacheValues + 4 * (i - 1)));
            store_u32(rdram, bk::kCacheKeys + 4 * i, load_u32(rdram, bk::kCacheKeys + 4 * (i - 1)));
        }
        store_u32(rdram, bk::kCacheValues, value);
        store_u32(rdram, bk::kCacheKeys, key);
        set_ret(ctx, 1);
        return;
    }
    set_ret(ctx, 0);
}

namespace banks {
constexpr std::uint32_t kDefaultBank = 0x800BF8D0u, kCommonTable = 0x800BF8D4u, kBankTable = 0x800BF8D8u,
                        kCommonListA = 0x800E2EBAu, kBankListA = 0x800E2EACu, kBankWords = 0x800E30ACu,
                        kBankWordRecord = 0x800BF7F0u, kDefaultName = 0x800C61D4u, kBaseEntryName = 0x800C61DCu;
constexpr std::uint32_t kHeaderType = 134, kListAType = 135, kListBType = 137, kEntryAType = 133, kEntryBType = 136,
                        kTextType = 157, kHeaderSize = 28, kHeaderText = 10, kEntrySize = 8, kNoList = 0xFFFF,
                        kCommonKey = 0xFFFF;
// Only the 18 bytes behind +10 of a 28-byte header belong to its text.
constexpr std::uint32_t kHeaderTextMax = kHeaderSize - kHeaderText;
constexpr std::uint32_t kNameMax = 19;  // 20-byte names with their terminator

// A cartridge resource in a block of the stack-like load heap (released in reverse order).
std::uint32_t load(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t type, std::uint32_t number, std::uint32_t size) {
    return callv(rdram, ctx, func_80001E58, {type, number, size});
}
void release(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t block) { callv(rdram, ctx, func_800025B8, {block}); }

// The two list resources a bank header names (0 for a list it has not).
struct Lists {
    std::uint32_t a = 0, b = 0;
};
Lists load_lists(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t header) {
    Lists l;
    const std::uint32_t na = load_u16(rdram, header + 0), nb = load_u16(rdram, header + 4);
    if (na != kNoList) l.a = load(rdram, ctx, kListAType, na, 2u * load_u16(rdram, header + 2));
    if (nb != kNoList) l.b = load(rdram, ctx, kListBType, nb, 2u * load_u16(rdram, header + 6));
    return l;
}
void release_lists(std::uint8_t* rdram, cpu_context* ctx, const Lists& l) {
    if (l.b != 0) release(rdram, ctx, l.b);
    if (l.a != 0) release(rdram, ctx, l.a);
}
std::uint32_t list_a_length(const std::uint8_t* rdram, std::uint32_t header, const Lists& l) {
    return l.a != 0 ? load_u16(rdram, header + 2) : 0u;
}
std::uint32_t list_b_length(const std::uint8_t* rdram, std::uint32_t header, const Lists& l) {
    return l.b != 0 ? load_u16(rdram, header + 6) : 0u;
}
}  // namespace banks

// Fills the bank names from every bank header's "first:second" text, finds the default bank (the
// one whose second name matches the game's name) and loads the common bank and the default one.
// The header text is copied into a terminated local first: the header holds 18 bytes of it, and
// a text without its ':' gives only a first name.
TARVO_FUNC(func_8003D9F0) {
    namespace bk = banks;
    StackFrame frame(ctx, 0x40);
    const std::uint32_t text = frame.addr(0x18);
    const std::uint32_t count = load_u16(rdram, bk::kBankCount);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t header = bk::load(rdram, ctx, bk::kHeaderType, i, bk::kHeaderSize);
        const bk::Lists lists = bk::load_lists(rdram, ctx, header);
        for (std::uint32_t j = 0; j < bk::kHeaderTextMax; ++j) store_u8(rdram, text + j, load_u8(rdram, header + bk::kHeaderText + j));
        store_u8(rdram, text + bk::kHeaderTextMax, 0);
        const std::uint32_t name = load_u32(rdram, bk::kBankNames) + bk::kBankNameSize * i;
        const std::uint32_t colon = callv(rdram, ctx, func_8000C0D0, {text, ':'});
        const std::uint32_t first_len = colon != 0 ? colon - text : bk::kHeaderTextMax;
        callv(rdram, ctx, func_80003458, {name, text, std::min(first_len, bk::kNameMax)});
        if (colon != 0) callv(rdram, ctx, func_800034B4, {name + 20, colon + 1});
        else store_u8(rdram, name + 20, 0);
        if (callv(rdram, ctx, func_80016D40, {name + 20, bk::kDefaultName}) == 0)
            store_u16(rdram, bk::kDefaultBank, static_cast<std::uint16_t>(i));
        bk::release_lists(rdram, ctx, lists);
        bk::release(rdram, ctx, header);
    }
    callv(rdram, ctx, func_8003DC20, {bk::kCommonKey});
    callv(rdram, ctx, func_8003DC20, {(load_u16(rdram, bk::kDefaultBank) - 1u) & 0xFFFFu});
}

// Loads bank a0 (0xFFFF the common bank, table 0; any other n table n + 1): its entry count,
// its entry table (list-A entries with their text, list-B entries without one) and, in the
// default bank, the entry where the numbered entries begin. The entry cache is emptied on every
// load (also of the common bank, whose entries the cache serves too), each dropped text first
// taken off the labels that show it.
TARVO_FUNC(func_8003DC20) {
    namespace bk = banks;
    const std::uint32_t n = arg_u32(ctx, 0) & 0xFFFFu;
    StackFrame frame(ctx, 0x30);
    const std::uint32_t k = n == bk::kCommonKey ? 0u : n + 1;
    const std::uint32_t old_state = load_u32(rdram, bk::kBankState);
    if (old_state != 0) callv(rdram, ctx, func_8002E6C4, {old_state});
    const std::uint32_t state = callv(rdram, ctx, func_8002E598, {8});
    store_u32(rdram, bk::kBankState, state);
    const std::uint32_t header = bk::load(rdram, ctx, bk::kHeaderType, k, bk::kHeaderSize);
    const bk::Lists lists = bk::load_lists(rdram, ctx, header);
    const std::uint32_t na = bk::list_a_length(rdram, header, lists), nb = bk::list_b_length(rdram, header, lists);
    const std::uint32_t total = na + nb;
    if (state != 0) {
        store_u16(rdram, state + 4, static_cast<std::uint16_t>(total));
        store_u16(rdram, state + 6, static_cast<std::uint16_t>(total));
    }
    const std::uint32_t table_at = k == 0 ? bk::kCommonTable : bk::kBankTable;
    const std::uint32_t old_table = load_u32(rdram, table_at);
    if (old_table != 0) callv(rdram, ctx, func_8002E6C4, {old_table});
    // A bank without entries gets no table (a block of 0 bytes is a failure report).
    const std::uint32_t table = total != 0 ? callv(rdram, ctx, func_8002E598, {bk::kEntrySize * total}) : 0u;
    store_u32(rdram, table_at, table);
    store_u16(rdram, k == 0 ? bk::kCommonListA : bk::kBankListA, static_cast<std::uint16_t>(na));
    for (std::uint32_t i = 0; i < na && table != 0; ++i) {
        const std::uint32_t entry = table + bk::kEntrySize * i;
        const std::uint32_t r = bk::load(rdram, ctx, bk::kEntryAType, load_u16(rdram, lists.a + 2 * i), 4);
        if (k == load_u16(rdram, bk::kDefaultBank) && load_s32(rdram, bk::kEntryBase) == -1) {
            const std::uint32_t name = callv(rdram, ctx, func_80003510, {r});
            if (callv(rdram, ctx, func_80016D40, {name, bk::kBaseEntryName}) == 0) store_u32(rdram, bk::kEntryBase, i);
            bk::release(rdram, ctx, name);
        }
        store_u16(rdram, entry + 4, load_u16(rdram, r + 2));
        store_u16(rdram, entry + 6, load_u16(rdram, r + 0));
        store_u32(rdram, entry + 0, callv(rdram, ctx, func_80001C88, {bk::kTextType, load_u16(rdram, r + 2)}));
        bk::release(rdram, ctx, r);
    }
    for (std::uint32_t j = 0; j < nb && table != 0; ++j) {
        const std::uint32_t entry = table + bk::kEntrySize * (na + j);
        const std::uint32_t r = bk::load(rdram, ctx, bk::kEntryBType, load_u16(rdram, lists.b + 2 * j), 4);
        const std::uint32_t t = callv(rdram, ctx, func_80003510, {r});
        store_u16(rdram, entry + 4, 0xFFFF);
        store_u16(rdram, entry + 6, load_u8(rdram, t));
        store_u32(rdram, entry + 0, 0xFFFFFFFFu);
        bk::release(rdram, ctx, t);
        bk::release(rdram, ctx, r);
    }
    bk::release_lists(rdram, ctx, lists);
    bk::release(rdram, ctx, header);
    if (k != 0) {
        const std::uint32_t rec = load_u32(rdram, bk::kBankWordRecord);
        if (rec != 0) store_u32(rdram, rec + 0x1C, load_u32(rdram, bk::kBankWords + 4 * k));
    }
    for (std::uint32_t i = 0; i < bk::kCacheSize; ++i) {
        const std::uint32_t value = load_u32(rdram, bk::kCacheValues + 4 * i);
        if (value != 0) {
            callv(rdram, ctx, func_800BADD4, {value});
            callv(rdram, ctx, func_80042020, {0, value});
        }
        store_u32(rdram, bk::kCacheKeys + 4 * i, 0xFFFFFFFFu);
        store_u32(rdram, bk::kCacheValues + 4 * i, 0);
    }
}

// The text of entry key a0 through the twelve-entry cache, most recent first. A miss drops the
// least recent text (off the labels first) and builds the new one: for 0xFFFF an empty 20-byte
// record; else the entry's text, the key indexing the loaded bank's entries and, from their
// count on, the common bank's list-A entries. An entry without a cartridge text (list B) or a
// key beyond the tables gives an empty text.
TARVO_FUNC(func_8003E084) {
    namespace bk = banks;
    const std::uint32_t key = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    auto move_to_front = [&](std::uint32_t e, std::uint32_t k, std::uint32_t v) {
        for (std::uint32_t i = e; i > 0; --i) {
            store_u32(rdram, bk::kCacheKeys + 4 * i, load_u32(rdram, bk::kCacheKeys + 4 * (i - 1)));
            store_u32(rdram, bk::kCacheValues + 4 * i, load_u32(rdram, bk::kCacheValues + 4 * (i - 1)));
        }
        store_u32(rdram, bk::kCacheKeys, k);
        store_u32(rdram, bk::kCacheValues, v);
    };
    for (std::uint32_t e = 0; e < bk::kCacheSize; ++e) {
        if (load_u32(rdram, bk::kCacheKeys + 4 * e) != key) continue;
        const std::uint32_t value = load_u32(rdram, bk::kCacheValues + 4 * e);
        move_to_front(e, key, value);
        set_ret(ctx, value);
        return;
    }
    const std::uint32_t last = load_u32(rdram, bk::kCacheValues + 4 * (bk::kCacheSize - 1));
    if (last != 0) {
        set_reg(ctx, a0, last);
        set_reg(ctx, a2, bk::kCacheSize - 1);
        call_func(func_800BADD4, rdram, ctx);
        callv(rdram, ctx, func_80042020, {0, last});
    }
    move_to_front(bk::kCacheSize - 1, key, 0);
    std::uint32_t value = 0;
    if (key == bk::kCommonKey) {
        value = callv(rdram, ctx, func_80041F80, {0, 20});
        if (value != 0) {
            store_u8(rdram, value + 18, 0);
            store_u8(rdram, value + 19, 18);
        }
    } else {
        const std::uint32_t state = load_u32(rdram, bk::kBankState);
        const std::uint32_t own = load_u32(rdram, bk::kBankTable), common = load_u32(rdram, bk::kCommonTable);
        const std::uint32_t count = (state != 0 && own != 0) ? load_u16(rdram, state + 4) : 0u;
        std::uint32_t entry = 0;
        if (key < count) entry = own + bk::kEntrySize * key;
        else if (common != 0 && key - count < load_u16(rdram, bk::kCommonListA)) entry = common + bk::kEntrySize * (key - count);
        if (entry != 0 && load_s32(rdram, entry + 0) != -1) {
            std::uint32_t len = load_u16(rdram, entry + 6);
            if (len & 1u) len += 1;
            value = callv(rdram, ctx, func_80041F80, {0, len + 1});
            if (value != 0) callv(rdram, ctx, func_8003DBBC, {entry, value});
        } else {
            value = callv(rdram, ctx, func_80041F80, {0, 2});
        }
    }
    store_u32(rdram, bk::kCacheValues, value);
    set_ret(ctx, value);
}
