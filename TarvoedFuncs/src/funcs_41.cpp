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
