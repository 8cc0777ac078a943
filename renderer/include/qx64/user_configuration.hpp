#pragma once
// The renderer's persistent user settings: one plain record, its defaults and ranges, and its
// JSON form ("qx64.json": {"configuration": {...}}).

#include <cstdint>
#include <filesystem>
#include <iosfwd>

#include <nlohmann/json.hpp>

namespace QX64 {

struct UserConfiguration {
    enum class GraphicsAPI : std::int32_t { D3D12, Vulkan, Metal, Automatic };
    enum class Resolution : std::int32_t { Original, WindowIntegerScale, Manual };
    // Written to JSON as its integer, not by name.
    enum class DisplayBuffering : std::int32_t { Double, Triple };
    enum class Antialiasing : std::int32_t { None, MSAA2X, MSAA4X, MSAA8X };
    enum class Filtering : std::int32_t { Nearest, Linear, AntiAliasedPixelScaling };
    enum class AspectRatio : std::int32_t { Original, Expand, Manual };
    enum class Upscale2D : std::int32_t { Original, ScaledOnly, All };
    enum class RefreshRate : std::int32_t { Original, Display, Manual };
    enum class InternalColorFormat : std::int32_t { Standard, High, Automatic };
    enum class HardwareResolve : std::int32_t { Disabled, Enabled, Automatic };

    // 16/9 and 0.1 as single-precision values widened to double: the ranges and defaults are
    // those the settings had when they were kept in floats.
    static constexpr double DefaultAspectTarget = static_cast<double>(16.0f / 9.0f);
    static constexpr double MinAspectTarget = static_cast<double>(0.1f);
    static constexpr double MaxAspectTarget = 100.0;
    static constexpr double MaxResolutionMultiplier = 32.0;
    static constexpr std::int32_t MinDownsampleMultiplier = 1;
    static constexpr std::int32_t MaxDownsampleMultiplier = 32;
    static constexpr std::int32_t MinRefreshRateTarget = 10;
    static constexpr std::int32_t MaxRefreshRateTarget = 1000;

    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Resolution resolution = Resolution::WindowIntegerScale;
    DisplayBuffering displayBuffering = DisplayBuffering::Double;
    Antialiasing antialiasing = Antialiasing::None;
    double resolutionMultiplier = 2.0;
    std::int32_t downsampleMultiplier = 1;
    Filtering filtering = Filtering::AntiAliasedPixelScaling;
    AspectRatio aspectRatio = AspectRatio::Original;
    double aspectTarget = DefaultAspectTarget;
    AspectRatio extAspectRatio = AspectRatio::Original;
    double extAspectTarget = DefaultAspectTarget;
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool threePointFiltering = true;
    RefreshRate refreshRate = RefreshRate::Original;
    std::int32_t refreshRateTarget = 60;
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    bool idleWorkActive = true;  // "High Performance State"
    bool developerMode = false;

    UserConfiguration() = default;

    // Fills `json` with the 19 keys (enumerations by name, displayBuffering as an integer).
    void toJson(nlohmann::json& json) const;
    // Sets each field from its key, the default when the key is absent. Throws the JSON
    // library's type error for a value of the wrong kind (or when `json` is not an object).
    void fromJson(const nlohmann::json& json);
    // Clamps every field into its range; Metal, which no build here offers, becomes Automatic.
    void validate();

    std::uint32_t msaaSampleCount() const;
    static std::uint32_t sampleCountFor(Antialiasing antialiasing);
    static bool isGraphicsApiAvailable(GraphicsAPI api);
    // Automatic becomes the API tried first on this host (Vulkan: the only back-end on Linux);
    // every other value is returned as it is.
    static GraphicsAPI resolveGraphicsApi(GraphicsAPI api);

    bool operator==(const UserConfiguration&) const = default;
};

// Unknown names (and values of the wrong JSON kind) read as the first value of the table; an
// out-of-range value is written as the first name.
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::GraphicsAPI, {
    {UserConfiguration::GraphicsAPI::D3D12, "D3D12"},
    {UserConfiguration::GraphicsAPI::Vulkan, "Vulkan"},
    {UserConfiguration::GraphicsAPI::Metal, "Metal"},
    {UserConfiguration::GraphicsAPI::Automatic, "Automatic"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::Resolution, {
    {UserConfiguration::Resolution::Original, "Original"},
    {UserConfiguration::Resolution::WindowIntegerScale, "WindowIntegerScale"},
    {UserConfiguration::Resolution::Manual, "Manual"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::Antialiasing, {
    {UserConfiguration::Antialiasing::None, "None"},
    {UserConfiguration::Antialiasing::MSAA2X, "MSAA2X"},
    {UserConfiguration::Antialiasing::MSAA4X, "MSAA4X"},
    {UserConfiguration::Antialiasing::MSAA8X, "MSAA8X"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::Filtering, {
    {UserConfiguration::Filtering::Nearest, "Nearest"},
    {UserConfiguration::Filtering::Linear, "Linear"},
    {UserConfiguration::Filtering::AntiAliasedPixelScaling, "AntiAliasedPixelScaling"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::AspectRatio, {
    {UserConfiguration::AspectRatio::Original, "Original"},
    {UserConfiguration::AspectRatio::Expand, "Expand"},
    {UserConfiguration::AspectRatio::Manual, "Manual"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::Upscale2D, {
    {UserConfiguration::Upscale2D::Original, "Original"},
    {UserConfiguration::Upscale2D::ScaledOnly, "ScaledOnly"},
    {UserConfiguration::Upscale2D::All, "All"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::RefreshRate, {
    {UserConfiguration::RefreshRate::Original, "Original"},
    {UserConfiguration::RefreshRate::Display, "Display"},
    {UserConfiguration::RefreshRate::Manual, "Manual"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::InternalColorFormat, {
    {UserConfiguration::InternalColorFormat::Standard, "Standard"},
    {UserConfiguration::InternalColorFormat::High, "High"},
    {UserConfiguration::InternalColorFormat::Automatic, "Automatic"},
})
NLOHMANN_JSON_SERIALIZE_ENUM(UserConfiguration::HardwareResolve, {
    {UserConfiguration::HardwareResolve::Disabled, "Disabled"},
    {UserConfiguration::HardwareResolve::Enabled, "Enabled"},
    {UserConfiguration::HardwareResolve::Automatic, "Automatic"},
})

namespace ConfigurationJSON {

// Parses one JSON value from the stream into `config`. On a parse error or a value of the wrong
// kind prints "JSON parsing error: <text>" on standard error, resets `config` to the defaults
// and returns false; a missing "configuration" or missing keys take the defaults. Also false
// when the stream is bad afterwards. Does not validate.
bool read(std::istream& stream, UserConfiguration& config);
// Writes {"configuration": {...}} with a 4-space indent and a final line feed, then flushes.
bool write(const UserConfiguration& config, std::ostream& stream);

// The file forms. `load` reads `path`, falling back to its backup when the file is missing or
// unusable; when neither can be used `config` holds the defaults and the result is false.
// `save` writes through the runtime's temporary-file-and-backup scheme; on failure the old
// file is kept, a line on standard error says why, and the result is false.
bool load(const std::filesystem::path& path, UserConfiguration& config);
bool save(const std::filesystem::path& path, const UserConfiguration& config);

}  // namespace ConfigurationJSON

}  // namespace QX64
