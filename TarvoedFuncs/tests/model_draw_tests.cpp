// Model matrices and their fixed-point form, the temporary light list, and the model draw entry
// with the backward-growing tail of the sub list.
#include <bit>
#include <cmath>
#include <algorithm>
#include <vector>

#include "modes_fixture.hpp"

namespace {

using namespace modes_test;

constexpr std::uint32_t kSrc = 0x80200000u, kDst = 0x80201000u, kModel = 0x80202000u, kKinds = 0x80202100u;
constexpr std::uint32_t kTf = 0x80203000u, kCam = 0x80204000u, kNode = 0x80205000u, kVec = 0x80206000u;

class MatrixTest : public ModesTest {
protected:
    void SetUp() override {
        store_f32(ram, 0x800C3D30u, 2.0f);  // world scale: limit 11500
        // The kind list behind +0x0C is one word here; a test that needs a sprite model writes 3
        // into it.
        store_u32(ram, kModel + 0x0C, kKinds);
    }
};

TEST_F(MatrixTest, FixedPointConversion) {
    for (std::uint32_t i = 0; i < 16; ++i) store_f32(ram, kSrc + 4 * i, 0.0f);
    store_f32(ram, kSrc + 0x00, 1.0f);
    store_f32(ram, kSrc + 0x04, -0.5f);
    store_f32(ram, kSrc + 0x0C, 7.0f);  // column 3 is not read
    store_f32(ram, kSrc + 0x38, 1.5f);  // translation z, scaled by the world scale: 3.0
    // Integer halves fill the first 32 bytes and fractions the next 32, two elements to a word:
    // 1.0 is 0x00010000 and -0.5 is 0xFFFF8000. The source has 0 at (3, 3), yet 1.0 is expected
    // there, so that element is not copied.
    call(func_80087F40, kSrc, kDst, std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(load_u32(ram, kDst + 0x00), 0x0001FFFFu) << "1.0 and -0.5: integer halves";
    EXPECT_EQ(load_u32(ram, kDst + 0x20), 0x00008000u) << "and their fractions";
    EXPECT_EQ(load_u32(ram, kDst + 0x04), 0u);
    EXPECT_EQ(load_u32(ram, kDst + 0x1C), 0x00030001u) << "z 3.0 and 1.0 at (3, 3)";
    EXPECT_EQ(load_u32(ram, kDst + 0x3C), 0u);
}

TEST_F(MatrixTest, RangeTestAtTheLimit) {
    const float limit = 23000.0f / 2.0f;
    // -11500 lies exactly on the limit and passes, so the sign is ignored and the limit itself is
    // allowed; the next float above it on y gives -7.
    store_f32(ram, kSrc + 0x30, -limit);
    EXPECT_EQ(call(func_800882C4, 0, 0, kSrc), 1u);
    store_f32(ram, kSrc + 0x34, std::nextafter(limit, 1e9f));
    EXPECT_EQ(call(func_800882C4, 0, 0, kSrc), static_cast<std::uint32_t>(-7));
    store_f32(ram, kSrc + 0x34, NAN);
    EXPECT_EQ(call(func_800882C4, 0, 0, kSrc), 1u) << "NaN passes";
}

TEST_F(MatrixTest, MatrixFromTheDirectTransform) {
    TARVO_REPLACE(doubles, func_800A01B0, [](std::uint8_t*, cpu_context* c) { set_ret(c, kTf); });
    // With rot read as rows of three, rot[3] = 4 lands at +0x10 as -4 and rot[4] = 5 at +0x14
    // unchanged: x changes sign and y keeps it. In the position z changes sign too.
    const float pos[3] = {1, 2, 3}, rot[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (std::uint32_t i = 0; i < 3; ++i) store_f32(ram, kTf + 4 + 4 * i, pos[i]);
    for (std::uint32_t i = 0; i < 9; ++i) store_f32(ram, kTf + 0x34 + 4 * i, rot[i]);
    EXPECT_EQ(call(func_800880F0, kModel, kDst), 1u);
    EXPECT_EQ(load_f32(ram, kDst + 0x30), -1.0f);
    EXPECT_EQ(load_f32(ram, kDst + 0x34), 2.0f);
    EXPECT_EQ(load_f32(ram, kDst + 0x38), -3.0f);
    EXPECT_EQ(load_f32(ram, kDst + 0x10), -4.0f);
    EXPECT_EQ(load_f32(ram, kDst + 0x14), 5.0f);
    EXPECT_EQ(load_f32(ram, kDst + 0x3C), 1.0f);
    // A sprite model keeps only its column lengths on the diagonal.
    store_u32(ram, kKinds, 3);
    EXPECT_EQ(call(func_800880F0, kModel, kDst), 1u);
    // Columns count here, not rows: (1, 4, 7) gives 1 + 16 + 49 = 66 and (2, 5, 8) gives 4 + 25 +
    // 64 = 93.
    EXPECT_EQ(load_f32(ram, kDst + 0x00), std::sqrt(66.0f));
    EXPECT_EQ(load_f32(ram, kDst + 0x14), std::sqrt(93.0f));
    EXPECT_EQ(load_f32(ram, kDst + 0x10), -4.0f) << "off-diagonal terms stay";
    // Out of range: -7, rotation rows untouched.
    store_f32(ram, kTf + 4, 20000.0f);
    store_f32(ram, kDst + 0x10, 99.0f);
    EXPECT_EQ(call(func_800880F0, kModel, kDst), static_cast<std::uint32_t>(-7));
    EXPECT_EQ(load_f32(ram, kDst + 0x10), 99.0f);
}

TEST_F(MatrixTest, ViewSpaceMatrix) {
    store_u32(ram, 0x800E1AC4u, kTf);
    store_u32(ram, kCam, kNode);
    const float pos[3] = {1, 2, 3};
    for (std::uint32_t i = 0; i < 3; ++i) store_f32(ram, kTf + 4 + 4 * i, pos[i]);
    // C.rot_aux = identity, camera rotation M = identity, camera position t = (10, 20, 30).
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Both rotations are packed 3x3 matrices with 12-byte rows, so a step of 16 bytes walks
        // down the diagonal.
        store_f32(ram, kTf + 0x34 + 16 * i, 1.0f);
        store_f32(ram, kNode + 0x40 + 16 * i, 1.0f);
        store_f32(ram, kNode + 0x10 + 4 * i, 10.0f * (i + 1));
    }
    // The checks sit in the double because the translation has to be in the matrix before the
    // range test reads it: x is -(1 + 10) = -11. The 1 answered here comes back as the result of
    // the whole call.
    TARVO_REPLACE(doubles, func_800882C4, [](std::uint8_t* r, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a2), kDst);
        EXPECT_EQ(load_f32(r, kDst + 0x30), -11.0f);
        set_ret(c, 1);
    });
    EXPECT_EQ(call(func_80088328, kModel, kCam, kDst, kVec), 1u);
    EXPECT_EQ(load_f32(ram, kVec + 8), -3.0f);
    EXPECT_EQ(load_f32(ram, kDst + 0x34), 22.0f);
    EXPECT_EQ(load_f32(ram, kDst + 0x38), -33.0f);
    EXPECT_EQ(load_f32(ram, kDst + 0x00), -1.0f);
    EXPECT_EQ(load_f32(ram, kDst + 0x14), 1.0f);
    EXPECT_EQ(load_f32(ram, kDst + 0x28), -1.0f);
    // A sprite model tests inline and answers 0.
    store_u32(ram, kKinds, 3);
    EXPECT_EQ(call(func_80088328, kModel, kCam, kDst, kVec), 0u);
    EXPECT_EQ(calls_of("func_800882C4").size(), 1u);
    EXPECT_EQ(load_f32(ram, kDst + 0x00), 1.0f) << "column length";
}

TEST_F(MatrixTest, TemporaryLightList) {
    std::vector<std::uint32_t> pushed;
    TARVO_REPLACE(doubles, func_800874EC, [&](std::uint8_t* r, cpu_context* c) {
        pushed.push_back(reg_u32(c, a1));
        if (pushed.size() == 2) {
            EXPECT_EQ(load_u8(r, reg_u32(c, a1) + 2), 4u);
            EXPECT_EQ(load_u32(r, reg_u32(c, a1) + 0x18), 0x3CA3D70Au);
        }
    });
    TARVO_REPLACE(doubles, func_8008759C);
    TARVO_REPLACE(doubles, func_8008D818, [](std::uint8_t*, cpu_context* c) {
        EXPECT_EQ(reg_u32(c, a0), 0x80300000u);
        EXPECT_EQ(reg_u32(c, a1), kModel);
        EXPECT_EQ(reg_u32(c, a2), 0xFFFFFFBFu);
        EXPECT_EQ(reg_u32(c, a3), 0xFFFFFFBFu);
    });
    // The flags word has to reach the draw entry in both a2 and a3, and func_8008759C frames the
    // sequence: it runs before the first push and again after the draw.
    call(func_80088770, 0x80300000u, kModel, 0x80310000u, 0xFFFFFFBFu);
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0], 0x80310000u);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_8008759C", "func_800874EC", "func_800874EC",
                                                              "func_8008D818", "func_8008759C"}));
}

// kSub and kBack are the addresses of the two list pointers, while kBuf and kBufEnd bound the
// buffer they point into: the sub list grows up from one end and the tail grows down from the
// other.
constexpr std::uint32_t kSub = 0x800C0A40u, kBack = 0x800E0DCCu, kBuf = 0x80400000u, kBufEnd = 0x80401000u;

class DrawEntryTest : public ModesTest {
protected:
    void SetUp() override {
        TARVO_REPLACE(doubles, func_80083F5C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        // The model writer writes `size` bytes of marked commands.
        TARVO_REPLACE(doubles, func_8008CCEC, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t at = reg_u32(c, a0);
            // The fifth argument lies on the stack at sp + 0x10; the tests expect 1 when the sub
            // list is written and 0 for the main list.
            sub_flags.push_back(load_u32(r, reg_u32(c, sp) + 0x10));
            // One command is 8 bytes, so size must be a multiple of 8 to match what is returned.
            // With size 0 nothing is written and the list pointer comes back unmoved, as for an
            // empty model.
            for (std::uint32_t i = 0; i < size; i += 8) {
                store_u32(r, at + i, 0xAA000000u + mark);
                store_u32(r, at + i + 4, i);
            }
            set_ret(c, at + size);
        });
        TARVO_REPLACE(doubles, os_noop_entry);
        store_u32(ram, kSub, kBuf);
        store_u32(ram, 0x800C0A3Cu, 0x80500000u);
        store_u8(ram, 0x800C3D59u, 1);  // backward list enabled
        store_u16(ram, kModel + 0x32, 1);
        // Before a first draw this leaves kBack 32 bytes below kBufEnd: an 8-byte end command with
        // a 24-byte separator in front.
        call(func_8008D598, kBufEnd);
    }
    void draw(std::uint32_t m, bool view_space, std::uint32_t flags = 0) {
        mark = m;
        store_u8(ram, 0x800C4600u, view_space ? 1 : 0);
        call(func_8008D818, 0x80600000u, kModel, flags);
    }
    std::uint32_t size = 16, mark = 0;
    std::vector<std::uint32_t> sub_flags;
};

TEST_F(DrawEntryTest, MovedBatchesRunInReverseAfterTheirSeparators) {
    EXPECT_EQ(load_u32(ram, kBack), kBufEnd - 32);
    EXPECT_EQ(load_u32(ram, kBufEnd - 8), 0xB8000000u);
    draw(1, true);
    EXPECT_EQ(load_u32(ram, kBuf), 0xC0000000u) << "the placeholder";
    EXPECT_EQ(load_u32(ram, kSub), kBuf + 8) << "the moved commands left the forward part";
    draw(2, true);
    draw(3, false);  // stays in the forward part
    EXPECT_EQ(load_u32(ram, kSub), kBuf + 8 + 16);
    EXPECT_EQ(load_u8(ram, 0x800C3D58u), 2u);
    // Two moved batches put 16 + 24 bytes each in front of the initial 32, so head is kBufEnd -
    // 112. From there: separator at 0, batch 2 at 24, separator at 40, batch 1 at 64, separator at
    // 80, end command at 104.
    const std::uint32_t head = load_u32(ram, kBack);
    // S, b2, S, b1, S, end.
    EXPECT_EQ(load_u32(ram, head), 0xE7000000u);
    EXPECT_EQ(load_u32(ram, head + 12), 0x01000000u);
    EXPECT_EQ(load_u32(ram, head + 24), 0xAA000002u);
    EXPECT_EQ(load_u32(ram, head + 64), 0xAA000001u);
    EXPECT_EQ(load_u32(ram, head + 104), 0xB8000000u);
    // Closing the list puts 24 more bytes in front and turns the placeholder into a call of that
    // address, so the moved batches are entered from the first command of the sub list.
    EXPECT_EQ(call(func_8008D630), head - 24);
    EXPECT_EQ(load_u32(ram, kBuf), 0x06000000u);
    EXPECT_EQ(load_u32(ram, kBuf + 4), head - 24);
    EXPECT_EQ(sub_flags, (std::vector<std::uint32_t>{1, 1, 1}));
}

TEST_F(DrawEntryTest, NothingMovedLeavesANoOp) {
    size = 0;
    draw(1, true);
    EXPECT_EQ(load_u8(ram, 0x800C3D58u), 0u) << "an empty model is no batch";
    // With no batch moved there is nothing to call, so the placeholder keeps its value and the
    // initial separator is given up: the 8-byte end command is what is left of the tail.
    EXPECT_EQ(call(func_8008D630), kBufEnd - 8);
    EXPECT_EQ(load_u32(ram, kBuf), 0xC0000000u);
    EXPECT_EQ(load_u32(ram, kBack), kBufEnd - 8) << "back at the end command";
}

TEST_F(DrawEntryTest, MainListAndNoDepthMode) {
    draw(1, false, 0x8);
    EXPECT_EQ(load_u32(ram, 0x800C0A3Cu), 0x80500000u + 16);
    EXPECT_EQ(sub_flags.back(), 0u);
    store_u8(ram, 0x800BF7E0u, 1);
    call(func_8008D598, kBufEnd);
    store_u32(ram, kSub, kBuf);
    draw(2, true, 0x8);
    EXPECT_EQ(load_u32(ram, kSub), kBuf + 16) << "no placeholder, nothing moved, the sub list used";
    EXPECT_EQ(load_u8(ram, 0x800C3D6Bu), 1u) << "lighting off";
    EXPECT_EQ(sub_flags.back(), 1u);
}

TEST_F(DrawEntryTest, LightBlockCopiedOncePerView) {
    // The two words bound the light block, here 16 bytes. The first draw copies it ahead of the
    // model: 8 + 16 + 16 = 40 bytes. The second adds its own 16 and no further copy.
    store_u32(ram, 0x800C3D9Cu, 0x80700000u);
    store_u32(ram, 0x800C3DA0u, 0x80700010u);
    store_u32(ram, 0x80700000u, 0xDB020000u);
    draw(1, false);
    EXPECT_EQ(load_u32(ram, kBuf + 8), 0xDB020000u) << "after the placeholder";
    EXPECT_EQ(load_u32(ram, kSub), kBuf + 8 + 16 + 16);
    draw(2, false);
    EXPECT_EQ(load_u32(ram, kSub), kBuf + 8 + 16 + 32) << "not copied again";
    EXPECT_EQ(load_u8(ram, 0x800C3D6Bu), 0u);
}

TEST_F(DrawEntryTest, BackwardCopyRunsLastWordFirst) {
    for (std::uint32_t i = 0; i < 4; ++i) store_u32(ram, 0x80800000u + 4 * i, i + 1);
    // Source and target overlap by two words. Copying from the front would overwrite 2 with 1
    // before it was read and leave 1, 1, 1.
    call(func_8008D560, 0x80800004u, 0x80800000u, 12);
    EXPECT_EQ(load_u32(ram, 0x80800004u), 1u);
    EXPECT_EQ(load_u32(ram, 0x80800008u), 2u);
    EXPECT_EQ(load_u32(ram, 0x8080000Cu), 3u) << "overlapping upwards copy is exact when done backwards";
}

}  // namespace

namespace {

constexpr std::uint32_t kView = 0x80610000u, kViewCam = 0x80620000u, kList = 0x80630000u, kMat = 0x80640000u,
                        kTex = 0x80650000u, kPart = 0x80660000u, kM = 0x80670000u;

class PartTest : public ModesTest {
protected:
    void SetUp() override {
        store_u32(ram, kView + 0x68, kViewCam);
        store_u32(ram, kView + 0x14, 240);
        // view_proj: identity with w = z (the point's depth).
        for (std::uint32_t r = 0; r < 4; ++r)
            for (std::uint32_t c = 0; c < 4; ++c) store_f32(ram, kViewCam + 0x88 + 16 * r + 4 * c, 0.0f);
        // Row vectors are used, so element (2, 3) carries z into w, and (2, 2) left at 0 makes the
        // projected z 0 at any depth.
        store_f32(ram, kViewCam + 0x88 + 0x00, 1.0f);
        store_f32(ram, kViewCam + 0x88 + 0x14, 1.0f);
        store_f32(ram, kViewCam + 0x88 + 0x2C, 1.0f);  // w = z
        store_f32(ram, 0x800EBA90u, 160.0f);
        store_f32(ram, 0x800F1800u, 120.0f);
        store_f32(ram, 0x800E1B30u, 100.0f);
        store_f32(ram, 0x800F1858u, 100.0f);
        store_f32(ram, 0x800C3D30u, 1.0f);
        store_f32(ram, 0x800EBA9Cu, 1.0f);   // depth = ((0 + e) / e * 511 + 511) * 32 = 32704
        store_f32(ram, 0x800F187Cu, 1.0f);
        store_u32(ram, kMat + 0x1C, kTex);
        store_u16(ram, kTex + 0x12, 0x0400);
        store_u32(ram, kPart, kMat);
        store_f32(ram, kPart + 4, 1.0f);
        store_f32(ram, kPart + 8, 1.0f);
        for (std::uint32_t i = 0; i < 16; ++i) store_f32(ram, kM + 4 * i, 0.0f);
        store_f32(ram, kM + 0x00, 0.5f);
        store_f32(ram, kM + 0x14, 0.5f);
        store_u16(ram, 0x800F28EEu, 32);  // tex_lrs
        store_u16(ram, 0x800F077Cu, 16);  // tex_lrt
        TARVO_REPLACE(doubles, func_8008AEAC, [](std::uint8_t*, cpu_context* c) { set_ret(c, reg_u32(c, a0)); });
        TARVO_REPLACE(doubles, func_80091AF0, [this](std::uint8_t* r, cpu_context* c) {
            rect.clear();
            for (std::uint32_t i = 0; i < 9; ++i) rect.push_back(load_u32(r, reg_u32(c, a1) + 4 * i));
            mode = load_u32(r, reg_u32(c, sp) + 0x10);
            set_ret(c, reg_u32(c, a0) + 24);
        });
    }
    // Arguments from the fifth on are read from the stack at sp + 0x10 upwards, so they are stored
    // there by hand. With w = z, the matrix's translation z is the w of the sprite. Clearing rect
    // lets a sprite that is not drawn show as empty.
    std::uint32_t sprite(float w_depth) {
        store_f32(ram, kM + 0x38, w_depth);
        const std::uint32_t s = reg_u32(&ctx, sp);
        store_u32(ram, s + 0x10, kM);
        store_u32(ram, s + 0x14, 0);
        store_u32(ram, s + 0x18, 1);
        rect.clear();
        return call(func_8008C268, kList, kPart, kView, 0);
    }
    std::vector<std::uint32_t> rect;
    std::uint32_t mode = 0;
};

TEST_F(PartTest, SpriteIsProjectedAndDrawnWithDitheringOff) {
    EXPECT_EQ(sprite(1.0f), kList) << "w of exactly 1.0 is not drawn";
    EXPECT_TRUE(rect.empty());
    EXPECT_EQ(sprite(2.0f), kList + 16 + 24 + 16);
    // Corners (-0.5, -0.5) .. (0.5, 0.5) at w 2: x 160 -/+ 25, y from the bottom 240 - (120 -/+ 25).
    ASSERT_EQ(rect.size(), 9u);
    // Screen positions are in quarter pixels. Half the size is 0.5 x 100 / 2 = 25, so x runs from
    // 135 to 185, times 4. y counts from the bottom: 120 + 25 = 145 becomes 240 - 145 = 95, or
    // 380.
    EXPECT_EQ(rect[0], 540u);  // (160 - 25) x 4
    EXPECT_EQ(rect[2], 740u);
    EXPECT_EQ(rect[3], 580u);  // (240 - 95) x 4
    EXPECT_EQ(rect[1], 380u);
    EXPECT_EQ(rect[5], 16u) << "s0 = (uls + 2) x 8";
    // The step is texels over pixels: (32 x 8 - 16) / 50 = 4.8, times 32 is 153.6, cut to 153.
    // Mirroring doubles it before the cut, so the later value is 307 and not 306.
    EXPECT_EQ(rect[7], static_cast<std::uint32_t>(std::trunc((256.0f - 16.0f) / 50.0f * 32.0f)));
    EXPECT_EQ(mode, 0x80000000u | 0x40000004u);
    EXPECT_EQ(load_u32(ram, kList), 0xBA000402u);
    EXPECT_EQ(load_u32(ram, kList + 12), 0xC0u);
    EXPECT_EQ(load_u32(ram, kList + 16 + 24 + 12), 0x40u);
    // Mirrored s doubles the step; no-depth mode drops the top mode bit.
    store_u32(ram, 0x800E30A8u, 1);
    store_u8(ram, 0x800BF7E0u, 1);
    sprite(2.0f);
    EXPECT_EQ(rect[7], static_cast<std::uint32_t>(std::trunc((256.0f - 16.0f) / 50.0f * 2.0f * 32.0f)));
    EXPECT_EQ(mode, 0x40000004u);
}

TEST_F(PartTest, DisplayListPart) {
    store_u16(ram, 0x800E31B4u, 5);
    store_u32(ram, kPart + 4, 0x80123000u);
    store_u32(ram, kPart + 8, 0x80124000u);
    const std::uint32_t s = reg_u32(&ctx, sp);
    store_u32(ram, s + 0x10, 0x55);
    // The 0xFFFF on the stack is taken as a signed halfword, so the material double must see it as
    // 0xFFFFFFFF.
    store_u32(ram, s + 0x14, 0xFFFF);
    store_u32(ram, s + 0x18, 0x4001);
    store_u32(ram, s + 0x1C, 1);
    std::vector<std::uint32_t> args;
    TARVO_REPLACE(doubles, func_8008AEAC, [&](std::uint8_t* r, cpu_context* c) {
        const std::uint32_t q = reg_u32(c, sp);
        args = {reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3), load_u32(r, q + 0x10), load_u32(r, q + 0x14),
                load_u32(r, q + 0x18), load_u32(r, q + 0x1C)};
        set_ret(c, reg_u32(c, a0) + 8);
    });
    EXPECT_EQ(call(func_8008C1A0, kList, 0, kPart, kView), kList + 24);
    EXPECT_EQ(args, (std::vector<std::uint32_t>{kMat, kView, 0x55, 0xFFFFFFFFu, 0x4001, 1, 0}));
    // The material's 8 bytes come first, then two commands. The number 5 goes in at bit 10, and
    // both addresses lose their 0x80000000, so the list holds physical addresses.
    EXPECT_EQ(load_u32(ram, kList + 8), 0xBC000006u | (5u << 10));
    EXPECT_EQ(load_u32(ram, kList + 12), 0x00123000u);
    EXPECT_EQ(load_u32(ram, kList + 20), 0x00124000u);
    // A zero address at +0x04 means no drawing: the pointer comes back without even the 8 bytes
    // that the material double adds.
    store_u32(ram, kPart + 4, 0);
    EXPECT_EQ(call(func_8008C1A0, kList, 0, kPart, kView), kList);
}

TEST_F(PartTest, ModelWriterSlotsPartsAndMirror) {
    constexpr std::uint32_t kModel2 = 0x80680000u, kKinds2 = 0x80681000u, kData2 = 0x80682000u;
    store_u32(ram, kModel2 + 0x0C, kKinds2);
    store_u32(ram, kModel2 + 0x10, kData2);
    store_f32(ram, kModel2 + 0x28, 1.0f);
    store_u16(ram, kModel2 + 0x30, 0xFFFF);
    store_u32(ram, 0x800C0A48u, 0x80690000u);
    const std::uint32_t s = reg_u32(&ctx, sp);
    store_u32(ram, s + 0x10, 1);
    TARVO_REPLACE(doubles, func_800880F0, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(doubles, func_80083F5C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
    TARVO_REPLACE(doubles, func_8000C1F0);
    TARVO_REPLACE(doubles, func_80087F40);
    std::vector<std::uint32_t> faces;
    // The sixth argument of each part call is noted. The first run with a part makes one call with
    // 1; the second, with +0x30 and +0x32 set to 1, writes the part twice, first with 1 and then
    // with 0.
    TARVO_REPLACE(doubles, func_8008C1A0, [&](std::uint8_t* r, cpu_context* c) {
        faces.push_back(load_u32(r, reg_u32(c, sp) + 0x14));
        set_ret(c, reg_u32(c, a0) + 8);
    });
    EXPECT_EQ(call(func_8008CCEC, kList, kModel2, kView, 0), kList) << "no parts: nothing";
    EXPECT_EQ(calls_of("func_800880F0").size(), 0u);
    store_u32(ram, kModel2 + 0x38, 1);
    store_u32(ram, kKinds2, 0x80);
    store_u32(ram, kData2, kPart);
    EXPECT_EQ(call(func_8008CCEC, kList, kModel2, kView, 0), kList + 40 + 8);
    EXPECT_EQ(load_u32(ram, 0x800C0A48u), 0x80690000u + 128) << "two slots with the view-projection product";
    store_u16(ram, kModel2 + 0x32, 1);
    store_u16(ram, kModel2 + 0x30, 1);
    EXPECT_EQ(call(func_8008CCEC, kList, kModel2, kView, 0), kList + 8 + 8 + 16 + 8);
    EXPECT_EQ(load_u32(ram, 0x800C0A48u), 0x80690000u + 128 + 64 + 64) << "one slot per pass";
    EXPECT_EQ(load_u32(ram, kList + 16), 0x06000000u);
    // Adding 0x80000000 wraps round 32 bits and has the same effect as subtracting it: 0x80620008
    // becomes 0x00620008. This call comes after the first pass, 16 bytes into the list.
    EXPECT_EQ(load_u32(ram, kList + 20), kViewCam + 8 + 0x80000000u);
    EXPECT_EQ(faces, (std::vector<std::uint32_t>{1, 1, 0}));
}

TEST_F(PartTest, TurnTowardsKeepsTransformWhenTargetCoincides) {
    TARVO_REPLACE(doubles, func_8007C6D4);
    TARVO_REPLACE(doubles, func_8007C998, [](std::uint8_t* r, cpu_context* c) {
        store_f32(r, reg_u32(c, a1), 0.0f);
        store_f32(r, reg_u32(c, a1) + 4, 0.0f);
        store_f32(r, reg_u32(c, a1) + 8, 1.0f);
    });
    // With both positions equal there is no direction to turn to, and func_8007C6D4 must not be
    // reached. The second call has a target with x = 3; its count of 1 also shows that the first
    // added none.
    call(func_8008CAE0, kM, kM);  // same position
    EXPECT_EQ(calls_of("func_8007C6D4").size(), 0u);
    store_f32(ram, 0x806A0004u, 3.0f);  // Y one step along x
    call(func_8008CAE0, kM + 0x100, 0x806A0000u);
    ASSERT_EQ(calls_of("func_8007C6D4").size(), 1u);
}

}  // namespace

namespace {

constexpr std::uint32_t kNodeL = 0x806B0000u, kNodeTf = 0x806B1000u, kViewL = 0x806B2000u, kVcam = 0x806B3000u,
                        kCamNode = 0x806B4000u, kMainL = 0x806C0000u, kVtx = 0x806D0000u, kLights = 0x806E0000u;

class SceneLightTest : public ModesTest {
protected:
    void SetUp() override {
        store_u32(ram, kNodeL + 0x24, kNodeTf);
        store_u32(ram, kViewL + 0x68, kVcam);
        store_u32(ram, kVcam, kCamNode);
        for (std::uint32_t i = 0; i < 3; ++i) store_f32(ram, kCamNode + 0x1C + 16 * i, 1.0f);  // rot = identity
        store_u32(ram, 0x800C0A3Cu, kMainL);
        store_u32(ram, 0x800C0A4Cu, kVtx);
        TARVO_REPLACE(doubles, os_noop_entry);
        TARVO_REPLACE(doubles, func_8007ABC0, [](std::uint8_t* r, cpu_context* c) {
            for (std::uint32_t i = 0; i < 12; i += 4) store_u32(r, reg_u32(c, a0) + i, load_u32(r, reg_u32(c, a2) + i));
        });
    }
    // Puts light i in its own 0x100 bytes and sets the count to i + 1, so lights must be added in
    // ascending order, and starting again at 0 shortens the list. Fields not written here, such as
    // the radii, keep earlier values.
    std::uint32_t light(std::uint32_t i, std::uint32_t type, float colour) {
        const std::uint32_t e = kLights + 0x100 * i;
        store_u8(ram, e, 1);
        store_u8(ram, e + 2, static_cast<std::uint8_t>(type));
        for (std::uint32_t c = 0; c < 3; ++c) store_f32(ram, e + 0x10 + 4 * c, colour);
        store_u32(ram, 0x800E0D78u + 4 * i, e);
        store_u32(ram, 0x800F1874u, i + 1);
        return e;
    }
    std::vector<std::uint32_t> main_words() { return {words_at(kMainL, load_u32(ram, 0x800C0A3Cu))}; }
    std::vector<std::uint32_t> words_at(std::uint32_t from, std::uint32_t to) {
        std::vector<std::uint32_t> out;
        for (; from < to; from += 4) out.push_back(load_u32(ram, from));
        return out;
    }
};

TEST_F(SceneLightTest, EmptyStackGivesTheDefaultLightAndGreyAmbient) {
    call(func_8008DB04, kNodeL, kViewL);
    // Two 16-byte records are written, the light and then the ambient one, with a command for
    // each. The last word is 0x80000000 + 32 x (lights + 1), so it ends in 0x40 for one light.
    EXPECT_EQ(main_words(), (std::vector<std::uint32_t>{0x03860010u, kVtx - 0x80000000u, 0xE7000000u, 0,
                                                        0x03880010u, kVtx + 16 - 0x80000000u, 0xBC000002u,
                                                        0x80000040u}));
    EXPECT_EQ(load_u8(ram, kVtx + 9), 0xCEu) << "-50";
    EXPECT_EQ(load_u8(ram, kVtx + 16), 63u);
    EXPECT_EQ(load_u32(ram, 0x800C0A4Cu), kVtx + 32);
    // These two words bound the commands just written, 32 bytes; the draw entry copies that range
    // into the sub list.
    EXPECT_EQ(load_u32(ram, 0x800C3D9Cu), kMainL);
    EXPECT_EQ(load_u32(ram, 0x800C3DA0u), kMainL + 32);
}

TEST_F(SceneLightTest, PointLightIntensityAndDirectionalLimit) {
    // Outer radius 10, inner 5: at distance 5 full, at 10 nothing.
    const std::uint32_t e = light(0, 2, 0.5f);
    store_f32(ram, e + 0x20, 10.0f);
    store_f32(ram, e + 0x24, 5.0f);
    store_f32(ram, e + 0x04, -5.0f);  // the light at x = 5, the node at the origin
    call(func_8008DB04, kNodeL, kViewL);
    // At the inner radius the light counts in full: 1.5 x 0.5 x 255 = 191.25, cut to 191.
    EXPECT_EQ(load_u8(ram, kVtx), static_cast<std::uint8_t>(std::trunc(1.5f * 0.5f * 255.0f)));
    EXPECT_EQ(load_u8(ram, kVtx + 8), static_cast<std::uint8_t>(-64)) << "towards the light";
    store_f32(ram, e + 0x04, -10.0f);
    store_u32(ram, 0x800C0A3Cu, kMainL);
    store_u32(ram, 0x800C0A4Cu, kVtx);
    call(func_8008DB04, kNodeL, kViewL);
    EXPECT_EQ(load_u32(ram, kMainL), 0x03860010u) << "nothing added: the default light is loaded";
    EXPECT_EQ(load_u8(ram, kVtx + 10), 50u);
    // Seven directional lights: six loaded.
    for (std::uint32_t i = 0; i < 7; ++i) light(i, 1, 2.0f);
    store_u32(ram, 0x800C0A3Cu, kMainL);
    store_u32(ram, 0x800C0A4Cu, kVtx);
    call(func_8008DB04, kNodeL, kViewL);
    EXPECT_EQ(load_u32(ram, 0x800C0A4Cu), kVtx + 16 * 7) << "six lights and the ambient record";
    EXPECT_EQ(load_u8(ram, kVtx), 255u) << "colour clamped";
    const auto w = main_words();
    EXPECT_EQ(w.back(), 0x80000000u + 32 * 7);
}

TEST_F(SceneLightTest, UnlitNodeWritesNothing) {
    // Bit 0x20 at +0x30 marks the node as unlit. The start word becomes 0 while the end word keeps
    // its 0x1234, so a zero start has to be taken as no block, whatever the end says.
    store_u32(ram, kNodeL + 0x30, 0x20);
    store_u32(ram, 0x800C3DA0u, 0x1234);
    call(func_8008DB04, kNodeL, kViewL);
    EXPECT_EQ(load_u32(ram, 0x800C3D9Cu), 0u);
    EXPECT_EQ(load_u32(ram, 0x800C3DA0u), 0x1234u);
    EXPECT_EQ(load_u32(ram, 0x800C0A3Cu), kMainL);
}

}  // namespace

namespace {

constexpr std::uint32_t kTexD = 0x806F0000u, kRs = 0x806F1000u, kMatU = 0x806F2000u;

class RenderStateTest : public ModesTest {
protected:
    // The 72-byte record is filled with 0xEE first, so a word that comes back as E was not
    // written. The record's address is the sixth argument, at sp + 0x14, and the returned list
    // pointer must not move: the state goes to the record.
    std::vector<std::uint32_t> textured(std::uint32_t tex_flags, std::uint32_t draw_flags = 0, std::uint32_t cull = 0) {
        store_u16(ram, kTexD + 0x12, static_cast<std::uint16_t>(tex_flags));
        store_u16(ram, kTexD + 0x14, 0x42);
        for (std::uint32_t i = 0; i < 72; i += 4) store_u32(ram, kRs + i, 0xEEEEEEEEu);
        store_u32(ram, reg_u32(&ctx, sp) + 0x14, kRs);
        EXPECT_EQ(call(func_80088820, kList, kTexD, draw_flags, cull), kList);
        return state();
    }
    // geometry, cycle, mode 1, mode 2, combiner hi, lo, env, fog colour, fog key
    std::vector<std::uint32_t> state() {
        std::vector<std::uint32_t> out;
        for (const std::uint32_t o : {0x00u, 0x1Cu, 0x20u, 0x24u, 0x30u, 0x34u, 0x38u, 0x40u, 0x44u}) out.push_back(load_u32(ram, kRs + o));
        return out;
    }
    static constexpr std::uint32_t E = 0xEEEEEEEEu;
};

TEST_F(RenderStateTest, TexturedCases) {
    store_u8(ram, 0x800C3D51u, 1);  // anti-aliasing
    store_u16(ram, 0x800DFE54u, 250);
    EXPECT_EQ(textured(0x000), (std::vector<std::uint32_t>{0x2205, 0, 0x004049D8, 0x001049D8, 0xFC121A24, 0xFF37FFFF, 250, E, E}));
    // 250 is still blended, with the value in the env word; at 251 the opaque modes are used and
    // env stays untouched. The cull argument 1 also turns 0x2205 into 0x1205.
    store_u16(ram, 0x800DFE54u, 251);
    EXPECT_EQ(textured(0x000, 0, 1), (std::vector<std::uint32_t>{0x1205, 0, 0x00442078, 0x00112078, 0xFC127E24, 0xFFFFF3F9, E, E, E}));
    store_u16(ram, 0x800DFE54u, 10);
    EXPECT_EQ(textured(0x8000, 0x8)[4], 0xFCFFFFFFu) << "flag 0x8 is opaque at any alpha";
    // Depth off without anti-aliasing: the plain opaque pair; type 0x100 ignores anti-aliasing.
    store_u8(ram, 0x800C3D51u, 0);
    store_u8(ram, 0x800DD068u, 1);
    const auto opa = textured(0x000, 0x8);
    // With depth off, bit 0x1 leaves the geometry word: 0x2205 becomes 0x2204. For type 0x100 the
    // same switch takes 0x30 out of mode 1, 0x00443078 against 0x00443048.
    EXPECT_EQ(opa[0], 0x2204u);
    EXPECT_EQ(opa[2], 0x0C084000u);
    EXPECT_EQ(opa[3], 0x03024000u);
    EXPECT_EQ(textured(0x100, 0x8)[2], 0x00443048u);
    store_u8(ram, 0x800DD068u, 0);
    EXPECT_EQ(textured(0x100, 0x8)[2], 0x00443078u);
    // Type 0x400 with coordinate generation: front culling bit moved to back, XLU2U.
    const auto t4 = textured(0x1400);
    EXPECT_EQ(t4[0], 0x2205u);
    EXPECT_EQ(t4[3], 0x00104A70u);
    // The global alpha is 10 at this point, so 0x42 must come from the texture's +0x14 and not
    // from there.
    EXPECT_EQ(textured(0x200)[6], 0x42u) << "the alpha parameter";
    EXPECT_EQ(textured(0x900)[6], 0x7Fu);
}

TEST_F(RenderStateTest, FogAndFlatShade) {
    store_u32(ram, 0x800E1184u, 1);
    store_u32(ram, 0x800C3D00u, 0x11223344u);
    store_u32(ram, 0x800F28B0u, 0x55667788u);
    store_u16(ram, 0x800DFE54u, 255);
    EXPECT_EQ(textured(0x000, 0x8), (std::vector<std::uint32_t>{0x12205, 0x00100000, 0xC8000000, 0x00112230, 0xFC127FFF,
                                                                0xFFFFF238, E, 0x11223344, 0x55667788}));
    EXPECT_EQ(textured(0xA00), (std::vector<std::uint32_t>{E, E, E, E, E, E, E, 0x11223344, 0x55667788}))
        << "a type without a row gets only the fog";
    store_u32(ram, 0x800C3D44u, 1);
    EXPECT_EQ(textured(0x1300), (std::vector<std::uint32_t>{0x40205, 0, 0x00442230, 0x00112230, 0xFCFFFFFF, 0xFFFDFCFE, E, E, E}));
}

TEST_F(RenderStateTest, Untextured) {
    store_u32(ram, kMatU + 4, 0x10203040u);
    store_u16(ram, 0x800DFE54u, 100);
    store_u32(ram, reg_u32(&ctx, sp) + 0x14, kRs);
    // The low byte of the colour is replaced, not multiplied: 0x40 gives way to 100 = 0x64. Flag
    // 0x8 makes it 0xFF although the global alpha is still 100.
    EXPECT_EQ(call(func_800897D8, kList, kMatU, 0, 0), kList);
    EXPECT_EQ(load_u32(ram, kRs + 0x38), 0x10203064u) << "alpha from the global alpha";
    EXPECT_EQ(load_u32(ram, kRs + 0x30), 0xFC527EA4u);
    call(func_800897D8, kList, kMatU, 0x8, 0);
    EXPECT_EQ(load_u32(ram, kRs + 0x38), 0x102030FFu);
    EXPECT_EQ(load_u32(ram, kRs + 0x00), 0x2205u);
}

}  // namespace

namespace {

constexpr std::uint32_t kMatS = 0x80710000u, kTexS = 0x80711000u, kAnim = 0x80712000u, kFrames = 0x80713000u,
                        kDur = 0x80714000u, kListS = 0x80720000u;

class MaterialSetUpTest : public ModesTest {
protected:
    void SetUp() override {
        TARVO_REPLACE(doubles, func_80083F5C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        // Writes one command in place of the texture load, with the texture's address as its
        // second word, so a test can tell both that a load was sent and which texture it was for.
        TARVO_REPLACE(doubles, func_8008A0A0, [](std::uint8_t* r, cpu_context* c) {
            store_u32(r, reg_u32(c, a0), 0xFD100000u);
            store_u32(r, reg_u32(c, a0) + 4, reg_u32(c, a1));
            set_ret(c, reg_u32(c, a0) + 8);
        });
        store_u32(ram, kMatS + 0x1C, kTexS);
        store_u32(ram, kMatS + 0x04, 0x80808080u);
        store_u8(ram, kTexS + 0x10, 5);  // 32 x 32
        store_u8(ram, kTexS + 0x11, 5);
        store_u16(ram, kTexS + 0x12, 0x0000);
        store_u16(ram, 0x800DFE54u, 255);
        store_u32(ram, 0x800C0A54u, 77);
        // Clears the 72-byte state record kept between calls, so the first call finds the state
        // changed and sends it in full.
        for (std::uint32_t i = 0; i < 72; i += 4) store_u32(ram, 0x800C0A60u + i, 0);
    }
    std::vector<std::uint32_t> setup(std::uint32_t slot, std::uint32_t flags = 0x1000) {
        const std::uint32_t s = reg_u32(&ctx, sp);
        store_u32(ram, s + 0x10, 0);
        store_u32(ram, s + 0x14, 0);
        store_u32(ram, s + 0x18, slot);
        store_u32(ram, s + 0x1C, 1);
        const std::uint32_t end = call(func_8008AEAC, kListS, kMatS, 0, flags);
        std::vector<std::uint32_t> out;
        for (std::uint32_t a = kListS; a < end; a += 8) out.push_back(load_u32(ram, a));
        return out;
    }
};

TEST_F(MaterialSetUpTest, ARepeatedMaterialEmitsOnlyTheShortList) {
    const auto first = setup(0);
    // The first call loads the texture and sends the whole state.
    EXPECT_EQ(first.front(), 0xE7000000u);
    EXPECT_EQ(first[1], 0xFD100000u);
    EXPECT_NE(std::find(first.begin(), first.end(), 0xB900031Du), first.end());
    EXPECT_NE(std::find(first.begin(), first.end(), 0xB7000000u), first.end());
    // The second: sync, the call of this frame's load commands, the tile size, the colour, the
    // texture command and the dither.
    const auto second = setup(0);
    EXPECT_EQ(second, (std::vector<std::uint32_t>{0xE7000000u, 0x06000000u, 0xF2000000u | 2u << 12 | 2u, 0xFB000000u,
                                                  0xBB000001u, 0xBA000602u}));
    // The texture is stamped with the frame number 77; a stamp equal to the current frame is what
    // lets the second call use the load commands already built.
    EXPECT_EQ(load_u32(ram, kTexS + 0x0C), 77u);
    // The tile sizes of a 32 x 32 texture.
    EXPECT_EQ(load_u16(ram, 0x800F28EEu), 128u);
    EXPECT_EQ(load_u16(ram, 0x800F17E0u), 1023u);
}

TEST_F(MaterialSetUpTest, UncachedCallsRepeatThemselvesAndRebuildTheLoad) {
    store_u8(ram, 0x800C3D52u, 1);
    const auto a = setup(1);
    const auto b = setup(1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[1], 0xFD100000u) << "loaded inline";
    // The subtraction wraps: 77 - 2000 is 0xFFFFF87D. A stamp that far from the current frame
    // makes the next use build the load again, as the equal results above show.
    EXPECT_EQ(load_u32(ram, kTexS + 0x0C), 77u - 2000u);
    EXPECT_EQ(load_u32(ram, 0x800EBA08u), 0u) << "the cache is not written";
}

TEST_F(MaterialSetUpTest, SlotTwoWritesNothing) {
    store_u32(ram, kListS, 0x12345678u);
    EXPECT_TRUE(setup(2).empty());
    EXPECT_EQ(load_u32(ram, kListS), 0x12345678u);
}

TEST_F(MaterialSetUpTest, ClockAnimationFrames) {
    store_u32(ram, kMatS + 0x1C, 0);
    store_u32(ram, kMatS + 0x20, kAnim);
    store_u32(ram, kAnim, kFrames);
    store_u32(ram, kAnim + 4, kDur);
    store_u16(ram, kAnim + 8, 3);
    store_u16(ram, kAnim + 0x0A, 30);
    for (std::uint32_t i = 0; i < 3; ++i) {
        store_u16(ram, kDur + 2 * i, 10);
        const std::uint32_t t = kTexS + 0x100 * i;
        store_u32(ram, kFrames + 4 * i, t);
        store_u8(ram, t + 0x10, 5);
        store_u8(ram, t + 0x11, 5);
    }
    // Three frames of 10 make a total of 30. A boundary belongs to the next frame, so 9.5 gives 0
    // and 10.0 gives 1; 31 wraps to 1 and gives 0.
    const struct {
        float clock;
        std::uint32_t frame;
    } cases[] = {{0.0f, 0}, {9.5f, 0}, {10.0f, 1}, {19.0f, 1}, {20.0f, 2}, {29.0f, 2}, {31.0f, 0}};
    for (const auto& c : cases) {
        store_f32(ram, 0x800C3D48u, c.clock);
        store_u32(ram, 0x800C0A54u, load_u32(ram, 0x800C0A54u) + 1);  // a new frame: the load is built again
        const auto out = setup(0);
        // The word at +12 is the second word of the second command, where the load double puts the
        // texture address. Without the new frame number above, a frame already loaded would be
        // reached by a call instead.
        EXPECT_EQ(load_u32(ram, kListS + 12), kTexS + 0x100 * c.frame) << c.clock;
    }
}

}  // namespace

namespace {

constexpr std::uint32_t kTexL = 0x80730000u, kListT = 0x80740000u;

class TextureLoadTest : public ModesTest {
protected:
    void SetUp() override {
        TARVO_REPLACE(doubles, func_800948B4, [this](std::uint8_t*, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), kTexL);
            fetches.push_back({reg_u32(c, a1), reg_u32(c, a2), reg_u32(c, a3)});
            set_ret(c, 0x80800000u + 0x1000u * reg_u32(c, a2));
        });
    }
    // lw and lh are base-2 logarithms, so 6 means 64 texels. The result holds both words of each
    // command, so command n starts at w[2n].
    std::vector<std::uint32_t> load(std::uint32_t flags, std::uint32_t lw, std::uint32_t lh) {
        store_u16(ram, kTexL + 0x12, static_cast<std::uint16_t>(flags));
        store_u8(ram, kTexL + 0x11, static_cast<std::uint8_t>(lw));
        store_u8(ram, kTexL + 0x10, static_cast<std::uint8_t>(lh));
        fetches.clear();
        const std::uint32_t end = call(func_8008A0A0, kListT, kTexL);
        std::vector<std::uint32_t> out;
        for (std::uint32_t a = kListT; a < end; a += 4) out.push_back(load_u32(ram, a));
        return out;
    }
    std::vector<std::vector<std::uint32_t>> fetches;
};

TEST_F(TextureLoadTest, SixteenBitLoadInItsSubroutine) {
    store_u16(ram, kTexL + 4, 9);
    const auto w = load(0x0004, 6, 6);  // 64 x 64, clamp on both axes
    // Two commands enter and skip the subroutine, seven do the load and one ends it: ten commands
    // are 80 bytes, which is why the branch goes to kListT + 80.
    ASSERT_EQ(w.size(), 2u * (2 + 7 + 1));
    EXPECT_EQ(w[0], 0x06000000u);
    EXPECT_EQ(w[1], kListT + 16);
    EXPECT_EQ(w[2], 0x06010000u);
    EXPECT_EQ(w[3], kListT + 80) << "branch past the end command";
    EXPECT_EQ(load_u32(ram, kTexL + 8), kListT + 16);
    EXPECT_EQ(w[6], 0xFD100000u);
    EXPECT_EQ(w[7], 0x80814000u);
    EXPECT_EQ(fetches[0], (std::vector<std::uint32_t>{9, 20, 64 * 64 * 2}));
    EXPECT_EQ(w[12], 0xF3000000u);
    EXPECT_EQ((w[13] >> 12) & 0xFFFu, 0x7FFu) << "the count is limited to 0x800";
    // A line of 64 texels at 2 bytes is 16 units of 8 bytes, and 0x800 divided by 16, rounded up,
    // is 128.
    EXPECT_EQ(w[13] & 0xFFFu, (0x7FFu + 16u) / 16u);
    EXPECT_EQ(w[9], 7u << 24 | 2u << 18 | 6u << 14 | 2u << 8 | 6u << 4);
    EXPECT_EQ(w[16], 0xF5100000u | 16u << 9);
    EXPECT_EQ(w[18], 0xB8000000u);
}

TEST_F(TextureLoadTest, FallThroughAndStandAloneLists) {
    store_u16(ram, kTexL + 4, 0xFFFF);
    store_u16(ram, kTexL + 6, 3);
    store_u8(ram, 0x800C3D52u, 1);
    store_u32(ram, kTexL + 8, 0x1234);
    // Format 0x1 without an image and type 0x300: the dummy tile and the 4-bit image on tile 1.
    const auto w = load(0x0311, 3, 3);  // 8 x 8, mirror on T
    ASSERT_EQ(w.size(), 2u * 9);
    EXPECT_EQ(w[0], 0xBA000E02u);
    EXPECT_EQ(w[2], 0xF5100200u);
    EXPECT_EQ(w[3], 1u << 18 | 0x4010u | 2u << 8) << "mirror on T (0x10), clamp on S";
    // With 0xFFFF at +0x04 the first fetch is already for image 3: 8 x 8 texels at 4 bits are 32
    // bytes.
    EXPECT_EQ(fetches[0], (std::vector<std::uint32_t>{3, 18, 32}));
    EXPECT_EQ(w[11] & 0xFFFu, 0x800u) << "narrower than 16 texels: dxt 0x800";
    EXPECT_EQ(load_u32(ram, kTexL + 8), 0x1234u) << "no subroutine: the load list address stays";
    EXPECT_EQ(load_u32(ram, 0x800E6210u), 1u);
    // Wrap wins over mirror here.
    load(0x0350, 3, 3);
    EXPECT_EQ(load_u32(ram, 0x800E6210u), 0u);
}

TEST_F(TextureLoadTest, SplitImage) {
    store_u16(ram, kTexL + 6, 4);
    const auto w = load(0x0600, 5, 5);  // 32 x 32: halves of 256 bytes
    // 32 x 32 texels at 4 bits are 512 bytes, loaded as two halves of 16 rows. Their fifteen
    // commands sit between the two entry commands and the end.
    ASSERT_EQ(w.size(), 2u * (2 + 15 + 1));
    EXPECT_EQ(w[4], 0xBA000E02u);
    EXPECT_EQ(w[18], 0xF2000000u);
    EXPECT_EQ(w[19], (31u << 2) << 12 | (15u << 2));
    EXPECT_EQ(w[21], 0x80812000u + 256u) << "the second half";
    // The first half fills 256 / 8 = 32 units of 8 bytes, so the second tile begins at 32. Both
    // tiles get the same size, 32 x 16; the last check differs by the tile number alone.
    EXPECT_EQ(w[22], 0xF5900000u | 32u);
    EXPECT_EQ(w[33], 0x01000000u | w[19]);
}

}  // namespace
