// Translated game functions, file 46 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// ---- The sound-event layer: event instances, channel volumes, play parameters, the update
// passes, the dispatcher, the listener handlers and the sound system's start-up.

#include <cstdint>

#include "game_sound.hpp"

namespace {
namespace am = tarvoed::audio_mgr;
namespace snd = tarvoed::sound;
namespace ch = tarvoed::sound::chan;
namespace ev = tarvoed::sound::evi;
namespace se = tarvoed::sound::event;
namespace pp = tarvoed::sound::params;
namespace lists = tarvoed::lists;

// Besides standing for no emitter, this word is the handle func_800ACC70 gives back when nothing
// started, and the -1 result of the dispatcher and of func_800A5BCC.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Parameter blocks built on the stack hold at most 4 listener entries (88 bytes); the
// listener list never holds more than 2.
constexpr std::uint32_t kMaxEntries = 4, kBlockBytes = pp::kHead + pp::kEntry * kMaxEntries;

// Supplies the entry count that has to be in a block's kCount before func_800A4CA4 fills it. The
// clamp keeps the entries inside the kBlockBytes reserved in the callers' frames: a count of 5
// would be cut to 4.
std::uint32_t listener_entries(const std::uint8_t* rdram) {
    const std::uint32_t n = load_u32(rdram, snd::kListenerCount);
    return n > kMaxEntries ? kMaxEntries : n;
}
// Reads one word of the channel's record at byte offset off. The word may be a routine address, or
// for kVolumeGroup a data address, and 0 means none where the caller tests for it. The channel
// number is not checked here.
std::uint32_t handler(const std::uint8_t* rdram, std::uint32_t c, std::uint32_t off) {
    return load_u32(rdram, snd::channel_addr(rdram, c) + off);
}
// Ends instance i: stops its sound when the event says so, else lets it play on unowned.
void end_instance(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t i) {
    // The handle is read before anything else because the instance that holds it is given back to
    // the pool at the end.
    const std::uint32_t h = load_u32(rdram, i + ev::kHandle);
    if (load_u32(rdram, load_u32(rdram, i + ev::kEvent) + se::kStopOnEnd) != 0)
        callv(rdram, ctx, func_800ACF14, {h});
    else
        callv(rdram, ctx, func_800ABFD0, {h});
    // The instance goes in both cases, even when its sound plays on. The loops that search again
    // until nothing matches rely on this to finish.
    callv(rdram, ctx, func_800A4488, {i});
}
}  // namespace

// A method slot of the playlist kind.
TARVO_FUNC(func_800A3F1C) { set_ret(ctx, kNone); }

// ---- Channel volumes and last event.

TARVO_FUNC(func_800A3F30) {
    // The dispatcher calls this after failed events too, so the stored word is the last event
    // asked for on the channel, not the last one that sounded.
    const std::int32_t c = arg_s32(ctx, 0);
    if (snd::channel_valid(rdram, c))
        store_u32(rdram, snd::channel_addr(rdram, static_cast<std::uint32_t>(c)) + ch::kLastEvent, arg_u32(ctx, 1));
}
TARVO_FUNC(func_800A3F70) {
    // A result of 0 can mean an invalid channel or a valid one whose stored word is 0.
    const std::int32_t c = arg_s32(ctx, 0);
    set_ret(ctx, snd::channel_valid(rdram, c)
                     ? load_u32(rdram, snd::channel_addr(rdram, static_cast<std::uint32_t>(c)) + ch::kLastEvent)
                     : 0);
}
// Storing the value changes no playing sound by itself. func_800A4EAC picks it up through
// func_800A425C the next time a parameter block is built.
TARVO_FUNC(func_800A4098) {
    store_u32(rdram, snd::channel_addr(rdram, arg_u32(ctx, 0)) + ch::kVolume, arg_u32(ctx, 1));
}
TARVO_FUNC(func_800A425C) { set_ret(ctx, load_u32(rdram, snd::channel_addr(rdram, arg_u32(ctx, 0)) + ch::kVolume)); }

// Removes the first volume node of emitter a0 on channel a1.
TARVO_FUNC(func_800A3FB8) {
    // Removing the first match is enough, because func_800A40B8 overwrites an existing node and so
    // keeps at most one per emitter and channel.
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    for (std::uint32_t n = load_u32(rdram, snd::channel_addr(rdram, c) + ch::kEmitters); n != 0;
         n = load_u32(rdram, n + snd::kEmitterLinks.next)) {
        if (load_u32(rdram, n + snd::emv::kEmitter) != e) continue;
        lists::unlink(rdram, n, snd::kEmitterLinks);
        // The walk ends right after the free, so the next link of the freed node is not read.
        am::zone_free(rdram, ctx, 0, n);
        return;
    }
}

// Sets emitter a0's volume on channel a1 to a2; 127 drops its node.
TARVO_FUNC(func_800A40B8) {
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1), vol = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    // Full volume is represented by having no node: func_800A427C answers 127 when it finds none.
    // The list therefore holds just the emitters that have been given another volume.
    if (vol == snd::kFullVolume) {
        callv(rdram, ctx, func_800A3FB8, {e, c});
        return;
    }
    const std::uint32_t header = snd::channel_addr(rdram, c) + ch::kEmitters;
    for (std::uint32_t n = load_u32(rdram, header); n != 0; n = load_u32(rdram, n + snd::kEmitterLinks.next))
        if (load_u32(rdram, n + snd::emv::kEmitter) == e) {
            store_u32(rdram, n + snd::emv::kValue, vol);
            return;
        }
    // The node comes from pool 0, the pool func_800A3FB8 frees it to. Its links are zeroed so that
    // it belongs to no list when it is appended.
    const std::uint32_t n = am::zone_alloc(rdram, ctx, 0, snd::emv::kSize);
    store_u32(rdram, n + snd::kEmitterLinks.next, 0);
    store_u32(rdram, n + snd::kEmitterLinks.prev, 0);
    store_u32(rdram, n + snd::kEmitterLinks.owner, 0);
    lists::append(rdram, header, n, snd::kEmitterLinks);
    store_u32(rdram, n + snd::emv::kValue, vol);
    store_u32(rdram, n + snd::emv::kEmitter, e);
}

// Emitter a0's volume on channel a1, 127 without a node.
TARVO_FUNC(func_800A427C) {
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1);
    for (std::uint32_t n = load_u32(rdram, snd::channel_addr(rdram, c) + ch::kEmitters); n != 0;
         n = load_u32(rdram, n + snd::kEmitterLinks.next))
        if (load_u32(rdram, n + snd::emv::kEmitter) == e) {
            set_ret(ctx, load_u32(rdram, n + snd::emv::kValue));
            return;
        }
    set_ret(ctx, snd::kFullVolume);
}

// ---- Event instances.

// A new instance (pool 0); error 18 and 0 when 65 are listed.
TARVO_FUNC(func_800A4430) {
    StackFrame frame(ctx, 0x18);
    // The word at +8 of the list header is its entry count. Ended instances still count until a
    // pass or an insertion frees them.
    if (load_s32(rdram, snd::kEventList + 8) >= static_cast<std::int32_t>(snd::kEventListMax)) {
        snd::report(rdram, ctx, snd::kErrEventList, snd::kInterfaceErrorText);
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t i = am::zone_alloc(rdram, ctx, 0, ev::kSize);
    // The new instance is not in the list yet; func_800A4520 inserts it once its sound has
    // started. If the start fails, the dispatcher hands it to func_800A4488 with these zero links.
    store_u32(rdram, i + ev::kNext, 0);
    store_u32(rdram, i + ev::kPrev, 0);
    store_u32(rdram, i + ev::kList, 0);
    set_ret(ctx, i);
}

// Unlinks an instance and gives it back to pool 0.
TARVO_FUNC(func_800A4488) {
    const std::uint32_t i = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    // After this call the instance's links must not be read, which is why loops over the event
    // list fetch the next instance before they free one.
    lists::unlink(rdram, i, snd::kEventLinks);
    am::zone_free(rdram, ctx, 0, i);
}

// Inserts instance a0 for emitter a1 and channel a2 (a3 = argument; handle, event, sound,
// variation and serial on the stack) next to that emitter's and channel's first instance.
TARVO_FUNC(func_800A4520) {
    const std::uint32_t i = arg_u32(ctx, 0), e = arg_u32(ctx, 1), c = arg_u32(ctx, 2), x = arg_u32(ctx, 3);
    const std::uint32_t h = arg_u32(rdram, ctx, 4), event = arg_u32(rdram, ctx, 5), sound = arg_u32(rdram, ctx, 6);
    const std::uint32_t variation = arg_u32(rdram, ctx, 7), serial = arg_u32(rdram, ctx, 8);
    StackFrame frame(ctx, 0x28);
    // Sweeps before inserting: ended instances go, and so does an older one with the same handle,
    // which would otherwise refer to the new sound. The new instance is not listed yet, so the
    // sweep cannot meet it.
    for (std::uint32_t s = load_u32(rdram, snd::kEventList); s != 0;) {
        const std::uint32_t next = load_u32(rdram, s + ev::kNext);
        if (load_u32(rdram, s + ev::kLive) == 0 || load_u32(rdram, s + ev::kHandle) == h)
            callv(rdram, ctx, func_800A4488, {s});
        s = next;
    }
    // Looks for a neighbour so that instances of one emitter and channel stay adjacent.
    // func_800A55FC reuses its base block between neighbours, so scattering them would cost extra
    // handler calls.
    std::uint32_t f = load_u32(rdram, snd::kEventList);
    while (f != 0 && !(load_u32(rdram, f + ev::kEmitter) == e && load_u32(rdram, f + ev::kChannel) == c))
        f = load_u32(rdram, f + ev::kNext);
    if (f != 0) {
        lists::unlink(rdram, i, snd::kEventLinks);
        // Splices the instance in directly after f. With F and G of the same emitter and channel
        // followed by B, the order F, G, B becomes F, new, G, B.
        const std::uint32_t old_next = load_u32(rdram, f + ev::kNext);
        const std::uint32_t header = load_u32(rdram, f + ev::kList);
        store_u32(rdram, i + ev::kNext, old_next);
        store_u32(rdram, i + ev::kPrev, f);
        store_u32(rdram, f + ev::kNext, i);
        // When f was the last entry there is no follower to relink, so the header's last pointer
        // at +4 moves to the new instance instead.
        if (old_next != 0)
            store_u32(rdram, old_next + ev::kPrev, i);
        else
            store_u32(rdram, header + 4, i);
        store_u32(rdram, i + ev::kList, header);
        // The splice is done by hand, so the count has to be raised here; func_800A4430 tests it
        // against the list limit.
        store_u32(rdram, header + 8, load_u32(rdram, header + 8) + 1);
    } else {
        lists::append(rdram, snd::kEventList, i, snd::kEventLinks);
    }
    store_u32(rdram, i + ev::kEmitter, e);
    store_u32(rdram, i + ev::kChannel, c);
    store_u32(rdram, i + ev::kArg, x);
    store_u32(rdram, i + ev::kHandle, h);
    store_u32(rdram, i + ev::kEvent, event);
    store_u32(rdram, i + ev::kSound, sound);
    store_u32(rdram, i + ev::kVariation, variation);
    store_u32(rdram, i + ev::kSerial, serial);
    // Until this is set the two search functions pass the instance over. A later 0 in this word
    // marks it as ended, to be freed by the next insertion or update pass.
    store_u32(rdram, i + ev::kLive, 1);
    set_ret(ctx, 1);
}

// The first live instance of emitter a0 on channel a1 (and of event a2 unless 0).
TARVO_FUNC(func_800A47E8) {
    // An event of 0 acts as a wildcard. Ended instances are skipped even though they may still be
    // listed.
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1), event = arg_u32(ctx, 2);
    for (std::uint32_t i = load_u32(rdram, snd::kEventList); i != 0; i = load_u32(rdram, i + ev::kNext))
        if (load_u32(rdram, i + ev::kLive) != 0 && load_u32(rdram, i + ev::kEmitter) == e &&
            load_u32(rdram, i + ev::kChannel) == c && (event == 0 || load_u32(rdram, i + ev::kEvent) == event)) {
            set_ret(ctx, i);
            return;
        }
    set_ret(ctx, 0);
}

// The first live instance of emitter a0 (and of event a1 unless 0).
TARVO_FUNC(func_800A488C) {
    const std::uint32_t e = arg_u32(ctx, 0), event = arg_u32(ctx, 1);
    for (std::uint32_t i = load_u32(rdram, snd::kEventList); i != 0; i = load_u32(rdram, i + ev::kNext))
        if (load_u32(rdram, i + ev::kLive) != 0 && load_u32(rdram, i + ev::kEmitter) == e &&
            (event == 0 || load_u32(rdram, i + ev::kEvent) == event)) {
            set_ret(ctx, i);
            return;
        }
    set_ret(ctx, 0);
}

// Ends every event of emitter a0 on channel a1.
TARVO_FUNC(func_800A4918) {
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    // Searches again from the head each time, because end_instance frees the instance just found.
    // Each round removes one match, so the loop stops when none is left.
    for (std::uint32_t i; (i = callv(rdram, ctx, func_800A47E8, {e, c, 0})) != 0;) end_instance(rdram, ctx, i);
}

// Ends every event of emitter a0 on any channel.
TARVO_FUNC(func_800A49A0) {
    const std::uint32_t e = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t i; (i = callv(rdram, ctx, func_800A488C, {e, 0})) != 0;) end_instance(rdram, ctx, i);
}

// Ends event a2 of emitter a0 on channel a1.
TARVO_FUNC(func_800A4A18) {
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1), event = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    // An event of 0 reaches func_800A47E8 as its wildcard, so a type-2 or type-4 event with target
    // 0 ends everything this emitter has live on the channel.
    for (std::uint32_t i; (i = callv(rdram, ctx, func_800A47E8, {e, c, event})) != 0;) end_instance(rdram, ctx, i);
}

// Stops and frees every live instance on channel a0.
TARVO_FUNC(func_800A4AAC) {
    const std::uint32_t c = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t i = load_u32(rdram, snd::kEventList); i != 0;) {
        const std::uint32_t next = load_u32(rdram, i + ev::kNext);
        // Unlike end_instance, this stops the sound whatever the event's kStopOnEnd says. Ended
        // instances on the channel stay listed for a later sweep.
        if (load_u32(rdram, i + ev::kLive) != 0 && load_u32(rdram, i + ev::kChannel) == c) {
            callv(rdram, ctx, func_800ACF14, {load_u32(rdram, i + ev::kHandle)});
            callv(rdram, ctx, func_800A4488, {i});
        }
        i = next;
    }
}

// Stops every live instance and frees them all.
TARVO_FUNC(func_800A4B24) {
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t i = load_u32(rdram, snd::kEventList); i != 0;) {
        const std::uint32_t next = load_u32(rdram, i + ev::kNext);
        // An ended instance has no sound left to stop, but it is still freed, so the list is empty
        // afterwards.
        if (load_u32(rdram, i + ev::kLive) != 0) callv(rdram, ctx, func_800ACF14, {load_u32(rdram, i + ev::kHandle)});
        callv(rdram, ctx, func_800A4488, {i});
        i = next;
    }
}

// Stops and frees every instance that is not on channel a0.
TARVO_FUNC(func_800A4B80) {
    const std::uint32_t c = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t i = load_u32(rdram, snd::kEventList); i != 0;) {
        const std::uint32_t next = load_u32(rdram, i + ev::kNext);
        // The channel is tested before the live word, so ended instances of the other channels are
        // freed too, while those on channel a0 stay listed.
        if (load_u32(rdram, i + ev::kChannel) != c) {
            if (load_u32(rdram, i + ev::kLive) != 0)
                callv(rdram, ctx, func_800ACF14, {load_u32(rdram, i + ev::kHandle)});
            callv(rdram, ctx, func_800A4488, {i});
        }
        i = next;
    }
}

// ---- Play parameters.

// Calls the channel's tail handler for the block's tail (a0 = emitter); flag 0x10 when it filled it.
TARVO_FUNC(func_800A4BF4) {
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1), b = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x18);
    // Clearing the flag first leaves it off both when the channel has no tail handler and when the
    // handler returns 0.
    store_u32(rdram, b + pp::kFlags, load_u32(rdram, b + pp::kFlags) & ~pp::kFlagTailFilled);
    const std::uint32_t tail = handler(rdram, c, ch::kTail);
    if (tail == 0) return;
    // The tail starts right behind the entries, so its place depends on kCount: with a count of 2
    // it lies 2 * kEntry bytes past kEntries. Changing the count afterwards would lose it.
    const std::uint32_t at = b + pp::kEntries + pp::kEntry * load_u32(rdram, b + pp::kCount);
    if (snd::callv_at(rdram, ctx, tail, {e, at}) != 0)
        store_u32(rdram, b + pp::kFlags, load_u32(rdram, b + pp::kFlags) | pp::kFlagTailFilled);
}

// Marks the tail present and stores its channel and emitter words.
TARVO_FUNC(func_800A4C74) {
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1), b = arg_u32(ctx, 2);
    const std::uint32_t tail = b + pp::kEntries + pp::kEntry * load_u32(rdram, b + pp::kCount);
    store_u32(rdram, b + pp::kFlags, load_u32(rdram, b + pp::kFlags) | pp::kFlagTail);
    // func_800A4CA4 calls this after the tail handler, so these two words replace whatever the
    // handler left at +0x08 and +0x0C.
    store_u32(rdram, tail + 0x08, c);
    store_u32(rdram, tail + 0x0C, e);
}

// Does nothing; func_800A5DF4 calls it just before it replaces the listener handlers.
TARVO_FUNC(func_800A4C9C) {}

// The base block of emitter a0 (-1 = none) on channel a1 into a2 (whose n is set).
TARVO_FUNC(func_800A4CA4) {
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1), b = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    std::uint32_t flags = 0;
    // Without an emitter there is nothing to ask the emitter handlers about. The pan is fixed at
    // 64, the middle of 0..127, and the six emitter value words are left unwritten.
    if (e == kNone) {
        store_u8(rdram, b + pp::kPan, 64);
        store_u8(rdram, b + pp::kZero, 0);
        store_u8(rdram, b + pp::kByte, 0);
        flags |= pp::kFlagPan | pp::kFlagNoOption;
    } else {
        // The six handler words and the six result words both lie in a row, so k = 5 calls the
        // handler at kEmitterValue0 + 20 and stores its result at kEmitterValues + 20.
        for (std::uint32_t k = 0; k < 6; ++k)
            store_u32(rdram, b + pp::kEmitterValues + 4 * k,
                      snd::callv_at(rdram, ctx, handler(rdram, c, ch::kEmitterValue0 + 4 * k), {e}));
        // Just the low 8 bits of the handler's result are kept: 0x140 is stored as 0x40.
        store_u8(rdram, b + pp::kByte,
                 static_cast<std::uint8_t>(snd::callv_at(rdram, ctx, handler(rdram, c, ch::kByteHandler), {e})));
        store_u8(rdram, b + pp::kPan, 64);
        store_u8(rdram, b + pp::kZero, 0);
        // The flag func_800A54E8 sets takes effect here, when a base block is next built. The
        // branch without an emitter sets kFlagNoOption regardless of it.
        if (load_u32(rdram, snd::kSoundOptionFlag) == 0) flags |= pp::kFlagNoOption;
    }
    // The flags must be stored before the two tail functions run, since those add their own bits
    // to the stored word and a later store would wipe them.
    store_u32(rdram, b + pp::kFlags, flags);
    const std::uint32_t n = load_u32(rdram, b + pp::kCount);
    std::uint32_t k = 0;
    // Stops at the block's count or at the end of the list, whichever comes first. The tail
    // position follows the count, not the number of entries filled.
    for (std::uint32_t l = load_u32(rdram, snd::kListenerList); l != 0 && k < n;
         l = load_u32(rdram, l + snd::kNodeLinks.next), ++k) {
        const std::uint32_t entry = b + pp::kEntries + pp::kEntry * k;
        // The first word of a listener node is the handle func_800A5BCC put there. The second
        // entry word is 1 without an emitter, else the channel handler's answer for this emitter
        // and listener.
        store_u32(rdram, entry + 0, load_u32(rdram, l));
        store_u32(rdram, entry + 4, e == kNone ? 1u : snd::callv_at(rdram, ctx, handler(rdram, c, ch::kListener), {e, l}));
    }
    callv(rdram, ctx, func_800A4BF4, {e, c, b});
    callv(rdram, ctx, func_800A4C74, {e, c, b});
}

// The final block of event a2 into a3 from the base block (sp+0x14) and the variation (sp+0x10).
TARVO_FUNC(func_800A4EAC) {
    // Works on a copy of the base block, so the base can serve several events. Volume, pan and
    // flags are gathered in locals and stored at the end, while the value word is written on the
    // way.
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1), event = arg_u32(ctx, 2), out = arg_u32(ctx, 3);
    const std::uint32_t factor = arg_u32(rdram, ctx, 4), base = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x38);
    // Three scratch words in guest memory: scale and offset of the current mapping, and the
    // control value. They need guest addresses because called routines write through them.
    const std::uint32_t s_at = frame.addr(0x20), o_at = frame.addr(0x24), v_at = frame.addr(0x28);
    callv(rdram, ctx, func_800ABEE0, {out, base});
    std::uint32_t flags = load_u32(rdram, out + pp::kFlags);
    std::uint32_t volume = snd::kFullVolume;
    const std::uint32_t vol_word = handler(rdram, c, ch::kVolumeGroup);
    if (vol_word != 0) {
        // The channel record holds the address of a shared volume word, not the volume itself. Its
        // low byte is the starting volume; without such a word the start is 127.
        volume = load_u32(rdram, vol_word) & 0xFFu;
        flags |= pp::kFlagVolume;
    }
    const std::uint32_t hv = callv(rdram, ctx, func_800A425C, {c});
    const std::uint32_t iv = callv(rdram, ctx, func_800A427C, {e, c});
    // Skipping the product when both volumes are 127 keeps full volume exact: 127 * 127 * 127 >>
    // 14 would give 125. For a real change, 64 * 127 * 127 >> 14 gives 63.
    if (!(hv == snd::kFullVolume && iv == snd::kFullVolume)) {
        volume = ((iv * hv * volume) >> 14) & 0xFFu;
        flags |= pp::kFlagVolume;
    }
    store_u32(rdram, out + pp::kValue, factor);
    const std::int32_t type = load_s32(rdram, event + se::kType);
    // (s, o) of a mapping: a packed word of a type-10 event, or the event's scale and offset.
    auto mapping = [&](std::uint32_t packed_off, std::int32_t plain_type) {
        // A type-10 event keeps a packed mapping in each of kA, kB and kC, with 0 for unused, so
        // one event can steer value, volume and pan together. Types 6, 7 and 8 steer one each,
        // with the scale in kA and the offset in kB.
        if (type == 10) {
            const std::uint32_t w = load_u32(rdram, event + packed_off);
            if (w == 0) return false;
            callv(rdram, ctx, func_800AD944, {w, s_at, o_at});
            return true;
        }
        if (type != plain_type) return false;
        store_u32(rdram, s_at, load_u32(rdram, event + se::kA));
        store_u32(rdram, o_at, load_u32(rdram, event + se::kB));
        return true;
    };
    // Asks the channel's control handler for one value and returns offset + value * scale. Exactly
    // one of the three output addresses is v_at and the others are 0, which tells the handler what
    // is wanted. A value of 1.0 with scale 0x8000 and offset 0x4000 gives 0xC000, or 0.75.
    auto control = [&](std::uint32_t a2v, std::uint32_t a3v, std::uint32_t sp10) {
        frame.set_arg(rdram, 4, sp10);
        snd::callv_at(rdram, ctx, handler(rdram, c, ch::kControl), {e, event, a2v, a3v});
        const std::uint32_t v = load_u32(rdram, v_at);
        return load_u32(rdram, o_at) + snd::fx_mul(rdram, ctx, v, load_u32(rdram, s_at));
    };
    if (mapping(se::kA, 6)) {
        const std::uint32_t t = control(v_at, 0, 0);
        // The mapping multiplies the variation factor rather than replacing it, so a random
        // variation survives each rebuild.
        store_u32(rdram, out + pp::kValue, snd::fx_mul(rdram, ctx, t, factor));
    }
    if (mapping(se::kB, 7)) {
        // Takes the signed whole part of the 16.16 result. A negative one silences, 128 or more
        // leaves an already set volume alone, and the rest scales it by w / 128: volume 100 with w
        // = 64 gives 50. With no volume set yet, w is used directly.
        const std::int32_t w = static_cast<std::int32_t>(control(0, 0, v_at)) >> 16;
        if (w < 0)
            volume = 0;
        else if (w >= 128) {
            if ((flags & pp::kFlagVolume) == 0) volume = 127;
        } else
            volume = (flags & pp::kFlagVolume) != 0 ? ((volume * static_cast<std::uint32_t>(w)) >> 7) & 0xFFu
                                                    : static_cast<std::uint32_t>(w);
        flags |= pp::kFlagVolume;
    }
    std::uint32_t pan = load_u8(rdram, out + pp::kPan);
    // The pan starts from the base block and is replaced, not scaled: a result of 0x00500000 gives
    // 80, and values outside 0..127 are clamped to the nearer end.
    if (mapping(se::kC, 8)) {
        const std::int32_t w = static_cast<std::int32_t>(control(0, v_at, 0)) >> 16;
        pan = w < 0 ? 0u : (w >= 128 ? 127u : static_cast<std::uint32_t>(w));
        flags |= pp::kFlagPan;
    }
    // The volume byte is written even when kFlagVolume is off; it is then 127.
    store_u8(rdram, out + pp::kVolume, static_cast<std::uint8_t>(volume));
    store_u8(rdram, out + pp::kPan, static_cast<std::uint8_t>(pan));
    store_u32(rdram, out + pp::kFlags, flags);
}

// Builds the parameters of event a2 for emitter a0 on channel a1 into a3 (variation sp+0x10).
TARVO_FUNC(func_800A5218) {
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1), event = arg_u32(ctx, 2), out = arg_u32(ctx, 3);
    const std::uint32_t factor = arg_u32(rdram, ctx, 4);
    // The base block lives in this frame at 0x20, above the slots for the fifth and sixth
    // arguments, and is gone on return. The caller provides the output block.
    StackFrame frame(ctx, 0x20 + kBlockBytes);
    const std::uint32_t base = frame.addr(0x20);
    store_u32(rdram, base + pp::kCount, listener_entries(rdram));
    callv(rdram, ctx, func_800A4CA4, {e, c, base});
    frame.set_arg(rdram, 4, factor);
    frame.set_arg(rdram, 5, base);
    callv(rdram, ctx, func_800A4EAC, {e, c, event, out});
}

// The random variation factor of an event, 16.16 around 1.0.
TARVO_FUNC(func_800A52A4) {
    const std::uint32_t event = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::int32_t type = load_s32(rdram, event + se::kType);
    std::uint32_t x = 0;
    // Where the amount is kept depends on the type: types 6, 7 and 8 use kA and kB for scale and
    // offset, so theirs is in kC. Other types, 10 included, get exactly 1.0.
    if (type == 1)
        x = load_u32(rdram, event + se::kA);
    else if (type == 6 || type == 7 || type == 8)
        x = load_u32(rdram, event + se::kC);
    if (x == 0) {
        set_ret(ctx, 0x10000);
        return;
    }
    // The random number is drawn from twice the amount and then shifted down by it, which centres
    // the factor. With x = 0x1000, a draw of 0 gives 0xF000 and a draw of 0x2000 gives 0x11000.
    const std::uint32_t r = callv(rdram, ctx, func_800AA470, {2 * x});
    set_ret(ctx, 0x10000u - x + r);
}

// ---- Listener handlers and the sound system's start-up.

// Fills listener state a1 of listener record a0 from handlers 0..11; an all-zero third vector
// gets x = 1.0 and an all-zero fourth vector y = 1.0.
TARVO_FUNC(func_800A42CC) {
    const std::uint32_t rec = arg_u32(ctx, 0), st = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    // The twelve results form four vectors of three words, 48 bytes in all, so the caller's state
    // buffer must be at least that large.
    for (std::uint32_t k = 0; k < 12; ++k)
        store_u32(rdram, st + 4 * k, snd::callv_at(rdram, ctx, load_u32(rdram, snd::kListenerHandlers + 4 * k), {rec}));
    // Or-ing the words tests for a vector of zeros; one non-zero component is enough to keep the
    // handlers' answer. func_800AD29C is thus not given a zero third or fourth vector.
    if ((load_u32(rdram, st + 0x18) | load_u32(rdram, st + 0x1C) | load_u32(rdram, st + 0x20)) == 0)
        store_u32(rdram, st + 0x18, 0x10000);
    if ((load_u32(rdram, st + 0x24) | load_u32(rdram, st + 0x28) | load_u32(rdram, st + 0x2C)) == 0)
        store_u32(rdram, st + 0x28, 0x10000);
}

// Default routines of the channel descriptions and the listener handlers.
TARVO_FUNC(func_800A5314) { set_ret(ctx, 0); }
TARVO_FUNC(func_800A531C) { set_ret(ctx, 0); }
// Fits the control call in func_800A4EAC, which passes one real output address and zeros for the
// others, hence the test before each store.
TARVO_FUNC(func_800A5324) {
    const std::uint32_t x = arg_u32(ctx, 2), y = arg_u32(ctx, 3), z = arg_u32(rdram, ctx, 4);
    if (x != 0) store_u32(rdram, x, 0x10000);
    if (y != 0) store_u32(rdram, y, 0x10000);
    if (z != 0) store_u32(rdram, z, 0x10000);
    set_ret(ctx, 0x10000);
}
TARVO_FUNC(func_800A5354) { set_ret(ctx, 0); }
// Returns plain 1, not the 16.16 value 0x10000 that func_800A536C returns.
TARVO_FUNC(func_800A535C) { set_ret(ctx, 1); }
TARVO_FUNC(func_800A5364) { set_ret(ctx, 0); }
TARVO_FUNC(func_800A536C) { set_ret(ctx, 0x10000); }
TARVO_FUNC(func_800A5374) { set_ret(ctx, 0); }

// Installs the default listener handlers and empties the listener list.
TARVO_FUNC(func_800A537C) {
    // These are the guest addresses of func_800A5364, func_800A536C and func_800A5374. The handler
    // table holds guest addresses because func_800A42CC calls through it with callv_at.
    constexpr std::uint32_t kZero = 0x800A5364u, kOne = 0x800A536Cu, kLast = 0x800A5374u;
    // Slots 8 and 9 return 1.0, which makes the third vector (0, 0, 1.0) and the fourth (1.0, 0,
    // 0). With these defaults the zero-vector replacements in func_800A42CC do not come into play.
    for (std::uint32_t k = 0; k < 12; ++k)
        store_u32(rdram, snd::kListenerHandlers + 4 * k, (k == 8 || k == 9) ? kOne : kZero);
    // Slot 12 is outside the twelve that func_800A42CC calls, but func_800A5DF4 replaces it with
    // the rest.
    store_u32(rdram, snd::kListenerHandlers + 4 * 12, kLast);
    store_u32(rdram, snd::kListenerCount, 0);
    store_u32(rdram, snd::kListenerList + 0, 0);
    store_u32(rdram, snd::kListenerList + 4, 0);
    store_u32(rdram, snd::kListenerList + 8, 0);
}

// Channel 0 from the default description.
TARVO_FUNC(func_800A5420) {
    StackFrame frame(ctx, 0x18);
    store_u32(rdram, snd::kChannelCount, 0);
    callv(rdram, ctx, func_800A609C, {snd::kDefaultChannelDesc, 0});
}

// Empties the event-instance list.
TARVO_FUNC(func_800A544C) {
    // Resets just the header and neither stops nor frees anything. Once instances exist,
    // func_800A4B24 is the function that clears the list properly.
    store_u32(rdram, snd::kEventList + 0, 0);
    store_u32(rdram, snd::kEventList + 4, 0);
    store_u32(rdram, snd::kEventList + 8, 0);
}

// Starts the sound system in its fixed order; v0 = the kinds' start-up result.
TARVO_FUNC(func_800A5468) {
    const std::uint32_t arg = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    call_func(func_800B1E88, rdram, ctx);
    call_func(func_800B1F48, rdram, ctx);
    call_func(func_800AA4B0, rdram, ctx);
    callv(rdram, ctx, func_800A79F0, {arg});
    call_func(func_800A5420, rdram, ctx);
    call_func(func_800A537C, rdram, ctx);
    call_func(func_800A544C, rdram, ctx);
    // This result is kept across the remaining steps because it becomes the return value.
    const std::uint32_t r = callv(rdram, ctx, func_800ACBE0, {arg});
    callv(rdram, ctx, func_800A7A58, {0});
    snd::unlock(rdram, ctx);
    // Set after the default channel, listener handlers and event list are in place, and set
    // whatever result the kinds returned.
    store_u32(rdram, snd::kSoundReady, 1);
    set_ret(ctx, r);
}

// Sets the sound option flag from a0 and passes a0 on to the kinds.
TARVO_FUNC(func_800A54E8) {
    const std::uint32_t x = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    // The stored flag is reduced to 0 or 1, while the call below receives the argument unchanged.
    store_u32(rdram, snd::kSoundOptionFlag, x != 0 ? 1 : 0);
    callv(rdram, ctx, func_800ACC44, {x});
}

// ---- Update passes.

// Volume pass: rebuilds and re-sends the parameters of live sounds on the channels whose
// volume word is a0; frees ended instances on any channel.
TARVO_FUNC(func_800A5520) {
    // This is the address of a volume word, not a volume. It is compared with the address in each
    // channel record, so channels sharing that word are updated together.
    const std::uint32_t vol_word = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28 + kBlockBytes);
    const std::uint32_t block = frame.addr(0x28);
    snd::lock(rdram, ctx);
    for (std::uint32_t i = load_u32(rdram, snd::kEventList); i != 0;) {
        const std::uint32_t next = load_u32(rdram, i + ev::kNext);
        if (load_u32(rdram, i + ev::kLive) == 0) {
            callv(rdram, ctx, func_800A4488, {i});
        } else if (handler(rdram, load_u32(rdram, i + ev::kChannel), ch::kVolumeGroup) == vol_word) {
            // The count goes into the output block here; func_800A5218 sets the count of its own
            // base block separately.
            store_u32(rdram, block + pp::kCount, listener_entries(rdram));
            // Reuses the variation drawn when the event was fired. A fresh draw would change the
            // sound at each volume update.
            frame.set_arg(rdram, 4, load_u32(rdram, i + ev::kVariation));
            callv(rdram, ctx, func_800A5218,
                  {load_u32(rdram, i + ev::kEmitter), load_u32(rdram, i + ev::kChannel), load_u32(rdram, i + ev::kEvent),
                   block});
            // A result of 0 is taken to mean that the handle no longer has a sound, so the
            // instance is freed.
            if (callv(rdram, ctx, func_800ACE3C, {load_u32(rdram, i + ev::kHandle), block}) == 0)
                callv(rdram, ctx, func_800A4488, {i});
        }
        i = next;
    }
    snd::unlock(rdram, ctx);
}

// Frame pass: listeners' 3D state, then every event sound (positional ones with new parameters).
TARVO_FUNC(func_800A55FC) {
    // The 48-byte listener state starts at 0x18, just above the fifth and sixth argument slots at
    // 0x10 and 0x14, followed by the base block and then the output block.
    StackFrame frame(ctx, 0x60 + 2 * kBlockBytes);
    const std::uint32_t state = frame.addr(0x18);  // 48 bytes
    const std::uint32_t base = frame.addr(0x48), block = frame.addr(0x48 + kBlockBytes);
    snd::lock(rdram, ctx);
    for (std::uint32_t l = load_u32(rdram, snd::kListenerList); l != 0; l = load_u32(rdram, l + snd::kNodeLinks.next)) {
        callv(rdram, ctx, func_800A42CC, {l, state});
        callv(rdram, ctx, func_800AD29C, {load_u32(rdram, l), state});
    }
    // The separate flag is needed because last_e and last_c start at 0, and an instance with
    // emitter 0 on channel 0 would otherwise match before a base block existed.
    bool built = false;
    std::uint32_t last_e = 0, last_c = 0;
    for (std::uint32_t i = load_u32(rdram, snd::kEventList); i != 0;) {
        const std::uint32_t next = load_u32(rdram, i + ev::kNext);
        if (load_u32(rdram, i + ev::kLive) == 0) {
            callv(rdram, ctx, func_800A4488, {i});
            i = next;
            continue;
        }
        const std::uint32_t e = load_u32(rdram, i + ev::kEmitter), c = load_u32(rdram, i + ev::kChannel);
        const std::uint32_t event = load_u32(rdram, i + ev::kEvent), h = load_u32(rdram, i + ev::kHandle);
        std::uint32_t r;
        if (load_u32(rdram, event + se::kPositional) != 0) {
            // The base block depends on emitter and channel alone, so neighbours share it.
            // Instances (A, 0), (A, 0), (B, 0) need two builds, not three. Order affects just the
            // cost, since a change of either rebuilds it.
            if (!built || e != last_e || c != last_c) {
                store_u32(rdram, base + pp::kCount, listener_entries(rdram));
                callv(rdram, ctx, func_800A4CA4, {e, c, base});
                built = true;
                last_e = e;
                last_c = c;
            }
            store_u32(rdram, block + pp::kCount, listener_entries(rdram));
            frame.set_arg(rdram, 4, load_u32(rdram, i + ev::kVariation));
            frame.set_arg(rdram, 5, base);
            callv(rdram, ctx, func_800A4EAC, {e, c, event, block});
            r = callv(rdram, ctx, func_800ACE3C, {h, block});
        } else {
            // Sounds of non-positional events get no new parameter block here; the call's result
            // is just used to learn whether to keep the instance.
            r = callv(rdram, ctx, func_800ACEA8, {h, 0});
        }
        if (r == 0) callv(rdram, ctx, func_800A4488, {i});
        i = next;
    }
    call_func(func_800AD6FC, rdram, ctx);
    snd::unlock(rdram, ctx);
}

// ---- The sound-event dispatcher.

// Fires event a2 for emitter a0 on channel a1 with play arguments a3 and sp+0x10;
// v0 = the call's serial, -1 when a started sound was asked for and none was, -2 on failure.
TARVO_FUNC(func_800A5780) {
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1), event = arg_u32(ctx, 2), x = arg_u32(ctx, 3);
    const std::uint32_t d = arg_u32(rdram, ctx, 4);
    // Event 0 returns before the lock is taken, so it uses up no serial and leaves the channel's
    // last event unchanged.
    if (event == 0) {
        set_ret(ctx, 0xFFFFFFFEu);
        return;
    }
    StackFrame frame(ctx, 0x30 + kBlockBytes);
    const std::uint32_t p = frame.addr(0x30);
    snd::lock(rdram, ctx);
    // The number is taken before the outcome is known, so failed events consume one too. After
    // 0x80000000 has been handed out the counter restarts at 1, which keeps a positive counter
    // clear of the result codes -1 and -2.
    std::uint32_t serial = load_u32(rdram, snd::kEventSerial);
    store_u32(rdram, snd::kEventSerial, static_cast<std::int32_t>(serial) <= -2 ? 1u : serial + 1);
    store_u32(rdram, p + pp::kCount, listener_entries(rdram));
    bool started = false, failed = false;
    const std::int32_t type = load_s32(rdram, event + se::kType);
    const std::uint32_t target = load_u32(rdram, event + se::kTarget);
    switch (type) {
        case 1: case 6: case 7: case 8: case 10: {
            // The instance is made before the sound because the start call needs the address of
            // its live word. Each failure below must give it back.
            const std::uint32_t inst = callv(rdram, ctx, func_800A4430, {});
            if (inst == 0) {
                failed = true;
                break;
            }
            if (target == 0) {
                callv(rdram, ctx, func_800A4488, {inst});
                failed = true;
                break;
            }
            // The factor is drawn once and stored in the instance through func_800A4520, so both
            // update passes rebuild with the same variation.
            const std::uint32_t factor = callv(rdram, ctx, func_800A52A4, {event});
            frame.set_arg(rdram, 4, factor);
            callv(rdram, ctx, func_800A5218, {e, c, event, p});
            // The argument slots are reused, so they are refilled for this call. The sixth
            // argument is the address of the live word, not its value.
            frame.set_arg(rdram, 4, serial);
            frame.set_arg(rdram, 5, inst + ev::kLive);
            const std::uint32_t h = callv(rdram, ctx, func_800ACC70, {target, p, x, d});
            if (h == kNone) {
                callv(rdram, ctx, func_800A4488, {inst});
                failed = true;
                break;
            }
            // Slots 4 to 8 carry handle, event, sound, variation and serial, in the order
            // func_800A4520 reads them.
            frame.set_arg(rdram, 4, h);
            frame.set_arg(rdram, 5, event);
            frame.set_arg(rdram, 6, target);
            frame.set_arg(rdram, 7, factor);
            frame.set_arg(rdram, 8, serial);
            callv(rdram, ctx, func_800A4520, {inst, e, c, x});
            // Matters just when d is non-zero, the case in which the final result distinguishes
            // started from not started.
            if (d != 0) started = true;
            break;
        }
        case 2: callv(rdram, ctx, func_800A4A18, {e, c, target}); break;
        case 3: callv(rdram, ctx, func_800A4918, {e, c}); break;
        case 4: {
            // Ends the target event, then fires the event stored in kA through this same function,
            // which takes the lock a second time, so the lock must nest. The inner serial replaces
            // the outer one: with the counter at 10, this call takes 10 and returns 11.
            started = true;
            callv(rdram, ctx, func_800A4A18, {e, c, target});
            frame.set_arg(rdram, 4, d);
            serial = callv(rdram, ctx, func_800A5780, {e, c, load_u32(rdram, event + se::kA), x});
            // An inner -1 is passed on as it is, since started is already set; -2 becomes a
            // failure here.
            if (serial == 0xFFFFFFFEu) failed = true;
            break;
        }
        case 9: callv(rdram, ctx, func_800AD248, {target}); break;
        case 11:
            // A non-zero target sets the volume of the whole channel, 0 that of this emitter on
            // it. The frame pass that follows applies the new volume at once to positional sounds
            // instead of at the next frame.
            if (target != 0)
                callv(rdram, ctx, func_800A4098, {c, load_u32(rdram, event + se::kA)});
            else
                callv(rdram, ctx, func_800A40B8, {e, c, load_u32(rdram, event + se::kA)});
            call_func(func_800A55FC, rdram, ctx);
            break;
        default:  // 5 and anything outside 1..11
            callv(rdram, ctx, func_800B1DF0, {snd::kErrEventType, snd::kInterfaceErrorText});
            failed = true;
            break;
    }
    // For a type-4 event the inner call has already stored its own event; this store replaces it
    // with the outer one.
    callv(rdram, ctx, func_800A3F30, {c, event});
    snd::unlock(rdram, ctx);
    // Failure outranks the rest. A type-2 event, which starts nothing, returns its serial when d
    // is 0 and -1 when it is not.
    if (failed)
        set_ret(ctx, 0xFFFFFFFEu);
    else if (d != 0 && !started)
        set_ret(ctx, kNone);
    else
        set_ret(ctx, serial);
}

// ---- The channel interface of the game.

TARVO_FUNC(func_800A5A68) {
    // Ends the emitter's events on the channel, honouring kStopOnEnd, and then drops its volume
    // node, which puts its volume back to 127.
    const std::uint32_t e = arg_u32(ctx, 0), c = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    snd::lock(rdram, ctx);
    callv(rdram, ctx, func_800A4918, {e, c});
    callv(rdram, ctx, func_800A3FB8, {e, c});
    snd::unlock(rdram, ctx);
}

TARVO_FUNC(func_800A5AB8) {
    // Stops the channel's sounds without asking kStopOnEnd and resets the channel volume. The
    // volumes of single emitters on it are kept.
    const std::uint32_t c = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    snd::lock(rdram, ctx);
    callv(rdram, ctx, func_800A4AAC, {c});
    callv(rdram, ctx, func_800A4098, {c, snd::kFullVolume});
    snd::unlock(rdram, ctx);
}

TARVO_FUNC(func_800A5AF8) {
    StackFrame frame(ctx, 0x20);
    snd::lock(rdram, ctx);
    call_func(func_800A4B24, rdram, ctx);
    // Resets the volume of each channel below the current count; emitter volumes are untouched.
    for (std::int32_t k = 0; k < load_s32(rdram, snd::kChannelCount); ++k)
        callv(rdram, ctx, func_800A4098, {static_cast<std::uint32_t>(k), snd::kFullVolume});
    snd::unlock(rdram, ctx);
}

TARVO_FUNC(func_800A5B58) {
    const std::uint32_t c = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    snd::lock(rdram, ctx);
    callv(rdram, ctx, func_800A4B80, {c});
    // Channel a0 keeps its volume as well as its live sounds.
    for (std::int32_t k = 0; k < load_s32(rdram, snd::kChannelCount); ++k)
        if (static_cast<std::uint32_t>(k) != c)
            callv(rdram, ctx, func_800A4098, {static_cast<std::uint32_t>(k), snd::kFullVolume});
    snd::unlock(rdram, ctx);
}

// Adds a listener (at most 2); v0 = its node, or -1 with error 29.
TARVO_FUNC(func_800A5BCC) {
    StackFrame frame(ctx, 0x20);
    snd::lock(rdram, ctx);
    if (load_u32(rdram, snd::kListenerCount) == snd::kMaxListeners) {
        callv(rdram, ctx, func_800B1DF0, {snd::kErrListeners, snd::kInterfaceErrorText});
        // This early return needs its own unlock, since the lock was taken before the count was
        // tested.
        snd::unlock(rdram, ctx);
        set_ret(ctx, kNone);
        return;
    }
    store_u32(rdram, snd::kListenerCount, load_u32(rdram, snd::kListenerCount) + 1);
    const std::uint32_t node = am::zone_alloc(rdram, ctx, 0, 16);
    store_u32(rdram, node + snd::kNodeLinks.next, 0);
    store_u32(rdram, node + snd::kNodeLinks.prev, 0);
    store_u32(rdram, node + snd::kNodeLinks.owner, 0);
    lists::append(rdram, snd::kListenerList, node, snd::kNodeLinks);
    // The handle is stored after the node is already in the list. The lock is held throughout, so
    // a pass that takes it does not meet a node without a handle.
    store_u32(rdram, node, callv(rdram, ctx, func_800AD264, {0}));
    snd::unlock(rdram, ctx);
    set_ret(ctx, node);
}

// Removes listener node a0 and releases its handle.
TARVO_FUNC(func_800A5D28) {
    const std::uint32_t node = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    snd::lock(rdram, ctx);
    // The count is lowered without looking the node up, so a0 must be a node from func_800A5BCC
    // that is still listed. This count is kept apart from the one in the list header.
    store_u32(rdram, snd::kListenerCount, load_u32(rdram, snd::kListenerCount) - 1);
    lists::unlink(rdram, node, snd::kNodeLinks);
    // The handle is read from the node, so it has to be released before the node is freed.
    callv(rdram, ctx, func_800AD280, {load_u32(rdram, node)});
    am::zone_free(rdram, ctx, 0, node);
    snd::unlock(rdram, ctx);
}

// Replaces the 13 listener handlers with those at a0.
TARVO_FUNC(func_800A5DF4) {
    const std::uint32_t src = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    snd::lock(rdram, ctx);
    call_func(func_800A4C9C, rdram, ctx);
    // The 13 addresses are copied, so later changes to the table at a0 have no effect. Copying
    // under the lock keeps a frame pass from running with a half-replaced table.
    for (std::uint32_t k = 0; k < snd::kListenerHandlerCount; ++k)
        store_u32(rdram, snd::kListenerHandlers + 4 * k, load_u32(rdram, src + 4 * k));
    snd::unlock(rdram, ctx);
}
