// Model matrices and their fixed-point form, the temporary light list, and the model draw entry
// with the backward-growing tail of the sub list.
#include <bit>
#include <cmath>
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
        store_u32(ram, kModel + 0x0C, kKinds);
    }
};

TEST_F(MatrixTest, FixedPointConversion) {
    for (std::uint32_t i = 0; i < 16; ++i) store_f32(ram, kSrc + 4 * i, 0.0f);
    store_f32(ram, kSrc + 0x00, 1.0f);
    store_f32(ram, kSrc + 0x04, -0.5f);
    store_f32(ram, kSrc + 0x0C, 7.0f);  // column 3 is not read
    store_f32(ram, kSrc + 0x38, 1.5f);  // translation z, scaled by the world scale: 3.0
    call(func_80087F40, kSrc, kDst, std::bit_cast<std::uint32_t>(1.0f));
    EXPECT_EQ(load_u32(ram, kDst + 0x00), 0x0001FFFFu) << "1.0 and -0.5: integer halves";
    EXPECT_EQ(load_u32(ram, kDst + 0x20), 0x00008000u) << "and their fractions";
    EXPECT_EQ(load_u32(ram, kDst + 0x04), 0u);
    EXPECT_EQ(load_u32(ram, kDst + 0x1C), 0x00030001u) << "z 3.0 and 1.0 at (3, 3)";
    EXPECT_EQ(load_u32(ram, kDst + 0x3C), 0u);
}

TEST_F(MatrixTest, RangeTestAtTheLimit) {
    const float limit = 23000.0f / 2.0f;
    store_f32(ram, kSrc + 0x30, -limit);
    EXPECT_EQ(call(func_800882C4, 0, 0, kSrc), 1u);
    store_f32(ram, kSrc + 0x34, std::nextafter(limit, 1e9f));
    EXPECT_EQ(call(func_800882C4, 0, 0, kSrc), static_cast<std::uint32_t>(-7));
    store_f32(ram, kSrc + 0x34, NAN);
    EXPECT_EQ(call(func_800882C4, 0, 0, kSrc), 1u) << "NaN passes";
}

TEST_F(MatrixTest, MatrixFromTheDirectTransform) {
    TARVO_REPLACE(doubles, func_800A01B0, [](std::uint8_t*, cpu_context* c) { set_ret(c, kTf); });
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
        store_f32(ram, kTf + 0x34 + 16 * i, 1.0f);
        store_f32(ram, kNode + 0x40 + 16 * i, 1.0f);
        store_f32(ram, kNode + 0x10 + 4 * i, 10.0f * (i + 1));
    }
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
    call(func_80088770, 0x80300000u, kModel, 0x80310000u, 0xFFFFFFBFu);
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0], 0x80310000u);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_8008759C", "func_800874EC", "func_800874EC",
                                                              "func_8008D818", "func_8008759C"}));
}

constexpr std::uint32_t kSub = 0x800C0A40u, kBack = 0x800E0DCCu, kBuf = 0x80400000u, kBufEnd = 0x80401000u;

class DrawEntryTest : public ModesTest {
protected:
    void SetUp() override {
        TARVO_REPLACE(doubles, func_80083F5C, [](std::uint8_t*, cpu_context* c) { set_ret(c, 1); });
        // The model writer writes `size` bytes of marked commands.
        TARVO_REPLACE(doubles, func_8008CCEC, [this](std::uint8_t* r, cpu_context* c) {
            const std::uint32_t at = reg_u32(c, a0);
            sub_flags.push_back(load_u32(r, reg_u32(c, sp) + 0x10));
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
    const std::uint32_t head = load_u32(ram, kBack);
    // S, b2, S, b1, S, end.
    EXPECT_EQ(load_u32(ram, head), 0xE7000000u);
    EXPECT_EQ(load_u32(ram, head + 12), 0x01000000u);
    EXPECT_EQ(load_u32(ram, head + 24), 0xAA000002u);
    EXPECT_EQ(load_u32(ram, head + 64), 0xAA000001u);
    EXPECT_EQ(load_u32(ram, head + 104), 0xB8000000u);
    EXPECT_EQ(call(func_8008D630), head - 24);
    EXPECT_EQ(load_u32(ram, kBuf), 0x06000000u);
    EXPECT_EQ(load_u32(ram, kBuf + 4), head - 24);
    EXPECT_EQ(sub_flags, (std::vector<std::uint32_t>{1, 1, 1}));
}

TEST_F(DrawEntryTest, NothingMovedLeavesANoOp) {
    size = 0;
    draw(1, true);
    EXPECT_EQ(load_u8(ram, 0x800C3D58u), 0u) << "an empty model is no batch";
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
    call(func_8008D560, 0x80800004u, 0x80800000u, 12);
    EXPECT_EQ(load_u32(ram, 0x80800004u), 1u);
    EXPECT_EQ(load_u32(ram, 0x80800008u), 2u);
    EXPECT_EQ(load_u32(ram, 0x8080000Cu), 3u) << "overlapping upwards copy is exact when done backwards";
}

}  // namespace
