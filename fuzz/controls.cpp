// The controls file ("controls.json"): profiles, bindings and known controllers, with the
// backup as the second part of the input (split at "\n----\n"); what was read is written back.

#include <cstdint>

#include "fuzz_support.hpp"
#include "tarvoinput/controls_file.hpp"
#include "tarvoinput/testing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvoinput::testing::reset_input_state();
    const auto parts = tarvo::fuzz::split_parts(data, size);
    const auto path = tarvo::fuzz::scratch_dir() / "controls.json";
    tarvo::fuzz::write_file(path, parts[0]);
    std::error_code ec;
    std::filesystem::remove(tarvo::fuzz::scratch_dir() / "controls.json.bak", ec);
    if (parts.size() > 1) tarvo::fuzz::write_file(tarvo::fuzz::scratch_dir() / "controls.json.bak", parts[1]);
    (void)tarvoinput::load_controls(path);
    try {
        (void)tarvoinput::controls_to_json().dump();
    } catch (const nlohmann::json::type_error&) {
        // Names that are not valid UTF-8 cannot be written, by design of the JSON library.
    }
    return 0;
}
