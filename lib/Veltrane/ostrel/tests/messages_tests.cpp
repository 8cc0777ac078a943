/*
 * Checks console message queues whose header and slots live in emulated memory: the tests call the
 * queue functions, then read the header words back or receive what was stored. A send from a game
 * thread acts on the queue directly, while one from a host thread, or a hardware event, waits in
 * an external queue until a game thread drains it. Runtime flags decide per event kind whether a
 * message that finds its target full is kept for a later drain or dropped. Tests that receive
 * therefore run their bodies through on_game_thread.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "console_fixture.hpp"
#include "ostrel/messages.hpp"
#include "tarvo/rdram.hpp"

using namespace ostrel_test;
using ostrel::OS_MESG_BLOCK;
using ostrel::OS_MESG_NOBLOCK;

namespace {

constexpr std::uint32_t q = 0x80310000u;
// The slots start 0x100 bytes past the header, so the header's six words and the few slots used
// here never overlap.
constexpr std::uint32_t slots = 0x80310100u;
constexpr std::uint32_t out = 0x80320000u;

class MessageQueues : public ConsoleThreads {
protected:
    void TearDown() override {
        // The flags outlive a test, so they are cleared here; otherwise a later test could keep
        // messages it expects to lose.
        ostrel::set_runtime_flags(false, false, false, false, false, false, false);
        ConsoleThreads::TearDown();
    }
    std::uint32_t field(std::uint32_t off) { return tarvo::rdram_read_u32(ram, q + off); }
    // Receives everything now in the queue without blocking.
    std::vector<std::uint32_t> receive_all() {
        // Stops at the first receive that fails. Each receive also drains the external queue, so
        // messages still waiting there are returned too, and the word at `out` is overwritten each
        // time.
        std::vector<std::uint32_t> got;
        while (ostrel::osRecvMesg(ram, q, out, OS_MESG_NOBLOCK) == 0) got.push_back(tarvo::rdram_read_u32(ram, out));
        return got;
    }
};

TEST_F(MessageQueues, CreateWritesCapacityArrayAndClearsCounters) {
    // Nonzero words in all six fields, so that a field left unwritten would show.
    ram.put_words(q, {1, 2, 3, 4, 5, 6});
    ostrel::osCreateMesgQueue(ram, q, slots, 8);
    EXPECT_EQ(field(ostrel::mesg_field::recv_waiters), 0u);
    EXPECT_EQ(field(ostrel::mesg_field::send_waiters), 0u);
    EXPECT_EQ(field(ostrel::mesg_field::valid_count), 0u);
    EXPECT_EQ(field(ostrel::mesg_field::first), 0u);
    EXPECT_EQ(field(ostrel::mesg_field::capacity), 8u);
    EXPECT_EQ(field(ostrel::mesg_field::messages), slots);
}

TEST_F(MessageQueues, JamGoesToTheFrontAndSendToTheBack) {
    on_game_thread([&] {
        ostrel::osCreateMesgQueue(ram, q, slots, 4);
        EXPECT_EQ(ostrel::osSendMesg(ram, q, 0xA, OS_MESG_NOBLOCK), 0);
        EXPECT_EQ(ostrel::osSendMesg(ram, q, 0xB, OS_MESG_NOBLOCK), 0);
        EXPECT_EQ(ostrel::osJamMesg(ram, q, 0xC, OS_MESG_NOBLOCK), 0);
        // The jam steps `first` back by one, modulo the capacity: from 0 to 3 of 4. 0xC lies in
        // slot 3, 0xA in slot 0 and 0xB in slot 1, which is the order they are received in.
        EXPECT_EQ(field(ostrel::mesg_field::first), 3u);
        EXPECT_EQ(receive_all(), (std::vector<std::uint32_t>{0xC, 0xA, 0xB}));
    });
}

TEST_F(MessageQueues, RingWrapsAroundItsSlots) {
    on_game_thread([&] {
        ostrel::osCreateMesgQueue(ram, q, slots, 3);
        std::vector<std::uint32_t> got;
        for (std::uint32_t m = 1; m <= 7; ++m) {
            ASSERT_EQ(ostrel::osSendMesg(ram, q, m, OS_MESG_NOBLOCK), 0);
            // From the second send on, each send is followed by a receive, so at most two messages
            // are queued. Seven messages pass through three slots: 4 and 7 reuse slot 0, and 7 is
            // the one left for receive_all.
            if (m >= 2) {
                ASSERT_EQ(ostrel::osRecvMesg(ram, q, out, OS_MESG_NOBLOCK), 0);
                got.push_back(tarvo::rdram_read_u32(ram, out));
            }
        }
        for (std::uint32_t m : receive_all()) got.push_back(m);
        EXPECT_EQ(got, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7}));
    });
}

TEST_F(MessageQueues, NonBlockingFailuresLeaveQueueUnchanged) {
    on_game_thread([&] {
        // With one slot, the queue goes from empty to full in a single send, so both kinds of
        // failure are reached.
        ostrel::osCreateMesgQueue(ram, q, slots, 1);
        EXPECT_EQ(ostrel::osRecvMesg(ram, q, out, OS_MESG_NOBLOCK), -1);
        EXPECT_EQ(ostrel::osSendMesg(ram, q, 1, OS_MESG_NOBLOCK), 0);
        EXPECT_EQ(ostrel::osSendMesg(ram, q, 2, 7), -1);  // any flag other than 1 does not block
        EXPECT_EQ(ostrel::osJamMesg(ram, q, 3, OS_MESG_NOBLOCK), -1);
        EXPECT_EQ(field(ostrel::mesg_field::valid_count), 1u);
        EXPECT_EQ(field(ostrel::mesg_field::first), 0u);
        EXPECT_EQ(receive_all(), (std::vector<std::uint32_t>{1}));
    });
}

TEST_F(MessageQueues, ReceiveIntoZeroDiscardsAndTargetZeroSucceeds) {
    on_game_thread([&] {
        ostrel::osCreateMesgQueue(ram, q, slots, 2);
        // A marker that must survive: a receive with target address 0 takes the message off the
        // queue but stores it nowhere.
        tarvo::rdram_write_u32(ram, out, 0x5555);
        EXPECT_EQ(ostrel::osSendMesg(ram, q, 9, OS_MESG_NOBLOCK), 0);
        EXPECT_EQ(ostrel::osRecvMesg(ram, q, 0, OS_MESG_NOBLOCK), 0);
        EXPECT_EQ(field(ostrel::mesg_field::valid_count), 0u);
        EXPECT_EQ(tarvo::rdram_read_u32(ram, out), 0x5555u);
        // Queue address 0 returns success even with the blocking flag, so a caller without a queue
        // does not hang.
        EXPECT_EQ(ostrel::osSendMesg(ram, 0, 1, OS_MESG_BLOCK), 0);
    });
}

TEST_F(MessageQueues, HostThreadSendsArriveAtTheNextDrain) {
    ostrel::osCreateMesgQueue(ram, q, slots, 4);
    // The test's own thread is no game thread: these go through the external queue.
    EXPECT_EQ(ostrel::osSendMesg(ram, q, 1, OS_MESG_BLOCK), 0);
    // The jam flag travels with the external message. The drain puts 1 in the queue first and then
    // 2 in front of it, hence {2, 1} below.
    EXPECT_EQ(ostrel::osJamMesg(ram, q, 2, OS_MESG_BLOCK), 0);
    EXPECT_EQ(field(ostrel::mesg_field::valid_count), 0u);
    EXPECT_EQ(ostrel::testing::external_queue_size(), 2u);
    on_game_thread([&] { EXPECT_EQ(receive_all(), (std::vector<std::uint32_t>{2, 1})); });
    EXPECT_EQ(ostrel::testing::external_queue_size(), 0u);
}

TEST_F(MessageQueues, RuntimeFlagsPackOneBitPerKind) {
    ostrel::set_runtime_flags(true, true, true, false, false, false, true);
    // The first argument is bit 0 and the seventh bit 6: 0x01 + 0x02 + 0x04 + 0x40 = 0x47. The
    // fifth alone gives 0x10.
    EXPECT_EQ(ostrel::runtime_flags(), 0x47u);
    ostrel::set_runtime_flags(false, false, false, false, true, false, false);
    EXPECT_EQ(ostrel::runtime_flags(), 0x10u);
}

// One event kind, and whether its message survives a drain that finds the target queue full.
struct KeepCase {
    ostrel::EventKind kind;
    bool kept;
};

class KeepIfFull : public MessageQueues, public ::testing::WithParamInterface<KeepCase> {};

// The game program's flags: timer, SP, SI and DP kept; AI, VI and PI lost when the queue is full.
TEST_P(KeepIfFull, FullQueueKeepsOrDropsByKind) {
    const KeepCase c = GetParam();
    ostrel::set_runtime_flags(true, true, true, false, false, false, true);
    on_game_thread([&] {
        ostrel::osCreateMesgQueue(ram, q, slots, 1);
        ASSERT_EQ(ostrel::osSendMesg(ram, q, 0x100, OS_MESG_NOBLOCK), 0);
        // Adding the kind to 0x200 tells this message apart from the 0x100 that fills the only
        // slot.
        ostrel::enqueue_external_message(q, 0x200 + static_cast<std::uint32_t>(c.kind), false, c.kind);
        ostrel::drain_external_messages(ram);
        EXPECT_EQ(ostrel::testing::external_queue_size(), c.kept ? 1u : 0u);
        // Receiving drains first, so a kept message takes the freed slot at once.
        ASSERT_EQ(ostrel::osRecvMesg(ram, q, out, OS_MESG_NOBLOCK), 0);
        EXPECT_EQ(tarvo::rdram_read_u32(ram, out), 0x100u);
        // The slot is free now, so a kept message must be delivered by this point, while a dropped
        // one must not reappear.
        ostrel::drain_external_messages(ram);
        if (c.kept)
            EXPECT_EQ(receive_all(), (std::vector<std::uint32_t>{0x200 + static_cast<std::uint32_t>(c.kind)}));
        else
            EXPECT_TRUE(receive_all().empty());
    });
}

// The generator names each case after its kind's number, since test names must be unique and may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    GameFlags, KeepIfFull,
    ::testing::Values(KeepCase{ostrel::EventKind::Timer, true}, KeepCase{ostrel::EventKind::SP, true},
                      KeepCase{ostrel::EventKind::SI, true}, KeepCase{ostrel::EventKind::AI, false},
                      KeepCase{ostrel::EventKind::VI, false}, KeepCase{ostrel::EventKind::PI, false},
                      KeepCase{ostrel::EventKind::DP, true}),
    [](const auto& info) { return "kind" + std::to_string(static_cast<int>(info.param.kind)); });

TEST_F(MessageQueues, KeptMessageIsTriedOncePerDrainInOrder) {
    ostrel::set_runtime_flags(true, true, true, true, true, true, true);
    on_game_thread([&] {
        ostrel::osCreateMesgQueue(ram, q, slots, 1);
        ASSERT_EQ(ostrel::osSendMesg(ram, q, 1, OS_MESG_NOBLOCK), 0);
        ostrel::enqueue_external_message(q, 2, false, ostrel::EventKind::SP);
        ostrel::enqueue_external_message(q, 3, false, ostrel::EventKind::SP);
        // Both messages find the queue full and go back to wait. The drain must try each one only
        // once, or it would never return while nobody receives.
        ostrel::drain_external_messages(ram);
        EXPECT_EQ(ostrel::testing::external_queue_size(), 2u);
        std::vector<std::uint32_t> got;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(ostrel::osRecvMesg(ram, q, out, OS_MESG_NOBLOCK), 0);
            got.push_back(tarvo::rdram_read_u32(ram, out));
        }
        // With a single slot, 2 can enter only after 1 is taken, and 3 only after 2, so this also
        // shows that keeping messages does not reorder them.
        EXPECT_EQ(got, (std::vector<std::uint32_t>{1, 2, 3}));
    });
}

TEST_F(MessageQueues, WaitDeliversOneMessageAndTargetZeroOnlyWakes) {
    on_game_thread([&] {
        ostrel::osCreateMesgQueue(ram, q, slots, 2);
        ostrel::enqueue_external_message(0, 0, false, ostrel::EventKind::SP);
        ostrel::enqueue_external_message(q, 5, false, ostrel::EventKind::SP);
        ostrel::wait_external_message(ram);
        // The first wait used up the message for queue 0 and returned. A count of 1 here would
        // mean that it had gone on to deliver the 5 as well.
        EXPECT_EQ(field(ostrel::mesg_field::valid_count), 0u);
        ostrel::wait_external_message(ram);
        EXPECT_EQ(field(ostrel::mesg_field::valid_count), 1u);
    });
}

TEST_F(MessageQueues, EventRegistrationsByEventNumber) {
    // Numbers 4, 5, 6 and 9 select the SP, SI, AI and DP registrations. Each gets its own queue
    // and message, so a mix-up between them would show.
    ostrel::osSetEventMesg(ram, 4, 0x80001000u, 11);
    ostrel::osSetEventMesg(ram, 5, 0x80002000u, 22);
    ostrel::osSetEventMesg(ram, 6, 0x80003000u, 33);
    ostrel::osSetEventMesg(ram, 9, 0x80004000u, 44);
    ostrel::osSetEventMesg(ram, 7, 0x80005000u, 55);  // ignored
    EXPECT_EQ(ostrel::sp_event_registration().queue, 0x80001000u);
    EXPECT_EQ(ostrel::sp_event_registration().message, 11u);
    EXPECT_EQ(ostrel::si_event_registration().message, 22u);
    EXPECT_EQ(ostrel::ai_event_registration().message, 33u);
    EXPECT_EQ(ostrel::dp_event_registration().queue, 0x80004000u);
    EXPECT_EQ(ostrel::dp_event_registration().message, 44u);
}

}  // namespace
