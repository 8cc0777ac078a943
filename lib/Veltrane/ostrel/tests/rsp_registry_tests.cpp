/*
 * Checks the two RSP lookup tables against known entries and a slow computation, then runs tasks
 * with a fake microcode. The fixture builds a task in console memory and installs a lookup that
 * knows only type 2; running the task fills DMEM, finds the microcode and judges its exit reason.
 * Lookup, callbacks and DMEM are shared by the process, so the tests put back the lookup and
 * callbacks they set.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tarvo/kit_testing.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/rsp_registry.hpp"

namespace {

struct TableCase {
    int index;
    std::uint16_t reciprocal;
    std::uint16_t inverse_sqrt;
};

TEST(RspTables, ListedEntries) {
    ostrel::rsp_init();
    EXPECT_EQ(tarvo::rsp::reciprocal_table[0], 0xFFFF);
    EXPECT_EQ(tarvo::rsp::reciprocal_table[1], 0xFF00);
    EXPECT_EQ(tarvo::rsp::reciprocal_table[2], 0xFE01);
    EXPECT_EQ(tarvo::rsp::reciprocal_table[511], 0x0040);
    EXPECT_EQ(tarvo::rsp::inverse_sqrt_table[0], 0x6A09);
    EXPECT_EQ(tarvo::rsp::inverse_sqrt_table[1], 0xFFFF);
    EXPECT_EQ(tarvo::rsp::inverse_sqrt_table[511], 0x6A64);
}

// The inverse square root entry by the defining loop, for a cross-check of the fast form.
std::uint16_t inverse_sqrt_by_loop(std::uint32_t i) {
    // Through the loop c stays a * (b + 2), so t is a * (b + 2)^2, and the loop stops once that
    // reaches 2^44. For i = 1, a is 256 and the stop comes at 262144; b ends at 262143, half of it
    // is 0x1FFFF, and the low 16 bits give 0xFFFF.
    const std::uint64_t a = (i | 0x200u) >> (i & 1u);
    std::uint64_t b = 0x1FFFF, c = a * 0x20001, t;
    do {
        t = (b + 2) * c;
        b += 1;
        c += a;
    } while (t < (1ull << 44));
    return static_cast<std::uint16_t>(b / 2);
}

TEST(RspTables, InverseSqrtMatchesTheDefiningLoopEverywhere) {
    ostrel::rsp_init();
    // The odd step alternates even and odd indices, which take different shifts, and ends on 511
    // (7 * 73). Entry 510 is added as the even index with the largest a, 1022.
    for (std::uint32_t i = 0; i < 512; i += 7) EXPECT_EQ(tarvo::rsp::inverse_sqrt_table[i], inverse_sqrt_by_loop(i)) << i;
    EXPECT_EQ(tarvo::rsp::inverse_sqrt_table[510], inverse_sqrt_by_loop(510));
}

std::uint32_t g_seen_ucode = 0;
// 1 is the exit reason that counts as success; SetUp restores it because a test may change it.
std::uint32_t g_exit_reason = 1;
std::uint32_t fake_ucode(std::uint8_t*, std::uint32_t ucode) {
    g_seen_ucode = ucode;
    return g_exit_reason;
}
// Returns null for types other than 2, which is how a test reaches the case without microcode.
tarvo::RspUcodeFunc audio_only(const tarvo::OSTask* task) { return task->type == 2 ? &fake_ucode : nullptr; }

class RspTasks : public ::testing::Test {
protected:
    void SetUp() override {
        tarvo::set_rsp_microcode_lookup(&audio_only);
        g_exit_reason = 1;
        std::vector<std::uint32_t> words(16);
        // Different filler in each word, so the comparison of the 64-byte header also notices
        // misplaced words.
        for (std::uint32_t i = 0; i < 16; ++i) words[i] = 0xA000 + i;
        words[0] = 2;
        words[4] = 0x80001234u;  // microcode
        words[6] = 0x00123457u;  // microcode data: read from 0x00123450
        ram.put_words(task_addr, words);
        std::vector<std::uint8_t> data(0xF88);
        // Neighbouring bytes differ, so a wrong start shows: reading from 0x00123457 without
        // clearing its low three bits would give 50 as the first byte instead of 1.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
        ram.put_bytes(0x80123450u, data);
    }
    void TearDown() override { tarvo::set_rsp_microcode_lookup(nullptr); }
    // Points into console memory rather than at a copy, so a test can change the task by writing
    // to task_addr.
    const tarvo::OSTask* task() { return reinterpret_cast<const tarvo::OSTask*>(ram.rdram() + tarvo::rdram_offset(task_addr)); }
    static constexpr std::uint32_t task_addr = 0x80050000u;
    tarvo::kit::testing::ConsoleRam ram;
};

TEST_F(RspTasks, FillsDmemAndRunsTheMicrocode) {
    ASSERT_TRUE(ostrel::rsp_run_task(ram, task()));
    EXPECT_EQ(g_seen_ucode, 0x80001234u);
    // The header fills the last 64 bytes of the 4 KB DMEM, from 0xFC0 to 0xFFF.
    EXPECT_EQ(std::memcmp(tarvo::rsp::dmem + 0xFC0, task(), 64), 0);
    // DMEM bytes in console order: byte a at index a XOR 3.
    for (std::uint32_t a : {0u, 1u, 2u, 3u, 0x100u, 0xF7Fu})
        EXPECT_EQ(tarvo::rsp::dmem[a ^ 3u], static_cast<std::uint8_t>(a * 7 + 1)) << a;
}

TEST_F(RspTasks, UnexpectedExitIsReported) {
    g_exit_reason = 3;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ostrel::rsp_run_task(ram, task()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "RSP ucode 2 exited unexpectedly. exit_reason: 3\n");
}

TEST_F(RspTasks, NoMicrocodeForTheTask) {
    // Overwrites the type word, so the lookup finds nothing and the message names type 5.
    tarvo::rdram_write_u32(ram, task_addr, 5);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ostrel::rsp_run_task(ram, task()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "No registered RSP ucode for 5 (returned `nullptr`)\n");
}

TEST(RspCallbacks, SlotsAreCalledWhenSet) {
    ostrel::set_rsp_callbacks({});
    ostrel::call_rsp_init_callback();  // nothing set: nothing happens
    EXPECT_FALSE(ostrel::run_rsp_task_callback(nullptr, nullptr));
    // Static, so the callback can count without a capture.
    static int inits = 0;
    ostrel::set_rsp_callbacks({[] { ++inits; }, [](std::uint8_t*, const tarvo::OSTask*) { return true; }});
    ostrel::call_rsp_init_callback();
    EXPECT_EQ(inits, 1);
    EXPECT_TRUE(ostrel::run_rsp_task_callback(nullptr, nullptr));
    ostrel::set_rsp_callbacks({});
    EXPECT_FALSE(ostrel::take_dp_event_skip());
    // The skip works once: the first take returns true and clears it, so one request cannot
    // suppress two events.
    ostrel::set_dp_event_skip();
    EXPECT_TRUE(ostrel::take_dp_event_skip());
    EXPECT_FALSE(ostrel::take_dp_event_skip());
}

}  // namespace
