// BPS patches of ROM patch mods: the input is the source, "\n----\n", then the patch (a lone
// part is the patch of an empty source).

#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "tarvo/bps_patch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = tarvo::fuzz::split_parts(data, size);
    const std::span<const std::uint8_t> source = parts.size() > 1 ? parts[0] : std::span<const std::uint8_t>();
    const std::span<const std::uint8_t> patch = parts.size() > 1 ? parts[1] : parts[0];
    std::vector<std::uint8_t> out;
    (void)tarvo::mods::apply_bps_patch(source, patch, out);
    return 0;
}
