// Root motion of the current clip: average translation per second and the rotation product.
#include <array>
#include <map>

#include "anim_fixture.hpp"

namespace {
using namespace anim_test;

// Both functions write their result to a fixed address and return that address on success, or 0
// when there is nothing to report.
constexpr std::uint32_t kVelocity = 0x800C9AA0u, kRotation = 0x800C9AB0u;
using Mat = std::array<float, 9>;

class RootMotionTest : public AnimTest {
protected:
    // The functions reach the clip data through a chain of pointers: object + 4 to holder, holder
    // to state, state + 4 to clip, clip to data. SetUp links these and the doubles check that data
    // arrives.
    const std::uint32_t object = 0x80100000u, holder = 0x80100020u, state = 0x80100100u, clip = 0x80100200u,
                        data = 0x80100300u, records = 0x80110000u;
    std::map<std::int32_t, std::array<float, 3>> vectors;  // frames that hold a root translation
    std::map<std::int32_t, Mat> rotations;                 // frames that hold a root rotation
    // Both doubles append to this list, also for frames that hold nothing, so it shows the exact
    // range and order of the lookups. Tests with several cases clear it before each call.
    std::vector<std::int32_t> frames_asked;

    void SetUp() override {
        store_u32(ram, object + 4, holder);
        store_u32(ram, holder, state);
        store_u32(ram, state + 4, clip);
        store_u32(ram, clip, data);
        TARVO_REPLACE(doubles, func_8003B154, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), data);
            const std::int32_t k = reg_s32(c, a1);
            frames_asked.push_back(k);
            const auto it = vectors.find(k);
            if (it == vectors.end()) return set_ret(c, 0);
            // Each frame gets a 16-byte record. The mask keeps a negative frame inside the 256
            // records: frame -1 would use number 255, at records + 4080.
            const std::uint32_t rec = records + 16 * static_cast<std::uint32_t>(k & 0xFF);
            for (int i = 0; i < 3; ++i) store_f32(r, rec + 4 * i, it->second[i]);
            set_ret(c, rec);
        });
        // Unlike the translation lookup, this one fills the caller's buffer in a2 and returns its
        // address. A frame without a rotation returns 0 and leaves the buffer as it was.
        TARVO_REPLACE(doubles, func_8003B200, [this](std::uint8_t* r, cpu_context* c) {
            EXPECT_EQ(reg_u32(c, a0), data);
            const std::int32_t k = reg_s32(c, a1);
            frames_asked.push_back(k);
            const auto it = rotations.find(k);
            if (it == rotations.end()) return set_ret(c, 0);
            for (int i = 0; i < 9; ++i) store_f32(r, reg_u32(c, a2) + 4 * i, it->second[i]);
            set_ret(c, reg_u32(c, a2));
        });
    }
    // The frame is a halfword and the rate a single byte, so the rate can be 255 at most.
    void at(std::uint16_t frame, std::uint8_t fps) {
        store_u16(ram, state + 0x74, frame);
        store_u8(ram, state + 0xCE, fps);
    }
    std::array<float, 3> velocity() const {
        return {load_f32(ram, kVelocity), load_f32(ram, kVelocity + 4), load_f32(ram, kVelocity + 8)};
    }
    Mat rotation() const {
        Mat m{};
        for (int i = 0; i < 9; ++i) m[i] = load_f32(ram, kRotation + 4 * i);
        return m;
    }
    // Row-major product with f on the left and r on the right. Swapping the arguments changes the
    // result for the turns used below.
    static Mat mul(const Mat& f, const Mat& r) {
        Mat o{};
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c) o[3 * i + c] = f[3 * i] * r[c] + f[3 * i + 1] * r[3 + c] + f[3 * i + 2] * r[6 + c];
        return o;
    }
};

constexpr Mat kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST_F(RootMotionTest, TranslationAveragesTheSpanAndScalesByTheFrameRate) {
    // The span runs from the start up to, but not including, the current frame. A missing frame
    // adds nothing yet still counts in the divisor: for 2 to 6 the x sum is 3, and 3 / 4 * 30 =
    // 22.5.
    const struct {
        std::int16_t start;
        std::uint16_t current;
        std::vector<std::int32_t> asked;
        std::array<float, 3> want;
    } cases[] = {
        // Start equal to the current frame: the start frame's own value times the rate.
        {5, 5, {5}, {1.5f * 30, -2.0f * 30, 0.25f * 30}},
        // Frames 2..5 with frame 4 missing: the sum over four frames, divided by four.
        {2, 6, {2, 3, 4, 5}, {(0.5f + 1.0f + 1.5f) * (1.0f / 4) * 30, (1 + 2 - 2.0f) * (1.0f / 4) * 30, (0 + 0 + 0.25f) * (1.0f / 4) * 30}},
        // A start past the current frame looks at the start frame only.
        {9, 6, {9}, {0, 0, 0}},
        // A negative start is passed on as a signed frame (frame -1 holds nothing).
        {-1, 2, {-1, 0, 1}, {(0.0f + 3.0f) * (1.0f / 3) * 30, 0, 0}},
    };
    vectors = {{0, {0, 0, 0}}, {1, {3, 0, 0}}, {2, {0.5f, 1, 0}}, {3, {1.0f, 2, 0}}, {5, {1.5f, -2, 0.25f}}};
    for (const auto& c : cases) {
        frames_asked.clear();
        // The case that expects zero would pass on a leftover zero, so the output starts from a
        // value that no case expects.
        store_f32(ram, kVelocity, 99.0f);
        at(c.current, 30);
        // The cast passes -1 as 0xFFFF. The function has to sign-extend the halfword itself, which
        // the first frame asked for, -1, confirms.
        EXPECT_EQ(call(func_800386B4, object, static_cast<std::uint16_t>(c.start)), kVelocity);
        EXPECT_EQ(frames_asked, c.asked) << c.start;
        const auto v = velocity();
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(v[i], c.want[i]) << c.start << " component " << i;
    }
}

// The rotation span is shifted by one against the translation span: with start 2 and current 6 it
// covers 3 to 6, not 2 to 5. Frame 7 has a matrix too, but lies past the end.
TEST_F(RootMotionTest, RotationMultipliesEachFramesMatrixOnTheLeft) {
    const Mat f3 = {0, -1, 0, 1, 0, 0, 0, 0, 1};   // a quarter turn about z
    const Mat f5 = {1, 0, 0, 0, 0, -1, 0, 1, 0};   // a quarter turn about x
    const Mat f6 = {2, 0, 0, 0, 1, 0, 0, 0, 0.5f};
    rotations = {{3, f3}, {5, f5}, {6, f6}, {7, f3}};
    at(6, 30);
    EXPECT_EQ(call(func_8003886C, object, 2), kRotation);
    EXPECT_EQ(frames_asked, (std::vector<std::int32_t>{3, 4, 5, 6}));  // the current frame is included
    // The product starts from the identity and takes the frames in rising order, each new matrix
    // on the left. The entries are small integers and powers of two, so an exact comparison works.
    const Mat want = mul(f6, mul(f5, mul(f3, kIdentity)));
    EXPECT_EQ(rotation(), want);
    EXPECT_NE(want, mul(f3, mul(f5, mul(f6, kIdentity)))) << "the order matters";
    // The matrix buffer lies in the function's own stack frame.
    const Call& asked = calls_of("func_8003B200").front();
    EXPECT_GE(asked.a[2], asked.sp);
    // The whole matrix, 9 floats of 4 bytes, must end below the caller's stack pointer. The mask
    // reduces the wider register to a 32-bit address.
    EXPECT_LT(asked.a[2] + 36, ctx.r[sp] & 0xFFFFFFFFu);
}

TEST_F(RootMotionTest, RotationWithoutContributingFramesIsTheIdentityAndZero) {
    rotations = {{9, {2, 0, 0, 0, 2, 0, 0, 0, 2}}};
    // A start at or past the current frame asks for nothing. Start 1 with current 4 asks for 2, 3
    // and 4 and finds none. Frame 9 has a matrix, but no span reaches it.
    const struct {
        std::int16_t start;
        std::uint16_t current;
        std::size_t asked;
    } cases[] = {{4, 4, 0}, {1, 4, 3}, {8, 4, 0}};
    for (const auto& c : cases) {
        frames_asked.clear();
        // The identity has to be written even though the function returns 0, and the filler value
        // makes an unwritten matrix show up.
        for (int i = 0; i < 9; ++i) store_f32(ram, kRotation + 4 * i, 7.0f);
        at(c.current, 30);
        EXPECT_EQ(call(func_8003886C, object, static_cast<std::uint16_t>(c.start)), 0u) << c.start;
        EXPECT_EQ(frames_asked.size(), c.asked) << c.start;
        EXPECT_EQ(rotation(), kIdentity) << c.start;
    }
}

TEST_F(RootMotionTest, ClipWithoutDataAnswersZeroAndWritesNothing) {
    // Both maps hold a frame inside the spans from 1 to 3, so a lookup made by mistake would find
    // something.
    vectors = {{1, {1, 1, 1}}};
    rotations = {{2, kIdentity}};
    at(3, 30);
    // The first pass clears the clip's data pointer, the second the clip pointer itself. Both must
    // be noticed before the first frame lookup.
    for (const bool no_clip : {false, true}) {
        if (no_clip) store_u32(ram, state + 4, 0);
        else store_u32(ram, clip, 0);
        store_f32(ram, kVelocity, 5.0f);
        store_f32(ram, kRotation, 6.0f);
        EXPECT_EQ(call(func_800386B4, object, 1), 0u);
        EXPECT_EQ(call(func_8003886C, object, 1), 0u);
        EXPECT_EQ(load_f32(ram, kVelocity), 5.0f);
        EXPECT_EQ(load_f32(ram, kRotation), 6.0f);
    }
    EXPECT_TRUE(doubles.calls().empty());
}

}  // namespace
