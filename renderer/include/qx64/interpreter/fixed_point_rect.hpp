#pragma once
// A rectangle in console screen coordinates, held in the RDP's 10.2 fixed point (quarter
// pixels). The null rectangle is inverted so that merging anything into it gives that thing.

#include <cstdint>
#include <limits>

namespace QX64 {

struct FixedPointRect {
    static constexpr std::int32_t NullUpper = std::numeric_limits<std::int32_t>::max();
    static constexpr std::int32_t NullLower = std::numeric_limits<std::int32_t>::min();

    std::int32_t ulx = NullUpper;
    std::int32_t uly = NullUpper;
    std::int32_t lrx = NullLower;
    std::int32_t lry = NullLower;

    constexpr FixedPointRect() = default;
    constexpr FixedPointRect(std::int32_t ulx_, std::int32_t uly_, std::int32_t lrx_, std::int32_t lry_)
        : ulx(ulx_), uly(uly_), lrx(lrx_), lry(lry_) {}

    FixedPointRect& makeNull() {
        *this = FixedPointRect();
        return *this;
    }
    static constexpr FixedPointRect resetNull() { return FixedPointRect(); }

    constexpr bool isNull() const { return lrx < ulx || lry < uly; }
    constexpr bool isEmpty() const { return ulx >= lrx || uly >= lry; }

    void merge(const FixedPointRect& o);
    FixedPointRect intersection(const FixedPointRect& o) const;
    bool containsPoint(std::int32_t x, std::int32_t y) const;
    bool contains(const FixedPointRect& o) const;

    // Integer edges: ceil 0 rounds down, 1 rounds up (only the low byte of ceil counts).
    std::int32_t left(std::uint32_t ceil) const { return edge(ulx, ceil); }
    std::int32_t top(std::uint32_t ceil) const { return edge(uly, ceil); }
    std::int32_t right(std::uint32_t ceil) const { return edge(lrx, ceil); }
    std::int32_t bottom(std::uint32_t ceil) const { return edge(lry, ceil); }
    std::int32_t width(std::uint32_t ceilLeft, std::uint32_t ceilRight) const {
        return right(ceilRight) - left(ceilLeft);
    }
    std::int32_t height(std::uint32_t ceilTop, std::uint32_t ceilBottom) const {
        return bottom(ceilBottom) - top(ceilTop);
    }

    // The rectangle covering this one's pixels scaled by the factors, edges rounded outward.
    FixedPointRect scaled(float scaleX, float scaleY) const;

    constexpr bool operator==(const FixedPointRect&) const = default;

private:
    static std::int32_t edge(std::int32_t v, std::uint32_t ceil) {
        const std::int64_t up = (ceil & 0xFF) != 0 ? 3 : 0;
        return static_cast<std::int32_t>((static_cast<std::int64_t>(v) + up) >> 2);
    }
};

}  // namespace QX64
