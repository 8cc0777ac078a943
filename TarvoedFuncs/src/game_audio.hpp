// Addresses, record offsets and call helpers of the game's audio library (section 0): event
// queues, lists, the audio heap, the synthesizer driver and its filter chain.
#pragma once

#include <cstdint>

#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

namespace tarvoed::audio {

using namespace tarvo::kit;

// The word that holds the one synthesizer driver.
inline constexpr std::uint32_t kDriverSlot = 0x8001A400u;

// ListLink: next, previous.
inline constexpr std::uint32_t kLinkNext = 0x00, kLinkPrev = 0x04;

// EventQueue: free list, allocated list, one cleared word.
inline constexpr std::uint32_t kQueueFree = 0x00, kQueueAlloc = 0x08;
// EventListItem (28 bytes): link, delta, the 16-byte event (its first halfword is the type).
inline constexpr std::uint32_t kItemSize = 28, kItemDelta = 0x08, kItemEvent = 0x0C;
inline constexpr std::int32_t kQueueEnd = 0x7FFFFFFF;
inline constexpr std::int16_t kReservedEventType = 9;

// AudioHeap: base, current, length, count.
inline constexpr std::uint32_t kHeapBase = 0x00, kHeapCur = 0x04, kHeapLen = 0x08, kHeapCount = 0x0C;

// Inserts elem after pred through the game's list routine.
inline void list_insert(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t elem, std::uint32_t pred) {
    set_reg(ctx, a0, elem);
    set_reg(ctx, a1, pred);
    call_func(func_80004B0C, rdram, ctx);
}
// Removes elem from its list through the game's list routine.
inline void list_remove(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t elem) {
    set_reg(ctx, a0, elem);
    call_func(func_80004B2C, rdram, ctx);
}
// The game's byte copy, source first.
inline void byte_copy(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t src, std::uint32_t dst,
                      std::uint32_t n) {
    set_reg(ctx, a0, src);
    set_reg(ctx, a1, dst);
    set_reg(ctx, a2, n);
    call_func(func_80011350, rdram, ctx);
}
// The interrupt mask around queue work: first with 1, then with what the first call left in
// v0. The mask entry is empty here, so that is v0 as it was before the call.
inline std::uint32_t mask_begin(std::uint8_t* rdram, cpu_context* ctx) {
    set_reg(ctx, a0, 1);
    call_func(os_noop_entry, rdram, ctx);
    // argcheck: kept v0
    return ret_u32(ctx);
}
inline void mask_end(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t mask) {
    set_reg(ctx, a0, mask);
    call_func(os_noop_entry, rdram, ctx);
}

// SynthDriver.
namespace drv {
inline constexpr std::uint32_t kClients = 0x00, kFreeVoices = 0x04, kAllocVoices = 0x0C, kReleasedVoices = 0x14;
inline constexpr std::uint32_t kNextChange = 0x1C, kCurTime = 0x20, kDma = 0x24, kHeap = 0x28, kFreeUpdates = 0x2C;
inline constexpr std::uint32_t kMainBus = 0x30, kAuxBuses = 0x34, kOutput = 0x38, kVoiceCount = 0x3C;
inline constexpr std::uint32_t kAuxCount = 0x40, kRate = 0x44, kChunk = 0x48;
}  // namespace drv
// SynthConfig.
namespace cfg {
inline constexpr std::uint32_t kVoices = 0x04, kUpdates = 0x08, kDma = 0x10, kHeap = 0x14, kRate = 0x18;
inline constexpr std::uint32_t kEffectType = 0x1C, kEffectList = 0x20;
}  // namespace cfg
// PhysicalVoice (220 bytes).
namespace pvoice {
inline constexpr std::uint32_t kSize = 220, kVoice = 0x08, kChannel = 0x0C, kLoader = 0x10, kResampler = 0x58;
inline constexpr std::uint32_t kEnvMixer = 0x8C, kStealOffset = 0xD8;
}  // namespace pvoice
// PlayerNode: next, client data, handler, -, next call time.
inline constexpr std::uint32_t kNodeNext = 0x00, kNodeHandler = 0x08, kNodeNextCall = 0x10;
inline constexpr std::uint32_t kUpdateSize = 28, kAuxBusSize = 76;

// The audio heap's allocation of count x size bytes (the first two arguments are 0).
inline std::uint32_t heap_alloc(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, std::uint32_t heap,
                                std::uint32_t count, std::uint32_t size) {
    set_reg(ctx, a0, 0);
    set_reg(ctx, a1, 0);
    set_reg(ctx, a2, heap);
    set_reg(ctx, a3, count);
    frame.set_arg(rdram, 4, size);
    call_func(func_80011300, rdram, ctx);
    return ret_u32(ctx);
}
// A direct call with three word arguments.
inline void call3(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f, std::uint32_t x0, std::uint32_t x1 = 0,
                  std::uint32_t x2 = 0) {
    set_reg(ctx, a0, x0);
    set_reg(ctx, a1, x1);
    set_reg(ctx, a2, x2);
    call_func(f, rdram, ctx);
}
// The same for a callee that answers in v0.
inline std::uint32_t call3_ret(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc f, std::uint32_t x0,
                               std::uint32_t x1 = 0, std::uint32_t x2 = 0) {
    call3(rdram, ctx, f, x0, x1, x2);
    return ret_u32(ctx);
}

// SynthFilter header: source, pull routine, parameter routine (console addresses).
inline constexpr std::uint32_t kFilterSource = 0x00, kFilterPull = 0x04, kFilterParam = 0x08;

// Calls a filter's parameter routine with (filter, code, value); answers v0.
inline std::uint32_t filter_param(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t filter, std::uint32_t code,
                                  std::uint32_t value) {
    const std::uint32_t routine = load_u32(rdram, filter + kFilterParam);
    set_reg(ctx, a0, filter);
    set_reg(ctx, a1, code);
    set_reg(ctx, a2, value);
    call_vram(rdram, ctx, routine);
    return ret_u32(ctx);
}
// Calls a filter's pull routine; the caller's frame holds the outgoing stack word at sp + 0x10.
// Answers the new end of the command list.
inline std::uint32_t filter_pull(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, std::uint32_t filter,
                                 std::uint32_t buf, std::uint32_t count, std::uint32_t time, std::uint32_t pos) {
    const std::uint32_t routine = load_u32(rdram, filter + kFilterPull);
    set_reg(ctx, a0, filter);
    set_reg(ctx, a1, buf);
    set_reg(ctx, a2, count);
    set_reg(ctx, a3, time);
    frame.set_arg(rdram, 4, pos);
    call_vram(rdram, ctx, routine);
    return ret_u32(ctx);
}
// Writes one audio command at pos; answers the position after it.
inline std::uint32_t put_cmd(std::uint8_t* rdram, std::uint32_t pos, std::uint32_t w0, std::uint32_t w1) {
    store_u32(rdram, pos, w0);
    store_u32(rdram, pos + 4, w1);
    return pos + 8;
}
// The console's virtual-to-physical conversion.
inline std::uint32_t to_physical(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t vaddr) {
    set_reg(ctx, a0, vaddr);
    call_func(osVirtualToPhysical_tarvo, rdram, ctx);
    return ret_u32(ctx);
}

}  // namespace tarvoed::audio
