/*
 * Checks how devices become numbered players. A pass opened by start_player_assignment fills a
 * pending table; confirm_player_assignment makes it the current one and sets up profiles, while
 * stop_player_assignment ends the pass and leaves the current table as it was. The first tests
 * call these functions directly. The later ones feed SDL events from virtual controllers through
 * handle_assignment_event and count the calls to the UI hooks. The tables are global, so each test
 * begins with a reset.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ostrel/timers.hpp"
#include "tarvoinput/controller_identity.hpp"
#include "tarvoinput/devices.hpp"
#include "tarvoinput/hooks.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoinput/rumble.hpp"
#include "tarvoinput/testing.hpp"
#include "test_options.hpp"
#include "virtual_pad.hpp"

namespace tarvoinput {
namespace {

class PlayerAssignments : public ::testing::Test {
protected:
    void SetUp() override { testing::reset_input_state(); }
};

// The flag passed to the queries selects the table: true for pending, false for current. Device
// types read 0 for a controller, 1 for the keyboard and 2 for none.
TEST_F(PlayerAssignments, PendingTableBecomesCurrentOnlyOnConfirm) {
    EXPECT_EQ(get_num_players(), 4);
    set_single_player_mode(true);
    EXPECT_EQ(get_num_players(), 1);
    set_single_player_mode(false);

    start_player_assignment();
    EXPECT_TRUE(is_assignment_incomplete());
    EXPECT_TRUE(is_player_waiting_assignment(0));
    assign_keyboard_to_next_player();
    EXPECT_TRUE(is_keyboard_assigned());
    EXPECT_TRUE(all_pending_players_assigned());
    // The keyboard is only in the pending table so far, so the current one still counts as
    // unassigned.
    EXPECT_FALSE(all_players_assigned());
    EXPECT_EQ(get_player_device_type(0, true), 1);
    EXPECT_EQ(get_player_device_type(0, false), 2);
    confirm_player_assignment();
    EXPECT_FALSE(is_assigning_players());
    EXPECT_EQ(get_num_assigned_players(), 1u);
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Keyboard), find_input_profile("keyboard_mp_player_0"));

    // A new pass clears the pending table, not the current one.
    start_player_assignment();
    EXPECT_FALSE(is_player_assigned(0, true));
    EXPECT_TRUE(is_player_assigned(0, false));
    EXPECT_EQ(get_player_device_type(0, false), 1);
    stop_player_assignment();
    EXPECT_EQ(get_num_assigned_players(), 1u);
}

// These queries answer an index outside the table with a neutral value, whereas the profile index
// functions throw for one.
TEST_F(PlayerAssignments, OutOfRangePlayers) {
    EXPECT_FALSE(is_player_assigned(128, false));
    EXPECT_EQ(get_player_device_type(500, true), 2);
    EXPECT_EQ(time_since_player_input(128), 0u);
    EXPECT_EQ(get_player_assignment(-1, false).controller, nullptr);
}

TEST_F(PlayerAssignments, PendingTableHoldsAtMost128) {
    start_player_assignment();
    // A direct call adds an entry even if the keyboard already has one, unlike a key event, which
    // refreshes it. The last two of the 130 calls find the table full and are dropped.
    for (int i = 0; i < 130; ++i) assign_keyboard_to_next_player();
    EXPECT_TRUE(is_player_assigned(127, true));
    EXPECT_FALSE(is_player_assigned(128, true));
    confirm_player_assignment();
    EXPECT_EQ(get_num_assigned_players(), 128u);
}

TEST_F(PlayerAssignments, TimesComeFromTheRuntimeClock) {
    start_player_assignment();
    assign_keyboard_to_next_player();
    EXPECT_LT(time_since_player_input(0), 1'000'000'000u);
    // The shift is in nanoseconds, so this is two seconds. Real time passes as well, which is why
    // the checks use bounds and not exact values.
    ostrel::console_clock().shift(2'000'000'000);
    EXPECT_GE(time_since_player_input(0), 2'000'000'000u);
    // The clock is shared by the whole process, so the shift has to be undone for later tests.
    ostrel::console_clock().shift(-2'000'000'000);
    EXPECT_EQ(time_since_player_input(1), 0u);  // not in the pending table
}

// Global so that the hook lambdas can count without capturing anything; the fixture zeroes both
// before each test.
int g_modal_closes = 0;
int g_page_updates = 0;

SDL_Event key_down(SDL_Scancode sc) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    return e;
}

SDL_Event pad_button(SDL_JoystickID which, Uint8 button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    // SDL identifies the controller in button events by its joystick instance id, not by its
    // device index.
    e.cbutton.which = which;
    e.cbutton.button = button;
    return e;
}

// An event that assigns no device, used to see what the next event after a pass triggers by
// itself.
SDL_Event mouse_motion() {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    return e;
}

// Assignment passes driven by events from registered virtual controllers.
class AssignmentEvents : public PlayerAssignments {
protected:
    void SetUp() override {
        // The reset comes first, because it would undo hooks and controllers set up before it.
        PlayerAssignments::SetUp();
        g_modal_closes = 0;
        g_page_updates = 0;
        InputHooks h = testpad::settings_hooks();
        h.close_assign_players_modal = [] { ++g_modal_closes; };
        h.update_controls_page = [] { ++g_page_updates; };
        set_input_hooks(h);
        // Different product numbers give the pads different identities, so a profile stored for
        // one is not found for another.
        for (Uint16 product = 1; product <= 4; ++product) {
            pads_.push_back(std::make_unique<testpad::VirtualPad>(product));
            register_controller(pads_.back()->open());
        }
    }
    void TearDown() override { testing::reset_input_state(); }

    SDL_JoystickID id(size_t pad) const { return pads_[pad]->instance_id(); }
    // Opening a pad again yields the handle it was registered with, so tests can compare it with
    // the one in the table.
    SDL_GameController* handle(size_t pad) const { return pads_[pad]->open(); }

    testpad::SdlSession sdl_;
    std::vector<std::unique_ptr<testpad::VirtualPad>> pads_;
};

// Moves the runtime clock forward in steps and back again at the end of the test.
class ClockShift {
public:
    void advance(int64_t ns) {
        ostrel::console_clock().shift(ns);
        total_ += ns;
    }
    // Undoing the sum in the destructor restores the clock even when a test returns early.
    ~ClockShift() { ostrel::console_clock().shift(-total_); }

private:
    int64_t total_ = 0;
};

// The pad is pressed at 0 s, the keyboard at 1 s and the pad again at 2 s. The pad keeps index 0
// because a repeated press only updates its time.
TEST_F(AssignmentEvents, DevicesAreNumberedInTheOrderOfTheirFirstPress) {
    handle_assignment_event(pad_button(id(0), SDL_CONTROLLER_BUTTON_A));  // no pass yet
    EXPECT_FALSE(is_player_assigned(0, true));

    ClockShift clock;
    start_player_assignment();
    EXPECT_TRUE(is_player_waiting_assignment(0));
    handle_assignment_event(pad_button(id(0), SDL_CONTROLLER_BUTTON_A));
    clock.advance(1'000'000'000);
    handle_assignment_event(key_down(SDL_SCANCODE_X));
    clock.advance(1'000'000'000);
    handle_assignment_event(pad_button(id(0), SDL_CONTROLLER_BUTTON_B));  // only refreshes player 1
    handle_assignment_event(pad_button(id(0) + 1000, SDL_CONTROLLER_BUTTON_A));  // not registered

    EXPECT_EQ(get_player_device_type(0, true), 0);
    EXPECT_EQ(get_player_assignment(0, true).controller, handle(0));
    EXPECT_EQ(get_player_device_type(1, true), 1);
    EXPECT_FALSE(is_player_assigned(2, true));
    EXPECT_TRUE(is_player_waiting_assignment(2));
    // The controller was pressed last, a second after the keyboard.
    EXPECT_LT(time_since_player_input(0), 500'000'000u);
    EXPECT_GE(time_since_player_input(1), 1'000'000'000u);

    // A second key refreshes the keyboard's entry instead of adding one.
    clock.advance(500'000'000);
    // Without the refresh the keyboard's age would be at least 1.5 seconds by now.
    handle_assignment_event(key_down(SDL_SCANCODE_Y));
    EXPECT_LT(time_since_player_input(1), 500'000'000u);
    EXPECT_FALSE(is_player_assigned(2, true));
    EXPECT_EQ(g_modal_closes, 0);
}

TEST_F(AssignmentEvents, ArrowsAssignNothingAndEscapeAbandonsThePass) {
    start_player_assignment();
    for (SDL_Scancode sc : {SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT, SDL_SCANCODE_DOWN, SDL_SCANCODE_UP})
        handle_assignment_event(key_down(sc));
    EXPECT_FALSE(is_player_assigned(0, true));
    handle_assignment_event(pad_button(id(1), SDL_CONTROLLER_BUTTON_A));
    // Escape ends the pass without confirming it and without leaving the mark that makes the
    // following event close the modal.
    handle_assignment_event(key_down(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(is_assigning_players());
    EXPECT_TRUE(is_player_assigned(0, true));   // the pending table stays
    EXPECT_EQ(get_num_assigned_players(), 0u);  // and is not made current
    handle_assignment_event(mouse_motion());
    EXPECT_EQ(g_modal_closes, 0);  // Escape does not close the modal through the ended mark
    handle_assignment_event(key_down(SDL_SCANCODE_X));
    EXPECT_FALSE(is_player_assigned(1, true));
}

TEST_F(AssignmentEvents, TheEventAfterAnEndedPassOnlyClosesTheModal) {
    start_player_assignment();
    handle_assignment_event(key_down(SDL_SCANCODE_X));
    confirm_player_assignment();
    start_player_assignment();  // "Reassign" before any other event came
    // The confirmation left an ended mark, and starting a new pass does not remove it. This first
    // key uses it up, and only the second one assigns the keyboard.
    handle_assignment_event(key_down(SDL_SCANCODE_X));
    EXPECT_EQ(g_modal_closes, 1);
    EXPECT_EQ(g_page_updates, 1);
    EXPECT_FALSE(is_player_assigned(0, true));  // the key was not used for assignment
    handle_assignment_event(key_down(SDL_SCANCODE_X));
    EXPECT_TRUE(is_player_assigned(0, true));

    stop_player_assignment();  // "Keep players"
    EXPECT_EQ(get_num_assigned_players(), 1u);
    // Stopping leaves the mark too. The first motion closes the modal and clears it, so the second
    // one does nothing and the total is 2, not 3.
    handle_assignment_event(mouse_motion());
    handle_assignment_event(mouse_motion());
    EXPECT_EQ(g_modal_closes, 2);
}

TEST_F(AssignmentEvents, APassKeepsTakingDevicesUntilConfirmed) {
    const int known = add_input_profile("known", "Known", InputDevice::Controller, true);
    set_controller_profile(make_controller_identity(handle(2)), known);
    // The index is stored without a check that profile 77 exists, which makes it easy to see
    // whether the confirmation overwrites it.
    set_player_profile_index(1, 77, InputDevice::Controller);

    start_player_assignment();
    // The presses come from pad 2, pad 1, the keyboard, pad 0 and pad 3, which become players 0 to
    // 4 in that order.
    handle_assignment_event(pad_button(id(2), SDL_CONTROLLER_BUTTON_X));
    EXPECT_TRUE(all_pending_players_assigned());  // one device is enough to confirm
    handle_assignment_event(pad_button(id(1), SDL_CONTROLLER_BUTTON_X));
    handle_assignment_event(key_down(SDL_SCANCODE_SPACE));
    handle_assignment_event(pad_button(id(0), SDL_CONTROLLER_BUTTON_X));
    handle_assignment_event(pad_button(id(3), SDL_CONTROLLER_BUTTON_X));
    EXPECT_TRUE(is_player_assigned(4, true));
    confirm_player_assignment();

    EXPECT_EQ(get_num_assigned_players(), 5u);  // a fifth player stays in the table
    EXPECT_EQ(get_num_players(), 4);
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), known);
    EXPECT_EQ(get_player_profile_index(1, InputDevice::Controller), 77);  // no profile known: unchanged
    EXPECT_EQ(get_player_profile_index(2, InputDevice::Keyboard), find_input_profile("keyboard_mp_player_2"));
    // The key counts players from 0 and the displayed name from 1, so index 2 is shown as Player
    // 3.
    EXPECT_EQ(get_input_profile_name(get_player_profile_index(2, InputDevice::Keyboard)), "Keyboard (Player 3)");
    EXPECT_EQ(get_player_device_type(4, false), 0);
}

// Device reads and rumble on other threads read the current table under the controller lock
// while the UI thread confirms passes (assignment lock, then controller lock) and the main thread
// feeds assignment events (controller lock, then assignment lock, never both).
TEST_F(AssignmentEvents, ConfirmingWhileOtherThreadsReadIsSafe) {
    testpad::general_options()["rumble_strength"] = 50;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop.load()) {
            poll_input();
            (void)get_controller_button(0, SDL_CONTROLLER_BUTTON_A);
            // The table may change between two reads, but whichever version is seen, the value
            // must stay between 0 and 1. Violations are counted here and checked after the threads
            // have ended.
            const float v = get_controller_axis(1, -1);
            if (v < 0.0f || v > 1.0f) ++bad;
        }
    });
    std::thread retrace([&] {
        set_rumble(0, true);
        while (!stop.load()) update_rumble();
    });
    for (int i = 0; i < 300; ++i) {
        start_player_assignment();
        handle_assignment_event(pad_button(id(static_cast<size_t>(i) % 4), SDL_CONTROLLER_BUTTON_A));
        handle_assignment_event(key_down(SDL_SCANCODE_X));
        confirm_player_assignment();
        // Uses up the ended mark. Otherwise the next round's pad press would only close the modal,
        // and that pass would be confirmed with the keyboard alone.
        handle_assignment_event(mouse_motion());
    }
    // Both loops run until this is set, so it has to come before the joins.
    stop = true;
    reader.join();
    retrace.join();
    EXPECT_EQ(bad.load(), 0);
    // A confirmation replaces the table and does not append to it, so 300 rounds still leave one
    // pad and one keyboard.
    EXPECT_EQ(get_num_assigned_players(), 2u);
}

}  // namespace
}  // namespace tarvoinput
