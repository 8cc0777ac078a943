/*
 * Checks the table of input profiles: adding and finding profiles, reading, writing and resetting
 * their bindings, and linking them to players. Profiles are named by the index that
 * add_input_profile returns, and a binding is reached by profile, game input and slot 0 or 1.
 * Binding capture is tested as a sequence of start, then finish or cancel, then clearing the ended
 * flag. The last test adds profiles while other threads use the table. All of it works on global
 * state, which the fixture resets before each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "tarvoinput/default_bindings.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoinput/testing.hpp"

namespace tarvoinput {
namespace {

constexpr InputField key(int32_t sc) {
    return {InputType::Keyboard, sc};
}
constexpr InputField button(int32_t b) {
    return {InputType::ControllerDigital, b};
}

class Profiles : public ::testing::Test {
protected:
    void SetUp() override { testing::reset_input_state(); }
};

TEST_F(Profiles, AddingAnExistingKeyKeepsTheOldProfile) {
    const int a = add_input_profile("pad", "Pad", InputDevice::Controller, true);
    const int b = add_input_profile("kb", "Keys", InputDevice::Keyboard, true);
    // The key alone decides identity. The call returns the old index and ignores the new name,
    // device and custom flag.
    EXPECT_EQ(add_input_profile("pad", "Renamed", InputDevice::Keyboard, false), a);
    EXPECT_EQ(get_input_profile_name(a), "Pad");
    EXPECT_EQ(get_input_profile(a).device, InputDevice::Controller);
    EXPECT_EQ(find_input_profile("kb"), b);
    EXPECT_EQ(find_input_profile("nothing"), -1);
    EXPECT_EQ(get_custom_profiles(InputDevice::Controller), std::vector<int>{a});
    EXPECT_EQ(get_custom_profiles(InputDevice::Keyboard), std::vector<int>{b});
    EXPECT_TRUE(get_custom_profiles(InputDevice::None).empty());
    // The repeated key added no third entry.
    EXPECT_EQ(get_num_input_profiles(), 2);
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        // A new profile starts with both slots of each input empty; defaults arrive only through a
        // reset.
        EXPECT_EQ(get_input_binding(a, static_cast<GameInput>(i), 0), InputField{});
        EXPECT_EQ(get_input_binding(a, static_cast<GameInput>(i), 1), InputField{});
    }
}

TEST_F(Profiles, BindingSlotsAndRanges) {
    const int p = add_input_profile("p", "P", InputDevice::Keyboard, false);
    set_input_binding(p, GameInput::A, 1, key(44));
    // A slot other than 0 or 1 is tolerated: a write is dropped and a read gives an empty binding.
    // A bad input or profile index throws instead.
    set_input_binding(p, GameInput::A, 2, key(45));  // ignored
    EXPECT_EQ(get_input_binding(p, GameInput::A, 1), key(44));
    EXPECT_EQ(get_input_binding(p, GameInput::A, 2), InputField{});
    EXPECT_EQ(get_input_binding(p, GameInput::A, -1), InputField{});
    EXPECT_THROW(get_input_binding(p, GameInput::COUNT, 0), std::out_of_range);
    EXPECT_THROW(set_input_binding(p, GameInput::COUNT, 0, key(4)), std::out_of_range);
    EXPECT_THROW(clear_input_binding(p, GameInput::COUNT), std::out_of_range);
    EXPECT_THROW(reset_input_binding(p, InputDevice::Keyboard, GameInput::COUNT), std::out_of_range);
    // Only profile 0 exists here, so 7 is past the end and -1, the result of a failed find, is
    // rejected too.
    EXPECT_THROW(get_input_binding(7, GameInput::A, 0), std::out_of_range);
    EXPECT_THROW(get_input_binding(-1, GameInput::A, 0), std::out_of_range);
    clear_input_binding(p, GameInput::A);
    EXPECT_EQ(get_input_binding(p, GameInput::A, 1), InputField{});
}

TEST_F(Profiles, ResetUsesAtMostTwoDefaults) {
    // The defaults are shared between tests as well: the next test expects A on key 44 again,
    // which holds within one process only if the reset in SetUp restores them.
    set_default_keyboard_mapping(GameInput::A, {key(4)});
    set_default_keyboard_mapping(GameInput::B, {key(5), key(6), key(7)});
    set_default_keyboard_mapping(GameInput::Z, {});
    const int p = add_input_profile("p", "P", InputDevice::Keyboard, false);
    set_input_binding(p, GameInput::A, 1, key(99));
    set_input_binding(p, GameInput::Z, 0, key(99));
    // One default fills slot 0 and the other slot is emptied, so the old key 99 does not survive.
    reset_input_binding(p, InputDevice::Keyboard, GameInput::A);
    EXPECT_EQ(get_input_binding(p, GameInput::A, 0), key(4));
    EXPECT_EQ(get_input_binding(p, GameInput::A, 1), InputField{});
    // B has three defaults, and only the first two fit its slots. Z has none, so its old binding
    // is removed.
    reset_profile_bindings(p, InputDevice::Keyboard);
    EXPECT_EQ(get_input_binding(p, GameInput::B, 0), key(5));
    EXPECT_EQ(get_input_binding(p, GameInput::B, 1), key(6));
    EXPECT_EQ(get_input_binding(p, GameInput::Z, 0), InputField{});
    EXPECT_TRUE(are_default_mappings_used());
}

// The outcome depends on whose profile it is. One that belongs to an assigned player is emptied,
// while the single-player one gets the defaults, such as key 44 for A.
TEST_F(Profiles, ResetOfAnAssignedPlayersKeyboardProfileEmptiesIt) {
    const int sp = add_input_profile("keyboard_sp", "Keyboard (SP)", InputDevice::Keyboard, false);
    start_player_assignment();
    assign_keyboard_to_next_player();
    confirm_player_assignment();
    const int mine = get_player_profile_index(0, InputDevice::Keyboard);
    EXPECT_EQ(mine, find_input_profile("keyboard_mp_player_0"));
    set_input_binding(mine, GameInput::A, 0, key(4));
    reset_profile_bindings(mine, InputDevice::Keyboard);
    EXPECT_EQ(get_profile_bindings(mine), ProfileBindings{});
    reset_profile_bindings(sp, InputDevice::Keyboard);
    EXPECT_EQ(get_input_binding(sp, GameInput::A, 0), key(44));
}

TEST_F(Profiles, PlayerKeyboardProfiles) {
    // Finding does not create anything, so it gives -1 until get_or_create_mp_keyboard_profile has
    // run for that player. Repeating that call returns the same profile.
    EXPECT_EQ(find_player_keyboard_profile(2), -1);
    const int p = get_or_create_mp_keyboard_profile(2);
    EXPECT_EQ(get_or_create_mp_keyboard_profile(2), p);
    EXPECT_EQ(find_player_keyboard_profile(2), p);
    const InputProfile prof = get_input_profile(p);
    EXPECT_EQ(prof.key, "keyboard_mp_player_2");
    EXPECT_EQ(prof.name, "Keyboard (Player 3)");
    EXPECT_EQ(prof.device, InputDevice::Keyboard);
    EXPECT_FALSE(prof.custom);
    EXPECT_EQ(prof.bindings, ProfileBindings{});
    EXPECT_FALSE(can_player_switch_device(2));
}

// Valid players are 0 to 127, and an untouched entry reads 0. The table stores plain numbers: 3
// and 4 are accepted although no profiles exist.
TEST_F(Profiles, PlayerProfileTable) {
    EXPECT_EQ(get_player_profile_index(5, InputDevice::Controller), 0);
    set_player_profile_index(5, 3, InputDevice::Controller);
    set_player_profile_index(5, 4, InputDevice::Keyboard);
    // There is no column for this device, so the write is ignored and the read gives -1.
    set_player_profile_index(5, 9, InputDevice::None);
    EXPECT_EQ(get_player_profile_index(5, InputDevice::Controller), 3);
    EXPECT_EQ(get_player_profile_index(5, InputDevice::Keyboard), 4);
    EXPECT_EQ(get_player_profile_index(5, InputDevice::None), -1);
    EXPECT_THROW(get_player_profile_index(128, InputDevice::Controller), std::out_of_range);
    EXPECT_THROW(set_player_profile_index(-1, 0, InputDevice::Controller), std::out_of_range);
}

// A capture remembers player, input, slot and device when it starts. Finishing it looks up that
// player's profile for the device and stores the binding there.
TEST_F(Profiles, CaptureStoresIntoThePlayersProfileAndRaisesEndedFlag) {
    const int kb = add_input_profile("k", "K", InputDevice::Keyboard, false);
    const int pad = add_input_profile("c", "C", InputDevice::Controller, false);
    set_player_profile_index(1, kb, InputDevice::Keyboard);
    set_player_profile_index(1, pad, InputDevice::Controller);
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(get_scanning_input(), GameInput::COUNT);
    EXPECT_EQ(get_scanning_device(), InputDevice::None);

    start_scanning_input(1, GameInput::C_UP, 1, InputDevice::Keyboard);
    EXPECT_TRUE(is_scanning_input());
    EXPECT_EQ(get_scanning_input(), GameInput::C_UP);
    EXPECT_FALSE(scanned_controller_matches(0));  // a keyboard capture
    finish_scanning_input(key(23));
    EXPECT_EQ(get_input_binding(kb, GameInput::C_UP, 1), key(23));
    // The same player's controller profile stays untouched, because the capture was started for
    // the keyboard.
    EXPECT_EQ(get_input_binding(pad, GameInput::C_UP, 1), InputField{});
    EXPECT_FALSE(is_scanning_input());
    EXPECT_EQ(get_scanning_input(), GameInput::COUNT);
    // The flag stays up until it is cleared explicitly, so code that polls later can still notice
    // the end.
    EXPECT_TRUE(did_scanning_just_end());
    clear_scanning_just_ended();
    EXPECT_FALSE(did_scanning_just_end());

    start_scanning_input(1, GameInput::A, 0, InputDevice::Controller);
    // Cancelling raises the same flag as finishing, so the flag alone does not tell whether a
    // binding was stored.
    cancel_scanning_input();
    EXPECT_TRUE(did_scanning_just_end());
    EXPECT_EQ(get_input_binding(pad, GameInput::A, 0), InputField{});
    finish_scanning_input(button(0));  // no capture runs: nothing stored
    EXPECT_EQ(get_input_binding(pad, GameInput::A, 0), InputField{});
}

TEST_F(Profiles, ControllerCaptureMatchesAnyControllerInSinglePlayerMode) {
    start_scanning_input(0, GameInput::A, 0, InputDevice::Controller);
    // Player 0 has no controller in the table, so there is nothing to match against.
    EXPECT_FALSE(scanned_controller_matches(3));  // multiplayer, nobody assigned
    // The mode is changed while the capture is running and applies at once, so it is looked up at
    // each call and not when the capture starts.
    set_single_player_mode(true);
    EXPECT_TRUE(scanned_controller_matches(3));
}

// Profiles are added on one thread while another reads and edits bindings: the table is locked
// and never moves a profile, so every read sees a whole binding.
TEST_F(Profiles, AddingProfilesWhileOtherThreadsReadIsSafe) {
    const int p = add_input_profile("first", "First", InputDevice::Keyboard, false);
    // Set before the threads start. Otherwise the reader could see the empty binding and count it
    // as bad.
    set_input_binding(p, GameInput::A, 0, key(44));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const InputField b = get_input_binding(p, GameInput::A, 0);
            // The writer only ever stores these two values, so anything else would be a
            // half-written binding.
            if (!(b == key(44) || b == key(45))) ++bad;
            (void)get_input_profile_name(p);
        }
    });
    std::thread writer([&] {
        for (int i = 0; i < 2000 && !stop.load(); ++i) set_input_binding(p, GameInput::A, 0, i % 2 ? key(44) : key(45));
    });
    // The number makes each key unique; a repeated key would return the old profile and leave the
    // table unchanged.
    for (int i = 0; i < 2000; ++i) add_input_profile("extra" + std::to_string(i), "Extra", InputDevice::Controller, true);
    // The writer ends by itself after its 2000 rounds, while the reader needs the flag, which is
    // therefore set before its join.
    writer.join();
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    // The 2000 added here plus the first one. The first is a keyboard profile and not custom, so
    // the custom controller list holds 2000.
    EXPECT_EQ(get_num_input_profiles(), 2001);
    EXPECT_EQ(get_custom_profiles(InputDevice::Controller).size(), 2000u);
}

}  // namespace
}  // namespace tarvoinput
