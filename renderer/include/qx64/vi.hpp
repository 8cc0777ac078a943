#pragma once
// A snapshot of the console's video-interface registers with the arithmetic that tells which
// framebuffer is shown, at what size and with what aspect correction; and a short history of
// VI changes from which a stable game frame rate is read.

#include <array>
#include <cstdint>

namespace QX64 {

struct VISize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const VISize&) const = default;
};

struct VI {
    // The fourteen registers in the console's order, then one word of the renderer's own.
    std::uint32_t status = 0;
    std::uint32_t origin = 0;
    std::uint32_t width = 0;
    std::uint32_t intr = 0;
    std::uint32_t vCurrentLine = 0;
    std::uint32_t burst = 0;
    std::uint32_t vSync = 0;
    std::uint32_t hSync = 0;
    std::uint32_t leap = 0;
    std::uint32_t hRegion = 0;
    std::uint32_t vRegion = 0;
    std::uint32_t vBurst = 0;
    std::uint32_t xTransform = 0;
    std::uint32_t yTransform = 0;
    // 0: no limit; else the greatest height framebufferSize reports.
    std::uint32_t maxHeight = 0;

    static constexpr int RegisterCount = 14;
    // From the fourteen register words in console order (maxHeight 0).
    static VI fromRegisters(const std::uint32_t* words);

    // Fields of `status`.
    std::uint32_t type() const { return status & 0x3; }  // 0 blank, 1 reserved, 2 16-bit, 3 32-bit
    bool gammaDitherEnable() const { return (status >> 2) & 1; }
    bool gammaEnable() const { return (status >> 3) & 1; }
    bool divotEnable() const { return (status >> 4) & 1; }
    bool vbusClockEnable() const { return (status >> 5) & 1; }
    bool serrate() const { return (status >> 6) & 1; }
    bool testMode() const { return (status >> 7) & 1; }
    std::uint32_t aaMode() const { return (status >> 8) & 0x3; }
    bool diagnostics() const { return (status >> 11) & 1; }
    std::uint32_t pixelAdvance() const { return (status >> 12) & 0xF; }
    bool ditherFilter() const { return (status >> 16) & 1; }
    // Other fields.
    std::uint32_t intrLine() const { return intr & 0x3FF; }
    std::uint32_t currentLine() const { return vCurrentLine & 0x3FF; }
    std::uint32_t hSyncWidth() const { return burst & 0xFF; }
    std::uint32_t colorWidth() const { return (burst >> 8) & 0xFF; }
    std::uint32_t vSyncWidth() const { return (burst >> 16) & 0xF; }
    std::uint32_t colorStart() const { return (burst >> 20) & 0x3FF; }
    std::uint32_t vSyncPeriod() const { return vSync & 0x3FF; }
    std::uint32_t hSyncPeriod() const { return hSync & 0xFFF; }
    std::uint32_t hSyncLeap() const { return (hSync >> 16) & 0x1F; }
    std::uint32_t leapB() const { return leap & 0xFFF; }
    std::uint32_t leapA() const { return (leap >> 16) & 0xFFF; }
    std::uint32_t hEnd() const { return hRegion & 0x3FF; }
    std::uint32_t hStart() const { return (hRegion >> 16) & 0x3FF; }
    std::uint32_t vEnd() const { return vRegion & 0x3FF; }
    std::uint32_t vStart() const { return (vRegion >> 16) & 0x3FF; }
    std::uint32_t xScale() const { return xTransform & 0xFFF; }
    std::uint32_t xOffset() const { return (xTransform >> 16) & 0xFFF; }
    std::uint32_t yScale() const { return yTransform & 0xFFF; }
    std::uint32_t yOffset() const { return (yTransform >> 16) & 0xFFF; }

    // Width and height of the shown framebuffer; (0, 0) when nothing is shown.
    VISize framebufferSize() const;
    // Address of the framebuffer's first line (origin points past the first line or two).
    std::uint32_t framebufferAddress() const;
    // RDP image size code of a pixel: 0 (blank/reserved), 2 (16-bit) or 3 (32-bit).
    std::uint8_t pixelSize() const;
    bool isVisible() const { return type() != 0 && hStart() != 0; }
    // Any of the fourteen registers differs (maxHeight is not compared).
    bool registersDiffer(const VI& other) const;
    // Same line width, regions and scales (status and origin are not compared).
    bool sameDisplayMode(const VI& other) const;
    // How many lines (0 to 2) of the framebuffer at `address` lie before origin.
    std::uint32_t fieldLinesBelow(std::uint32_t address) const;
    float gammaValue() const;
    float xScaleFactor() const;
    float yScaleFactor() const;
    float xScaleOffset() const;
    float yScaleOffset() const;
    // Horizontal correction that makes the shown image keep the console's 4:3 picture shape.
    float aspectRatioScale() const;
};

// The last three distinct VI states and the intervals (in retraces) between changes.
class VIHistory {
public:
    struct Snapshot {
        VI vi;
        std::uint32_t fbWidth = 0;
    };

    void pushVI(const VI& vi, std::uint32_t fbWidth);
    void pushInterval(std::uint32_t retraces);
    // 60 / n when the last three intervals all equal n (n not 0), else 0.
    std::uint32_t stableRefreshRate() const;
    const Snapshot& current() const { return snapshots_[viIndex_]; }
    int viIndex() const { return viIndex_; }
    int intervalIndex() const { return intervalIndex_; }
    const std::array<std::uint32_t, 3>& intervals() const { return intervals_; }
    const std::array<Snapshot, 3>& snapshots() const { return snapshots_; }

private:
    std::array<Snapshot, 3> snapshots_{};
    std::array<std::uint32_t, 3> intervals_{};
    int viIndex_ = 0;
    int intervalIndex_ = 0;
};

}  // namespace QX64
