/*
 * Pins down how a controller's identity numbers become a hash key and a readable profile key, and
 * how known controllers are tied to profile indexes. The plain fixture wipes the library's shared
 * input state before a test. The derived one also attaches a virtual SDL pad, so identity, player
 * assignment, scanning and save with reload run against an open controller handle.
 */
#include <gtest/gtest.h>

#include <xxhash.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "tarvo/testing/temp_folder.hpp"
#include "tarvoinput/controller_identity.hpp"
#include "tarvoinput/controls_file.hpp"
#include "tarvoinput/player_assignment.hpp"
#include "tarvoinput/profiles.hpp"
#include "tarvoinput/testing.hpp"

namespace tarvoinput {
namespace {

// The key is derived from the four numbers and leaves the serial out, so two identities that
// differ only in serial carry equal keys.
ControllerIdentity identity(const char* serial, uint32_t vendor, uint32_t product, uint32_t version, uint32_t crc) {
    return {make_controller_key(vendor, product, version, crc), serial, vendor, product, version, crc};
}

class ControllerIdentities : public ::testing::Test {
protected:
    void SetUp() override { testing::reset_input_state(); }
};

// The bytes are written out by hand, so the expected hash does not depend on the host's byte
// order: 0x045E becomes 5E 04 00 00. Swapping the words must change the key.
TEST_F(ControllerIdentities, KeyIsXxh3OfFourLittleEndianWords) {
    const std::array<unsigned char, 16> bytes = {0x5E, 0x04, 0, 0, 0x8E, 0x02, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(make_controller_key(0x045E, 0x028E, 1, 0), XXH3_64bits(bytes.data(), bytes.size()));
    EXPECT_NE(make_controller_key(1, 2, 3, 4), make_controller_key(4, 3, 2, 1));
}

// The numbers are printed in decimal (0x045E is 1118, 0x028E is 654). An empty serial keeps its
// place, which leaves two underscores in a row.
TEST_F(ControllerIdentities, ProfileKeyText) {
    EXPECT_EQ(make_controller_profile_key(identity("AB12", 1118, 654, 1, 0)),
              "SERIAL_AB12_VID_1118_PID_654_VERSION_1_CRC16_0");
    EXPECT_EQ(make_controller_profile_key(identity("", 1, 2, 3, 4)), "SERIAL__VID_1_PID_2_VERSION_3_CRC16_4");
}

TEST_F(ControllerIdentities, SerialTakesNoPartInTheKey) {
    const ControllerIdentity first = identity("one", 10, 20, 1, 7);
    const ControllerIdentity second = identity("two", 10, 20, 1, 7);
    EXPECT_EQ(find_known_controller(first), -1);
    EXPECT_EQ(set_controller_profile(first, 3), 0);
    // The second serial has the same key, so this updates entry 0 instead of adding one: the
    // profile becomes 5 while the stored serial stays "one".
    EXPECT_EQ(set_controller_profile(second, 5), 0);
    const std::vector<KnownController> known = get_known_controllers();
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0].identity.serial, "one");
    EXPECT_EQ(known[0].profile, 5);
    // Version 2 instead of 1 gives another key, hence a new entry at index 1.
    EXPECT_EQ(set_controller_profile(identity("", 10, 20, 2, 7), 1), 1);
    EXPECT_EQ(find_known_controller(identity("x", 99, 99, 99, 99)), -1);
}

TEST_F(ControllerIdentities, NullHandleGivesEmptyIdentityAndNoProfile) {
    EXPECT_EQ(make_controller_identity(nullptr), ControllerIdentity{});
    EXPECT_EQ(find_controller_profile(nullptr), -1);
}

// A virtual SDL controller stands in for a real one.
class VirtualController : public ControllerIdentities {
protected:
    // A failed ASSERT here skips the test body, but GoogleTest still runs TearDown, which is why
    // the members start as -1 and null.
    void SetUp() override {
        ControllerIdentities::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc desc;
        // Zeroing leaves the optional fields and callbacks of the description unset; SDL would
        // otherwise read indeterminate values.
        std::memset(&desc, 0, sizeof desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = 0x045E;
        desc.product_id = 0x028E;
        desc.name = "Test Pad";
        device_index_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device_index_, 0) << SDL_GetError();
        controller_ = SDL_GameControllerOpen(device_index_);
        ASSERT_NE(controller_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the handle is closed before its device is detached, and the
        // subsystem stops last.
        if (controller_ != nullptr) SDL_GameControllerClose(controller_);
        if (device_index_ >= 0) SDL_JoystickDetachVirtual(device_index_);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    int device_index_ = -1;
    SDL_GameController* controller_ = nullptr;
};

TEST_F(VirtualController, IdentityComesFromTheJoystickGuid) {
    const ControllerIdentity id = make_controller_identity(controller_);
    // SDL decides the version and checksum in the GUID, so they are read back for comparison; only
    // vendor and product are known from the description.
    Uint16 vendor = 0, product = 0, version = 0, crc = 0;
    SDL_GetJoystickGUIDInfo(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(controller_)), &vendor, &product,
                            &version, &crc);
    EXPECT_EQ(id.vendor, 0x045Eu);
    EXPECT_EQ(id.product, 0x028Eu);
    EXPECT_EQ(id.version, version);
    EXPECT_EQ(id.crc16, crc);
    EXPECT_EQ(id.serial, "");
    EXPECT_EQ(id.key, make_controller_key(id.vendor, id.product, id.version, id.crc16));
    EXPECT_NE(id.key, 0u);
}

TEST_F(VirtualController, ProfileOfAConnectedController) {
    EXPECT_EQ(find_controller_profile(controller_), -1);
    const int pad = add_input_profile("pad", "Controller", InputDevice::Controller, false);
    set_controller_profile(make_controller_identity(controller_), pad);
    EXPECT_EQ(find_controller_profile(controller_), pad);
}

TEST_F(VirtualController, ConfirmedControllerPlayerGetsItsProfileAndCaptureMatchesOnlyIt) {
    const int pad = add_input_profile("pad", "Controller", InputDevice::Controller, false);
    set_controller_profile(make_controller_identity(controller_), pad);
    start_player_assignment();
    // The order of these two calls decides the players: the controller becomes player 0 and the
    // keyboard player 1.
    assign_controller_to_next_player(controller_);
    assign_keyboard_to_next_player();
    confirm_player_assignment();
    EXPECT_EQ(get_player_profile_index(0, InputDevice::Controller), pad);
    EXPECT_EQ(get_player_device_type(0, false), 0);
    EXPECT_EQ(get_player_device_type(1, false), 1);
    const SDL_JoystickID instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_));
    start_scanning_input(0, GameInput::A, 0, InputDevice::Controller);
    EXPECT_TRUE(scanned_controller_matches(instance));
    EXPECT_FALSE(scanned_controller_matches(instance + 1));
    // Player 1 holds the keyboard, so a scan for that player must not accept the pad.
    start_scanning_input(1, GameInput::A, 0, InputDevice::Controller);
    EXPECT_FALSE(scanned_controller_matches(instance));
}

TEST_F(VirtualController, SavedControllerIsFoundAgainAfterReload) {
    const tarvo::testing::TempFolder folder{"tarvoinput-identity"};
    const std::filesystem::path path = folder / "controls.json";
    load_controls(path);
    const ControllerIdentity id = make_controller_identity(controller_);
    const int pad = add_input_profile(make_controller_profile_key(id), "Controller", InputDevice::Controller, false);
    set_controller_profile(id, pad);
    ASSERT_TRUE(save_controls(path));
    // Drops the profile and the known controller from memory, so the lookup below can succeed only
    // through the file.
    testing::reset_input_state();
    EXPECT_TRUE(load_controls(path));
    EXPECT_EQ(find_controller_profile(controller_), pad);
}

}  // namespace
}  // namespace tarvoinput
