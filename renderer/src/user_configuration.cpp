/*
 * Turns the renderer settings into JSON and back, brings them into range and keeps them in a file.
 * Loading goes from load through read to fromJson, saving from save through write to toJson, and
 * both sides meet at one outer "configuration" key. Reading fills a local object and hands it over
 * only after the whole document has converted, so a type error halfway leaves defaults rather than
 * a mixture. Loading does not hold values to the ranges of the settings; validate does, as a
 * separate step the caller has to run.
 */
#include "qx64/user_configuration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>

#include "tarvo/files.hpp"

namespace QX64 {
namespace {

// A number field: any JSON number (a floating value for an integer field is truncated toward
// zero); any other kind, booleans included, is the library's type error.
template <typename T>
T numberValue(const nlohmann::json& json, const char* key, T fallback) {
    const auto it = json.find(key);
    if (it == json.end()) return fallback;
    if (!it->is_number()) {
        throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + it->type_name(), &*it);
    }
    if constexpr (std::is_integral_v<T>) {
        // Values beyond the field's range saturate instead of wrapping (validate clamps further).
        const double v = std::trunc(it->template get<double>());
        // Clamped while still a double, because converting an out-of-range double to an integer is
        // undefined: for a 32-bit field 3e9 reads as 2147483647, and -2.9 as -2.
        return static_cast<T>(std::clamp(v, static_cast<double>(std::numeric_limits<T>::min()),
                                         static_cast<double>(std::numeric_limits<T>::max())));
    } else {
        return it->template get<T>();
    }
}

// Both bounds are inclusive and written out by validate, so an enumerator added above a setting's
// upper bound is clamped away until that bound is raised.
template <typename E>
E clampEnum(E value, int low, int high) {
    const int v = static_cast<int>(value);
    return static_cast<E>(std::clamp(v, low, high));
}

}  // namespace

void UserConfiguration::toJson(nlohmann::json& json) const {
    json["graphicsAPI"] = graphicsAPI;
    json["resolution"] = resolution;
    // Stored as a plain number, which is why fromJson reads it back through numberValue.
    json["displayBuffering"] = static_cast<std::int32_t>(displayBuffering);
    json["antialiasing"] = antialiasing;
    json["resolutionMultiplier"] = resolutionMultiplier;
    json["downsampleMultiplier"] = downsampleMultiplier;
    json["filtering"] = filtering;
    json["aspectRatio"] = aspectRatio;
    json["aspectTarget"] = aspectTarget;
    json["extAspectRatio"] = extAspectRatio;
    json["extAspectTarget"] = extAspectTarget;
    json["upscale2D"] = upscale2D;
    json["threePointFiltering"] = threePointFiltering;
    json["refreshRate"] = refreshRate;
    json["refreshRateTarget"] = refreshRateTarget;
    json["internalColorFormat"] = internalColorFormat;
    json["hardwareResolve"] = hardwareResolve;
    json["idleWorkActive"] = idleWorkActive;
    json["developerMode"] = developerMode;
}

// A missing key takes the default from d, not the value this object held before, so loading never
// merges with earlier settings. When a field throws, the ones before it have already changed.
void UserConfiguration::fromJson(const nlohmann::json& json) {
    const UserConfiguration d;
    if (!json.is_object()) {
        throw nlohmann::json::type_error::create(306, std::string("cannot use value() with ") + json.type_name(), &json);
    }
    graphicsAPI = json.value("graphicsAPI", d.graphicsAPI);
    resolution = json.value("resolution", d.resolution);
    displayBuffering = static_cast<DisplayBuffering>(
        numberValue(json, "displayBuffering", static_cast<std::int32_t>(d.displayBuffering)));
    antialiasing = json.value("antialiasing", d.antialiasing);
    resolutionMultiplier = numberValue(json, "resolutionMultiplier", d.resolutionMultiplier);
    downsampleMultiplier = numberValue(json, "downsampleMultiplier", d.downsampleMultiplier);
    filtering = json.value("filtering", d.filtering);
    aspectRatio = json.value("aspectRatio", d.aspectRatio);
    aspectTarget = numberValue(json, "aspectTarget", d.aspectTarget);
    extAspectRatio = json.value("extAspectRatio", d.extAspectRatio);
    extAspectTarget = numberValue(json, "extAspectTarget", d.extAspectTarget);
    upscale2D = json.value("upscale2D", d.upscale2D);
    threePointFiltering = json.value("threePointFiltering", d.threePointFiltering);
    refreshRate = json.value("refreshRate", d.refreshRate);
    refreshRateTarget = numberValue(json, "refreshRateTarget", d.refreshRateTarget);
    internalColorFormat = json.value("internalColorFormat", d.internalColorFormat);
    hardwareResolve = json.value("hardwareResolve", d.hardwareResolve);
    idleWorkActive = json.value("idleWorkActive", d.idleWorkActive);
    developerMode = json.value("developerMode", d.developerMode);
}

void UserConfiguration::validate() {
    // Metal is remembered as given and turned into Automatic at the end, for which
    // resolveGraphicsApi picks Vulkan.
    const bool wasMetal = graphicsAPI == GraphicsAPI::Metal;
    graphicsAPI = clampEnum(graphicsAPI, 0, 3);
    resolution = clampEnum(resolution, 0, 2);
    // Any positive number counts as triple buffering, zero and negative ones as double.
    displayBuffering = static_cast<std::int32_t>(displayBuffering) > 0 ? DisplayBuffering::Triple : DisplayBuffering::Double;
    antialiasing = clampEnum(antialiasing, 0, 3);
    aspectRatio = clampEnum(aspectRatio, 0, 2);
    extAspectRatio = clampEnum(extAspectRatio, 0, 2);
    upscale2D = clampEnum(upscale2D, 0, 2);
    // std::clamp keeps a NaN as it is; a NaN multiplier or ratio is no usable setting.
    resolutionMultiplier = resolutionMultiplier != resolutionMultiplier ? 2.0 : std::clamp(resolutionMultiplier, 0.0, MaxResolutionMultiplier);
    downsampleMultiplier = std::clamp(downsampleMultiplier, MinDownsampleMultiplier, MaxDownsampleMultiplier);
    filtering = clampEnum(filtering, 0, 2);
    aspectTarget = aspectTarget != aspectTarget ? DefaultAspectTarget : std::clamp(aspectTarget, MinAspectTarget, MaxAspectTarget);
    extAspectTarget = extAspectTarget != extAspectTarget ? DefaultAspectTarget : std::clamp(extAspectTarget, MinAspectTarget, MaxAspectTarget);
    refreshRate = clampEnum(refreshRate, 0, 2);
    refreshRateTarget = std::clamp(refreshRateTarget, MinRefreshRateTarget, MaxRefreshRateTarget);
    internalColorFormat = clampEnum(internalColorFormat, 0, 2);
    hardwareResolve = clampEnum(hardwareResolve, 0, 2);
    if (wasMetal) graphicsAPI = GraphicsAPI::Automatic;
}

std::uint32_t UserConfiguration::msaaSampleCount() const { return sampleCountFor(antialiasing); }

// The default case also takes in values outside the enum, so the count is at least 1 even before
// validate has run.
std::uint32_t UserConfiguration::sampleCountFor(Antialiasing antialiasing) {
    switch (antialiasing) {
        case Antialiasing::MSAA2X: return 2;
        case Antialiasing::MSAA4X: return 4;
        case Antialiasing::MSAA8X: return 8;
        default: return 1;
    }
}

bool UserConfiguration::isGraphicsApiAvailable(GraphicsAPI api) { return api != GraphicsAPI::Metal; }

// An explicit choice passes through unchanged, D3D12 included; only Automatic is decided here.
UserConfiguration::GraphicsAPI UserConfiguration::resolveGraphicsApi(GraphicsAPI api) {
    if (api != GraphicsAPI::Automatic) return api;
    // Vulkan is the one graphics API this build has.
    return GraphicsAPI::Vulkan;
}

namespace ConfigurationJSON {

// After a parse or type error config holds the defaults, so its earlier content is lost on failure
// as well as on success.
bool read(std::istream& stream, UserConfiguration& config) {
    UserConfiguration result;
    try {
        nlohmann::json document;
        std::string error;
        if (!tarvo::parse_json_stream(stream, document, error, "the configuration")) {
            std::fprintf(stderr, "JSON parsing error: %s\n", error.c_str());
            config = UserConfiguration();
            return false;
        }
        // A key lookup with find on an array or a number just reports no match, so without this
        // test such a document would pass as a valid one with default settings.
        if (!document.is_object()) {
            // The same type error the library gives for a key lookup on a non-object.
            throw nlohmann::json::type_error::create(306, std::string("cannot use value() with ") + document.type_name(), &document);
        }
        // An object without this key is accepted and gives the defaults; the key with a non-object
        // value is a type error from fromJson.
        const auto it = document.find("configuration");
        if (it != document.end()) result.fromJson(*it);
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "JSON parsing error: %s\n", e.what());
        config = UserConfiguration();
        return false;
    }
    config = result;
    // The settings are handed over even when the stream went bad. Only the result tells, and load
    // then goes on to the backup.
    return !stream.bad();
}

bool write(const UserConfiguration& config, std::ostream& stream) {
    nlohmann::json inner;
    config.toJson(inner);
    nlohmann::json outer;
    outer["configuration"] = std::move(inner);
    // The JSON library takes the stream width as its indent, here four spaces a level.
    stream << std::setw(4) << outer << '\n';
    // Flushed first, so that an error in writing buffered text shows in the stream state tested
    // next.
    stream.flush();
    return !stream.bad();
}

// Tries the file, then its backup, then the defaults; true means one of the two files was read. A
// file that cannot be opened skips the damage handling and goes straight to the backup.
bool load(const std::filesystem::path& path, UserConfiguration& config) {
    if (std::ifstream file = tarvo::open_regular_input_file(path); file.is_open()) {
        if (read(file, config)) return true;
        // Damaged: its text is kept where no later save overwrites it, and reported once.
        tarvo::keep_damaged_file(path);
    }
    if (std::ifstream backup = tarvo::open_regular_input_file(tarvo::backup_file_path(path)); backup.is_open() && read(backup, config)) return true;
    // Needed when neither file opened, since read has then not touched config.
    config = UserConfiguration();
    return false;
}

bool save(const std::filesystem::path& path, const UserConfiguration& config) {
    std::string error;
    // The callback produces the text on a stream the helper supplies. A failure is printed as well
    // as returned, so the message is not lost on a caller that ignores the result.
    const bool ok = tarvo::write_file_with_backup(
        path, [&](std::ostream& stream) { write(config, stream); }, std::ios::out, &error);
    if (!ok) std::fprintf(stderr, "QX64: could not save the configuration to %s: %s\n", path.string().c_str(), error.c_str());
    return ok;
}

}  // namespace ConfigurationJSON
}  // namespace QX64
