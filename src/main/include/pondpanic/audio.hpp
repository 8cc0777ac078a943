#pragma once
// Audio output: the game's 16-bit stereo buffers, scaled by the volume, converted to 32-bit
// float stereo at the device rate (48000 Hz) and queued to the SDL audio device. When the
// queue grows long, frames are dropped so that the delay does not build up.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace pondpanic {

inline constexpr std::uint32_t output_rate = 48000;

// Where converted audio goes: SDL's audio queue, or a double in tests.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual std::uint32_t queued_bytes() = 0;
    virtual void queue(const void* data, std::uint32_t bytes) = 0;
};

// Integer arithmetic of the output, exposed for tests.
namespace audio_math {
// Floats skipped at the start of each converted block: output rate * 4 / game rate.
std::uint32_t skip_floats(std::uint32_t game_rate, std::uint32_t out_rate);
// Queued audio in whole tenths of a second.
std::uint32_t queued_tenths(std::uint64_t queued_bytes, std::uint32_t out_rate);
// Keeps one stereo float frame of every 2^t in place; returns the new length in bytes.
std::uint32_t drop_frames(float* data, std::uint32_t bytes, std::uint32_t t);
// Stereo frames at the game rate queued beyond one 60 Hz video frame.
std::uint32_t frames_remaining(std::uint64_t queued_bytes, std::uint32_t game_rate, std::uint32_t out_rate);
}  // namespace audio_math

class AudioOutput {
public:
    // `volume` gives the volume in percent (the sound settings' "main_volume").
    AudioOutput(std::unique_ptr<AudioSink> sink, std::uint32_t out_rate, std::function<double()> volume);

    // The game's sample rate changed: rebuilds the converter. Raises
    // std::runtime_error("Error creating SDL audio converter") when SDL cannot convert.
    void set_frequency(std::uint32_t game_rate);
    // n samples (both channels counted) as the game handed them over.
    void queue_samples(const std::int16_t* samples, std::size_t n);
    std::uint32_t get_frames_remaining();

    std::uint32_t game_rate() const { return game_rate_; }
    std::uint32_t skip() const { return skip_; }
    int length_multiplier() const { return cvt_.len_mult; }

private:
    void build_converter();

    std::unique_ptr<AudioSink> sink_;
    std::uint32_t out_rate_;
    std::uint32_t game_rate_ = 48000;
    std::uint32_t skip_ = 4;
    std::function<double()> volume_;
    SDL_AudioCVT cvt_{};
    std::vector<float> buffer_;  // grows only
    float history_[8] = {};
};

// The program's audio output, on SDL's default device.
// Starts SDL's audio subsystem unless it runs already, opens the default playback device (float
// stereo, 256-sample chunks, queued mode) at `rate` and unpauses it. Without a device the user
// is told SDL's cause and the process ends with status 1.
void open_audio_device(std::uint32_t rate);
bool audio_device_open();
// Runtime audio callbacks (the OS layer calls them from one console thread at a time).
void queue_samples(const std::int16_t* samples, std::size_t n);
std::uint32_t get_frames_remaining();
void set_frequency(std::uint32_t rate);
// Closes the device (end of the program, and tests).
void close_audio_device();

}  // namespace pondpanic
