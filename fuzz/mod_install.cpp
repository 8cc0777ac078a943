// The mod installer over dropped files: the input's parts (split at "\n----\n") are dropped as
// a plain zip, a ".ntm" and a ".qxz", in that order. The batch is finished when staging gave no
// message and cancelled otherwise, as the UI does. Whatever the archives hold, nothing may be
// written outside the mods folder, a cancelled batch leaves the mods folder empty, a finished
// one leaves no staged or kept-old file, and no more is written than the limits allow.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/mod_install.hpp"
#include "tarvo/version.hpp"

namespace {

namespace fs = std::filesystem;

const tarvo::mods::StagingLimits& limits() {
    static const tarvo::mods::StagingLimits l = [] {
        tarvo::mods::StagingLimits made;
        made.min_budget = 1u << 20;
        made.ratio = 32;
        made.reserve = 0;
        return made;
    }();
    return l;
}

std::uint64_t bytes_below(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code size_ec;
        if (it->is_regular_file(size_ec)) total += it->file_size(size_ec);
    }
    return total;
}

bool holds_suffix(const fs::path& folder, const std::string& suffix) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool set_up = [] {
        tarvo::set_project_version({0, 1, 17, ""});
        tarvo::mods::register_mod_game("pond");
        return true;
    }();
    (void)set_up;
    const fs::path dir = tarvo::fuzz::scratch_dir();
    const fs::path mods = dir / "mods";
    const fs::path drop = dir / "drop";
    std::error_code ec;
    fs::remove_all(mods, ec);
    fs::remove_all(drop, ec);
    fs::create_directories(mods);
    fs::create_directories(drop);

    static const char* const kNames[] = {"download.zip", "Dropped.ntm", "Dropped.qxz"};
    const auto parts = tarvo::fuzz::split_parts(data, size);
    std::vector<fs::path> paths;
    for (std::size_t i = 0; i < parts.size() && i < std::size(kNames); ++i) {
        paths.push_back(drop / kNames[i]);
        tarvo::fuzz::write_file(paths.back(), parts[i]);
    }

    tarvo::mods::InstallBatch batch;
    tarvo::mods::start_mod_installation(paths, batch, mods, limits());
    // Each dropped zip may stage its budget; dropped archives are copied as they are.
    if (bytes_below(mods) > paths.size() * std::max<std::uint64_t>(limits().min_budget, limits().ratio * size) + size)
        __builtin_trap();
    std::vector<std::string> errors;
    if (batch.errors.empty()) {
        tarvo::mods::finish_mod_installation(batch, errors);
        if (holds_suffix(mods, ".new") || holds_suffix(mods, ".old")) __builtin_trap();
    } else {
        tarvo::mods::cancel_mod_installation(batch, errors);
        if (!fs::is_empty(mods)) __builtin_trap();
    }
    // Only the two folders the run made lie in the scratch folder (and the scratch files of
    // other runs of this process, which libFuzzer does not make).
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto name = entry.path().filename();
        if (name != "mods" && name != "drop") __builtin_trap();
    }
    return 0;
}
