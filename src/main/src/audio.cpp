#include "pondpanic/audio.hpp"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ostrel/error.hpp"
#include "tarvo/platform/platform.hpp"
#include "pondpanic/services.hpp"

namespace pondpanic {

namespace audio_math {

std::uint32_t skip_floats(std::uint32_t game_rate, std::uint32_t out_rate) {
    return game_rate == 0 ? 0 : out_rate * 4u / game_rate;
}

std::uint32_t queued_tenths(std::uint64_t queued_bytes, std::uint32_t out_rate) {
    if (out_rate == 0) return 0;
    return static_cast<std::uint32_t>(queued_bytes / 8 * 1'000'000 / out_rate / 100'000);
}

std::uint32_t drop_frames(float* data, std::uint32_t bytes, std::uint32_t t) {
    if (t == 0) return bytes;
    if (t >= 32) return 0;
    const std::uint32_t kept = (bytes >> t) & ~7u;
    const std::uint32_t frames = kept / 8;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint64_t src = std::uint64_t{i} << t;
        data[2 * i] = data[2 * src];
        data[2 * i + 1] = data[2 * src + 1];
    }
    return kept;
}

std::uint32_t frames_remaining(std::uint64_t queued_bytes, std::uint32_t game_rate, std::uint32_t out_rate) {
    if (out_rate == 0) return 0;
    const std::uint64_t b = queued_bytes * game_rate * 2 / out_rate;
    const std::uint64_t one = 8ull * (game_rate / 60);
    if (b / 2 <= one) return 0;
    return static_cast<std::uint32_t>((b / 2 - one) / 8);
}

}  // namespace audio_math

AudioOutput::AudioOutput(std::unique_ptr<AudioSink> sink, std::uint32_t out_rate, std::function<double()> volume)
    : sink_(std::move(sink)), out_rate_(out_rate), volume_(std::move(volume)) {
    build_converter();
}

void AudioOutput::build_converter() {
    if (SDL_BuildAudioCVT(&cvt_, AUDIO_F32LSB, 2, static_cast<int>(game_rate_), AUDIO_F32LSB, 2,
                          static_cast<int>(out_rate_)) < 0) {
        std::printf("Error creating SDL audio converter: %s\n", SDL_GetError());
        std::fflush(stdout);
        throw std::runtime_error("Error creating SDL audio converter");
    }
    skip_ = audio_math::skip_floats(game_rate_, out_rate_);
}

void AudioOutput::set_frequency(std::uint32_t game_rate) {
    // A rate SDL cannot convert from (0 among them) keeps the previous converter in use.
    const std::uint32_t previous = game_rate_;
    game_rate_ = game_rate;
    try {
        build_converter();
    } catch (...) {
        game_rate_ = previous;
        build_converter();
        throw;
    }
}

void AudioOutput::queue_samples(const std::int16_t* samples, std::size_t n) {
    const std::size_t total = n + 8;
    const auto multiplier = static_cast<std::size_t>(cvt_.len_mult > 0 ? cvt_.len_mult : 1);
    // SDL converts lengths held in an int; the OS layer hands over at most 4 Mi samples.
    if (total * 4 * multiplier > static_cast<std::size_t>(INT32_MAX)) {
        std::fprintf(stderr, "[WARN] An audio buffer of %zu samples is too long to convert\n", n);
        return;
    }
    if (buffer_.size() < total * multiplier) buffer_.resize(total * multiplier);
    float* buf = buffer_.data();
    const float scale = static_cast<float>(volume_ ? volume_() / 100.0 : 1.0) * (1.0f / 32768.0f);
    std::memcpy(buf, history_, sizeof history_);
    for (std::size_t i = 0; i < n; ++i) buf[8 + i] = static_cast<float>(samples[i]) * scale;
    std::memcpy(history_, buf + n, sizeof history_);

    cvt_.buf = reinterpret_cast<Uint8*>(buf);
    cvt_.len = static_cast<int>(total * 4);
    if (SDL_ConvertAudio(&cvt_) < 0) {
        std::printf("Error using SDL audio converter: %s\n", SDL_GetError());
        std::fflush(stdout);
        throw std::runtime_error("Error using SDL audio converter");
    }
    // The converted history at the front was queued with the previous block.
    const std::uint64_t converted = static_cast<std::uint64_t>(cvt_.len_cvt);
    if (converted <= 8ull * skip_) return;
    float* part = buf + skip_;
    auto bytes = static_cast<std::uint32_t>(converted - 8ull * skip_);
    const std::uint32_t t = audio_math::queued_tenths(sink_->queued_bytes(), out_rate_);
    bytes = audio_math::drop_frames(part, bytes, t);
    if (bytes != 0) sink_->queue(part, bytes);
}

std::uint32_t AudioOutput::get_frames_remaining() {
    return audio_math::frames_remaining(sink_->queued_bytes(), game_rate_, out_rate_);
}

namespace {

class SdlQueueSink final : public AudioSink {
public:
    explicit SdlQueueSink(SDL_AudioDeviceID id) : id_(id) {}
    std::uint32_t queued_bytes() override { return SDL_GetQueuedAudioSize(id_); }
    void queue(const void* data, std::uint32_t bytes) override {
        if (SDL_QueueAudio(id_, data, bytes) != 0)
            std::fprintf(stderr, "[WARN] SDL_QueueAudio failed: %s\n", SDL_GetError());
    }

private:
    SDL_AudioDeviceID id_;
};

SDL_AudioDeviceID g_device = 0;
std::unique_ptr<AudioOutput> g_output;

// `cause` is SDL's error text as read before the report, since the box the report shows can
// replace it. The report prints the text and shows it: the player is told once, without a
// developer's line of where the program ended.
[[noreturn]] void no_audio_device(const std::string& cause) {
    ostrel::report_error("No audio device could be found. Please make sure an audio device is "
                         "available.\nError opening audio device: " +
                         cause);
    tarvo::platform::exit_immediately(1);
}

}  // namespace

void open_audio_device(std::uint32_t rate) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) no_audio_device(SDL_GetError());
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_F32LSB;
    want.channels = 2;
    want.samples = 256;
    want.callback = nullptr;
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (g_device == 0) no_audio_device(SDL_GetError());
    SDL_PauseAudioDevice(g_device, 0);
    g_output = std::make_unique<AudioOutput>(std::make_unique<SdlQueueSink>(g_device), rate,
                                             [] { return services::main_volume(); });
}

bool audio_device_open() { return g_output != nullptr; }

void queue_samples(const std::int16_t* samples, std::size_t n) {
    if (g_output) g_output->queue_samples(samples, n);
}

std::uint32_t get_frames_remaining() { return g_output ? g_output->get_frames_remaining() : 0; }

void set_frequency(std::uint32_t rate) {
    if (g_output) g_output->set_frequency(rate);
}

void close_audio_device() {
    g_output.reset();
    if (g_device != 0) SDL_CloseAudioDevice(g_device);
    g_device = 0;
}

}  // namespace pondpanic
