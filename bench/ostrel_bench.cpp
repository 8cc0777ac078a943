// Ping-pong between two console threads through message queues: the cost of one hand-off
// (send, switch to the other host thread, receive).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <semaphore.h>

#include <semaphore>
#include <stdexcept>
#include <thread>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "ostrel/messages.hpp"
#include "ostrel/threads.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/rdram.hpp"

namespace {

constexpr std::uint32_t thread_a = 0x80100000u, thread_b = 0x80100200u;
constexpr std::uint32_t entry_a = 0x80200000u, entry_b = 0x80200010u;
constexpr std::uint32_t queue_a = 0x80300000u, queue_b = 0x80300100u;
constexpr std::uint32_t slots_a = 0x80300040u, slots_b = 0x80300140u;
constexpr int round_trips = 20000;  // two hand-offs each

// These two semaphores also order the plain variables below: g_stop is written before g_go is
// signalled and read after the wait, and g_elapsed_s goes the other way through g_done.
moodycamel::LightweightSemaphore g_go, g_done;
bool g_stop = false;
double g_elapsed_s = 0;

// B (higher priority) waits on queue B and answers on queue A; A sends and waits for the answer.
void run_entry(std::uint8_t* rdram, std::uint32_t entry, std::uint32_t, std::uint32_t) {
    // One runner serves both threads and tells them apart by entry address. B's loop has no exit;
    // the benchmark ends that thread during teardown.
    if (entry == entry_b) {
        for (;;) {
            ostrel::osRecvMesg(rdram, queue_b, 0, ostrel::OS_MESG_BLOCK);
            ostrel::osSendMesg(rdram, queue_a, 1, ostrel::OS_MESG_BLOCK);
        }
    }
    ostrel::osStartThread(rdram, thread_b);  // runs at once and waits on queue B
    for (;;) {
        g_go.wait();
        if (g_stop) break;
        // The clock is read inside the console thread, so waking it through g_go and reporting
        // through g_done stay out of the measured time.
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < round_trips; ++i) {
            // Only one message is under way at a time, so one slot per queue is enough.
            ostrel::osSendMesg(rdram, queue_b, 1, ostrel::OS_MESG_BLOCK);
            ostrel::osRecvMesg(rdram, queue_a, 0, ostrel::OS_MESG_BLOCK);
        }
        g_elapsed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        g_done.signal();
    }
    // Tells the benchmark that A has left its loop. A then idles instead of returning, until the
    // console threads are ended.
    g_done.signal();
    ostrel::idle_thread_loop(rdram);
}

void BM_ConsoleThreadHandOff(benchmark::State& state) {
    auto* rdram = static_cast<std::uint8_t*>(tarvo::platform::reserve_address_space(tarvo::rdram_reserved_size));
    if (rdram == nullptr || !tarvo::platform::commit_memory(rdram, tarvo::rdram_committed_size))
        throw std::runtime_error("could not reserve the console RAM image");
    // The runner and both queues must be in place before thread A starts, since A starts B and B
    // receives from its queue immediately.
    ostrel::set_entry_runner(&run_entry);
    ostrel::osCreateMesgQueue(rdram, queue_a, slots_a, 1);
    ostrel::osCreateMesgQueue(rdram, queue_b, slots_b, 1);
    ostrel::osCreateThread(rdram, thread_a, 1, entry_a, 0, 0x80280000u, 10);
    ostrel::osCreateThread(rdram, thread_b, 2, entry_b, 0, 0x80290000u, 20);
    // The library may call this function several times, and the previous call left the flag true;
    // without the reset A would stop at its first go.
    g_stop = false;
    ostrel::osStartThread(rdram, thread_a);

    double total_s = 0;
    for (auto _ : state) {
        g_go.signal();
        g_done.wait();
        state.SetIterationTime(g_elapsed_s);
        total_s += g_elapsed_s;
    }
    const double handoffs = 2.0 * round_trips * static_cast<double>(state.iterations());
    // Total time over hand-offs: 10 iterations make 400000 hand-offs, so 0.8 s in all gives 2 us
    // each.
    state.counters["us_per_handoff"] = benchmark::Counter(total_s * 1e6 / handoffs);
    state.SetLabel("one iteration = " + std::to_string(2 * round_trips) + " hand-offs");

    // Teardown order matters: A is released from g_go and answers, then the console threads are
    // ended, and only then is the RAM they use given back.
    g_stop = true;
    g_go.signal();
    g_done.wait();
    ostrel::testing::end_all_console_threads();
    ostrel::set_entry_runner(nullptr);
    tarvo::platform::release_address_space(rdram, tarvo::rdram_reserved_size);
}
BENCHMARK(BM_ConsoleThreadHandOff)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// References: the same ping-pong between two plain host threads over a pair of semaphores.
template <class Sem>
void ping_pong(benchmark::State& state, Sem& to_b, Sem& to_a, void (*post)(Sem&), void (*wait)(Sem&)) {
    // A plain bool suffices: it is written before the post on to_b and read after the matching
    // wait, and the semaphore orders the two.
    bool stop = false;
    std::thread b([&] {
        for (;;) {
            wait(to_b);
            if (stop) return;
            post(to_a);
        }
    });
    double total_s = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < round_trips; ++i) {
            post(to_b);
            wait(to_a);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        total_s += s;
    }
    stop = true;
    // B is blocked on to_b, so it needs one more post to see stop. Joining here keeps B from
    // outliving the locals and semaphores it refers to.
    post(to_b);
    b.join();
    const double handoffs = 2.0 * round_trips * static_cast<double>(state.iterations());
    state.counters["us_per_handoff"] = benchmark::Counter(total_s * 1e6 / handoffs);
}

void BM_ReferencePosixSemaphore(benchmark::State& state) {
    sem_t to_b, to_a;
    // Both counts start at zero, so each side blocks until the other has posted.
    sem_init(&to_b, 0, 0);
    sem_init(&to_a, 0, 0);
    ping_pong<sem_t>(state, to_b, to_a, [](sem_t& s) { sem_post(&s); },
                     [](sem_t& s) {
                         // sem_wait can return early when a signal interrupts it; repeating the
                         // wait keeps that from passing as a hand-off.
                         while (sem_wait(&s) != 0) {
                         }
                     });
    sem_destroy(&to_b);
    sem_destroy(&to_a);
}
BENCHMARK(BM_ReferencePosixSemaphore)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ReferenceBinarySemaphore(benchmark::State& state) {
    // A binary semaphore may hold at most one pending release. The strict alternation in ping_pong
    // respects that, as each side waits before the other posts again.
    std::binary_semaphore to_b{0}, to_a{0};
    ping_pong<std::binary_semaphore>(state, to_b, to_a, [](std::binary_semaphore& s) { s.release(); },
                                     [](std::binary_semaphore& s) { s.acquire(); });
}
BENCHMARK(BM_ReferenceBinarySemaphore)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
