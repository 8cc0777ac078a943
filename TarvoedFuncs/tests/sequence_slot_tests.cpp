// Sequence player slots: set-up, the volume path, finishing, the state routines with the event
// loop's timing, and sequence start, stop and control.
#include <bit>
#include <deque>
#include <tuple>

#include "audio_manager_fixture.hpp"

namespace {
using namespace audio_mgr_test;

// kSlots is the array of slots, 180 bytes each. kCurrent is the address of a global that points to
// the slot being run.
constexpr std::uint32_t kSlots = 0x801D0000u, kCurrent = 0x800C51F0u;
constexpr std::uint32_t kPlayer = 0x801D1000u, kReader = 0x801D2000u, kDesc = 0x801D3000u, kData = 0x801D4000u;
constexpr std::uint32_t kNotify = 0x800ABB70u;  // an empty routine, replaced by a recording double
// Non-zero while an event has been read but not yet played. The time it still has to wait is the
// float at 0x800C520C, and its status byte is at 0x800C5208.
constexpr std::uint32_t kPending = 0x800C51E0u;

// One event as the reader double delivers it: the delta is the return value, and the three bytes
// are stored through a1 to a3.
struct Event {
    std::uint32_t delta;
    std::uint8_t status, d1, d2;
};
// One message as the player received it, with the tick it is due at. The comparison lets whole
// vectors be checked at once.
struct Sent {
    std::uint32_t ticks;
    std::uint8_t status, d1, d2;
    bool operator==(const Sent&) const = default;
};

// Two slots with the reader, the player and the library routines replaced. Tests queue input in
// `events`, call a state routine with a field length, and read back what was sent.
struct SeqTest : MgrTest {
    std::deque<Event> events;
    std::vector<Sent> sent;
    std::vector<std::uint32_t> notified;
    std::vector<std::int32_t> volumes;  // sent to the player
    SeqTest() {
        store_u32(ram, 0x800DBDF8u, kSlots);
        store_u32(ram, 0x800E1A8Cu, 2);
        store_u32(ram, 0x800E1AA4u, 22050);
        store_f64(ram, 0x800C9280u, 22050.0);  // a field of N frames lasts N time units
        store_f64(ram, 0x800C9260u, 0.5);      // K1
        store_f64(ram, 0x800C9248u, 0.01);     // K2
        store_f32(ram, 0x800C4708u, 60.0f);
        // Both slots share one player and one reader, so the doubles can check for fixed addresses
        // whichever slot is running.
        for (std::uint32_t s : {kSlots, kSlots + 180}) {
            store_u32(ram, s + 0x28, kPlayer);
            store_u32(ram, s + 0xB0, kReader);
        }
        store_f32(ram, kReader + 0x10, 1.0f);
        store_f32(ram, kReader + 0x14, 1.0f);
        TARVO_REPLACE(d, func_800B1528, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kReader);
            // An empty queue answers -1 as the delta and stores no bytes. Read as unsigned, that
            // delta is longer than the fields used here.
            if (events.empty()) {
                set_ret(c, 0xFFFFFFFFu);
                return;
            }
            const Event e = events.front();
            events.pop_front();
            store_u8(r, reg_u32(c, a1), e.status);
            store_u8(r, reg_u32(c, a2), e.d1);
            store_u8(r, reg_u32(c, a3), e.d2);
            set_ret(c, e.delta);
        });
        // The tick, status and first data byte come in a1 to a3, and the second data byte is the
        // fifth argument at sp+0x10.
        TARVO_REPLACE(d, func_80004C70, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kPlayer);
            sent.push_back({reg_u32(c, a1), static_cast<std::uint8_t>(reg_u32(c, a2)),
                            static_cast<std::uint8_t>(reg_u32(c, a3)),
                            static_cast<std::uint8_t>(load_u32(r, reg_u32(c, sp) + 0x10))});
        });
        TARVO_REPLACE(d, func_800ABB70, [this](std::uint8_t*, cpu_context* c) { notified.push_back(reg_u32(c, a0)); });
        TARVO_REPLACE(d, func_80004E90, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kPlayer);
            volumes.push_back(reg_s32(c, a1));
        });
        TARVO_REPLACE(d, func_800B12B8);
        TARVO_REPLACE(d, func_800B0818, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
        TARVO_REPLACE(d, func_800B12C8);
        TARVO_REPLACE(d, func_800B084C);
        TARVO_REPLACE(d, func_80004EC0);
        TARVO_REPLACE(d, func_80004C40);
        TARVO_REPLACE(d, func_80004E60);
        TARVO_REPLACE(d, func_80004C00);
        TARVO_REPLACE(d, func_80004DE0);
        TARVO_REPLACE(d, func_800111DC);
        TARVO_REPLACE(d, func_800110C0);
        TARVO_REPLACE(d, func_80010D10);
        // The state is read at the time of the call, so a test can change player_state between two
        // fields.
        TARVO_REPLACE(d, func_80004BF0, [this](std::uint8_t*, cpu_context* c) { set_ret(c, player_state); });
        // The state routines take only the field length and find their slot through this pointer.
        // Without it they would have no slot to work on.
        store_u32(ram, kCurrent, kSlots);
    }
    // The answer of func_80004BF0. In the wait state a 1 keeps the slot waiting and a 0 lets it go
    // on.
    std::uint32_t player_state = 0;
    std::uint32_t slot(std::uint32_t i) const { return kSlots + 180 * i; }
};

// Up to 25800 the player volume is scaled and the reader gain stays at 128: 25800 x 0.5 = 12900.
// Above that the player gets the full 0x7FFF and the gain follows the volume instead.
TEST_F(SeqTest, VolumePathAroundItsLimit) {
    call(func_800A8650, slot(0), 25800);
    call(func_800A8650, slot(0), 25801);
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0], 12900);
    EXPECT_EQ(volumes[1], 0x7FFF);
    const auto gains = d.calls_of("func_800B12B8");
    ASSERT_EQ(gains.size(), 2u);
    EXPECT_EQ(gains[0].a[0], kReader);
    EXPECT_EQ(gains[0].a[1], 128u);
    // 25801 x 0.01 is 258 after truncation, and only the low byte is expected at the callee, which
    // is 2.
    EXPECT_EQ(gains[1].a[1], 258u & 0xFFu);
}

TEST_F(SeqTest, ProductVolumeSendsOnlyChangesButKeepsTheFactor) {
    const std::uint32_t s = slot(0), rec = 0x801D5000u;
    store_u32(ram, s + 0x10, 0x02);
    store_u8(ram, s + 0x44, 100);
    store_u32(ram, rec + 0x20, 0x04);
    store_u8(ram, rec + 0x04, 50);
    // The product is already stored as the last volume, so the first call finds no change and must
    // send nothing.
    store_u16(ram, s + 0x46, 10000);  // 2 x 50 x 100
    call(func_800A9494, rec);
    EXPECT_TRUE(volumes.empty());
    store_u8(ram, rec + 0x04, 60);
    // Cleared so that the 60 found here afterwards must have been written by the call below.
    store_u8(ram, s + 0x45, 0);
    store_u32(ram, s + 0x04, 1);
    store_u32(ram, s + 0x24, 1);
    EXPECT_EQ(call(func_800A97B0, s, rec), 1u);  // through the player update
    EXPECT_EQ(load_u16(ram, s + 0x46), 12000u);
    EXPECT_EQ(load_u8(ram, s + 0x45), 60u);
    ASSERT_EQ(volumes.size(), 1u);
    // 2 x 60 x 100 = 12000, halved by K1 on its way to the player.
    EXPECT_EQ(volumes[0], 6000);
    store_u32(ram, rec + 0x20, 0);
    call(func_800A93FC, rec);  // plain volume: byte x 255
    // The slot's own byte at +0x44 is used, 100 x 255 = 25500. The record's 60 would have given
    // 15300.
    EXPECT_EQ(load_u16(ram, s + 0x46), 25500u);
}

TEST_F(SeqTest, FinishCallsTheNotificationAfterClearing) {
    const std::uint32_t s = slot(0);
    store_u32(ram, s + 0x2C, kNotify);
    // The finish notification gets the word at +0x34 as its argument. The loop and start
    // notifications call the same routine with the word at +0x30.
    store_u32(ram, s + 0x34, 0x1234);
    store_u32(ram, s + 0x04, 1);
    // Replaces the fixture's double so that the slot can be examined at the moment of the call and
    // not only after the routine has returned.
    TARVO_REPLACE(d, func_800ABB70, [this, s](std::uint8_t* r, cpu_context* c) {
        notified.push_back(reg_u32(c, a0));
        EXPECT_EQ(load_u32(r, s + 0x04), 0u);  // already cleared
        // -1 means that no volume has been sent yet, so the first volume of the next sequence
        // counts as a change.
        EXPECT_EQ(load_s16(r, s + 0x46), -1);
    });
    call(func_800A8830);
    EXPECT_EQ(notified, std::vector<std::uint32_t>{0x1234});
    // The routine's address remains in this global although the slot has been cleared.
    EXPECT_EQ(load_u32(ram, 0x800DBDF0u), kNotify);
    EXPECT_EQ(load_u32(ram, s + 0x28), kPlayer);  // the player is kept
}

TEST_F(SeqTest, EventLoopTiming) {
    const std::uint32_t s = slot(0);
    // In a field of 100 units the first two events are due at 0. The 0xC3 event at 5 is not sent,
    // but its delta still counts, so the fourth is due at 5 + 95 = 100, which is still inside the
    // field. The fifth, at 101, is kept with 1 unit left.
    events = {{0, 0x90, 60, 100}, {0, 0x91, 61, 101}, {5, 0xC3, 7, 0}, {95, 0x80, 60, 0}, {1, 0x92, 62, 102}};
    call(func_800A8F34, 100);
    EXPECT_EQ(sent, (std::vector<Sent>{{0, 0x90, 60, 100}, {0, 0x91, 61, 101}, {100, 0x80, 60, 0}}));
    EXPECT_EQ(load_u32(ram, kPending), 1u);
    EXPECT_EQ(load_f32(ram, 0x800C520Cu), 1.0f);
    EXPECT_EQ(load_u32(ram, kPlayer + 0x24), 1u);
    sent.clear();
    call(func_800A8F34, 100);
    // The remaining 1 unit is counted from the start of the new field, so the kept event goes out
    // at tick 1.
    EXPECT_EQ(sent, (std::vector<Sent>{{1, 0x92, 62, 102}}));
    // The reader has nothing more: its -1 lies beyond any field and waits.
    EXPECT_EQ(load_u32(ram, kPending), 1u);
    (void)s;
}

TEST_F(SeqTest, EndOfTrackLoopsWithANotificationOrStopsAtEnd) {
    const std::uint32_t s = slot(0);
    store_u32(ram, s + 0x2C, kNotify);
    store_u32(ram, s + 0x30, 0x55);
    store_u32(ram, s + 0xA0, kDesc);
    TARVO_REPLACE(d, func_800A88B4);
    // Status 0x2F is the end of track. It falls inside the field, yet it is only marked as pending
    // and acted on by the next call.
    events = {{10, 0x2F, 0, 0}};
    call(func_800A8F34, 100);
    EXPECT_EQ(load_u32(ram, kPending), 1u);  // end of track handled next field
    EXPECT_TRUE(notified.empty());
    // Supplied as the events of the reloaded sequence. The delta of 3 does not delay the note,
    // which is expected at tick 0.
    events = {{3, 0x90, 1, 2}};
    call(func_800A8F34, 100);
    ASSERT_EQ(d.count("func_800A88B4"), 1u);
    // The loop reloads the descriptor at +0xA0. The start state takes the one at +0xA4 instead.
    EXPECT_EQ(d.calls_of("func_800A88B4")[0].a[0], kDesc);
    EXPECT_EQ(notified, std::vector<std::uint32_t>{0x55});
    // The new sequence's events run on in the same field (the flush took the queued one).
    EXPECT_EQ(sent, (std::vector<Sent>{{0, 0x90, 1, 2}}));
    // A slot without a notification routine loops on without calling one.
    notified.clear();
    store_u32(ram, s + 0x2C, 0);
    // These three stores put a due end of track in place by hand: pending, no time left, status
    // 0x2F. The next field handles it at once without any reader event.
    store_u32(ram, kPending, 1);
    store_f32(ram, 0x800C520Cu, 0.0f);
    store_u8(ram, 0x800C5208u, 0x2F);
    call(func_800A8F34, 100);
    EXPECT_EQ(d.count("func_800A88B4"), 2u);
    EXPECT_TRUE(notified.empty());
    store_u32(ram, s + 0x2C, kNotify);
    // With the stop-at-end request the field ends without a notification.
    notified.clear();
    store_u32(ram, s + 0xA8, 1);
    store_u32(ram, kPending, 1);
    store_f32(ram, 0x800C520Cu, 0.0f);
    store_u8(ram, 0x800C5208u, 0x2F);
    call(func_800A8F34, 100);
    // The descriptor is still loaded once more in this case. What the request at +0xA8 prevents is
    // the notification and the playing on.
    EXPECT_EQ(d.count("func_800A88B4"), 3u);
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(load_u32(ram, kPending), 1u);
}

TEST_F(SeqTest, FadeOutNeedsFiveFieldsFromTwoByHalf) {
    const std::uint32_t s = slot(0);
    // Replaces the stop routine, so the state checked at the end must have been set by the fade
    // itself.
    TARVO_REPLACE(d, func_800A9DC0);
    // Level 2.0 with a step of 0.5. Four fields bring it to exactly 0.0, which does not yet end
    // the fade. The fifth takes it below zero and stops the slot.
    store_f32(ram, s + 0x40, 2.0f);
    store_f32(ram, s + 0x38, 0.5f);
    store_f32(ram, s + 0x3C, 2.0f);
    store_u32(ram, s + 0x24, 1);
    store_u32(ram, s + 0x14, 0x800A8CA0u);
    for (int field = 1; field <= 4; ++field) {
        call(func_800A8CA0, 100);
        EXPECT_EQ(d.count("func_800A9DC0"), 0u) << field;
    }
    call(func_800A8CA0, 100);
    ASSERT_EQ(d.count("func_800A9DC0"), 1u);
    EXPECT_EQ(d.calls_of("func_800A9DC0")[0].a[0], s);
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A8B08u);
    // The level falls field by field (the fade is heard): 1.5, 1.0, 0.5, 0.0 x 255 after K1.
    ASSERT_GE(volumes.size(), 4u);
    EXPECT_GT(volumes[0], volumes[2]);
    EXPECT_EQ(volumes[3], 0);
}

TEST_F(SeqTest, FadeOutWithRestartStartsTheSlotAgain) {
    const std::uint32_t s = slot(0);
    // 0.2 - 0.5 is already negative, so the fade ends in its first field. The request at +0xA8
    // then selects the start state instead of a stop, and it is cleared so that it acts once.
    store_f32(ram, s + 0x40, 0.2f);
    store_f32(ram, s + 0x38, 0.5f);
    store_u32(ram, s + 0xA8, 1);
    call(func_800A8CA0, 100);
    EXPECT_EQ(load_u32(ram, s + 0xA8), 0u);
    EXPECT_EQ(load_u32(ram, s + 0xAC), 1u);
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A89E4u);
}

TEST_F(SeqTest, FadeDownLowersTheSentVolumeWhilePlaying) {
    const std::uint32_t s = slot(0);
    store_u32(ram, s + 0x24, 1);
    store_u8(ram, s + 0x44, 100);
    store_f32(ram, s + 0x3C, 100.0f);
    store_u32(ram, 0x800C4708u, std::bit_cast<std::uint32_t>(60.0f));
    store_f64(ram, 0x800C92C0u, 60.0);  // one field per time unit
    call(func_800AA3FC, s, 4);
    // 100 over 4 time units at one field each gives a step of 25 per field.
    EXPECT_EQ(load_f32(ram, s + 0x38), 25.0f);
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A8E10u);
    // The fifth field sends no volume. It only finds the fade finished and returns the slot to the
    // event loop.
    for (int field = 0; field < 5; ++field) call(func_800A8E10, 100);
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A8F34u);
    ASSERT_EQ(volumes.size(), 4u);
    // The levels 75, 50, 25 and 0, each x 255 and halved by K1, with fractions cut off: 75 x 255 x
    // 0.5 = 9562.5 is sent as 9562.
    EXPECT_EQ(volumes, (std::vector<std::int32_t>{9562, 6375, 3187, 0}));
}

TEST_F(SeqTest, StartStateAndWaitStates) {
    const std::uint32_t s = slot(0);
    store_u32(ram, s + 0x2C, kNotify);
    store_u32(ram, s + 0x30, 0x66);
    store_u32(ram, s + 0xA4, kDesc);
    TARVO_REPLACE(d, func_800A88B4);
    // The start state sends what the reader still holds before it changes to the next sequence.
    events = {{0, 0xB0, 7, 100}};
    call(func_800A89E4, 100);
    EXPECT_EQ(sent, (std::vector<Sent>{{0, 0xB0, 7, 100}}));
    EXPECT_EQ(d.calls_of("func_800A88B4").at(0).a[0], kDesc);
    EXPECT_EQ(notified, std::vector<std::uint32_t>{0x66});
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A8AB8u);
    store_u32(ram, s + 0x24, 1);
    // While the player still reports 1 the slot has to stay in this state, because its next
    // sequence may only start on a stopped player.
    player_state = 1;
    call(func_800A8AB8, 100);
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A8AB8u);
    player_state = 0;
    call(func_800A8AB8, 100);
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A8B64u);
    EXPECT_EQ(d.calls_of("func_80004C40").at(0).a[0], kPlayer);
    // The target volume is a float. The state turns it into the byte at +0x44 and the product 80 x
    // 255 = 20400 at +0x46.
    store_f32(ram, s + 0x3C, 80.0f);
    // Set by a fade that ended in a restart. With it the slot goes on to the event loop.
    store_u32(ram, s + 0xAC, 1);
    call(func_800A8B64, 100);
    EXPECT_EQ(load_u8(ram, s + 0x44), 80u);
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A8F34u);
    EXPECT_EQ(load_u16(ram, s + 0x46), 80u * 255);
}

TEST_F(SeqTest, WalkerCallsEveryActiveState) {
    // Only slot 1 has a state routine. Slot 0 has none and must be passed over, so exactly one
    // call with the field length is expected.
    store_u32(ram, slot(1) + 0x14, kNotify);
    call(func_800A933C, 480);
    EXPECT_EQ(notified, std::vector<std::uint32_t>{480});
    EXPECT_EQ(load_u32(ram, kCurrent), slot(1));
    // func_800A9FE4 calls the walker through this pointer, which is why the address has to be
    // stored before the call.
    store_u32(ram, 0x800C51F8u, 0x800A933Cu);
    call(func_800A9FE4, 320);
    EXPECT_EQ(notified.back(), 320u);
    EXPECT_EQ(call(func_800A97F8, slot(1)), 0u);
    store_u32(ram, slot(1) + 4, 1);
    EXPECT_EQ(call(func_800A97F8, slot(1)), 1u);
    // The slot count is 2, so index 2 is out of range and must answer 0 without its memory being
    // trusted.
    EXPECT_EQ(call(func_800A97F8, slot(2)), 0u);
}

// ---- Start, stop and control.

struct PlayTest : SeqTest {
    // The way to a sequence: the entry table turns the bank number into an index, and the sequence
    // table at that index points to the bank with its cartridge addresses and lengths.
    static constexpr std::uint32_t kSeqBank = 0x801D6000u, kEntries = 0x801D7000u, kSeqTable = 0x801D8000u;
    PlayTest() {
        back_dma_with_rom();
        store_u32(ram, 0x800C51C0u, 1);
        store_u32(ram, 0x800C51C4u, kEntries);
        store_u32(ram, kEntries, 3);
        store_u32(ram, 0x800C51CCu, kSeqTable);
        store_u32(ram, kSeqTable, kSeqBank);
        // Entry 2 of the bank: 16 bytes at cartridge address 0x300000. Entries are 8 bytes each
        // and start 4 bytes into the bank.
        store_u32(ram, kSeqBank + 8 * 2 + 4, 0x300000);
        store_u32(ram, kSeqBank + 8 * 2 + 8, 16);
        // The first word is "MThd", the header of a standard MIDI file. Play looks for it before
        // it starts the library player.
        rom_words(0x300000, {0x4D546864u, 6, 0, 0});
        store_u32(ram, 0x800C51E8u, 0x801D9000u);
        store_u8(ram, 0x801D9000u + 8, 2);  // two channels
        store_u32(ram, kDesc + 0x14, 0x20);
        store_u8(ram, kDesc + 0x0C, 90);
        // Bank 3 in the upper half and sequence 2 in the lower half. Bank 3 is found at index 0 of
        // the entry table.
        store_u32(ram, kDesc + 0x24, (3u << 16) | 2);
    }
    std::uint32_t play(std::uint32_t end_func = 0, std::uint32_t end_arg = 0) {
        // 77 is the volume the channels receive, and end_arg is the fifth argument, passed on the
        // stack.
        return call_stack(func_800A9BEC, {end_arg}, kDesc, 0, 77, end_func);
    }
};

TEST_F(PlayTest, PlayLoadsRecognisesAndStartsTheLibraryPlayer) {
    const std::uint32_t s = play(kNotify, 9);
    ASSERT_EQ(s, slot(0));
    // The descriptor's flag 0x20 with 0x10 added by play.
    EXPECT_EQ(load_u32(ram, s + 0x10), 0x30u);
    EXPECT_EQ(load_u32(ram, s + 0x24), 1u);
    EXPECT_EQ(load_u32(ram, s + 0x9C), 16u);
    EXPECT_EQ(allocs.back().zone, 3u);
    EXPECT_EQ(dmas.back().cart, 0x300000u);
    EXPECT_EQ(load_f32(ram, s + 0x3C), 90.0f);
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A89CCu);
    EXPECT_EQ(load_u32(ram, s + 0x1C), 0x800A8B08u);
    EXPECT_EQ(load_u32(ram, 0x800C5218u), 1u);
    const auto seq = d.calls_of("func_80010D10");
    ASSERT_EQ(seq.size(), 1u);
    EXPECT_EQ(seq[0].a[0], s + 0x48);
    EXPECT_EQ(seq[0].a[2], 16u);
    EXPECT_EQ(d.calls_of("func_80004E60").at(0).a[1], s + 0x48);
    const auto ch = d.calls_of("func_80004DE0");
    // One call per channel, with the number taken from the byte at +8 of the player configuration.
    ASSERT_EQ(ch.size(), 2u);
    EXPECT_EQ(ch[1].a[1], 1u);
    EXPECT_EQ(ch[1].a[2], 77u);
    EXPECT_EQ(d.count("func_80004C00"), 0u);  // no loop flag
    // Both slots busy: -1 and nothing changes.
    EXPECT_EQ(play(), slot(1));
    // The search for a slot must come before the load, so a refused play leaves the number of
    // allocations as it was.
    const std::size_t before = allocs.size();
    EXPECT_EQ(play(), 0xFFFFFFFFu);
    EXPECT_EQ(allocs.size(), before);
}

TEST_F(PlayTest, DataWithoutTheMidiHeaderIsNotStarted) {
    // Overwrites the header word only. The data is still loaded, but the slot stays unstarted and
    // the library is not called.
    rom_words(0x300000, {0x12345678u});
    const std::uint32_t s = play();
    EXPECT_EQ(load_u32(ram, s + 0x24), 0u);
    EXPECT_EQ(d.count("func_80004E60"), 0u);
    EXPECT_EQ(d.count("func_80010D10"), 0u);
}

TEST_F(PlayTest, FailedLoadGivesTheSlotBack) {
    // The slot is claimed before the data is loaded, so a failed allocation has to release it
    // again. The second play getting slot 0 shows that it did.
    allocs_left = 0;
    EXPECT_EQ(play(), 0xFFFFFFFFu);
    EXPECT_EQ(load_u32(ram, slot(0) + 0x04), 0u);
    allocs_left = 1;
    EXPECT_EQ(play(), slot(0));
}

TEST_F(PlayTest, StopRunsTheEndFunctionOnceAndImmediateStopNever) {
    const std::uint32_t s = play(kNotify, 9);
    call(func_800A9DC0, s);
    // The second stop must change nothing: one end notification and one stop of the player in
    // total.
    call(func_800A9DC0, s);
    EXPECT_EQ(notified, std::vector<std::uint32_t>{9});
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A8B08u);
    EXPECT_EQ(d.count("func_80004EC0"), 1u);
    const std::uint32_t t = play(kNotify, 10);
    EXPECT_EQ(t, slot(1));
    EXPECT_EQ(call(func_800AA308, t), 0u);
    // The first immediate stop answers 0 and a repeated one answers 1. The notification pointer is
    // cleared, so the later end of the slot cannot call it.
    EXPECT_EQ(call(func_800AA308, t), 1u);
    EXPECT_EQ(load_u32(ram, t + 0x14), 0x800A8904u);
    EXPECT_EQ(load_u32(ram, t + 0x2C), 0u);
    EXPECT_EQ(notified.size(), 1u);
}

TEST_F(PlayTest, DirectoryIndexAndQueueing) {
    EXPECT_EQ(call(func_800A988C, 3), 0u);
    // A number without an entry is given back unchanged, while 0xFFFF answers -1. Bank 3 gives 0
    // because it is the first entry.
    EXPECT_EQ(call(func_800A988C, 9), 9u);
    EXPECT_EQ(call(func_800A988C, 0xFFFF), 0xFFFFFFFFu);
    const std::uint32_t s = slot(0);
    call(func_800AA2E8, s, 0x11);
    EXPECT_EQ(load_u32(ram, s + 0xA0), 0x11u);
    // With a restart requested the new descriptor goes to +0xA4, and the one at +0xA0 has to stay
    // in place.
    store_u32(ram, s + 0xA8, 1);
    call(func_800AA2E8, s, 0x22);
    EXPECT_EQ(load_u32(ram, s + 0xA4), 0x22u);
    EXPECT_EQ(load_u32(ram, s + 0xA0), 0x11u);
}

TEST_F(PlayTest, PrepareAndForget) {
    constexpr std::uint32_t kSrc = 0x801DA000u, kD = 0x801DB000u;
    store_u32(ram, kSrc + 0x00, 0xAB);
    store_u8(ram, kSrc + 0x14, 70);
    store_u32(ram, kSrc + 0x18, 0x40);
    store_u32(ram, kSrc + 0x1C, 1);
    store_u32(ram, kSrc + 0x20, 2);
    store_u32(ram, kSrc + 0x24, 3);
    store_u32(ram, kSrc + 0x28, 0x50001);
    EXPECT_EQ(call(func_800A9F68, kSrc, kD), 1u);
    EXPECT_EQ(load_u32(ram, kD + 0x10), 1u);
    // The source flags 0x40 are kept and 0x20 is added. That added flag is what later keeps the
    // forget call from freeing anything.
    EXPECT_EQ(load_u32(ram, kD + 0x14), 0x60u);
    EXPECT_EQ(load_u32(ram, kD + 0x20), 3u);
    EXPECT_EQ(load_u32(ram, kD + 0x24), 0x50001u);
    store_u32(ram, kSrc + 0x18, 0);
    call(func_800A9E5C, kSrc, kD);
    // Without flag 0x40 the loop start is stored as 0, although the source still holds a value for
    // it.
    EXPECT_EQ(load_u32(ram, kD + 0x18), 0u);
    call(func_800A9FB4, kD);  // flag 0x20 set: nothing to free
    EXPECT_EQ(load_u32(ram, kD + 0x10), 0u);
    EXPECT_TRUE(freed.empty());
    // With flag 0x20 removed the same call frees the data named by the word at +0x24.
    store_u32(ram, kD + 0x14, 0);
    call(func_800A9FB4, kD);
    EXPECT_EQ(freed, std::vector<std::uint32_t>{0x50001});
}

TEST_F(PlayTest, SetUpBuildsSlotsPlayersAndInstrumentBank) {
    TARVO_REPLACE(d, func_800B0D14);
    TARVO_REPLACE(d, func_800B0580, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(d, func_80004820);
    TARVO_REPLACE(d, func_80004EF0);
    TARVO_REPLACE(d, func_80004CC0);
    store_u32(ram, 0x800E1A9Cu, 40);
    store_u32(ram, 0x800E1AA0u, 160);
    // Only the low byte goes into the configuration, so 0x110 must arrive as 0x10.
    store_u32(ram, 0x800E1AB8u, 0x110);
    store_u32(ram, 0x800C53B4u, 0x801DC000u);
    EXPECT_EQ(call(func_800A951C), 3u);
    // Both addresses are read after the call, because set-up stores its own allocations in these
    // globals.
    const std::uint32_t cfg = load_u32(ram, 0x800C51E8u), bank = load_u32(ram, 0x800C51ECu);
    EXPECT_EQ(load_u32(ram, cfg + 0), 40u);
    EXPECT_EQ(load_u32(ram, cfg + 4), 160u);
    EXPECT_EQ(load_u8(ram, cfg + 8), 0x10u);
    EXPECT_EQ(load_u32(ram, cfg + 0x0C), 0x801DC000u);
    EXPECT_EQ(dmas.back().cart, 0xCC120u);
    EXPECT_EQ(dmas.back().size, 0xCFD60u - 0xCC120u);
    EXPECT_EQ(d.calls_of("func_80004820").at(0).a[1], 0xCFD60u);
    const auto init = d.calls_of("func_80004EF0");
    ASSERT_EQ(init.size(), 2u);
    EXPECT_EQ(init[1].a[1], cfg);
    // Each slot must be given its own player: the one in slot 1 is the one the second
    // initialisation received.
    EXPECT_EQ(load_u32(ram, load_u32(ram, 0x800DBDF8u) + 180 + 0x28), init[1].a[0]);
    EXPECT_EQ(d.calls_of("func_80004CC0").at(0).a[1], load_u32(ram, bank + 4));
    EXPECT_EQ(load_u32(ram, 0x800C51F8u), 0x800A933Cu);
    EXPECT_EQ(load_s16(ram, load_u32(ram, 0x800DBDF8u) + 0x46), -1);
}

TEST_F(PlayTest, AlternativeStartDrivesThePlayerWithTheGameReader) {
    // Stores the data pointer in the first word of the reader record, which the check on `rec`
    // relies on.
    TARVO_REPLACE(d, func_800B0D80, [](std::uint8_t* r, cpu_context* c) { store_u32(r, reg_u32(c, a0), reg_u32(c, a1)); });
    TARVO_REPLACE(d, func_800B1058, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    // Preset to a non-zero value so that the 0.0 expected later proves that the start cleared it.
    store_f32(ram, kPlayer + 0x18, 5.0f);
    const std::uint32_t s = call_stack(func_800AA01C, {0}, kDesc, 0x44, kNotify, 0x99);
    ASSERT_EQ(s, slot(0));
    const std::uint32_t rec = load_u32(ram, s + 0xB0);
    ASSERT_NE(rec, 0u);
    EXPECT_EQ(allocs.back().size, 68u);
    EXPECT_EQ(allocs.back().zone, 3u);
    EXPECT_EQ(load_u32(ram, rec), load_u32(ram, s + 0x98));  // the data in the reader's first word
    EXPECT_EQ(load_u32(ram, rec + 0x1C), kPlayer);
    EXPECT_EQ(load_f32(ram, kPlayer + 0x18), 0.0f);
    EXPECT_EQ(load_u32(ram, s + 0xA0), 0x44u);
    EXPECT_EQ(load_u32(ram, s + 0x2C), kNotify);
    EXPECT_EQ(load_u32(ram, s + 0x30), 0x99u);
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A89CCu);
    // Here the next state is the event loop, since the game reads the events itself. The library
    // start has 0x800A8B08 in this place.
    EXPECT_EQ(load_u32(ram, s + 0x1C), 0x800A8F34u);
    EXPECT_EQ(load_u32(ram, s + 0x24), 1u);
    EXPECT_EQ(load_u32(ram, 0x800C5200u), s);
    const auto attach = d.calls_of("func_800B084C");
    ASSERT_EQ(attach.size(), 1u);
    EXPECT_EQ(attach[0].a[0], rec);
    EXPECT_EQ(attach[0].a[1], kPlayer);
    EXPECT_EQ(attach[0].a[2], 0u);
    const auto ch = d.calls_of("func_80004DE0");
    ASSERT_EQ(ch.size(), 2u);
    EXPECT_EQ(ch[0].a[2], 127u);
    // A reader that cannot start gives everything back.
    TARVO_REPLACE(d, func_800B1058, [](std::uint8_t*, cpu_context* c) { set_ret(c, 0); });
    const std::size_t freed_before = freed.size();
    // Slot 0 is in use, so this attempt takes slot 1. After the failure the data, the reader
    // record and the slot all have to be released.
    EXPECT_EQ(call_stack(func_800AA01C, {0}, kDesc, 0, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(freed.size(), freed_before + 2);  // data and reader record
    EXPECT_EQ(load_u32(ram, slot(1) + 0x04), 0u);
    EXPECT_EQ(load_u32(ram, slot(1) + 0xB0), 0u);
}

TEST_F(PlayTest, LoopingSequenceSetsMarkersAndTheLoop) {
    // Flag 0x40 asks for looping, and the two words after the flags are the start, 100, and the
    // end, 900.
    store_u32(ram, kDesc + 0x14, 0x60);
    store_u32(ram, kDesc + 0x18, 100);
    store_u32(ram, kDesc + 0x1C, 900);
    const std::uint32_t s = play();
    const auto marks = d.calls_of("func_800110C0");
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[1].a[1], s + 0x74);
    EXPECT_EQ(marks[1].a[2], 100u);
    EXPECT_EQ(marks[2].a[1], s + 0x88);
    EXPECT_EQ(marks[2].a[2], 900u);
    const auto loop = d.calls_of("func_80004C00");
    ASSERT_EQ(loop.size(), 1u);
    EXPECT_EQ(loop[0].a[0], kPlayer);
    // The loop must be given the same two marker records that were set at 100 and 900 above, start
    // first.
    EXPECT_EQ(loop[0].a[1], s + 0x74);
    EXPECT_EQ(loop[0].a[2], s + 0x88);
}

TEST_F(PlayTest, FadeOutBeforeARestartAndTheFlushState) {
    const std::uint32_t s = play();
    store_f64(ram, 0x800C92B8u, 2.0);
    call(func_800AA390, s, 0x77);
    // The step is the current volume divided by 60, 1.5 per field, so the fade takes about 60
    // fields.
    EXPECT_EQ(load_f32(ram, s + 0x38), 90.0f / 60.0f);
    EXPECT_EQ(load_f32(ram, s + 0x40), 90.0f);
    EXPECT_EQ(load_u32(ram, s + 0xA8), 1u);
    // The new descriptor is queued at +0xA4 because the restart request is already set when it is
    // stored.
    EXPECT_EQ(load_u32(ram, s + 0xA4), 0x77u);
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A8CA0u);
    // The flush state plays the rest out at once and waits to finish.
    events = {{40, 0x90, 1, 2}, {9, 0x80, 1, 0}};
    // The flush state reads from the slot's reader, so one is attached here. The state frees it
    // when it is done.
    store_u32(ram, s + 0xB0, kReader);
    call(func_800A8904, 100);
    // The deltas 40 and 9 are ignored and both events go out at tick 0, so none is left behind
    // when the player is stopped.
    EXPECT_EQ(sent, (std::vector<Sent>{{0, 0x90, 1, 2}, {0, 0x80, 1, 0}}));
    EXPECT_EQ(d.calls_of("func_80004EC0").back().a[0], kPlayer);
    EXPECT_EQ(freed.back(), kReader);
    EXPECT_EQ(load_u32(ram, s + 0x14), 0x800A8B38u);
}

TEST_F(PlayTest, RandomValueUpToX) {
    // The three doubles fix each step, so the test checks the order and the arguments and not the
    // arithmetic: the random number is divided by 32767, and the quotient is multiplied by the
    // limit.
    TARVO_REPLACE(d, func_80016670, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1234); });
    TARVO_REPLACE(d, func_800AD908, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 1234u);
        EXPECT_EQ(reg_u32(c, a1), 32767u);
        set_ret(c, 0x8000);
    });
    TARVO_REPLACE(d, func_800AD8F0, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x8000u);
        EXPECT_EQ(reg_u32(c, a1), 0x30000u);
        set_ret(c, 0x18000);
    });
    // In 16.16 fixed point this is 0.5 x 3.0 = 1.5.
    EXPECT_EQ(call(func_800AA470, 0x30000), 0x18000u);
}

}  // namespace
