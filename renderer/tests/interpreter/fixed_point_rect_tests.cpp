/*
 * Pins down a rectangle held in quarter pixels: when it is null or just empty, how it merges and
 * intersects, and how its edges round to whole pixels. Inverted edges, as left by intersecting
 * rectangles that lie apart, read as null, and a null rectangle has to stay null when scaled. The
 * caller picks the rounding of each edge.
 */
#include <gtest/gtest.h>

#include "qx64/interpreter/fixed_point_rect.hpp"

namespace {

using QX64::FixedPointRect;

TEST(FixedPointRect, NullMergesIntoWhatIsMerged) {
    FixedPointRect r;
    EXPECT_TRUE(r.isNull());
    EXPECT_TRUE(r.isEmpty());
    EXPECT_FALSE(r.containsPoint(0, 0));
    r.merge(FixedPointRect(4, 8, 20, 24));
    EXPECT_EQ(r, FixedPointRect(4, 8, 20, 24));
    r.makeNull();
    EXPECT_EQ(r, FixedPointRect::resetNull());
}

TEST(FixedPointRect, ZeroSizeIsEmptyButNotNull) {
    const FixedPointRect r(0, 0, 0, 0);
    EXPECT_TRUE(r.isEmpty());
    EXPECT_FALSE(r.isNull());
    EXPECT_TRUE(r.containsPoint(0, 0));
    EXPECT_FALSE(r.containsPoint(1, 0));
}

TEST(FixedPointRect, Intersections) {
    const FixedPointRect touching = FixedPointRect(0, 0, 40, 40).intersection(FixedPointRect(40, 40, 80, 80));
    EXPECT_EQ(touching, FixedPointRect(40, 40, 40, 40));
    EXPECT_FALSE(touching.isNull());
    EXPECT_TRUE(touching.isEmpty());

    const FixedPointRect apart = FixedPointRect(0, 0, 4, 4).intersection(FixedPointRect(8, 8, 12, 12));
    EXPECT_EQ(apart, FixedPointRect(8, 8, 4, 4));
    EXPECT_TRUE(apart.isNull());

    EXPECT_TRUE(FixedPointRect().intersection(FixedPointRect(0, 0, 4, 4)).isNull());
    EXPECT_TRUE(FixedPointRect(0, 0, 40, 40).contains(FixedPointRect(4, 4, 40, 8)));
    EXPECT_FALSE(FixedPointRect(0, 0, 40, 40).contains(FixedPointRect(4, 4, 44, 8)));
}

TEST(FixedPointRect, EdgesRoundAsAsked) {
    struct Case {
        std::int32_t v;
        std::uint32_t ceil;
        std::int32_t edge;
    };
    // 5 is 1.25 pixels: 1 down, 2 up. -1 is -0.25 and must go down to -1, which a division
    // truncating towards zero would miss.
    const Case cases[] = {{5, 0, 1}, {5, 1, 2}, {-1, 0, -1}, {-1, 1, 0}, {8, 1, 2}, {8, 0x100, 2}, {7, 0x101, 2}};
    for (const Case& c : cases) {
        const FixedPointRect r(c.v, c.v, c.v, c.v);
        EXPECT_EQ(r.left(c.ceil), c.edge) << c.v << " " << c.ceil;
        EXPECT_EQ(r.right(c.ceil), c.edge) << c.v << " " << c.ceil;
        EXPECT_EQ(r.top(c.ceil), c.edge);
        EXPECT_EQ(r.bottom(c.ceil), c.edge);
    }
    // Left 1.25 goes up to 2 and right 4.75 down to 4, a width of 2; the height is 5 - 1 = 4.
    EXPECT_EQ(FixedPointRect(5, 0, 19, 8).width(1, 0), 2);
    EXPECT_EQ(FixedPointRect(0, 5, 8, 19).height(0, 1), 4);
}

TEST(FixedPointRect, ScaledCoversTheScaledPixels) {
    // 1 x 2 = 2 goes down to 0 and 7 x 2 = 14 up to 16, both whole pixels.
    EXPECT_EQ(FixedPointRect(1, 1, 7, 7).scaled(2.0f, 2.0f), FixedPointRect(0, 0, 16, 16));
    EXPECT_EQ(FixedPointRect(4, 8, 12, 16).scaled(1.5f, 0.5f), FixedPointRect(4, 4, 20, 8));
}

TEST(FixedPointRect, ScaledExtremesSaturateInsteadOfOverflowing) {
    // 2^30 x 8 is 2^33, beyond std::int32_t; the signs must hold.
    const FixedPointRect big(-(1 << 30), -(1 << 30), 1 << 30, 1 << 30);
    const FixedPointRect s = big.scaled(8.0f, 8.0f);
    EXPECT_LT(s.ulx, 0);
    EXPECT_GT(s.lrx, 0);
    EXPECT_EQ(s.ulx % 4, 0);
    const FixedPointRect n = FixedPointRect().scaled(2.0f, 2.0f);
    EXPECT_TRUE(n.isNull());
}

}  // namespace
