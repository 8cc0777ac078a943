// Translated game functions, file 41 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

#include "game_calls.hpp"
#include "game_input.hpp"
#include "game_memory.hpp"

using namespace tarvo::kit;
using namespace tarvoed::memory;
namespace gin = tarvoed::input;

// ---------------------------------------------------------------------------------------
// Small record accessors.

// v0 = 1 when a0 is neither 0 nor 0xCDCDCDCD; a0 is left holding (a0 != 0).
TARVO_FUNC(func_80094C10) {
    const std::uint32_t p = arg_u32(ctx, 0);
    set_reg(ctx, a0, p != 0 ? 1 : 0);
    set_ret(ctx, (p != 0 && p != 0xCDCDCDCDu) ? 1 : 0);
}
TARVO_FUNC(func_80094C2C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0))); }
TARVO_FUNC(func_80094C34) { store_u32(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }
TARVO_FUNC(func_80094C3C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x4)); }
TARVO_FUNC(func_80094C44) { store_u32(rdram, arg_u32(ctx, 0) + 0x4, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80094C4C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0x8)); }
TARVO_FUNC(func_80094C54) { store_u32(rdram, arg_u32(ctx, 0) + 0x8, arg_u32(ctx, 1)); }
TARVO_FUNC(func_80094C5C) { set_ret(ctx, load_u32(rdram, arg_u32(ctx, 0) + 0xC)); }
TARVO_FUNC(func_80094C64) { store_u32(rdram, arg_u32(ctx, 0) + 0xC, arg_u32(ctx, 1)); }

// v0 = 1 when every bit of mask a1 is set in the flag halfword of the record that the word at
// a0+0xC points to; 1 for a mask of 0, 0 for a pointer of 0 or 0xFFFFFFFF.
TARVO_FUNC(func_80094C6C) {
    const std::uint32_t rec = arg_u32(ctx, 0), mask = arg_u32(ctx, 1) & 0xFFFF;
    if (mask == 0) return set_ret(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t p = callv(rdram, ctx, func_80094C5C, {rec});
    if (p + 1 < 2) return set_ret(ctx, 0);
    set_ret(ctx, callv(rdram, ctx, func_80094E1C, {p, mask}) & 0xFF);
}

TARVO_FUNC(func_80094E04) { store_u16(rdram, arg_u32(ctx, 0), static_cast<std::uint16_t>(arg_u32(ctx, 1))); }
TARVO_FUNC(func_80094E0C) { set_ret(ctx, load_u16(rdram, arg_u32(ctx, 0) + 0x2)); }
TARVO_FUNC(func_80094E14) { store_u16(rdram, arg_u32(ctx, 0) + 0x2, static_cast<std::uint16_t>(arg_u32(ctx, 1))); }

// v0 = 1 when every bit of the low 16 bits of a1 is set in the halfword at a0+0x2.
TARVO_FUNC(func_80094E1C) {
    const std::uint32_t rec = arg_u32(ctx, 0), mask = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t flags = callv(rdram, ctx, func_80094E0C, {rec});
    set_ret(ctx, ((~flags & mask) & 0xFFFF) == 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------------------
// Record hooks and the one-time game heap.

namespace {
constexpr std::uint32_t kRecordHooks = 0x800C4420u;
constexpr std::uint32_t kGameHeapNumber = 0x800C4430u, kGameHeapNumbered = 0x800C4432u, kGameHeapMade = 0x800C4434u;
}  // namespace

// Fills the routine table: create, copy and an empty routine; v0 = the last.
TARVO_FUNC(func_80094CD0) {
    store_u32(rdram, kRecordHooks, 0x80094D10u);
    store_u32(rdram, kRecordHooks + 4, 0x80094D5Cu);
    store_u32(rdram, kRecordHooks + 8, 0x80094DBCu);
    set_ret(ctx, 0x80094DBCu);
}

// v0 = a new hooked record (0, 0, -1, -1), or 0.
TARVO_FUNC(func_80094D10) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t r = callv(rdram, ctx, func_80080184, {16});
    if (r != 0) {
        store_u32(rdram, r, 0);
        callv(rdram, ctx, func_800BF4E0, {r + 4});
        store_u32(rdram, r + 8, 0xFFFFFFFFu);
        store_u32(rdram, r + 12, 0xFFFFFFFFu);
    }
    set_ret(ctx, r);
}

// Copies hooked record a1 into a0; the 36-byte record its first word names is read through a
// local buffer.
TARVO_FUNC(func_80094D5C) {
    const std::uint32_t dst = arg_u32(ctx, 0), src = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x48);
    const std::uint32_t buffer = frame.addr(0x18);
    const std::uint32_t p = callv(rdram, ctx, func_80094C2C, {src});
    callv(rdram, ctx, func_80087E6C, {buffer, p});
    store_u32(rdram, dst, load_u32(rdram, buffer));
    store_u32(rdram, dst + 8, load_u32(rdram, src + 8));
    store_u32(rdram, dst + 12, load_u32(rdram, src + 12));
    store_u32(rdram, dst + 4, load_u32(rdram, src + 4));
}

TARVO_FUNC(func_80094DBC) {}

// v0 = a new flag record (0xFFFF, no flags), or 0.
TARVO_FUNC(func_80094DD0) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t r = callv(rdram, ctx, func_80080184, {4});
    if (r != 0) {
        store_u16(rdram, r, 0xFFFF);
        store_u16(rdram, r + 2, 0);
    }
    set_ret(ctx, r);
}

// Gives the game heap its number once (a number already held is kept).
TARVO_FUNC(func_80094E50) {
    StackFrame frame(ctx, 0x18);
    if (load_u16(rdram, kGameHeapNumbered) == 0) {
        if (load_u8(rdram, kGameHeapNumber) == 255)
            store_u8(rdram, kGameHeapNumber, static_cast<std::uint8_t>(callv(rdram, ctx, func_80077E90, {})));
        store_u16(rdram, kGameHeapNumbered, 1);
    }
    set_ret(ctx, 0);
}

// Makes the game heap once: its group of one, a 1024-byte stack heap (alignment 4, flags 13),
// slot 0 bound to it.
TARVO_FUNC(func_80094EA4) {
    StackFrame frame(ctx, 0x20);
    if (load_u16(rdram, kGameHeapMade) == 0) {
        const std::uint32_t h = load_u8(rdram, kGameHeapNumber);
        callv(rdram, ctx, func_8009BFE0, {h, 1, 100000});
        frame.set_arg(rdram, 4, 100000);
        frame.set_arg(rdram, 5, 4);
        frame.set_arg(rdram, 6, 13);
        callv(rdram, ctx, func_8009A948, {0, h, group_table(rdram, h), 1024});
        callv(rdram, ctx, func_8009BE94, {h, 0, 0});
        store_u16(rdram, kGameHeapMade, 1);
    }
    set_ret(ctx, 0);
}

// A new kind-32 record from the constructor installed in the word at 0x800C4420 (0 while none).
TARVO_FUNC(func_80094BE0) {
    const std::uint32_t constructor = load_u32(rdram, 0x800C4420u);
    if (constructor == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x18);
    call_vram(rdram, ctx, constructor);
}

// ---------------------------------------------------------------------------------------
// Controller service: the thread that performs every pad read, the serial-bus token and the
// accessory probes.

namespace {

void take_bus(std::uint8_t* rdram, cpu_context* ctx) {
    callv(rdram, ctx, osRecvMesg_tarvo, {gin::kSiAccessQueue, 0, 1});
}
void give_bus(std::uint8_t* rdram, cpu_context* ctx) {
    callv(rdram, ctx, osSendMesg_tarvo, {gin::kSiAccessQueue, 0, 0});
}
// One status query of every controller, under the token.
void query_status(std::uint8_t* rdram, cpu_context* ctx) {
    take_bus(rdram, ctx);
    callv(rdram, ctx, osContStartQuery_tarvo, {gin::kSiEventQueue});
    callv(rdram, ctx, osRecvMesg_tarvo, {gin::kSiEventQueue, 0, 1});
    callv(rdram, ctx, osContGetQuery_tarvo, {gin::kStatusArray});
    give_bus(rdram, ctx);
}
void zero_pad_copy(std::uint8_t* rdram) {
    store_u32(rdram, gin::kPadCopy, 0);
    store_u16(rdram, gin::kPadCopy + 4, 0);
}
// The latest probe's kind becomes the previous one and `kind` the latest.
void set_accessory(std::uint8_t* rdram, std::uint32_t n, std::uint32_t kind) {
    store_u32(rdram, gin::kAccessoryPrevKind + 4 * n, load_u32(rdram, gin::kAccessoryKind + 4 * n));
    store_u32(rdram, gin::kAccessoryKind + 4 * n, kind);
}

}  // namespace

// Creates the pak manager screen's one-slot retrace queue.
TARVO_FUNC(func_800952E8) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {gin::kPakRetraceQueue, gin::kPakRetraceSlot, 1});
}

// The controller thread: one status query and one pad read per request, each under the token,
// then the read is reported done.
TARVO_FUNC(func_80095D90) {
    StackFrame frame(ctx, 0x20);
    for (;;) {
        callv(rdram, ctx, osRecvMesg_tarvo, {gin::kReadRequestQueue, 0, 1});
        query_status(rdram, ctx);
        take_bus(rdram, ctx);
        callv(rdram, ctx, osContStartReadData_tarvo, {gin::kSiEventQueue});
        callv(rdram, ctx, osRecvMesg_tarvo, {gin::kSiEventQueue, 0, 1});
        callv(rdram, ctx, osContGetReadData_tarvo, {gin::kPadArray});
        give_bus(rdram, ctx);
        callv(rdram, ctx, osSendMesg_tarvo, {gin::kReadDoneQueue, 0, 0});
    }
}

// Hands out the pad record of controller a0 from the read requested one fetch earlier and
// requests the next read; v0 = the copy's address.
TARVO_FUNC(func_80095E7C) {
    const std::int32_t n = static_cast<std::int16_t>(arg_u32(ctx, 0));
    StackFrame frame(ctx, 0x20);
    if (load_s8(rdram, gin::kPadReadsEnabled) == 0) {
        zero_pad_copy(rdram);
        return set_ret(ctx, gin::kPadCopy);
    }
    callv(rdram, ctx, osRecvMesg_tarvo, {gin::kReadDoneQueue, 0, 1});
    if (load_u8(rdram, gin::kPadUnplugged) != 0) {
        zero_pad_copy(rdram);
    } else {
        const std::uint32_t src = gin::kPadArray + static_cast<std::uint32_t>(6 * n);
        const std::uint32_t word = lwr(rdram, src + 3, lwl(rdram, src, 0));
        swl(rdram, gin::kPadCopy, word);
        swr(rdram, gin::kPadCopy + 3, word);
        store_u16(rdram, gin::kPadCopy + 4, load_u16(rdram, src + 4));
    }
    callv(rdram, ctx, osSendMesg_tarvo, {gin::kReadRequestQueue, 0, 0});
    set_ret(ctx, gin::kPadCopy);
}

// Starts the controller service: queues, the SI event, one controller, the thread, the first
// done message and the bus token; v0 = 1.
TARVO_FUNC(func_80095F68) {
    StackFrame frame(ctx, 0x28);
    store_u32(rdram, gin::kServiceStarted, 1);
    for (std::uint32_t i = 0; i < 8; ++i) store_u32(rdram, gin::kAccessoryPrevKind + 4 * i, 0);
    callv(rdram, ctx, func_800162C0, {gin::kPadArray, 0, 24});
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {gin::kSiAccessQueue, gin::kSiAccessSlot, 1});
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {gin::kSiEventQueue, gin::kSiEventSlot, 1});
    callv(rdram, ctx, osSetEventMesg_tarvo, {gin::kSiEvent, gin::kSiEventQueue, 0});
    callv(rdram, ctx, osContSetCh_tarvo, {1});
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {gin::kReadDoneQueue, gin::kReadDoneSlot, 1});
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {gin::kReadRequestQueue, gin::kReadRequestSlot, 1});
    frame.set_arg(rdram, 4, gin::kContThreadStack);
    frame.set_arg(rdram, 5, gin::kContThreadPri);
    callv(rdram, ctx, osCreateThread_tarvo, {gin::kContThread, gin::kContThreadId, gin::kContThreadEntry, 0});
    callv(rdram, ctx, osStartThread_tarvo, {gin::kContThread});
    callv(rdram, ctx, osSendMesg_tarvo, {gin::kReadDoneQueue, 0, 0});
    callv(rdram, ctx, osSendMesg_tarvo, {gin::kSiAccessQueue, 0, 0});
    call_func(func_800952E8, rdram, ctx);
    store_u8(rdram, gin::kProbeMask, 1);
    set_ret(ctx, 1);
}

// v0 = 1 when controller a0 answers a status query; an answer after an unplug resets the
// controllers once.
TARVO_FUNC(func_800960EC) {
    const std::int32_t n = static_cast<std::int16_t>(arg_u32(ctx, 0));
    if (load_u32(rdram, gin::kServiceStarted) == 0 || load_s8(rdram, gin::kPadReadsEnabled) == 0) return set_ret(ctx, 0);
    StackFrame frame(ctx, 0x20);
    query_status(rdram, ctx);
    if (load_u8(rdram, gin::kStatusArray + static_cast<std::uint32_t>(4 * n) + 3) == gin::kContNoResponse) {
        store_u8(rdram, gin::kPadUnplugged, 1);
        return set_ret(ctx, 0);
    }
    if (load_u8(rdram, gin::kPadUnplugged) != 0) {
        call_func(func_800961DC, rdram, ctx);
        store_u8(rdram, gin::kPadUnplugged, 0);
    }
    set_ret(ctx, 1);
}

// Resets the controllers under the token.
TARVO_FUNC(func_800961DC) {
    StackFrame frame(ctx, 0x18);
    take_bus(rdram, ctx);
    callv(rdram, ctx, os_zero_entry, {gin::kSiEventQueue, gin::kStatusArray});
    give_bus(rdram, ctx);
}

// Copies controller 0's 104-byte pak file-system record to a0: six 16-byte steps, then 8 bytes.
TARVO_FUNC(func_80096234) {
    const std::uint32_t dst = arg_u32(ctx, 0);
    std::uint32_t off = 0;
    for (; off + 16 <= gin::kPakFsSize; off += 16)
        for (std::uint32_t w = 0; w < 16; w += 4) store_u32(rdram, dst + off + w, load_u32(rdram, gin::kPakFsRecords + off + w));
    for (std::uint32_t w = 0; w < 8; w += 4) store_u32(rdram, dst + off + w, load_u32(rdram, gin::kPakFsRecords + off + w));
}

// Initialises controller 0's pak; v0 = 0 for a usable controller pak, 11 for a rumble pak, else
// the pak initialisation's error (signed halfword).
TARVO_FUNC(func_80096284) {
    StackFrame frame(ctx, 0x20);
    take_bus(rdram, ctx);
    std::uint32_t s = callv(rdram, ctx, osPfsInitPak_tarvo, {gin::kSiEventQueue, gin::kPakFsRecords, 0});
    if ((s & 0xFFFFu) == gin::kPakIdUnusable) {
        const std::uint32_t r = callv(rdram, ctx, osMotorInit_tarvo, {gin::kSiEventQueue, gin::kPakFsRecords, 0});
        if (r == 0) {
            s = gin::kPakIsRumble;
        } else if (callv(rdram, ctx, func_80027130, {gin::kSiEventQueue, gin::kPakFsRecords, 0}) == 0) {
            s = gin::kPakIsRumble;
        }
    }
    give_bus(rdram, ctx);
    set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(s))));
}

// v0 = the pak check of controller 0 (0: a pak is present), under the token.
TARVO_FUNC(func_80096344) {
    StackFrame frame(ctx, 0x20);
    take_bus(rdram, ctx);
    const std::uint32_t s = callv(rdram, ctx, osPfsChecker_tarvo, {gin::kPakFsRecords});
    give_bus(rdram, ctx);
    set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(s))));
}

// Probes the accessory of controller a0 (starting the service on first use) and updates the
// accessory tables; v0 = 0x7FFE, 0x7FFD outside the probe mask, 0xFFFFFFFF when the start fails.
TARVO_FUNC(func_800963A0) {
    const std::uint32_t n = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 0)));
    StackFrame frame(ctx, 0x28);
    if (load_u32(rdram, gin::kServiceStarted) != 0) {
        query_status(rdram, ctx);
    } else {
        call_func(func_80095F68, rdram, ctx);
        if (ret_u32(ctx) == 0) return set_ret(ctx, 0xFFFFFFFFu);
    }
    if (((load_u8(rdram, gin::kProbeMask) >> (n & 31)) & 1) == 0) return set_ret(ctx, gin::kInputFalse);
    const std::uint32_t status = gin::kStatusArray + 4 * n;
    if ((load_u16(rdram, status) & 0x0005u) != 0x0005u) return set_ret(ctx, gin::kInputTrue);
    if ((load_u8(rdram, status + 2) & 0x01u) == 0) {
        set_accessory(rdram, n, gin::kAccessoryNone);
        return set_ret(ctx, gin::kInputTrue);
    }
    const std::uint32_t pfs = gin::kPakFsRecords + gin::kPakFsSize * n;
    take_bus(rdram, ctx);
    const std::uint32_t s = callv(rdram, ctx, osPfsInitPak_tarvo, {gin::kSiEventQueue, pfs, n});
    give_bus(rdram, ctx);
    if (s == 0) {
        set_accessory(rdram, n, gin::kAccessoryControllerPak);
    } else if (s == gin::kPakIdUnusable) {
        take_bus(rdram, ctx);
        const std::uint32_t r = callv(rdram, ctx, osMotorInit_tarvo, {gin::kSiEventQueue, pfs, n});
        give_bus(rdram, ctx);
        if (r == 0) {
            set_accessory(rdram, n, gin::kAccessoryRumblePak);
            store_u32(rdram, gin::kRumbleReady + 4 * n, 1);
        }
    }
    set_ret(ctx, gin::kInputTrue);
}

// ---------------------------------------------------------------------------------------
// Archive item cache: six size classes of entries, least recently used entry replaced.

namespace {
constexpr std::uint32_t kCacheSlots = 0x800E3220u, kCacheSlotCount = 1500;
constexpr std::uint32_t kClassData = 0x800CB220u, kClassStamps = 0x800CB238u, kClassKeys = 0x800CB250u,
                        kClassCount = 0x800CB268u;
constexpr std::uint32_t kClassShift = 0x800C4400u, kClassBigCounts = 0x800C4418u, kCacheTime = 0x800C0A54u;
constexpr std::uint32_t kKeyBase18 = 0x800DFD24u, kKeyBase19 = 0x800DFD26u, kKeyBase20 = 0x800DFD28u;
constexpr std::uint32_t kMemSize = 0x80000318u;

std::uint32_t slot(std::uint32_t key) { return kCacheSlots + 8 * key; }
std::uint32_t entry_address(const std::uint8_t* rdram, std::uint32_t k, std::uint32_t i) {
    return load_u32(rdram, kClassData + 4 * k) + (i << (load_u32(rdram, kClassShift + 4 * k) & 31u));
}
}  // namespace

// Marks every slot not cached.
TARVO_FUNC(func_80094A30) {
    for (std::uint32_t key = 0; key < kCacheSlotCount; ++key) store_u16(rdram, slot(key) + 4, 0xFFFF);
}

// A block of a0 bytes from the first heap, else (after the game's fallback step) zeroed from the second.
TARVO_FUNC(func_80094A5C) {
    const std::uint32_t size = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t block = callv(rdram, ctx, func_800802B4, {size});
    if (block != 0) return set_ret(ctx, block);
    callv(rdram, ctx, func_80078054, {0});
    set_ret(ctx, callv(rdram, ctx, func_80080184, {size}));
}

// Sets up class a0 with a1 entries (the game's own count on a console with more than 4 MiB).
TARVO_FUNC(func_80094A98) {
    const std::uint32_t k = arg_u32(ctx, 0);
    std::uint32_t n = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    if (load_u32(rdram, kMemSize) > 0x400000u) n = load_u8(rdram, kClassBigCounts + k);
    store_u32(rdram, kClassData + 4 * k, callv(rdram, ctx, func_80094A5C, {(n * (128u << k)) | 0x10u}));
    store_u32(rdram, kClassStamps + 4 * k, callv(rdram, ctx, func_80094A5C, {4 * n}));
    store_u32(rdram, kClassKeys + 4 * k, callv(rdram, ctx, func_80094A5C, {2 * n}));
    store_u32(rdram, kClassCount + 4 * k, n);
    const std::uint32_t data = load_u32(rdram, kClassData + 4 * k);
    if (data % 16 != 0) store_u32(rdram, kClassData + 4 * k, (data + 15) & ~15u);
    const std::uint32_t stamps = load_u32(rdram, kClassStamps + 4 * k), keys = load_u32(rdram, kClassKeys + 4 * k);
    for (std::uint32_t i = 0; i < n; ++i) {
        store_u32(rdram, stamps + 4 * i, 0);
        store_u16(rdram, keys + 2 * i, 0xFFFF);
    }
}

// The entry of the class (word at a0) used least recently; ties go to the highest index.
TARVO_FUNC(func_80094720) {
    const std::uint32_t k = load_u32(rdram, arg_u32(ctx, 0));
    const std::uint32_t stamps = load_u32(rdram, kClassStamps + 4 * k);
    std::uint32_t best = load_u32(rdram, kCacheTime) + 1, chosen = 0;
    for (std::int32_t i = load_s32(rdram, kClassCount + 4 * k) - 1; i >= 0; --i) {
        const std::uint32_t s = load_u32(rdram, stamps + 4 * static_cast<std::uint32_t>(i));
        if (s < best) best = s, chosen = static_cast<std::uint32_t>(i);
    }
    set_ret(ctx, chosen);
}

// Loads item `key` (a0) of a2 bytes into class a1, in place of the entry used least recently.
TARVO_FUNC(func_80094788) {
    const std::uint32_t key = arg_u32(ctx, 0) & 0xFFFFu, k = arg_u32(ctx, 1), size = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t class_word = frame.addr(0x18);
    store_u32(rdram, class_word, k);
    const std::uint32_t i = callv(rdram, ctx, func_80094720, {class_word});
    const std::uint32_t keys = load_u32(rdram, kClassKeys + 4 * k);
    const std::uint32_t old = load_u16(rdram, keys + 2 * i);
    if (old != 0xFFFF) store_u16(rdram, slot(old) + 4, 0xFFFF);
    store_u16(rdram, keys + 2 * i, static_cast<std::uint16_t>(key));
    store_u16(rdram, slot(key) + 4, static_cast<std::uint16_t>(i));
    store_u16(rdram, slot(key) + 6, static_cast<std::uint16_t>(k));
    callv(rdram, ctx, func_80001768, {entry_address(rdram, k, i), load_u32(rdram, slot(key)), size});
    set_ret(ctx, i);
}

// Address of item a1 of type a2 (a3 bytes): cached, loaded on a miss, or the record's own data.
TARVO_FUNC(func_800948B4) {
    const std::uint32_t record = arg_u32(ctx, 0), number = arg_u32(ctx, 1), type = arg_u32(ctx, 2), size = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    if (load_u16(rdram, record + 18) & 0x2000u) return set_ret(ctx, load_u32(rdram, record + 4));
    const std::uint32_t c = size <= 128 ? 0 : size <= 256 ? 1 : size <= 512 ? 2 : size <= 1024 ? 3 : size <= 2048 ? 4 : 5;
    std::uint32_t base;
    if (type == 18) base = load_u16(rdram, kKeyBase18);
    else if (type == 19) base = load_u16(rdram, kKeyBase19);
    else if (type == 20) base = load_u16(rdram, kKeyBase20);
    else {
        callv(rdram, ctx, func_800034F0, {0x800C8AD0u, 0x800C8AF0u, 454});
        call_func(func_8008498C, rdram, ctx);
        return;
    }
    const std::uint32_t key = (base + number) & 0xFFFFu;
    std::uint32_t i = load_u16(rdram, slot(key) + 4);
    if (i == 0xFFFF) i = callv(rdram, ctx, func_80094788, {key, c, size});
    const std::uint32_t k = load_u16(rdram, slot(key) + 6);
    store_u32(rdram, load_u32(rdram, kClassStamps + 4 * k) + 4 * i, load_u32(rdram, kCacheTime));
    set_ret(ctx, entry_address(rdram, k, i));
}

// Reads a3 bytes of archive item (directory a2, entry a1) straight to a0.
TARVO_FUNC(func_80094864) {
    const std::uint32_t dst = arg_u32(ctx, 0), size = arg_u32(ctx, 3);
    const auto entry = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 1)));
    const auto dir = static_cast<std::uint32_t>(static_cast<std::int16_t>(arg_u32(ctx, 2)));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t position = callv(rdram, ctx, func_80001CBC, {dir, entry});
    callv(rdram, ctx, func_80001768, {dst, position, size});
}

// ---------------------------------------------------------------------------------------
// Demo input playback: recorded pad records streamed from the cartridge in place of controller 0.

namespace {
constexpr std::uint32_t kDemoState = 0x800C4480u, kDemoStep = 0x800C4484u, kDemoTag = 0x800C4488u,
                        kDemoIndex = 0x800C44D0u;
constexpr std::uint32_t kDemoInfo = 0x800CB520u, kDemoCount = 0x800CB540u, kDemoOffset = 0x800CB544u,
                        kDemoValues = 0x800CB548u, kDemoPad = 0x800CB554u;
constexpr std::uint32_t kDemoTable = 0x011317E0u, kDemoDescriptorSize = 244;
constexpr std::uint32_t kDemoLoadedFlag = 0x800BF8C0u;
}  // namespace

// Record 0 next, and the random numbers from seed 1.
TARVO_FUNC(func_80096630) {
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, kDemoStep, 0);
    callv(rdram, ctx, func_8009C080, {1});
    call_func(func_8009C1FC, rdram, ctx);
}

// Reads recorded record `demo_step` into the demo pad (the cartridge is read from an even address).
TARVO_FUNC(func_8009665C) {
    StackFrame frame(ctx, 0x38);
    const std::uint32_t buf = (frame.addr(0x18) + 7) & ~7u;
    const std::uint32_t k = load_u32(rdram, kDemoStep);
    store_u32(rdram, kDemoStep, k + 1);
    const std::uint32_t a = kDemoTable + load_u32(rdram, kDemoOffset) + 6 * k;
    callv(rdram, ctx, func_80002748, {a & ~1u, (a & ~1u) + 16, buf, 0});
    for (std::uint32_t i = 0; i < 5; ++i) store_u8(rdram, kDemoPad + i, load_u8(rdram, buf + (a & 1u) + i));
    store_u32(rdram, kDemoTag, load_u8(rdram, buf + 5));
}

// Loads the next demo of the cartridge's table: name, record count and offset, start values and
// its save data.
TARVO_FUNC(func_80096718) {
    StackFrame frame(ctx, 0x130);
    const std::uint32_t count = frame.addr(0x18), desc = frame.addr(0x20);
    callv(rdram, ctx, func_80002748, {kDemoTable, kDemoTable + 4, count, 0});
    const std::uint32_t i = load_u32(rdram, kDemoIndex);
    store_u32(rdram, kDemoIndex, i + 1 == load_u32(rdram, count) ? 0 : i + 1);
    const std::uint32_t from = kDemoTable + 4 + kDemoDescriptorSize * i;
    callv(rdram, ctx, func_80002748, {from, from + kDemoDescriptorSize, desc, 0});
    callv(rdram, ctx, func_80003458, {kDemoInfo, desc, 32});
    store_u32(rdram, kDemoCount, load_u32(rdram, desc + 236));
    store_u32(rdram, kDemoOffset, load_u32(rdram, desc + 240));
    for (std::uint32_t v = 0; v < 3; ++v) store_u32(rdram, kDemoValues + 4 * v, load_u32(rdram, desc + 224 + 4 * v));
    callv(rdram, ctx, func_8003D8AC, {desc + 32});
    store_u8(rdram, kDemoLoadedFlag, 0);
    set_ret(ctx, kDemoInfo);
}

// Requests playback (when none is on) and hands out the demo's three start values.
TARVO_FUNC(func_80096818) {
    const std::uint32_t out = arg_u32(ctx, 0);
    if (load_u32(rdram, kDemoState) == 0) store_u32(rdram, kDemoState, 3);
    for (std::uint32_t v = 0; v < 3; ++v) store_u32(rdram, out + 4 * v, load_u32(rdram, kDemoValues + 4 * v));
    set_ret(ctx, load_u32(rdram, kDemoValues + 8));
}

TARVO_FUNC(func_80096858) {}

// First step of the drawing start-up: fog off. The routine is eight instructions long, room
// for this one call and its frame only.
TARVO_FUNC(func_80094BC0) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800875C0, rdram, ctx);
}
