// Model normals, triangle-part vertex lists and bounding boxes.
#include "model_fixture.hpp"

namespace {

using namespace model_test;

class ModelDerivedTest : public ModelTest {
protected:
    std::uint32_t w = 0x80100000u;
    void put_vertex(std::uint32_t k, std::uint32_t v, float x, float y, float z) {
        const std::uint32_t a = load_u32(ram, k) + 12 * v;
        store_f32(ram, a, x);
        store_f32(ram, a + 4, y);
        store_f32(ram, a + 8, z);
    }
    std::uint32_t triangles(std::uint32_t k, std::vector<std::uint32_t> idx) {
        const std::uint32_t r = call(func_8007F6F0, k, w, static_cast<std::uint32_t>(idx.size() / 3), 1);
        ram.put_words(load_u32(ram, r + 0x0C), idx);
        return r;
    }
    float f(std::uint32_t a) const { return load_f32(ram, a); }
};

TEST_F(ModelDerivedTest, CrossProductOfTheTwoEdgesFromTheFirstPoint) {
    const std::uint32_t p = 0x80110000u;
    ram.put_words(p, {0x3F800000u, 0x3F800000u, 0x3F800000u, 0x40400000u, 0x3F800000u, 0x3F800000u,
                      0x3F800000u, 0x40800000u, 0x3F800000u});
    call(func_800802F0, 0x80120000u, p, p + 12, p + 24);
    EXPECT_EQ(f(0x80120000u), 0.0f);
    EXPECT_EQ(f(0x80120004u), 0.0f);
    EXPECT_EQ(f(0x80120008u), 6.0f);  // (2, 0, 0) x (0, 3, 0)
}

TEST_F(ModelDerivedTest, FaceAndVertexNormals) {
    const std::uint32_t k = model(5, 2);
    put_vertex(k, 0, 0, 0, 0);
    put_vertex(k, 1, 2, 0, 0);
    put_vertex(k, 2, 0, 2, 0);
    put_vertex(k, 3, 0, 0, 0);
    const std::uint32_t r = triangles(k, {0, 1, 2, 0, 2, 1, 3, 3, 0});  // up, down, then no area
    store_u32(ram, k + 0x04, 0);
    sizes.clear();
    call(func_800803AC, k);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{60})) << "a missing normal array is made";
    const std::uint32_t face = load_u32(ram, r + 0x14), nrm = load_u32(ram, k + 0x04);
    EXPECT_EQ(f(face + 8), 1.0f);
    EXPECT_EQ(f(face + 20), -1.0f);
    for (std::uint32_t c = 0; c < 3; ++c) EXPECT_EQ(load_u32(ram, face + 24 + 4 * c), 0u) << "no area: face (0, 0, 0)";
    // Vertices 0 to 2: the two faces cancel, so the sum is zero and the normal is (0, 0, 1); so is
    // vertex 3 (only a triangle without area) and vertex 4 (unused).
    for (std::uint32_t v = 0; v < 5; ++v) {
        EXPECT_EQ(f(nrm + 12 * v), 0.0f) << v;
        EXPECT_EQ(f(nrm + 12 * v + 4), 0.0f) << v;
        EXPECT_EQ(f(nrm + 12 * v + 8), 1.0f) << v;
    }
}

TEST_F(ModelDerivedTest, VertexNormalIsTheNormalisedSumOfFaceNormals) {
    const std::uint32_t k = model(4, 1);
    put_vertex(k, 0, 0, 0, 0);
    put_vertex(k, 1, 1, 0, 0);
    put_vertex(k, 2, 0, 1, 0);
    put_vertex(k, 3, 0, 0, 1);
    triangles(k, {0, 1, 2, 0, 3, 1});  // faces +z (area 1) and +y (area 1) share vertices 0 and 1
    call(func_800803AC, k);
    const std::uint32_t nrm = load_u32(ram, k + 0x04);
    const float h = 1.0f / sqrtf(2.0f);
    EXPECT_FLOAT_EQ(f(nrm + 4), h);
    EXPECT_FLOAT_EQ(f(nrm + 8), h);
    EXPECT_EQ(f(nrm + 24 + 8), 1.0f);  // vertex 2: only the +z face
}

TEST_F(ModelDerivedTest, TrianglePartVertexLists) {
    const std::uint32_t k = model(4, 3);
    const std::uint32_t some = triangles(k, {2, 0, 2});
    const std::uint32_t all = triangles(k, {3, 1, 0, 2, 2, 2});
    sizes.clear();
    call(func_800808E8, k);
    EXPECT_EQ(load_u32(ram, some + 0x20), 2u);
    const std::uint32_t list = load_u32(ram, some + 0x1C);
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{8}));
    EXPECT_EQ(load_u32(ram, list), 0u);
    EXPECT_EQ(load_u32(ram, list + 4), 2u);
    EXPECT_EQ(load_u32(ram, all + 0x20), 4u);
    EXPECT_EQ(load_u32(ram, all + 0x1C), 0u) << "a part using every vertex has no list";
    // A model with exactly one slot is left alone.
    const std::uint32_t one = model(4, 1), r = triangles(one, {0, 1, 0});
    call(func_800808E8, one);
    EXPECT_EQ(load_u32(ram, r + 0x20), 0u);
    EXPECT_EQ(load_u32(ram, r + 0x1C), 0u);
}

TEST_F(ModelDerivedTest, BoxesCoverTheVerticesOfTheirParts) {
    store_f32(ram, 0x800C7E40u, 1e9f);
    store_f32(ram, 0x800C7E44u, -1e9f);
    const std::uint32_t k = model(5, 3);
    put_vertex(k, 0, 1, 2, 3);
    put_vertex(k, 1, -1, 5, 0);
    put_vertex(k, 2, 4, -2, 1);
    put_vertex(k, 3, 100, 100, 100);
    put_vertex(k, 4, 7, 7, 7);
    const std::uint32_t a = call(func_8007F858, k, w, 2), b = call(func_8007FB8C, k, w, 1), c = call(func_8007F948, k, w, 1);
    ram.put_words(load_u32(ram, a + 0x04), {0, 1});
    ram.put_words(load_u32(ram, b), {2, 0, 0});
    ram.put_words(load_u32(ram, c), {0, 0, 3});
    store_u32(ram, a + 0x10, 0);
    store_u32(ram, b + 0x08, 0);
    store_u32(ram, c + 0x08, 0xFFFFFFFFu);
    call(func_80081C24, k, 2);
    call(func_80081CC4, k);
    const std::uint32_t box = load_u32(ram, k + 0x20);
    const float want[6] = {-1, -2, 0, 4, 5, 3};
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(f(box + 4 * i), want[i]) << i;
    EXPECT_EQ(f(box + 24), 1e9f) << "box 1 has no part and stays primed";
    EXPECT_EQ(f(box + 36), -1e9f);
}

TEST_F(ModelDerivedTest, OneVertexBoxIsThatPoint) {
    const std::uint32_t k = model(2, 1);
    put_vertex(k, 1, -3, 4, 8);
    const std::uint32_t r = call(func_8007F948, k, w, 1);
    ram.put_words(load_u32(ram, r), {0, 0, 1});
    store_u32(ram, r + 0x08, 0);
    store_u32(ram, k + 0x20, 0x80130000u);
    store_u32(ram, k + 0x40, 1);
    call(func_80081F80, k, 0);
    const float want[6] = {-3, 4, 8, -3, 4, 8};
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(f(0x80130000u + 4 * i), want[i]) << i;
}

TEST_F(ModelDerivedTest, ExtensionLowersOrRaisesEachComponent) {
    const std::uint32_t lo = 0x80130000u, hi = lo + 12, p = lo + 24;
    // min (0, 0, 5), max (1, 1, 4): z lies inverted, so a point below both only lowers the min.
    ram.put_words(lo, {0, 0, 0x40A00000u, 0x3F800000u, 0x3F800000u, 0x40800000u, 0xBF800000u, 0x40000000u, 0x40400000u});
    call(func_80081ED0, lo, hi, p);  // point (-1, 2, 3)
    EXPECT_EQ(f(lo), -1.0f);
    EXPECT_EQ(f(hi + 4), 2.0f);
    EXPECT_EQ(f(lo + 8), 3.0f);
    EXPECT_EQ(f(hi + 8), 4.0f);
}

TEST_F(ModelDerivedTest, WholeModelDerivationOrder) {
    const std::uint32_t k = model(1, 1);
    TARVO_REPLACE(doubles, func_800803AC);
    TARVO_REPLACE(doubles, func_800808E8);
    TARVO_REPLACE(doubles, func_80081CC4);
    call(func_80081768, k);
    EXPECT_EQ(doubles.call_names(), (std::vector<std::string>{"func_80080184", "func_80080184", "func_80080184", "func_80080184",
                                                              "func_80080184", "func_800803AC", "func_800808E8", "func_80081CC4"}));
    for (const Call& c : doubles.calls()) if (c.name != "func_80080184") EXPECT_EQ(c.a[0], k);
    // The refresh redoes normals only where the model has them.
    store_u32(ram, k + 0x04, 0);
    call(func_8008179C, k);
    EXPECT_EQ(doubles.count("func_800803AC"), 1u);
    EXPECT_EQ(doubles.count("func_80081CC4"), 2u);
}

}  // namespace

namespace {

using namespace model_test;

TEST_F(ModelTest, AppendKeepsEachValueOnce) {
    const std::uint32_t a = 0x80110000u, len = 0x80110100u;
    ram.put_words(a, {4, 9});
    store_u32(ram, len, 2);
    EXPECT_EQ(call(func_80080E94, a, len, 9), 0u);
    EXPECT_EQ(call(func_80080E94, a, len, 5), 1u);
    EXPECT_EQ(load_u32(ram, len), 3u);
    EXPECT_EQ(load_u32(ram, a + 8), 5u);
}

TEST_F(ModelTest, VertexAttributesFromThePartsLaterOnesWin) {
    const std::uint32_t k = model(6, 3), w = 0x80100000u;
    const std::uint32_t t = call(func_8007F6F0, k, w, 1, 1), l = call(func_8007F858, k, w, 2), p = call(func_8007FB8C, k, w, 1);
    store_u32(ram, t, 0x11);
    ram.put_words(load_u32(ram, t + 0x0C), {0, 1, 2});
    store_u32(ram, l + 0x08, 0x22);
    ram.put_words(load_u32(ram, l + 0x04), {2, 3});
    ram.put_words(load_u32(ram, p), {4, 1, 0x33});
    call(func_800814C8, k);  // no attribute array yet: nothing written, nothing read through 0
    call(func_8008148C, k);
    call(func_800814C8, k);
    const std::uint32_t attr = load_u32(ram, k + 0x08);
    const std::uint32_t want[6] = {0x11, 0x33, 0x22, 0x22, 0x33, 0};
    for (std::uint32_t v = 0; v < 6; ++v) EXPECT_EQ(load_u32(ram, attr + 4 * v), want[v]) << v;
}

}  // namespace
