#pragma once
// The frame dump's side histogram: per console frame, where the perspective triangles lie
// across the viewport (60 bins from one viewport width left of it to one width right, 20 per
// width), one line per frame in "sides.tsv" while the dump's time window is open.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace QX64 {

class FrameDump {
public:
    static constexpr std::size_t Bins = 60;

    // Opens "sides.tsv" in the folder; false (with nothing open) when it cannot be created.
    bool open(const std::filesystem::path& folder);
    // Counts one triangle of the frame whose draw data is `drawData`; a different draw data
    // than the last one begins a new frame, and the finished one's line is written.
    void addTriangleSample(const void* drawData, float minX, float maxX, float left, float width);

    bool enabled = true;
    double windowStart = 0.0, windowEnd = 1e30;  // seconds since the dump began, both inclusive
    std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
    const void* sampledDrawData = nullptr;
    std::uint64_t frameCounter = 0;
    std::array<std::uint32_t, Bins> bins{};

private:
    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Close> sides_;
};

}  // namespace QX64
