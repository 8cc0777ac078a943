/*
 * Checks how rumble requests become motor calls, using virtual SDL pads that record each call.
 * Each test plugs in a pad, switches a player's rumble with set_rumble, and steps time by calling
 * update_rumble once per retrace. It then compares the recorded high-motor values with the level
 * kept for that player. The fixture resets the shared input state around each test, and the
 * strength option comes from a table that tests may change.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tarvoinput/devices.hpp"
#include "tarvoinput/hooks.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/rumble.hpp"
#include "tarvoinput/testing.hpp"
#include "test_options.hpp"
#include "virtual_pad.hpp"

namespace tarvoinput {
namespace {

using testpad::VirtualPad;

class Rumble : public ::testing::Test {
protected:
    void SetUp() override {
        testing::reset_input_state();
        testpad::general_options().clear();
        testpad::general_options()["rumble_strength"] = 100;
        set_input_hooks(testpad::settings_hooks());
        set_single_player_mode(true);
    }
    void TearDown() override { testing::reset_input_state(); }

    // Can be called again for the same pad: open() keeps its handle, so the same controller is
    // registered anew.
    void plug(VirtualPad& pad) {
        register_controller(pad.open());
        poll_input();
    }

    // Built before SetUp and destroyed after TearDown, so SDL outlives the pads local to a test
    // body.
    testpad::SdlSession sdl_;
};

TEST_F(Rumble, RampsUpInSixRetracesAndDecaysInTwentySeven) {
    VirtualPad pad;
    plug(pad);
    set_rumble(0, true);
    for (int i = 1; i <= 6; ++i) {
        update_rumble();
        ASSERT_FALSE(pad.rumbles.empty());
        EXPECT_EQ(pad.rumbles.back().low, 0);
        if (i < 6) {
            EXPECT_LT(pad.rumbles.back().high, 65535) << i;
        }
    }
    EXPECT_EQ(pad.rumbles.back().high, 65535);
    EXPECT_EQ(testing::rumble_level(0), 1.0f);

    set_rumble(0, false);
    int retraces = 0;
    // The cap of 100 makes a level that never reaches zero fail the count below instead of hanging
    // the test.
    while (testing::rumble_level(0) > 0.0f && retraces < 100) {
        update_rumble();
        ++retraces;
    }
    EXPECT_EQ(retraces, 27);
    EXPECT_EQ(testing::rumble_level(0), 0.0f);
    EXPECT_EQ(pad.rumbles.back().high, 0);  // the motor is stopped
}

TEST_F(Rumble, StrengthScalesTheTopLevel) {
    struct Case {
        double percent;
        Uint16 top;
    };
    // The percentage is limited to 0..100 and the result cut to a whole number: 25 gives 65535 *
    // 0.25 = 16383.75, so 16383, while 250 gives 65535 and -10 gives 0.
    for (const Case& c : {Case{25, 16383}, Case{0, 0}, Case{250, 65535}, Case{-10, 0}}) {
        testing::reset_input_state();
        testpad::general_options()["rumble_strength"] = c.percent;
        set_input_hooks(testpad::settings_hooks());
        set_single_player_mode(true);
        VirtualPad pad;
        plug(pad);
        set_rumble(0, true);
        // Eight steps outlast the six-step ramp, so the last call holds the top level.
        for (int i = 0; i < 8; ++i) update_rumble();
        // At zero strength, sending no call and sending a zero both pass.
        const Uint16 top = pad.rumbles.empty() ? 0 : pad.rumbles.back().high;
        EXPECT_EQ(top, c.top) << c.percent;
    }
}

TEST_F(Rumble, SinglePlayerDrivesEveryControllerFromPlayerZero) {
    VirtualPad first(1);
    VirtualPad second(2);
    register_controller(first.open());
    plug(second);
    set_rumble(1, true);  // only player 0 counts in single-player mode
    update_rumble();
    EXPECT_EQ(testing::rumble_level(1), 0.0f);
    set_rumble(0, true);
    update_rumble();
    ASSERT_FALSE(first.rumbles.empty());
    ASSERT_FALSE(second.rumbles.empty());
    EXPECT_GT(first.rumbles.back().high, 0);
    EXPECT_EQ(first.rumbles.back().high, second.rumbles.back().high);
}

TEST_F(Rumble, TheKeyboardPlayersLevelReachesNoController) {
    VirtualPad pad;
    plug(pad);
    set_single_player_mode(false);
    EXPECT_TRUE(pad.rumbles.empty());
    update_rumble();  // nobody assigned: nothing served
    start_player_assignment();
    // Assignment order sets the player numbers: the pad becomes player 0 and the keyboard player
    // 1.
    assign_controller_to_next_player(pad.open());
    assign_keyboard_to_next_player();
    confirm_player_assignment();
    set_rumble(1, true);
    for (int i = 0; i < 3; ++i) update_rumble();
    EXPECT_GT(testing::rumble_level(1), 0.0f);
    // Zero calls are allowed here; only a nonzero one would mean player 1's level leaked to the
    // pad.
    for (const testpad::RumbleCall& c : pad.rumbles) EXPECT_EQ(c.high, 0);
    set_rumble(0, true);
    update_rumble();
    EXPECT_GT(pad.rumbles.back().high, 0);
}

TEST_F(Rumble, AControllerThatRefusesGetsOneRequest) {
    VirtualPad pad(0x028E, /*rumble_works=*/false);
    plug(pad);
    set_rumble(0, true);
    for (int i = 0; i < 5; ++i) update_rumble();
    // The pad records a call before returning its error, so the refused request is the one
    // counted.
    EXPECT_EQ(pad.rumbles.size(), 1u);
    EXPECT_TRUE(find_controller_state(pad.instance_id()).rumble_unsupported);
    // Registered again, it is asked again.
    unregister_controller(pad.instance_id());
    // The recorded calls carry over and player 0's rumble is still on, so one new request makes
    // two.
    plug(pad);
    update_rumble();
    EXPECT_EQ(pad.rumbles.size(), 2u);
}

TEST_F(Rumble, NothingWithoutTheSettingAndOutOfRangePlayersIgnored) {
    VirtualPad pad;
    plug(pad);
    // With the table empty the reader returns false, which differs from a stored strength of 0.
    testpad::general_options().clear();
    set_rumble(0, true);
    set_rumble(-1, true);
    set_rumble(128, true);
    update_rumble();
    EXPECT_TRUE(pad.rumbles.empty());
    EXPECT_EQ(testing::rumble_level(0), 0.0f);
}

}  // namespace
}  // namespace tarvoinput
