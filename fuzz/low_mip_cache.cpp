// A texture pack's low-mip cache: every entry and level read and turned into texture records.

#include <cstdint>
#include <memory>
#include <span>

#include "qx64/textures/low_mip_cache.hpp"
#include "qx64/textures/texture_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QX64::LowMipTextures textures;
    std::uint64_t total = 0;
    std::unique_ptr<varne::RenderBuffer> upload;
    (void)QX64::loadLowMipCache(nullptr, nullptr, std::span<const std::uint8_t>(data, size), upload, textures, total);
    return 0;
}
