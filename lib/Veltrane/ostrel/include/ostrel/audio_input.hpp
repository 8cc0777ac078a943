#pragma once
// The console's audio interface and controllers, served through the game program's audio
// and input callbacks; results are written into the game's records in console RAM.

#include <cstddef>
#include <cstdint>

namespace ostrel {

struct AudioCallbacks {
    // Queues `count` 16-bit samples lying in console RAM (the callback converts them).
    void (*queue_samples)(std::int16_t* samples, std::size_t count) = nullptr;
    // Stereo frames still queued.
    std::uint32_t (*get_frames_remaining)() = nullptr;
    void (*set_frequency)(std::uint32_t rate) = nullptr;
};

// What is plugged into a controller port: device kind 0 none, 1 a standard controller;
// accessory kind 0 none, 1 a rumble-capable accessory.
struct ConnectedDeviceInfo {
    std::uint32_t device = 0;
    std::uint32_t accessory = 0;
};

struct InputCallbacks {
    void (*poll_input)() = nullptr;
    // Buttons in the console's bits, stick in the unit circle; false when nothing was read.
    bool (*get_input)(int controller, std::uint16_t* buttons, float* x, float* y) = nullptr;
    void (*set_rumble)(int controller, bool on) = nullptr;
    ConnectedDeviceInfo (*get_connected_device_info)(int controller) = nullptr;
};

void set_audio_callbacks(const AudioCallbacks& callbacks);
void set_input_callbacks(const InputCallbacks& callbacks);

// Audio interface.
std::uint32_t osAiSetFrequency(std::uint32_t rate);
std::int32_t osAiSetNextBuffer(std::uint8_t* rdram, std::uint32_t buffer, std::uint32_t size);
std::uint32_t osAiGetLength();
std::uint32_t game_audio_rate();

// One controller's reading.
struct ControllerData {
    std::uint16_t buttons = 0;
    std::int8_t stick_x = 0;
    std::int8_t stick_y = 0;
    std::uint8_t error = 0;
};

// Controllers. Addresses are console addresses of the game's records.
std::int32_t osContInit(std::uint8_t* rdram, std::uint32_t queue, std::uint8_t* pattern, std::uint32_t status);
std::int32_t osContStartQuery(std::uint8_t* rdram, std::uint32_t queue);
void osContGetQuery(std::uint8_t* rdram, std::uint32_t status);
std::int32_t osContStartReadData(std::uint8_t* rdram, std::uint32_t queue);
// Fills one host record per active controller (up to 4); returns how many are active.
int osContGetReadData(ControllerData* data);
std::int32_t osContSetCh(std::uint8_t count);
int active_controller_count();

// Rumble through the controller-pak record.
std::int32_t osMotorInit(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t pak, std::int32_t channel);
std::int32_t osMotorStart(std::uint8_t* rdram, std::uint32_t pak);
std::int32_t osMotorStop(std::uint8_t* rdram, std::uint32_t pak);

// The console stick's octagonal range for a stick input in the unit circle.
void scale_stick(float x, float y, std::int8_t* out_x, std::int8_t* out_y);

}  // namespace ostrel
