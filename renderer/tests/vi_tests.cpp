#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qx64/vi.hpp"

namespace {

constexpr std::uint32_t Type16 = 2, Type32 = 3, Serrate = 1u << 6, GammaEnable = 1u << 3;

// A 320x240 picture: vStart 37, vEnd 511, xScale 512 (320 pixels across 640), yScale 1024.
QX64::VI example(std::uint32_t type = Type16) {
    QX64::VI vi;
    vi.status = type;
    vi.origin = 0x100000;
    vi.width = 320;
    vi.vSync = 525;
    vi.hRegion = (108u << 16) | 748u;
    vi.vRegion = (37u << 16) | 511u;
    vi.xTransform = 512;
    vi.yTransform = 1024;
    return vi;
}

TEST(VI, FieldsComeFromTheirBits) {
    QX64::VI vi;
    vi.status = 0x1ABCD;
    vi.burst = (0x155u << 20) | (0x9u << 16) | (0x22u << 8) | 0x33u;
    vi.hSync = (0x15u << 16) | 0xC15u;
    vi.leap = (0xC12u << 16) | 0xC34u;
    vi.xTransform = (0x123u << 16) | 0x456u;
    vi.yTransform = (0x789u << 16) | 0xABCu;
    EXPECT_EQ(vi.type(), 1u);
    EXPECT_TRUE(vi.gammaEnable());
    EXPECT_TRUE(vi.gammaDitherEnable());
    EXPECT_FALSE(vi.divotEnable());
    EXPECT_TRUE(vi.serrate());
    EXPECT_TRUE(vi.testMode());
    EXPECT_EQ(vi.aaMode(), 3u);
    EXPECT_TRUE(vi.diagnostics());
    EXPECT_EQ(vi.pixelAdvance(), 0xAu);
    EXPECT_TRUE(vi.ditherFilter());
    EXPECT_EQ(vi.hSyncWidth(), 0x33u);
    EXPECT_EQ(vi.colorWidth(), 0x22u);
    EXPECT_EQ(vi.vSyncWidth(), 0x9u);
    EXPECT_EQ(vi.colorStart(), 0x155u);
    EXPECT_EQ(vi.hSyncPeriod(), 0xC15u);
    EXPECT_EQ(vi.hSyncLeap(), 0x15u);
    EXPECT_EQ(vi.leapA(), 0xC12u);
    EXPECT_EQ(vi.leapB(), 0xC34u);
    EXPECT_EQ(vi.xOffset(), 0x123u);
    EXPECT_EQ(vi.xScale(), 0x456u);
    EXPECT_EQ(vi.yOffset(), 0x789u);
    EXPECT_EQ(vi.yScale(), 0xABCu);
}

TEST(VI, FromRegistersKeepsConsoleOrder) {
    std::uint32_t words[14];
    for (int i = 0; i < 14; ++i) words[i] = 100 + i;
    const QX64::VI vi = QX64::VI::fromRegisters(words);
    EXPECT_EQ(vi.status, 100u);
    EXPECT_EQ(vi.origin, 101u);
    EXPECT_EQ(vi.hRegion, 109u);
    EXPECT_EQ(vi.vRegion, 110u);
    EXPECT_EQ(vi.yTransform, 113u);
    EXPECT_EQ(vi.maxHeight, 0u);
}

TEST(VIFramebufferSize, Cases) {
    struct Case {
        const char* name;
        void (*edit)(QX64::VI&);
        QX64::VISize size;
    } cases[] = {
        {"example", [](QX64::VI&) {}, {320, 240}},
        {"vEnd equals vStart", [](QX64::VI& v) { v.vRegion = (200u << 16) | 200u; }, {0, 0}},
        {"vEnd below vStart", [](QX64::VI& v) { v.vRegion = (300u << 16) | 100u; }, {0, 0}},
        {"yScale 0", [](QX64::VI& v) { v.yTransform = 0; }, {0, 0}},
        {"width 0", [](QX64::VI& v) { v.width = 0; }, {0, 0}},
        {"maxHeight 200", [](QX64::VI& v) { v.maxHeight = 200; }, {320, 200}},
        {"maxHeight 300", [](QX64::VI& v) { v.maxHeight = 300; }, {320, 240}},
        {"h exactly 240 rounds up to 244", [](QX64::VI& v) { v.vRegion = (31u << 16) | 511u; }, {320, 244}},
        {"h 236 gives 240", [](QX64::VI& v) { v.vRegion = (39u << 16) | 511u; }, {320, 240}},
        {"yScale 2048 doubles the lines", [](QX64::VI& v) { v.yTransform = 2048; }, {320, 476}},
        // Interlaced: a 640-wide line over the 640 screen pixels is kept...
        {"serrate wide line", [](QX64::VI& v) { v.status |= Serrate; v.width = 640; v.xTransform = 1024; }, {640, 240}},
        // ...but one twice as wide as what is shown is halved.
        {"serrate halves", [](QX64::VI& v) { v.status |= Serrate; v.width = 1280; v.xTransform = 1024; }, {640, 476}},
        {"serrate with xScale 0 halves", [](QX64::VI& v) { v.status |= Serrate; v.xTransform = 0; }, {160, 476}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QX64::VI vi = example();
        c.edit(vi);
        EXPECT_EQ(vi.framebufferSize(), c.size) << vi.framebufferSize().width << "x" << vi.framebufferSize().height;
    }
}

TEST(VIFramebufferAddress, Cases) {
    struct Case {
        const char* name;
        std::uint32_t status;
        std::uint32_t origin;
        std::uint32_t currentLine;
        std::uint32_t expected;
    } cases[] = {
        {"blank", 0, 0x100000, 0, 0x100000},
        {"reserved", 1, 0x100000, 1, 0x100000},
        {"16-bit", Type16, 0x100000, 0, 0x100000 - 640},
        {"16-bit serrate even", Type16 | Serrate, 0x100000, 2, 0x100000 - 640},
        {"16-bit serrate odd", Type16 | Serrate, 0x100000, 3, 0x100000 - 1280},
        {"32-bit", Type32, 0x100000, 0, 0x100000 - 1280},
        {"origin below one line", Type16, 600, 0, 600},
        {"origin exactly one line", Type16, 640, 0, 0},
        {"serrate origin below two lines", Type16 | Serrate, 1000, 1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QX64::VI vi = example();
        vi.status = c.status;
        vi.origin = c.origin;
        vi.vCurrentLine = c.currentLine;
        EXPECT_EQ(vi.framebufferAddress(), c.expected);
    }
}

TEST(VI, BlankVI) {
    QX64::VI vi = example(0);
    EXPECT_EQ(vi.framebufferAddress(), vi.origin);
    EXPECT_EQ(vi.pixelSize(), 0);
    EXPECT_FALSE(vi.isVisible());
    for (std::uint32_t a : {0u, 0x1000u, vi.origin - 640, vi.origin}) EXPECT_EQ(vi.fieldLinesBelow(a), 0u);
}

TEST(VI, PixelSizeAndVisibility) {
    EXPECT_EQ(example(1).pixelSize(), 0);
    EXPECT_EQ(example(Type16).pixelSize(), 2);
    EXPECT_EQ(example(Type32).pixelSize(), 3);
    EXPECT_TRUE(example().isVisible());
    QX64::VI noStart = example();
    noStart.hRegion = 748;
    EXPECT_FALSE(noStart.isVisible());
}

TEST(VI, FieldLinesBelow) {
    const QX64::VI vi = example();
    EXPECT_EQ(vi.fieldLinesBelow(vi.origin - 3200), 2u);  // five lines: at most 2
    EXPECT_EQ(vi.fieldLinesBelow(vi.origin - 960), 1u);
    EXPECT_EQ(vi.fieldLinesBelow(vi.origin - 639), 0u);
    EXPECT_EQ(vi.fieldLinesBelow(vi.origin), 0u);
    EXPECT_EQ(vi.fieldLinesBelow(vi.origin + 640), 0u);
    EXPECT_EQ(example(Type32).fieldLinesBelow(vi.origin - 1280), 1u);
    QX64::VI empty = example();
    empty.vRegion = 0;
    EXPECT_EQ(empty.fieldLinesBelow(0), 0u);
}

TEST(VI, ComparisonsLookAtTheirOwnWords) {
    const QX64::VI a = example();
    QX64::VI b = a;
    b.maxHeight = 100;
    EXPECT_FALSE(a.registersDiffer(b));
    EXPECT_TRUE(a.sameDisplayMode(b));
    b.origin += 640;
    b.status = Type32;
    EXPECT_TRUE(a.registersDiffer(b));
    EXPECT_TRUE(a.sameDisplayMode(b));  // status and origin are not part of the mode
    b = a;
    b.vBurst = 1;
    EXPECT_TRUE(a.registersDiffer(b));
    EXPECT_TRUE(a.sameDisplayMode(b));
    b = a;
    b.xTransform = (1u << 16) | 512u;
    EXPECT_FALSE(a.sameDisplayMode(b));
    b = a;
    b.width = 640;
    EXPECT_FALSE(a.sameDisplayMode(b));
}

TEST(VI, ScalesAndGamma) {
    QX64::VI vi = example();
    EXPECT_EQ(vi.gammaValue(), 1.0f);
    vi.status |= GammaEnable;
    EXPECT_EQ(vi.gammaValue(), 0.45454544f);
    vi.xTransform = (512u << 16) | 512u;
    EXPECT_EQ(vi.xScaleFactor(), 2.0f);
    EXPECT_EQ(vi.xScaleOffset(), 0.5f);
    EXPECT_EQ(vi.yScaleFactor(), 1.0f);
    EXPECT_EQ(vi.yScaleOffset(), 0.0f);
    vi.xTransform = 0;
    EXPECT_EQ(vi.xScaleFactor(), std::numeric_limits<float>::infinity());
}

TEST(VI, AspectRatioScale) {
    EXPECT_EQ(example().aspectRatioScale(), 1.0f);  // 320 pixels across 640: exactly the console's shape
    QX64::VI wide = example();
    wide.xTransform = 640;  // 320 pixels across 512 screen pixels
    EXPECT_FLOAT_EQ(wide.aspectRatioScale(), 0.8f);
    QX64::VI pal = example();
    pal.vSync = 625;
    EXPECT_FLOAT_EQ(pal.aspectRatioScale(), 1.2f);
    QX64::VI nearlyOne = example();
    nearlyOne.xTransform = 520;  // within 3 % of 1
    EXPECT_EQ(nearlyOne.aspectRatioScale(), 1.0f);
    QX64::VI extreme = example();
    extreme.xTransform = 100;  // above 4
    EXPECT_EQ(extreme.aspectRatioScale(), 1.0f);
    for (auto edit : {+[](QX64::VI& v) { v.xTransform = 0; }, +[](QX64::VI& v) { v.yTransform = 0; },
                      +[](QX64::VI& v) { v.width = 0; }, +[](QX64::VI& v) { v.vRegion = 0; }}) {
        QX64::VI vi = example();
        edit(vi);
        EXPECT_EQ(vi.aspectRatioScale(), 1.0f);
    }
}

TEST(VIHistory, StartsZeroed) {
    QX64::VIHistory h;
    EXPECT_EQ(h.viIndex(), 0);
    EXPECT_FALSE(h.current().vi.isVisible());
    EXPECT_EQ(h.current().vi.framebufferSize(), QX64::VISize{});
    EXPECT_EQ(h.stableRefreshRate(), 0u);
}

TEST(VIHistory, StableRefreshRate) {
    struct Case {
        std::uint32_t a, b, c, rate;
    } cases[] = {{2, 2, 2, 30}, {1, 1, 1, 60}, {3, 3, 3, 20}, {2, 2, 3, 0}, {0, 0, 0, 0}, {7, 7, 7, 8}, {100, 100, 100, 0}};
    for (const Case& c : cases) {
        QX64::VIHistory h;
        h.pushInterval(c.a);
        h.pushInterval(c.b);
        h.pushInterval(c.c);
        EXPECT_EQ(h.stableRefreshRate(), c.rate) << c.a << "," << c.b << "," << c.c;
    }
    QX64::VIHistory h;
    for (std::uint32_t n : {5u, 2u, 2u, 2u}) h.pushInterval(n);  // the 5 has been overwritten
    EXPECT_EQ(h.stableRefreshRate(), 30u);
    EXPECT_EQ(h.intervalIndex(), 1);
}

TEST(VIHistory, PushesWrapOverThreeSlots) {
    QX64::VIHistory h;
    for (std::uint32_t i = 1; i <= 4; ++i) {
        QX64::VI vi = example();
        vi.origin = i * 0x1000;
        h.pushVI(vi, 300 + i);
    }
    EXPECT_EQ(h.viIndex(), 1);
    EXPECT_EQ(h.current().vi.origin, 0x4000u);
    EXPECT_EQ(h.current().fbWidth, 304u);
    for (const auto& s : h.snapshots()) EXPECT_NE(s.vi.origin, 0x1000u);  // the first one is gone
}

}  // namespace
