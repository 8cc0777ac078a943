// The boot run on the console OS layer's real threads, on a synthetic cartridge image:
// the Game Start Thread enters func_80000400, the idle, reset and main threads come up, the
// main thread reaches the game's main function. Entry points not built yet and the callees
// in sections 1 and 2 are recording stand-ins.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "boot_cartridge.hpp"
#include "ostrel/messages.hpp"
#include "ostrel/threads.hpp"
#include "tarvo/kit.hpp"
#include "tarvo/kit_testing.hpp"
#include "tarvo/overlays.hpp"
#include "tarvoed/funcs.hpp"
#include "tarvoed/tables.hpp"

namespace {

using namespace tarvo::kit;
using namespace tarvo::kit::testing;

struct ThreadState {
    std::int32_t id, priority;
};

class BootRun : public ::testing::Test {
protected:
    ConsoleRam ram;
    boot_cartridge::Image cart = boot_cartridge::build();
    Doubles doubles;
    std::mutex mutex;
    std::vector<std::uint32_t> modes, blacks;
    std::promise<void> main_reached, reset_done;
    std::atomic<bool> reset_signalled{false};
    // State seen by the game's main function.
    std::uint32_t main_sp = 0, main_thread = 0;
    ThreadState idle{}, reset{}, game{};

    void SetUp() override {
        tarvo::overlays::reset_for_tests();
        tarvoed::register_code_tables();
        tarvo::overlays::prepare_sections();
        tarvo::overlays::load_overlay_section(0x1000, 0x80000400, 0x100000);
        ostrel::set_entry_runner(nullptr);
        // What the runtime does before the boot: the boot segment and the boot values.
        tarvo::rdram_copy_in(ram, boot_cartridge::kBootVram, cart.bytes.data() + boot_cartridge::kBootRom, boot_cartridge::kBootSize);
        store_u32(ram, 0x80000300u, 1);
        store_u32(ram, 0x80000308u, 0xB0000000u);
        store_u32(ram, 0x80000318u, 0x00800000u);

        TARVO_REPLACE(doubles, osPiStartDma_tarvo, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t s = reg_u32(c, sp), cart_at = reg_u32(c, a3), dst = load_u32(r, s + 0x10), n = load_u32(r, s + 0x14);
            ASSERT_LE(static_cast<std::size_t>(cart_at) + n, cart.bytes.size());
            tarvo::rdram_copy_in(r, dst, cart.bytes.data() + cart_at, n);
            ostrel::osSendMesg(r, load_u32(r, s + 0x18), 0, ostrel::OS_MESG_NOBLOCK);
            set_ret(c, 0);
        });
        TARVO_REPLACE(doubles, osAiSetFrequency_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret(c, 22050); });
        TARVO_REPLACE(doubles, osCreatePiManager_tarvo);
        TARVO_REPLACE(doubles, osViSetEvent_tarvo);
        TARVO_REPLACE(doubles, osViSetMode_tarvo, [this](std::uint8_t*, cpu_context* c) {
            std::lock_guard lock(mutex);
            modes.push_back(reg_u32(c, a0));
        });
        TARVO_REPLACE(doubles, osViBlack_tarvo, [this](std::uint8_t*, cpu_context* c) {
            std::lock_guard lock(mutex);
            blacks.push_back(reg_u32(c, a0));
            if (!modes.empty() && modes.back() == 0x8001A4E0u && !reset_signalled.exchange(true)) reset_done.set_value();
        });
        TARVO_REPLACE(doubles, osPfsInitPak_tarvo, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        TARVO_REPLACE(doubles, func_800F4214);
        TARVO_REPLACE(doubles, func_800F2E4C);
        TARVO_REPLACE(doubles, func_80026E60, [this](std::uint8_t* r, cpu_context* c) {
            main_sp = reg_u32(c, sp);
            main_thread = ostrel::current_thread();
            auto state = [r](std::uint32_t rec) {
                return ThreadState{load_s32(r, rec + ostrel::thread_field::id), load_s32(r, rec + ostrel::thread_field::priority)};
            };
            idle = state(0x80026530u);
            reset = state(0x80026BB8u);
            game = state(0x80026200u);
            main_reached.set_value();
        });
    }
    void TearDown() override {
        ostrel::testing::end_all_console_threads();
        ostrel::testing::reset_messages();
        ostrel::set_entry_runner(nullptr);
    }
};

TEST_F(BootRun, BootsToTheGamesMainAndAnswersThePreReset) {
    cpu_context boot = make_context(0x80801000u);
    std::thread start([&] {
        ostrel::mark_game_thread();
        func_80000400(ram, &boot);
    });
    start.join();
    EXPECT_EQ(reg_u32(&boot, sp), 0x80021940u);
    ASSERT_EQ(main_reached.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(main_thread, 0x80026200u);
    EXPECT_LT(main_sp, 0x80026010u);
    EXPECT_GT(main_sp, 0x80026010u - 0x400);
    EXPECT_EQ(idle.id, 1);
    EXPECT_EQ(idle.priority, 0);
    EXPECT_EQ(reset.id, 14);
    EXPECT_EQ(reset.priority, 14);
    EXPECT_EQ(game.id, 3);
    EXPECT_EQ(game.priority, 8);
    EXPECT_EQ(load_u32(ram, 0x80022008u), 0x80026D80u);
    EXPECT_EQ(load_u32(ram, 0x80026D80u), 0x27BDFFE8u);  // section 1
    EXPECT_EQ(load_u32(ram, 0x800F2900u), 0x3C018010u);  // section 2
    EXPECT_EQ(load_u32(ram, 0x8001A3A0u), 7u);           // memory map: block count
    EXPECT_EQ(load_u32(ram, 0x80021A68u), 0x807BEE80u);  // and heap base
    EXPECT_EQ(load_u32(ram, 0x80026018u), 0x8001A4E0u);  // boot mode of TV type 1
    EXPECT_EQ(load_u32(ram, 0x8001A150u), 22050u);
    // The directories and tables: (127, 6) came compressed, (128, 9) plain, both from level -1.
    const std::uint32_t words = load_u32(ram, 0x80021F70u), halves = load_u32(ram, 0x80021F84u);
    ASSERT_NE(words, 0u);
    ASSERT_NE(halves, 0u);
    EXPECT_EQ(load_u32(ram, words), 0x50515253u);
    EXPECT_EQ(load_u32(ram, words + 12), 0x5C5D5E5Fu);
    EXPECT_EQ(load_u16(ram, halves + 4), 0x7475u);
    EXPECT_EQ(load_u32(ram, 0x8001A190u), 0u);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(modes, std::vector<std::uint32_t>{0x8001B180u});
    }
    // Other messages on the reset queue are consumed; 555 makes the reset thread set the boot
    // video mode and blank the screen.
    ostrel::enqueue_external_message(0x8001D208u, 7, false, ostrel::EventKind::SI);
    ostrel::enqueue_external_message(0x8001D208u, 555, false, ostrel::EventKind::SI);
    ASSERT_EQ(reset_done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    std::lock_guard lock(mutex);
    EXPECT_EQ(modes, (std::vector<std::uint32_t>{0x8001B180u, 0x8001A4E0u}));
    EXPECT_EQ(blacks.back(), 1u);
    EXPECT_EQ(load_s32(ram, 0x8001D208u + ostrel::mesg_field::valid_count), 0);
}

}  // namespace
