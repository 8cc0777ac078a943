// A texture pack archive (".qxz") loaded the way enabling a pack loads it: the archive opened,
// its database and low-mip cache read and its Preload images read by the stream thread, with
// no GPU workers. Whatever the archive's directory claims, nothing is allocated beyond what
// its entries really hold and their limits allow: no single allocation is above the largest
// of those limits, that of one image.

#include <cstdint>
#include <filesystem>
#include <span>

#include "fuzz_support.hpp"
#include "qx64/textures/dds.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "tarvo/testing/largest_allocation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = tarvo::fuzz::scratch_dir() / "pack.qxz";
    tarvo::fuzz::write_file(path, std::span<const std::uint8_t>(data, size));
    QX64::ReplacementDirectory location;
    location.path = path;
    QX64::TextureCache cache(nullptr, nullptr, 1, nullptr);
    tarvo::testing::reset_largest_allocation();
    (void)cache.loadReplacementDirectories({location});
    (void)cache.hasReplacement(0x1122334455667788ull);
    if (tarvo::testing::largest_allocation() > QX64::MaxReplacementTextureBytes) __builtin_trap();
    return 0;
}
