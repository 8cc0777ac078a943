// Translated game functions, file 50 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// ---- Audio lock: a recursive lock per console thread over three message queues.

#include <cstdint>

#include "game_audio_mgr.hpp"

namespace {
namespace am = tarvoed::audio_mgr;
namespace lk = tarvoed::audio_mgr::lock;
}  // namespace

// Builds a lock (pool 2), already held once by the caller; v0 = 0 when memory ran out.
TARVO_FUNC(func_800ABD60) {
    StackFrame frame(ctx, 0x18);
    const std::uint32_t l = am::zone_alloc(rdram, ctx, 2, lk::kSize);
    if (l == 0) {
        set_ret(ctx, 0);
        return;
    }
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {l + lk::kToken, l + lk::kTokenSlot, 1});
    store_u32(rdram, l + lk::kOwner, 0xFFFFFFFFu);
    store_u32(rdram, l + lk::kDepth, 0);
    callv(rdram, ctx, osSendMesg_tarvo, {l + lk::kToken, 0, 1});
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {l + lk::kHeld, l + lk::kHeldSlot, 1});
    callv(rdram, ctx, osCreateMesgQueue_tarvo, {l + lk::kSpare, l + lk::kSpareSlot, 1});
    callv(rdram, ctx, osSendMesg_tarvo, {l + lk::kSpare, 0, 1});
    callv(rdram, ctx, func_800ABE10, {l});
    set_ret(ctx, l);
}

// Takes lock a0: counts up for its holder, else waits for the token.
TARVO_FUNC(func_800ABE10) {
    const std::uint32_t l = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (callv(rdram, ctx, osGetThreadId_tarvo, {0}) == load_u32(rdram, l + lk::kOwner)) {
        store_u32(rdram, l + lk::kDepth, load_u32(rdram, l + lk::kDepth) + 1);
        return;
    }
    callv(rdram, ctx, osRecvMesg_tarvo, {l + lk::kToken, 0, 1});
    store_u32(rdram, l + lk::kOwner, callv(rdram, ctx, osGetThreadId_tarvo, {0}));
    store_u32(rdram, l + lk::kDepth, load_u32(rdram, l + lk::kDepth) + 1);
    callv(rdram, ctx, osSendMesg_tarvo, {l + lk::kHeld, 0, 1});
}

// Releases one level of lock a0; the last one hands the token back.
TARVO_FUNC(func_800ABE88) {
    const std::uint32_t l = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t depth = load_u32(rdram, l + lk::kDepth);
    if (depth != 1) {
        store_u32(rdram, l + lk::kDepth, depth - 1);
        return;
    }
    store_u32(rdram, l + lk::kDepth, 0);
    store_u32(rdram, l + lk::kOwner, 0xFFFFFFFFu);
    callv(rdram, ctx, osRecvMesg_tarvo, {l + lk::kHeld, 0, 1});
    callv(rdram, ctx, osSendMesg_tarvo, {l + lk::kToken, 0, 1});
}

// ---- Sound handles: 64 slots, the kinds' methods, pausing by levels.

#include "game_sound.hpp"

namespace {
namespace snd = tarvoed::sound;
namespace hd = tarvoed::sound::handle;
namespace gr = tarvoed::sound::group;

std::uint32_t handle_at(std::uint32_t i) { return snd::kHandles + snd::kHandleSize * i; }
std::uint32_t group_slot_at(std::uint32_t k) { return gr::kSlots + gr::kSlotSize * k; }
}  // namespace

// Allocates the first free handle; error 20 and -1 when all 64 are taken.
TARVO_FUNC(func_800ABF04) {
    StackFrame frame(ctx, 0x18);
    for (std::uint32_t i = 0; i < snd::kHandleCount; ++i) {
        const std::uint32_t h = handle_at(i);
        if (load_u32(rdram, h + hd::kIsFree) == 0) continue;
        store_u32(rdram, h + hd::kInSetup, 1);
        store_u32(rdram, h + hd::kKeep, 1);
        store_u32(rdram, h + hd::kIsFree, 0);
        store_u32(rdram, h + hd::kObject, 0xFFFFFFFFu);
        set_ret(ctx, h);
        return;
    }
    snd::report(rdram, ctx, snd::kErrNoHandle, snd::kHandleErrorText);
    set_ret(ctx, 0xFFFFFFFFu);
}

// Frees a handle: its owner's flag word goes to 0.
TARVO_FUNC(func_800ABFB0) {
    const std::uint32_t h = arg_u32(ctx, 0);
    const std::uint32_t owner = load_u32(rdram, h + hd::kOwnerFlag);
    if (owner != 0) {
        store_u32(rdram, owner, 0);
        store_u32(rdram, h + hd::kOwnerFlag, 0);
    }
    store_u32(rdram, h + hd::kIsFree, 1);
    set_ret(ctx, 1);
}

// Lets a sound play on without its owner (the owner's word is left as it is).
TARVO_FUNC(func_800ABFD0) { store_u32(rdram, arg_u32(ctx, 0) + hd::kOwnerFlag, 0); }

// Registers object a1 of descriptor a2 in handle a0 (owner flag sp+0x10, alternative mode
// sp+0x14) after sweeping out dead, replaced and no longer kept handles.
TARVO_FUNC(func_800ABFD8) {
    const std::uint32_t h = arg_u32(ctx, 0), object = arg_u32(ctx, 1), desc = arg_u32(ctx, 2);
    const std::uint32_t owner = arg_u32(rdram, ctx, 4), alt = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x20);
    const std::int32_t kind = snd::desc_kind(rdram, desc);
    for (std::uint32_t i = 0; i < snd::kHandleCount; ++i) {
        const std::uint32_t s = handle_at(i);
        if (load_u32(rdram, s + hd::kIsFree) != 0) continue;
        const std::uint32_t so = load_u32(rdram, s + hd::kObject);
        bool drop;
        if (so == 0xFFFFFFFFu && load_u32(rdram, s + hd::kInSetup) == 0)
            drop = true;
        else if (object != 0xFFFFFFFFu && so == object &&
                 snd::desc_kind(rdram, load_u32(rdram, s + hd::kDesc)) == kind)
            drop = true;
        else
            drop = load_u32(rdram, s + hd::kKeep) == 0;
        if (drop) callv(rdram, ctx, func_800ABFB0, {s});
    }
    if (object == 0xFFFFFFFFu) {
        store_u32(rdram, h + hd::kIsFree, 1);
        store_u32(rdram, h + hd::kOwnerFlag, 0);
        set_ret(ctx, 0xFFFFFFFFu);
        return;
    }
    store_u32(rdram, h + hd::kOwnerFlag, owner);
    store_u32(rdram, h + hd::kObject, object);
    store_u32(rdram, h + hd::kDesc, desc);
    store_u32(rdram, h + hd::kIsFree, 0);
    store_u32(rdram, h + hd::kInSetup, 0);
    store_u32(rdram, h + hd::kKeep, 1);
    store_u32(rdram, h + hd::kAltMode, alt);
    store_u32(rdram, h + hd::kPauseLevel, 0);
    if (owner != 0) store_u32(rdram, owner, 1);
    set_ret(ctx, h);
}

// Empty members of the kinds' method tables.
TARVO_FUNC(func_800ACA90) {}
TARVO_FUNC(func_800ACA98) {}
TARVO_FUNC(func_800ACB7C) { set_ret(ctx, 0xFFFFFFFFu); }
TARVO_FUNC(func_800ACB84) { set_ret(ctx, 0xFFFFFFFFu); }

// Update through the kind's method +0x08 (a1 passed on); a result of 0 frees the handle.
TARVO_FUNC(func_800ACE3C) {
    const std::uint32_t h = arg_u32(ctx, 0), arg = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t m = snd::kind_method(rdram, load_u32(rdram, h + hd::kDesc), snd::method::kUpdate);
    const std::uint32_t r = snd::callv_at(rdram, ctx, m, {load_u32(rdram, h + hd::kObject), arg});
    if (r == 0) callv(rdram, ctx, func_800ABFB0, {h});
    set_ret(ctx, r);
}

// The same through the second update method +0x14.
TARVO_FUNC(func_800ACEA8) {
    const std::uint32_t h = arg_u32(ctx, 0), arg = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t m = snd::kind_method(rdram, load_u32(rdram, h + hd::kDesc), snd::method::kUpdate2);
    const std::uint32_t r = snd::callv_at(rdram, ctx, m, {load_u32(rdram, h + hd::kObject), arg});
    if (r == 0) callv(rdram, ctx, func_800ABFB0, {h});
    set_ret(ctx, r);
}

// Stop: the kind's stop method when the slot is in use, then the handle is freed.
TARVO_FUNC(func_800ACF14) {
    const std::uint32_t h = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (load_u32(rdram, h + hd::kIsFree) == 0) {
        const std::uint32_t m = snd::kind_method(rdram, load_u32(rdram, h + hd::kDesc), snd::method::kStop);
        snd::callv_at(rdram, ctx, m, {load_u32(rdram, h + hd::kObject)});
    }
    callv(rdram, ctx, func_800ABFB0, {h});
}

// Pause and resume through the kind's methods.
TARVO_FUNC(func_800ACF74) {
    const std::uint32_t h = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t m = snd::kind_method(rdram, load_u32(rdram, h + hd::kDesc), snd::method::kPause);
    snd::callv_at(rdram, ctx, m, {load_u32(rdram, h + hd::kObject)});
}
TARVO_FUNC(func_800ACFB4) {
    const std::uint32_t h = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t m = snd::kind_method(rdram, load_u32(rdram, h + hd::kDesc), snd::method::kResume);
    snd::callv_at(rdram, ctx, m, {load_u32(rdram, h + hd::kObject)});
}

// Pauses every live, unpaused sound at the current level, then opens the next level.
TARVO_FUNC(func_800AD0B4) {
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t i = 0; i < snd::kHandleCount; ++i) {
        const std::uint32_t h = handle_at(i);
        if (load_u32(rdram, h + hd::kKeep) == 0 || load_u32(rdram, h + hd::kIsFree) != 0 ||
            load_u32(rdram, h + hd::kPauseLevel) != 0)
            continue;
        store_u32(rdram, h + hd::kPauseLevel, load_u32(rdram, snd::kPauseLevel));
        if (load_u32(rdram, h + hd::kAltMode) != 0)
            callv(rdram, ctx, func_800AD598, {h});
        else
            callv(rdram, ctx, func_800ACF74, {h});
    }
    store_u32(rdram, snd::kPauseLevel, load_u32(rdram, snd::kPauseLevel) + 1);
}

// Closes the last pause level and resumes every live sound paused at or below the new level.
TARVO_FUNC(func_800AD168) {
    StackFrame frame(ctx, 0x20);
    const std::int32_t level = load_s32(rdram, snd::kPauseLevel) - 1;
    store_u32(rdram, snd::kPauseLevel, static_cast<std::uint32_t>(level));
    for (std::uint32_t i = 0; i < snd::kHandleCount; ++i) {
        const std::uint32_t h = handle_at(i);
        if (load_u32(rdram, h + hd::kKeep) == 0 || load_u32(rdram, h + hd::kIsFree) != 0 ||
            load_s32(rdram, h + hd::kPauseLevel) > level)
            continue;
        store_u32(rdram, h + hd::kPauseLevel, 0);
        if (load_u32(rdram, h + hd::kAltMode) != 0)
            callv(rdram, ctx, func_800AD550, {h});
        else
            callv(rdram, ctx, func_800ACFB4, {h});
    }
}

// Plays a sequence in the alternative mode (a1..a3, sp+0x10 to the sequence start).
TARVO_FUNC(func_800AD2B8) {
    const std::uint32_t desc = arg_u32(ctx, 0), x1 = arg_u32(ctx, 1), x2 = arg_u32(ctx, 2), x3 = arg_u32(ctx, 3);
    const std::uint32_t x4 = arg_u32(rdram, ctx, 4);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t h = callv(rdram, ctx, func_800ABF04, {});
    if (h == 0xFFFFFFFFu) {
        set_ret(ctx, 0xFFFFFFFFu);
        return;
    }
    frame.set_arg(rdram, 4, x4);
    const std::uint32_t object = callv(rdram, ctx, func_800AA01C, {desc, x1, x2, x3});
    frame.set_arg(rdram, 4, 0);
    frame.set_arg(rdram, 5, 1);
    set_ret(ctx, callv(rdram, ctx, func_800ABFD8, {h, object, desc}));
}

// Updates a sequence handle with parameters a1; v0 = 1 while it lives, else the handle is freed.
TARVO_FUNC(func_800AD384) {
    const std::uint32_t h = arg_u32(ctx, 0), p = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    std::uint32_t alive = 0;
    if (snd::desc_kind(rdram, load_u32(rdram, h + hd::kDesc)) == 2)
        alive = callv(rdram, ctx, func_800AA2CC, {load_u32(rdram, h + hd::kObject), p});
    if (alive == 0) {
        callv(rdram, ctx, func_800ABFB0, {h});
        set_ret(ctx, 0);
        return;
    }
    set_ret(ctx, 1);
}

// Queues descriptor a1 to follow the sequence of handle a0; the handle takes a1 either way.
TARVO_FUNC(func_800AD3F8) {
    const std::uint32_t h = arg_u32(ctx, 0), next = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    std::uint32_t r = 0;
    if (snd::desc_kind(rdram, load_u32(rdram, h + hd::kDesc)) == 2) {
        callv(rdram, ctx, func_800AA2E8, {load_u32(rdram, h + hd::kObject), next});
        r = 1;
    }
    store_u32(rdram, h + hd::kDesc, next);
    set_ret(ctx, r);
}

// ---- Dispatch by kind.

// Marks every handle and every group slot free.
TARVO_FUNC(func_800ACB8C) {
    for (std::uint32_t i = 0; i < snd::kHandleCount; ++i) {
        store_u32(rdram, handle_at(i) + hd::kIsFree, 1);
        store_u32(rdram, handle_at(i) + hd::kOwnerFlag, 0);
    }
    for (std::uint32_t k = 0; k < gr::kSlotCount; ++k) store_u32(rdram, group_slot_at(k) + gr::kSlotFree, 1);
}

// Start-up of all kinds; v0 = 3.
TARVO_FUNC(func_800ACBE0) {
    const std::uint32_t arg = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t scratch = frame.addr(0x18);
    call_func(func_800ACB8C, rdram, ctx);
    store_u32(rdram, snd::kStartupResult, callv(rdram, ctx, func_800AFF84, {arg}));
    callv(rdram, ctx, func_800AEAB0, {scratch});
    callv(rdram, ctx, func_800B0348, {scratch});
    store_u32(rdram, snd::kSeqStartupResult, callv(rdram, ctx, func_800A951C, {arg}));
    call_func(func_800AE0F0, rdram, ctx);
    call_func(func_800A39FC, rdram, ctx);
    set_ret(ctx, 3);
}

// Passes a0 to the two subsystem-11 settings routines.
TARVO_FUNC(func_800ACC44) {
    const std::uint32_t arg = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    callv(rdram, ctx, func_800AECF8, {arg});
    callv(rdram, ctx, func_800AFFF0, {arg});
}

// Prepares descriptor a1 from source a0 by its kind (a2, a3 passed on); 0 on a bad kind.
TARVO_FUNC(func_800AC75C) {
    const std::uint32_t src = arg_u32(ctx, 0), desc = arg_u32(ctx, 1), x2 = arg_u32(ctx, 2), x3 = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x18);
    const std::int32_t kind = snd::desc_kind(rdram, src);
    store_u32(rdram, desc + snd::kDescKind, static_cast<std::uint32_t>(kind));
    TranslatedFunc f = nullptr;
    switch (kind) {
        case 1: f = func_800AFF14; break;
        case 2: f = func_800A9F68; break;
        case 4: f = func_800AE05C; break;
        case 5: f = func_800AF4C4; break;
        case 6: f = func_800ACAE4; break;
        case 8: f = func_800AF434; break;
        case 10: f = func_800ADDEC; break;
        case 11: f = func_800A3A54; break;
        default: break;
    }
    if (f == nullptr) {
        callv(rdram, ctx, func_800B1DF0, {snd::kErrBadKind, snd::kHandleErrorText});
        set_ret(ctx, 0);
        return;
    }
    set_ret(ctx, callv(rdram, ctx, f, {src, desc, x2, x3}));
}

// Forgets a descriptor: the kind's forget routine where it has one, then kind 0.
TARVO_FUNC(func_800AC834) {
    const std::uint32_t desc = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    switch (snd::desc_kind(rdram, desc)) {
        case 2: callv(rdram, ctx, func_800A9FB4, {desc}); break;
        case 1: callv(rdram, ctx, func_800AFF30, {desc}); break;
        case 11: callv(rdram, ctx, func_800A3AE4, {desc}); break;
        default: break;
    }
    store_u32(rdram, desc + snd::kDescKind, 0);
}

// Group kind's clear member: nothing to do.
TARVO_FUNC(func_800ACAA0) {}

// Plays descriptor a0 (a1..a3, sp+0x10 for the kind; sp+0x14 = owner flag); v0 = handle or -1.
TARVO_FUNC(func_800ACC70) {
    const std::uint32_t desc = arg_u32(ctx, 0), x1 = arg_u32(ctx, 1), x2 = arg_u32(ctx, 2), x3 = arg_u32(ctx, 3);
    const std::uint32_t x4 = arg_u32(rdram, ctx, 4), owner = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t h = callv(rdram, ctx, func_800ABF04, {});
    if (h == 0xFFFFFFFFu) {
        set_ret(ctx, 0xFFFFFFFFu);
        return;
    }
    const std::uint32_t keep = h + hd::kKeep;
    std::uint32_t object = 0xFFFFFFFFu;
    const std::int32_t kind = snd::desc_kind(rdram, desc);
    auto plain = [&](TranslatedFunc f) {
        frame.set_arg(rdram, 4, x4);
        object = callv(rdram, ctx, f, {desc, x1, x2, x3});
    };
    auto kept = [&](TranslatedFunc f) {
        frame.set_arg(rdram, 4, x4);
        frame.set_arg(rdram, 5, keep);
        object = callv(rdram, ctx, f, {desc, x1, x2, x3});
    };
    switch (kind) {
        case 1: plain(func_800AFDB8); break;
        case 2: plain(func_800A9BEC); break;
        case 8: plain(func_800AF09C); break;
        case 10: plain(func_800ADB3C); break;
        case 4: kept(func_800AE25C); break;
        case 6: kept(func_800AC92C); break;
        case 11:
            frame.set_arg(rdram, 4, x3);
            frame.set_arg(rdram, 5, x4);
            frame.set_arg(rdram, 6, keep);
            object = callv(rdram, ctx, func_800A3BAC, {0xFFFFFFFFu, desc, x1, x2});
            break;
        default: callv(rdram, ctx, func_800B1DF0, {snd::kErrBadKind, snd::kHandleErrorText}); break;
    }
    frame.set_arg(rdram, 4, owner);
    frame.set_arg(rdram, 5, 0);
    set_ret(ctx, callv(rdram, ctx, func_800ABFD8, {h, object, desc}));
}

// Clears the kind object at a0+0x00 (descriptor at a0+0x04) through its kind.
TARVO_FUNC(func_800ACFF4) {
    const std::uint32_t rec = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t object = load_u32(rdram, rec + 0x00);
    TranslatedFunc f = nullptr;
    switch (snd::desc_kind(rdram, load_u32(rdram, rec + 0x04))) {
        case 1: f = func_800AFE00; break;
        case 2: f = func_800A9DAC; break;
        case 4: f = func_800AE98C; break;
        case 6: f = func_800ACAA0; break;
        case 8: f = func_800AF388; break;
        case 10: f = func_800ADD28; break;
        case 11: f = func_800A3F0C; break;
        default: break;
    }
    if (f == nullptr) {
        callv(rdram, ctx, func_800B1DF0, {snd::kErrBadKind, snd::kHandleErrorText});
        return;
    }
    callv(rdram, ctx, f, {object});
}

// Forwarders: a0..a3 and the stack go on unchanged.
TARVO_FUNC(func_800AD220) { set_ret(ctx, load_u32(rdram, am::kStereoEnabled)); }
TARVO_FUNC(func_800AD22C) { call_func(func_800A3E54, rdram, ctx); }
TARVO_FUNC(func_800AD248) { call_func(func_800AFFD4, rdram, ctx); }
TARVO_FUNC(func_800AD264) { call_func(func_800B000C, rdram, ctx); }
TARVO_FUNC(func_800AD280) { call_func(func_800B0268, rdram, ctx); }
TARVO_FUNC(func_800AD29C) { call_func(func_800B01B4, rdram, ctx); }

// ---- Sound groups (kind 6): members that sound inside windows of a control value.

// Copies a parameter block whole (56 + 8n bytes).
TARVO_FUNC(func_800ABEE0) {
    const std::uint32_t dst = arg_u32(ctx, 0), p = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    snd::byte_copy(rdram, ctx, dst, p, snd::params_size(rdram, p));
}

// Copies the head fields of a group descriptor from its source entry.
TARVO_FUNC(func_800ACAA8) {
    const std::uint32_t src = arg_u32(ctx, 0), g = arg_u32(ctx, 1);
    store_u32(rdram, g + 0x00, load_u32(rdram, src + 0x00));
    store_u32(rdram, g + 0x04, load_u32(rdram, src + 0x04));
    store_u32(rdram, g + gr::kDescWord8, load_u32(rdram, src + 0x08));
    store_u8(rdram, g + gr::kDescVolume, load_u8(rdram, src + 0x14));
    store_u32(rdram, g + gr::kDescOne, 1);
    store_u32(rdram, g + gr::kDescCount, load_u32(rdram, src + 0x18));
    store_u32(rdram, g + gr::kDescKeepSilent, load_u32(rdram, src + 0x1C));
}

// The member's fade slopes: its volume over each fade's width, 1.0 for a zero width.
TARVO_FUNC(func_800AC8BC) {
    const std::uint32_t m = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t vol = load_u8(rdram, m + gr::kMemberVolume);
    const std::int32_t ws = load_s32(rdram, m + gr::kWinStart), fie = load_s32(rdram, m + gr::kFadeInEnd);
    const std::int32_t fos = load_s32(rdram, m + gr::kFadeOutStart), we = load_s32(rdram, m + gr::kWinEnd);
    store_u32(rdram, m + gr::kFadeInSlope,
              fie == ws ? 0x10000u : callv(rdram, ctx, func_800AD908, {vol, static_cast<std::uint32_t>(fie - ws)}));
    store_u32(rdram, m + gr::kFadeOutSlope,
              fos == we ? 0x10000u : callv(rdram, ctx, func_800AD908, {vol, static_cast<std::uint32_t>(fos - we)}));
}

// Prepare: member array and count, every member's descriptor resolved and its slopes set.
TARVO_FUNC(func_800ACAE4) {
    const std::uint32_t src = arg_u32(ctx, 0), g = arg_u32(ctx, 1), base = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    store_u32(rdram, g + gr::kDescMembers, load_u32(rdram, src + 0x10) + base);
    store_u32(rdram, g + gr::kDescMemberCount, load_u32(rdram, src + 0x18));
    const std::uint32_t members = load_u32(rdram, g + gr::kDescMembers);
    for (std::int32_t i = 0; i < load_s32(rdram, g + gr::kDescMemberCount); ++i) {
        const std::uint32_t m = members + gr::kMemberSize * static_cast<std::uint32_t>(i);
        store_u32(rdram, m + gr::kMemberDesc, callv(rdram, ctx, func_800A7CCC, {load_u32(rdram, m + gr::kMemberDesc)}));
        callv(rdram, ctx, func_800AC8BC, {m});
    }
    callv(rdram, ctx, func_800ACAA8, {src, g});
    set_ret(ctx, 0);
}

// Frees a group slot and clears its owner's word.
TARVO_FUNC(func_800AC2A8) {
    const std::uint32_t s = arg_u32(ctx, 0);
    store_u32(rdram, s + gr::kSlotFree, 1);
    const std::uint32_t owner = load_u32(rdram, s + gr::kSlotOwner);
    if (owner != 0) {
        store_u32(rdram, owner, 0);
        store_u32(rdram, s + gr::kSlotOwner, 0);
    }
    set_ret(ctx, 1);
}

// A new member instance (pool 0), appended to the slot's list.
TARVO_FUNC(func_800AC114) {
    const std::uint32_t s = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    const std::uint32_t inst = tarvoed::audio_mgr::zone_alloc(rdram, ctx, 0, gr::kInstSize);
    store_u32(rdram, inst + 0x0C, 0);
    store_u32(rdram, inst + 0x10, 0);
    store_u32(rdram, inst + 0x14, 0);
    store_u32(rdram, inst + gr::kInstMember, 0);
    tarvoed::lists::append(rdram, s + gr::kSlotList, inst, snd::kGroupInstLinks);
    set_ret(ctx, inst);
}

// Unlinks a member instance and gives it back to pool 0.
TARVO_FUNC(func_800AC210) {
    const std::uint32_t inst = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    tarvoed::lists::unlink(rdram, inst, snd::kGroupInstLinks);
    tarvoed::audio_mgr::zone_free(rdram, ctx, 0, inst);
}

// Number of instances of a slot, counted along the list.
TARVO_FUNC(func_800AC4D0) {
    std::uint32_t n = 0;
    for (std::uint32_t i = load_u32(rdram, arg_u32(ctx, 0) + gr::kSlotList); i != 0;
         i = load_u32(rdram, i + gr::kInstNext))
        ++n;
    set_ret(ctx, n);
}

// Takes a group slot for descriptor a0 (argument a1, owner flag a2) after sweeping out the
// instances whose members have ended; error 25 and -1 when all 32 are running.
TARVO_FUNC(func_800AC2C8) {
    const std::uint32_t desc = arg_u32(ctx, 0), garg = arg_u32(ctx, 1), owner = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    for (std::uint32_t k = 0; k < gr::kSlotCount; ++k) {
        const std::uint32_t s = group_slot_at(k);
        if (load_u32(rdram, s + gr::kSlotFree) != 0) continue;
        for (std::uint32_t i = load_u32(rdram, s + gr::kSlotList); i != 0;) {
            const std::uint32_t next = load_u32(rdram, i + gr::kInstNext);
            if (load_u32(rdram, i + gr::kInstPlaying) == 0) callv(rdram, ctx, func_800AC210, {i});
            i = next;
        }
    }
    for (std::uint32_t k = 0; k < gr::kSlotCount; ++k) {
        const std::uint32_t s = group_slot_at(k);
        if (load_u32(rdram, s + gr::kSlotFree) == 0) continue;
        store_u32(rdram, s + gr::kSlotFree, 0);
        store_u32(rdram, s + gr::kSlotDesc, desc);
        store_u32(rdram, s + gr::kSlotArg, garg);
        store_u32(rdram, s + gr::kSlotOwner, owner);
        store_u32(rdram, s + gr::kSlotList + 0, 0);
        store_u32(rdram, s + gr::kSlotList + 4, 0);
        store_u32(rdram, s + gr::kSlotList + 8, 0);
        set_ret(ctx, s);
        return;
    }
    snd::report(rdram, ctx, snd::kErrNoGroupSlot, snd::kHandleErrorText);
    set_ret(ctx, 0xFFFFFFFFu);
}

// A member's parameters: the caller's block with the member flag, its scaled control value
// and the volume of its window position.
TARVO_FUNC(func_800AC3EC) {
    const std::uint32_t m = arg_u32(ctx, 0), p = arg_u32(ctx, 1), out = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x20);
    callv(rdram, ctx, func_800ABEE0, {out, p});
    store_u32(rdram, out + snd::params::kFlags, load_u32(rdram, out + snd::params::kFlags) | snd::params::kFlagMember);
    const std::int32_t x = load_s32(rdram, p + snd::params::kValue);
    store_u32(rdram, out + snd::params::kValue,
              snd::fx_mul(rdram, ctx, static_cast<std::uint32_t>(x), load_u32(rdram, m + gr::kValueScale)));
    const std::int32_t ws = load_s32(rdram, m + gr::kWinStart), we = load_s32(rdram, m + gr::kWinEnd);
    std::uint32_t v = 0;
    if (ws < x && x < we) {
        if (x < load_s32(rdram, m + gr::kFadeInEnd))
            v = snd::fx_mul(rdram, ctx, static_cast<std::uint32_t>(x - ws), load_u32(rdram, m + gr::kFadeInSlope));
        else if (x > load_s32(rdram, m + gr::kFadeOutStart))
            v = snd::fx_mul(rdram, ctx, static_cast<std::uint32_t>(x - we), load_u32(rdram, m + gr::kFadeOutSlope));
        else
            v = (static_cast<std::uint32_t>(load_u8(rdram, p + snd::params::kVolume)) *
                 load_u8(rdram, m + gr::kMemberVolume)) >> 7;
    }
    store_u8(rdram, out + snd::params::kVolume, static_cast<std::uint8_t>(v));
}

// The group step: selects the members whose window holds the control value, stops the others,
// updates or starts the selected ones; v0 = the number selected. At most 10 members are
// selected and a parameter block must fit the 88-byte buffer (n <= 4): larger blocks are
// refused (0 selected, nothing changed) instead of overrunning the stack.
TARVO_FUNC(func_800AC4F0) {
    const std::uint32_t s = arg_u32(ctx, 0), p = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0xC8);
    const std::uint32_t selected = frame.addr(0x18);  // 10 members
    const std::uint32_t found = frame.addr(0x40);     // their instances
    const std::uint32_t block = frame.addr(0x68);     // 88 bytes
    if (s == 0xFFFFFFFFu || load_u32(rdram, s + gr::kSlotFree) != 0 || snd::params_size(rdram, p) > gr::kParamsBuffer) {
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t g = load_u32(rdram, s + gr::kSlotDesc);
    const std::uint32_t members = load_u32(rdram, g + gr::kDescMembers);
    const std::int32_t value = load_s32(rdram, p + snd::params::kValue);
    std::uint32_t n = 0;
    for (std::int32_t i = 0; i < load_s32(rdram, g + gr::kDescMemberCount) && n < gr::kMaxSelected; ++i) {
        const std::uint32_t m = members + gr::kMemberSize * static_cast<std::uint32_t>(i);
        if (load_s32(rdram, m + gr::kWinStart) <= value && value <= load_s32(rdram, m + gr::kWinEnd)) {
            store_u32(rdram, selected + 4 * n, m);
            store_u32(rdram, found + 4 * n, 0);
            ++n;
        }
    }
    for (std::uint32_t i = load_u32(rdram, s + gr::kSlotList); i != 0;) {
        const std::uint32_t next = load_u32(rdram, i + gr::kInstNext);
        const std::uint32_t member = load_u32(rdram, i + gr::kInstMember);
        bool kept = false;
        for (std::uint32_t k = 0; k < n; ++k)
            if (load_u32(rdram, selected + 4 * k) == member) {
                store_u32(rdram, found + 4 * k, i);
                kept = true;
                break;
            }
        if (!kept) {
            if (load_u32(rdram, i + gr::kInstPlaying) != 0) {
                store_u32(rdram, i + gr::kInstPlaying, 0);
                callv(rdram, ctx, func_800ACF14, {load_u32(rdram, i + gr::kInstHandle)});
            }
            callv(rdram, ctx, func_800AC210, {i});
        }
        i = next;
    }
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t m = load_u32(rdram, selected + 4 * k);
        std::uint32_t i = load_u32(rdram, found + 4 * k);
        if (i != 0) {
            callv(rdram, ctx, func_800AC3EC, {m, p, block});
            if (load_u32(rdram, i + gr::kInstPlaying) != 0)
                store_u32(rdram, i + gr::kInstPlaying,
                          callv(rdram, ctx, func_800ACE3C, {load_u32(rdram, i + gr::kInstHandle), block}));
            else
                callv(rdram, ctx, func_800AC210, {i});
            continue;
        }
        i = callv(rdram, ctx, func_800AC114, {s});
        store_u32(rdram, i + gr::kInstMember, m);
        callv(rdram, ctx, func_800AC3EC, {m, p, block});
        frame.set_arg(rdram, 4, 0);
        frame.set_arg(rdram, 5, i + gr::kInstPlaying);
        store_u32(rdram, i + gr::kInstHandle,
                  callv(rdram, ctx, func_800ACC70,
                        {load_u32(rdram, m + gr::kMemberDesc), block, load_u32(rdram, s + gr::kSlotArg), 0}));
    }
    set_ret(ctx, n);
}

// Play method of kind 6: v0 = the running slot, or -1 when no member sounds and the group
// does not keep silent.
TARVO_FUNC(func_800AC92C) {
    const std::uint32_t g = arg_u32(ctx, 0), p = arg_u32(ctx, 1), garg = arg_u32(ctx, 2);
    const std::uint32_t owner = arg_u32(rdram, ctx, 5);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t s = callv(rdram, ctx, func_800AC2C8, {g, garg, owner});
    if (callv(rdram, ctx, func_800AC4F0, {s, p}) == 0 && load_u32(rdram, g + gr::kDescKeepSilent) == 0) {
        callv(rdram, ctx, func_800AC2A8, {s});
        set_ret(ctx, 0xFFFFFFFFu);
        return;
    }
    set_ret(ctx, s);
}

// Update method of kind 6: v0 = the slot, or 0 when the group has ended.
TARVO_FUNC(func_800AC99C) {
    const std::uint32_t s = arg_u32(ctx, 0), p = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    if (callv(rdram, ctx, func_800AC4F0, {s, p}) == 0 &&
        load_u32(rdram, load_u32(rdram, s + gr::kSlotDesc) + gr::kDescKeepSilent) == 0) {
        callv(rdram, ctx, func_800AC2A8, {s});
        set_ret(ctx, 0);
        return;
    }
    set_ret(ctx, s);
}

// 1 while the group has instances or keeps silent.
TARVO_FUNC(func_800AC9E4) {
    const std::uint32_t s = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x18);
    if (callv(rdram, ctx, func_800AC4D0, {s}) != 0) {
        set_ret(ctx, 1);
        return;
    }
    set_ret(ctx, load_u32(rdram, load_u32(rdram, s + gr::kSlotDesc) + gr::kDescKeepSilent) != 0 ? 1 : 0);
}

// Stop method of kind 6: stops every member still playing, removes the instances, frees the slot.
TARVO_FUNC(func_800ACA20) {
    const std::uint32_t s = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    for (std::uint32_t i = load_u32(rdram, s + gr::kSlotList); i != 0;) {
        const std::uint32_t next = load_u32(rdram, i + gr::kInstNext);
        if (load_u32(rdram, i + gr::kInstPlaying) != 0)
            callv(rdram, ctx, func_800ACF14, {load_u32(rdram, i + gr::kInstHandle)});
        callv(rdram, ctx, func_800AC210, {i});
        i = next;
    }
    callv(rdram, ctx, func_800AC2A8, {s});
}
