#pragma once
// A virtual SDL game controller standing in for a real one in the tests, with its rumble
// requests recorded.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

namespace tarvoinput::testpad {

struct RumbleCall {
    Uint16 low = 0;
    Uint16 high = 0;
};

class VirtualPad {
public:
    // Attaches the pad; open() opens it as a game controller (the event handler opens it too).
    explicit VirtualPad(Uint16 product = 0x028E, bool rumble_works = true) : rumble_works_(rumble_works) {
        SDL_VirtualJoystickDesc desc;
        std::memset(&desc, 0, sizeof desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = 0x045E;
        desc.product_id = product;
        desc.name = "Test Pad";
        desc.userdata = this;
        desc.Rumble = &VirtualPad::on_rumble;
        device_index_ = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(device_index_, 0) << SDL_GetError();
        instance_id_ = SDL_JoystickGetDeviceInstanceID(device_index_);
    }
    ~VirtualPad() {
        detach();
        if (controller_ != nullptr) SDL_GameControllerClose(controller_);
    }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    SDL_GameController* open() {
        if (controller_ == nullptr) controller_ = SDL_GameControllerOpen(device_index_);
        EXPECT_NE(controller_, nullptr) << SDL_GetError();
        return controller_;
    }
    void detach() {
        if (attached_) SDL_JoystickDetachVirtual(instance_index());
        attached_ = false;
    }
    int device_index() const { return device_index_; }
    SDL_JoystickID instance_id() const { return instance_id_; }

    void set_button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(open()), button, down ? 1 : 0);
        SDL_GameControllerUpdate();
    }
    // Sticks: value in -1..1 of the full range. Triggers: value in 0..1 (SDL maps the whole
    // raw range of a trigger axis onto 0..32767).
    void set_axis(SDL_GameControllerAxis axis, float value) {
        const bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        const float scaled = trigger ? value * 65535.0f - 32768.0f : value * 32768.0f;
        const Sint16 raw = scaled >= 32767.0f ? 32767 : scaled <= -32768.0f ? -32768 : static_cast<Sint16>(scaled);
        SDL_JoystickSetVirtualAxis(SDL_GameControllerGetJoystick(open()), axis, raw);
        SDL_GameControllerUpdate();
    }
    void set_axis_raw(SDL_GameControllerAxis axis, Sint16 raw) {
        SDL_JoystickSetVirtualAxis(SDL_GameControllerGetJoystick(open()), axis, raw);
        SDL_GameControllerUpdate();
    }

    std::vector<RumbleCall> rumbles;

private:
    static int SDLCALL on_rumble(void* userdata, Uint16 low, Uint16 high) {
        auto* pad = static_cast<VirtualPad*>(userdata);
        pad->rumbles.push_back({low, high});
        return pad->rumble_works_ ? 0 : -1;
    }
    // The device index of a virtual joystick changes as others come and go.
    int instance_index() const {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == instance_id_) return i;
        }
        return device_index_;
    }

    bool rumble_works_ = true;
    bool attached_ = true;
    int device_index_ = -1;
    SDL_JoystickID instance_id_ = -1;
    SDL_GameController* controller_ = nullptr;
};

// SDL with its game-controller and event parts, and an empty event queue.
class SdlSession {
public:
    SdlSession() {
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    ~SdlSession() {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    }
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
};

}  // namespace tarvoinput::testpad
