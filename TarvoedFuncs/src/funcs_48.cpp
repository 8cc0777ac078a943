// Translated game functions, file 48 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// ---- Sound banks (users, link and unload), sound data reads, sequence player slots and
// their states, and sequence start, stop and control.

#include <cstdint>

#include "game_audio_mgr.hpp"

namespace {
namespace am = tarvoed::audio_mgr;
namespace sl = tarvoed::audio_mgr::slot;

std::uint32_t entry_at(const std::uint8_t* rdram, std::uint32_t i) {
    return load_u32(rdram, am::kBankEntries) + am::bank::kSize * i;
}
}  // namespace

// Drops user bit a0 (or every user for -1) from every bank; a ready bank without users waits
// for its unload.
TARVO_FUNC(func_800A7FD4) {
    const std::uint32_t user = arg_u32(ctx, 0);
    for (std::uint32_t i = 0; static_cast<std::int32_t>(i) < load_s32(rdram, am::kBankCount); ++i) {
        const std::uint32_t e = entry_at(rdram, i);
        const std::uint32_t bits = user == 0xFFFFFFFFu ? 0 : load_u32(rdram, e + am::bank::kUsers) & ~(1u << (user & 31));
        store_u32(rdram, e + am::bank::kUsers, bits);
        if (bits == 0 && load_u32(rdram, e + am::bank::kState) == am::bank::kReady)
            store_u32(rdram, e + am::bank::kState, am::bank::kUnloadPending);
    }
    set_ret(ctx, 1);
}

// Links a loaded bank: references of its sound records become addresses, and every sound
// descriptor is prepared by its kind from a copy of itself.
TARVO_FUNC(func_800A8058) {
    StackFrame frame(ctx, 0x60);
    const std::uint32_t e = callv(rdram, ctx, func_800A7A00, {arg_u32(ctx, 0)});
    if (e == 0 || load_u32(rdram, e + am::bank::kBlock) == 0) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t b = load_u32(rdram, e + am::bank::kBlock);
    const std::uint32_t records = load_u32(rdram, b + 0x04);
    for (std::int32_t j = 0; j < load_s32(rdram, b + 0x08); ++j) {
        const std::uint32_t r = records + am::kSoundRecordSize * static_cast<std::uint32_t>(j);
        auto resolve = [&](std::uint32_t off, TranslatedFunc lookup) {
            store_u32(rdram, r + off, callv(rdram, ctx, lookup, {load_u32(rdram, r + off)}));
        };
        switch (load_s32(rdram, r + 0x04)) {
            case 2: resolve(0x08, func_800A7BE4); break;
            case 4:
            case 5:
                resolve(0x08, func_800A7BE4);
                resolve(0x0C, func_800A7BE4);
                break;
            case 1:
            case 6:
            case 7:
            case 8: resolve(0x08, func_800A7CCC); break;
            case 3:
            case 9: break;
            default:
                store_u32(rdram, r + 0x08, 0);
                am::sound_error(rdram, ctx, am::kSoundErrorBadKind, 0x800C91F0u);
                break;
        }
    }
    const std::uint32_t n32 = load_u32(rdram, b + 0x08), n56 = load_u32(rdram, b + 0x10);
    const std::uint32_t data = b + 20 + am::kSoundRecordSize * n32 + am::kSoundDescSize * n56;
    const std::uint32_t descs = load_u32(rdram, b + 0x0C);
    const std::uint32_t copy = frame.addr(0x20);
    for (std::int32_t j = 0; j < load_s32(rdram, b + 0x10); ++j) {
        const std::uint32_t v = descs + am::kSoundDescSize * static_cast<std::uint32_t>(j);
        for (std::uint32_t w = 0; w < am::kSoundDescSize; w += 4) store_u32(rdram, copy + w, load_u32(rdram, v + w));
        // The kind's prepare function receives a3 unchanged; the loader gives it no value.
        callv(rdram, ctx, func_800AC75C, {copy, v, data, 0});
    }
    set_ret(ctx, 1);
}

// Makes bank a0 available to every user.
TARVO_FUNC(func_800A8210) {
    StackFrame frame(ctx, 0x18);
    set_ret(ctx, callv(rdram, ctx, func_800A822C, {arg_u32(ctx, 0), 0xFFFFFFFFu}));
}

// Marks user a1 (or all for -1) on bank a0 and loads it when it is not loaded; v0 = 0 when no
// entry has that id or the load failed.
TARVO_FUNC(func_800A822C) {
    const std::uint32_t user = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t e = callv(rdram, ctx, func_800A7A00, {arg_u32(ctx, 0)});
    if (e == 0) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t bit = user == 0xFFFFFFFFu ? 0xFFFFFFFFu : 1u << (user & 31);
    store_u32(rdram, e + am::bank::kUsers, load_u32(rdram, e + am::bank::kUsers) | bit);
    switch (load_u32(rdram, e + am::bank::kState)) {
        case am::bank::kUnloadPending:
            store_u32(rdram, e + am::bank::kState, am::bank::kReady);
            set_ret(ctx, 1);
            return;
        case am::bank::kNotLoaded:
            if (callv(rdram, ctx, func_800A7D38, {load_u32(rdram, e + am::bank::kId)}) != 0) {
                store_u32(rdram, e + am::bank::kState, am::bank::kLoaded);
                set_ret(ctx, 1);
            } else {
                set_ret(ctx, 0);
            }
            return;
        default: set_ret(ctx, 1); return;
    }
}

// The once-per-pass driver: links loaded banks and unloads those whose unload is pending.
TARVO_FUNC(func_800A82D8) {
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t i = 0; static_cast<std::int32_t>(i) < load_s32(rdram, am::kBankCount); ++i) {
        const std::uint32_t e = entry_at(rdram, i);
        const std::uint32_t state = load_u32(rdram, e + am::bank::kState);
        if (state == am::bank::kLoaded) {
            if (callv(rdram, ctx, func_800A8058, {load_u32(rdram, e + am::bank::kId)}) == 0) {
                set_ret(ctx, 0);
                return;
            }
            store_u32(rdram, e + am::bank::kState, am::bank::kReady);
        } else if (state == am::bank::kUnloadPending) {
            callv(rdram, ctx, func_800A83A4, {load_u32(rdram, e + am::bank::kId)});
            store_u32(rdram, e + am::bank::kState, am::bank::kNotLoaded);
        }
    }
    set_ret(ctx, 1);
}

// Unloads bank a0: its descriptors are forgotten and its three blocks freed.
TARVO_FUNC(func_800A83A4) {
    const std::uint32_t id = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < load_s32(rdram, am::kBankCount); ++i)
        if (load_u32(rdram, entry_at(rdram, static_cast<std::uint32_t>(i)) + am::bank::kId) == id) {
            found = i;
            break;
        }
    if (found < 0) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t i = static_cast<std::uint32_t>(found);
    const std::uint32_t e = entry_at(rdram, i);
    const std::uint32_t b = load_u32(rdram, e + am::bank::kBlock);
    if (b != 0) {
        const std::uint32_t descs = load_u32(rdram, b + 0x0C);
        for (std::int32_t j = 0; j < load_s32(rdram, b + 0x10); ++j)
            callv(rdram, ctx, func_800AC834, {descs + am::kSoundDescSize * static_cast<std::uint32_t>(j)});
        am::zone_free(rdram, ctx, 2, b);
        am::zone_free(rdram, ctx, 2, load_u32(rdram, load_u32(rdram, am::kBankInstruments) + 4 * i));
        am::zone_free(rdram, ctx, 2, load_u32(rdram, load_u32(rdram, am::kBankSequences) + 4 * i));
        store_u32(rdram, e + am::bank::kBlock, 0);
    }
    store_u32(rdram, e + am::bank::kState, am::bank::kNotLoaded);
    set_ret(ctx, 1);
}

// Sound data reads. The one-message reply queue.
TARVO_FUNC(func_800A84B0) {
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {am::kSoundQueue, am::kSoundMsg, 1});
}

// One cartridge read of [a0, a1) to a2; a3 = 0 waits for the reply.
TARVO_FUNC(func_800A84DC) {
    const std::uint32_t start = arg_u32(ctx, 0), end = arg_u32(ctx, 1), dst = arg_u32(ctx, 2), nowait = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t size = end - start;
    callv(rdram, ctx, os_noop_entry, {dst, size});
    frame.set_arg(rdram, 4, dst);
    frame.set_arg(rdram, 5, size);
    frame.set_arg(rdram, 6, am::kSoundQueue);
    callv(rdram, ctx, osPiStartDma_tarvo, {am::kSoundIo, 0, 0, start});
    callv(rdram, ctx, osRecvMesg_tarvo, {am::kSoundQueue, 0, nowait == 0 ? 1u : 0u});
}

// Copies the cartridge bytes [a0, a1) to a2 and waits; a destination that is not 8-byte aligned
// takes its first eight bytes through the scratch buffer.
TARVO_FUNC(func_800A857C) {
    const std::uint32_t start = arg_u32(ctx, 0), end = arg_u32(ctx, 1), dst = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t len = end - start, m = dst & 7;
    if (m == 0) {
        callv(rdram, ctx, func_800A84DC, {start, end, dst, 0});
        return;
    }
    callv(rdram, ctx, func_800A84DC, {start, start + 8, am::kSoundScratch, 0});
    if (len < 9) {
        callv(rdram, ctx, func_8000C12C, {dst, am::kSoundScratch, len});
        return;
    }
    const std::uint32_t w0 = load_u32(rdram, am::kSoundScratch), w1 = load_u32(rdram, am::kSoundScratch + 4);
    swl(rdram, dst, w0);
    swr(rdram, dst + 3, w0);
    swl(rdram, dst + 4, w1);
    swr(rdram, dst + 7, w1);
    callv(rdram, ctx, func_800A84DC, {start + 8 - m, end, dst + 8 - m, 0});
}

// ---- Sequence player slots. Every routine works on the current slot and reads it afresh.

namespace {
std::uint32_t cur(const std::uint8_t* rdram) { return load_u32(rdram, am::kSeqCurrent); }
std::uint32_t sw(const std::uint8_t* rdram, std::uint32_t s, std::uint32_t off) { return load_u32(rdram, s + off); }
std::uint32_t slots_end(const std::uint8_t* rdram) {
    return load_u32(rdram, am::kSeqSlots) + am::kSeqSlotSize * am::config_word(rdram, am::acfg::kSlots);
}
// Sends every event the slot's reader still has at once (offset 0), reading into the three
// bytes at status, status + 1 and status + 2.
void flush_events(std::uint8_t* rdram, cpu_context* ctx, const StackFrame& frame, std::uint32_t status) {
    for (;;) {
        const std::uint32_t s = cur(rdram);
        if (callv(rdram, ctx, func_800B1528, {sw(rdram, s, sl::kReader), status, status + 1, status + 2}) == 0xFFFFFFFFu)
            return;
        frame.set_arg(rdram, 4, load_u8(rdram, status + 2));
        callv(rdram, ctx, func_80004C70,
              {sw(rdram, cur(rdram), sl::kPlayer), 0, load_u8(rdram, status), load_u8(rdram, status + 1)});
    }
}
// Calls the slot's notification routine with a0 = the word at arg_off. A slot started without
// one has 0 there; the call is skipped rather than made through address 0.
void notify(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t s, std::uint32_t arg_off) {
    const std::uint32_t routine = sw(rdram, s, sl::kNotify);
    if (routine == 0) return;
    set_reg(ctx, a0, sw(rdram, s, arg_off));
    call_vram(rdram, ctx, routine);
}
// Whether the current slot's player is idle.
bool player_idle(std::uint8_t* rdram, cpu_context* ctx) {
    call_func(func_800A87F8, rdram, ctx);
    return ret_u32(ctx) == 0;
}
// The volume value of the volume states, stored at +0x46 and sent to a MIDI slot's player.
// Without the product flag it follows the current level at +0x40 (equal to the base volume
// when the level is set, lower while a fade runs).
void send_state_volume(std::uint8_t* rdram, cpu_context* ctx) {
    const std::uint32_t s = cur(rdram);
    std::int32_t value;
    if ((sw(rdram, s, sl::kFlags) & sl::kFlagProduct) == 0)
        value = static_cast<std::int16_t>(trunc_w_s(load_f32(rdram, s + sl::kCurVol))) * 255;
    else
        value = load_s8(rdram, s + sl::kVolFactor) * 2 * load_s8(rdram, s + sl::kVolByte);
    store_u16(rdram, s + sl::kVolValue, static_cast<std::uint16_t>(value));
    if (load_s32(rdram, s + sl::kType) == 1)
        callv(rdram, ctx, func_800A8650, {s, static_cast<std::uint32_t>(load_s16(rdram, s + sl::kVolValue))});
}
// An unsigned word widened to double.
double u32_to_f64(std::uint32_t v) { return static_cast<double>(v); }
}  // namespace

// The volume path: a0 = slot, a1 = volume value (taken as unsigned).
TARVO_FUNC(func_800A8650) {
    const std::uint32_t s = arg_u32(ctx, 0), value = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    if (value <= 25800) {
        callv(rdram, ctx, func_800B12B8, {sw(rdram, s, sl::kReader), 128});
        const double scaled = u32_to_f64(value) * load_f64(rdram, am::kVolumeK1);
        const auto vol = static_cast<std::int16_t>(static_cast<std::uint32_t>(trunc_l(scaled)));
        callv(rdram, ctx, func_80004E90, {sw(rdram, s, sl::kPlayer), static_cast<std::uint32_t>(static_cast<std::int32_t>(vol))});
    } else {
        const double scaled = u32_to_f64(value) * load_f64(rdram, am::kVolumeK2);
        const std::uint32_t gain = static_cast<std::uint32_t>(trunc_l(scaled)) & 0xFFu;
        callv(rdram, ctx, func_800B12B8, {sw(rdram, s, sl::kReader), gain});
        callv(rdram, ctx, func_80004E90, {sw(rdram, s, sl::kPlayer), 0x7FFF});
    }
}

// Clears the current slot; flags, data type, player, +0x30, +0xA0 and +0xA4 stay.
TARVO_FUNC(func_800A8784) {
    const std::uint32_t s = cur(rdram);
    store_u8(rdram, s + sl::kVolFactor, 0);
    for (const std::uint32_t off : {0x00u, 0x04u, 0x08u, 0x0Cu, 0x14u, 0x1Cu, 0x18u, 0x2Cu, 0x34u, 0x38u, 0x3Cu, 0x40u})
        store_u32(rdram, s + off, 0);
    store_u8(rdram, s + sl::kVolByte, 0);
    store_u16(rdram, s + sl::kVolValue, 0xFFFF);
    for (const std::uint32_t off : {0x20u, 0x98u, 0x9Cu, 0xA8u, 0xACu, 0xB0u}) store_u32(rdram, s + off, 0);
}

// The current slot's player state (0 = idle); 0 for a slot that is not a MIDI file.
TARVO_FUNC(func_800A87F8) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t s = cur(rdram);
    if (load_s32(rdram, s + sl::kType) != 1) {
        set_ret(ctx, 0);
        return;
    }
    set_ret(ctx, callv(rdram, ctx, func_80004BF0, {sw(rdram, s, sl::kPlayer)}));
}

// Finishes the current slot; its notification routine runs after the slot was cleared.
TARVO_FUNC(func_800A8830) {
    StackFrame frame(ctx, 0x18);
    if ((sw(rdram, cur(rdram), sl::kFlags) & sl::kFlagLoad) != 0) call_func(func_800A9850, rdram, ctx);
    const std::uint32_t s = cur(rdram);
    const std::uint32_t routine = sw(rdram, s, sl::kNotify);
    if (routine == 0) {
        call_func(func_800A8784, rdram, ctx);
        return;
    }
    store_u32(rdram, am::kSeqFinishFunc, routine);
    store_u32(rdram, am::kSeqFinishArg, sw(rdram, s, sl::kFinishArg));
    call_func(func_800A8784, rdram, ctx);
    set_reg(ctx, a0, load_u32(rdram, am::kSeqFinishArg));
    call_vram(rdram, ctx, load_u32(rdram, am::kSeqFinishFunc));
}

// Loads sequence a0 into the current slot and restarts its reader on it.
TARVO_FUNC(func_800A88B4) {
    const std::uint32_t desc = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    call_func(func_800A9850, rdram, ctx);
    callv(rdram, ctx, func_800A98E4, {desc});
    const std::uint32_t s = cur(rdram);
    callv(rdram, ctx, func_800B0D80, {sw(rdram, s, sl::kReader), sw(rdram, s, sl::kData)});
    callv(rdram, ctx, func_800B1058, {sw(rdram, cur(rdram), sl::kReader)});
}

// State: plays the rest of the sequence out at once, stops the player, gives the reader back.
TARVO_FUNC(func_800A8904) {
    StackFrame frame(ctx, 0x28);
    const std::uint32_t bytes = frame.addr(0x1C);
    store_u8(rdram, bytes, 0);
    store_u8(rdram, bytes + 1, 0);
    store_u8(rdram, bytes + 2, 0);
    call_func(func_800B12C8, rdram, ctx);
    flush_events(rdram, ctx, frame, bytes);
    callv(rdram, ctx, func_80004EC0, {sw(rdram, cur(rdram), sl::kPlayer)});
    const std::uint32_t reader = sw(rdram, cur(rdram), sl::kReader);
    if (reader != 0) am::zone_free(rdram, ctx, 3, reader);
    store_u32(rdram, am::kSeqAltSlot, 0);
    store_u32(rdram, cur(rdram) + sl::kState, am::kStFinish);
}

// State: resumes the saved state.
TARVO_FUNC(func_800A89CC) {
    const std::uint32_t s = cur(rdram);
    store_u32(rdram, s + sl::kState, sw(rdram, s, sl::kSaved));
    store_u32(rdram, s + sl::kSaved, 0);
}

// State: the introduction out at once, then the main sequence, the owner told, the player stopped.
TARVO_FUNC(func_800A89E4) {
    StackFrame frame(ctx, 0x20);
    flush_events(rdram, ctx, frame, am::kIntroStatus);
    callv(rdram, ctx, func_800A88B4, {sw(rdram, cur(rdram), sl::kMain)});
    notify(rdram, ctx, cur(rdram), sl::kStartArg);
    callv(rdram, ctx, func_80004EC0, {sw(rdram, cur(rdram), sl::kPlayer)});
    store_u32(rdram, cur(rdram) + sl::kState, am::kStWaitPlay);
}

// State: once the player is idle, starts it.
TARVO_FUNC(func_800A8AB8) {
    StackFrame frame(ctx, 0x18);
    if (!player_idle(rdram, ctx)) return;
    store_u32(rdram, am::kEvPending, 0);
    callv(rdram, ctx, func_80004C40, {sw(rdram, cur(rdram), sl::kPlayer), 0});
    store_u32(rdram, cur(rdram) + sl::kState, am::kStSetVolume);
}

// State: once the player is idle, clears the pending event and finishes the slot.
TARVO_FUNC(func_800A8B08) {
    StackFrame frame(ctx, 0x18);
    if (!player_idle(rdram, ctx)) return;
    store_u32(rdram, am::kEvPending, 0);
    call_func(func_800A8830, rdram, ctx);
}

// State: once the player is idle, finishes the slot.
TARVO_FUNC(func_800A8B38) {
    StackFrame frame(ctx, 0x18);
    if (player_idle(rdram, ctx)) call_func(func_800A8830, rdram, ctx);
}

// State: the volume set to the base volume at once.
TARVO_FUNC(func_800A8B64) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t s = cur(rdram);
    const float base = load_f32(rdram, s + sl::kBaseVol);
    store_u8(rdram, s + sl::kVolByte, static_cast<std::uint8_t>(trunc_w_s(base)));
    store_f32(rdram, s + sl::kCurVol, base);
    if (sw(rdram, s, sl::kPlayAfter) != 0) {
        store_u32(rdram, s + sl::kPlayAfter, 0);
        store_u32(rdram, s + sl::kState, am::kStEvents);
    } else {
        store_u32(rdram, s + sl::kState, am::kStIdleFinish);
    }
    send_state_volume(rdram, ctx);
}

// State: fade out by the step every field, then start again or finish.
TARVO_FUNC(func_800A8CA0) {
    const std::uint32_t frames = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    std::uint32_t s = cur(rdram);
    const float level = load_f32(rdram, s + sl::kCurVol) - load_f32(rdram, s + sl::kFadeStep);
    store_f32(rdram, s + sl::kCurVol, level);
    store_u8(rdram, s + sl::kVolByte, static_cast<std::uint8_t>(trunc_w_s(level)));
    if (level < 0.0f) {
        store_u8(rdram, s + sl::kVolByte, 0);
        call_func(func_800B12C8, rdram, ctx);
        s = cur(rdram);
        if (sw(rdram, s, sl::kStopAtEnd) != 0) {
            store_u32(rdram, s + sl::kStopAtEnd, 0);
            store_u32(rdram, s + sl::kPlayAfter, 1);
            store_u32(rdram, s + sl::kState, am::kStStart);
        } else {
            callv(rdram, ctx, func_800A9DC0, {s});
            store_u32(rdram, cur(rdram) + sl::kState, am::kStIdleFinish);
        }
    }
    send_state_volume(rdram, ctx);
    if (sw(rdram, cur(rdram), sl::kStopAtEnd) != 0) callv(rdram, ctx, func_800A8F34, {frames});
}

// State: fades the level down to 0 while the sequence plays on.
TARVO_FUNC(func_800A8E10) {
    const std::uint32_t frames = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t s = cur(rdram);
    float level = load_f32(rdram, s + sl::kCurVol);
    if (!(level > 0.0f)) {
        store_u32(rdram, s + sl::kState, am::kStEvents);
        return;
    }
    level = level - load_f32(rdram, s + sl::kFadeStep);
    if (level < 0.0f) level = 0.0f;
    store_f32(rdram, s + sl::kCurVol, level);
    store_u8(rdram, s + sl::kVolByte, static_cast<std::uint8_t>(trunc_w_s(level)));
    send_state_volume(rdram, ctx);
    callv(rdram, ctx, func_800A8F34, {frames});
}

// State: the event loop. Hands every event inside this field to the player with its offset
// in ticks and carries the first one beyond it over to the next field.
TARVO_FUNC(func_800A8F34) {
    const std::uint32_t frames = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    store_f32(rdram, am::kFieldTicks, 0.0f);
    store_f32(rdram, am::kFieldTime, 0.0f);
    store_f32(rdram, am::kTickBase, 0.0f);
    const double length = load_f64(rdram, am::kFieldTimeConstant) * u32_to_f64(frames) /
                          u32_to_f64(am::config_word(rdram, am::acfg::kRate));
    store_f32(rdram, am::kFieldLength, cvt_s_d(length));
    auto f = [&](std::uint32_t a) { return load_f32(rdram, a); };
    auto send = [&](std::uint32_t ticks) {
        const std::uint8_t status = load_u8(rdram, am::kEvStatus);
        if ((status & 0xF0) == 0xC0) return;
        frame.set_arg(rdram, 4, load_u8(rdram, am::kEvData2));
        callv(rdram, ctx, func_80004C70, {sw(rdram, cur(rdram), sl::kPlayer), ticks, status, load_u8(rdram, am::kEvData1)});
    };
    // The time past the field's end as ticks still to wait, with the event kept pending.
    auto carry = [&](std::uint32_t reader) {
        store_u32(rdram, am::kEvPending, 1);
        store_f32(rdram, am::kEvTicks, (f(am::kFieldTime) - f(am::kFieldLength)) * f(reader + 0x14));
    };
    for (;;) {
        call_func(func_800B0818, rdram, ctx);
        if (ret_u32(ctx) != 0) {
            const std::uint32_t s = cur(rdram);
            callv(rdram, ctx, func_800B084C,
                  {sw(rdram, s, sl::kReader), sw(rdram, s, sl::kPlayer), static_cast<std::uint32_t>(trunc_w_s(f(am::kTickBase)))});
        }
        const std::uint32_t s = cur(rdram);
        const std::uint32_t reader = sw(rdram, s, sl::kReader);
        const float k = f(reader + 0x10);
        store_u32(rdram, sw(rdram, s, sl::kPlayer) + 0x24, static_cast<std::uint32_t>(trunc_w_s(k)));
        if (load_u32(rdram, am::kEvPending) != 0) {
            store_f32(rdram, am::kFieldTime, f(am::kFieldTime) + f(am::kEvTicks) * k);
            if (f(am::kFieldTime) > f(am::kFieldLength)) {
                carry(reader);
                return;
            }
            if (load_u8(rdram, am::kEvStatus) == 0x2F) {
                // End of track: the rest at once, then the sequence to continue with.
                call_func(func_800B12C8, rdram, ctx);
                flush_events(rdram, ctx, frame, am::kEvStatus);
                callv(rdram, ctx, func_800A88B4, {sw(rdram, cur(rdram), sl::kNext)});
                if (sw(rdram, cur(rdram), sl::kStopAtEnd) != 0) return;
                notify(rdram, ctx, cur(rdram), sl::kStartArg);
            } else {
                send(static_cast<std::uint32_t>(trunc_w_s(f(am::kTickBase) + f(am::kEvTicks))));
            }
            store_u32(rdram, am::kEvPending, 0);
            store_f32(rdram, am::kFieldTicks, f(am::kEvTicks));
            continue;
        }
        const std::uint32_t d = callv(rdram, ctx, func_800B1528, {reader, am::kEvStatus, am::kEvData1, am::kEvData2});
        store_f32(rdram, am::kEvTicks, static_cast<float>(d));
        store_u8(rdram, am::kEvStatusCopy, load_u8(rdram, am::kEvStatus));
        const std::uint32_t rd = sw(rdram, cur(rdram), sl::kReader);
        const float t = f(am::kEvTicks) * k;
        store_f32(rdram, am::kFieldTime, f(am::kFieldTime) + t);
        if (load_u8(rdram, am::kEvStatus) == 0x2F) {
            if (f(am::kFieldTime) > f(am::kFieldLength)) {
                carry(rd);
            } else {
                store_u32(rdram, am::kEvPending, 1);
                store_f32(rdram, am::kEvTicks, 0.0f);
            }
            return;
        }
        if (f(am::kFieldTime) > f(am::kFieldLength)) {
            carry(rd);
            return;
        }
        send(static_cast<std::uint32_t>(trunc_w_s(f(am::kTickBase) + f(am::kFieldTicks) + f(am::kEvTicks))));
        store_f32(rdram, am::kFieldTicks, f(am::kFieldTicks) + f(am::kEvTicks));
    }
}

// The slot walker: every slot's state routine with this field's sample frames.
TARVO_FUNC(func_800A933C) {
    const std::uint32_t frames = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t s = load_u32(rdram, am::kSeqSlots); s < slots_end(rdram); s += am::kSeqSlotSize) {
        store_u32(rdram, am::kSeqCurrent, s);
        const std::uint32_t state = sw(rdram, s, sl::kState);
        if (state == 0) continue;
        set_reg(ctx, a0, frames);
        call_vram(rdram, ctx, state);
    }
}

// Computes again and sends the current slot's volume from volume record a0.
TARVO_FUNC(func_800A93FC) {
    const std::uint32_t r = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t s = cur(rdram);
    const std::int32_t vol = load_s8(rdram, s + sl::kVolByte);
    const std::uint8_t factor = load_u8(rdram, r + 0x04);
    std::int32_t value;
    if ((load_u32(rdram, r + 0x20) & 0x04) != 0 && (sw(rdram, s, sl::kFlags) & sl::kFlagProduct) != 0)
        value = factor * 2 * vol;
    else
        value = vol * 255;
    store_u16(rdram, s + sl::kVolValue, static_cast<std::uint16_t>(value));
    store_u8(rdram, s + sl::kVolFactor, factor);
    callv(rdram, ctx, func_800A8650, {s, static_cast<std::uint32_t>(value)});
}

// Sends the product volume of volume record a0 when it changed; always keeps its factor.
TARVO_FUNC(func_800A9494) {
    const std::uint32_t r = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t s = cur(rdram);
    const std::uint8_t factor = load_u8(rdram, r + 0x04);
    if ((load_u32(rdram, r + 0x20) & 0x04) != 0 && (sw(rdram, s, sl::kFlags) & sl::kFlagProduct) != 0) {
        const auto v = static_cast<std::int16_t>(2 * factor * load_s8(rdram, s + sl::kVolByte));
        if (v != load_s16(rdram, s + sl::kVolValue)) {
            store_u16(rdram, s + sl::kVolValue, static_cast<std::uint16_t>(v));
            callv(rdram, ctx, func_800A8650, {s, static_cast<std::uint32_t>(static_cast<std::int32_t>(v))});
        }
    }
    store_u8(rdram, cur(rdram) + sl::kVolFactor, factor);
}

// Starts the audio system and builds the slots with their players and the instrument bank.
// v0 = 3 on success, 2 at the first failure.
TARVO_FUNC(func_800A951C) {
    StackFrame frame(ctx, 0x20);
    call_func(func_800B0D14, rdram, ctx);
    call_func(func_800B0580, rdram, ctx);
    if (ret_u32(ctx) == 0) {
        set_ret(ctx, 2);
        return;
    }
    store_u32(rdram, am::kSeqReady, 1);
    const std::uint32_t count = am::config_word(rdram, am::acfg::kSlots);
    store_u32(rdram, am::kSeqSlots, am::zone_alloc(rdram, ctx, 2, am::kSeqSlotSize * count));
    if (load_u32(rdram, am::kSeqSlots) == 0) {
        set_ret(ctx, 2);
        return;
    }
    for (std::uint32_t s = load_u32(rdram, am::kSeqSlots); s < slots_end(rdram); s += am::kSeqSlotSize) {
        store_u32(rdram, am::kSeqCurrent, s);
        call_func(func_800A8784, rdram, ctx);
        store_u32(rdram, s + sl::kPlayer, 0);
    }
    store_u32(rdram, am::kSeqPlayerConfig, am::zone_alloc(rdram, ctx, 2, 28));
    store_u32(rdram, am::kSeqInstruments, am::zone_alloc(rdram, ctx, 2, am::kSeqBankBytes));
    const std::uint32_t pcfg = load_u32(rdram, am::kSeqPlayerConfig), bank = load_u32(rdram, am::kSeqInstruments);
    if (pcfg == 0 || bank == 0) {
        set_ret(ctx, 2);
        return;
    }
    am::rom_read(rdram, ctx, am::kSeqBankRom, am::kSeqWaveRom, bank);
    callv(rdram, ctx, func_80004820, {bank, am::kSeqWaveRom});
    store_u32(rdram, pcfg + 0x00, am::config_word(rdram, am::acfg::kSeqA));
    store_u32(rdram, pcfg + 0x04, am::config_word(rdram, am::acfg::kSeqB));
    store_u8(rdram, pcfg + 0x08, static_cast<std::uint8_t>(am::config_word(rdram, am::acfg::kChannels)));
    store_u32(rdram, pcfg + 0x0C, load_u32(rdram, am::kAudioHeapRecord));
    store_u32(rdram, pcfg + 0x10, 0);
    store_u32(rdram, pcfg + 0x14, 0);
    store_u32(rdram, pcfg + 0x18, 0);
    for (std::uint32_t s = load_u32(rdram, am::kSeqSlots); s < slots_end(rdram); s += am::kSeqSlotSize) {
        store_u32(rdram, am::kSeqCurrent, s);
        const std::uint32_t player = am::zone_alloc(rdram, ctx, 2, am::kSeqPlayerSize);
        store_u32(rdram, s + sl::kPlayer, player);
        if (player == 0) {
            set_ret(ctx, 2);
            return;
        }
        callv(rdram, ctx, func_80004EF0, {player, load_u32(rdram, am::kSeqPlayerConfig)});
        callv(rdram, ctx, func_80004CC0, {player, load_u32(rdram, load_u32(rdram, am::kSeqInstruments) + 4)});
    }
    store_u32(rdram, am::kSeqWalker, am::kWalker);
    set_ret(ctx, 3);
}

// Player update: makes slot a0 current and, for an active MIDI slot, sends the product volume
// of volume record a1. v0 = the slot's active word as 1 or 0.
TARVO_FUNC(func_800A97B0) {
    const std::uint32_t s = arg_u32(ctx, 0), r = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, am::kSeqCurrent, s);
    if (sw(rdram, s, sl::kActive) == 0) {
        set_ret(ctx, sw(rdram, s, sl::kActive));
        return;
    }
    if (r != 0 && load_s32(rdram, s + sl::kType) == 1) callv(rdram, ctx, func_800A9494, {r});
    set_ret(ctx, 1);
}

// Makes slot a0 current; v0 = 1 when it lies in the table and is active.
TARVO_FUNC(func_800A97F8) {
    const std::uint32_t s = arg_u32(ctx, 0);
    store_u32(rdram, am::kSeqCurrent, s);
    const bool inside = s >= load_u32(rdram, am::kSeqSlots) && s < slots_end(rdram);
    set_ret(ctx, inside && sw(rdram, s, sl::kActive) != 0 ? 1 : 0);
}

// ---- Sequence start, stop and control (sound kind 2).

namespace {
namespace sd {  // SeqDesc
inline constexpr std::uint32_t kVolume = 0x0C, kPrepared = 0x10, kFlags = 0x14, kLoopStart = 0x18, kLoopEnd = 0x1C;
inline constexpr std::uint32_t kLoopCount = 0x20, kId = 0x24, kLength = 0x28;
}  // namespace sd
constexpr std::uint32_t kMidiHeader = 0x4D546864u;  // "MThd"

// The first slot with neither active nor stopping set, made current; 0 when none.
std::uint32_t free_slot(std::uint8_t* rdram) {
    for (std::uint32_t s = load_u32(rdram, am::kSeqSlots); s < slots_end(rdram); s += am::kSeqSlotSize) {
        store_u32(rdram, am::kSeqCurrent, s);
        if (sw(rdram, s, sl::kActive) == 0 && sw(rdram, s, sl::kStopping) == 0) return s;
    }
    return 0;
}
// The per-channel event for every channel of the player configuration.
void all_channels(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t player, std::uint32_t value) {
    for (std::uint32_t c = 0; c < load_u8(rdram, load_u32(rdram, am::kSeqPlayerConfig) + 0x08); ++c)
        callv(rdram, ctx, func_80004DE0, {player, c, value & 0xFFu});
}
}  // namespace

// Gives the current slot's sequence data back.
TARVO_FUNC(func_800A9850) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t s = cur(rdram);
    const std::uint32_t data = sw(rdram, s, sl::kData);
    if (data == 0) return;
    am::zone_free(rdram, ctx, 3, data);
    store_u32(rdram, cur(rdram) + sl::kData, 0);
}

// Index of the first directory entry with id (s16)a0; the id itself when none matches.
TARVO_FUNC(func_800A988C) {
    const std::int32_t key = static_cast<std::int16_t>(arg_u32(ctx, 0));
    const std::uint32_t entries = load_u32(rdram, am::kBankEntries);
    for (std::int32_t i = 0; i < load_s32(rdram, am::kBankCount); ++i)
        if (load_s32(rdram, entries + am::bank::kSize * static_cast<std::uint32_t>(i)) == key) {
            set_ret(ctx, static_cast<std::uint32_t>(i));
            return;
        }
    set_ret(ctx, static_cast<std::uint32_t>(key));
}

// Loads sequence a0 into the current slot (pool 3) and applies its volume; v0 = 0 when memory
// ran out.
TARVO_FUNC(func_800A98E4) {
    const std::uint32_t d = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t id = load_u32(rdram, d + sd::kId);
    const std::uint32_t index = callv(rdram, ctx, func_800A988C, {id >> 16});
    const std::uint32_t bank = load_u32(rdram, load_u32(rdram, am::kBankSequences) + 4 * index);
    const std::uint32_t k = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(id)));
    const std::uint32_t offset = load_u32(rdram, bank + 8 * k + 4), length = load_u32(rdram, bank + 8 * k + 8);
    const std::uint32_t s = cur(rdram);
    store_u32(rdram, s + sl::kDataLen, length);
    const std::uint32_t block = am::zone_alloc(rdram, ctx, 3, length);
    if (block == 0) {
        store_u32(rdram, s + sl::kData, 0);
        set_ret(ctx, 0);
        return;
    }
    store_u32(rdram, s + sl::kData, block);
    am::rom_read(rdram, ctx, offset, offset + length, block);
    store_u32(rdram, s + sl::kDesc, d);
    store_u8(rdram, s + sl::kVolByte, load_u8(rdram, d + sd::kVolume));
    const std::int32_t vol = load_s8(rdram, s + sl::kVolByte);
    const std::int32_t value = (sw(rdram, s, sl::kFlags) & sl::kFlagProduct) != 0
                                   ? 2 * load_s8(rdram, s + sl::kVolFactor) * vol
                                   : 255 * vol;
    store_u16(rdram, s + sl::kVolValue, static_cast<std::uint16_t>(value));
    store_f32(rdram, s + sl::kBaseVol, cvt_s_w(vol));
    callv(rdram, ctx, func_800A8650, {s, static_cast<std::uint32_t>(load_s16(rdram, s + sl::kVolValue))});
    set_ret(ctx, 1);
}

// Recognises a standard MIDI file and sets the start marker and, for a looping sequence, the
// loop markers.
TARVO_FUNC(func_800A9A08) {
    const std::uint32_t d = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t s = cur(rdram);
    const std::uint32_t data = sw(rdram, s, sl::kData);
    if (load_u32(rdram, data) == kMidiHeader) {
        store_u32(rdram, s + sl::kType, 1);
        callv(rdram, ctx, func_80010D10, {s + sl::kSeq, data, sw(rdram, s, sl::kDataLen)});
        callv(rdram, ctx, func_800110C0, {s + sl::kSeq, s + sl::kStartMarker, 0});
    } else {
        store_u32(rdram, s + sl::kType, 0);
    }
    if ((load_u32(rdram, d + sd::kFlags) & 0x40) != 0 && load_s32(rdram, s + sl::kType) == 1) {
        callv(rdram, ctx, func_800110C0, {s + sl::kSeq, s + sl::kLoopStart, load_u32(rdram, d + sd::kLoopStart)});
        callv(rdram, ctx, func_800110C0, {s + sl::kSeq, s + sl::kLoopEnd, load_u32(rdram, d + sd::kLoopEnd)});
    }
}

// Starts the library's sequence player of a MIDI slot: sequence, start marker, loop, play,
// the channel value on every channel, then the reader's controllers and the parameters.
TARVO_FUNC(func_800A9AC8) {
    const std::uint32_t d = arg_u32(ctx, 0), params = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t s = cur(rdram);
    if (load_s32(rdram, s + sl::kType) != 1) return;
    const std::uint32_t player = sw(rdram, s, sl::kPlayer);
    callv(rdram, ctx, func_80004E60, {player, s + sl::kSeq});
    callv(rdram, ctx, func_800111DC, {s + sl::kSeq, s + sl::kStartMarker});
    if ((load_u32(rdram, d + sd::kFlags) & 0x40) != 0)
        callv(rdram, ctx, func_80004C00, {player, s + sl::kLoopStart, s + sl::kLoopEnd, sw(rdram, s, sl::kLoopCount)});
    callv(rdram, ctx, func_80004C40, {player, 0});
    all_channels(rdram, ctx, player, value);
    const std::uint32_t reader = sw(rdram, s, sl::kReader);
    if (reader != 0) callv(rdram, ctx, func_800B084C, {reader, player, 0});
    if (params != 0) callv(rdram, ctx, func_800A93FC, {params});
}

// Play (kind 2): a0 = SeqDesc, a1 = parameters, a2 = channel value, a3 = end function,
// sp+0x10 = end argument. v0 = the slot, or -1.
TARVO_FUNC(func_800A9BEC) {
    const std::uint32_t d = arg_u32(ctx, 0), params = arg_u32(ctx, 1), value = arg_u32(ctx, 2);
    const std::uint32_t end_func = arg_u32(ctx, 3), end_arg = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t s = free_slot(rdram);
    if (s == 0) {
        set_ret(ctx, 0xFFFFFFFFu);
        return;
    }
    store_u32(rdram, s + sl::kDesc, d);
    store_u32(rdram, s + sl::kClear0C, 0);
    store_u32(rdram, s + sl::kFlags, load_u32(rdram, d + sd::kFlags) | sl::kFlagOwned);
    store_u8(rdram, s + sl::kVolByte, load_u8(rdram, d + sd::kVolume));
    store_u32(rdram, s + sl::kNotify, end_func);
    store_u32(rdram, s + sl::kFinishArg, end_arg);
    store_u32(rdram, s + sl::kInUse, 1);
    store_u32(rdram, s + sl::kActive, 1);
    store_u32(rdram, s + sl::kStopping, 0);
    store_f32(rdram, s + sl::kBaseVol, cvt_s_w(load_s8(rdram, d + sd::kVolume)));
    if ((sw(rdram, s, sl::kFlags) & sl::kFlagLoad) != 0) {
        if (callv(rdram, ctx, func_800A98E4, {d}) == 0) {
            // The slot was taken above; give it back so that it is not left active with no state.
            call_func(func_800A8784, rdram, ctx);
            set_ret(ctx, 0xFFFFFFFFu);
            return;
        }
    } else {
        store_u32(rdram, s + sl::kData, load_u32(rdram, d + sd::kId));
        store_u32(rdram, s + sl::kDataLen, load_u32(rdram, d + sd::kLength));
    }
    callv(rdram, ctx, func_800A9A08, {d});
    callv(rdram, ctx, func_800A9AC8, {d, params, value});
    store_u32(rdram, am::kSeqStarted, 1);
    store_u32(rdram, s + sl::kState, am::kStResume);
    store_u32(rdram, s + sl::kSaved, am::kStIdleFinish);
    set_ret(ctx, s);
}

// Pause and resume of sequences of the alternative start: nothing to do.
TARVO_FUNC(func_800A9D9C) {}
TARVO_FUNC(func_800A9DA4) {}

// Kind 2's clear method: the slot forgets its end function.
TARVO_FUNC(func_800A9DAC) {
    const std::uint32_t s = arg_u32(ctx, 0);
    store_u32(rdram, am::kSeqCurrent, s);
    store_u32(rdram, s + sl::kNotify, 0);
    store_u32(rdram, s + sl::kFinishArg, 0);
}

// Stop: an active slot that is not stopping yet stops its player, waits to finish, and its end
// function runs once.
TARVO_FUNC(func_800A9DC0) {
    const std::uint32_t s = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, am::kSeqCurrent, s);
    if (sw(rdram, s, sl::kActive) == 0 || sw(rdram, s, sl::kStopping) != 0) return;
    if (load_s32(rdram, s + sl::kType) == 1) callv(rdram, ctx, func_80004EC0, {sw(rdram, s, sl::kPlayer)});
    call_func(func_800B12C8, rdram, ctx);
    store_u32(rdram, s + sl::kStopping, 1);
    store_u32(rdram, s + sl::kActive, 0);
    store_u32(rdram, s + sl::kInUse, 0);
    store_u32(rdram, s + sl::kClear0C, 0);
    store_u32(rdram, s + sl::kState, am::kStIdleFinish);
    if (sw(rdram, s, sl::kNotify) != 0) {
        notify(rdram, ctx, s, sl::kFinishArg);
        store_u32(rdram, s + sl::kNotify, 0);
        store_u32(rdram, s + sl::kFinishArg, 0);
    }
}

// Copies a source entry a0 into the SeqDesc a1 (the kind word is the dispatcher's).
TARVO_FUNC(func_800A9E5C) {
    const std::uint32_t src = arg_u32(ctx, 0), d = arg_u32(ctx, 1);
    store_u32(rdram, d + 0x00, load_u32(rdram, src + 0x00));
    store_u8(rdram, d + sd::kVolume, load_u8(rdram, src + 0x14));
    const std::uint32_t flags = load_u32(rdram, src + 0x18) | sl::kFlagLoad;
    store_u32(rdram, d + sd::kFlags, flags);
    const bool loop = (flags & 0x40) != 0;
    store_u32(rdram, d + sd::kLoopStart, loop ? load_u32(rdram, src + 0x1C) : 0);
    store_u32(rdram, d + sd::kLoopEnd, loop ? load_u32(rdram, src + 0x20) : 0);
    store_u32(rdram, d + sd::kLoopCount, loop ? load_u32(rdram, src + 0x24) : 0);
    store_u32(rdram, d + sd::kId, load_u32(rdram, src + 0x28));
    set_ret(ctx, 1);
}

// Prepare (kind 2): v0 = 1, or 0 with error 45 when the copy failed.
TARVO_FUNC(func_800A9F68) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t d = arg_u32(ctx, 1);
    // argcheck: pass a0 a1
    call_func(func_800A9E5C, rdram, ctx);
    if (ret_u32(ctx) == 0) {
        am::sound_error(rdram, ctx, 45, 0x800C9290u);
        set_ret(ctx, 0);
        return;
    }
    store_u32(rdram, d + sd::kPrepared, 1);
    set_ret(ctx, 1);
}

// Forget (kind 2): data given by address (flag 0x20 clear) goes back to pool 2.
TARVO_FUNC(func_800A9FB4) {
    const std::uint32_t d = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, d + sd::kPrepared, 0);
    if ((load_u32(rdram, d + sd::kFlags) & sl::kFlagLoad) == 0) am::zone_free(rdram, ctx, 2, load_u32(rdram, d + sd::kId));
}

// The frame hook: the slot walker with this field's sample frames.
TARVO_FUNC(func_800A9FE4) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t walker = load_u32(rdram, am::kSeqWalker);
    if (walker == 0) return;
    // argcheck: pass a0
    call_vram(rdram, ctx, walker);
}

// Members of the kind method tables that answer -1.
TARVO_FUNC(func_800AA00C) { set_ret(ctx, 0xFFFFFFFFu); }
TARVO_FUNC(func_800AA014) { set_ret(ctx, 0xFFFFFFFFu); }

// Alternative start: a0 = SeqDesc, a1 = descriptor to follow, a2 = end function, a3 = its start
// argument, sp+0x10 = parameters. The game's own reader drives the player. v0 = slot or -1.
TARVO_FUNC(func_800AA01C) {
    const std::uint32_t d = arg_u32(ctx, 0), follow = arg_u32(ctx, 1), end_func = arg_u32(ctx, 2);
    const std::uint32_t start_arg = arg_u32(ctx, 3), params = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t s = free_slot(rdram);
    if (s == 0) {
        set_ret(ctx, 0xFFFFFFFFu);
        return;
    }
    callv(rdram, ctx, func_800A98E4, {d});
    store_u32(rdram, s + sl::kNext, follow);
    store_u32(rdram, s + sl::kFlags, load_u32(rdram, d + sd::kFlags) | sl::kFlagLoad);
    store_u8(rdram, s + sl::kVolByte, load_u8(rdram, d + sd::kVolume));
    store_u32(rdram, s + sl::kNotify, end_func);
    store_u32(rdram, s + sl::kStartArg, start_arg);
    store_u32(rdram, s + sl::kInUse, 1);
    store_u32(rdram, s + sl::kActive, 1);
    store_u32(rdram, s + sl::kStopping, 0);
    store_f32(rdram, s + sl::kBaseVol, cvt_s_w(load_s8(rdram, d + sd::kVolume)));
    const std::uint32_t rec = am::zone_alloc(rdram, ctx, 3, am::kSeqReaderSize);
    store_u32(rdram, s + sl::kReader, rec);
    const std::uint32_t player = sw(rdram, s, sl::kPlayer);
    bool ok = false;
    if (rec != 0) {
        callv(rdram, ctx, func_800B0D80, {rec, sw(rdram, s, sl::kData)});
        if (player != 0) {
            store_f32(rdram, player + 0x18, 0.0f);
            ok = callv(rdram, ctx, func_800B1058, {rec}) != 0;
        }
    }
    if (!ok) {
        call_func(func_800A9850, rdram, ctx);
        if (rec != 0) am::zone_free(rdram, ctx, 3, rec);
        store_u32(rdram, am::kSeqCurrent, s);
        call_func(func_800A8784, rdram, ctx);
        set_ret(ctx, 0xFFFFFFFFu);
        return;
    }
    if (params != 0) callv(rdram, ctx, func_800A93FC, {params});
    callv(rdram, ctx, func_80004C40, {player, 0});
    callv(rdram, ctx, func_800B084C, {rec, player, 0});
    all_channels(rdram, ctx, player, 127);
    store_u32(rdram, rec + 0x1C, player);
    store_f32(rdram, am::kFieldTime, 0.0f);
    store_u32(rdram, am::kSeqAltSlot, s);
    store_u32(rdram, s + sl::kState, am::kStResume);
    store_u32(rdram, s + sl::kType, 1);
    store_u32(rdram, s + sl::kSaved, am::kStEvents);
    store_u32(rdram, s + sl::kFlags, sw(rdram, s, sl::kFlags) | sl::kFlagLoad);
    set_ret(ctx, s);
}

// Forwards to the player update with the parameters.
TARVO_FUNC(func_800AA2CC) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1
    call_func(func_800A97B0, rdram, ctx);
}

// Queues a1 to follow: at +0xA4 while a restart is requested, else at +0xA0. v0 = 1.
TARVO_FUNC(func_800AA2E8) {
    const std::uint32_t s = arg_u32(ctx, 0), d = arg_u32(ctx, 1);
    store_u32(rdram, s + (sw(rdram, s, sl::kStopAtEnd) != 0 ? sl::kMain : sl::kNext), d);
    set_ret(ctx, 1);
}

// Immediate stop: no end function; the rest of the sequence is flushed by the next state.
// v0 = 1 when the slot was already stopping.
TARVO_FUNC(func_800AA308) {
    const std::uint32_t s = arg_u32(ctx, 0);
    store_u32(rdram, am::kSeqCurrent, s);
    if (sw(rdram, s, sl::kStopping) != 0) {
        set_ret(ctx, 1);
        return;
    }
    if (sw(rdram, s, sl::kActive) != 0) {
        store_u32(rdram, s + sl::kStopping, 1);
        store_u32(rdram, s + sl::kActive, 0);
        store_u32(rdram, s + sl::kInUse, 0);
        store_u32(rdram, s + sl::kNotify, 0);
        store_u32(rdram, s + sl::kStartArg, 0);
        store_u32(rdram, s + sl::kFinishArg, 0);
        store_u32(rdram, am::kEvPending, 0);
        store_u32(rdram, s + sl::kState, am::kStFlush);
    }
    set_ret(ctx, 0);
}
