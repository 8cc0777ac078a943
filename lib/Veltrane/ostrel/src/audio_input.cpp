// Audio buffer hand-off and controller reads through the game program's callbacks.
#include "ostrel/audio_input.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "internal.hpp"
#include "ostrel/events.hpp"

namespace ostrel {
namespace {

using detail::ld32;
using detail::st16;
using detail::st32;
using detail::st8;

// Set once by ostrel::preinit, before any console thread runs.
AudioCallbacks g_audio;
InputCallbacks g_input;

// Relaxed access is enough for this atomic, since no other data is published along with the rate.
std::atomic<std::uint32_t> g_game_audio_rate{48000};
std::atomic<bool> g_warned_bad_buffer{false};
// Console threads only.
int g_active_controllers = 4;

constexpr std::uint8_t cont_error_no_response = 8;

// Writes controller i's status into its 4-byte record; true when a device is plugged in.
bool write_status(std::uint8_t* rdram, std::uint32_t record, int i) {
    // With no callback or no device, only the error byte at offset 3 is written; bytes 0 to 2 of
    // the record keep what they held.
    if (g_input.get_connected_device_info == nullptr) {
        st8(rdram, record + 3, cont_error_no_response);
        return false;
    }
    const ConnectedDeviceInfo info = g_input.get_connected_device_info(i);
    if (info.device == 0) {
        st8(rdram, record + 3, cont_error_no_response);
        return false;
    }
    // A device value other than 0 and 1 gets type 0x0000 but still counts as plugged in, with
    // error 0.
    st16(rdram, record + 0, info.device == 1 ? 0x0005 : 0x0000);
    st8(rdram, record + 2, info.accessory != 0 ? 1 : 0);
    st8(rdram, record + 3, 0);
    return true;
}

// Controller-pak record fields used for rumble.
namespace pak_field {
constexpr std::uint32_t status = 0x00, queue = 0x04, channel = 0x08, active_bank = 0x65;
}
constexpr std::uint32_t pak_status_rumble = 8;

}  // namespace

void set_audio_callbacks(const AudioCallbacks& callbacks) { g_audio = callbacks; }
void set_input_callbacks(const InputCallbacks& callbacks) { g_input = callbacks; }

// ---------------------------------------------------------------------------------------
// Audio

std::uint32_t osAiSetFrequency(std::uint32_t rate) {
    if (g_audio.set_frequency != nullptr) g_audio.set_frequency(rate);
    g_game_audio_rate.store(rate, std::memory_order_relaxed);
    return rate;
}

std::int32_t osAiSetNextBuffer(std::uint8_t* rdram, std::uint32_t buffer, std::uint32_t size) {
    // Dropping the top three bits makes 0x80100000 and 0xA0100000 the same RAM offset, 0x100000.
    const std::uint32_t physical = buffer & 0x1FFFFFFFu;
    // The physical bound is tested before the subtraction, which therefore can't wrap. For
    // 0x80700000 the largest accepted size is 0x100000.
    const bool accepted = buffer >= 0x80000000u && buffer <= 0xBFFFFFFFu && physical <= 0x800000u &&
                          size <= 0x800000u - physical;
    if (!accepted) {
        if (!g_warned_bad_buffer.exchange(true))
            std::fprintf(stderr, "ostrel: a sound buffer outside RDRAM (0x%08X, %u bytes) isn't played\n", buffer, size);
        return 0;
    }
    // Counts 16-bit samples, not bytes or stereo frames; an odd last byte is dropped, and an empty
    // buffer never reaches the callback.
    const std::size_t samples = size / 2;
    if (samples != 0 && g_audio.queue_samples != nullptr)
        g_audio.queue_samples(reinterpret_cast<std::int16_t*>(rdram + physical), samples);
    return 0;
}

// Takes one sixtieth of a second's worth of the game's rate off the queued amount and stops at 0,
// as the unsigned difference would wrap. At 48000 Hz with 1000 frames left: 4000 - 800 = 3200.
// Without a callback, 100 - 800 gives 0.
std::uint32_t osAiGetLength() {
    const std::uint32_t queued = g_audio.get_frames_remaining != nullptr ? 4u * g_audio.get_frames_remaining() : 100u;
    const std::uint32_t per_frame = g_game_audio_rate.load(std::memory_order_relaxed) / 60u;
    return queued < per_frame ? 0u : queued - per_frame;
}

std::uint32_t game_audio_rate() { return g_game_audio_rate.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------------------
// Controllers

std::int32_t osContInit(std::uint8_t* rdram, std::uint32_t, std::uint8_t* pattern, std::uint32_t status) {
    // Undoes an earlier osContSetCh, so reads cover all four controllers again.
    g_active_controllers = 4;
    // Bit i stands for controller i: devices on 0 and 2 give 0x05.
    std::uint8_t bits = 0;
    for (int i = 0; i < 4; ++i)
        if (write_status(rdram, status + 4u * static_cast<std::uint32_t>(i), i)) bits |= static_cast<std::uint8_t>(1u << i);
    *pattern = bits;
    return 0;
}

// Reads nothing itself: the event is posted at once, and osContGetQuery asks for the status when
// it is called.
std::int32_t osContStartQuery(std::uint8_t*, std::uint32_t) {
    post_si_event();
    return 0;
}

void osContGetQuery(std::uint8_t* rdram, std::uint32_t status) {
    for (int i = 0; i < g_active_controllers; ++i) write_status(rdram, status + 4u * static_cast<std::uint32_t>(i), i);
}

std::int32_t osContStartReadData(std::uint8_t*, std::uint32_t) {
    // Polling comes before the event, so a thread woken by it finds fresh input in
    // osContGetReadData.
    if (g_input.poll_input != nullptr) g_input.poll_input();
    post_si_event();
    return 0;
}

// The array needs room for the active count, at most 4 entries. A controller that fails to read
// gets only its error set; its buttons and stick keep their old values.
int osContGetReadData(ControllerData* data) {
    for (int i = 0; i < g_active_controllers; ++i) {
        ControllerData& d = data[i];
        std::uint16_t buttons = 0;
        float x = 0, y = 0;
        if (g_input.get_input != nullptr && g_input.get_input(i, &buttons, &x, &y)) {
            d.buttons = buttons;
            scale_stick(x, y, &d.stick_x, &d.stick_y);
            d.error = 0;
        } else {
            d.error = cont_error_no_response;
        }
    }
    return g_active_controllers;
}

std::int32_t osContSetCh(std::uint8_t count) {
    // A count of 0 is kept and turns later queries and reads into empty loops.
    g_active_controllers = std::min<int>(count, 4);
    return 0;
}

int active_controller_count() { return g_active_controllers; }

// Maps the stick onto an octagon. The angle is folded into 0 to 45 degrees from the nearest axis,
// and the law of sines gives the distance to the edge in that direction: about 82 along an axis,
// about 98.4 on a diagonal. Input (1, 1) has its length capped at 1 and ends as (69, 69), since
// the casts cut towards zero.
void scale_stick(float x, float y, std::int8_t* out_x, std::int8_t* out_y) {
    const float angle = std::atan2(y, x);
    // atan2 can be negative; adding a full turn first keeps the fmod result within the first
    // quadrant.
    const float d = std::fmod(angle + 6.2831855f, 1.5707964f);
    const float e = d > 0.7853982f ? 1.5707964f - d : d;
    const float edge = std::sin(3.1415927f - e - 1.3941457f);
    const float radius = 80.7239f / edge * std::min(1.0f, std::sqrt(x * x + y * y));
    *out_x = static_cast<std::int8_t>(static_cast<int>(std::cos(angle) * radius));
    *out_y = static_cast<std::int8_t>(static_cast<int>(std::sin(angle) * radius));
}

std::int32_t osMotorInit(std::uint8_t* rdram, std::uint32_t queue, std::uint32_t pak, std::int32_t channel) {
    // Status is cleared first and set only on success, so after a failed init motor() refuses this
    // pak with 5.
    st32(rdram, pak + pak_field::status, 0);
    st32(rdram, pak + pak_field::queue, queue);
    st32(rdram, pak + pak_field::channel, static_cast<std::uint32_t>(channel));
    st8(rdram, pak + pak_field::active_bank, 0xFF);
    if (g_input.get_connected_device_info == nullptr) return 4;
    const ConnectedDeviceInfo info = g_input.get_connected_device_info(channel);
    if (info.device != 1) return 4;
    if (info.accessory == 0) return 1;
    if (info.accessory != 1) return 11;
    st32(rdram, pak + pak_field::status, pak_status_rumble);
    return 0;
}

namespace {
std::int32_t motor(std::uint8_t* rdram, std::uint32_t pak, bool on) {
    // Only the low byte of the status word is looked at, and osMotorInit must have set the rumble
    // bit in it.
    if ((ld32(rdram, pak + pak_field::status) & 0xFFu & pak_status_rumble) == 0) return 5;
    if (g_input.set_rumble != nullptr)
        g_input.set_rumble(static_cast<std::int32_t>(ld32(rdram, pak + pak_field::channel)), on);
    return 0;
}
}  // namespace

std::int32_t osMotorStart(std::uint8_t* rdram, std::uint32_t pak) { return motor(rdram, pak, true); }
std::int32_t osMotorStop(std::uint8_t* rdram, std::uint32_t pak) { return motor(rdram, pak, false); }

}  // namespace ostrel
