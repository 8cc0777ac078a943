// Translated game functions, file 47 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// ---- Audio manager: set-up, frame step and audio tasks, sample DMA cache, command ring,
// bank directory, effect presets and bank loading.

#include <cstdint>

#include "game_audio.hpp"
#include "game_audio_mgr.hpp"

namespace {
namespace am = tarvoed::audio_mgr;
using tarvoed::audio::list_insert;
using tarvoed::audio::list_remove;
using tarvoed::audio::to_physical;

std::uint32_t task_word(const std::uint8_t* rdram, std::uint32_t t, std::uint32_t off) { return load_u32(rdram, t + off); }
std::uint32_t ring_word(const std::uint8_t* rdram, std::uint32_t r, std::uint32_t off) { return load_u32(rdram, r + off); }
std::int32_t ring_s32(const std::uint8_t* rdram, std::uint32_t r, std::uint32_t off) { return load_s32(rdram, r + off); }
std::uint32_t entry_addr(const std::uint8_t* rdram, std::uint32_t i) {
    return load_u32(rdram, am::kBankEntries) + am::bank::kSize * i;
}
}  // namespace

// The synthesizer driver record.
TARVO_FUNC(func_800A6340) { set_ret(ctx, am::kSynthDriver); }

// One-time set-up of the manager's records from the synthesizer configuration in a0.
TARVO_FUNC(func_800A634C) {
    const std::uint32_t synth_cfg = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    store_u32(rdram, am::kFieldCount, 0);
    store_u32(rdram, am::kDmaCount, 0);
    store_u8(rdram, am::kDmaState, 0);
    for (std::uint32_t i = 0; i < 4; ++i) store_u32(rdram, am::kTasks + am::kTaskSize * i + am::kTaskOut, 0);
    store_u32(rdram, synth_cfg + 0x10, am::kDmaFactory);
    store_u32(rdram, synth_cfg + 0x18, load_u32(rdram, am::kBootAiRate));
    callv(rdram, ctx, func_80004AB0, {am::kSynthDriver, synth_cfg});
    store_u32(rdram, synth_cfg + 0x18, load_u32(rdram, am::kSynthDriver + 0x44));

    const float field_rate = load_u32(rdram, am::kTvType) == 0 ? 50.0f : 60.0f;
    store_f32(rdram, am::kFieldRate, field_rate);
    const float per_field = cvt_s_w(load_s32(rdram, synth_cfg + 0x18)) / field_rate;
    store_f32(rdram, am::kSamplesPerField, per_field);
    const std::int32_t n = trunc_w_s(per_field);
    const std::int32_t frame_samples = (n & ~15) + 16;
    store_u32(rdram, am::kFrameSamples, static_cast<std::uint32_t>(frame_samples));
    const std::int32_t q = frame_samples / 160;
    store_u32(rdram, am::kMaxSamples, static_cast<std::uint32_t>((q + 1) * 160));
    store_u32(rdram, am::kMinSamples, static_cast<std::uint32_t>(q * 160));

    for (std::uint32_t i = 0; i < am::kDmaBufCount; ++i)
        store_u32(rdram, am::kDmaBuffers + am::kDmaBufSize * i + am::kBufData, 0);
    store_u32(rdram, am::kDmaBuffers + am::kBufNext, 0);
    store_u32(rdram, am::kDmaBuffers + am::kBufPrev, 0);
    for (std::uint32_t i = 1; i < am::config_word(rdram, am::acfg::kDmaCount); ++i)
        list_insert(rdram, ctx, am::kDmaBuffers + am::kDmaBufSize * i, am::kDmaBuffers + am::kDmaBufSize * (i - 1));
    store_u32(rdram, am::kDmaUsed, 0);
    store_u32(rdram, am::kDmaFree, am::kDmaBuffers);
    for (std::uint32_t i = 0; i < am::config_word(rdram, am::acfg::kDmaCount); ++i) {
        const std::uint32_t size = am::config_word(rdram, am::acfg::kDmaSize);
        const std::uint32_t block = am::zone_alloc(rdram, ctx, 2, size);
        store_u32(rdram, am::kDmaBuffers + am::kDmaBufSize * i + am::kBufData, block);
        callv(rdram, ctx, func_800162C0, {block, 0, am::config_word(rdram, am::acfg::kDmaSize)});
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t out = am::kOutBuffers + am::kOutSize * i;
        const std::uint32_t block = am::zone_alloc(rdram, ctx, 2, static_cast<std::uint32_t>((q + 1) * 640));
        store_u32(rdram, out + am::kOutData, block);
        callv(rdram, ctx, func_800162C0, {block, 0, load_u32(rdram, am::kMaxSamples) * 4});
        store_u32(rdram, out + am::kOutCount, 0);
    }
    store_u32(rdram, am::kTasks + am::kTaskNext, 0);
    store_u32(rdram, am::kTasks + am::kTaskPrev, 0);
    for (std::uint32_t i = 1; i < am::kTaskCount; ++i)
        list_insert(rdram, ctx, am::kTasks + am::kTaskSize * i, am::kTasks + am::kTaskSize * (i - 1));
    store_u32(rdram, am::kTaskHead, 0);
    store_u32(rdram, am::kTaskTail, 0);
    store_u32(rdram, am::kTaskFree, am::kTasks);
    callv(rdram, ctx, osCreateMesgQueue_tarvo,
          {am::kDmaQueue, am::kDmaMsgs, am::config_word(rdram, am::acfg::kDmaQueueSize)});

    const std::uint32_t t = am::kAudioTask;
    store_u32(rdram, t + 0x00, 2);
    store_u32(rdram, t + 0x04, 0);
    store_u32(rdram, t + 0x08, am::kUcodeBoot);
    store_u32(rdram, t + 0x0C, am::kUcode - am::kUcodeBoot);
    store_u32(rdram, t + 0x10, am::kUcode);
    store_u32(rdram, t + 0x14, 4096);
    store_u32(rdram, t + 0x18, am::kUcodeData);
    store_u32(rdram, t + 0x1C, 2048);
    store_u32(rdram, t + 0x20, 0);
    store_u32(rdram, t + 0x24, 0);
    store_u32(rdram, t + 0x38, 0);
    store_u32(rdram, t + 0x3C, 0);

    frame.set_arg(rdram, 4, am::kCmdRingShift);
    callv(rdram, ctx, func_800A70D0, {am::kCmdRing, am::kCmdRingMemory, am::kCmdRingBytes, am::kCmdRingUnit});
    store_u32(rdram, am::kReady, 1);
}

// Takes a frame task from the free list (links cleared), or 0.
TARVO_FUNC(func_800A6744) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t t = load_u32(rdram, am::kTaskFree);
    if (t == 0) {
        set_ret(ctx, 0);
        return;
    }
    store_u32(rdram, am::kTaskFree, task_word(rdram, t, am::kTaskNext));
    list_remove(rdram, ctx, t);
    store_u32(rdram, t + am::kTaskNext, 0);
    store_u32(rdram, t + am::kTaskPrev, 0);
    set_ret(ctx, t);
}

// Appends the task in a0 to the queue of built tasks.
TARVO_FUNC(func_800A679C) {
    const std::uint32_t t = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t tail = load_u32(rdram, am::kTaskTail);
    if (tail != 0) {
        list_insert(rdram, ctx, t, tail);
        store_u32(rdram, am::kTaskTail, t);
    } else {
        store_u32(rdram, am::kTaskHead, t);
        store_u32(rdram, am::kTaskTail, t);
    }
}

// Whether the oldest queued task may be started (it was not built in this step).
TARVO_FUNC(func_800A67F0) {
    const std::uint32_t head = load_u32(rdram, am::kTaskHead);
    const bool ready = load_u32(rdram, am::kReady) != 0 && head != 0 &&
                       task_word(rdram, head, am::kTaskStamp) != load_u32(rdram, am::kFieldCount);
    set_ret(ctx, ready ? 1 : 0);
}

// Checks the oldest task before it runs: one built in this very step stops the game.
TARVO_FUNC(func_800A682C) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t head = load_u32(rdram, am::kTaskHead);
    if (task_word(rdram, head, am::kTaskStamp) == load_u32(rdram, am::kFieldCount)) {
        // argcheck: unused a3
        callv(rdram, ctx, func_800034F0, {0x800C9150u, 0x800C9170u, 382});
        call_func(func_8008498C, rdram, ctx);
    }
    set_ret(ctx, task_word(rdram, head, am::kTaskEnd));
}

// Retires the oldest task: its ring block is freed, it goes back to the free list, and the last
// task of a field doubles its buffer's samples (16-bit, wrapping).
TARVO_FUNC(func_800A6888) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t h = load_u32(rdram, am::kTaskHead);
    callv(rdram, ctx, func_800A7194, {am::kCmdRing, task_word(rdram, h, am::kTaskList)});
    store_u32(rdram, am::kTaskHead, task_word(rdram, h, am::kTaskNext));
    list_remove(rdram, ctx, h);
    store_u32(rdram, h + am::kTaskNext, 0);
    store_u32(rdram, h + am::kTaskPrev, 0);
    const std::uint32_t free_head = load_u32(rdram, am::kTaskFree);
    if (free_head != 0)
        list_insert(rdram, ctx, h, free_head);
    else
        store_u32(rdram, am::kTaskFree, h);
    if (load_u32(rdram, am::kTaskTail) == h) store_u32(rdram, am::kTaskTail, 0);
    if (task_word(rdram, h, am::kTaskEnd) != 0) {
        const std::uint32_t out = task_word(rdram, h, am::kTaskOut);
        const std::uint32_t data = load_u32(rdram, out + am::kOutData);
        const std::uint32_t bytes = load_u32(rdram, out + am::kOutCount) * 4;
        for (std::uint32_t off = 0; off < bytes; off += 2)
            store_u16(rdram, data + off, static_cast<std::uint16_t>(load_u16(rdram, data + off) << 1));
    }
}

// Starts the oldest queued task on the RSP.
TARVO_FUNC(func_800A696C) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t h = load_u32(rdram, am::kTaskHead);
    store_u32(rdram, am::kAudioTask + 0x30, task_word(rdram, h, am::kTaskList));
    store_u32(rdram, am::kAudioTask + 0x34, task_word(rdram, h, am::kTaskCmds) * 8);
    call_func(os_noop_entry, rdram, ctx);
    callv(rdram, ctx, os_noop_entry, {am::kAudioTask});
    callv(rdram, ctx, osSpTaskStartGo_tarvo, {am::kAudioTask});
}

// The field's length in sample frames, with a hysteresis counter against quick switching.
TARVO_FUNC(func_800A69C8) {
    const std::int32_t queued = load_s32(rdram, am::kAiQueued);
    std::int32_t h = load_s32(rdram, am::kSizeHysteresis);
    const std::uint32_t big = load_u32(rdram, am::kMaxSamples), small = load_u32(rdram, am::kMinSamples);
    const double rate = cvt_d_s(load_f32(rdram, am::kFieldRate));
    std::uint32_t result;
    if (c_eq(rate, load_f64(rdram, am::kSameRateConstant))) {
        if (queued > 179) {
            if (h != 0) --h;
            result = small;
        } else if (h != 0) {
            --h;
            result = small;
        } else {
            h = 2;
            result = big;
        }
    } else if (queued >= 61) {
        if (h == 0) {
            h = 3;
            result = small;
        } else {
            --h;
            result = big;
        }
    } else {
        if (h != 0) --h;
        result = big;
    }
    store_u32(rdram, am::kSizeHysteresis, static_cast<std::uint32_t>(h));
    set_ret(ctx, result);
}

// The next output buffer to build into.
TARVO_FUNC(func_800A6AB0) {
    const std::uint32_t n = load_u32(rdram, am::kBuildCount);
    store_u32(rdram, am::kBuildCount, n + 1);
    set_ret(ctx, am::kOutBuffers + am::kOutSize * (n & 3));
}

// Builds the field's tasks, 160 frames each; v0 = 1 while the ring keeps room for three more
// maximal command lists.
TARVO_FUNC(func_800A6AF0) {
    std::uint32_t n = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    call_func(func_800A6AB0, rdram, ctx);
    const std::uint32_t out = ret_u32(ctx);
    store_u32(rdram, out + am::kOutCount, n);
    std::uint32_t dst = to_physical(rdram, ctx, load_u32(rdram, out + am::kOutData));
    call_func(func_800A6FC4, rdram, ctx);
    std::uint32_t t = 0;
    while (n != 0) {
        callv(rdram, ctx, func_800A71C4, {am::kCmdRing});
        call_func(func_800A6744, rdram, ctx);
        t = ret_u32(ctx);
        if (t == 0) {
            t = load_u32(rdram, am::kTaskTail);
            break;
        }
        store_u32(rdram, t + am::kTaskOut, out);
        store_u32(rdram, t + am::kTaskList, callv(rdram, ctx, func_800A7124, {am::kCmdRing}));
        store_u32(rdram, t + am::kTaskEnd, 0);
        store_u32(rdram, t + am::kTaskStamp, load_u32(rdram, am::kFieldCount));
        callv(rdram, ctx, func_80006BFC, {task_word(rdram, t, am::kTaskList), t + am::kTaskCmds, dst, am::kChunkFrames});
        dst += am::kChunkBytes;
        callv(rdram, ctx, os_noop_entry, {task_word(rdram, t, am::kTaskList), task_word(rdram, t, am::kTaskCmds) * 8});
        n -= am::kChunkFrames;
        callv(rdram, ctx, func_800A7160, {am::kCmdRing, task_word(rdram, t, am::kTaskCmds) * 8});
        callv(rdram, ctx, func_800A679C, {t});
    }
    store_u32(rdram, t + am::kTaskEnd, 1);
    const std::uint32_t x_addr = frame.addr(0x20), y_addr = frame.addr(0x24);
    callv(rdram, ctx, func_800A7220, {am::kCmdRing, x_addr, y_addr});
    const std::int32_t x = load_s32(rdram, x_addr), y = load_s32(rdram, y_addr);
    const bool room = y != 0 ? (x / 1300 + y / 1300 >= 3) : (x >= 3900);
    set_ret(ctx, room ? 1 : 0);
}

// Hands the next buffer to the audio interface and picks the field's length (stored at a0).
TARVO_FUNC(func_800A6C68) {
    const std::uint32_t request = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    call_func(osAiGetLength_tarvo, rdram, ctx);
    store_u32(rdram, am::kAiQueued, ret_u32(ctx) >> 2);
    call_func(func_800A69C8, rdram, ctx);
    store_u32(rdram, request, ret_u32(ctx));
    const std::uint32_t n = load_u32(rdram, am::kPlayCount) + 1;
    store_u32(rdram, am::kPlayCount, n);
    const std::uint32_t out = am::kOutBuffers + am::kOutSize * (n & 3);
    callv(rdram, ctx, osAiSetNextBuffer_tarvo, {load_u32(rdram, out + am::kOutData), load_u32(rdram, out + am::kOutCount) * 4});
    store_u32(rdram, am::kFieldCount, load_u32(rdram, am::kFieldCount) + 1);
    const std::uint32_t head = load_u32(rdram, am::kTaskHead);
    const std::uint32_t due = load_u32(rdram, am::kOutBuffers + am::kOutSize * ((n + 1) & 3) + am::kOutData);
    const bool busy = head != 0 && load_u32(rdram, task_word(rdram, head, am::kTaskOut) + am::kOutData) == due;
    set_ret(ctx, busy ? 1 : 0);
}

// The frame step, once per retrace.
TARVO_FUNC(func_800A6D60) {
    StackFrame frame(ctx, 0x20);
    if (load_u32(rdram, am::kReady) == 0) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t u = callv(rdram, ctx, func_800A6C68, {am::kFieldRequest});
    call_func(func_800AA4E8, rdram, ctx);
    callv(rdram, ctx, func_800A9FE4, {load_u32(rdram, am::kFieldRequest)});
    callv(rdram, ctx, func_800ABCF8, {load_u32(rdram, am::kFieldRequest)});
    call_func(func_800A79AC, rdram, ctx);
    call_func(func_800AA510, rdram, ctx);
    const std::uint32_t r = callv(rdram, ctx, func_800A6AF0, {load_u32(rdram, am::kFieldRequest)});
    set_ret(ctx, r == 0 ? 1 : (u != 0 ? 1 : 0));
}

// The DMA callback: a0 = cartridge address, a1 = length; v0 = physical address of the bytes.
TARVO_FUNC(func_800A6DE4) {
    const std::uint32_t addr = arg_u32(ctx, 0), len = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t end = addr + len;
    const std::uint32_t size = am::config_word(rdram, am::acfg::kDmaSize);
    std::uint32_t prev = 0;
    for (std::uint32_t b = load_u32(rdram, am::kDmaUsed); b != 0; b = load_u32(rdram, b + am::kBufNext)) {
        const std::uint32_t start = load_u32(rdram, b + am::kBufStart);
        if (addr < start) break;
        if (end <= start + size) {
            store_u32(rdram, b + am::kBufLast, load_u32(rdram, am::kFieldCount));
            set_ret(ctx, to_physical(rdram, ctx, load_u32(rdram, b + am::kBufData) + addr - start));
            return;
        }
        prev = b;
    }
    const std::uint32_t buf = load_u32(rdram, am::kDmaFree);
    if (buf == 0) {
        set_ret(ctx, to_physical(rdram, ctx, load_u32(rdram, am::kDmaUsed)));
        return;
    }
    store_u32(rdram, am::kDmaFree, load_u32(rdram, buf + am::kBufNext));
    list_remove(rdram, ctx, buf);
    if (prev != 0) {
        list_insert(rdram, ctx, buf, prev);
    } else {
        const std::uint32_t first = load_u32(rdram, am::kDmaUsed);
        if (first != 0) {
            store_u32(rdram, buf + am::kBufNext, first);
            store_u32(rdram, buf + am::kBufPrev, 0);
            store_u32(rdram, first + am::kBufPrev, buf);
        } else {
            store_u32(rdram, buf + am::kBufNext, 0);
            store_u32(rdram, buf + am::kBufPrev, 0);
        }
        store_u32(rdram, am::kDmaUsed, buf);
    }
    const std::uint32_t even = addr & ~1u;
    store_u32(rdram, buf + am::kBufStart, even);
    store_u32(rdram, buf + am::kBufLast, load_u32(rdram, am::kFieldCount));
    const std::uint32_t count = load_u32(rdram, am::kDmaCount);
    frame.set_arg(rdram, 4, load_u32(rdram, buf + am::kBufData));
    frame.set_arg(rdram, 5, size);
    frame.set_arg(rdram, 6, am::kDmaQueue);
    callv(rdram, ctx, osPiStartDma_tarvo, {am::kDmaIo + am::kDmaIoSize * count, 0, 0, even});
    store_u32(rdram, am::kDmaCount, count + 1);
    set_ret(ctx, to_physical(rdram, ctx, load_u32(rdram, buf + am::kBufData)) + (addr & 1));
}

// The DMA callback factory: builds the lists once, hands out the state and the callback.
TARVO_FUNC(func_800A6F88) {
    if (load_u8(rdram, am::kDmaState) == 0) {
        store_u32(rdram, am::kDmaFree, am::kDmaBuffers);
        store_u32(rdram, am::kDmaUsed, 0);
        store_u8(rdram, am::kDmaState, 1);
    }
    store_u32(rdram, arg_u32(ctx, 0), am::kDmaState);
    set_ret(ctx, am::kDmaCallback);
}

// Per-field bookkeeping of the DMA cache: takes the replies, releases buffers unused for a few
// steps and advances the step counter.
TARVO_FUNC(func_800A6FC4) {
    StackFrame frame(ctx, 0x28);
    const std::uint32_t scratch = frame.addr(0x20);
    for (std::uint32_t i = 0; i < load_u32(rdram, am::kDmaCount); ++i)
        callv(rdram, ctx, osRecvMesg_tarvo, {am::kDmaQueue, scratch, 0});
    std::uint32_t b = load_u32(rdram, am::kDmaUsed);
    while (b != 0) {
        const std::uint32_t next = load_u32(rdram, b + am::kBufNext);
        const std::uint32_t age = load_u32(rdram, b + am::kBufLast) + am::config_word(rdram, am::acfg::kDmaAge) + 3;
        if (age < load_u32(rdram, am::kFieldCount)) {
            if (load_u32(rdram, am::kDmaUsed) == b) store_u32(rdram, am::kDmaUsed, next);
            list_remove(rdram, ctx, b);
            const std::uint32_t free_head = load_u32(rdram, am::kDmaFree);
            if (free_head != 0) {
                list_insert(rdram, ctx, b, free_head);
            } else {
                store_u32(rdram, am::kDmaFree, b);
                store_u32(rdram, b + am::kBufNext, 0);
                store_u32(rdram, b + am::kBufPrev, 0);
            }
        }
        b = next;
    }
    store_u32(rdram, am::kDmaCount, 0);
    store_u32(rdram, am::kFieldCount, load_u32(rdram, am::kFieldCount) + 1);
}

// Command ring set-up: a0 ring, a1 memory, a2 size, a3 unit, sp+0x10 alignment shift.
TARVO_FUNC(func_800A70D0) {
    const std::uint32_t r = arg_u32(ctx, 0), mem = arg_u32(ctx, 1), size = arg_u32(ctx, 2), unit = arg_u32(ctx, 3);
    const std::uint32_t shift = arg_u32(rdram, ctx, 4);
    store_u32(rdram, r + am::ring::kShift, shift);
    const std::uint32_t base = (mem & 3) != 0 ? mem + 4 - (mem & 3) : mem;
    const std::uint32_t end = (mem + size) & ~3u;
    store_u32(rdram, r + am::ring::kBase, base);
    store_u32(rdram, r + am::ring::kEnd, end);
    store_u32(rdram, r + am::ring::kWrite, base);
    store_u32(rdram, r + am::ring::kRead, end);
    store_u32(rdram, r + am::ring::kReserve, unit << ((shift - 2) & 31));
}

// The start of a new block at the write pointer, aligned.
TARVO_FUNC(func_800A7124) {
    const std::uint32_t r = arg_u32(ctx, 0);
    const std::uint32_t s = ring_word(rdram, r, am::ring::kShift);
    std::uint32_t p = ring_word(rdram, r, am::ring::kWrite) + 4;
    if ((p & ((1u << s) - 1)) != 0) p = ((p >> s) + 1) << s;
    store_u32(rdram, r + am::ring::kWrite, p);
    set_ret(ctx, p);
}

// Commits a1 bytes of the block just allocated.
TARVO_FUNC(func_800A7160) {
    const std::uint32_t r = arg_u32(ctx, 0), bytes = arg_u32(ctx, 1);
    const std::uint32_t words = (bytes + 3) >> 2;
    const std::uint32_t w = ring_word(rdram, r, am::ring::kWrite);
    store_u32(rdram, w - 4, words);
    store_u32(rdram, r + am::ring::kWrite, w + 4 * words);
}

// Frees the oldest block (a1); freeing the last one empties the ring.
TARVO_FUNC(func_800A7194) {
    const std::uint32_t r = arg_u32(ctx, 0), block = arg_u32(ctx, 1);
    const std::uint32_t e = block + 4 * load_u32(rdram, block - 4);
    if (e != ring_word(rdram, r, am::ring::kWrite)) {
        store_u32(rdram, r + am::ring::kRead, e);
    } else {
        store_u32(rdram, r + am::ring::kWrite, ring_word(rdram, r, am::ring::kBase));
        store_u32(rdram, r + am::ring::kRead, ring_word(rdram, r, am::ring::kEnd));
    }
}

// Makes room at the write pointer; v0 = 1 when a reserve-sized block fits there.
TARVO_FUNC(func_800A71C4) {
    const std::uint32_t r = arg_u32(ctx, 0);
    const std::int32_t reserve = ring_s32(rdram, r, am::ring::kReserve);
    for (;;) {
        const std::uint32_t w = ring_word(rdram, r, am::ring::kWrite);
        const std::int32_t free_words = static_cast<std::int32_t>(ring_word(rdram, r, am::ring::kRead) - w) >> 2;
        if (free_words >= 0) {
            set_ret(ctx, free_words >= reserve ? 1 : 0);
            return;
        }
        if (reserve <= static_cast<std::int32_t>(ring_word(rdram, r, am::ring::kEnd) - w) >> 2) {
            set_ret(ctx, 1);
            return;
        }
        store_u32(rdram, r + am::ring::kWrite, ring_word(rdram, r, am::ring::kBase));
    }
}

// Free space in units of the alignment: a1 before the read pointer or the end, a2 after a wrap.
TARVO_FUNC(func_800A7220) {
    const std::uint32_t r = arg_u32(ctx, 0), first = arg_u32(ctx, 1), second = arg_u32(ctx, 2);
    const std::uint32_t s = ring_word(rdram, r, am::ring::kShift) - 2;
    const std::uint32_t w = ring_word(rdram, r, am::ring::kWrite), rd = ring_word(rdram, r, am::ring::kRead);
    const std::int32_t f = static_cast<std::int32_t>(rd - w) >> 2;
    if (f >= 0) {
        store_u32(rdram, first, static_cast<std::uint32_t>(f >> s));
        store_u32(rdram, second, 0);
    } else {
        const std::int32_t tail = static_cast<std::int32_t>(ring_word(rdram, r, am::ring::kEnd) - w) >> 2;
        const std::int32_t head = static_cast<std::int32_t>(rd - ring_word(rdram, r, am::ring::kBase)) >> 2;
        store_u32(rdram, first, static_cast<std::uint32_t>(tail >> s));
        store_u32(rdram, second, static_cast<std::uint32_t>(head >> s));
    }
}

// Fills the audio configuration when it is asked for; always clears the request.
TARVO_FUNC(func_800A72A0) {
    if (load_u32(rdram, am::kConfigPending) != 0) {
        static constexpr std::uint32_t values[15] = {160, 2, 54000, 48, 25, 40, 160, 22050, 1024, 64, 64, 1, 16, 0, 6};
        for (std::uint32_t i = 0; i < 15; ++i) store_u32(rdram, am::kConfig + 4 * i, values[i]);
    }
    store_u32(rdram, am::kConfigPending, 0);
}

// Reads the bank directory: the count, then the nine columns, with the directory's cartridge
// address added to columns 1..8. v0 = 0 when the block cannot be had.
TARVO_FUNC(func_800A7360) {
    StackFrame frame(ctx, 0x28);
    am::rom_read(rdram, ctx, am::kDirectoryRom, am::kDirectoryRom + 4, am::kBankCount);
    const std::uint32_t n = load_u32(rdram, am::kBankCount);
    const std::uint32_t d = am::zone_alloc(rdram, ctx, 2, n * 36);
    store_u32(rdram, am::kDirectoryBlock, d);
    if (d == 0) {
        am::sound_error(rdram, ctx, am::kSoundErrorNoMemory, 0x800C9190u);
        set_ret(ctx, 0);
        return;
    }
    am::rom_read(rdram, ctx, am::kDirectoryRom + 4, am::kDirectoryRom + 4 + n * 36, d);
    for (std::uint32_t c = 0; c < 9; ++c) store_u32(rdram, am::kColumnPtr[c], d + 4 * n * c);
    for (std::uint32_t i = 0; i < load_u32(rdram, am::kBankCount); ++i)
        for (int c = 1; c < 9; ++c) {
            const std::uint32_t at = load_u32(rdram, am::kColumnPtr[c]) + 4 * i;
            store_u32(rdram, at, load_u32(rdram, at) + am::kDirectoryRom);
        }
    set_ret(ctx, 1);
}

// Effect presets. Applies the live parameter block to the synthesizer's effect, section by
// section, parameters 2..9 of each.
TARVO_FUNC(func_800A7570) {
    StackFrame frame(ctx, 0x20);
    call_func(func_800A6340, rdram, ctx);
    store_u32(rdram, am::kEffectDriver, ret_u32(ctx));
    const std::uint32_t handle = callv(rdram, ctx, func_800077E0, {load_u32(rdram, am::kEffectDriver), 0, 0});
    store_u32(rdram, am::kEffectHandle, handle);
    const std::uint32_t params = load_u32(rdram, am::kEffectParams);
    for (store_u32(rdram, am::kEffectSection, 0);
         load_s32(rdram, am::kEffectSection) < load_s32(rdram, load_u32(rdram, am::kEffectParams));
         store_u32(rdram, am::kEffectSection, load_u32(rdram, am::kEffectSection) + 1)) {
        const std::uint32_t s = load_u32(rdram, am::kEffectSection);
        for (std::uint32_t p = 2; p <= 9; ++p) {
            const std::uint32_t k = 8 * s + p;
            callv(rdram, ctx, func_80007850,
                  {load_u32(rdram, am::kEffectDriver), load_u32(rdram, am::kEffectHandle),
                   static_cast<std::uint32_t>(static_cast<std::int16_t>(k)), params + 4 * k});
        }
    }
}

// One field of a preset switch: counts the delay down, then copies the sections of the chosen
// preset into the live block and applies it.
TARVO_FUNC(func_800A77EC) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t delay = load_u32(rdram, am::kEffectDelay);
    if (delay != 0) {
        store_u32(rdram, am::kEffectDelay, delay - 1);
        return;
    }
    const std::uint32_t live = load_u32(rdram, am::kEffectParams);
    const std::uint32_t src = load_u32(rdram, am::kEffectSource);
    for (store_u32(rdram, am::kEffectSection, 0); load_s32(rdram, am::kEffectSection) < load_s32(rdram, live);
         store_u32(rdram, am::kEffectSection, load_u32(rdram, am::kEffectSection) + 1)) {
        const std::uint32_t off = 8 + 32 * load_u32(rdram, am::kEffectSection);
        for (std::uint32_t w = 0; w < 32; w += 4) store_u32(rdram, live + off + w, load_u32(rdram, src + off + w));
    }
    call_func(func_800A7570, rdram, ctx);
    store_u32(rdram, am::kEffectFadeCallback, 0);
}

// Starts a switch: preset 0 at once, then the wanted preset after the effect has drained.
TARVO_FUNC(func_800A78C4) {
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, am::kEffectDelay, 0);
    store_u32(rdram, am::kEffectSource, am::kEffectPresets);
    call_func(func_800A77EC, rdram, ctx);
    const std::uint32_t request = load_u32(rdram, am::kEffectRequest);
    if (request == 0) return;
    const double length = cvt_d_w(load_s32(rdram, load_u32(rdram, am::kEffectParams) + 4));
    const double d = load_f64(rdram, am::kEffectDelayC1) * length / load_f64(rdram, am::kEffectDelayC2) /
                     load_f64(rdram, am::kEffectDelayC3);
    store_u32(rdram, am::kEffectPending, 0);
    store_u32(rdram, am::kEffectSource, am::kEffectPresets + am::kEffectPresetSize * request);
    store_u32(rdram, am::kEffectFadeCallback, 0x800A77ECu);
    store_u32(rdram, am::kEffectDelay, static_cast<std::uint32_t>(trunc_w_d(d) + 1));
}

// Requests preset a0 (0..9); larger numbers are ignored. v0 = 1.
TARVO_FUNC(func_800A7988) {
    const std::uint32_t preset = arg_u32(ctx, 0);
    if (preset < am::kEffectPresetCount) {
        store_u32(rdram, am::kEffectRequest, preset);
        store_u32(rdram, am::kEffectPending, 1);
    }
    set_ret(ctx, 1);
}

// The per-field entry of the effect presets.
TARVO_FUNC(func_800A79AC) {
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, am::kEffectPending) != 0) call_func(func_800A78C4, rdram, ctx);
    const std::uint32_t callback = load_u32(rdram, am::kEffectFadeCallback);
    if (callback != 0) call_vram(rdram, ctx, callback);
}

// Bank directory lookups. The entry of bank id (s16)a0, first match, or 0.
TARVO_FUNC(func_800A7A00) {
    const std::int32_t key = static_cast<std::int16_t>(arg_u32(ctx, 0));
    for (std::uint32_t i = 0; static_cast<std::int32_t>(i) < load_s32(rdram, am::kBankCount); ++i) {
        const std::uint32_t e = entry_addr(rdram, i);
        if (load_s32(rdram, e + am::bank::kId) == key) {
            set_ret(ctx, e);
            return;
        }
    }
    set_ret(ctx, 0);
}

// Reads the directory and makes the bank tables, every bank not loaded and without users.
TARVO_FUNC(func_800A7A58) {
    StackFrame frame(ctx, 0x20);
    call_func(func_800A7360, rdram, ctx);
    if (ret_u32(ctx) == 0) return;
    const std::uint32_t n = load_u32(rdram, am::kBankCount);
    store_u32(rdram, am::kBankEntries, am::zone_alloc(rdram, ctx, 2, n * am::bank::kSize));
    store_u32(rdram, am::kBankInstruments, am::zone_alloc(rdram, ctx, 2, n * 4));
    store_u32(rdram, am::kBankSequences, am::zone_alloc(rdram, ctx, 2, n * 4));
    if (load_u32(rdram, am::kBankEntries) == 0 || load_u32(rdram, am::kBankInstruments) == 0 ||
        load_u32(rdram, am::kBankSequences) == 0) {
        call_func(func_800A7B6C, rdram, ctx);
        am::sound_error(rdram, ctx, am::kSoundErrorNoMemory, 0x800C91D0u);
        return;
    }
    for (std::uint32_t i = 0; static_cast<std::int32_t>(i) < load_s32(rdram, am::kBankCount); ++i) {
        const std::uint32_t e = entry_addr(rdram, i);
        store_u32(rdram, e + am::bank::kId, am::column(rdram, 0, i));
        store_u32(rdram, e + am::bank::kUsers, 0);
        store_u32(rdram, e + am::bank::kState, am::bank::kNotLoaded);
        store_u32(rdram, e + am::bank::kBlock, 0);
        store_u32(rdram, load_u32(rdram, am::kBankInstruments) + 4 * i, 0);
        store_u32(rdram, load_u32(rdram, am::kBankSequences) + 4 * i, 0);
    }
}

// Frees the three bank tables and forgets the count.
TARVO_FUNC(func_800A7B6C) {
    StackFrame frame(ctx, 0x18);
    for (const std::uint32_t table : {am::kBankEntries, am::kBankInstruments, am::kBankSequences}) {
        const std::uint32_t block = load_u32(rdram, table);
        if (block != 0) callv(rdram, ctx, func_800B2248, {block});
        store_u32(rdram, table, 0);
    }
    store_u32(rdram, am::kBankCount, 0);
}

namespace {
// A record of a packed id ((bank << 16) | index) in a bank that is not in state 0: the table
// pointer at table_off of the bank's block plus stride x index. The index is not bounded.
void packed_lookup(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t table_off, std::uint32_t stride) {
    const std::uint32_t packed = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (packed == 0xFFFFFFFFu) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t bank = static_cast<std::uint32_t>(static_cast<std::int32_t>(packed) >> 16);
    const std::uint32_t index = packed & 0xFFFFu;
    const std::uint32_t e = callv(rdram, ctx, func_800A7A00, {bank});
    if (e == 0 || load_u32(rdram, e + am::bank::kState) == 0 || load_u32(rdram, e + am::bank::kBlock) == 0) {
        set_ret(ctx, 0);
        return;
    }
    set_ret(ctx, load_u32(rdram, load_u32(rdram, e + am::bank::kBlock) + table_off) + stride * index);
}
}  // namespace

// The SoundRecord of a packed id, or 0.
TARVO_FUNC(func_800A7BE4) { packed_lookup(rdram, ctx, 0x04, am::kSoundRecordSize); }

// The first SoundRecord with sound id a0 in the ready banks, or 0.
TARVO_FUNC(func_800A7C4C) {
    const std::uint32_t id = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; static_cast<std::int32_t>(i) < load_s32(rdram, am::kBankCount); ++i) {
        const std::uint32_t e = entry_addr(rdram, i);
        if (load_u32(rdram, e + am::bank::kState) != am::bank::kReady) continue;
        const std::uint32_t block = load_u32(rdram, e + am::bank::kBlock);
        const std::uint32_t table = load_u32(rdram, block + 4);
        for (std::int32_t j = 0; j < load_s32(rdram, block + 8); ++j) {
            const std::uint32_t r = table + am::kSoundRecordSize * static_cast<std::uint32_t>(j);
            if (load_u32(rdram, r) == id) {
                set_ret(ctx, r);
                return;
            }
        }
    }
    set_ret(ctx, 0);
}

// The SoundDesc of a packed id, or 0.
TARVO_FUNC(func_800A7CCC) { packed_lookup(rdram, ctx, 0x0C, am::kSoundDescSize); }

namespace {
// Index of the entry whose 32-bit id is id, or -1.
std::int32_t bank_index(const std::uint8_t* rdram, std::uint32_t id) {
    for (std::int32_t i = 0; i < load_s32(rdram, am::kBankCount); ++i)
        if (load_u32(rdram, entry_addr(rdram, static_cast<std::uint32_t>(i)) + am::bank::kId) == id) return i;
    return -1;
}
}  // namespace

// Bank loading. Loads the sound table, instrument bank and sequence table of bank id a0.
TARVO_FUNC(func_800A7D38) {
    const std::uint32_t id = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::int32_t found = bank_index(rdram, id);
    if (found < 0) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t i = static_cast<std::uint32_t>(found);
    const std::uint32_t e = entry_addr(rdram, i);
    const std::uint32_t ins_slot = load_u32(rdram, am::kBankInstruments) + 4 * i;
    const std::uint32_t seq_slot = load_u32(rdram, am::kBankSequences) + 4 * i;

    const std::uint32_t t_start = am::column(rdram, 1, i);
    const std::uint32_t t_size = am::column(rdram, 2, i) - t_start;
    const std::uint32_t b = am::zone_alloc(rdram, ctx, 2, t_size);
    store_u32(rdram, e + am::bank::kBlock, b);
    if (b == 0) {
        set_ret(ctx, 0);
        return;
    }
    am::rom_read(rdram, ctx, t_start, t_start + t_size, b);

    auto fail = [&](std::uint32_t k) {
        am::zone_free(rdram, ctx, 2, b);
        if (k != 0) am::zone_free(rdram, ctx, 2, k);
        store_u32(rdram, e + am::bank::kBlock, 0);
        store_u32(rdram, ins_slot, 0);
        store_u32(rdram, seq_slot, 0);
        set_ret(ctx, 0);
    };
    const std::uint32_t k_start = am::column(rdram, 3, i);
    const std::uint32_t k_size = am::column(rdram, 4, i) - k_start;
    const std::uint32_t k = am::zone_alloc(rdram, ctx, 2, k_size);
    if (k == 0) return fail(0);
    am::rom_read(rdram, ctx, k_start, k_start + k_size, k);
    callv(rdram, ctx, func_80004820, {k, am::column(rdram, 7, i)});
    store_u32(rdram, ins_slot, k);

    const std::uint32_t s_start = am::column(rdram, 5, i);
    const std::uint32_t h = am::zone_alloc(rdram, ctx, 3, 12);
    if (h == 0) return fail(k);
    am::rom_read(rdram, ctx, s_start, s_start + 12, h);
    const std::uint32_t s_size = 12 + 8 * static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, h + 2)));
    am::zone_free(rdram, ctx, 3, h);
    const std::uint32_t s = am::zone_alloc(rdram, ctx, 2, s_size);
    if (s == 0) return fail(k);
    am::rom_read(rdram, ctx, s_start, s_start + s_size, s);
    callv(rdram, ctx, func_800047E0, {s, s_start});
    store_u32(rdram, seq_slot, s);

    store_u32(rdram, e + am::bank::kState, am::bank::kLoaded);
    store_u32(rdram, b + 0x04, load_u32(rdram, b + 0x04) + b);
    store_u32(rdram, b + 0x0C, load_u32(rdram, b + 0x0C) + b);
    set_ret(ctx, 1);
}

// Drops every user from every bank.
TARVO_FUNC(func_800A7FB8) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800A7FD4, {0xFFFFFFFFu});
}

// ---------------------------------------------------------------------------------------
// Volume groups: 16-byte list nodes (value, next, prev, list header) on the group list.

namespace {
constexpr std::uint32_t kVolumeGroupList = 0x800CB848u, kVolumeGroupCount = 0x800C4674u;
constexpr std::uint32_t kGroupVolumeFull = 127;
}  // namespace

// Adds a volume group at full volume (127) at the end of the group list, under the audio lock;
// v0 = the group. It reads no argument: the registration that keeps the result as a table
// handle passes a work area in a0 that the group does not use.
TARVO_FUNC(func_800A5E64) {
    StackFrame frame(ctx, 0x20);
    call_func(func_800AA4E8, rdram, ctx);
    if (load_u32(rdram, kVolumeGroupCount) == 0) {
        for (std::uint32_t off : {0u, 4u, 8u}) store_u32(rdram, kVolumeGroupList + off, 0);
    }
    const std::uint32_t node = callv(rdram, ctx, func_800B20CC, {0, 16});
    if (node == 0) {
        // The allocator has reported the failure; no group to link.
        call_func(func_800AA510, rdram, ctx);
        return set_ret(ctx, 0);
    }
    callv(rdram, ctx, func_800162C0, {node, 0, 16});
    const std::uint32_t last = load_u32(rdram, kVolumeGroupList + 4);
    store_u32(rdram, node + 0x08, last);
    store_u32(rdram, node + 0x0C, kVolumeGroupList);
    if (load_u32(rdram, kVolumeGroupList) != 0)
        store_u32(rdram, last + 0x04, node);
    else
        store_u32(rdram, kVolumeGroupList, node);
    store_u32(rdram, kVolumeGroupList + 4, node);
    store_u32(rdram, kVolumeGroupList + 8, load_u32(rdram, kVolumeGroupList + 8) + 1);
    store_u32(rdram, node, kGroupVolumeFull);
    store_u32(rdram, kVolumeGroupCount, load_u32(rdram, kVolumeGroupCount) + 1);
    call_func(func_800AA510, rdram, ctx);
    set_ret(ctx, node);
}

// ---- Sound channel table and the channel interface of the game.

#include "game_sound.hpp"

namespace {
namespace snd = tarvoed::sound;
namespace ch = tarvoed::sound::chan;
}  // namespace

// A channel description: the defaults, then every non-zero word of a1 in its place.
TARVO_FUNC(func_800A5FC8) {
    const std::uint32_t dst = arg_u32(ctx, 0), desc = arg_u32(ctx, 1);
    for (std::uint32_t k = 0; k < ch::kDescWords; ++k) store_u32(rdram, dst + 4 * k, load_u32(rdram, snd::kDefaultChannelDesc + 4 * k));
    for (std::uint32_t k = 0; k < ch::kDescWords; ++k) {
        const std::uint32_t w = load_u32(rdram, desc + 4 * k);
        if (w != 0) store_u32(rdram, dst + 4 * k, w);
    }
}

// Adds a channel with description a0 and volume group a1; v0 = its index.
TARVO_FUNC(func_800A609C) {
    const std::uint32_t desc = arg_u32(ctx, 0), group = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    snd::lock(rdram, ctx);
    const std::uint32_t n = load_u32(rdram, snd::kChannelCount);
    if (n != 0) {
        store_u32(rdram, snd::kChannels,
                  callv(rdram, ctx, func_800B218C, {0, load_u32(rdram, snd::kChannels), snd::kChannelSize * (n + 1)}));
    } else {
        store_u32(rdram, snd::kChannels, am::zone_alloc(rdram, ctx, 0, snd::kChannelSize));
        store_u32(rdram, snd::kChannelCount, 0);
    }
    const std::uint32_t rec = load_u32(rdram, snd::kChannels) + snd::kChannelSize * n;
    callv(rdram, ctx, func_800162C0, {rec, 0, snd::kChannelSize});
    store_u32(rdram, rec + ch::kLastEvent, 0);
    store_u32(rdram, rec + ch::kEmitters + 0, 0);
    store_u32(rdram, rec + ch::kEmitters + 4, 0);
    store_u32(rdram, rec + ch::kEmitters + 8, 0);
    store_u32(rdram, rec + ch::kVolume, snd::kFullVolume);
    store_u32(rdram, rec + ch::kVolumeGroup, group);
    store_u32(rdram, snd::kChannelCount, n + 1);
    callv(rdram, ctx, func_800A5FC8, {rec, desc});
    snd::unlock(rdram, ctx);
    set_ret(ctx, n);
}

// Sets channel a0's word +0x30 to a1 when a0 names a channel.
TARVO_FUNC(func_800A61D4) {
    const std::int32_t c = arg_s32(ctx, 0);
    if (snd::channel_valid(rdram, c))
        store_u32(rdram, snd::channel_addr(rdram, static_cast<std::uint32_t>(c)) + ch::kWord30, arg_u32(ctx, 1));
}

// Calls channel a0's handler word 8 with (a1, R+0x20, R = a2); the index is not tested.
TARVO_FUNC(func_800A62F8) {
    const std::uint32_t c = arg_u32(ctx, 0), x = arg_u32(ctx, 1), r = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t handler = load_u32(rdram, snd::channel_addr(rdram, c) + ch::kHandler8);
    set_ret(ctx, snd::callv_at(rdram, ctx, handler, {x, load_u32(rdram, r + 0x20), r}));
}

// A volume group's volume, 127 for none.
TARVO_FUNC(func_800A6210) {
    const std::uint32_t g = arg_u32(ctx, 0);
    set_ret(ctx, g == 0 ? snd::kFullVolume : load_u32(rdram, g));
}

// Sets a volume group's volume and applies it to its channels' sounds.
TARVO_FUNC(func_800A6224) {
    const std::uint32_t g = arg_u32(ctx, 0);
    if (g == 0) return;
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, g, arg_u32(ctx, 1));
    callv(rdram, ctx, func_800A5520, {g});
}

// Pause and resume of all sounds once the sound system runs.
TARVO_FUNC(func_800A6244) {
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, snd::kSoundReady) == 0) return;
    snd::lock(rdram, ctx);
    call_func(func_800AD0B4, rdram, ctx);
    snd::unlock(rdram, ctx);
}
TARVO_FUNC(func_800A627C) {
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, snd::kSoundReady) == 0) return;
    snd::lock(rdram, ctx);
    call_func(func_800AD168, rdram, ctx);
    snd::unlock(rdram, ctx);
}

// The channel setting kept for the options record.
TARVO_FUNC(func_800A62B4) { store_u32(rdram, 0x800C46E4u, arg_u32(ctx, 0)); }

TARVO_FUNC(func_800A62C0) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800AD220, rdram, ctx);
}
TARVO_FUNC(func_800A62DC) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800AD22C, rdram, ctx);
}

// An empty routine of the effect presets, called at the sound start-up.
TARVO_FUNC(func_800A79F0) {}
