#include <gtest/gtest.h>

#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoinput/testing.hpp"

namespace tarvoinput {
namespace {

class PlayerAssignments : public ::testing::Test {
protected:
    void SetUp() override { testing::reset_input_state(); }
};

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

TEST_F(PlayerAssignments, OutOfRangePlayers) {
    EXPECT_FALSE(is_player_assigned(128, false));
    EXPECT_EQ(get_player_device_type(500, true), 2);
    EXPECT_EQ(time_since_player_input(128), 0u);
    EXPECT_EQ(get_player_assignment(-1, false).controller, nullptr);
}

TEST_F(PlayerAssignments, PendingTableHoldsAtMost128) {
    start_player_assignment();
    for (int i = 0; i < 130; ++i) assign_keyboard_to_next_player();
    EXPECT_TRUE(is_player_assigned(127, true));
    EXPECT_FALSE(is_player_assigned(128, true));
    confirm_player_assignment();
    EXPECT_EQ(get_num_assigned_players(), 128u);
}

}  // namespace
}  // namespace tarvoinput
