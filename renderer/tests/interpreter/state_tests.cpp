/*
 * Drives the interpreter with display-list words and direct RDP calls, then checks the registers,
 * draw calls and texture tiles that result. Setters store a value and mark an attribute in
 * State::changedAttributes; setupDrawCall() brings the marked attributes into the current draw
 * call and clears the mask, and submitDrawCallIfChanged() hands a finished call to the workload. A
 * new State starts with all attributes marked, so tests that look for a mark clear the mask first.
 * The last tests follow tile descriptors into shader tiles, loads into draw calls, and tiles that
 * come from a framebuffer.
 */
#include <cmath>
#include <functional>

#include "interpreter_fixture.hpp"
#include "qx64/emulator_configuration.hpp"

namespace {

using qx64test::Cmd;
using QX64::DrawAttribute;
using QX64::RDP;

class Commands : public qx64test::InterpreterTest {
protected:
    void SetUp() override {
        startTask();
        // Without this, marks left from start-up would satisfy marked() whatever the command did.
        state_->changedAttributes = 0;
    }
};

// One row of the table test: `cmds` runs as a display list, `marks` must then be set in the mask,
// and `check` looks at the stored values. Other marks set by the same list are not checked.
struct CommandCase {
    const char* name;
    std::vector<Cmd> cmds;
    DrawAttribute marks;
    std::function<void(const QX64::State&)> check;
};

// Scales an 8-bit channel so that 0xFF is exactly 1.0; 0x80 gives 128/255, slightly over one half.
constexpr float c255(std::uint32_t v) { return static_cast<float>(v) / 255.0f; }

TEST_F(Commands, EachCommandSetsItsStateAndMarksItsAttribute) {
    const CommandCase cases[] = {
        {"env colour", {{0xFB000000, 0xFF804020}}, DrawAttribute::EnvColor,
         [](const QX64::State& s) {
             // Red is the top byte and alpha the lowest: 0xFF804020 is r 0xFF, g 0x80, b 0x40, a
             // 0x20.
             EXPECT_EQ(s.rdp->envColorStack.top(), (QX64::Color4{1.0f, c255(0x80), c255(0x40), c255(0x20)}));
         }},
        {"prim colour and LOD", {{0xFA001FFF, 0x00FF0000}}, DrawAttribute::PrimColor,
         [](const QX64::State& s) {
             // The first word ends in 0x1FFF: the low byte 0xFF is divided by 256 and the byte
             // above it, 0x1F, by 32. Neither can reach 1.0, unlike the colour channels, which
             // divide by 255.
             EXPECT_FLOAT_EQ(s.rdp->primLODStack.top().r, 255.0f / 256.0f);
             EXPECT_FLOAT_EQ(s.rdp->primLODStack.top().g, 31.0f / 32.0f);
             EXPECT_FLOAT_EQ(s.rdp->primColorStack.top().g, 1.0f);
         }},
        {"blend colour", {{0xF9000000, 0x000000FF}}, DrawAttribute::BlendColor,
         [](const QX64::State& s) { EXPECT_FLOAT_EQ(s.rdp->blendColorStack.top().a, 1.0f); }},
        {"fog colour", {{0xF8000000, 0x00FF0000}}, DrawAttribute::FogColor,
         [](const QX64::State& s) { EXPECT_FLOAT_EQ(s.rdp->fogColorStack.top().g, 1.0f); }},
        {"fill colour", {{0xF7000000, 0xDEADBEEF}}, DrawAttribute::FillColor,
         [](const QX64::State& s) { EXPECT_EQ(s.rdp->fillColorStack.top(), 0xDEADBEEFu); }},
        {"prim depth drops bit 15", {{0xEE000000, 0x8000FFFF}}, DrawAttribute::PrimDepth,
         [](const QX64::State& s) {
             // The upper half, 0x8000, is nothing but bit 15 and so reads as 0; the lower half,
             // 0xFFFF, reaches full scale.
             EXPECT_FLOAT_EQ(s.rdp->primDepthStack.top().r, 0.0f);
             EXPECT_FLOAT_EQ(s.rdp->primDepthStack.top().g, 1.0f);
         }},
        {"combine", {{0xFC121824, 0xFF33FFFF}}, DrawAttribute::Combine,
         [](const QX64::State& s) { EXPECT_EQ(s.rdp->combineStack.top(), 0xFF33FFFF00121824ull); }},
        {"set tile",
         {{0xF5101000 | (8u << 9) | 0x100, 0x07000000 | (2u << 20) | (1u << 18) | (5u << 14) | (3u << 10) | (1u << 8) |
                                               (4u << 4) | 2u}},
         DrawAttribute::Texture,
         [](const QX64::State& s) {
             // The 0x1000 in the first constant and 8 << 9 are the same bit, so the line is 8 and
             // not 16. The tile number, 7, comes from bits 24-26 of the second word.
             const RDP::Tile& t = s.rdp->tiles[7];
             EXPECT_EQ(t.fmt, 0);
             EXPECT_EQ(t.siz, 2);
             EXPECT_EQ(t.line, 8);
             EXPECT_EQ(t.tmem, 0x100);
             EXPECT_EQ(t.palette, 2);
             EXPECT_EQ(t.cmt, 1);
             EXPECT_EQ(t.maskt, 5);
             EXPECT_EQ(t.shiftt, 3);
             EXPECT_EQ(t.cms, 1);
             EXPECT_EQ(t.masks, 4);
             EXPECT_EQ(t.shifts, 2);
         }},
        {"tile size", {{0xF2004008, 0x0307C07C}}, DrawAttribute::Texture,
         [](const QX64::State& s) {
             // Coordinates are 12-bit fields in quarter texels: 0x07C is 124, or texel 31. The
             // digit 3 above them in the second word picks the tile.
             const RDP::Tile& t = s.rdp->tiles[3];
             EXPECT_EQ(t.uls, 4);
             EXPECT_EQ(t.ult, 8);
             EXPECT_EQ(t.lrs, 124);
             EXPECT_EQ(t.lrt, 124);
         }},
        {"texture image through a segment", {{0xDB060008, 0x00100000}, {0xFD10013F, 0x02000040}}, DrawAttribute::Texture,
         [](const QX64::State& s) {
             // The first command writes segment 2 (offset 8, four bytes per segment) with base
             // 0x100000, so 0x02000040 resolves to 0x100040. The width is stored less one: 0x13F
             // becomes 320.
             EXPECT_EQ(s.rdp->textureImage.address, 0x00100040u);
             EXPECT_EQ(s.rdp->textureImage.siz, 2);
             EXPECT_EQ(s.rdp->textureImage.width, 320);
         }},
        {"scissor", {{0xED000000 | (8u << 12) | 16u, 0x02000000 | (1280u << 12) | 960u}}, DrawAttribute::Scissor,
         [](const QX64::State& s) {
             // The rectangle stays in quarter pixels: 1280 x 960 is a 320 x 240 screen.
             EXPECT_EQ(s.rdp->scissorStack.top().rect, QX64::FixedPointRect(8, 16, 1280, 960));
             EXPECT_EQ(s.rdp->scissorStack.top().mode, 2);
         }},
        {"convert", {{0xEC000000 | (0x1FFu << 13) | (0x155u << 4) | 0xA, 0x08000000 | (0x0AAu << 18) | (0x0F0u << 9) | 0x00F}},
         DrawAttribute::Convert,
         [](const QX64::State& s) {
             // Six 9-bit fields, the third split across the words: its upper four bits, 0xA, end
             // the first word and its lower five, 1, start the second, giving (0xA << 5) | 1 =
             // 321. The first field stays 0x1FF = 511, so no sign extension happens here.
             EXPECT_EQ(s.rdp->convert, (std::array<std::int32_t, 6>{0x1FF, 0x155, (0xA << 5) | 1, 0xAA, 0xF0, 0xF}));
         }},
        {"key R", {{0xEB000000, 0x0FFF80FF}}, DrawAttribute::Key,
         [](const QX64::State& s) {
             // The centre is bits 8-15 and the scale bits 0-7; the upper half of the word is not
             // checked here.
             EXPECT_FLOAT_EQ(s.rdp->keyCenter.r, c255(0x80));
             EXPECT_FLOAT_EQ(s.rdp->keyScale.r, 1.0f);
         }},
        {"key GB", {{0xEA000000, 0x11223344}}, DrawAttribute::Key,
         [](const QX64::State& s) {
             EXPECT_FLOAT_EQ(s.rdp->keyCenter.g, c255(0x11));
             EXPECT_FLOAT_EQ(s.rdp->keyScale.g, c255(0x22));
             EXPECT_FLOAT_EQ(s.rdp->keyCenter.b, c255(0x33));
             EXPECT_FLOAT_EQ(s.rdp->keyScale.b, c255(0x44));
         }},
        {"other mode through the RSP", {{0xEF382C00, 0x00504240}}, DrawAttribute::OtherMode,
         [](const QX64::State& s) {
             // The RSP holds its own copy of the mode beside the RDP's, and the command has to
             // reach both.
             EXPECT_EQ(s.rdp->otherMode.high, 0x382C00u);
             EXPECT_EQ(s.rdp->otherMode.low, 0x00504240u);
             EXPECT_EQ(s.rsp->otherMode().high, 0x382C00u);
         }},
        // G_SETOTHERMODE_H with shift 20 and length 2 (the cycle type): w0 8-15 = 32 - 20 - 2.
        {"other-mode high field", {{0xE3000A01, 0x00300000}}, DrawAttribute::OtherMode,
         [](const QX64::State& s) { EXPECT_EQ(s.rdp->otherMode.high, (QX64::RSP::ResetOtherModeHigh & ~0x300000u) | 0x300000u); }},
        {"other-mode low field", {{0xE2001D00, 0x00000004}}, DrawAttribute::OtherMode,
         [](const QX64::State& s) { EXPECT_EQ(s.rdp->otherMode.low, 0x4u); }},
        {"geometry mode", {{0xD9FFFFFE, 0x00000205}}, DrawAttribute::GeometryMode,
         [](const QX64::State& s) { EXPECT_EQ(s.rsp->geometryMode(), (QX64::RSP::ResetGeometryMode & ~1u) | 0x205u); }},
        {"texture", {{0xD7002A03, 0x80004000}}, DrawAttribute::Texture,
         [](const QX64::State& s) {
             // Byte 0x2A holds the tile in its low three bits (2) and the highest level above them
             // (5), which is stored as a count of 6.
             EXPECT_EQ(s.rsp->texture.tile, 2);
             EXPECT_EQ(s.rsp->texture.levels, 6);
             EXPECT_EQ(s.rsp->texture.on, 1);
             EXPECT_EQ(s.rsp->textureScaleS, 0x8000);
             EXPECT_EQ(s.rsp->textureScaleT, 0x4000);
         }},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh task and an empty mask, so neither values nor marks from
        // the row before can make it pass.
        startTask();
        state_->changedAttributes = 0;
        runList(c.cmds);
        EXPECT_TRUE(marked(c.marks));
        c.check(*state_);
    }
}

// Segment 6 (offset 0x18 / 4) gets base 0x200000, which both image addresses then go through.
// Image changes are reported by their own flags, colorImageChanged and depthImageChanged, and must
// leave the attribute mask at 0.
TEST_F(Commands, ImageCommandsGoThroughTheRSPWithoutMarkingAttributes) {
    runList({{0xDB060018, 0x00200000}, {0xFF10013F, 0x06000100}, {0xFE000000, 0x06001000}});
    EXPECT_EQ(state_->rdp->colorImage.address, 0x200100u);
    EXPECT_EQ(state_->rdp->colorImage.width, 320);
    EXPECT_TRUE(state_->rdp->colorImageChanged);
    EXPECT_EQ(state_->rdp->depthImageAddress, 0x201000u);
    EXPECT_TRUE(state_->rdp->depthImageChanged);
    EXPECT_EQ(state_->changedAttributes, 0u);
}

// Values are signed 16-bit halves: 0xFFFE is -2, and 0x01F4FE0C is 500 and -500. The last two
// words use an offset and an index that must leave these results alone.
TEST_F(Commands, MoveWordSetsClipRatioAndFogAndIgnoresOthers) {
    runList({{0xDB04000C, 0x0000FFFE}, {0xDB080000, 0x01F4FE0C}, {0xDB040000, 5}, {0xDB7F0000, 1}});
    EXPECT_EQ(state_->rsp->clipRatio[1], -2);
    EXPECT_FLOAT_EQ(state_->rsp->fogMultiplier, 500.0f);
    EXPECT_FLOAT_EQ(state_->rsp->fogOffset, -500.0f);
}

TEST_F(Commands, RDPHalfWordsAreKept) {
    runList({{0xE1000000, 0xAAAA}, {0xF1000000, 0xBBBB}});
    EXPECT_EQ(state_->rdpHalf1, 0xAAAAu);
    EXPECT_EQ(state_->rdpHalf2, 0xBBBBu);
}

// The RDP state on its own.
class RDPState : public qx64test::InterpreterTest {
protected:
    RDP& rdp() { return *state_->rdp; }
};

// The setter compares with the image it holds and raises the flag only on a difference. The flag
// is cleared by hand before each call so that it shows the effect of that call alone.
TEST_F(RDPState, SameColorImageTwiceChangesOnce) {
    rdp().colorImageChanged = false;
    rdp().setColorImage(0, 2, 320, 0x100000);
    EXPECT_TRUE(rdp().colorImageChanged);
    rdp().colorImageChanged = false;
    rdp().setColorImage(0, 2, 320, 0x100000);
    EXPECT_FALSE(rdp().colorImageChanged);
}

// Normally only the low 24 bits survive, so 0x81234560 becomes 0x234560. With bit 0 of
// extendedFlags set, only bit 31 is dropped and 0x01234560 remains.
TEST_F(RDPState, Bit31KeepsThirtyOneBitsOnlyWithExtendedAddressing) {
    rdp().setColorImage(0, 2, 320, 0x81234560);
    EXPECT_EQ(rdp().colorImage.address, 0x234560u);
    state_->extendedFlags = 1;
    rdp().setColorImage(0, 2, 320, 0x81234560);
    EXPECT_EQ(rdp().colorImage.address, 0x01234560u);
}

TEST_F(RDPState, ScissorOriginsFollowTheColourImageWidth) {
    rdp().setColorImage(0, 2, 320, 0x100000);
    struct Case {
        std::uint16_t origin;
        std::int32_t ulx;
    };
    // The origin is a fraction of the image width in 1024ths: 512 gives 320 x 4 x 512 / 1024 = 640
    // quarter pixels. 2048 is not scaled to 2560 but means no origin, so it adds nothing. The
    // colour image must be set first, as its width is used.
    for (const Case& c : {Case{512, 640}, Case{1024, 1280}, Case{2048, 0}, Case{0, 0}}) {
        QX64::RectAlignment a;
        a.leftOrigin = c.origin;
        rdp().setScissorAligned(0, 0, 0, 8, 8, a);
        EXPECT_EQ(rdp().scissorStack.top().rect.ulx, c.ulx) << c.origin;
        EXPECT_EQ(rdp().scissorStack.top().leftOrigin, c.origin);
    }
}

TEST_F(RDPState, ScissorIsClampedToTheAlignmentBounds) {
    QX64::RectAlignment a;
    a.ulxOffset = -100;
    a.lrxOffset = 1 << 30;
    a.minX = 0;
    a.maxX = 1280;
    a.minY = 4;
    a.maxY = 960;
    // Offsets are added before clamping: 8 - 100 is raised to 0. The right edge adds up to 2^31,
    // one more than a 32-bit signed integer holds, and must still end at 1280 rather than wrap to
    // a negative value.
    rdp().setScissorAligned(1, 8, 0, 1 << 30, 2000, a);
    EXPECT_EQ(rdp().scissorStack.top().rect, QX64::FixedPointRect(0, 4, 1280, 960));
}

TEST_F(RDPState, StacksStopAtSixteenAndOne) {
    rdp().setEnvColor(0xFF000000);
    // The stack starts at depth 1, so 17 pushes would reach 18; those past 16 are dropped. A push
    // copies the top entry, which is why red is still 1.0.
    for (int i = 0; i < 17; ++i) rdp().pushEnvColor();
    EXPECT_EQ(rdp().envColorStack.depth, 16);
    EXPECT_FLOAT_EQ(rdp().envColorStack.top().r, 1.0f);
    state_->changedAttributes = 0;
    for (int i = 0; i < 20; ++i) rdp().popEnvColor();
    EXPECT_EQ(rdp().envColorStack.depth, 1);
    EXPECT_TRUE(marked(DrawAttribute::EnvColor));

    state_->changedAttributes = 0;
    rdp().popCombine();
    EXPECT_FALSE(marked(DrawAttribute::Combine));  // a pop at depth 1 changes nothing

    // The LOD values are pushed and popped together with the primitive colour, so the pop brings
    // back 10 and not 20.
    rdp().setPrimColor(10, 1, 0);
    rdp().pushPrimColor();
    rdp().setPrimColor(20, 2, 0);
    rdp().popPrimColor();
    EXPECT_FLOAT_EQ(rdp().primLODStack.top().r, 10.0f / 256.0f);
}

// Repeating a value must not look like a change, since a mark is what separates one draw call from
// the next.
TEST_F(RDPState, UnchangedCombineAndOtherModeMarkNothing) {
    rdp().setCombine(5);
    rdp().setOtherMode(1, 2);
    state_->changedAttributes = 0;
    rdp().setCombine(5);
    rdp().setOtherMode(1, 2);
    EXPECT_EQ(state_->changedAttributes, 0u);
}

TEST_F(RDPState, CommandLengths) {
    // Lengths are in 64-bit words. A plain triangle takes 4; bit 0 of the opcode adds 2 for depth,
    // bit 1 adds 8 for texture and bit 2 adds 8 for shade, so 0x0F takes 4 + 2 + 8 + 8 = 22.
    const std::uint8_t tri[8] = {4, 6, 12, 14, 12, 14, 20, 22};
    for (int n = 0; n < 8; ++n) EXPECT_EQ(rdp().commandWords[0x08 + n], tri[n]);
    EXPECT_EQ(rdp().commandWords[0x24], 2);
    EXPECT_EQ(rdp().commandWords[0x25], 2);
    EXPECT_EQ(rdp().commandWords[0x3F], 1);
    // The table is indexed by the whole opcode byte: 0xE4 has the same low six bits as 0x24 but
    // its own length.
    EXPECT_EQ(rdp().commandWords[0xE4], 1);
}

// reset() opens the scissor to 8192 quarter pixels (2048 pixels) and clears the extended flags,
// while tiles and the colour image survive, so code that runs after it can still depend on them.
TEST_F(RDPState, ResetKeepsTilesAndImages) {
    rdp().setTile(1, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().setColorImage(0, 2, 320, 0x1000);
    rdp().setScissor(0, 0, 0, 4, 4);
    rdp().setExtendedModeBit3(1);
    rdp().reset();
    EXPECT_EQ(rdp().tiles[1].line, 8);
    EXPECT_EQ(rdp().colorImage.width, 320);
    EXPECT_EQ(rdp().scissorStack.top().rect, QX64::FixedPointRect(0, 0, 8192, 8192));
    EXPECT_EQ(rdp().extendedModeFlags, 0u);
}

// Segment resolution.
TEST_F(RDPState, SegmentResolution) {
    QX64::RSP& rsp = *state_->rsp;
    rsp.setSegment(3, 0x100000);
    struct Case {
        std::uint32_t segmented;
        bool extended;
        std::uint32_t resolved;
    };
    // Only bits 24-27 choose the segment, so 0x13 selects segment 3 as 0x03 does. Normal results
    // are rounded down to 8 bytes (0x17 to 0x10); an extended address with bit 31 set skips both
    // the segment table and the rounding.
    const Case cases[] = {
        {0x03000010, false, 0x100010}, {0x03000017, false, 0x100010}, {0x80123457, false, 0x123450},
        {0x80123457, true, 0x00123457}, {0x13000008, false, 0x100008},
    };
    for (const Case& c : cases) {
        state_->extendedFlags = c.extended ? 1 : 0;
        EXPECT_EQ(rsp.fromSegmented(c.segmented), c.resolved) << std::hex << c.segmented;
    }
}

// Draw calls and their changed attributes.
class DrawCalls : public qx64test::InterpreterTest {};

// No task is started here, so the mask still has its initial value and the first setup has to fill
// in every attribute, including those never set, such as the scissor.
TEST_F(DrawCalls, FirstSetUpCopiesEverythingAndClearsTheMask) {
    EXPECT_EQ(state_->changedAttributes, QX64::AllDrawAttributes);
    state_->rdp->setEnvColor(0xFF0000FF);
    state_->rdp->setFillColor(7);
    state_->setupDrawCall();
    EXPECT_EQ(state_->changedAttributes, 0u);
    EXPECT_FLOAT_EQ(state_->drawCall.envColor.r, 1.0f);
    EXPECT_EQ(state_->drawCall.fillColor, 7u);
    EXPECT_EQ(state_->drawCall.geometryMode, QX64::RSP::ResetGeometryMode);
    EXPECT_EQ(state_->drawCall.scissorRect, QX64::FixedPointRect(0, 0, 8192, 8192));
}

TEST_F(DrawCalls, EmptyDrawCallsAreDroppedAndAttributesCarryOver) {
    const auto& workload = static_cast<const QX64::BasicWorkload&>(*state_->workload);
    state_->setupDrawCall();
    state_->rdp->setEnvColor(0x11000000);
    state_->rdp->setEnvColor(0x22000000);
    // The call reports a change, but with no triangles nothing reaches the workload. Of the two
    // colours set before it, the last one wins.
    EXPECT_TRUE(state_->submitDrawCallIfChanged());
    EXPECT_TRUE(workload.allDrawCalls().empty());
    state_->setupDrawCall();
    // The count alone decides whether the call is kept, so no geometry has to be drawn.
    state_->drawCall.triangleCount = 3;
    state_->rdp->setFillColor(9);
    state_->submitDrawCallIfChanged();
    const std::vector<QX64::DrawCall> out = workload.allDrawCalls();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].envColor.r, c255(0x22));
    // The dropped call used up no index.
    EXPECT_EQ(out[0].callIndex, 0u);
    // The recorded mask names what ended this call, the fill colour, and not the environment
    // colour it was set up with, because setupDrawCall() had cleared that mark.
    EXPECT_EQ(out[0].changedAttributes, 1u << static_cast<std::uint32_t>(DrawAttribute::FillColor));
    EXPECT_EQ(state_->drawCall.triangleCount, 0u);
    EXPECT_FLOAT_EQ(state_->drawCall.envColor.r, c255(0x22));  // inherited by the next one
}

TEST_F(DrawCalls, TileCountFollowsCycleTypeCombinerAndLOD) {
    // Combine reading texel 0 in the second cycle only (colour a of cycle 1 = 1).
    const std::uint64_t texel0Second = static_cast<std::uint64_t>(1u << 5);
    // Cycle 0 reads texel 1 (colour a = 2), cycle 1 reads texel 0.
    const std::uint64_t both = static_cast<std::uint64_t>((2u << 20) | (1u << 5));
    struct Case {
        const char* name;
        std::uint32_t high;
        std::uint64_t combine;
        std::uint8_t levels;
        std::uint32_t tiles;
    };
    // Bits 20-21 of the high word are the cycle type and bit 16 turns on LOD. One-cycle mode reads
    // the second cycle's combiner fields. Copy needs one tile and fill none, whatever the combiner
    // says, and LOD takes the level count. In the two-cycle row both inputs mean texture 1, yet
    // the count is 2 because it has to reach the highest texture used.
    const Case cases[] = {
        {"one cycle", 0x000000, texel0Second, 0, 1}, {"one cycle, no texel", 0x000000, 0, 0, 0},
        {"two cycle", 0x100000, both, 0, 2},         {"copy", 0x200000, 0, 0, 1},
        {"fill", 0x300000, both, 0, 0},              {"LOD", 0x110000, 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_->rdp->setOtherMode(c.high, 0);
        state_->rdp->setCombine(c.combine);
        state_->drawCall.textureLevels = c.levels;
        // Writing textureLevels straight into the draw call sets no mark, so Texture is marked by
        // hand to have the tile count worked out again.
        state_->markAttributeChanged(DrawAttribute::Texture);
        state_->setupDrawCall();
        EXPECT_EQ(state_->drawCall.tileCount, c.tiles);
    }
}

TEST_F(DrawCalls, AlphaInputsCountAsTexels) {
    // Second cycle alpha c (low bits 18-20) code 1 reads texel 0 alpha.
    const std::uint64_t combine = static_cast<std::uint64_t>(1u << 18) << 32;
    // The command's second word sits in the upper half of the combine value, hence the shift by
    // 32. With a high mode of 0 this is one-cycle mode, where texel 0 keeps its plain meaning.
    EXPECT_TRUE(QX64::combinerUsesTexture(combine, 0, 0, false));
    // In two-cycle mode the second cycle's texel 0 means texture 1.
    EXPECT_TRUE(QX64::combinerUsesTexture(combine, 0x100000, 1, false));
    EXPECT_FALSE(QX64::combinerUsesTexture(combine, 0x100000, 0, false));
}

TEST(StateInterrupts, RaiseSetsTheMIBitsAndChecks) {
    std::uint32_t mi = 0;
    // The lambda captures nothing, so the counter must be static for it to be reached. It is set
    // back to 0 because a static keeps its value if the test is repeated in one process.
    static int checks = 0;
    checks = 0;
    QX64::State s(nullptr, 0, &mi, [](QX64::State*) { ++checks; });
    s.raiseSPInterrupt();
    s.raiseDPInterrupt();
    // The SP interrupt is bit 0 and the DP interrupt bit 5: 0x01 | 0x20. Each raise also runs the
    // check callback once.
    EXPECT_EQ(mi, 0x21u);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(s.fromRDRAM(0), nullptr);
}

TEST(StateMemory, APartialFinalWordIsNotConsoleMemory) {
    // Bytes lie at address XOR 3, so reading byte 4 of a 7-byte image would touch byte 7.
    std::uint8_t ram[8] = {};
    QX64::State s(ram, 7, nullptr, nullptr);
    // The size is rounded down to whole 32-bit words, so 7 becomes 4 and address 4 is already
    // outside.
    EXPECT_EQ(s.rdramSize, 4u);
    EXPECT_EQ(s.fromRDRAM(0, 4), ram);
    EXPECT_EQ(s.fromRDRAM(4), nullptr);
}

}  // namespace

namespace {

class TextureTiles : public qx64test::InterpreterTest {
protected:
    // Sets up a draw call with the given texture state. The fields are written directly into the
    // draw call, bypassing the RSP, so Texture has to be marked; otherwise a second call with the
    // same mode could keep the old tiles.
    void setupWith(std::uint32_t otherHigh, std::uint8_t firstTile, std::uint8_t levels, std::uint8_t on = 1) {
        state_->rdp->setOtherMode(otherHigh, 0);
        state_->drawCall.textureTile = firstTile;
        state_->drawCall.textureLevels = levels;
        state_->drawCall.textureOn = on;
        state_->markAttributeChanged(QX64::DrawAttribute::Texture);
        state_->setupDrawCall();
    }
};

TEST_F(TextureTiles, LODTilesWrapFromSevenToZero) {
    for (std::uint8_t t = 0; t < 8; ++t) state_->rdp->setTile(t, 0, 2, static_cast<std::uint16_t>(t + 1), 0, 0, 0, 0, 0, 0, 0, 0);
    setupWith(0x10000, 6, 3);
    ASSERT_EQ(state_->drawCall.tileCount, 3u);
    const std::uint32_t first = state_->drawCall.tileIndex;
    EXPECT_EQ(state_->drawCallTiles[first + 0].line, 7);
    EXPECT_EQ(state_->drawCallTiles[first + 1].line, 8);
    EXPECT_EQ(state_->drawCallTiles[first + 2].line, 1);
    EXPECT_EQ(state_->shaderTiles[first + 2].stride, 8u);
    // A second draw call appends its tiles after these.
    setupWith(0x10000, 0, 1);
    EXPECT_EQ(state_->drawCall.tileIndex, first + 3);
}

TEST_F(TextureTiles, ClampedMaskGetsASamplerOnlyWhenItsExtentMatches) {
    struct Case {
        std::uint16_t lrs;
        std::uint32_t sampler;
    };
    // Clamp in S with mask 5; T wraps with mask 5: 1 + 3 x clamp + wrap = 7.
    for (const Case& c : {Case{124, 7}, Case{128, 0}}) {
        // Mask 5 repeats every 32 texels. A right edge of 124 is texel 31, an extent of 32 that
        // matches; 128 gives 33, which no sampler reproduces, so the index is 0.
        state_->rdp->setTile(0, 0, 2, 8, 0, 0, 0, 2, 5, 5, 0, 0);
        state_->rdp->setTileSize(0, 0, 0, c.lrs, 124);
        setupWith(0x10000, 0, 1);
        const QX64::RDPTile& sh = state_->shaderTiles[state_->drawCall.tileIndex];
        EXPECT_EQ(sh.nativeSampler, c.sampler) << c.lrs;
        EXPECT_EQ(sh.masks, 32u);
    }
}

TEST_F(TextureTiles, DescriptorFieldsAndSampleSizes) {
    // 16-bit tile, line 4 (32 texels), no masks: clamps to its size.
    state_->rdp->setTile(2, 0, 2, 4, 0x40, 3, 1, 0, 0, 0, 12, 2);
    state_->rdp->setTileSize(2, 4, 0, 4 + 31 * 4, 15 * 4);
    setupWith(0x10000 | 0x8000, 2, 1);
    const QX64::DrawCallTile& t = state_->drawCallTiles[state_->drawCall.tileIndex];
    const QX64::RDPTile& sh = state_->shaderTiles[state_->drawCall.tileIndex];
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.lineTexels, 16u);
    EXPECT_EQ(t.sampleWidth, 32u);
    EXPECT_EQ(t.sampleHeight, 16u);
    EXPECT_EQ(t.paletteMode, 2);
    EXPECT_FALSE(t.rawTMEM);  // 32 x 2 + 15 x 32 bytes
    // TMEM addresses count 64-bit words: 0x40 x 8 = 0x200 bytes.
    EXPECT_EQ(sh.address, 0x200u);
    // Shifts up to 10 divide, so 2 gives 1/4; larger ones multiply by 2^(16 - shift), so 12 gives
    // 16.
    EXPECT_FLOAT_EQ(sh.shifts, 0.25f);
    EXPECT_FLOAT_EQ(sh.shiftt, 16.0f);
    // A mask of 0 cannot wrap, so the clamp bit (2) is added to both modes: 0 becomes 2 and 1
    // becomes 3.
    EXPECT_EQ(sh.cms, 2u);
    EXPECT_EQ(sh.cmt, 3u);
    EXPECT_EQ(sh.nativeSampler, 1u + 3 * 2 + 2);

    // Texturing off: the lower-right corner is the upper-left one and both axes clamp.
    setupWith(0x10000, 2, 1, 0);
    // Setup appends tiles, so the reference is taken again; `t` and `sh` from before it should not
    // be used from here on.
    const QX64::RDPTile& off = state_->shaderTiles[state_->drawCall.tileIndex];
    EXPECT_FLOAT_EQ(off.lrs, off.uls);
    EXPECT_EQ(off.cms & 2u, 2u);
}

// Tile 0 is never described, so its entry is invalid. A load belongs to the next draw call set up
// after it: the first takes loads 0 and 1, the second starts at index 2 with one.
TEST_F(TextureTiles, EmptyDescriptorsStayInvalidAndLoadsGoToTheNextDrawCall) {
    state_->rdp->setTextureImage(0, 2, 32, 0x40000);
    state_->rdp->setTile(1, 0, 2, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    state_->rdp->loadTile(1, 0, 0, 124, 28);
    state_->rdp->loadTile(1, 0, 0, 124, 28);
    setupWith(0x10000, 0, 1);
    EXPECT_FALSE(state_->drawCallTiles[state_->drawCall.tileIndex].valid);
    EXPECT_EQ(state_->drawCall.loadIndex, 0u);
    EXPECT_EQ(state_->drawCall.loadCount, 2u);
    state_->rdp->loadTile(1, 0, 0, 124, 28);
    setupWith(0x10000, 0, 1);
    EXPECT_EQ(state_->drawCall.loadIndex, 2u);
    EXPECT_EQ(state_->drawCall.loadCount, 1u);
}

}  // namespace

namespace {

// A framebuffer manager that says every tile came from a framebuffer.
class FramebufferTiles : public QX64::BasicGeometry {
public:
    using BasicGeometry::BasicGeometry;
    // Notes where each query points and gives the same prepared answer every time, so a test can
    // check both what was asked and how the answer is used.
    QX64::FramebufferTileAnswer framebufferTile(std::uint32_t tmem, std::uint32_t lineTexels, std::uint8_t, std::uint8_t,
                                                std::uint8_t, bool) override {
        asked.push_back({tmem, lineTexels});
        return answer;
    }
    QX64::FramebufferTileAnswer answer;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
};

TEST_F(TextureTiles, FramebufferTilesUseTheirCopyWhenCopiesAreOn) {
    auto owned = std::make_unique<FramebufferTiles>(*state_);
    // Ownership moves to the state on the next line; the object itself stays where it is, so this
    // reference remains usable while the state holds it.
    FramebufferTiles& fb = *owned;
    state_->setGeometry(std::move(owned));
    fb.answer = {true, true, 0xC0FFEE, 64, 32, false, 2, 0};
    QX64::EmulatorConfiguration emulator;
    QX64::StateServices services;
    // Only a pointer is passed, and the later change to copyWithGPU takes effect without another
    // setup(), so the configuration has to outlive the draws set up here.
    services.emulatorConfiguration = &emulator;
    state_->setup(services);
    state_->rdp->setTile(0, 0, 2, 16, 0x40, 0, 0, 0, 5, 5, 0, 0);
    state_->rdp->setTileReplacementHash(0, 0x1234);
    setupWith(0x10000, 0, 1);
    const std::uint32_t first = state_->drawCall.tileIndex;
    ASSERT_EQ(fb.asked.size(), 1u);
    EXPECT_EQ(fb.asked[0], (std::pair<std::uint32_t, std::uint32_t>{0x40, 64}));
    EXPECT_TRUE(state_->drawCallTiles[first].usesTileCopy);
    EXPECT_EQ(state_->drawCallTiles[first].textureHash, 0xC0FFEEu);
    EXPECT_EQ(state_->drawCallTiles[first].tileCopyWidth, 64u);
    EXPECT_EQ(state_->shaderTiles[first].nativeSampler, 0u);

    // Without GPU copies the tile samples the framebuffer and keeps its TMEM hash.
    emulator.framebuffer.copyWithGPU = false;
    setupWith(0x10000, 0, 1);
    const std::uint32_t second = state_->drawCall.tileIndex;
    EXPECT_FALSE(state_->drawCallTiles[second].usesTileCopy);
    EXPECT_TRUE(state_->drawCallTiles[second].samplesFramebuffer);
    // The hash is the one given to setTileReplacementHash(), not the one in the framebuffer
    // answer, which belongs to the copy.
    EXPECT_EQ(state_->drawCallTiles[second].textureHash, 0x1234u);
    EXPECT_TRUE(basicWorkload().pairs.back().samplesFramebuffer);
}

}  // namespace
