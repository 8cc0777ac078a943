// Translated game functions, file 49 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// ---- Sequence control (continued), the audio lock wrappers, the deferred synthesizer
// commands and the single-sound voice layer.

#include <cstdint>

#include "game_audio_mgr.hpp"

namespace {
namespace am = tarvoed::audio_mgr;
namespace sl = tarvoed::audio_mgr::slot;
namespace vc = tarvoed::audio_mgr::voice;
namespace vs = tarvoed::audio_mgr::vsynth;

std::uint32_t vw(const std::uint8_t* rdram, std::uint32_t v, std::uint32_t off) { return load_u32(rdram, v + off); }

// A fade: the step is the base volume over the number of fields, the level starts at the
// volume byte.
void start_fade(std::uint8_t* rdram, std::uint32_t s, double fields) {
    store_f32(rdram, s + sl::kFadeStep, cvt_s_d(cvt_d_s(load_f32(rdram, s + sl::kBaseVol)) / fields));
    store_f32(rdram, s + sl::kCurVol, cvt_s_w(load_s8(rdram, s + sl::kVolByte)));
}
}  // namespace

// Pause and resume of alternative-start sequences.
TARVO_FUNC(func_800AA358) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800A9D9C, rdram, ctx);
}
TARVO_FUNC(func_800AA374) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800A9DA4, rdram, ctx);
}

// Fades slot a0 out, then starts it again with sequence a1. v0 = 1.
TARVO_FUNC(func_800AA390) {
    const std::uint32_t s = arg_u32(ctx, 0), d = arg_u32(ctx, 1);
    store_u32(rdram, am::kSeqCurrent, s);
    const double k = load_f64(rdram, am::kFadeK);
    start_fade(rdram, s, k / (k / cvt_d_s(load_f32(rdram, am::kFieldRate))));
    store_u32(rdram, s + sl::kStopAtEnd, 1);
    store_u32(rdram, s + sl::kMain, d);
    store_u32(rdram, s + sl::kState, am::kStFadeOut);
    set_ret(ctx, 1);
}

// Fades slot a0 down to silence over a1 time units while it plays on.
TARVO_FUNC(func_800AA3FC) {
    const std::uint32_t s = arg_u32(ctx, 0);
    const std::int32_t t = arg_s32(ctx, 1);
    store_u32(rdram, am::kSeqCurrent, s);
    start_fade(rdram, s, cvt_d_w(t) / (load_f64(rdram, am::kFadeK2) / cvt_d_s(load_f32(rdram, am::kFieldRate))));
    store_u32(rdram, s + sl::kStopAtEnd, 0);
    store_u32(rdram, s + sl::kState, am::kStFadeDown);
}

TARVO_FUNC(func_800AA468) {}

// A random 16.16 value from 0 to a0.
TARVO_FUNC(func_800AA470) {
    const std::uint32_t x = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    call_func(func_80016670, rdram, ctx);
    const std::uint32_t q = callv(rdram, ctx, func_800AD908, {ret_u32(ctx), 32767});
    set_ret(ctx, callv(rdram, ctx, func_800AD8F0, {q, x}));
}

// ---- Audio lock: the one global lock.

// Makes the lock; failure leaves it 0 and is reported.
TARVO_FUNC(func_800AA4B0) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800ABD60, rdram, ctx);
    const std::uint32_t l = ret_u32(ctx);
    store_u32(rdram, am::kAudioLock, l);
    if (l == 0) am::sound_error(rdram, ctx, am::kSoundErrorNoMemory, am::kLockErrorText);
}

// Takes the lock when there is one.
TARVO_FUNC(func_800AA4E8) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t l = load_u32(rdram, am::kAudioLock);
    if (l != 0) callv(rdram, ctx, func_800ABE10, {l});
}

// Releases the lock when there is one.
TARVO_FUNC(func_800AA510) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t l = load_u32(rdram, am::kAudioLock);
    if (l != 0) callv(rdram, ctx, func_800ABE88, {l});
}

// ---- Deferred synthesizer commands.

// Allocates room for a0 commands; v0 = 1 when it was had.
TARVO_FUNC(func_800AA540) {
    const std::uint32_t capacity = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, am::kCmdCount, 0);
    const std::uint32_t array = am::zone_alloc(rdram, ctx, 2, capacity * 8);
    store_u32(rdram, am::kCmdArray, array);
    store_u32(rdram, am::kCmdCapacity, array != 0 ? capacity : 0);
    set_ret(ctx, array != 0 ? 1 : 0);
}

// Appends (function a0, argument a1); a full queue drops it. v0 = 1.
TARVO_FUNC(func_800AA59C) {
    const std::uint32_t count = load_u32(rdram, am::kCmdCount);
    if (static_cast<std::int32_t>(count) < load_s32(rdram, am::kCmdCapacity)) {
        const std::uint32_t e = load_u32(rdram, am::kCmdArray) + 8 * count;
        store_u32(rdram, e + 0, arg_u32(ctx, 0));
        store_u32(rdram, e + 4, arg_u32(ctx, 1));
        store_u32(rdram, am::kCmdCount, count + 1);
    }
    set_ret(ctx, 1);
}

TARVO_FUNC(func_800AA5E8) { store_u32(rdram, am::kCmdCount, 0); }

// The voice layer's client handler: runs every queued command (including those queued while it
// runs), empties the queue and asks to be called again after 16000 time units.
TARVO_FUNC(func_800AA5F4) {
    StackFrame frame(ctx, 0x18);
    for (std::uint32_t i = 0; static_cast<std::int32_t>(i) < load_s32(rdram, am::kCmdCount); ++i) {
        const std::uint32_t e = load_u32(rdram, am::kCmdArray) + 8 * i;
        const std::uint32_t func = load_u32(rdram, e), arg = load_u32(rdram, e + 4);
        set_reg(ctx, a0, arg);
        call_vram(rdram, ctx, func);
    }
    call_func(func_800AA5E8, rdram, ctx);
    set_ret(ctx, 16000);
}

namespace {
// A voice command: the library routine with (voice synthesizer, the voice's synthesizer voice,
// value[, value2]) when the voice owns a synthesizer voice.
void voice_cmd(std::uint8_t* rdram, cpu_context* ctx, TranslatedFunc routine, std::uint32_t x2, std::uint32_t x3) {
    const std::uint32_t v = arg_u32(ctx, 0);
    if ((vw(rdram, v, vc::kState) & vc::kSounding) == 0) return;
    callv(rdram, ctx, routine,
          {load_u32(rdram, am::kVoiceSynth), load_u32(rdram, vw(rdram, v, vc::kSynth) + vs::kVoice), x2, x3});
}
}  // namespace

// Volume, pan, pitch and effect-mix commands of voice a0.
TARVO_FUNC(func_800AA664) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    voice_cmd(rdram, ctx, func_80007550, static_cast<std::uint32_t>(static_cast<std::int32_t>(load_s16(rdram, v + vc::kVolume))),
              vw(rdram, v, vc::kRampTime));
}
TARVO_FUNC(func_800AA6A8) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    // argcheck: unused a3
    voice_cmd(rdram, ctx, func_800076A0, load_u8(rdram, v + vc::kPan), 0);
}
TARVO_FUNC(func_800AA6E8) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    voice_cmd(rdram, ctx, func_800074C0, vw(rdram, v, vc::kPitch), 0);
}
TARVO_FUNC(func_800AA728) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    voice_cmd(rdram, ctx, func_80007610, load_u8(rdram, v + vc::kFxMix), 0);
}

// ---- Voice pool and voice lists.

namespace {
std::int16_t volume_of(const std::uint8_t* rdram, std::uint32_t v) { return load_s16(rdram, v + vc::kVolume); }
std::uint32_t synth_voice(const std::uint8_t* rdram, std::uint32_t v) {
    return load_u32(rdram, vw(rdram, v, vc::kSynth) + vs::kVoice);
}
void set_state_bits(std::uint8_t* rdram, std::uint32_t v, std::uint32_t set, std::uint32_t clear) {
    store_u32(rdram, v + vc::kState, (vw(rdram, v, vc::kState) & ~clear) | set);
}
std::int32_t voices_active(const std::uint8_t* rdram) { return load_s32(rdram, am::kVoicesActive); }
void add_active(std::uint8_t* rdram, std::int32_t d) {
    store_u32(rdram, am::kVoicesActive, static_cast<std::uint32_t>(voices_active(rdram) + d));
}
}  // namespace

// Release: to the free list, the end function run once, the voice reset.
TARVO_FUNC(func_800AA768) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    am::voice_move(rdram, am::kVoicesFree, v);
    store_u32(rdram, v + vc::kState, vc::kFree);
    const std::uint32_t end_func = vw(rdram, v, vc::kEndFunc);
    if (end_func != 0) {
        set_reg(ctx, a0, vw(rdram, v, vc::kEndArg));
        call_vram(rdram, ctx, end_func);
        store_u32(rdram, v + vc::kEndFunc, 0);
        store_u32(rdram, v + vc::kEndArg, 0);
    }
    callv(rdram, ctx, func_800AAF24, {v});
}

// Start command (run in the synthesizer's pass): a synthesizer voice, then the start; without
// one the voice gives its count back and is released.
TARVO_FUNC(func_800AA900) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t vsr = vw(rdram, v, vc::kSynth);
    const std::uint32_t synth = load_u32(rdram, am::kVoiceSynth);
    if (callv(rdram, ctx, func_80007160, {synth, load_u32(rdram, vsr + vs::kVoice), load_u32(rdram, vsr + vs::kConfig)}) != 0) {
        frame.set_arg(rdram, 4, static_cast<std::uint32_t>(static_cast<std::int32_t>(volume_of(rdram, v))));
        frame.set_arg(rdram, 5, load_u8(rdram, v + vc::kPan));
        frame.set_arg(rdram, 6, load_u8(rdram, v + vc::kFxMix));
        frame.set_arg(rdram, 7, vw(rdram, v, vc::kRampTime));
        callv(rdram, ctx, func_800073C0,
              {load_u32(rdram, am::kVoiceSynth), load_u32(rdram, vsr + vs::kVoice), load_u32(rdram, vsr + vs::kWave),
               vw(rdram, v, vc::kPitch)});
        return;
    }
    add_active(rdram, -1);
    callv(rdram, ctx, func_800AA768, {v});
}

// Moves voice a0 to the waiting list.
TARVO_FUNC(func_800AA9A0) { am::voice_move(rdram, am::kVoicesWaiting, arg_u32(ctx, 0)); }

// Stop command: a sounding voice gives its synthesizer voice back and goes to the waiting list
// when it is to wait again, else it is released.
TARVO_FUNC(func_800AAAF0) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t state = vw(rdram, v, vc::kState);
    if ((state & vc::kSounding) == 0) {
        callv(rdram, ctx, func_800AA768, {v});
        return;
    }
    callv(rdram, ctx, func_80007340, {load_u32(rdram, am::kVoiceSynth), synth_voice(rdram, v)});
    callv(rdram, ctx, func_800070C0, {load_u32(rdram, am::kVoiceSynth), synth_voice(rdram, v)});
    add_active(rdram, -1);
    set_state_bits(rdram, v, 0, vc::kSounding | vc::kReleasing);
    callv(rdram, ctx, (state & vc::kWaiting) != 0 ? func_800AA9A0 : func_800AA768, {v});
}

// Requests the release of voice a0.
TARVO_FUNC(func_800AAB94) { set_state_bits(rdram, arg_u32(ctx, 0), vc::kReleasing, 0); }

// Activates voice a0 with state a1: sounding (start queued) and/or pending.
TARVO_FUNC(func_800AABA4) {
    const std::uint32_t v = arg_u32(ctx, 0), state = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, v + vc::kState, state);
    if ((state & vc::kSounding) != 0) {
        am::voice_move(rdram, am::kVoicesSounding, v);
        am::queue_cmd(rdram, ctx, am::kCmdStart, v);
        add_active(rdram, 1);
    }
    if ((state & vc::kPending) != 0) am::voice_move(rdram, am::kVoicesPending, v);
}

// Command queue and client node of the voice layer; v0 = 0 when the queue cannot be had.
TARVO_FUNC(func_800AAEA4) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800A6340, rdram, ctx);
    store_u32(rdram, am::kVoiceSynth, ret_u32(ctx));
    store_u32(rdram, am::kVoiceClient + 0x00, 0);
    store_u32(rdram, am::kVoiceClient + 0x08, am::kCmdRun);
    store_u32(rdram, am::kVoiceClient + 0x04, am::kVoiceClient);
    if (callv(rdram, ctx, func_800AA540, {10 * am::config_word(rdram, am::acfg::kVoices)}) == 0) {
        set_ret(ctx, 0);
        return;
    }
    callv(rdram, ctx, func_80006FD0, {load_u32(rdram, am::kVoiceSynth), am::kVoiceClient});
    set_ret(ctx, 1);
}

// Resets voice a0's play fields.
TARVO_FUNC(func_800AAF24) {
    const std::uint32_t v = arg_u32(ctx, 0);
    for (const std::uint32_t off : {vc::kFramesLeft, vc::kMuted, vc::kLooping, vc::kPlayFlags, vc::kEndFunc, vc::kEndArg,
                                    vc::kRequest})
        store_u32(rdram, v + off, 0);
    store_u16(rdram, v + vc::kVolume, 0);
    store_u8(rdram, v + vc::kBaseVolume, 0);
    store_u8(rdram, v + vc::kSavedVolume, 0);
    store_u8(rdram, v + vc::kParamVolume, 0);
    store_f32(rdram, v + vc::kBasePitch, 1.0f);
}

// Ages voice a0 by a frame; v0 = 0 once it has played to its end. Endless voices stay.
TARVO_FUNC(func_800AAF60) {
    const std::uint32_t v = arg_u32(ctx, 0);
    const std::int32_t left = load_s32(rdram, v + vc::kFramesLeft);
    if (left == vc::kEndless) {
        set_ret(ctx, 1);
        return;
    }
    store_u32(rdram, v + vc::kFramesLeft, static_cast<std::uint32_t>(left - 1));
    set_ret(ctx, left - 1 >= 0 ? 1 : 0);
}

// The loudest waiting voice (volume above 0, first on ties), or 0.
TARVO_FUNC(func_800AAF8C) {
    std::uint32_t best = 0;
    std::int32_t loudest = 0;
    for (std::uint32_t v = load_u32(rdram, am::kVoicesWaiting); v != 0; v = vw(rdram, v, vc::kNext))
        if (volume_of(rdram, v) > loudest) {
            loudest = volume_of(rdram, v);
            best = v;
        }
    set_ret(ctx, best);
}

// The quietest sounding voice not being released (below 0x7FFF, first on ties), or 0.
TARVO_FUNC(func_800AAFDC) {
    std::uint32_t best = 0;
    std::int32_t quietest = 0x7FFF;
    for (std::uint32_t v = load_u32(rdram, am::kVoicesSounding); v != 0; v = vw(rdram, v, vc::kNext))
        if ((vw(rdram, v, vc::kState) & vc::kReleasing) == 0 && volume_of(rdram, v) < quietest) {
            quietest = volume_of(rdram, v);
            best = v;
        }
    set_ret(ctx, best);
}

// Preemption: victim a0 gives way (released, or back to waiting) and a1 becomes pending.
TARVO_FUNC(func_800AB03C) {
    const std::uint32_t victim = arg_u32(ctx, 0), newcomer = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if ((vw(rdram, victim, vc::kState) & vc::kSounding) != 0) {
        if (vw(rdram, victim, vc::kLooping) != 0) set_state_bits(rdram, victim, vc::kWaiting, 0);
        callv(rdram, ctx, func_800AAB94, {victim});
    } else {
        callv(rdram, ctx, func_800AA9A0, {victim});
    }
    callv(rdram, ctx, func_800AABA4, {newcomer, vc::kPending});
}

// ---- Voice scheduler and frame update.

// The scheduling pass: free synthesizer voices go to the loudest waiting voices, one quiet
// sounding voice may give way to a louder waiting one, and one non-looping waiting voice is
// dropped.
TARVO_FUNC(func_800AB09C) {
    StackFrame frame(ctx, 0x20);
    for (;;) {
        call_func(func_800AAF8C, rdram, ctx);
        const std::uint32_t w = ret_u32(ctx);
        if (voices_active(rdram) >= load_s32(rdram, am::kVoiceLimit) || w == 0) break;
        callv(rdram, ctx, func_800AABA4, {w, vc::kSounding});
    }
    call_func(func_800AAFDC, rdram, ctx);
    std::uint32_t victim = ret_u32(ctx);
    for (std::uint32_t w = load_u32(rdram, am::kVoicesWaiting); w != 0; w = vw(rdram, w, vc::kNext)) {
        if (victim == 0) continue;
        const std::int16_t vv = volume_of(rdram, victim), wv = volume_of(rdram, w);
        const bool louder = vv < wv;
        const bool loop_wins = vv == wv && vw(rdram, victim, vc::kLooping) == 0 && vw(rdram, w, vc::kLooping) != 0;
        if (!louder && !loop_wins) continue;
        callv(rdram, ctx, func_800AB03C, {victim, w});
        call_func(func_800AAFDC, rdram, ctx);
        victim = ret_u32(ctx);
    }
    for (std::uint32_t w = load_u32(rdram, am::kVoicesWaiting); w != 0; w = vw(rdram, w, vc::kNext))
        if (vw(rdram, w, vc::kLooping) == 0) callv(rdram, ctx, func_800AA768, {w});
}

// The frame step: ages and fades the sounding voices, starts one pending voice when a
// synthesizer voice is free, then schedules.
TARVO_FUNC(func_800AB198) {
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t v = load_u32(rdram, am::kVoicesSounding); v != 0; v = vw(rdram, v, vc::kNext)) {
        if (callv(rdram, ctx, func_800AAF60, {v}) == 0) {
            callv(rdram, ctx, func_800AAB94, {v});
            am::queue_cmd(rdram, ctx, am::kCmdStop, v);
        } else if ((vw(rdram, v, vc::kState) & vc::kReleasing) != 0) {
            const std::int16_t vol = volume_of(rdram, v);
            if (vol != 0) {
                store_u16(rdram, v + vc::kVolume, static_cast<std::uint16_t>(vol >> 3));
                am::queue_cmd(rdram, ctx, am::kCmdVolume, v);
            } else {
                am::queue_cmd(rdram, ctx, am::kCmdStop, v);
            }
        }
    }
    for (std::uint32_t v = load_u32(rdram, am::kVoicesPending); v != 0; v = vw(rdram, v, vc::kNext))
        if (voices_active(rdram) < load_s32(rdram, am::kVoiceLimit)) callv(rdram, ctx, func_800AABA4, {v, vc::kSounding});
    call_func(func_800AB09C, rdram, ctx);
}

// The frame callback.
TARVO_FUNC(func_800AB278) {
    StackFrame frame(ctx, 0x18);
    call_func(func_800AB198, rdram, ctx);
}

// Applies the changed play parameters a1 to voice a0, queueing a command per change.
TARVO_FUNC(func_800AB294) {
    const std::uint32_t v = arg_u32(ctx, 0), p = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t flags = vw(rdram, v, vc::kPlayFlags);
    if ((flags & vc::kPlayPitch) != 0) {
        const float prod = load_f32(rdram, v + vc::kBasePitch) * cvt_s_w(load_s32(rdram, p + 0x00));
        const float pitch = cvt_s_d(cvt_d_s(prod) / load_f64(rdram, am::kVoicePitchDivisor));
        if (!c_eq(pitch, load_f32(rdram, v + vc::kPitch))) {
            store_f32(rdram, v + vc::kPitch, pitch);
            am::queue_cmd(rdram, ctx, am::kCmdPitch, v);
        }
    }
    if ((vw(rdram, v, vc::kState) & vc::kReleasing) == 0 && (flags & vc::kPlayVolume) != 0) {
        const std::uint8_t pv = load_u8(rdram, p + 0x04);
        const auto vol = static_cast<std::int16_t>(2 * load_u8(rdram, v + vc::kBaseVolume) * pv);
        if (vol != volume_of(rdram, v)) {
            store_u8(rdram, v + vc::kParamVolume, pv);
            store_u16(rdram, v + vc::kVolume, static_cast<std::uint16_t>(vol));
            am::queue_cmd(rdram, ctx, am::kCmdVolume, v);
        }
    }
    if ((flags & vc::kPlayPan) != 0 && load_u32(rdram, am::kStereoEnabled) != 0) {
        const std::uint8_t pan = load_u8(rdram, p + 0x05);
        if (pan != load_u8(rdram, v + vc::kPan)) {
            store_u8(rdram, v + vc::kPan, pan);
            am::queue_cmd(rdram, ctx, am::kCmdPan, v);
        }
    }
    if ((flags & vc::kPlayFx) != 0) {
        const std::uint8_t fx = load_u8(rdram, p + 0x07);
        if (fx != load_u8(rdram, v + vc::kFxMix)) {
            store_u8(rdram, v + vc::kFxMix, fx);
            am::queue_cmd(rdram, ctx, am::kCmdFxMix, v);
        }
    }
}

// ---- Voice layer start-up and note start.

// Start-up of the voice layer; a0..a3 go on to the shared sound start-up. v0 = 3, or 2.
TARVO_FUNC(func_800AB3EC) {
    StackFrame frame(ctx, 0x28);
    // argcheck: pass a0 a1 a2 a3
    call_func(func_800B0580, rdram, ctx);
    if (ret_u32(ctx) == 0) {
        set_ret(ctx, 2);
        return;
    }
    store_u32(rdram, am::kVoiceLayerStarted, 1);
    store_u32(rdram, am::kVoiceLimit, 8);
    for (const std::uint32_t list : {am::kVoicesFree, am::kVoicesSounding, am::kVoicesPending, am::kVoicesWaiting})
        for (std::uint32_t w = 0; w < 12; w += 4) store_u32(rdram, list + w, 0);
    const std::uint32_t n = am::config_word(rdram, am::acfg::kVoices);
    store_f32(rdram, am::kVoiceFrameFactor, load_f32(rdram, am::kFieldRate));
    store_u32(rdram, am::kVoiceCount, n);
    store_u32(rdram, am::kVoiceSynthArray, am::zone_alloc(rdram, ctx, 2, vs::kSize * n));
    store_u32(rdram, am::kVoiceArray, am::zone_alloc(rdram, ctx, 2, vc::kSize * n));
    auto fail = [&] {
        call_func(func_800AB6E4, rdram, ctx);
        set_ret(ctx, 2);
    };
    if (n != 0) {
        // Without either array the voices would point at address 0: both end the start-up.
        if (load_u32(rdram, am::kVoiceArray) == 0 || load_u32(rdram, am::kVoiceSynthArray) == 0) return fail();
        std::uint32_t i = 0;
        do {
            const std::uint32_t v = load_u32(rdram, am::kVoiceArray) + vc::kSize * i;
            const std::uint32_t vsr = load_u32(rdram, am::kVoiceSynthArray) + vs::kSize * i;
            am::voice_append(rdram, am::kVoicesFree, v);
            store_u32(rdram, v + vc::kState, vc::kFree);
            callv(rdram, ctx, func_800AAF24, {v});
            store_u32(rdram, v + vc::kSynth, vsr);
            for (std::uint32_t w = 0; w < 12; w += 4) {
                store_u32(rdram, vsr + w, 0);
                store_u32(rdram, v + vc::kSpare + w, 0);
            }
            const std::uint32_t record = am::zone_alloc(rdram, ctx, 2, 28);
            store_u32(rdram, vsr + vs::kVoice, record);
            if (record == 0) return fail();
            const std::uint32_t config = am::zone_alloc(rdram, ctx, 2, 6);
            store_u32(rdram, vsr + vs::kConfig, config);
            if (config == 0) return fail();
            ++i;
        } while (i < am::config_word(rdram, am::acfg::kVoices));
    }
    call_func(func_800AAEA4, rdram, ctx);
    if (ret_u32(ctx) == 0) return fail();
    store_u32(rdram, am::kVoiceFrameCallback, am::kVoiceFrameStep);
    set_ret(ctx, 3);
}

// Called on the failure paths of the start-up; nothing to do.
TARVO_FUNC(func_800AB6E4) {}

// Note start: a0 = SoundRequest, a1 = PlayParams, a3 = end function, sp+0x10 = end argument.
// v0 = the voice, or -1 without a free voice, a sound or the started layer.
TARVO_FUNC(func_800AB6EC) {
    const std::uint32_t req = arg_u32(ctx, 0), p = arg_u32(ctx, 1);  // a2 is not used
    const std::uint32_t end_func = arg_u32(ctx, 3), end_arg = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t sound = load_u32(rdram, req + 0x28);
    const std::uint32_t v = load_u32(rdram, am::kVoicesFree);
    if (load_u32(rdram, am::kVoiceLayerStarted) == 0 || sound == 0 || v == 0) {
        set_ret(ctx, 0xFFFFFFFFu);
        return;
    }
    const std::uint32_t s = vw(rdram, v, vc::kSynth);
    const std::uint32_t wave = load_u32(rdram, sound + 0x08);
    store_u32(rdram, s + vs::kWave, wave);
    const float rate = static_cast<float>(am::config_word(rdram, am::acfg::kRate));
    const float f = load_f32(rdram, am::kVoiceFrameFactor) / rate;
    const double c = load_f64(rdram, load_u8(rdram, wave + 0x08) == 0 ? am::kLengthType0 : am::kLengthOther);
    const float length = cvt_s_d(c * cvt_d_s(f) * cvt_d_w(load_s32(rdram, wave + 0x04)));
    store_u32(rdram, v + vc::kRequest, req);
    store_u32(rdram, v + vc::kMuted, 0);
    const std::uint32_t flags = load_u32(rdram, req + 0x14);
    if ((flags & vc::kPlayLoop) != 0) {
        store_u32(rdram, v + vc::kLooping, 1);
        store_u32(rdram, s + vs::kLoopStart, load_u32(rdram, req + 0x1C));
        store_u32(rdram, s + vs::kLoopEnd, load_u32(rdram, req + 0x20));
        store_u32(rdram, s + vs::kLoopCount, 0xFFFFFFFFu);
        for (std::uint32_t h = 0; h < 32; h += 2) store_u16(rdram, s + vs::kLoopState + h, 0);
        store_u32(rdram, v + vc::kFramesLeft, static_cast<std::uint32_t>(vc::kEndless));
        store_u32(rdram, wave + 0x0C, s + vs::kLoopStart);
    } else {
        store_u32(rdram, v + vc::kLooping, 0);
    }
    store_u32(rdram, v + vc::kPlayFlags, flags);
    store_f32(rdram, v + vc::kBasePitch, load_f32(rdram, req + 0x24));
    const std::uint32_t config = load_u32(rdram, s + vs::kConfig);
    store_u16(rdram, config + 2, 0);
    store_u8(rdram, config + 4, 0);
    store_u16(rdram, v + vc::kFixed127, 127);
    store_u32(rdram, v + vc::kRampTime, 0);
    store_u8(rdram, v + vc::kBaseVolume,
             static_cast<std::uint8_t>((load_u8(rdram, am::kMasterVolume) * load_u8(rdram, req + 0x0C)) >> 7));
    store_u8(rdram, v + vc::kParamVolume, load_u8(rdram, p + 0x04));
    float factor = 1.0f;
    if ((flags & vc::kPlayPitch) != 0)
        factor = cvt_s_d(cvt_d_s(cvt_s_w(load_s32(rdram, p + 0x00))) / load_f64(rdram, am::kNotePitchDivisor));
    const float pitch = load_f32(rdram, v + vc::kBasePitch) * factor;
    store_f32(rdram, v + vc::kPitch, pitch);
    if (vw(rdram, v, vc::kLooping) == 0) {
        const double frames = cvt_d_s(length) * (load_f64(rdram, am::kLengthToFrames) / cvt_d_s(pitch));
        store_u32(rdram, v + vc::kFramesLeft, static_cast<std::uint32_t>(trunc_w_s(cvt_s_d(frames)) + 1));
    }
    const std::uint32_t pv = (flags & vc::kPlayVolume) != 0 ? load_u8(rdram, v + vc::kParamVolume) : 127;
    store_u16(rdram, v + vc::kVolume, static_cast<std::uint16_t>(2 * pv * load_u8(rdram, v + vc::kBaseVolume)));
    const bool pan = (flags & vc::kPlayPan) != 0 && load_u32(rdram, am::kStereoEnabled) != 0;
    store_u8(rdram, v + vc::kPan, pan ? load_u8(rdram, p + 0x05) : 64);
    store_u8(rdram, v + vc::kFxMix, (flags & vc::kPlayFx) != 0 ? load_u8(rdram, p + 0x07) : 0);
    store_u32(rdram, v + vc::kEndFunc, end_func);
    store_u32(rdram, v + vc::kEndArg, end_arg);
    if (voices_active(rdram) < load_s32(rdram, am::kVoiceLimit)) {
        callv(rdram, ctx, func_800AABA4, {v, vc::kSounding});
    } else {
        store_u32(rdram, v + vc::kState, vc::kWaiting);
        callv(rdram, ctx, func_800AA9A0, {v});
    }
    set_ret(ctx, v);
}

// Applies parameters a1 to voice a0 unless it is free; v0 = 1 when applied.
TARVO_FUNC(func_800ABA3C) {
    StackFrame frame(ctx, 0x18);
    if (vw(rdram, arg_u32(ctx, 0), vc::kState) == vc::kFree) {
        set_ret(ctx, 0);
        return;
    }
    // argcheck: pass a0 a1
    call_func(func_800AB294, rdram, ctx);
    set_ret(ctx, 1);
}

// Whether voice a0 is in use.
TARVO_FUNC(func_800ABA6C) { set_ret(ctx, vw(rdram, arg_u32(ctx, 0), vc::kState) != vc::kFree ? 1 : 0); }

// Stop request: no more waiting or looping; a sounding voice fades out, any other is released.
TARVO_FUNC(func_800ABA7C) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    set_state_bits(rdram, v, 0, vc::kWaiting);
    store_u32(rdram, v + vc::kLooping, 0);
    callv(rdram, ctx, (vw(rdram, v, vc::kState) & vc::kSounding) != 0 ? func_800AAB94 : func_800AA768, {v});
}

// Mute: the base volume is kept aside and the voice goes silent.
TARVO_FUNC(func_800ABACC) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (vw(rdram, v, vc::kMuted) != 0) return;
    store_u32(rdram, v + vc::kMuted, 1);
    store_u8(rdram, v + vc::kSavedVolume, load_u8(rdram, v + vc::kBaseVolume));
    store_u8(rdram, v + vc::kBaseVolume, 0);
    store_u16(rdram, v + vc::kVolume, 0);
    am::queue_cmd(rdram, ctx, am::kCmdVolume, v);
}

// Unmute: the kept base volume comes back.
TARVO_FUNC(func_800ABB10) {
    const std::uint32_t v = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (vw(rdram, v, vc::kMuted) == 0) return;
    const std::uint8_t base = load_u8(rdram, v + vc::kSavedVolume);
    store_u8(rdram, v + vc::kBaseVolume, base);
    store_u8(rdram, v + vc::kSavedVolume, 0);
    store_u16(rdram, v + vc::kVolume, static_cast<std::uint16_t>(2 * base * load_u8(rdram, v + vc::kParamVolume)));
    am::queue_cmd(rdram, ctx, am::kCmdVolume, v);
    store_u32(rdram, v + vc::kMuted, 0);
}

// Kind 1 methods that do nothing, and one that clears a request's +0x10.
TARVO_FUNC(func_800ABB70) {}
TARVO_FUNC(func_800ABB78) { store_u32(rdram, arg_u32(ctx, 0) + 0x10, 0); }

// Copies descriptor a0 into request a1 and works out its base pitch.
TARVO_FUNC(func_800ABB80) {
    const std::uint32_t d = arg_u32(ctx, 0), r = arg_u32(ctx, 1);
    store_u32(rdram, r + 0x00, load_u32(rdram, d + 0x00));
    store_u32(rdram, r + 0x04, load_u32(rdram, d + 0x04));
    store_u8(rdram, r + 0x0C, load_u8(rdram, d + 0x14));
    store_u32(rdram, r + 0x10, 0);
    store_u32(rdram, r + 0x18, 0);
    store_u32(rdram, r + 0x14, load_u32(rdram, d + 0x18) & ~0x20u);
    store_u32(rdram, r + 0x2C, load_u32(rdram, d + 0x30));
    store_u32(rdram, r + 0x1C, load_u32(rdram, d + 0x20));
    store_u32(rdram, r + 0x20, load_u32(rdram, d + 0x24));
    store_f32(rdram, r + 0x24,
              static_cast<float>(load_u32(rdram, d + 0x28)) / static_cast<float>(am::config_word(rdram, am::acfg::kRate)));
}

// Builds request a1 from descriptor a0 and looks its sound up in the loaded instrument banks.
TARVO_FUNC(func_800ABC20) {
    const std::uint32_t r = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1
    call_func(func_800ABB80, rdram, ctx);
    const std::uint32_t id = load_u32(rdram, r + 0x2C);
    const std::uint32_t bank_id = static_cast<std::uint32_t>(static_cast<std::int32_t>(id) >> 16);
    const std::int32_t index = static_cast<std::int16_t>(id);
    std::uint32_t sound = 0;
    for (std::int32_t i = 0; i < load_s32(rdram, am::kBankCount); ++i) {
        if (load_u32(rdram, load_u32(rdram, am::kBankEntries) + am::bank::kSize * static_cast<std::uint32_t>(i)) != bank_id)
            continue;
        const std::uint32_t file = load_u32(rdram, load_u32(rdram, am::kBankInstruments) + 4 * static_cast<std::uint32_t>(i));
        const std::uint32_t inst = load_u32(rdram, load_u32(rdram, file + 0x04) + 0x0C);
        if (index <= load_s16(rdram, inst + 0x0E))
            sound = load_u32(rdram, inst + 0x10 + 4 * static_cast<std::uint32_t>(index));
        break;
    }
    store_u32(rdram, r + 0x28, sound);
}

// The voice layer's frame hook: the frame callback with this field's sample frames.
TARVO_FUNC(func_800ABCF8) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t callback = load_u32(rdram, am::kVoiceFrameCallback);
    if (callback == 0) return;
    // argcheck: pass a0
    call_vram(rdram, ctx, callback);
}

// Builds a request (kind 1's prepare). v0 = 1.
TARVO_FUNC(func_800ABD20) {
    StackFrame frame(ctx, 0x18);
    // argcheck: pass a0 a1
    call_func(func_800ABC20, rdram, ctx);
    set_ret(ctx, 1);
}

TARVO_FUNC(func_800ABD40) { set_ret(ctx, 0xFFFFFFFFu); }
TARVO_FUNC(func_800ABD48) { set_ret(ctx, 0xFFFFFFFFu); }
TARVO_FUNC(func_800ABD50) {}
