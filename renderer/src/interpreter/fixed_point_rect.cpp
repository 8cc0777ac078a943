/*
 * Rectangle arithmetic on edges held in quarter pixels, with lower edges counted as inside. Null
 * rectangles are tested for explicitly where points and intersections are computed, and scaling
 * rounds outwards to whole pixels.
 */
#include "qx64/interpreter/fixed_point_rect.hpp"

#include <algorithm>
#include <cmath>

namespace QX64 {

void FixedPointRect::merge(const FixedPointRect& o) {
    ulx = std::min(ulx, o.ulx);
    uly = std::min(uly, o.uly);
    lrx = std::max(lrx, o.lrx);
    lry = std::max(lry, o.lry);
}

FixedPointRect FixedPointRect::intersection(const FixedPointRect& o) const {
    if (isNull() || o.isNull()) return FixedPointRect();
    // Rectangles that don't meet give crossed edges: 0 to 40 with 80 to 120 yields ulx 80 and lrx
    // 40.
    return FixedPointRect(std::max(ulx, o.ulx), std::max(uly, o.uly), std::min(lrx, o.lrx), std::min(lry, o.lry));
}

bool FixedPointRect::containsPoint(std::int32_t x, std::int32_t y) const {
    if (isNull()) return false;
    return ulx <= x && x <= lrx && uly <= y && y <= lry;
}

bool FixedPointRect::contains(const FixedPointRect& o) const {
    return o.ulx >= ulx && o.uly >= uly && o.lrx <= lrx && o.lry <= lry;
}

namespace {
// Converts a scaled pixel edge back to quarter pixels, saturating instead of overflowing.
std::int32_t toQuarterPixels(double pixels) {
    constexpr double Lo = static_cast<double>(FixedPointRect::NullLower / 4);
    constexpr double Hi = static_cast<double>(FixedPointRect::NullUpper / 4);
    // The negated test also catches NaN, which becomes 0. The limits are a quarter of the null
    // bounds, so the multiplication by 4 can't overflow.
    if (!(pixels >= Lo)) pixels = std::isnan(pixels) ? 0.0 : Lo;
    if (pixels > Hi) pixels = Hi;
    return static_cast<std::int32_t>(pixels) * 4;
}
}  // namespace

FixedPointRect FixedPointRect::scaled(float scaleX, float scaleY) const {
    // Rounds up to a whole pixel, in 64 bits so that adding 3 can't overflow. At scale 2, edges 5
    // and 9 become pixels 1 and 3, then 2 and 6, and return as 8 and 24.
    const auto up = [](std::int32_t v) { return static_cast<std::int32_t>((static_cast<std::int64_t>(v) + 3) >> 2); };
    return FixedPointRect(toQuarterPixels(std::floor(static_cast<float>(ulx >> 2) * scaleX)),
                          toQuarterPixels(std::floor(static_cast<float>(uly >> 2) * scaleY)),
                          toQuarterPixels(std::ceil(static_cast<float>(up(lrx)) * scaleX)),
                          toQuarterPixels(std::ceil(static_cast<float>(up(lry)) * scaleY)));
}

}  // namespace QX64
