/*
 * Checks the thread layer from the bottom up. The first tests work on priority queues of thread
 * records that lie in console RAM, with no host thread involved. The scheduling tests then run
 * console threads on host threads, and since these hand control to one another, the order of lines
 * in the fixture's log shows who ran when. Thread 0 is started from the test body and creates the
 * others; the test waits for finished() before it compares the log. The last groups cover
 * tear-down, translated entries found through the function lookup, and the ways the process ends
 * when nothing can run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "console_fixture.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/threads.hpp"
#include "tarvo/kit.hpp"
#include "tarvo/overlays.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/runtime_state.hpp"

using namespace ostrel_test;
using ostrel::OS_MESG_BLOCK;
using ostrel::OS_MESG_NOBLOCK;

extern "C" {
// Called by the translated-style functions near the end, which pass their arguments in registers.
void osCreateThread_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osStartThread_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osDestroyThread_tarvo(std::uint8_t*, tarvo::cpu_context*);
void osRecvMesg_tarvo(std::uint8_t*, tarvo::cpu_context*);
}

namespace {

// A death test's statement waits here for the thread under test to end the process, however
// long a busy machine takes; should it never, CTest's timeout fails the test.
[[noreturn]] void wait_for_the_process_to_end() {
    // pause() returns after a signal handler has run, hence the loop.
    for (;;) ::pause();
}

// Each queue record has its message slots 0x100 bytes further on, so the two do not overlap.
constexpr std::uint32_t q_a = 0x80310000u;
constexpr std::uint32_t q_a_slots = 0x80310100u;
constexpr std::uint32_t q_b = 0x80311000u;
constexpr std::uint32_t q_b_slots = 0x80311100u;

// ---------------------------------------------------------------------------------------
// Thread queues on records in console RAM, without any host thread.

struct QueueRam : ::testing::Test {
    // Nothing here writes the head word or the link fields, so the tests rely on fresh RAM reading
    // as zero, which is an empty queue.
    tarvo::kit::testing::ConsoleRam ram;
    static constexpr std::uint32_t head = 0x80010000u;
    // Records are 0x200 bytes apart, so rec(1) is 0x80020200; order() divides by the same step to
    // get the index back.
    static std::uint32_t rec(int i) { return 0x80020000u + 0x200u * static_cast<std::uint32_t>(i); }
    void make(int i, std::int32_t priority) {
        tarvo::rdram_write_u32(ram, rec(i) + ostrel::thread_field::priority, static_cast<std::uint32_t>(priority));
        tarvo::rdram_write_u32(ram, rec(i) + ostrel::thread_field::id, static_cast<std::uint32_t>(i));
    }
    // Follows the next links from the head until it meets 0. It has no guard against a cycle, so
    // it must not be called on a damaged queue.
    std::vector<int> order() {
        std::vector<int> out;
        for (std::uint32_t t = tarvo::rdram_read_u32(ram, head); t != 0;
             t = tarvo::rdram_read_u32(ram, t + ostrel::thread_field::next))
            out.push_back(static_cast<int>((t - 0x80020000u) / 0x200u));
        return out;
    }
};

struct InsertCase {
    const char* name;
    std::vector<std::int32_t> priorities;  // thread i gets priorities[i], inserted in order
    std::vector<int> expected;             // queue order from the head
};

class QueueInsertOrder : public QueueRam, public ::testing::WithParamInterface<InsertCase> {};

// A new thread goes before others of the same priority. In the "middle" case {9, 1, 5}, threads 0
// and 1 give the order 0, 1, and thread 2 with priority 5 then fits between them: 0, 2, 1. In
// "negative_signed" an unsigned comparison would put -1 at the head, in front of 0.
TEST_P(QueueInsertOrder, KeepsPriorityOrderLaterFirstAmongEquals) {
    const InsertCase& c = GetParam();
    for (std::size_t i = 0; i < c.priorities.size(); ++i) {
        make(static_cast<int>(i), c.priorities[i]);
        ostrel::thread_queue_insert(ram, head, rec(static_cast<int>(i)));
    }
    EXPECT_EQ(order(), c.expected);
    // Each queued record also holds the address of the queue it is in.
    for (std::size_t i = 0; i < c.priorities.size(); ++i)
        EXPECT_EQ(tarvo::rdram_read_u32(ram, rec(static_cast<int>(i)) + ostrel::thread_field::queue), head);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueueInsertOrder,
    ::testing::Values(InsertCase{"ascending", {1, 2, 3}, {2, 1, 0}}, InsertCase{"descending", {3, 2, 1}, {0, 1, 2}},
                      InsertCase{"equal", {5, 5, 5}, {2, 1, 0}}, InsertCase{"middle", {9, 1, 5}, {0, 2, 1}},
                      InsertCase{"equal_behind_higher", {9, 5, 5}, {0, 2, 1}},
                      InsertCase{"negative_signed", {-1, 0, -5}, {1, 0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// Priorities 10, 9 and 8 queue the threads as 0, 1, 2. Taking out the middle one must join its
// neighbours and clear its own link, so a second removal finds nothing and returns false. A head
// address of 0 also counts as not found, and popping an empty queue gives 0.
TEST_F(QueueRam, PopClearsQueueFieldAndRemoveUnlinks) {
    for (int i = 0; i < 3; ++i) {
        make(i, 10 - i);
        ostrel::thread_queue_insert(ram, head, rec(i));
    }
    EXPECT_EQ(ostrel::thread_queue_peek(ram, head), rec(0));
    EXPECT_TRUE(ostrel::thread_queue_remove(ram, head, rec(1)));
    EXPECT_EQ(tarvo::rdram_read_u32(ram, rec(1) + ostrel::thread_field::next), 0u);
    EXPECT_FALSE(ostrel::thread_queue_remove(ram, head, rec(1)));
    EXPECT_FALSE(ostrel::thread_queue_remove(ram, 0, rec(0)));
    EXPECT_EQ(order(), (std::vector<int>{0, 2}));
    EXPECT_EQ(ostrel::thread_queue_pop(ram, head), rec(0));
    EXPECT_EQ(tarvo::rdram_read_u32(ram, rec(0) + ostrel::thread_field::queue), 0u);
    EXPECT_EQ(ostrel::thread_queue_pop(ram, head), rec(2));
    EXPECT_TRUE(ostrel::thread_queue_empty(ram, head));
    EXPECT_EQ(ostrel::thread_queue_pop(ram, head), 0u);
}

TEST_F(QueueRam, InsertingTwiceWarnsOnceAndLeavesQueue) {
    make(0, 1);
    make(1, 2);
    ostrel::thread_queue_insert(ram, head, rec(0));
    ostrel::thread_queue_insert(ram, head, rec(1));
    ::testing::internal::CaptureStderr();
    // Both repeats leave the queue as it was, but only the first prints, although they concern
    // different threads: the warning is not kept per thread.
    ostrel::thread_queue_insert(ram, head, rec(0));
    ostrel::thread_queue_insert(ram, head, rec(1));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ostrel: thread 0 was put in a queue it was in already\n");
    EXPECT_EQ(order(), (std::vector<int>{1, 0}));
}

// Equal priorities put the new record before rec(0), so its place would be known at the first
// record. The expected exception therefore needs the insertion to follow the links further, far
// enough to notice that they never end.
TEST_F(QueueRam, CorruptQueueIsReportedInsteadOfHanging) {
    make(0, 1);
    make(1, 1);
    tarvo::rdram_write_u32(ram, head, rec(0));
    tarvo::rdram_write_u32(ram, rec(0) + ostrel::thread_field::next, rec(0));  // a cycle
    EXPECT_THROW(ostrel::thread_queue_insert(ram, head, rec(1)), std::runtime_error);
}

TEST(ThreadNaming, DefaultNameAndCallback) {
    tarvo::kit::testing::ConsoleRam ram;
    tarvo::rdram_write_u32(ram, 0x80001000u + ostrel::thread_field::id, 7);
    tarvo::rdram_write_u32(ram, 0x80001000u + ostrel::thread_field::priority, 20);
    EXPECT_EQ(ostrel::get_game_thread_name(ram, 0x80001000u), "Game Thread 7");
    // The callback gets a host pointer to the record and reads its words directly: the priority is
    // at byte 4 (words[1]) and the id at byte 0x14 (words[5]).
    ostrel::set_thread_name_callback([](const std::uint8_t* record) {
        const auto* words = reinterpret_cast<const std::int32_t*>(record);
        return "[Game] " + std::to_string(words[0x14 / 4]) + " (priority " + std::to_string(words[1]) + ")";
    });
    EXPECT_EQ(ostrel::get_game_thread_name(ram, 0x80001000u), "[Game] 7 (priority 20)");
    // The callback is held outside the test and would otherwise name threads in later tests too.
    ostrel::set_thread_name_callback(nullptr);
}

TEST(NativeThreadPriority, AcceptsZeroToFourOnly) {
    for (int p = 0; p <= 4; ++p) EXPECT_NO_THROW(ostrel::set_native_thread_priority(p));
    for (int p : {-1, 5, 100}) {
        // The exception is caught by hand because its text is checked as well as its type;
        // reaching the next statement after the call is itself a failure.
        try {
            ostrel::set_native_thread_priority(p);
            ADD_FAILURE() << "priority " << p << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Invalid thread priority!");
        }
    }
}

// ---------------------------------------------------------------------------------------
// Scheduling on host threads.

using Scheduling = ConsoleThreads;

// Starting a thread of equal priority does not interrupt the starter, so T0 gets through its whole
// loop. Each start puts the newcomer before its equals, which leaves the run queue as 3, 2, 1 when
// T0 parks.
TEST_F(Scheduling, EqualPrioritiesRunLastQueuedFirstWithoutPreemption) {
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        for (int i = 1; i <= 3; ++i) {
            create(r, i, 10 + i, 10, [this, i](std::uint8_t* r2, std::uint32_t) {
                log("T" + std::to_string(i));
                // The number given to park is the count of log lines the whole test expects, here
                // four.
                park(r2, 4);
            });
            ostrel::osStartThread(r, record(i));
        }
        log("T0");
        park(r, 4);
    });
    ostrel::osStartThread(ram, record(0));
    // Asserted rather than expected, since a log read before the threads are done would be
    // incomplete.
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{"T0", "T3", "T2", "T1"}));
}

// A low thread (priority 5) makes a waiting thread of priority `p` runnable through one
// rescheduling point; the woken thread runs first only when its priority is strictly higher.
enum class Point { Start, SetPriority, Send, Jam, ReceiveDrains, Yield };

// One way of making a thread runnable, together with the priority it has at that moment. The
// thread doing it has priority 5, so preempts is true just for the rows with 6.
struct PreemptCase {
    const char* name;
    Point point;
    std::int32_t priority;
    bool preempts;
};

class Preemption : public ConsoleThreads, public ::testing::WithParamInterface<PreemptCase> {};

// The low thread logs "L" right after the call under test and the woken thread logs "H" when it
// gets to run. "H" comes first only if the switch happened inside that call; otherwise the woken
// thread has to wait until the low one parks.
TEST_P(Preemption, OnlyStrictlyHigherPriorityTakesOver) {
    const PreemptCase c = GetParam();
    ostrel::osCreateMesgQueue(ram, q_a, q_a_slots, 4);
    ostrel::osCreateMesgQueue(ram, q_b, q_b_slots, 4);
    create(ram, 0, 1, 5, [this, c](std::uint8_t* r, std::uint32_t) {
        auto woken = [this](std::uint8_t* r2, std::uint32_t) {
            log("H");
            park(r2, 2);
        };
        switch (c.point) {
            case Point::Start:
                create(r, 1, 2, c.priority, woken);
                ostrel::osStartThread(r, record(1));
                break;
            case Point::SetPriority:
                // Priority 1 keeps the start itself from switching threads, so only the later
                // change of priority can.
                create(r, 1, 2, 1, woken);
                ostrel::osStartThread(r, record(1));
                ostrel::osSetThreadPri(r, record(1), c.priority);
                break;
            default: {
                // The woken thread first runs at a high priority and waits on queue A.
                create(r, 1, 2, 30, [this, c](std::uint8_t* r2, std::uint32_t) {
                    // Lowers itself to the priority of the case while it is still running, then
                    // blocks. The low thread thus resumes with a waiter of exactly that priority
                    // on queue A.
                    ostrel::osSetThreadPri(r2, 0, c.priority);
                    ostrel::osRecvMesg(r2, q_a, 0, OS_MESG_BLOCK);
                    log("H");
                    park(r2, 2);
                });
                ostrel::osStartThread(r, record(1));
                if (c.point == Point::Send) ostrel::osSendMesg(r, q_a, 1, OS_MESG_NOBLOCK);
                if (c.point == Point::Jam) ostrel::osJamMesg(r, q_a, 1, OS_MESG_NOBLOCK);
                if (c.point == Point::ReceiveDrains) {
                    // Queue B gets its message before the external one is enqueued, so the receive
                    // is the first scheduling call that can deliver to queue A. That receive has a
                    // message of its own waiting and does not block, so a switch can come only
                    // from the delivery.
                    ostrel::osSendMesg(r, q_b, 9, OS_MESG_NOBLOCK);
                    ostrel::enqueue_external_message(q_a, 1, false, ostrel::EventKind::SP);
                    EXPECT_EQ(ostrel::osRecvMesg(r, q_b, 0, OS_MESG_NOBLOCK), 0);
                }
                if (c.point == Point::Yield) {
                    // Enqueueing alone switches nothing; the message reaches queue A, and wakes
                    // its waiter, within the yield.
                    ostrel::enqueue_external_message(q_a, 1, false, ostrel::EventKind::SP);
                    ostrel::yield_self(r);
                }
            }
        }
        log("L");
        park(r, 2);
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), c.preempts ? (std::vector<std::string>{"H", "L"}) : (std::vector<std::string>{"L", "H"}));
}

INSTANTIATE_TEST_SUITE_P(
    Points, Preemption,
    ::testing::Values(PreemptCase{"start_higher", Point::Start, 6, true},
                      PreemptCase{"start_equal", Point::Start, 5, false},
                      PreemptCase{"start_lower", Point::Start, 4, false},
                      PreemptCase{"setpri_higher", Point::SetPriority, 6, true},
                      PreemptCase{"setpri_equal", Point::SetPriority, 5, false},
                      PreemptCase{"send_higher", Point::Send, 6, true},
                      PreemptCase{"send_equal", Point::Send, 5, false},
                      PreemptCase{"jam_higher", Point::Jam, 6, true},
                      PreemptCase{"jam_equal", Point::Jam, 5, false},
                      PreemptCase{"receive_drain_higher", Point::ReceiveDrains, 6, true},
                      PreemptCase{"receive_drain_equal", Point::ReceiveDrains, 5, false},
                      PreemptCase{"yield_higher", Point::Yield, 6, true},
                      PreemptCase{"yield_equal", Point::Yield, 5, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The queue has one slot and the sender outranks the receiver. The second blocking send waits, the
// receiver takes message 1, and that wakes the sender before the receiver can log. So "S2"
// precedes "R1", even though the send could only finish because of that receive.
TEST_F(Scheduling, BlockingSendToFullQueueWaitsForReceive) {
    ostrel::osCreateMesgQueue(ram, q_a, q_a_slots, 1);
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        create(r, 1, 2, 5, [this](std::uint8_t* r2, std::uint32_t) {
            const std::uint32_t slot = 0x80320000u;
            ostrel::osRecvMesg(r2, q_a, slot, OS_MESG_BLOCK);
            log("R" + std::to_string(tarvo::rdram_read_u32(r2, slot)));
            ostrel::osRecvMesg(r2, q_a, slot, OS_MESG_BLOCK);
            log("R" + std::to_string(tarvo::rdram_read_u32(r2, slot)));
            park(r2, 4);
        });
        ostrel::osStartThread(r, record(1));
        EXPECT_EQ(ostrel::osSendMesg(r, q_a, 1, OS_MESG_BLOCK), 0);
        log("S1");
        // The slot still holds message 1, because the lower-priority receiver has not run yet.
        EXPECT_EQ(ostrel::osSendMesg(r, q_a, 2, OS_MESG_NOBLOCK), -1);
        EXPECT_EQ(ostrel::osSendMesg(r, q_a, 2, OS_MESG_BLOCK), 0);
        log("S2");
        park(r, 4);
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{"S1", "S2", "R1", "R2"}));
}

TEST_F(Scheduling, BlockingReceiveWaitsAndNonBlockingReturnsAtOnce) {
    ostrel::osCreateMesgQueue(ram, q_a, q_a_slots, 2);
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        // Queue empty, no waiting asked for: the call returns -1 and no other thread runs.
        EXPECT_EQ(ostrel::osRecvMesg(r, q_a, 0, OS_MESG_NOBLOCK), -1);
        create(r, 1, 2, 5, [this](std::uint8_t* r2, std::uint32_t) {
            log("sender");
            ostrel::osSendMesg(r2, q_a, 77, OS_MESG_BLOCK);  // the receiver preempts here
            log("sender after");
            park(r2, 3);
        });
        ostrel::osStartThread(r, record(1));
        const std::uint32_t slot = 0x80320000u;
        EXPECT_EQ(ostrel::osRecvMesg(r, q_a, slot, OS_MESG_BLOCK), 0);
        log("got " + std::to_string(tarvo::rdram_read_u32(r, slot)));
        park(r, 3);
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{"sender", "got 77", "sender after"}));
}

// Thread 0 leaves its entry without parking. The layer must then pass control to the next runnable
// thread, here the one with argument 42, and clear the host context kept in the finished thread's
// record.
TEST_F(Scheduling, ReturningEntryHandsOverToRunQueueHead) {
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        create(r, 1, 2, 5, [this](std::uint8_t* r2, std::uint32_t arg) {
            log("next " + std::to_string(arg));
            park(r2, 2);
        }, 42);
        ostrel::osStartThread(r, record(1));
        log("first");
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{"first", "next 42"}));
    EXPECT_EQ(tarvo::rdram_read_u64(ram, record(0) + ostrel::thread_field::context), 0u);
}

TEST_F(Scheduling, EntryRunsWithStartStackAndArgument) {
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t arg) {
        log("arg " + std::to_string(arg));
        park(r, 1);
    }, 1234);
    // The entry starts 16 bytes below the stack address given at creation. The state field is 0
    // until the start and 1 once the thread has run and parked.
    EXPECT_EQ(tarvo::rdram_read_u32(ram, record(0) + ostrel::thread_field::start_stack), stack(0) - 16);
    EXPECT_EQ(tarvo::rdram_read_u16(ram, record(0) + ostrel::thread_field::state), 0u);
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(tarvo::rdram_read_u16(ram, record(0) + ostrel::thread_field::state), 1u);
    EXPECT_EQ(logged(), (std::vector<std::string>{"arg 1234"}));
}

TEST_F(Scheduling, StartingItselfChangesNothing) {
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        ostrel::osStartThread(r, record(0));
        // A running thread is not in the run queue; had the start put it there, it could be picked
        // a second time.
        EXPECT_TRUE(ostrel::thread_queue_empty(r, ostrel::running_queue));
        log("T");
        park(r, 1);
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{"T"}));
}

// U has the lower priority at first, so its start does not interrupt T. When T drops from 10 to 1,
// U outranks it and runs before osSetThreadPri returns.
TEST_F(Scheduling, LoweringOwnPriorityGivesWay) {
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        create(r, 1, 2, 5, [this](std::uint8_t* r2, std::uint32_t) {
            log("U");
            park(r2, 2);
        });
        ostrel::osStartThread(r, record(1));
        // A record address of 0 stands for the calling thread.
        ostrel::osSetThreadPri(r, 0, 1);
        log("T");
        park(r, 2);
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{"U", "T"}));
}

TEST_F(Scheduling, GettersWithZeroReadTheCaller) {
    create(ram, 0, 17, 12, [this](std::uint8_t* r, std::uint32_t) {
        log(std::to_string(ostrel::osGetThreadId(r, 0)) + "/" + std::to_string(ostrel::osGetThreadPri(r, 0)));
        EXPECT_EQ(ostrel::current_thread(), record(0));
        EXPECT_TRUE(ostrel::is_game_thread());
        park(r, 1);
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{"17/12"}));
    // The test body runs on a host thread that is not a console thread, so it has no current
    // record.
    EXPECT_EQ(ostrel::current_thread(), 0u);
    EXPECT_FALSE(ostrel::is_game_thread());
}

TEST_F(Scheduling, DestroyingWaitingThreadRemovesItFromWaitQueue) {
    ostrel::osCreateMesgQueue(ram, q_a, q_a_slots, 2);
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        create(r, 1, 2, 20, [this](std::uint8_t* r2, std::uint32_t) {
            log("W waits");
            ostrel::osRecvMesg(r2, q_a, 0, OS_MESG_BLOCK);
            log("W ran again");
            park(r2, 99);
        });
        ostrel::osStartThread(r, record(1));
        // Thread 1 outranks its starter, so it is already blocked on the queue when the start
        // returns.
        EXPECT_EQ(tarvo::rdram_read_u32(r, q_a + ostrel::mesg_field::recv_waiters), record(1));
        ostrel::osDestroyThread(r, record(1));
        EXPECT_EQ(tarvo::rdram_read_u32(r, q_a + ostrel::mesg_field::recv_waiters), 0u);
        // With no waiter left the message has to stay in the queue, which the count of 1 confirms.
        // Had the destroyed thread remained linked, this send would have tried to wake it.
        EXPECT_EQ(ostrel::osSendMesg(r, q_a, 5, OS_MESG_NOBLOCK), 0);
        EXPECT_EQ(tarvo::rdram_read_u32(r, q_a + ostrel::mesg_field::valid_count), 1u);
        log("T");
        park(r, 2);
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{"W waits", "T"}));
}

TEST_F(Scheduling, ThreadDestroyedBeforeItRanNeverRuns) {
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        // At priority 20 this thread would run at once if the later start had any effect, so the
        // missing "never" is a clear sign.
        create(r, 1, 2, 20, [this](std::uint8_t* r2, std::uint32_t) { log("never"); });
        ostrel::osDestroyThread(r, record(1));
        ostrel::osStartThread(r, record(1));  // a start of the finished record does not revive it
        log("T");
        park(r, 1);
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{"T"}));
}

// Game code can overwrite the host context a thread record keeps: the layer refuses to follow it.
TEST_F(Scheduling, OverwrittenRecordContextIsRefused) {
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        create(r, 1, 2, 20, [this](std::uint8_t* r2, std::uint32_t) { log("never"); });
        std::uint8_t* field = r + tarvo::rdram_offset(record(1) + ostrel::thread_field::context);
        // The original context is kept so it can be put back before the destroy, which needs it to
        // find the host thread behind the record.
        std::uint8_t saved[8];
        std::memcpy(saved, field, sizeof saved);
        const std::uint64_t bogus = 0x0000123400005678ull;
        std::memcpy(field, &bogus, sizeof bogus);
        try {
            ostrel::osStartThread(r, record(1));
            log("followed");
        } catch (const std::runtime_error& e) {
            log(e.what());
        }
        std::memcpy(field, saved, sizeof saved);
        ostrel::osDestroyThread(r, record(1));
        park(r, 1);
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{
                            "ostrel: thread record 0x80100200 names no console thread (its record was overwritten)"}));
}

TEST_F(Scheduling, DestroyingSelfHandsOverLikeReturning) {
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        create(r, 1, 2, 5, [this](std::uint8_t* r2, std::uint32_t) {
            log("next");
            park(r2, 2);
        });
        ostrel::osStartThread(r, record(1));
        log("self");
        // Does not come back: the calling thread ends here and control goes to thread 1, so "after
        // destroy" must not appear in the log.
        ostrel::osDestroyThread(r, 0);
        log("after destroy");
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{"self", "next"}));
}

// Thread 0 finishes by returning while thread 1 stays parked. The count of live threads must
// therefore fall from 2 to 1 once the cleaner has joined the finished one. That happens in the
// background, so the test polls for up to 60 seconds.
TEST_F(Scheduling, FinishedThreadsAreJoinedByTheCleaner) {
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        create(r, 1, 2, 5, [this](std::uint8_t* r2, std::uint32_t) {
            log("second");
            park(r2, 2);
        });
        ostrel::osStartThread(r, record(1));
        log("first");
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    ostrel::start_thread_cleaner();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ostrel::testing::live_console_threads() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ostrel::testing::live_console_threads(), 1u);
    // The flag goes up before the join and down after it. It is shared by the whole process, and a
    // later test would otherwise start with it set.
    tarvo::exit_flag.store(1);
    ostrel::join_thread_cleaner();
    tarvo::exit_flag.store(0);
}

// Covers three states at tear-down: blocked on a queue, created but never started, and parked.
// Each counts as live, which makes 3. Ending them must not let osRecvMesg or park return normally,
// so neither "woke" nor "after idle" is logged.
TEST_F(Scheduling, EndingConsoleThreadsUnwindsWaitingAndIdleOnes) {
    ostrel::osCreateMesgQueue(ram, q_a, q_a_slots, 1);
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        create(r, 1, 2, 20, [this](std::uint8_t* r2, std::uint32_t) {
            log("waiting");
            ostrel::osRecvMesg(r2, q_a, 0, OS_MESG_BLOCK);
            log("woke");
        });
        create(r, 2, 3, 5, [this](std::uint8_t*, std::uint32_t) { log("never started"); });
        ostrel::osStartThread(r, record(1));
        log("idle");
        park(r, 2);
        log("after idle");
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(ostrel::testing::live_console_threads(), 3u);
    EXPECT_TRUE(ostrel::end_console_threads(std::chrono::seconds(60)));
    EXPECT_EQ(ostrel::testing::live_console_threads(), 0u);
    EXPECT_EQ(logged(), (std::vector<std::string>{"waiting", "idle"}));
}

TEST_F(Scheduling, EndingGivesUpOnAThreadThatNeverReschedules) {
    static std::atomic<bool> spin{true};
    // A static is initialised just once, so a repeated run in the same process needs this reset.
    spin = true;
    create(ram, 0, 1, 10, [this](std::uint8_t* r, std::uint32_t) {
        log("spinning");
        // Reports the test as finished without parking, because the thread goes on to spin outside
        // the scheduler.
        park_signal();
        while (spin.load()) std::this_thread::yield();
        ostrel::idle_thread_loop(r);
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    // Tear-down can only end a thread that enters the scheduler. This one does not, so the wait
    // runs out after 50 ms, the result is false and the thread still counts as live.
    EXPECT_FALSE(ostrel::end_console_threads(std::chrono::milliseconds(50)));
    EXPECT_EQ(ostrel::testing::live_console_threads(), 1u);
    spin = false;  // it reaches the idle loop, where tear-down ends it
}

// A token passed round a ring of threads of mixed priorities: every hand-off orders the plain
// counter's accesses (the thread sanitizer checks that), and no step is lost.
TEST_F(Scheduling, TokenRingOfMixedPrioritiesLosesNoStep) {
    constexpr int ring = 6;
    constexpr int rounds = 300;
    constexpr std::uint32_t ring_queues = 0x80340000u, done_queue = 0x80350000u;
    // Deliberately neither atomic nor locked: only the hand-offs between threads keep its accesses
    // in order.
    static int counter;
    counter = 0;
    auto queue_of = [](int i) { return ring_queues + 0x100u * static_cast<std::uint32_t>(i); };
    for (int i = 0; i < ring; ++i) ostrel::osCreateMesgQueue(ram, queue_of(i), queue_of(i) + 0x40, 1);
    // There is room for one message from each ring thread, so reporting completion does not block.
    ostrel::osCreateMesgQueue(ram, done_queue, done_queue + 0x40, ring);
    // Priority 0 is below what any ring thread has, so this thread gets on only while they are all
    // blocked.
    create(ram, 0, 1, 0, [&](std::uint8_t* r, std::uint32_t) {
        const std::int32_t priorities[ring] = {7, 12, 5, 12, 9, 15};
        for (int i = 1; i <= ring; ++i) {
            create(r, i, 10 + i, priorities[i - 1], [&, i](std::uint8_t* r2, std::uint32_t) {
                const int me = i - 1;
                for (int k = 0; k < rounds; ++k) {
                    ostrel::osRecvMesg(r2, queue_of(me), 0, OS_MESG_BLOCK);
                    ++counter;
                    // Changes priority every 50 rounds, within 5 to 15. Thread 0 of the ring
                    // starts with 5 + 0 % 11 = 5; thread 5 reaches 5 + (5 + 5) % 11 = 15 at round
                    // 250.
                    if (k % 50 == 0) ostrel::osSetThreadPri(r2, 0, 5 + (k / 50 + me) % 11);
                    // With a single token and one slot per queue there is room for each send. In
                    // the last round the final thread leaves the token in queue 0, where nobody
                    // takes it.
                    ostrel::osSendMesg(r2, queue_of((me + 1) % ring), 1, OS_MESG_BLOCK);
                }
                ostrel::osSendMesg(r2, done_queue, static_cast<std::uint32_t>(me), OS_MESG_BLOCK);
                // Waits instead of returning, so the thread stays alive without reporting the test
                // as finished.
                ostrel::osRecvMesg(r2, park_queue, 0, OS_MESG_BLOCK);
            });
            ostrel::osStartThread(r, record(i));
        }
        ostrel::osSendMesg(r, queue_of(0), 1, OS_MESG_BLOCK);
        // Six completion messages mean each thread is through its rounds, so the counter can be
        // read: 6 * 300 = 1800.
        for (int i = 0; i < ring; ++i) ostrel::osRecvMesg(r, done_queue, 0, OS_MESG_BLOCK);
        log("all done " + std::to_string(counter));
        park(r, 1);
    });
    ostrel::osStartThread(ram, record(0));
    ASSERT_TRUE(finished());
    EXPECT_EQ(logged(), (std::vector<std::string>{"all done " + std::to_string(ring * rounds)}));
}

// Translated-style entries, run by the default entry runner through the function lookup.
std::vector<std::string>* g_translated_log = nullptr;
// Translated functions have a fixed signature and cannot capture anything, so the log and this
// signal are globals. The log needs no lock because one console thread runs at a time and the test
// reads it after they have ended.
moodycamel::LightweightSemaphore g_translated_done;

// Logs 1 if sp starts 16 bytes below the stack address given at creation, and the argument that
// arrived in a0. It then blocks on an empty queue with its own stack frame as the place for the
// message.
TARVO_FUNC(test_translated_waiter) {
    using namespace tarvo::kit;
    g_translated_log->push_back("waiter sp " + std::to_string(reg_u32(ctx, sp) == 0x80281000u - 16) + " a0 " +
                                std::to_string(arg_u32(ctx, 0)));
    StackFrame frame(ctx, 0x20);
    set_reg(ctx, a0, q_a);
    set_reg(ctx, a1, frame.addr(0x18));
    set_reg(ctx, a2, 1);
    osRecvMesg_tarvo(rdram, ctx);  // destroyed while waiting: unwinds from here
    g_translated_log->push_back("waiter ran again");
}

TARVO_FUNC(test_translated_main) {
    using namespace tarvo::kit;
    StackFrame frame(ctx, 0x20);
    // Arguments 4 and 5 go to the stack, since a0 to a3 hold just the first four.
    frame.set_arg(rdram, 4, 0x80281000u);  // stack
    frame.set_arg(rdram, 5, 20);           // priority
    // This is record(1) of the fixture, written as a plain address because no fixture is in reach
    // here.
    set_reg(ctx, a0, 0x80100200u);
    set_reg(ctx, a1, 2);
    set_reg(ctx, a2, 0x80200010u);
    set_reg(ctx, a3, 77);
    osCreateThread_tarvo(rdram, ctx);
    set_reg(ctx, a0, 0x80100200u);
    // The waiter's priority of 20 beats this thread's 10, so it runs and blocks before the call
    // returns.
    osStartThread_tarvo(rdram, ctx);
    g_translated_log->push_back("main destroys");
    set_reg(ctx, a0, 0x80100200u);
    osDestroyThread_tarvo(rdram, ctx);
    g_translated_log->push_back("main idles");
    g_translated_done.signal();
    idle_loop(rdram);
}

TEST_F(Scheduling, TranslatedEntriesRunThroughTheLookupAndUnwindWhenDestroyed) {
    std::vector<std::string> log_lines;
    g_translated_log = &log_lines;
    // Without a custom runner, the layer looks up the entry address among the functions registered
    // below. They must be in place before the thread starts.
    ostrel::set_entry_runner(nullptr);
    tarvo::overlays::add_loaded_function(0x80200000u, &test_translated_main);
    tarvo::overlays::add_loaded_function(0x80200010u, &test_translated_waiter);
    ostrel::osCreateMesgQueue(ram, q_a, q_a_slots, 1);
    ostrel::osCreateThread(ram, record(0), 1, 0x80200000u, 0, stack(0), 10);
    ostrel::osStartThread(ram, record(0));
    // The timeout is in microseconds, so this waits up to 60 seconds.
    ASSERT_TRUE(g_translated_done.wait(60'000'000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ostrel::testing::live_console_threads() != 1 && std::chrono::steady_clock::now() < deadline) {
        // Called on each pass of the loop, so it has to tolerate being started more than once.
        ostrel::start_thread_cleaner();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ostrel::testing::live_console_threads(), 1u);  // the destroyed waiter was joined
    tarvo::exit_flag.store(1);
    ostrel::join_thread_cleaner();
    tarvo::exit_flag.store(0);
    // The main thread is still idling inside a translated function. It has to end before the
    // lookup is reset, before the log is compared, and before log_lines goes out of scope.
    ostrel::testing::end_all_console_threads();
    tarvo::overlays::reset_for_tests();
    EXPECT_EQ(log_lines, (std::vector<std::string>{"waiter sp 1 a0 77", "main destroys", "main idles"}));
    g_translated_log = nullptr;
}

using SchedulingDeath = ConsoleThreads;

TEST_F(SchedulingDeath, ReturningWithEmptyRunQueueEndsTheProcess) {
    // Runs the death test in a freshly started copy of the program instead of a plain fork, which
    // would be unreliable in a process that already has other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            create(ram, 0, 1, 10, [](std::uint8_t*, std::uint32_t) {});
            ostrel::osStartThread(ram, record(0));
            wait_for_the_process_to_end();
        },
        "No threads left to run!");
}

// The only thread blocks on an empty queue, so nobody is left who could send to it. The process
// ends on that console thread, while the statement itself must not return, or the death test would
// fail.
TEST_F(SchedulingDeath, BlockingWithNothingElseToRunEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ostrel::osCreateMesgQueue(ram, q_a, q_a_slots, 1);
            create(ram, 0, 1, 10, [](std::uint8_t* r, std::uint32_t) { ostrel::osRecvMesg(r, q_a, 0, OS_MESG_BLOCK); });
            ostrel::osStartThread(ram, record(0));
            wait_for_the_process_to_end();
        },
        "No threads left to run!");
}

}  // namespace
