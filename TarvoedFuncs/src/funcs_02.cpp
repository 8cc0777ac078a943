// Translated game functions, file 2 of the table order (50 per file).
#include "tarvo/kit.hpp"
#include "tarvoed/funcs.hpp"

using namespace tarvo::kit;

// ---- Audio synthesizer driver: creation, clients, the audio frame, parameter records and
// physical voices.

#include <bit>
#include <cstdint>

#include "game_audio.hpp"

namespace {
using namespace tarvoed::audio;
// These are addresses of doubles in the game's data, not the values themselves. us_to_samples
// loads the divisor and the rounding term on each call, and each of its two callers passes its own
// pair.
constexpr std::uint32_t kRateDivisor = 0x8001CA30u, kRateRound = 0x8001CA38u;
constexpr std::uint32_t kRateDivisor16 = 0x8001CA40u, kRateRound16 = 0x8001CA48u;

// Microseconds to samples at the driver's rate with the game's divisor and rounding term.
std::int32_t us_to_samples(std::uint8_t* rdram, std::uint32_t driver, std::int32_t us, std::uint32_t divisor,
                           std::uint32_t round) {
    // The product is formed in single precision and only then widened. Above 16777216 a float
    // can't hold each integer, so converting to double first would give slightly different sample
    // counts.
    const float prod = static_cast<float>(us) * static_cast<float>(load_s32(rdram, driver + drv::kRate));
    // The division and the rounding term are done in double, but the sum is narrowed to a float
    // before it is cut to an integer. Both narrowings are part of the result.
    const double v = static_cast<double>(prod) / load_f64(rdram, divisor) + load_f64(rdram, round);
    return trunc_w(static_cast<float>(v));
}
}  // namespace

// Builds the driver from its settings: buses, output filter, effect, the physical voices with
// their filter chains, and the parameter-record pool. The bus builders take (bus, capacity,
// source array), as their own routines read them. The free parameter list is cleared before
// the records are pushed so that its last record ends the list.
TARVO_FUNC(func_80006930) {
    // Both arguments are copied out before the first call, because the calls below reuse a0 to a3
    // for their own arguments.
    const std::uint32_t driver = arg_u32(ctx, 0), config = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t heap = load_u32(rdram, config + cfg::kHeap);
    const std::uint32_t voices = load_u32(rdram, config + cfg::kVoices);
    const std::uint32_t dma = load_u32(rdram, config + cfg::kDma);
    // Time in the driver is counted in samples and starts at 0. func_80006BFC advances kCurTime as
    // it renders, and clients compare their call times against it.
    store_u32(rdram, driver + drv::kClients, 0);
    store_u32(rdram, driver + drv::kCurTime, 0);
    store_u32(rdram, driver + drv::kNextChange, 0);
    store_u32(rdram, driver + drv::kVoiceCount, voices);
    store_u32(rdram, driver + drv::kDma, dma);
    store_u32(rdram, driver + drv::kRate, load_u32(rdram, config + cfg::kRate));
    // Upper limit of samples rendered per pull. func_80006BFC splits a frame of 400 samples into
    // pulls of 160, 160 and 80.
    store_u32(rdram, driver + drv::kChunk, 160);

    const std::uint32_t out = heap_alloc(rdram, ctx, frame, heap, 1, 28);
    store_u32(rdram, driver + drv::kOutput, out);
    call3(rdram, ctx, func_8000DED8, out);
    const std::uint32_t aux = heap_alloc(rdram, ctx, frame, heap, 1, kAuxBusSize);
    store_u32(rdram, driver + drv::kAuxBuses, aux);
    store_u32(rdram, driver + drv::kAuxCount, 1);
    // One 4-byte source slot per physical voice, because the voice loop below hands each voice's
    // envelope mixer to this bus.
    const std::uint32_t aux_sources = heap_alloc(rdram, ctx, frame, heap, voices, 4);
    call3(rdram, ctx, func_8000DE20, aux, voices, aux_sources);
    const std::uint32_t main_bus = heap_alloc(rdram, ctx, frame, heap, 1, 32);
    store_u32(rdram, driver + drv::kMainBus, main_bus);
    // The main bus gets the same capacity as the auxiliary bus, although this routine connects
    // just one source to it: the effect or the auxiliary bus itself.
    const std::uint32_t main_sources = heap_alloc(rdram, ctx, frame, heap, voices, 4);
    call3(rdram, ctx, func_8000DE7C, main_bus, voices, main_sources);

    // A non-zero effect type routes auxiliary bus 0 through an effect, and func_80007740 makes the
    // connection to the main bus. With type 0 the auxiliary bus is connected directly, so the main
    // bus is fed by one of the two and not by both.
    if (load_u8(rdram, config + cfg::kEffectType) != 0) {
        set_reg(ctx, a0, driver);
        set_reg(ctx, a1, 0);
        set_reg(ctx, a2, config);
        set_reg(ctx, a3, heap);
        call_func(func_80007740, rdram, ctx);
    } else {
        call3(rdram, ctx, func_8000FD20, main_bus, 2, aux);
    }

    // The voice list heads must be zero before the first insertion, or a leftover word would be
    // followed as if it were a voice. The bound adds 8 so that both link words of the last head
    // are cleared too.
    for (std::uint32_t off = drv::kFreeVoices; off < drv::kReleasedVoices + 8; off += 4) store_u32(rdram, driver + off, 0);
    const std::uint32_t pv = heap_alloc(rdram, ctx, frame, heap, voices, pvoice::kSize);
    // The count is compared as a signed number. A count of 0xFFFFFFFF is -1 here and skips the
    // loop, where an unsigned comparison would run about four billion passes. The record loop
    // below and the one in func_80004EF0 work the same way.
    for (std::uint32_t i = 0; static_cast<std::int32_t>(i) < static_cast<std::int32_t>(voices); ++i) {
        const std::uint32_t v = pv + i * pvoice::kSize;
        list_insert(rdram, ctx, v, driver + drv::kFreeVoices);
        store_u32(rdram, v + pvoice::kVoice, 0);
        // Each voice is a chain: loader, resampler, envelope mixer, auxiliary bus. Each stage is
        // built first and then given the stage before it as its source; the loader starts the
        // chain and gets 0.
        call3(rdram, ctx, func_8000DCE4, v + pvoice::kLoader, dma, heap);
        call3(rdram, ctx, func_8000E700, v + pvoice::kLoader, 1, 0);
        call3(rdram, ctx, func_8000DD94, v + pvoice::kResampler, heap);
        call3(rdram, ctx, func_8000FF3C, v + pvoice::kResampler, 1, v + pvoice::kLoader);
        call3(rdram, ctx, func_8000DC2C, v + pvoice::kEnvMixer, heap);
        call3(rdram, ctx, func_8000F08C, v + pvoice::kEnvMixer, 1, v + pvoice::kResampler);
        call3(rdram, ctx, func_8000EB0C, aux, 2, v + pvoice::kEnvMixer);
        // Parameter updates are addressed to the envelope mixer, the stage next to the bus.
        // queue_update finds it through this field.
        store_u32(rdram, v + pvoice::kChannel, v + pvoice::kEnvMixer);
    }
    // Connecting the output filter to the main bus closes the chain. A pull on the output in
    // func_80006BFC therefore reaches back through the buses to the voices.
    call3(rdram, ctx, func_80010CE0, out, 1, main_bus);

    // The number of records limits how many parameter changes can be outstanding at once. When
    // they run out, func_80006DAC answers 0 and the callers in this file drop the change.
    const std::uint32_t updates = load_u32(rdram, config + cfg::kUpdates);
    const std::uint32_t recs = heap_alloc(rdram, ctx, frame, heap, updates, kUpdateSize);
    store_u32(rdram, driver + drv::kFreeUpdates, 0);
    for (std::uint32_t i = 0; static_cast<std::int32_t>(i) < static_cast<std::int32_t>(updates); ++i) {
        const std::uint32_t r = recs + i * kUpdateSize;
        // The first word of a free record is its link. Each push goes to the head, so three
        // records end up as r2, r1, r0, 0 and the highest address is handed out first.
        store_u32(rdram, r, load_u32(rdram, driver + drv::kFreeUpdates));
        store_u32(rdram, driver + drv::kFreeUpdates, r);
    }
    store_u32(rdram, driver + drv::kHeap, heap);
}

// One audio frame: calls the clients that are due, then builds the command list in chunks.
TARVO_FUNC(func_80006BFC) {
    const std::uint32_t list = arg_u32(ctx, 0), count_addr = arg_u32(ctx, 1);
    std::uint32_t out_addr = arg_u32(ctx, 2);
    const std::int32_t samples = arg_s32(ctx, 3);
    StackFrame frame(ctx, 0x40);
    // The driver comes from the global slot and not from an argument, so func_80004AB0 must have
    // filled that slot before the first frame.
    const std::uint32_t driver = load_u32(rdram, kDriverSlot);
    const std::uint32_t bufidx = frame.addr(0x36), client_slot = frame.addr(0x30);
    // This halfword is cleared once per frame, not once per chunk, so whatever the filters keep in
    // it carries over from one pull to the next.
    store_u16(rdram, bufidx, 0);
    // Without clients the frame is empty: the command count is 0, the list pointer comes back
    // unchanged and the time stands still. The test also has to come before choose, since
    // func_80006F18 stores no client for an empty list.
    if (load_u32(rdram, driver + drv::kClients) == 0) {
        store_u32(rdram, count_addr, 0);
        set_ret(ctx, list);
        return;
    }
    // Finds the client due first, leaves its address in client_slot and records its call time as
    // the time of the next change. That time is still unrounded when the loop condition uses it.
    auto choose = [&]() {
        const std::uint32_t next = call3_ret(rdram, ctx, func_80006F18, driver, client_slot);
        store_u32(rdram, driver + drv::kNextChange, next);
        return next;
    };
    auto round_next = [&]() {
        store_u32(rdram, driver + drv::kNextChange, load_u32(rdram, driver + drv::kNextChange) & ~15u);
    };
    // A client is called when its time lies less than one frame ahead. With the time at 1000 and a
    // frame of 160 samples, a client due at 1100 is called now, while one due at 1160 waits for
    // the next frame. The signed difference keeps this working when the counter wraps.
    for (std::uint32_t next = choose();
         static_cast<std::int32_t>(next - load_u32(rdram, driver + drv::kCurTime)) < samples; next = choose()) {
        // Must come before the handler runs, because update_time stamps the handler's voice
        // changes with kNextChange. A call time of 1100 becomes 1088, a multiple of 16.
        round_next();
        const std::uint32_t client = load_u32(rdram, client_slot);
        set_reg(ctx, a0, client);
        // The handler is stored as a console address, so it is called through call_vram with the
        // client in a0. It answers the microseconds until it wants to be called again; for the
        // sequence player this is func_80005074.
        call_vram(rdram, ctx, load_u32(rdram, client + kNodeHandler));
        const std::uint32_t us = ret_u32(ctx);
        const std::uint32_t add = call3_ret(rdram, ctx, func_80006E84, driver, us);
        // The delay is added to the client's own exact call time, not to the rounded time or to
        // the current one. Rounding to 16 samples therefore doesn't add up: 1100 plus 512 gives
        // 1612, not 1600.
        store_u32(rdram, client + kNodeNextCall, load_u32(rdram, client + kNodeNextCall) + add);
    }
    // The last choice lies beyond this frame and has not been rounded yet. Updates queued between
    // frames read kNextChange as well, so it must be a multiple of 16 here too.
    round_next();

    std::uint32_t pos = list;
    for (std::int32_t left = samples; left > 0;) {
        const std::int32_t chunk = load_s32(rdram, driver + drv::kChunk);
        const std::int32_t n = left < chunk ? left : chunk;
        pos = put_cmd(rdram, pos, 0x07000000u, 0);
        const std::uint32_t out = load_u32(rdram, driver + drv::kOutput);
        // The output address is set ahead of the pull that uses it. It then moves on by 4 bytes
        // per sample, so a chunk of 160 samples takes 640 bytes.
        filter_param(rdram, ctx, out, 6, out_addr);
        pos = filter_pull(rdram, ctx, frame, out, bufidx, static_cast<std::uint32_t>(n),
                          load_u32(rdram, driver + drv::kCurTime), pos);
        out_addr += 4u * static_cast<std::uint32_t>(n);
        // The time moves on after the pull, because the pull is given the time at which its chunk
        // starts.
        store_u32(rdram, driver + drv::kCurTime, load_u32(rdram, driver + drv::kCurTime) + static_cast<std::uint32_t>(n));
        left -= n;
    }
    // One command takes 8 bytes, so the distance between the list's start and its end is divided
    // by 8. The caller gets the count through count_addr and the end of the list in v0.
    store_u32(rdram, count_addr, static_cast<std::uint32_t>(static_cast<std::int32_t>(pos - list) / 8));
    // Released voices return to the free list once per frame, after the last chunk has been built.
    call3(rdram, ctx, func_80006DF0, driver);
    set_ret(ctx, pos);
}

// Takes a parameter record from the free list (0 when none is left).
TARVO_FUNC(func_80006DAC) {
    const std::uint32_t driver = load_u32(rdram, kDriverSlot);
    const std::uint32_t r = load_u32(rdram, driver + drv::kFreeUpdates);
    // The link word is cleared so that the record leaves without a pointer into the free list.
    // When the list is empty neither the driver nor any record is written.
    if (r != 0) {
        store_u32(rdram, driver + drv::kFreeUpdates, load_u32(rdram, r));
        store_u32(rdram, r, 0);
    }
    set_ret(ctx, r);
}

// Returns a parameter record to the free list.
TARVO_FUNC(func_80006DD8) {
    const std::uint32_t r = arg_u32(ctx, 0);
    const std::uint32_t driver = load_u32(rdram, kDriverSlot);
    // The record becomes the new head and is the next one handed out. It must not be on the list
    // already: pushing the current head again would make it point to itself.
    store_u32(rdram, r, load_u32(rdram, driver + drv::kFreeUpdates));
    store_u32(rdram, driver + drv::kFreeUpdates, r);
}

// Moves every released physical voice to the free list.
TARVO_FUNC(func_80006DF0) {
    const std::uint32_t driver = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x20);
    // The head is read afresh in each pass because list_remove has just taken the previous one
    // off. The loop ends when the head is 0.
    for (std::uint32_t v; (v = load_u32(rdram, driver + drv::kReleasedVoices)) != 0;) {
        list_remove(rdram, ctx, v);
        list_insert(rdram, ctx, v, driver + drv::kFreeVoices);
    }
}

// Moves a physical voice to the released list.
TARVO_FUNC(func_80006E44) {
    const std::uint32_t driver = arg_u32(ctx, 0), v = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    // A voice has a single pair of links, so it has to leave its current list before it can join
    // another. Its pointer to the client voice is not touched here; func_800070C0 clears the
    // pointer in the other direction.
    list_remove(rdram, ctx, v);
    list_insert(rdram, ctx, v, driver + drv::kReleasedVoices);
}

// Microseconds to samples.
TARVO_FUNC(func_80006E84) {
    set_ret(ctx, static_cast<std::uint32_t>(
                     us_to_samples(rdram, arg_u32(ctx, 0), arg_s32(ctx, 1), kRateDivisor, kRateRound)));
}

// Microseconds to samples, rounded down to 16 (v1 keeps the value before rounding).
TARVO_FUNC(func_80006ECC) {
    const std::int32_t v = us_to_samples(rdram, arg_u32(ctx, 0), arg_s32(ctx, 1), kRateDivisor16, kRateRound16);
    set_reg(ctx, v1, static_cast<std::uint32_t>(v));
    // Clearing the low four bits rounds down, so 1100 becomes 1088 and anything from 0 to 15
    // samples becomes 0.
    set_ret(ctx, static_cast<std::uint32_t>(v) & ~15u);
}

// The client due first (strictly smaller time ahead wins); stored at a1, its call time in v0.
// With an empty list nothing is stored and v0 is 0 (the one caller never passes one).
TARVO_FUNC(func_80006F18) {
    const std::uint32_t driver = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    std::uint32_t best = load_u32(rdram, driver + drv::kClients);
    if (best == 0) {
        // func_800047A0 returns at once, so this call has no effect beyond its argument registers,
        // and the explicit return value is what the caller sees.
        call3(rdram, ctx, func_800047A0, 0x8001CA50u, 0x8001CA54u, 307);
        set_ret(ctx, 0);
        return;
    }
    const std::uint32_t now = load_u32(rdram, driver + drv::kCurTime);
    // Distances are compared rather than times, as signed numbers. With the time at 0xFFFFFFF0, a
    // client due at 0x10 is 32 samples ahead, although its call time is the smaller number.
    std::int32_t best_ahead = static_cast<std::int32_t>(load_u32(rdram, best + kNodeNextCall) - now);
    for (std::uint32_t c = load_u32(rdram, best + kNodeNext); c != 0; c = load_u32(rdram, c + kNodeNext)) {
        const std::int32_t ahead = static_cast<std::int32_t>(load_u32(rdram, c + kNodeNextCall) - now);
        // On a tie the client found earlier stays. Since func_80006FD0 adds at the head, that is
        // the one added later.
        if (ahead < best_ahead) best = c, best_ahead = ahead;
    }
    store_u32(rdram, out, best);
    set_ret(ctx, load_u32(rdram, best + kNodeNextCall));
}

// Empties the client list.
TARVO_FUNC(func_80006FC0) { store_u32(rdram, arg_u32(ctx, 0) + drv::kClients, 0); }

// Adds a client at the head; it is due now.
TARVO_FUNC(func_80006FD0) {
    const std::uint32_t driver = arg_u32(ctx, 0), client = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    // The list changes are bracketed by mask_begin and mask_end, and the value returned by the
    // first must be given back to the second.
    const std::uint32_t mask = mask_begin(rdram, ctx);
    // With its call time equal to the current time the client is 0 samples ahead, so the next
    // frame that has samples to render calls it.
    store_u32(rdram, client + kNodeNextCall, load_u32(rdram, driver + drv::kCurTime));
    store_u32(rdram, client + kNodeNext, load_u32(rdram, driver + drv::kClients));
    store_u32(rdram, driver + drv::kClients, client);
    mask_end(rdram, ctx, mask);
}

// Removes a client when it is on the list.
TARVO_FUNC(func_80007020) {
    const std::uint32_t driver = arg_u32(ctx, 0), client = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t mask = mask_begin(rdram, ctx);
    // A prev of 0 means that the client is the list head; then the head pointer in the driver
    // changes instead of a neighbour's link.
    std::uint32_t prev = 0;
    for (std::uint32_t c = load_u32(rdram, driver + drv::kClients); c != 0; prev = c, c = load_u32(rdram, c + kNodeNext)) {
        if (c != client) continue;
        const std::uint32_t next = load_u32(rdram, c + kNodeNext);
        if (prev != 0) store_u32(rdram, prev + kNodeNext, next);
        else store_u32(rdram, driver + drv::kClients, next);
        store_u32(rdram, c + kNodeNext, 0);
        // Leaves by break and not by return, so that mask_end runs on this path as well. A client
        // that isn't on the list changes nothing.
        break;
    }
    mask_end(rdram, ctx, mask);
}

// Builds the effect of auxiliary bus a1 and puts it between that bus and the main bus.
TARVO_FUNC(func_80007740) {
    const std::uint32_t driver = arg_u32(ctx, 0);
    const std::int32_t bus_index = static_cast<std::int16_t>(arg_u32(ctx, 1));
    const std::uint32_t config = arg_u32(ctx, 2), heap = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    // The index selects a record in the driver's array of auxiliary buses. func_80006930 allocates
    // one such record and passes index 0.
    const std::uint32_t bus = load_u32(rdram, driver + drv::kAuxBuses) + kAuxBusSize * static_cast<std::uint32_t>(bus_index);
    // The effect lies inside the auxiliary bus record, 32 bytes from its start, so kAuxBusSize has
    // to cover the bus and the effect together.
    const std::uint32_t effect = bus + 32;
    // The effect is built first, then fed from the auxiliary bus, then connected to the main bus.
    // The heap is passed along for whatever the effect allocates.
    call3(rdram, ctx, func_8000D794, effect, config, heap);
    call3(rdram, ctx, func_800103B0, effect, 1, bus);
    call3(rdram, ctx, func_8000FD20, load_u32(rdram, driver + drv::kMainBus), 2, effect);
    set_ret(ctx, effect);
}

// ---- Synthesizer voices: binding client voices to physical voices and timed parameter updates.

namespace {
// A voice that is taken over gets 512 samples before its new note begins. The fade of the old note
// takes 448 of them, which leaves 64 silent samples before the stop.
constexpr std::uint32_t kStealSamples = 512, kStealFade = 512 - 64;
// Voice (client voice).
constexpr std::uint32_t kVoicePhys = 0x08, kVoiceWave = 0x0C, kVoiceState = 0x14, kVoicePriority = 0x16;
constexpr std::uint32_t kVoiceBus = 0x18, kVoiceUnity = 0x1A;
// ParamUpdate.
constexpr std::uint32_t kUpdTime = 0x04, kUpdKind = 0x08;

// A free parameter record, or 0.
std::uint32_t take_update(std::uint8_t* rdram, cpu_context* ctx) {
    call_func(func_80006DAC, rdram, ctx);
    return ret_u32(ctx);
}
// Hands a filled update to the physical voice's channel filter.
void queue_update(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t pv, std::uint32_t rec, std::uint16_t kind,
                  std::uint32_t time) {
    // The link, time and kind words are common to all updates; the caller fills the words from
    // 0x0A on beforehand. After filter_param the record belongs to the filter, and the callers
    // here don't use it again.
    store_u32(rdram, rec, 0);
    store_u32(rdram, rec + kUpdTime, time);
    store_u16(rdram, rec + kUpdKind, kind);
    filter_param(rdram, ctx, load_u32(rdram, pv + pvoice::kChannel), 3, rec);
}
std::uint32_t update_time(std::uint8_t* rdram, std::uint32_t driver, std::uint32_t pv) {
    // A voice that was taken over has an offset of 512, any other has 0. With the next change at
    // 1088, its updates are stamped 1600, so they land behind the fade of the old note.
    return load_u32(rdram, driver + drv::kNextChange) + load_u32(rdram, pv + pvoice::kStealOffset);
}
// Queues an update of one data word at 0x0C for the voice's physical voice, if it has one and a
// record is free.
void simple_update(std::uint8_t* rdram, cpu_context* ctx, std::uint16_t kind, std::uint32_t data) {
    // Reads the driver and the voice from the argument registers itself, so a wrapper must call it
    // before it changes a0 or a1.
    const std::uint32_t driver = arg_u32(ctx, 0), voice = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t pv = load_u32(rdram, voice + kVoicePhys);
    // The physical voice is tested before a record is taken. In the other order, an unbound voice
    // would use up a record and not give it back.
    if (pv == 0) return;
    const std::uint32_t rec = take_update(rdram, ctx);
    if (rec == 0) return;
    store_u32(rdram, rec + 0x0C, data);
    queue_update(rdram, ctx, pv, rec, kind, update_time(rdram, driver, pv));
}
// Microseconds to samples, rounded down to 16.
std::uint32_t samples16(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t driver, std::uint32_t us) {
    return call3_ret(rdram, ctx, func_80006ECC, driver, us);
}
}  // namespace

// Frees a voice: a voice still being taken over is freed by its channel filter at the update's
// time; otherwise its physical voice goes to the released list at once.
TARVO_FUNC(func_800070C0) {
    const std::uint32_t driver = arg_u32(ctx, 0), voice = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t pv = load_u32(rdram, voice + kVoicePhys);
    if (pv == 0) return;
    // While the old note is still fading, the physical voice can't be released yet. A kind 0
    // update carrying its address goes to the channel filter, stamped like the voice's other
    // updates. If no record is free, the voice stays bound.
    if (load_u32(rdram, pv + pvoice::kStealOffset) != 0) {
        const std::uint32_t rec = take_update(rdram, ctx);
        if (rec == 0) return;
        store_u32(rdram, rec + 0x0C, pv);
        queue_update(rdram, ctx, pv, rec, 0, update_time(rdram, driver, pv));
        store_u32(rdram, voice + kVoicePhys, 0);
        return;
    }
    call3(rdram, ctx, func_80006E44, driver, pv);
    // Clearing the link turns later operations on this voice into no-ops, since they test it
    // first.
    store_u32(rdram, voice + kVoicePhys, 0);
}

// Allocation: binds a physical voice to the voice, taking one over (fade, then stop 512 samples
// later) when none is free.
TARVO_FUNC(func_80007160) {
    const std::uint32_t driver = arg_u32(ctx, 0), voice = arg_u32(ctx, 1), settings = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    const std::uint16_t priority = load_u16(rdram, settings);
    store_u16(rdram, voice + kVoicePriority, priority);
    store_u16(rdram, voice + kVoiceBus, load_u16(rdram, settings + 2));
    store_u16(rdram, voice + kVoiceUnity, load_u8(rdram, settings + 4));
    store_u32(rdram, voice + kVoiceWave, 0);
    store_u16(rdram, voice + kVoiceState, 0);
    // The voice is unbound before the search, so when the search fails and 0 is returned, later
    // stop, volume or pitch calls on it do nothing.
    store_u32(rdram, voice + kVoicePhys, 0);
    const std::uint32_t slot = frame.addr(0x1C);
    // func_80007288 leaves the slot alone when it finds nothing, so the zero stored here is what
    // signals failure below.
    store_u32(rdram, slot, 0);
    set_reg(ctx, a0, driver);
    set_reg(ctx, a1, slot);
    set_reg(ctx, a2, static_cast<std::uint32_t>(static_cast<std::int16_t>(priority)));
    call_func(func_80007288, rdram, ctx);
    const bool stolen = ret_u32(ctx) != 0;
    const std::uint32_t pv = load_u32(rdram, slot);
    if (pv == 0) {
        set_ret(ctx, 0);
        return;
    }
    if (stolen) {
        store_u32(rdram, pv + pvoice::kStealOffset, kStealSamples);
        // The previous owner loses its link and can no longer affect this physical voice. This
        // must happen before kVoice is overwritten below, as that field is the only way used here
        // to reach the owner.
        store_u32(rdram, load_u32(rdram, pv + pvoice::kVoice) + kVoicePhys, 0);
        const std::uint32_t fade = take_update(rdram, ctx);
        if (fade != 0) {
            store_u32(rdram, fade + 0x0C, 0);
            store_u32(rdram, fade + 0x10, kStealFade);
            // The fade is stamped with the plain change time and the stop with the added offset.
            // With the next change at 1088, the volume runs to 0 between 1088 and 1536, and the
            // stop follows at 1600. If no record is free for the fade, no stop is queued either.
            queue_update(rdram, ctx, pv, fade, 11, load_u32(rdram, driver + drv::kNextChange));
            const std::uint32_t stop = take_update(rdram, ctx);
            if (stop != 0) queue_update(rdram, ctx, pv, stop, 15, update_time(rdram, driver, pv));
        }
    } else {
        store_u32(rdram, pv + pvoice::kStealOffset, 0);
    }
    // The binding is kept in both directions: the physical voice knows its owner, which the
    // priority search reads, and the owner finds its physical voice for updates.
    store_u32(rdram, pv + pvoice::kVoice, voice);
    store_u32(rdram, voice + kVoicePhys, pv);
    set_ret(ctx, 1);
}

// Picks a physical voice: a released or free one (v0 = 0), or else the allocated voice of the
// lowest priority not above the request and not already being taken over (v0 = 1; the last of
// equal priorities wins).
TARVO_FUNC(func_80007288) {
    const std::uint32_t driver = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    std::int32_t limit = static_cast<std::int16_t>(arg_u32(ctx, 2));
    StackFrame frame(ctx, 0x20);
    // Released voices are preferred to free ones. Either way the voice moves to the allocated list
    // and nothing has to be faded.
    std::uint32_t pv = load_u32(rdram, driver + drv::kReleasedVoices);
    if (pv == 0) pv = load_u32(rdram, driver + drv::kFreeVoices);
    if (pv != 0) {
        store_u32(rdram, out, pv);
        list_remove(rdram, ctx, pv);
        list_insert(rdram, ctx, pv, driver + drv::kAllocVoices);
        set_ret(ctx, 0);
        return;
    }
    std::uint32_t cand = 0;
    for (std::uint32_t v = load_u32(rdram, driver + drv::kAllocVoices); v != 0; v = load_u32(rdram, v + kLinkNext)) {
        // The priority is kept in the client voice, so it is read through the owner pointer.
        // func_80007730 can therefore change the outcome of this search without an update.
        const std::int32_t p = load_s16(rdram, load_u32(rdram, v + pvoice::kVoice) + kVoicePriority);
        // The limit drops to the priority of each new candidate. With a request of 5 and voices of
        // priority 5, 3, 4 and 3, the first 3 replaces the 5, the 4 is refused and the last 3
        // wins. A voice already being taken over is skipped.
        if (p <= limit && load_u32(rdram, v + pvoice::kStealOffset) == 0) cand = v, limit = p;
    }
    // A voice chosen this way stays on the allocated list, so no links change. Without a candidate
    // the caller's slot keeps its value and v0 is 0.
    if (cand != 0) store_u32(rdram, out, cand);
    set_ret(ctx, cand != 0 ? 1 : 0);
}

// Stop.
TARVO_FUNC(func_80007340) {
    const std::uint32_t driver = arg_u32(ctx, 0), voice = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t pv = load_u32(rdram, voice + kVoicePhys);
    if (pv == 0) return;
    const std::uint32_t rec = take_update(rdram, ctx);
    if (rec == 0) return;
    // A stop doesn't unbind the voice. The physical voice stays allocated until func_800070C0 is
    // called for the same client voice.
    queue_update(rdram, ctx, pv, rec, 15, update_time(rdram, driver, pv));
}

// Start with every parameter: wave table, pitch, volume, pan, effect mix and attack.
TARVO_FUNC(func_800073C0) {
    const std::uint32_t driver = arg_u32(ctx, 0), voice = arg_u32(ctx, 1), wave = arg_u32(ctx, 2);
    const std::uint32_t pitch = arg_u32(ctx, 3);
    // The arguments from the fifth on lie on the caller's stack, so they are read before this
    // routine opens its own frame.
    const std::uint16_t volume = static_cast<std::uint16_t>(arg_u32(rdram, ctx, 4));
    const std::uint8_t pan = static_cast<std::uint8_t>(arg_u32(rdram, ctx, 5));
    const std::uint8_t mix = static_cast<std::uint8_t>(arg_u32(rdram, ctx, 6));
    const std::uint32_t attack_us = arg_u32(rdram, ctx, 7);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t pv = load_u32(rdram, voice + kVoicePhys);
    if (pv == 0) return;
    const std::uint32_t rec = take_update(rdram, ctx);
    if (rec == 0) return;
    // The attack is converted only after a record has been obtained. The result is a multiple of
    // 16 samples, so a very short attack becomes 0.
    const std::uint32_t attack = samples16(rdram, ctx, driver, attack_us);
    // This kind of update uses more of the record than the others: halfwords and bytes are packed
    // from 0x0A to 0x13, and the ramp and the wave table follow as words.
    store_u16(rdram, rec + 0x0A, load_u16(rdram, voice + kVoiceUnity));
    store_u32(rdram, rec + 0x0C, pitch);
    store_u16(rdram, rec + 0x10, volume);
    store_u8(rdram, rec + 0x12, pan);
    store_u8(rdram, rec + 0x13, mix);
    store_u32(rdram, rec + 0x14, attack);
    store_u32(rdram, rec + 0x18, wave);
    queue_update(rdram, ctx, pv, rec, 13, update_time(rdram, driver, pv));
}

// Pitch.
TARVO_FUNC(func_800074C0) { simple_update(rdram, ctx, 7, arg_u32(ctx, 2)); }

// Volume with a ramp.
TARVO_FUNC(func_80007550) {
    const std::uint32_t driver = arg_u32(ctx, 0), voice = arg_u32(ctx, 1);
    const std::int16_t volume = static_cast<std::int16_t>(arg_u32(ctx, 2));
    const std::uint32_t ramp_us = arg_u32(ctx, 3);
    StackFrame frame(ctx, 0x20);
    const std::uint32_t pv = load_u32(rdram, voice + kVoicePhys);
    if (pv == 0) return;
    const std::uint32_t rec = take_update(rdram, ctx);
    if (rec == 0) return;
    const std::uint32_t ramp = samples16(rdram, ctx, driver, ramp_us);
    // The volume is cut to 16 bits and stored sign-extended in a full word, with the ramp length
    // in samples behind it. The takeover fade in func_80007160 fills the same two words.
    store_u32(rdram, rec + 0x0C, static_cast<std::uint32_t>(static_cast<std::int32_t>(volume)));
    store_u32(rdram, rec + 0x10, ramp);
    queue_update(rdram, ctx, pv, rec, 11, update_time(rdram, driver, pv));
}

// Effect mix.
TARVO_FUNC(func_80007610) { simple_update(rdram, ctx, 16, arg_u32(ctx, 2) & 0xFFu); }

// Pan.
TARVO_FUNC(func_800076A0) { simple_update(rdram, ctx, 12, arg_u32(ctx, 2) & 0xFFu); }

// Priority (no update).
TARVO_FUNC(func_80007730) {
    // The priority takes effect at the next search for a voice to take over. func_800063F8 sets it
    // to 0, which makes a fading note a likely candidate.
    store_u16(rdram, arg_u32(ctx, 1) + kVoicePriority, static_cast<std::uint16_t>(arg_u32(ctx, 2)));
}

// ---- Compact sequence player: operations that post events, creation and channel state.

namespace {
namespace sp {
// Byte offsets into the player record. kQueue is the same 0x48 that post_player_event adds in its
// own posting routine, so the two must stay equal.
constexpr std::uint32_t kDriver = 0x14, kSeq = 0x18, kCurTime = 0x1C, kBank = 0x20, kUsPerTick = 0x24;
constexpr std::uint32_t kDelay = 0x28, kState = 0x2C, kChanMask = 0x30, kVolume = 0x32, kChanCount = 0x34;
constexpr std::uint32_t kDebug = 0x35, kNextEvent = 0x38, kQueue = 0x48, kFrameTime = 0x5C, kChannels = 0x60;
constexpr std::uint32_t kSounding = 0x64, kSoundingLast = 0x68, kFreeStates = 0x6C, kOsc = 0x70;
constexpr std::uint32_t kLoopStart = 0x7C, kLoopEnd = 0x80, kLoopCount = 0x84;
// Console address of func_80005074, stored in the client node so that the driver can reach the
// player through call_vram.
constexpr std::uint32_t kHandler = 0x80005074u;
// ChannelState (16 bytes).
constexpr std::uint32_t kChInst = 0x00, kChBendRange = 0x04, kChFx = 0x06, kChPan = 0x07, kChPriority = 0x08;
constexpr std::uint32_t kChVolume = 0x09, kChFxMix = 0x0A, kChSustain = 0x0B, kChBend = 0x0C;
}  // namespace sp

void post_event(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t player, std::uint32_t ev) {
    // Delay 0 makes the event due at once in the player's queue. It is acted on when func_80005074
    // next takes it from there, not inside this call.
    set_reg(ctx, a0, player + sp::kQueue);
    set_reg(ctx, a1, ev);
    set_reg(ctx, a2, 0);
    call_func(func_8000F984, rdram, ctx);
}
void post_midi_now(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t player, std::uint32_t ev, std::uint8_t status,
                   std::uint8_t d1, std::uint8_t d2) {
    // The layout has to match func_80005808, which reads the status byte at 8 and the two data
    // bytes at 9 and 10.
    store_u16(rdram, ev, 2);
    store_u32(rdram, ev + 4, 0);
    store_u8(rdram, ev + 8, status);
    store_u8(rdram, ev + 9, d1);
    store_u8(rdram, ev + 10, d2);
    post_event(rdram, ctx, player, ev);
}
// The defaults of a channel's performance state (all but the instrument).
void channel_defaults(std::uint8_t* rdram, std::uint32_t ch) {
    store_u8(rdram, ch + sp::kChFx, 0);
    store_u8(rdram, ch + sp::kChFxMix, 0);
    // Neutral values for the formulas below: func_800063B4 subtracts 64 from the channel's pan, so
    // 64 leaves the sound's own pan unchanged, and a bend ratio of 1.0 leaves the pitch unchanged.
    store_u8(rdram, ch + sp::kChPan, 64);
    store_u8(rdram, ch + sp::kChVolume, 127);
    store_u8(rdram, ch + sp::kChPriority, 5);
    store_u8(rdram, ch + sp::kChSustain, 0);
    store_u16(rdram, ch + sp::kChBendRange, 200);
    store_f32(rdram, ch + sp::kChBend, 1.0f);
}
}  // namespace

// A channel's volume (controller 7).
TARVO_FUNC(func_80004D90) {
    const std::uint32_t player = arg_u32(ctx, 0);
    // Channel 3 gives status 0xB3, which func_80005808 splits into message and channel again. The
    // channel must be 0 to 15: 16 would disappear into the bit already set in 0xB0 and address
    // channel 0.
    const std::uint8_t status = static_cast<std::uint8_t>(0xB0u | arg_u32(ctx, 1));
    const std::uint8_t value = static_cast<std::uint8_t>(arg_u32(ctx, 2));
    StackFrame frame(ctx, 0x28);
    post_midi_now(rdram, ctx, player, frame.addr(0x18), status, 7, value);
}

// A channel's priority: kind 12.
TARVO_FUNC(func_80004DE0) {
    const std::uint32_t player = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t ev = frame.addr(0x18);
    store_u16(rdram, ev, 12);
    // The channel goes into byte 4 and the priority into byte 5, where kind 12 in func_80005074
    // reads them.
    store_u8(rdram, ev + 4, static_cast<std::uint8_t>(arg_u32(ctx, 1)));
    store_u8(rdram, ev + 5, static_cast<std::uint8_t>(arg_u32(ctx, 2)));
    post_event(rdram, ctx, player, ev);
}

// A channel's program.
TARVO_FUNC(func_80004E20) {
    const std::uint32_t player = arg_u32(ctx, 0);
    const std::uint8_t status = static_cast<std::uint8_t>(0xC0u | arg_u32(ctx, 1));
    // A program change has a single data byte, so the second one is passed as 0. The bank is
    // consulted when the event is handled, not here.
    const std::uint8_t program = static_cast<std::uint8_t>(arg_u32(ctx, 2));
    StackFrame frame(ctx, 0x28);
    post_midi_now(rdram, ctx, player, frame.addr(0x18), status, program, 0);
}

// The sequence: kind 13.
TARVO_FUNC(func_80004E60) {
    const std::uint32_t player = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t ev = frame.addr(0x18);
    store_u16(rdram, ev, 13);
    store_u32(rdram, ev + 4, arg_u32(ctx, 1));
    post_event(rdram, ctx, player, ev);
}

// The master volume: kind 10.
TARVO_FUNC(func_80004E90) {
    const std::uint32_t player = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t ev = frame.addr(0x18);
    store_u16(rdram, ev, 10);
    // The volume is kept as a halfword. When kind 10 is handled, the sounding voices are
    // recomputed with it as well.
    store_u16(rdram, ev + 4, static_cast<std::uint16_t>(arg_u32(ctx, 1)));
    post_event(rdram, ctx, player, ev);
}

// Stop: kind 17.
TARVO_FUNC(func_80004EC0) {
    const std::uint32_t player = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x28);
    const std::uint32_t ev = frame.addr(0x18);
    store_u16(rdram, ev, 17);
    post_event(rdram, ctx, player, ev);
}

// Creation: stopped, ticking, with its channels, voice states and event queue, added to the
// synthesizer as a client. The free voice-state list is cleared before the pushes so that its
// last state ends it.
TARVO_FUNC(func_80004EF0) {
    const std::uint32_t player = arg_u32(ctx, 0), settings = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t heap = load_u32(rdram, settings + 0x0C);
    store_u32(rdram, player + sp::kBank, 0);
    store_u32(rdram, player + sp::kSeq, 0);
    // The driver is taken from the global slot at creation and kept, so the driver has to exist
    // before any player is made.
    store_u32(rdram, player + sp::kDriver, load_u32(rdram, kDriverSlot));
    store_u16(rdram, player + sp::kChanMask, 255);
    // func_800068F0 falls back to the same 488 microseconds per tick when no sequence is set.
    store_u32(rdram, player + sp::kUsPerTick, 488);
    store_u32(rdram, player + sp::kDelay, 0);
    store_u32(rdram, player + sp::kState, 0);
    store_u16(rdram, player + sp::kVolume, 0x7FFF);
    store_u8(rdram, player + sp::kDebug, load_u8(rdram, settings + 9));
    store_u32(rdram, player + sp::kFrameTime, 16000);
    store_u32(rdram, player + sp::kCurTime, 0);
    // Three oscillator routine addresses: the one at 0x70 starts an oscillator for a new note, the
    // one at 0x74 computes its next value and the one at 0x78 ends it. A zero start routine turns
    // oscillators off.
    for (std::uint32_t k = 0; k < 3; ++k) store_u32(rdram, player + sp::kOsc + 4 * k, load_u32(rdram, settings + 0x10 + 4 * k));
    store_u32(rdram, player + sp::kLoopStart, 0);
    store_u32(rdram, player + sp::kLoopEnd, 0);
    store_u32(rdram, player + sp::kLoopCount, 0);
    // Kind 9 is placed as the pending event, so the first client call handles it. It then posts
    // itself again every kFrameTime microseconds, which keeps an event in the queue even while
    // nothing plays.
    store_u16(rdram, player + sp::kNextEvent, 9);
    const std::uint8_t channels = load_u8(rdram, settings + 8);
    store_u8(rdram, player + sp::kChanCount, channels);
    // The channel count and the array pointer must both be stored before func_8000674C runs, since
    // it reads them from the player.
    store_u32(rdram, player + sp::kChannels, heap_alloc(rdram, ctx, frame, heap, channels, 16));
    set_reg(ctx, a0, player);
    call_func(func_8000674C, rdram, ctx);
    const std::uint32_t nstates = load_u32(rdram, settings + 0);
    const std::uint32_t states = heap_alloc(rdram, ctx, frame, heap, nstates, 56);
    store_u32(rdram, player + sp::kFreeStates, 0);
    for (std::uint32_t i = 0; static_cast<std::int32_t>(i) < static_cast<std::int32_t>(nstates); ++i) {
        const std::uint32_t vs = states + 56 * i;
        // The first word links the states. Pushing at the head means that the state with the
        // highest address is used first; the number of states limits how many notes can sound
        // together.
        store_u32(rdram, vs, load_u32(rdram, player + sp::kFreeStates));
        store_u32(rdram, player + sp::kFreeStates, vs);
    }
    store_u32(rdram, player + sp::kSounding, 0);
    store_u32(rdram, player + sp::kSoundingLast, 0);
    const std::uint32_t nitems = load_u32(rdram, settings + 4);
    const std::uint32_t items = heap_alloc(rdram, ctx, frame, heap, nitems, kItemSize);
    // The items are the storage for pending events, and their number comes from the settings.
    call3(rdram, ctx, func_8000F870, player + sp::kQueue, items, nitems);
    store_u32(rdram, player + kNodeNext, 0);
    store_u32(rdram, player + kNodeHandler, sp::kHandler);
    store_u32(rdram, player + 0x04, player);
    // Registration comes last, because it makes the player due at once and the handler needs the
    // channels, lists and queue to be in place.
    call3(rdram, ctx, func_80006FD0, load_u32(rdram, player + sp::kDriver), player);
}

// Channels from a bank: the first listed instrument on every channel, the percussion on 9.
TARVO_FUNC(func_800065CC) {
    const std::uint32_t player = arg_u32(ctx, 0), bank = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    std::uint32_t inst = 0;
    // Passes over empty entries: with the entries 0, 0 and X, instrument X goes to all channels.
    // The bank has to list at least one instrument.
    for (std::uint32_t p = bank + 0x0C; (inst = load_u32(rdram, p)) == 0; p += 4) {}
    for (std::uint32_t ch = 0; ch < load_u8(rdram, player + sp::kChanCount); ++ch) {
        // The defaults go in first, and then the instrument's pan, volume, priority and bend range
        // replace some of them. In the reverse order the defaults would wipe out the instrument's
        // values.
        call3(rdram, ctx, func_800066CC, player, ch);
        call3(rdram, ctx, func_80006678, player, inst, ch);
    }
    const std::uint32_t perc = load_u32(rdram, bank + 8);
    if (perc != 0) {
        // Index 9 is MIDI channel 10, the usual percussion channel. The loop above has given it
        // the first instrument, so it is reset and set again.
        call3(rdram, ctx, func_800066CC, player, 9);
        call3(rdram, ctx, func_80006678, player, perc, 9);
    }
}

// A channel's instrument with its pan, volume, priority and bend range.
TARVO_FUNC(func_80006678) {
    const std::uint32_t player = arg_u32(ctx, 0), inst = arg_u32(ctx, 1), chn = arg_u32(ctx, 2) & 0xFFu;
    const std::uint32_t ch = load_u32(rdram, player + sp::kChannels) + 16u * chn;
    store_u32(rdram, ch + sp::kChInst, inst);
    store_u8(rdram, ch + sp::kChPan, load_u8(rdram, inst + 1));
    store_u8(rdram, ch + sp::kChVolume, load_u8(rdram, inst + 0));
    store_u8(rdram, ch + sp::kChPriority, load_u8(rdram, inst + 2));
    store_u16(rdram, ch + sp::kChBendRange, load_u16(rdram, inst + 0x0C));
}

// One channel back to its defaults (the instrument stays).
TARVO_FUNC(func_800066CC) {
    const std::uint32_t player = arg_u32(ctx, 0), chn = arg_u32(ctx, 1) & 0xFFu;
    channel_defaults(rdram, load_u32(rdram, player + sp::kChannels) + 16u * chn);
}

// Every channel to its defaults, without an instrument.
TARVO_FUNC(func_8000674C) {
    const std::uint32_t player = arg_u32(ctx, 0);
    const std::uint32_t chans = load_u32(rdram, player + sp::kChannels);
    for (std::uint32_t i = 0; i < load_u8(rdram, player + sp::kChanCount); ++i) {
        store_u32(rdram, chans + 16 * i + sp::kChInst, 0);
        channel_defaults(rdram, chans + 16 * i);
    }
}

// ---- Sequence player: the event handler, stepping through the sequence, and the tempo.

namespace {
// VoiceState (56 bytes): next, the Voice at +4, then the note's state.
namespace vs {
// The Voice is embedded 4 bytes into the state, so adding kVoice turns a state into its voice. The
// way back is the pointer at voice + 0x10, which func_800060F0 sets.
constexpr std::uint32_t kVoice = 0x04, kEnvEnd = 0x24, kPitch = 0x28, kVibrato = 0x2C, kEnvGain = 0x30;
constexpr std::uint32_t kEnvPhase = 0x34, kTremolo = 0x36, kOscFlags = 0x37;
}  // namespace vs
constexpr std::uint32_t kSeqAssertFile = 0x8001C9B8u, kSeqAssertText = 0x8001C9BCu;

void seq_assert(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t line) {
    // func_800047A0 returns at once, so a failed check doesn't stop anything and the code after it
    // still runs.
    call3(rdram, ctx, func_800047A0, kSeqAssertFile, kSeqAssertText, line);
}
// Posts an event from a stack record into the player's queue with a delay.
void post_delayed(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t player, std::uint32_t ev, std::uint32_t delay) {
    call3(rdram, ctx, func_8000F984, player + sp::kQueue, ev, delay);
}
// The voice state's volume and its remaining envelope time, applied to its voice.
void refresh_volume(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t player, std::uint32_t state) {
    // Both results are fetched before the registers are loaded, as each call overwrites them. The
    // remaining envelope time serves as the ramp, so the volume reaches its new value when the
    // envelope segment ends.
    const std::uint32_t vol = call3_ret(rdram, ctx, func_80006328, state, player);
    const std::uint32_t ramp = call3_ret(rdram, ctx, func_80006398, state, load_u32(rdram, player + sp::kCurTime));
    set_reg(ctx, a0, load_u32(rdram, player + sp::kDriver));
    set_reg(ctx, a1, state + vs::kVoice);
    set_reg(ctx, a2, vol);
    set_reg(ctx, a3, ramp);
    call_func(func_80007550, rdram, ctx);
}
// Stops and frees a voice, stops its oscillators, returns its voice state.
void drop_voice(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t player, std::uint32_t voice) {
    const std::uint32_t driver = load_u32(rdram, player + sp::kDriver);
    // The order matters. The stop needs the physical voice, which the free may detach; the
    // oscillators are found through the state; and the state goes back to the free list last,
    // since another note may take it from there.
    call3(rdram, ctx, func_80007340, driver, voice);
    call3(rdram, ctx, func_800070C0, driver, voice);
    const std::uint32_t state = load_u32(rdram, voice + 0x10);
    if (load_u8(rdram, state + vs::kOscFlags) != 0) call3(rdram, ctx, func_80006800, player, state);
    call3(rdram, ctx, func_80006140, player, voice);
}
// Posts the end-of-play stop far in the future.
void post_stop(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t player, std::uint32_t ev) {
    // State 2 means that the player is stopping. The delay is 2147483647 microseconds, about 36
    // minutes. Kind 16 acts in state 2 alone, so a play request that arrives in between makes it
    // harmless.
    store_u32(rdram, player + sp::kState, 2);
    store_u16(rdram, ev, 16);
    post_delayed(rdram, ctx, player, ev, 0x7FFFFFFFu);
}
}  // namespace

// The player's client routine: handles events until one lies ahead; answers the delay.
TARVO_FUNC(func_80005074) {
    const std::uint32_t player = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x50);
    // The pending event lives in the player record and not in the frame, because it has to outlast
    // this call: it is fetched now and handled when the delay has passed. ev and single are
    // scratch space for one pass.
    const std::uint32_t pending = player + sp::kNextEvent, ev = frame.addr(0x30), single = frame.addr(0x40);
    std::uint32_t delay;
    do {
        const std::uint32_t driver = load_u32(rdram, player + sp::kDriver);
        const std::uint32_t state = load_u32(rdram, player + sp::kState);
        switch (load_s16(rdram, pending)) {
        case 0: call3(rdram, ctx, func_80005684, player); break;
        case 2: call3(rdram, ctx, func_80005808, player, pending); break;
        case 7: call3(rdram, ctx, func_80006084, player, pending); break;
        case 1: case 3: case 4: seq_assert(rdram, ctx, 315); break;
        case 5: drop_voice(rdram, ctx, player, load_u32(rdram, pending + 4)); break;
        case 6: {
            const std::uint32_t voice = load_u32(rdram, pending + 4), vstate = load_u32(rdram, voice + 0x10);
            const std::uint32_t dur = load_u32(rdram, pending + 8);
            // Only an attack (phase 0) moves on to phase 1. A voice already in release keeps phase
            // 3, which other code tests.
            if (load_u8(rdram, vstate + vs::kEnvPhase) == 0) store_u8(rdram, vstate + vs::kEnvPhase, 1);
            store_u8(rdram, vstate + vs::kEnvGain, load_u8(rdram, pending + 0x0C));
            store_u32(rdram, vstate + vs::kEnvEnd, load_u32(rdram, player + sp::kCurTime) + dur);
            // Computed after the new envelope gain has been stored, because func_80006328 reads
            // the gain from the state.
            const std::uint32_t vol = call3_ret(rdram, ctx, func_80006328, vstate, player);
            set_reg(ctx, a0, driver);
            set_reg(ctx, a1, voice);
            set_reg(ctx, a2, vol);
            set_reg(ctx, a3, dur);
            call_func(func_80007550, rdram, ctx);
            break;
        }
        case 9:
            store_u16(rdram, ev, 9);
            post_delayed(rdram, ctx, player, ev, load_u32(rdram, player + sp::kFrameTime));
            break;
        case 10:
            store_u16(rdram, player + sp::kVolume, load_u16(rdram, pending + 4));
            // The loop refreshes sounding notes as well, so the new master volume is heard at once
            // and not just in later notes.
            for (std::uint32_t v = load_u32(rdram, player + sp::kSounding); v != 0; v = load_u32(rdram, v))
                refresh_volume(rdram, ctx, player, v);
            break;
        case 11:
            store_u32(rdram, player + sp::kLoopStart, load_u32(rdram, pending + 4));
            store_u32(rdram, player + sp::kLoopEnd, load_u32(rdram, pending + 8));
            store_u32(rdram, player + sp::kLoopCount, load_u32(rdram, pending + 12));
            break;
        case 12:
            store_u8(rdram, load_u32(rdram, player + sp::kChannels) + 16u * load_u8(rdram, pending + 4) + sp::kChPriority,
                     load_u8(rdram, pending + 5));
            break;
        case 13: {
            if (state == 1) seq_assert(rdram, ctx, 296);
            store_u32(rdram, player + sp::kSeq, load_u32(rdram, pending + 4));
            // 500000 microseconds per quarter note is the MIDI default of 120 beats per minute.
            // The sequence must be stored first, since func_800068F0 takes its tick factor from
            // it.
            call3(rdram, ctx, func_800068F0, player, std::bit_cast<std::uint32_t>(500000.0f));
            const std::uint32_t bank = load_u32(rdram, player + sp::kBank);
            if (bank != 0) call3(rdram, ctx, func_800065CC, player, bank);
            break;
        }
        case 14:
            if (state == 1) seq_assert(rdram, ctx, 305);
            store_u32(rdram, player + sp::kBank, load_u32(rdram, pending + 4));
            call3(rdram, ctx, func_800065CC, player, load_u32(rdram, player + sp::kBank));
            break;
        case 15:
            // A second play request is ignored, as it would start a second chain of sequence
            // steps. The state has to be 1 before func_800055B4 is called, or that routine queues
            // nothing.
            if (state != 1) {
                store_u32(rdram, player + sp::kState, 1);
                call3(rdram, ctx, func_800055B4, player);
            }
            break;
        case 16:
            if (state == 2) {
                // drop_voice takes the state off the sounding list, so the head is read again each
                // time until the list is empty. After that the time and the state are reset.
                for (std::uint32_t v; (v = load_u32(rdram, player + sp::kSounding)) != 0;)
                    drop_voice(rdram, ctx, player, v + vs::kVoice);
                store_u32(rdram, player + sp::kCurTime, 0);
                store_u32(rdram, player + sp::kState, 0);
            }
            break;
        case 17:
            if (state == 1) {
                call3(rdram, ctx, func_8000FB08, player + sp::kQueue, 0);
                call3(rdram, ctx, func_8000FB08, player + sp::kQueue, 2);
                for (std::uint32_t v = load_u32(rdram, player + sp::kSounding); v != 0; v = load_u32(rdram, v)) {
                    // Notes get 50000 microseconds to fade. If a note's end is due by then, the
                    // test answers 0 and the note is left alone. Otherwise a later end has been
                    // removed or none was queued, and the release posts a new one, so a voice
                    // isn't dropped twice.
                    if (call3_ret(rdram, ctx, func_8000651C, player, v + vs::kVoice, 50000) != 0)
                        call3(rdram, ctx, func_800063F8, player, v + vs::kVoice, 50000);
                }
                post_stop(rdram, ctx, player, ev);
            }
            break;
        case 22: case 23: {
            const bool vibrato = load_s16(rdram, pending) == 23;
            const std::uint32_t vstate = load_u32(rdram, pending + 4), osc = load_u32(rdram, pending + 8);
            const std::uint8_t channel = load_u8(rdram, pending + 0x0C);
            set_reg(ctx, a0, osc);
            set_reg(ctx, a1, single);
            // The step routine gets the oscillator and an address for the new value, and answers
            // the delay until the following step.
            call_vram(rdram, ctx, load_u32(rdram, player + 0x74));
            const std::uint32_t next = ret_u32(ctx);
            const float value = load_f32(rdram, single);
            if (!vibrato) {
                store_u8(rdram, vstate + vs::kTremolo, static_cast<std::uint8_t>(trunc_w(value)));
                refresh_volume(rdram, ctx, player, vstate);
            } else {
                // The value is kept in the state because the pitch is a product of three factors:
                // the note's base ratio, the vibrato and the channel's bend. A later bend message
                // multiplies with the vibrato stored here.
                store_f32(rdram, vstate + vs::kVibrato, value);
                const float bend = load_f32(rdram, load_u32(rdram, player + sp::kChannels) + 16u * channel + sp::kChBend);
                const float pitch = load_f32(rdram, vstate + vs::kPitch) * value * bend;
                call3(rdram, ctx, func_800074C0, driver, vstate + vs::kVoice, std::bit_cast<std::uint32_t>(pitch));
            }
            // The step posts its own successor, so the oscillator runs until func_80006800 takes
            // the pending step out of the queue.
            store_u16(rdram, ev, vibrato ? 23 : 22);
            store_u32(rdram, ev + 4, vstate);
            store_u32(rdram, ev + 8, osc);
            if (vibrato) store_u8(rdram, ev + 0x0C, channel);
            post_delayed(rdram, ctx, player, ev, next);
            break;
        }
        default: break;
        }
        // Fetches the next event into the pending slot and its delay. Events due at the same
        // moment are handled in the same call; the first one with a delay stays in the slot until
        // the next call.
        delay = call3_ret(rdram, ctx, func_8000F8EC, player + sp::kQueue, pending);
        store_u32(rdram, player + sp::kDelay, delay);
    } while (delay == 0);
    // The time is moved ahead to the moment of the pending event, which is when the driver calls
    // again. Handlers can therefore use kCurTime as the time of the event they handle.
    store_u32(rdram, player + sp::kCurTime, load_u32(rdram, player + sp::kCurTime) + delay);
    set_ret(ctx, delay);
}

// Queues the next sequence event, jumping back to the loop start when the loop end is reached.
TARVO_FUNC(func_800055B4) {
    const std::uint32_t player = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t seq = load_u32(rdram, player + sp::kSeq);
    if (load_u32(rdram, player + sp::kState) != 1 || seq == 0) return;
    const std::uint32_t ticks_slot = frame.addr(0x2C), ev = frame.addr(0x18);
    // An answer of 0 means there is nothing to queue, and the chain of sequence steps ends here.
    if (call3_ret(rdram, ctx, func_80010F60, seq, ticks_slot) == 0) return;
    const std::uint32_t ticks = load_u32(rdram, ticks_slot);
    const std::int32_t count = load_s32(rdram, player + sp::kLoopCount);
    if (count != 0) {
        const std::uint32_t now = call3_ret(rdram, ctx, func_800111D4, seq);
        // The tick at which the next event would fall is compared with the tick stored at offset 8
        // of the end marker. When it reaches that tick, the sequence is set back to the start
        // marker, but the wait already read is still used.
        if (now + ticks >= load_u32(rdram, load_u32(rdram, player + sp::kLoopEnd) + 8)) {
            call3(rdram, ctx, func_800111DC, seq, load_u32(rdram, player + sp::kLoopStart));
            // Each jump uses up one count, so 2 gives two repeats and then 0, which turns the loop
            // off. A count of -1 isn't reduced and repeats without end.
            if (count != -1) store_u32(rdram, player + sp::kLoopCount, static_cast<std::uint32_t>(count - 1));
        }
    }
    store_u16(rdram, ev, 0);
    // Ticks become microseconds here: 96 ticks at 488 microseconds each give 46848. A tempo change
    // therefore affects waits queued after it and not the one already posted.
    post_delayed(rdram, ctx, player, ev, ticks * load_u32(rdram, player + sp::kUsPerTick));
}

// Handles the next event of the sequence.
TARVO_FUNC(func_80005684) {
    const std::uint32_t player = arg_u32(ctx, 0);
    StackFrame frame(ctx, 0x30);
    const std::uint32_t seq = load_u32(rdram, player + sp::kSeq);
    if (seq == 0) return;
    const std::uint32_t ev = frame.addr(0x18);
    call3(rdram, ctx, func_80010DF8, seq, ev);
    switch (load_s16(rdram, ev)) {
    case 1:
    case 3:
        // Kind 1 is a channel message and kind 3 a tempo. The event is handled before the next
        // step is queued, so a new tempo already applies to the wait that follows it.
        call3(rdram, ctx, load_s16(rdram, ev) == 1 ? func_80005808 : func_80006084, player, ev);
        call3(rdram, ctx, func_800055B4, player);
        break;
    // At the end of the sequence no further step is queued. Unlike the stop request, this doesn't
    // release the sounding notes; they end through their own events.
    case 4: post_stop(rdram, ctx, player, ev); break;
    default: seq_assert(rdram, ctx, 412); break;
    }
}

// Tempo meta message: the 24-bit tempo sets the microseconds per tick.
TARVO_FUNC(func_80006084) {
    const std::uint32_t player = arg_u32(ctx, 0), ev = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x18);
    // Other meta messages are ignored. The tempo follows in three bytes, high byte first: 07 A1 20
    // is 500000 microseconds per quarter note.
    if (load_u8(rdram, ev + 8) != 0xFF || load_u8(rdram, ev + 9) != 0x51) return;
    const std::int32_t tempo = static_cast<std::int32_t>((static_cast<std::uint32_t>(load_u8(rdram, ev + 0x0B)) << 16) |
                                                         (static_cast<std::uint32_t>(load_u8(rdram, ev + 0x0C)) << 8) |
                                                         load_u8(rdram, ev + 0x0D));
    call3(rdram, ctx, func_800068F0, player, std::bit_cast<std::uint32_t>(static_cast<float>(tempo)));
}

// Microseconds per tick from a tempo (a1 holds the single's bits).
TARVO_FUNC(func_800068F0) {
    const std::uint32_t player = arg_u32(ctx, 0);
    const float tempo = std::bit_cast<float>(arg_u32(ctx, 1));
    const std::uint32_t seq = load_u32(rdram, player + sp::kSeq);
    // The float at offset 0x14 of the sequence scales a quarter note down to a tick. With a factor
    // of 1/480, a tempo of 500000 gives 1041.67, which is cut to 1041.
    const std::int32_t us = seq != 0 ? trunc_w(tempo * load_f32(rdram, seq + 0x14)) : 488;
    store_u32(rdram, player + sp::kUsPerTick, static_cast<std::uint32_t>(us));
}

// ---- Sequence player: MIDI channel messages and voice states.

namespace {
namespace vst {
constexpr std::uint32_t kSound = 0x20, kChannel = 0x31, kKey = 0x32, kVelocity = 0x33, kNotePhase = 0x35;
}  // namespace vst
constexpr std::uint32_t kQueueItems = sp::kQueue + kQueueAlloc;

std::uint32_t channel_state(std::uint8_t* rdram, std::uint32_t player, std::uint32_t c) {
    return load_u32(rdram, player + sp::kChannels) + 16u * (c & 0xFFu);
}
// Takes a pending item out of the player's queue, its delay passed on to the following item.
void unqueue(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t player, std::uint32_t item, std::uint32_t next) {
    // Each item holds its delay relative to the item before it. With delays of 100, 50 and 30,
    // taking out the second one turns the third into 80, so it still falls due at 180.
    if (next != 0) store_u32(rdram, next + kItemDelta, load_u32(rdram, next + kItemDelta) + load_u32(rdram, item + kItemDelta));
    list_remove(rdram, ctx, item);
    list_insert(rdram, ctx, item, player + sp::kQueue);
}
std::uint32_t release_time(std::uint8_t* rdram, std::uint32_t state) {
    // Follows the state to its sound, the sound's first word to the envelope, and reads the
    // release time at offset 8 there.
    return load_u32(rdram, load_u32(rdram, load_u32(rdram, state + vst::kSound)) + 8);
}
void release(std::uint8_t* rdram, cpu_context* ctx, std::uint32_t player, std::uint32_t state) {
    call3(rdram, ctx, func_800063F8, player, state + vs::kVoice, release_time(rdram, state));
}
}  // namespace

// Takes a free voice state for a note and appends it to the sounding list.
TARVO_FUNC(func_800060F0) {
    const std::uint32_t player = arg_u32(ctx, 0);
    // No sounding note is given up to make room: with no free state the answer is 0 and the new
    // note is dropped.
    const std::uint32_t st = load_u32(rdram, player + sp::kFreeStates);
    if (st == 0) {
        set_ret(ctx, 0);
        return;
    }
    store_u32(rdram, player + sp::kFreeStates, load_u32(rdram, st));
    // The state joins at the tail, so its link has to be 0. Keeping the list in order of age lets
    // func_800061A4 find the oldest matching note first.
    store_u32(rdram, st, 0);
    const std::uint32_t last = load_u32(rdram, player + sp::kSoundingLast);
    if (last != 0) store_u32(rdram, last, st);
    else store_u32(rdram, player + sp::kSounding, st);
    store_u32(rdram, player + sp::kSoundingLast, st);
    store_u8(rdram, st + vst::kChannel, static_cast<std::uint8_t>(arg_u32(ctx, 3)));
    store_u8(rdram, st + vst::kKey, static_cast<std::uint8_t>(arg_u32(ctx, 1)));
    store_u8(rdram, st + vst::kVelocity, static_cast<std::uint8_t>(arg_u32(ctx, 2)));
    // Back pointer from the embedded voice to its state, needed wherever an event carries just the
    // voice.
    store_u32(rdram, st + vs::kVoice + 0x10, st);
    set_ret(ctx, st);
}

// Returns the sounding voice state of a Voice to the free list.
TARVO_FUNC(func_80006140) {
    const std::uint32_t player = arg_u32(ctx, 0), voice = arg_u32(ctx, 1);
    std::uint32_t prev = 0;
    for (std::uint32_t st = load_u32(rdram, player + sp::kSounding); st != 0; prev = st, st = load_u32(rdram, st)) {
        if (st + vs::kVoice != voice) continue;
        const std::uint32_t next = load_u32(rdram, st);
        if (prev != 0) store_u32(rdram, prev, next);
        else store_u32(rdram, player + sp::kSounding, next);
        // When the last state leaves, its predecessor becomes the tail. If it was the sole one,
        // prev is 0 and the tail is empty like the head.
        if (load_u32(rdram, player + sp::kSoundingLast) == st) store_u32(rdram, player + sp::kSoundingLast, prev);
        store_u32(rdram, st, load_u32(rdram, player + sp::kFreeStates));
        store_u32(rdram, player + sp::kFreeStates, st);
        return;
    }
}

// The sounding, not released voice state of a key on a channel.
TARVO_FUNC(func_800061A4) {
    const std::uint32_t player = arg_u32(ctx, 0);
    const std::uint8_t key = static_cast<std::uint8_t>(arg_u32(ctx, 1)), ch = static_cast<std::uint8_t>(arg_u32(ctx, 2));
    for (std::uint32_t st = load_u32(rdram, player + sp::kSounding); st != 0; st = load_u32(rdram, st)) {
        // Note phases: 0 is a held key, 2 a held key under the sustain pedal, 3 a released note
        // and 4 a key that is up while the pedal holds the note. Skipping 3 and 4 lets a key-up
        // reach the newer note when a key is struck again.
        const std::uint8_t phase = load_u8(rdram, st + vst::kNotePhase);
        if (load_u8(rdram, st + vst::kKey) == key && load_u8(rdram, st + vst::kChannel) == ch && phase != 3 && phase != 4) {
            set_ret(ctx, st);
            return;
        }
    }
    set_ret(ctx, 0);
}

// Sound lookup by bisection over the instrument's key maps.
TARVO_FUNC(func_800061F8) {
    const std::uint32_t player = arg_u32(ctx, 0);
    const std::uint8_t key = static_cast<std::uint8_t>(arg_u32(ctx, 1)), vel = static_cast<std::uint8_t>(arg_u32(ctx, 2));
    StackFrame frame(ctx, 0x20);
    const std::uint32_t inst = load_u32(rdram, channel_state(rdram, player, arg_u32(ctx, 3)));
    if (inst == 0) seq_assert(rdram, ctx, 886);
    // The bounds count from 1, so the entry is read at m - 1. An instrument without sounds skips
    // the loop and gives 0. The sounds must be sorted by key range and, within one range, by
    // velocity.
    std::int32_t low = 1, high = load_s16(rdram, inst + 0x0E);
    while (low <= high) {
        const std::int32_t m = (low + high) / 2;
        const std::uint32_t snd = load_u32(rdram, inst + 0x10 + 4u * static_cast<std::uint32_t>(m - 1));
        const std::uint32_t km = load_u32(rdram, snd + 4);
        const std::uint8_t vlo = load_u8(rdram, km), vhi = load_u8(rdram, km + 1);
        const std::uint8_t klo = load_u8(rdram, km + 2), khi = load_u8(rdram, km + 3);
        if (key >= klo && key <= khi && vel >= vlo && vel <= vhi) {
            set_ret(ctx, snd);
            return;
        }
        // The search goes down when the key is too low, or when the key isn't above the range but
        // the velocity is too low. For ranges 0-59, 60-71 and 72-127, key 75 first meets the
        // second sound, moves up and matches the third.
        if (key < klo || (vel < vlo && key <= khi)) high = m - 1;
        else low = m + 1;
    }
    set_ret(ctx, 0);
}

// Volume of a voice state: tremolo, velocity and envelope, times master, sound and channel.
TARVO_FUNC(func_80006328) {
    const std::uint32_t st = arg_u32(ctx, 0), player = arg_u32(ctx, 1);
    // The shifts keep the products within 32 bits for 7-bit inputs. With all bytes at 127 and a
    // master volume of 32767, t1 is 32005 and t2 is 32257, and the result is 31505.
    const std::int32_t t1 = (static_cast<std::int32_t>(load_u8(rdram, st + vs::kTremolo)) * load_u8(rdram, st + vst::kVelocity) *
                             load_u8(rdram, st + vs::kEnvGain)) >> 6;
    const std::int32_t t2 = (load_s16(rdram, player + sp::kVolume) * static_cast<std::int32_t>(load_u8(rdram, load_u32(rdram, st + vst::kSound) + 0x0D)) *
                             load_u8(rdram, channel_state(rdram, player, load_u8(rdram, st + vst::kChannel)) + sp::kChVolume)) >> 14;
    set_ret(ctx, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>((t1 * t2) >> 15))));
}

// Time left of the envelope segment, or 1000 when it has passed.
TARVO_FUNC(func_80006398) {
    // An envelope that ends at 5000 has 2000 microseconds left at time 3000. At time 5500 the
    // difference is -500, and 1000 is used so that a late change is still a short ramp.
    const std::int32_t d = static_cast<std::int32_t>(load_u32(rdram, arg_u32(ctx, 0) + vs::kEnvEnd) - arg_u32(ctx, 1));
    set_ret(ctx, static_cast<std::uint32_t>(d >= 0 ? d : 1000));
}

// Pan of a voice state: the channel's pan around the sound's, held to 0..127.
TARVO_FUNC(func_800063B4) {
    const std::uint32_t st = arg_u32(ctx, 0), player = arg_u32(ctx, 1);
    // The channel's 64 is the neutral middle. Channel 64 with sound 30 gives 30; channel 100 with
    // sound 100 gives 136, held to 127; channel 0 with sound 30 gives -34, held to 0.
    std::int32_t p = static_cast<std::int32_t>(load_u8(rdram, channel_state(rdram, player, load_u8(rdram, st + vst::kChannel)) + sp::kChPan)) -
                     64 + load_u8(rdram, load_u32(rdram, st + vst::kSound) + 0x0C);
    if (p < 0) p = 0;
    if (p > 127) p = 127;
    set_ret(ctx, static_cast<std::uint32_t>(p));
}

// Release over a time: pending envelope steps of an attack are dropped, the voice fades to 0
// and its note end is posted.
TARVO_FUNC(func_800063F8) {
    const std::uint32_t player = arg_u32(ctx, 0), voice = arg_u32(ctx, 1), time = arg_u32(ctx, 2);
    StackFrame frame(ctx, 0x38);
    const std::uint32_t st = load_u32(rdram, voice + 0x10);
    if (load_u8(rdram, st + vs::kEnvPhase) == 0) {
        for (std::uint32_t it = load_u32(rdram, player + kQueueItems); it != 0;) {
            // The following item is read first, because unqueue relinks the current one into the
            // queue's other list. The kind 6 step must go, or it would raise the volume again in
            // the middle of the release.
            const std::uint32_t next = load_u32(rdram, it);
            if (load_s16(rdram, it + kItemEvent) == 6 && load_u32(rdram, it + kItemEvent + 4) == voice) unqueue(rdram, ctx, player, it, next);
            it = next;
        }
    }
    // With velocity and gain at 0, func_80006328 gives 0 from now on, so a refresh during the
    // release can't bring the note back.
    store_u8(rdram, st + vst::kVelocity, 0);
    store_u8(rdram, st + vs::kEnvPhase, 3);
    store_u8(rdram, st + vs::kEnvGain, 0);
    store_u32(rdram, st + vs::kEnvEnd, load_u32(rdram, player + sp::kCurTime) + time);
    const std::uint32_t driver = load_u32(rdram, player + sp::kDriver);
    call3(rdram, ctx, func_80007730, driver, voice, 0);
    set_reg(ctx, a0, driver);
    set_reg(ctx, a1, voice);
    set_reg(ctx, a2, 0);
    set_reg(ctx, a3, time);
    call_func(func_80007550, rdram, ctx);
    // The note end is posted with the same time as the fade, so kind 5 drops the voice when the
    // volume has reached 0.
    const std::uint32_t ev = frame.addr(0x20);
    store_u16(rdram, ev, 5);
    store_u32(rdram, ev + 4, voice);
    post_delayed(rdram, ctx, player, ev, time);
}

// Note-kill test: 1 when the voice's note end lies beyond the kill time (it is then removed)
// or is not queued at all.
TARVO_FUNC(func_8000651C) {
    const std::uint32_t player = arg_u32(ctx, 0), voice = arg_u32(ctx, 1);
    const std::int32_t kill = arg_s32(ctx, 2);
    StackFrame frame(ctx, 0x28);
    std::int32_t total = 0;
    for (std::uint32_t it = load_u32(rdram, player + kQueueItems); it != 0; it = load_u32(rdram, it)) {
        // The sum of the delays up to an item is its distance from now. If a note end comes 40000
        // after an item at 20000, it lies at 60000; with a kill time of 50000 it is taken out and
        // the answer is 1. At 30000 it would stay and the answer would be 0.
        total += load_s32(rdram, it + kItemDelta);
        if (load_s16(rdram, it + kItemEvent) != 5 || load_u32(rdram, it + kItemEvent + 4) != voice) continue;
        if (total > kill) {
            unqueue(rdram, ctx, player, it, load_u32(rdram, it));
            set_ret(ctx, 1);
        } else {
            set_ret(ctx, 0);
        }
        return;
    }
    set_ret(ctx, 1);
}

// Stops a voice state's oscillators and takes their pending steps out of the queue.
TARVO_FUNC(func_80006800) {
    const std::uint32_t player = arg_u32(ctx, 0), st = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x28);
    for (std::uint32_t it = load_u32(rdram, player + kQueueItems); it != 0;) {
        const std::uint32_t next = load_u32(rdram, it);
        const std::int16_t kind = load_s16(rdram, it + kItemEvent);
        if ((kind == 22 || kind == 23) && load_u32(rdram, it + kItemEvent + 4) == st) {
            // The oscillator travels in its pending step, so the end routine gets it from there
            // before the item is taken out.
            set_reg(ctx, a0, load_u32(rdram, it + kItemEvent + 8));
            call_vram(rdram, ctx, load_u32(rdram, player + 0x78));
            unqueue(rdram, ctx, player, it, next);
            // Bit 1 stands for the tremolo (kind 22) and bit 2 for the vibrato (kind 23). The
            // search ends as soon as neither is left.
            const std::uint8_t flags = load_u8(rdram, st + vs::kOscFlags) & static_cast<std::uint8_t>(kind == 22 ? ~1u : ~2u);
            store_u8(rdram, st + vs::kOscFlags, flags);
            if (flags == 0) break;
        }
        it = next;
    }
}

// A MIDI channel message.
TARVO_FUNC(func_80005808) {
    const std::uint32_t player = arg_u32(ctx, 0), ev = arg_u32(ctx, 1);
    StackFrame frame(ctx, 0x60);
    const std::int16_t kind = load_s16(rdram, ev);
    if (kind != 1 && kind != 2) seq_assert(rdram, ctx, 436);
    const std::uint8_t s = load_u8(rdram, ev + 8), k = load_u8(rdram, ev + 9), v = load_u8(rdram, ev + 10);
    const std::uint32_t c = s & 0x0Fu, ch = channel_state(rdram, player, c);
    const std::uint32_t driver = load_u32(rdram, player + sp::kDriver);
    // The next link is read after fn returns, so fn must leave the state on the sounding list.
    // release satisfies this: it posts the note end and the state is unlinked later.
    auto for_channel = [&](auto&& fn) {
        for (std::uint32_t st = load_u32(rdram, player + sp::kSounding); st != 0; st = load_u32(rdram, st))
            if (load_u8(rdram, st + vst::kChannel) == c) fn(st);
    };
    switch (s & 0xF0u) {
    case 0x90:
        // A note-on with velocity 0 counts as a note-off in MIDI and falls through to that case.
        // New notes start only while the player is playing, but note-offs are handled in any
        // state.
        if (v != 0) {
            if (load_u32(rdram, player + sp::kState) != 1) return;
            set_reg(ctx, a0, player);
            set_reg(ctx, a1, k);
            set_reg(ctx, a2, v);
            set_reg(ctx, a3, c);
            call_func(func_800061F8, rdram, ctx);
            const std::uint32_t sound = ret_u32(ctx);
            // The sound is looked up before a state is taken, so a key without a sound doesn't use
            // one up.
            if (sound == 0) return;
            const std::uint32_t settings = frame.addr(0x48);
            store_u16(rdram, settings, load_u8(rdram, ch + sp::kChPriority));
            store_u16(rdram, settings + 2, 0);
            store_u8(rdram, settings + 4, 0);
            set_reg(ctx, a0, player);
            set_reg(ctx, a1, k);
            set_reg(ctx, a2, v);
            set_reg(ctx, a3, c);
            call_func(func_800060F0, rdram, ctx);
            const std::uint32_t st = ret_u32(ctx);
            if (st == 0) return;
            // The answer isn't tested. If no physical voice could be bound, the later voice calls
            // do nothing, while the state still runs through its events and returns to the free
            // list at its note end.
            call3(rdram, ctx, func_80007160, driver, st + vs::kVoice, settings);
            const std::uint32_t env = load_u32(rdram, sound), km = load_u32(rdram, sound + 4);
            store_u32(rdram, st + vst::kSound, sound);
            store_u8(rdram, st + vs::kEnvPhase, 0);
            // A note struck while the pedal is down (64 or more) starts in phase 2, so its key-up
            // won't release it.
            store_u8(rdram, st + vst::kNotePhase, load_u8(rdram, ch + sp::kChSustain) >= 64 ? 2 : 0);
            // Distance from the sound's base key in cents, plus the signed fine tuning. Key 64 on
            // a base key of 60 with a tuning of 5 gives 405, which func_80007880 turns into a
            // pitch ratio.
            const std::int32_t cents = (static_cast<std::int32_t>(k) - load_u8(rdram, km + 4)) * 100 + load_s8(rdram, km + 5);
            set_reg(ctx, a0, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(cents))));
            call_func(func_80007880, rdram, ctx);
            store_f32(rdram, st + vs::kPitch, ret_f32(ctx));
            store_u8(rdram, st + vs::kEnvGain, load_u8(rdram, env + 0x0C));
            store_u32(rdram, st + vs::kEnvEnd, load_u32(rdram, player + sp::kCurTime) + load_u32(rdram, env));
            store_u8(rdram, st + vs::kOscFlags, 0);
            const std::uint32_t inst = load_u32(rdram, ch + sp::kChInst);
            const std::uint32_t osc = frame.addr(0x50), value = frame.addr(0x54), oev = frame.addr(0x38);
            // The neutral start value is stored first, so the caller below reads it when the
            // instrument has no oscillator or the player has no start routine. The step event is
            // posted and the flag set only when the routine answers a delay other than 0.
            auto oscillator = [&](float start, std::uint32_t params, std::uint16_t okind, std::uint8_t flag) {
                store_f32(rdram, value, start);
                const std::uint32_t routine = load_u32(rdram, player + sp::kOsc);
                if (load_u8(rdram, inst + params) == 0 || routine == 0) return;
                set_reg(ctx, a0, osc);
                set_reg(ctx, a1, value);
                set_reg(ctx, a2, load_u8(rdram, inst + params));
                set_reg(ctx, a3, load_u8(rdram, inst + params + 1));
                frame.set_arg(rdram, 4, load_u8(rdram, inst + params + 2));
                frame.set_arg(rdram, 5, load_u8(rdram, inst + params + 3));
                call_vram(rdram, ctx, routine);
                const std::uint32_t first = ret_u32(ctx);
                if (first == 0) return;
                store_u16(rdram, oev, okind);
                store_u32(rdram, oev + 4, st);
                store_u32(rdram, oev + 8, load_u32(rdram, osc));
                // A vibrato step needs the channel to find its bend ratio; a tremolo step gets by
                // with the state.
                if (okind == 23) store_u8(rdram, oev + 0x0C, static_cast<std::uint8_t>(c));
                post_delayed(rdram, ctx, player, oev, first);
                store_u8(rdram, st + vs::kOscFlags, load_u8(rdram, st + vs::kOscFlags) | flag);
            };
            // The tremolo's four parameter bytes lie at offset 4 of the instrument and the
            // vibrato's at offset 8. Their neutral values are 127 for a level and 1.0 for a
            // factor.
            oscillator(127.0f, 4, 22, 1);
            store_u8(rdram, st + vs::kTremolo, static_cast<std::uint8_t>(trunc_w(load_f32(rdram, value))));
            oscillator(1.0f, 8, 23, 2);
            store_f32(rdram, st + vs::kVibrato, load_f32(rdram, value));
            const float pitch = load_f32(rdram, st + vs::kPitch) * load_f32(rdram, ch + sp::kChBend) * load_f32(rdram, st + vs::kVibrato);
            // Volume and pan can be computed only now, after the sound, the gain and the tremolo
            // have been stored in the state.
            const std::uint32_t vol = call3_ret(rdram, ctx, func_80006328, st, player);
            const std::uint32_t pan = call3_ret(rdram, ctx, func_800063B4, st, player);
            set_reg(ctx, a0, driver);
            set_reg(ctx, a1, st + vs::kVoice);
            set_reg(ctx, a2, load_u32(rdram, sound + 8));
            set_reg(ctx, a3, std::bit_cast<std::uint32_t>(pitch));
            frame.set_arg(rdram, 4, vol);
            frame.set_arg(rdram, 5, pan);
            frame.set_arg(rdram, 6, load_u8(rdram, ch + sp::kChFxMix));
            frame.set_arg(rdram, 7, load_u32(rdram, env));
            call_func(func_800073C0, rdram, ctx);
            // Prepares the envelope's second segment. It falls due when the attack time has passed
            // and carries the decay time and the level to reach, which kind 6 in func_80005074
            // applies.
            store_u16(rdram, oev, 6);
            store_u32(rdram, oev + 4, st + vs::kVoice);
            store_u32(rdram, oev + 8, load_u32(rdram, env + 4));
            store_u8(rdram, oev + 0x0C, load_u8(rdram, env + 0x0D));
            post_delayed(rdram, ctx, player, oev, load_u32(rdram, env));
            return;
        }
        [[fallthrough]];
    case 0x80: {
        const std::uint32_t st = call3_ret(rdram, ctx, func_800061A4, player, k, c);
        if (st == 0) return;
        // Under the pedal the key-up is only noted as phase 4, and the note sounds on until the
        // pedal comes up. Otherwise the release begins now.
        if (load_u8(rdram, st + vst::kNotePhase) == 2) {
            store_u8(rdram, st + vst::kNotePhase, 4);
        } else {
            store_u8(rdram, st + vst::kNotePhase, 3);
            release(rdram, ctx, player, st);
        }
        return;
    }
    case 0xA0: {
        const std::uint32_t st = call3_ret(rdram, ctx, func_800061A4, player, k, c);
        if (st == 0) return;
        // Key pressure replaces the strike velocity, so it changes the note's volume for good and
        // not just for a moment.
        store_u8(rdram, st + vst::kVelocity, v);
        refresh_volume(rdram, ctx, player, st);
        return;
    }
    case 0xB0:
        switch (k) {
        case 7:
            store_u8(rdram, ch + sp::kChVolume, v);
            // Voices in release are left out, so their fade to 0 keeps the ramp it was given.
            for_channel([&](std::uint32_t st) { if (load_u8(rdram, st + vs::kEnvPhase) != 3) refresh_volume(rdram, ctx, player, st); });
            break;
        case 10:
            store_u8(rdram, ch + sp::kChPan, v);
            for_channel([&](std::uint32_t st) {
                const std::uint32_t pan = call3_ret(rdram, ctx, func_800063B4, st, player);
                call3(rdram, ctx, func_800076A0, driver, st + vs::kVoice, pan);
            });
            break;
        case 16: store_u8(rdram, ch + sp::kChPriority, v); break;
        case 64:
            store_u8(rdram, ch + sp::kChSustain, v);
            for_channel([&](std::uint32_t st) {
                const std::uint8_t phase = load_u8(rdram, st + vst::kNotePhase);
                // Leaves just this state and goes on with the next. For the others, pedal up turns
                // phase 2 back into 0 and releases phase 4, while pedal down turns phase 0 into 2.
                // Phase 4 stays as it is when the pedal is pressed again.
                if (phase == 3) return;
                if (v < 64) {
                    if (phase == 2) store_u8(rdram, st + vst::kNotePhase, 0);
                    else if (phase == 4) store_u8(rdram, st + vst::kNotePhase, 3), release(rdram, ctx, player, st);
                } else if (phase == 0) {
                    store_u8(rdram, st + vst::kNotePhase, 2);
                }
            });
            break;
        case 91:
            store_u8(rdram, ch + sp::kChFxMix, v);
            for_channel([&](std::uint32_t st) { call3(rdram, ctx, func_80007610, driver, st + vs::kVoice, v); });
            break;
        default: break;
        }
        return;
    case 0xC0: {
        const std::uint32_t bank = load_u32(rdram, player + sp::kBank);
        if (bank == 0) seq_assert(rdram, ctx, 714);
        // A program beyond the bank's instrument count is ignored. Notes already sounding keep
        // their sound, since the instrument is read when a note starts.
        if (static_cast<std::int32_t>(k) < load_s16(rdram, bank))
            call3(rdram, ctx, func_80006678, player, load_u32(rdram, bank + 0x0C + 4u * k), c);
        return;
    }
    case 0xD0:
        for_channel([&](std::uint32_t st) {
            // Channel pressure has one data byte, so the value is in k and not in v. It overwrites
            // the velocity of all sounding notes on the channel.
            store_u8(rdram, st + vst::kVelocity, k);
            refresh_volume(rdram, ctx, player, st);
        });
        return;
    case 0xE0: {
        // The two 7-bit halves make a 14-bit number with its centre at 8192. For v = 96 and k = 0
        // the bend is 4096, and a range of 200 gives 100 cents; v = 64 and k = 0 gives 0.
        const std::int32_t bend = (static_cast<std::int32_t>(v) << 7) + k - 8192;
        const std::int32_t cents = bend * load_s16(rdram, ch + sp::kChBendRange) / 8192;
        set_reg(ctx, a0, static_cast<std::uint32_t>(cents));
        call_func(func_80007880, rdram, ctx);
        const float ratio = ret_f32(ctx);
        // The ratio is stored in the channel for later notes and vibrato steps, and applied below
        // to the notes already sounding.
        store_f32(rdram, ch + sp::kChBend, ratio);
        for_channel([&](std::uint32_t st) {
            const float pitch = ratio * load_f32(rdram, st + vs::kPitch) * load_f32(rdram, st + vs::kVibrato);
            call3(rdram, ctx, func_800074C0, driver, st + vs::kVoice, std::bit_cast<std::uint32_t>(pitch));
        });
        return;
    }
    default: return;
    }
}
