#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>

#include "qx64/user_configuration.hpp"
#include "tarvo/files.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

using QX64::UserConfiguration;
using Cfg = UserConfiguration;

// Reads `text` and returns (result, configuration, what was printed on standard error).
struct ReadOutcome {
    bool ok;
    UserConfiguration config;
    std::string errors;
};

ReadOutcome readText(const std::string& text) {
    std::istringstream in(text);
    UserConfiguration config;
    config.developerMode = true;  // must be overwritten either way
    testing::internal::CaptureStderr();
    const bool ok = QX64::ConfigurationJSON::read(in, config);
    return {ok, config, testing::internal::GetCapturedStderr()};
}

int countOccurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST(UserConfiguration, Defaults) {
    const Cfg c;
    EXPECT_EQ(c.graphicsAPI, Cfg::GraphicsAPI::Automatic);
    EXPECT_EQ(c.resolution, Cfg::Resolution::WindowIntegerScale);
    EXPECT_EQ(c.displayBuffering, Cfg::DisplayBuffering::Double);
    EXPECT_EQ(c.antialiasing, Cfg::Antialiasing::None);
    EXPECT_EQ(c.resolutionMultiplier, 2.0);
    EXPECT_EQ(c.downsampleMultiplier, 1);
    EXPECT_EQ(c.filtering, Cfg::Filtering::AntiAliasedPixelScaling);
    EXPECT_EQ(c.aspectRatio, Cfg::AspectRatio::Original);
    EXPECT_EQ(c.aspectTarget, 1.7777777910232544);
    EXPECT_EQ(c.extAspectRatio, Cfg::AspectRatio::Original);
    EXPECT_EQ(c.extAspectTarget, 1.7777777910232544);
    EXPECT_EQ(c.upscale2D, Cfg::Upscale2D::ScaledOnly);
    EXPECT_TRUE(c.threePointFiltering);
    EXPECT_EQ(c.refreshRate, Cfg::RefreshRate::Original);
    EXPECT_EQ(c.refreshRateTarget, 60);
    EXPECT_EQ(c.internalColorFormat, Cfg::InternalColorFormat::Automatic);
    EXPECT_EQ(c.hardwareResolve, Cfg::HardwareResolve::Automatic);
    EXPECT_TRUE(c.idleWorkActive);
    EXPECT_FALSE(c.developerMode);
    EXPECT_EQ(Cfg::MinAspectTarget, 0.10000000149011612);
}

TEST(UserConfigurationRead, UnusableDocumentsGiveDefaultsFalseAndOneMessage) {
    for (const char* text : {"", "{", "[1, 2]", "42", "{\"configuration\": 3}",
                             "{\"configuration\": {\"resolutionMultiplier\": \"2.0\"}}",
                             "{\"configuration\": {\"downsampleMultiplier\": true}}",
                             "{\"configuration\": {\"developerMode\": 1}}",
                             "{\"configuration\": {\"antialiasing\": \"MSAA4X\", \"refreshRateTarget\": \"x\"}}",
                             "// comment\n{}"}) {
        SCOPED_TRACE(text);
        const ReadOutcome r = readText(text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.config, Cfg());  // no partial result
        EXPECT_EQ(countOccurrences(r.errors, "JSON parsing error: "), 1) << r.errors;
        EXPECT_EQ(r.errors.back(), '\n');
    }
}

TEST(UserConfigurationRead, MissingPartsTakeDefaultsSilently) {
    for (const char* text : {"{}", "{\"other\": 1}", "{\"configuration\": {}}", "{\"configuration\": {\"unknownKey\": [1]}}",
                             "{} trailing text is not looked at"}) {
        SCOPED_TRACE(text);
        const ReadOutcome r = readText(text);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.config, Cfg());
        EXPECT_EQ(r.errors, "");
    }
}

TEST(UserConfigurationRead, EnumerationNames) {
    struct Case {
        const char* json;
        Cfg::GraphicsAPI api;
    } cases[] = {
        {"\"Vulkan\"", Cfg::GraphicsAPI::Vulkan},   {"\"D3D12\"", Cfg::GraphicsAPI::D3D12},
        {"\"Metal\"", Cfg::GraphicsAPI::Metal},     {"\"Automatic\"", Cfg::GraphicsAPI::Automatic},
        {"\"OpenGL\"", Cfg::GraphicsAPI::D3D12},    {"\"vulkan\"", Cfg::GraphicsAPI::D3D12},
        {"1", Cfg::GraphicsAPI::D3D12},             {"true", Cfg::GraphicsAPI::D3D12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const ReadOutcome r = readText(std::string("{\"configuration\": {\"graphicsAPI\": ") + c.json + "}}");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.config.graphicsAPI, c.api);
        EXPECT_EQ(r.errors, "");
    }
    const ReadOutcome f = readText("{\"configuration\": {\"filtering\": \"Bilinear\", \"upscale2D\": \"All\"}}");
    EXPECT_EQ(f.config.filtering, Cfg::Filtering::Nearest);
    EXPECT_EQ(f.config.upscale2D, Cfg::Upscale2D::All);
}

TEST(UserConfigurationRead, NumbersOfEitherKindAreAccepted) {
    const ReadOutcome r = readText(
        "{\"configuration\": {\"downsampleMultiplier\": 3.9, \"refreshRateTarget\": -12.5, \"resolutionMultiplier\": 4,"
        " \"displayBuffering\": 7, \"aspectTarget\": 0.05}}");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.config.downsampleMultiplier, 3);  // truncated toward zero
    EXPECT_EQ(r.config.refreshRateTarget, -12);
    EXPECT_EQ(r.config.resolutionMultiplier, 4.0);
    EXPECT_EQ(static_cast<int>(r.config.displayBuffering), 7);  // clamped only by validate
    EXPECT_EQ(r.config.aspectTarget, 0.05);

    // Far out of range: saturated, never wrapped round into a valid-looking value.
    const ReadOutcome big = readText(
        "{\"configuration\": {\"refreshRateTarget\": 1e20, \"downsampleMultiplier\": -99999999999,"
        " \"displayBuffering\": 4294967296}}");
    ASSERT_TRUE(big.ok);
    EXPECT_EQ(big.config.refreshRateTarget, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(big.config.downsampleMultiplier, std::numeric_limits<std::int32_t>::min());
    Cfg validated = big.config;
    validated.validate();
    EXPECT_EQ(validated.refreshRateTarget, 1000);
    EXPECT_EQ(validated.downsampleMultiplier, 1);
    EXPECT_EQ(validated.displayBuffering, Cfg::DisplayBuffering::Triple);
}

TEST(UserConfigurationValidate, ClampsEachFieldIntoItsRange) {
    struct Case {
        const char* name;
        void (*set)(Cfg&);
        bool (*check)(const Cfg&);
    } cases[] = {
        {"refresh 5", [](Cfg& c) { c.refreshRateTarget = 5; }, [](const Cfg& c) { return c.refreshRateTarget == 10; }},
        {"refresh 5000", [](Cfg& c) { c.refreshRateTarget = 5000; }, [](const Cfg& c) { return c.refreshRateTarget == 1000; }},
        {"buffering 7", [](Cfg& c) { c.displayBuffering = Cfg::DisplayBuffering(7); },
         [](const Cfg& c) { return c.displayBuffering == Cfg::DisplayBuffering::Triple; }},
        {"buffering -3", [](Cfg& c) { c.displayBuffering = Cfg::DisplayBuffering(-3); },
         [](const Cfg& c) { return c.displayBuffering == Cfg::DisplayBuffering::Double; }},
        {"downsample 0", [](Cfg& c) { c.downsampleMultiplier = 0; }, [](const Cfg& c) { return c.downsampleMultiplier == 1; }},
        {"downsample 99", [](Cfg& c) { c.downsampleMultiplier = 99; }, [](const Cfg& c) { return c.downsampleMultiplier == 32; }},
        {"aspect 0.05", [](Cfg& c) { c.aspectTarget = 0.05; }, [](const Cfg& c) { return c.aspectTarget == 0.10000000149011612; }},
        {"aspect 0.1", [](Cfg& c) { c.aspectTarget = 0.1; }, [](const Cfg& c) { return c.aspectTarget == 0.10000000149011612; }},
        {"ext aspect 500", [](Cfg& c) { c.extAspectTarget = 500; }, [](const Cfg& c) { return c.extAspectTarget == 100.0; }},
        {"multiplier -1", [](Cfg& c) { c.resolutionMultiplier = -1; }, [](const Cfg& c) { return c.resolutionMultiplier == 0.0; }},
        {"multiplier 33", [](Cfg& c) { c.resolutionMultiplier = 33; }, [](const Cfg& c) { return c.resolutionMultiplier == 32.0; }},
        {"api 9", [](Cfg& c) { c.graphicsAPI = Cfg::GraphicsAPI(9); },
         [](const Cfg& c) { return c.graphicsAPI == Cfg::GraphicsAPI::Automatic; }},
        {"api -1", [](Cfg& c) { c.graphicsAPI = Cfg::GraphicsAPI(-1); },
         [](const Cfg& c) { return c.graphicsAPI == Cfg::GraphicsAPI::D3D12; }},
        {"api Metal", [](Cfg& c) { c.graphicsAPI = Cfg::GraphicsAPI::Metal; },
         [](const Cfg& c) { return c.graphicsAPI == Cfg::GraphicsAPI::Automatic; }},
        {"api Vulkan", [](Cfg& c) { c.graphicsAPI = Cfg::GraphicsAPI::Vulkan; },
         [](const Cfg& c) { return c.graphicsAPI == Cfg::GraphicsAPI::Vulkan; }},
        {"resolution 3", [](Cfg& c) { c.resolution = Cfg::Resolution(3); },
         [](const Cfg& c) { return c.resolution == Cfg::Resolution::Manual; }},
        {"antialiasing 4", [](Cfg& c) { c.antialiasing = Cfg::Antialiasing(4); },
         [](const Cfg& c) { return c.antialiasing == Cfg::Antialiasing::MSAA8X; }},
        {"filtering -2", [](Cfg& c) { c.filtering = Cfg::Filtering(-2); },
         [](const Cfg& c) { return c.filtering == Cfg::Filtering::Nearest; }},
        {"aspect modes 5", [](Cfg& c) { c.aspectRatio = c.extAspectRatio = Cfg::AspectRatio(5); c.upscale2D = Cfg::Upscale2D(5); },
         [](const Cfg& c) { return c.aspectRatio == Cfg::AspectRatio::Manual && c.extAspectRatio == Cfg::AspectRatio::Manual &&
                                   c.upscale2D == Cfg::Upscale2D::All; }},
        {"rate modes 3", [](Cfg& c) { c.refreshRate = Cfg::RefreshRate(3); c.internalColorFormat = Cfg::InternalColorFormat(3); c.hardwareResolve = Cfg::HardwareResolve(-1); },
         [](const Cfg& c) { return c.refreshRate == Cfg::RefreshRate::Manual && c.internalColorFormat == Cfg::InternalColorFormat::Automatic &&
                                   c.hardwareResolve == Cfg::HardwareResolve::Disabled; }},
        {"NaN ratio", [](Cfg& c) { c.aspectTarget = std::nan(""); }, [](const Cfg& c) { return c.aspectTarget == Cfg::DefaultAspectTarget; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cfg cfg;
        c.set(cfg);
        cfg.validate();
        EXPECT_TRUE(c.check(cfg));
    }
}

TEST(UserConfigurationValidate, LeavesValidValuesAndBooleansAlone) {
    Cfg c;
    c.threePointFiltering = false;
    c.idleWorkActive = false;
    c.developerMode = true;
    c.refreshRateTarget = 144;
    c.aspectTarget = 2.3333;
    const Cfg before = c;
    c.validate();
    EXPECT_EQ(c, before);
}

TEST(UserConfigurationWrite, DefaultsRoundTripAndKeyOrder) {
    std::ostringstream out;
    ASSERT_TRUE(QX64::ConfigurationJSON::write(Cfg(), out));
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, 2), "{\n");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n    \"configuration\": {\n        \"antialiasing\": \"None\",\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"upscale2D\": \"ScaledOnly\"\n    }\n}\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"resolutionMultiplier\": 2.0,"), std::string::npos);
    EXPECT_NE(text.find("\"displayBuffering\": 0,"), std::string::npos);
    EXPECT_NE(text.find("\"aspectTarget\": 1.7777777910232544,"), std::string::npos);

    std::istringstream in(text);
    Cfg back;
    back.refreshRateTarget = 1;
    ASSERT_TRUE(QX64::ConfigurationJSON::read(in, back));
    EXPECT_EQ(back, Cfg());
}

TEST(UserConfigurationWrite, EveryFieldRoundTrips) {
    Cfg c;
    c.graphicsAPI = Cfg::GraphicsAPI::Vulkan;
    c.resolution = Cfg::Resolution::Manual;
    c.displayBuffering = Cfg::DisplayBuffering::Triple;
    c.antialiasing = Cfg::Antialiasing::MSAA8X;
    c.resolutionMultiplier = 3.25;
    c.downsampleMultiplier = 4;
    c.filtering = Cfg::Filtering::Linear;
    c.aspectRatio = Cfg::AspectRatio::Manual;
    c.aspectTarget = 2.4;
    c.extAspectRatio = Cfg::AspectRatio::Expand;
    c.extAspectTarget = 0.75;
    c.upscale2D = Cfg::Upscale2D::All;
    c.threePointFiltering = false;
    c.refreshRate = Cfg::RefreshRate::Manual;
    c.refreshRateTarget = 144;
    c.internalColorFormat = Cfg::InternalColorFormat::High;
    c.hardwareResolve = Cfg::HardwareResolve::Disabled;
    c.idleWorkActive = false;
    c.developerMode = true;
    std::stringstream io;
    ASSERT_TRUE(QX64::ConfigurationJSON::write(c, io));
    Cfg back;
    ASSERT_TRUE(QX64::ConfigurationJSON::read(io, back));
    EXPECT_EQ(back, c);
}

TEST(UserConfigurationWrite, OutOfRangeEnumerationIsWrittenAsTheFirstName) {
    Cfg c;
    c.graphicsAPI = Cfg::GraphicsAPI(17);
    c.hardwareResolve = Cfg::HardwareResolve(-4);
    nlohmann::json j;
    c.toJson(j);
    EXPECT_EQ(j["graphicsAPI"], "D3D12");
    EXPECT_EQ(j["hardwareResolve"], "Disabled");
    EXPECT_EQ(j.size(), 19u);
}

TEST(UserConfigurationWrite, BadStreamIsReported) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(QX64::ConfigurationJSON::write(Cfg(), out));
}

TEST(UserConfiguration, DerivedQueries) {
    struct Case {
        int antialiasing;
        std::uint32_t samples;
    } cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 1}, {-1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Cfg::sampleCountFor(Cfg::Antialiasing(c.antialiasing)), c.samples) << c.antialiasing;
        Cfg cfg;
        cfg.antialiasing = Cfg::Antialiasing(c.antialiasing);
        EXPECT_EQ(cfg.msaaSampleCount(), c.samples);
    }
    EXPECT_FALSE(Cfg::isGraphicsApiAvailable(Cfg::GraphicsAPI::Metal));
    EXPECT_TRUE(Cfg::isGraphicsApiAvailable(Cfg::GraphicsAPI::Vulkan));
    EXPECT_TRUE(Cfg::isGraphicsApiAvailable(Cfg::GraphicsAPI::Automatic));
    EXPECT_EQ(Cfg::resolveGraphicsApi(Cfg::GraphicsAPI::Vulkan), Cfg::GraphicsAPI::Vulkan);
    EXPECT_EQ(Cfg::resolveGraphicsApi(Cfg::GraphicsAPI::D3D12), Cfg::GraphicsAPI::D3D12);
    const auto first = Cfg::resolveGraphicsApi(Cfg::GraphicsAPI::Automatic);
    EXPECT_EQ(first, Cfg::GraphicsAPI::Vulkan);
    EXPECT_EQ(Cfg::resolveGraphicsApi(Cfg::GraphicsAPI::Automatic), first);
}

class UserConfigurationFile : public testing::Test {
protected:
    static void writeText(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }
    static std::string readText(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    tarvo::testing::TempFolder dir_{"qx64-config"};
    std::filesystem::path path_ = dir_ / "qx64.json";
};

TEST_F(UserConfigurationFile, SaveThenLoadKeepsTheSettingsAndABackup) {
    Cfg first;
    first.refreshRateTarget = 75;
    ASSERT_TRUE(QX64::ConfigurationJSON::save(path_, first));
    Cfg second;
    second.refreshRateTarget = 90;
    ASSERT_TRUE(QX64::ConfigurationJSON::save(path_, second));
    EXPECT_TRUE(std::filesystem::exists(tarvo::backup_file_path(path_)));
    EXPECT_TRUE(tarvo::temporary_files_of(path_).empty());
    Cfg loaded;
    ASSERT_TRUE(QX64::ConfigurationJSON::load(path_, loaded));
    EXPECT_EQ(loaded.refreshRateTarget, 90);
}

TEST_F(UserConfigurationFile, DamagedFileFallsBackToTheBackup) {
    Cfg good;
    good.developerMode = true;
    ASSERT_TRUE(QX64::ConfigurationJSON::save(path_, good));
    ASSERT_TRUE(QX64::ConfigurationJSON::save(path_, good));  // the backup now holds it too
    writeText(path_, "{\"configuration\": ");
    Cfg loaded;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(QX64::ConfigurationJSON::load(path_, loaded));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded.developerMode);
    // The damaged text is kept apart from the backup, which the next saves overwrite.
    EXPECT_EQ(readText(path_.string() + ".bad"), "{\"configuration\": ");
}

TEST_F(UserConfigurationFile, MissingFileGivesDefaultsWithoutMessage) {
    Cfg loaded;
    loaded.developerMode = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(QX64::ConfigurationJSON::load(path_, loaded));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(loaded, Cfg());
}

TEST_F(UserConfigurationFile, SaveIntoAMissingFolderFailsAndSaysSo) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(QX64::ConfigurationJSON::save(dir_ / "no" / "such" / "qx64.json", Cfg()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("QX64: could not save the configuration"), std::string::npos);
}

}  // namespace
