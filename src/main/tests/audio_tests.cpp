#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "ostrel/error.hpp"
#include "pondpanic/audio.hpp"
#include "tarvo/testing/scoped_env.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

using pondpanic::AudioOutput;
namespace audio_math = pondpanic::audio_math;

// Records what is queued; reports a chosen queue length.
class RecordingSink : public pondpanic::AudioSink {
public:
    explicit RecordingSink(std::uint32_t* queued) : queued_(queued) {}
    std::uint32_t queued_bytes() override { return *queued_; }
    void queue(const void* data, std::uint32_t bytes) override {
        const auto* f = static_cast<const float*>(data);
        blocks.emplace_back(f, f + bytes / 4);
    }
    std::vector<std::vector<float>> blocks;

private:
    std::uint32_t* queued_;
};

class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
    void TearDown() override { SDL_Quit(); }

    std::unique_ptr<AudioOutput> make(double volume = 100.0) {
        auto sink = std::make_unique<RecordingSink>(&queued);
        recorder = sink.get();
        return std::make_unique<AudioOutput>(std::move(sink), 48000, [volume] { return volume; });
    }
    std::uint32_t queued = 0;
    RecordingSink* recorder = nullptr;
};

std::vector<std::int16_t> ramp(std::size_t n) {
    std::vector<std::int16_t> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(static_cast<int>((i * 97) % 20000) - 10000);
    return s;
}

TEST(AudioMath, SkipAndTenthsAndFramesRemaining) {
    EXPECT_EQ(audio_math::skip_floats(32000, 48000), 6u);
    EXPECT_EQ(audio_math::skip_floats(48000, 48000), 4u);
    EXPECT_EQ(audio_math::skip_floats(22050, 48000), 8u);
    EXPECT_EQ(audio_math::queued_tenths(96000, 48000), 2u);  // 0.25 s of stereo floats
    EXPECT_EQ(audio_math::queued_tenths(38399, 48000), 0u);  // just under 0.1 s
    EXPECT_EQ(audio_math::queued_tenths(38400, 48000), 1u);
    struct Case {
        std::uint64_t queued;
        std::uint32_t game_rate, expected;
    };
    const Case cases[] = {
        {0, 32000, 0},
        {6400, 48000, 0},           // exactly one video frame at 48 kHz: nothing beyond it
        {6408, 48000, 1},           // one stereo frame more
        {48000 * 8, 48000, 47200},  // one second: 48000 frames less one video frame (800)
        {48000 * 8, 32000, 31467},  // at 32 kHz: b = 512000, one = 8 * 533
    };
    for (const Case& c : cases)
        EXPECT_EQ(audio_math::frames_remaining(c.queued, c.game_rate, 48000), c.expected) << c.queued << " " << c.game_rate;
}

TEST(AudioMath, DropKeepsOneFrameOfEveryTwoToTheT) {
    std::vector<float> data(32);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<float>(i);
    const std::uint32_t kept = audio_math::drop_frames(data.data(), 128, 2);
    ASSERT_EQ(kept, 32u);  // 16 frames -> 4
    const float expected[] = {0, 1, 8, 9, 16, 17, 24, 25};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(data[i], expected[i]);
    EXPECT_EQ(audio_math::drop_frames(data.data(), 120, 0), 120u);
    EXPECT_EQ(audio_math::drop_frames(data.data(), 120, 4), 0u);  // 120 >> 4 = 7, rounded down to 0
    EXPECT_EQ(audio_math::drop_frames(data.data(), 128, 40), 0u);
}

TEST_F(AudioOutputTest, At32kHzSkipsSixFloatsAndQueues48BytesLess) {
    auto out = make();
    out->set_frequency(32000);
    EXPECT_EQ(out->skip(), 6u);
    const std::vector<std::int16_t> samples = ramp(640);

    // What SDL's converter makes of the same floats.
    std::vector<float> reference((samples.size() + 8) * static_cast<std::size_t>(out->length_multiplier()));
    for (std::size_t i = 0; i < samples.size(); ++i) reference[8 + i] = samples[i] / 32768.0f;
    SDL_AudioCVT cvt;
    ASSERT_GE(SDL_BuildAudioCVT(&cvt, AUDIO_F32LSB, 2, 32000, AUDIO_F32LSB, 2, 48000), 0);
    cvt.buf = reinterpret_cast<Uint8*>(reference.data());
    cvt.len = static_cast<int>((samples.size() + 8) * 4);
    ASSERT_EQ(SDL_ConvertAudio(&cvt), 0);

    out->queue_samples(samples.data(), samples.size());
    ASSERT_EQ(recorder->blocks.size(), 1u);
    const std::vector<float>& block = recorder->blocks[0];
    EXPECT_EQ(block.size() * 4, static_cast<std::size_t>(cvt.len_cvt) - 48);
    for (std::size_t i = 0; i < block.size(); ++i) ASSERT_FLOAT_EQ(block[i], reference[6 + i]) << i;
}

TEST_F(AudioOutputTest, VolumeAndHistoryAtTheDeviceRate) {
    auto out = make(50.0);
    const std::int16_t first[8] = {1000, -1000, 2000, -2000, 3000, -3000, 4000, -4000};
    out->queue_samples(first, 8);
    const std::int16_t second[8] = {16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384};
    out->queue_samples(second, 8);
    ASSERT_EQ(recorder->blocks.size(), 2u);
    // At equal rates nothing is converted: each block starts 4 floats into the 8 of history.
    const std::vector<float> expected1 = {0, 0, 0, 0, 1000 / 65536.0f, -1000 / 65536.0f, 2000 / 65536.0f, -2000 / 65536.0f};
    EXPECT_EQ(recorder->blocks[0], expected1);
    const std::vector<float> expected2 = {3000 / 65536.0f, -3000 / 65536.0f, 4000 / 65536.0f, -4000 / 65536.0f,
                                          0.25f, 0.25f, 0.25f, 0.25f};
    EXPECT_EQ(recorder->blocks[1], expected2);
}

TEST_F(AudioOutputTest, AQuarterSecondQueuedKeepsOneFrameInFour) {
    auto out = make();
    queued = 96000;  // 0.25 s
    std::vector<std::int16_t> samples(4096);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i);
    out->queue_samples(samples.data(), samples.size());
    ASSERT_EQ(recorder->blocks.size(), 1u);
    const std::vector<float>& block = recorder->blocks[0];
    EXPECT_EQ(block.size() * 4, ((4096u * 4) >> 2) & ~7u);
    // Frame i is frame 4i of the undropped part, which starts 4 floats into the history.
    for (std::size_t i = 1; i < block.size() / 2; ++i) {
        const std::size_t sample = 4 + 8 * i - 8;  // index into the new samples
        EXPECT_FLOAT_EQ(block[2 * i], static_cast<float>(sample) / 32768.0f) << i;
    }
    EXPECT_EQ(out->get_frames_remaining(), audio_math::frames_remaining(96000, 48000, 48000));
}

TEST_F(AudioOutputTest, RatesSdlCannotConvertRaise) {
    auto out = make();
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(out->set_frequency(0), std::runtime_error);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Error creating SDL audio converter: "), std::string::npos);
    EXPECT_EQ(out->game_rate(), 48000u);  // the previous converter stays in use
}

// The real device on SDL's "disk" driver: what is queued is played into a file.
TEST(AudioDevice, DiskDriverPlaysTheQueue) {
    const tarvo::testing::TempFolder folder{"pondpanic-audio"};
    const std::filesystem::path file = folder / "audio.raw";
    const tarvo::testing::ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};
    const tarvo::testing::ScopedEnv played_into{"SDL_DISKAUDIOFILE", file.string()};
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    pondpanic::open_audio_device(48000);
    ASSERT_TRUE(pondpanic::audio_device_open());
    // The device the program opened: the one device of this process that plays.
    SDL_AudioDeviceID device = 0;
    for (SDL_AudioDeviceID id = 1; id < 64 && device == 0; ++id)
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) device = id;
    ASSERT_NE(device, 0u) << "no playing audio device";
    pondpanic::set_frequency(32000);
    std::vector<std::int16_t> samples(32000 / 10 * 2, 1000);  // 0.1 s of the game's audio
    // The device's thread plays the queue at the pace of a real device: held off while the
    // samples are queued and counted, it cannot have played them before they are counted.
    SDL_LockAudioDevice(device);
    pondpanic::queue_samples(samples.data(), samples.size());
    const std::uint32_t queued = SDL_GetQueuedAudioSize(device);
    EXPECT_GT(pondpanic::get_frames_remaining(), 0u);
    SDL_UnlockAudioDevice(device);
    ASSERT_GT(queued, 0u);
    // Until the device has taken the whole queue (it writes each part it takes into the file
    // before it takes the next, and before closing ends its thread); the limit only guards a
    // hang, the pace being a real device's, later still on a busy machine.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (SDL_GetQueuedAudioSize(device) != 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(SDL_GetQueuedAudioSize(device), 0u) << "the device did not play the queue";
    pondpanic::close_audio_device();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The file holds the game's samples (stereo floats at the volume's 100 %), not only the
    // silence the device plays while nothing is queued.
    std::ifstream in(file, std::ios::binary);
    std::vector<float> played;
    for (float f; in.read(reinterpret_cast<char*>(&f), sizeof f);) played.push_back(f);
    const auto level = static_cast<std::size_t>(std::count_if(played.begin(), played.end(), [](float f) {
        return std::abs(f - 1000.0f / 32768.0f) < 1e-3f;
    }));
    EXPECT_GE(level + 64, queued / sizeof(float)) << played.size() << " floats played, " << queued << " bytes queued";
}

// No device: SDL's audio cannot start (a driver that is not there), or its device cannot open
// (SDL's "disk" driver with its file under a path that is no folder). The player reads SDL's
// own cause once, in the box's text that standard error repeats, even when showing the box
// changes SDL's error text, and the program ends with status 1 without a developer's line.
TEST(AudioDevice, NoDeviceTellsSdlsCauseOnceAndEndsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        const char* driver;
        const char* file;   // for the disk driver
        const char* named;  // what the cause names
    };
    const Case cases[] = {
        {"a driver that is not there", "no_such_driver", "", "no_such_driver"},
        {"a device that cannot open", "disk", "/dev/null/audio.raw", "/dev/null/audio.raw"},
    };
    const std::string told =
        "No audio device could be found. Please make sure an audio device is available.\n"
        "Error opening audio device: ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly the told text with a cause that names the driver or file, on one line, then
        // nothing.
        auto said_once = [&](const std::string& err) {
            if (err.rfind(told, 0) != 0 || err.empty() || err.back() != '\n') return false;
            const std::string cause = err.substr(told.size(), err.size() - told.size() - 1);
            return cause.find(c.named) != std::string::npos && cause.find('\n') == std::string::npos;
        };
        EXPECT_EXIT(
            {
                setenv("SDL_AUDIODRIVER", c.driver, 1);
                setenv("SDL_DISKAUDIOFILE", c.file, 1);
                // The box, as the program's does when it cannot reach a display, leaves SDL an
                // error text of its own.
                ostrel::set_error_callback(
                    [](std::string_view) { SDL_SetError("Video subsystem has not been initialized"); });
                pondpanic::open_audio_device(48000);
                std::_Exit(4);  // opened after all
            },
            ::testing::ExitedWithCode(1), ::testing::Truly(said_once));
    }
}

}  // namespace
