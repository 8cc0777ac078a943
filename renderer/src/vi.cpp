/*
 * Works out from a copy of the video registers which framebuffer is on screen: its size, start
 * address, pixel format and shape. The count of lines below an address and the aspect correction
 * both start from framebufferSize, which is empty when the registers describe no picture. A
 * separate three-entry history keeps recent snapshots and retrace intervals, and gives a refresh
 * rate only when the intervals agree.
 */
#include "qx64/vi.hpp"

#include <algorithm>
#include <cmath>

namespace QX64 {
namespace {

std::uint32_t bytesPerPixel(std::uint32_t type) { return type == 2 ? 2 : 4; }

}  // namespace

// w must point to fourteen readable words in this order; maxHeight is no register and keeps its
// default.
VI VI::fromRegisters(const std::uint32_t* w) {
    VI vi;
    vi.status = w[0];
    vi.origin = w[1];
    vi.width = w[2];
    vi.intr = w[3];
    vi.vCurrentLine = w[4];
    vi.burst = w[5];
    vi.vSync = w[6];
    vi.hSync = w[7];
    vi.leap = w[8];
    vi.hRegion = w[9];
    vi.vRegion = w[10];
    vi.vBurst = w[11];
    vi.xTransform = w[12];
    vi.yTransform = w[13];
    return vi;
}

VISize VI::framebufferSize() const {
    if (vEnd() <= vStart()) return {};
    const std::uint32_t vSpan = vEnd() - vStart();
    if (maxHeight != 0) {
        // The copy has no limit, so the call below does the real calculation and the recursion
        // stops after one level.
        VI unlimited = *this;
        unlimited.maxHeight = 0;
        VISize size = unlimited.framebufferSize();
        size.height = std::min(size.height, maxHeight);
        return size;
    }
    std::uint32_t lineWidth = width;
    if (serrate()) {
        const std::int32_t hSpan = static_cast<std::int32_t>(hEnd()) - static_cast<std::int32_t>(hStart());
        // An interlaced picture may step over two lines at once. With width 640, xScale 512 and a
        // span of 640, 320 pixels are shown; 640 / 1.875 is about 341, so the line is taken as
        // 320.
        if (static_cast<float>(width) / 1.875f > static_cast<float>(hSpan) / (1024.0f / static_cast<float>(xScale()))) {
            lineWidth = width >> 1;
        }
    }
    if (lineWidth == 0) return {};
    const float widthRatio = static_cast<float>(lineWidth) / static_cast<float>(width);
    const long h = std::lroundf(static_cast<float>(vSpan) / ((2.0f * (1024.0f / static_cast<float>(yScale()))) * widthRatio));
    if (h == 0) return {};
    // Rounds h + 2 to a multiple of four: a span of 474 at yScale 1024 and full width gives h =
    // 237, 239 / 4 rounds to 60, and the height is 240.
    const long height = 4 * std::lroundf(static_cast<float>(h + 2) * 0.25f);
    return {lineWidth, static_cast<std::uint32_t>(height)};
}

std::uint32_t VI::framebufferAddress() const {
    if (type() < 2) return origin;
    const std::uint64_t lineBytes = static_cast<std::uint64_t>(width) * bytesPerPixel(type());
    // Steps back one line, or two in the odd field of an interlaced picture: origin 0x100280 with
    // 320 pixels of type 2 gives 0x100000. An origin smaller than the step is kept, as the
    // subtraction would wrap.
    const std::uint64_t lines = (serrate() && (vCurrentLine & 1)) ? 2 : 1;
    const std::uint64_t back = lines * lineBytes;
    return origin >= back ? static_cast<std::uint32_t>(origin - back) : origin;
}

// Not a byte count: type 3 gives 3 here, though bytesPerPixel gives 4.
std::uint8_t VI::pixelSize() const {
    switch (type()) {
        case 2: return 2;
        case 3: return 3;
        default: return 0;
    }
}

bool VI::registersDiffer(const VI& o) const {
    return status != o.status || origin != o.origin || width != o.width || intr != o.intr ||
           vCurrentLine != o.vCurrentLine || burst != o.burst || vSync != o.vSync || hSync != o.hSync ||
           leap != o.leap || hRegion != o.hRegion || vRegion != o.vRegion || vBurst != o.vBurst ||
           xTransform != o.xTransform || yTransform != o.yTransform;
}

// Leaves out origin, so flipping between buffers of one layout stays the same mode.
bool VI::sameDisplayMode(const VI& o) const {
    return width == o.width && hStart() == o.hStart() && hEnd() == o.hEnd() && vStart() == o.vStart() &&
           vEnd() == o.vEnd() && xScale() == o.xScale() && xOffset() == o.xOffset() && yScale() == o.yScale() &&
           yOffset() == o.yOffset();
}

std::uint32_t VI::fieldLinesBelow(std::uint32_t address) const {
    if (type() < 2) return 0;
    const std::uint32_t fbWidth = framebufferSize().width;
    // Guards the last step against a division by zero and a wrapped subtraction.
    if (fbWidth == 0 || origin <= address) return 0;
    const std::uint64_t lineBytes = static_cast<std::uint64_t>(fbWidth) * bytesPerPixel(type());
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((origin - address) / lineBytes, 2));
}

float VI::gammaValue() const { return gammaEnable() ? 1.0f / 2.2f : 1.0f; }
float VI::xScaleFactor() const { return 1024.0f / static_cast<float>(xScale()); }
float VI::yScaleFactor() const { return 1024.0f / static_cast<float>(yScale()); }
float VI::xScaleOffset() const { return static_cast<float>(xOffset()) / 1024.0f; }
float VI::yScaleOffset() const { return static_cast<float>(yOffset()) / 1024.0f; }

float VI::aspectRatioScale() const {
    const VISize size = framebufferSize();
    if (size.width == 0 || size.height == 0 || width == 0 || xScale() == 0 || yScale() == 0) return 1.0f;
    const float lines = vSyncPeriod() >= 601 ? 576.0f : 480.0f;
    const float horizontal = 1.3333334f * (1024.0f / static_cast<float>(xScale())) / 640.0f;
    const float vertical =
        2.0f * (1024.0f / static_cast<float>(yScale())) * (static_cast<float>(size.width) / static_cast<float>(width)) / lines;
    // For a full 320 x 240 picture with xScale 512 and yScale 1024 both terms are 2 / 480, so r is
    // 1.
    const float r = horizontal / vertical;
    if (r < 0.25f || r > 4.0f || std::fabs(r - 1.0f) < 0.03f) return 1.0f;
    return r;
}

void VIHistory::pushVI(const VI& vi, std::uint32_t fbWidth) {
    // Advanced before the store, so the index names the newest entry.
    viIndex_ = (viIndex_ + 1) % 3;
    snapshots_[viIndex_] = {vi, fbWidth};
}

void VIHistory::pushInterval(std::uint32_t retraces) {
    intervalIndex_ = (intervalIndex_ + 1) % 3;
    intervals_[intervalIndex_] = retraces;
}

std::uint32_t VIHistory::stableRefreshRate() const {
    // The zero test also protects the division: three intervals of 2 give 30, three of 3 give 20.
    if (intervals_[0] == 0 || intervals_[0] != intervals_[1] || intervals_[1] != intervals_[2]) return 0;
    return 60 / intervals_[0];
}

}  // namespace QX64
