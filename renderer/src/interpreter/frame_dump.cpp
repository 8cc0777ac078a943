// The side histogram of the frame dump.

#include "qx64/interpreter/frame_dump.hpp"

#include <cmath>

namespace QX64 {

bool FrameDump::open(const std::filesystem::path& folder) {
    sides_.reset(std::fopen((folder / "sides.tsv").string().c_str(), "w"));
    if (sides_ == nullptr) std::fprintf(stderr, "QX64: the frame dump cannot create %s\n", (folder / "sides.tsv").string().c_str());
    return sides_ != nullptr;
}

void FrameDump::addTriangleSample(const void* drawData, float minX, float maxX, float left, float width) {
    if (drawData != sampledDrawData) {
        if (sampledDrawData != nullptr && enabled && sides_ != nullptr) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
            if (elapsed >= windowStart && elapsed <= windowEnd) {
                const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
                std::fprintf(sides_.get(), "%llu\t%llu", static_cast<unsigned long long>(frameCounter),
                             static_cast<unsigned long long>(now));
                for (const std::uint32_t b : bins) std::fprintf(sides_.get(), "\t%u", b);
                std::fputc('\n', sides_.get());
                std::fflush(sides_.get());
            }
        }
        bins.fill(0);
        sampledDrawData = drawData;
        ++frameCounter;
    }
    if (!(width > 0.0f)) return;
    const double bin = std::floor(((static_cast<double>(minX + maxX) / 2.0 - left) / width + 1.0) * 20.0);
    if (bin >= 0.0 && bin < static_cast<double>(Bins)) ++bins[static_cast<std::size_t>(bin)];
}

}  // namespace QX64
