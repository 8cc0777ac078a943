// Model normals, triangle-part vertex lists and bounding boxes.
#include <utility>

#include "model_fixture.hpp"

namespace {

using namespace model_test;

class ModelDerivedTest : public ModelTest {
protected:
    std::uint32_t w = 0x80100000u;
    // Follows the position pointer in the model's first word and writes three floats at a stride
    // of 12 bytes, so vertex 2 starts 24 bytes in.
    void put_vertex(std::uint32_t k, std::uint32_t v, float x, float y, float z) {
        const std::uint32_t a = load_u32(ram, k) + 12 * v;
        store_f32(ram, a, x);
        store_f32(ram, a + 4, y);
        store_f32(ram, a + 8, z);
    }
    // Makes a triangle part and fills its index array through the pointer at +0x0C, returning the
    // part's record. idx must hold whole triangles: the count passed on is size / 3 rounded down,
    // yet all the indices are written.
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
    // Vertex 3 lies on vertex 0, so the third triangle has a zero-length edge. The first gives (2,
    // 0, 0) x (0, 2, 0) = (0, 0, 4), normalised to +z; the second swaps two corners and points to
    // -z.
    const std::uint32_t r = triangles(k, {0, 1, 2, 0, 2, 1, 3, 3, 0});  // up, down, then no area
    // With the normal pointer at zero the call has to allocate. Clearing sizes after the set-up
    // leaves just that allocation in it: 5 vertices x 12 bytes = 60.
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
    // At vertex 0 the sum is (0, 1, 1) with length sqrt(2), so y and z both become about 0.7071.
    const float h = 1.0f / sqrtf(2.0f);
    EXPECT_FLOAT_EQ(f(nrm + 4), h);
    EXPECT_FLOAT_EQ(f(nrm + 8), h);
    EXPECT_EQ(f(nrm + 24 + 8), 1.0f);  // vertex 2: only the +z face
}

TEST_F(ModelDerivedTest, TrianglePartVertexLists) {
    const std::uint32_t k = model(4, 3);
    // Vertex 2 occurs twice and comes first, yet the list has to read 0, 2: duplicates are dropped
    // and the numbers ascend.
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
    // Of the three parts only c refers to vertex 3, and c belongs to no box, so a 100 in box 0
    // would mean that the box number 0xFFFFFFFF was not honoured. Vertex 4 is in no part.
    put_vertex(k, 3, 100, 100, 100);
    put_vertex(k, 4, 7, 7, 7);
    const std::uint32_t a = call(func_8007F858, k, w, 2), b = call(func_8007FB8C, k, w, 1), c = call(func_8007F948, k, w, 1);
    // The three kinds keep their vertex numbers differently: a has a plain list behind +0x04, b
    // has records starting with a pair, and c has the vertex as the third word of its record.
    ram.put_words(load_u32(ram, a + 0x04), {0, 1});
    ram.put_words(load_u32(ram, b), {2, 0, 0});
    ram.put_words(load_u32(ram, c), {0, 0, 3});
    store_u32(ram, a + 0x10, 0);
    store_u32(ram, b + 0x08, 0);
    store_u32(ram, c + 0x08, 0xFFFFFFFFu);
    call(func_80081C24, k, 2);
    call(func_80081CC4, k);
    const std::uint32_t box = load_u32(ram, k + 0x20);
    // From (1, 2, 3), (-1, 5, 0) and (4, -2, 1): x runs from -1 to 4, y from -2 to 5, z from 0 to
    // 3.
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
    // x = -1 is below 0 and lowers the min, y = 2 is above 1 and raises the max, z = 3 is below 5
    // and lowers the min while the max keeps its 4.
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
    for (const Call& c : doubles.calls()) if (c.name != "func_80080184") { EXPECT_EQ(c.a[0], k); }
    // The refresh redoes normals only where the model has them.
    store_u32(ram, k + 0x04, 0);
    // Counts run on from the first call: the normals pass stays at 1 because the pointer is zero,
    // while the box pass reaches 2.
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
    // The length is passed by address and raised on success, and the result tells whether the
    // value was added. No capacity is passed, so the caller has to leave room for one more word.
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
    // This call supplies the array at +0x08 that the pass writes to. Vertex 1 then goes 0x11, 0x33
    // and vertex 2 goes 0x11, 0x22, while vertex 5 is in no part and reads 0.
    call(func_8008148C, k);
    call(func_800814C8, k);
    const std::uint32_t attr = load_u32(ram, k + 0x08);
    const std::uint32_t want[6] = {0x11, 0x33, 0x22, 0x22, 0x33, 0};
    for (std::uint32_t v = 0; v < 6; ++v) EXPECT_EQ(load_u32(ram, attr + 4 * v), want[v]) << v;
}


// Hand-made model records for the edge passes and the merge: `parts` pairs of (kind, record).
class ModelEdgeTest : public ModelTest {
protected:
    // Kinds go to +0x100 and record addresses to +0x140, which leaves room for 16 parts before the
    // kinds run into the record addresses. The model is built in place at the given address.
    std::uint32_t raw(std::uint32_t at, std::uint32_t vertices, std::vector<std::pair<std::uint32_t, std::uint32_t>> parts) {
        store_u32(ram, at + 0x0C, at + 0x100);
        store_u32(ram, at + 0x10, at + 0x140);
        for (std::uint32_t i = 0; i < parts.size(); ++i) {
            store_u32(ram, at + 0x100 + 4 * i, parts[i].first);
            store_u32(ram, at + 0x140 + 4 * i, parts[i].second);
        }
        store_u32(ram, at + 0x34, vertices);
        store_u32(ram, at + 0x38, static_cast<std::uint32_t>(parts.size()));
        return at;
    }
    std::uint32_t tri_part(std::uint32_t at, std::uint32_t attr, std::vector<std::uint32_t> idx) {
        ram.put_words(at, {attr, static_cast<std::uint32_t>(idx.size() / 3), 0, at + 0x40});
        ram.put_words(at + 0x40, idx);
        return at;
    }
    // pairs must hold two words per entry of attrs, because the count comes from attrs. Pairs
    // start at +0x40 and attributes at +0x80, so a ninth pair would be overwritten by the
    // attributes.
    std::uint32_t line_part(std::uint32_t at, std::vector<std::uint32_t> pairs, std::vector<std::uint32_t> attrs) {
        ram.put_words(at, {0, at + 0x40, at + 0x80, 0, static_cast<std::uint32_t>(attrs.size())});
        ram.put_words(at + 0x40, pairs);
        ram.put_words(at + 0x80, attrs);
        return at;
    }
    // Runs the counting pass before the filling pass, as the second needs the arrays and the count
    // at +0x3C from the first. The result is flattened to three words per edge: lower vertex,
    // higher vertex, attribute.
    std::vector<std::uint32_t> edges(std::uint32_t k) {
        call(func_80080EF4, k);
        call(func_80081144, k);
        std::vector<std::uint32_t> v;
        for (std::uint32_t e = 0; e < load_u32(ram, k + 0x3C); ++e) {
            v.push_back(load_u32(ram, load_u32(ram, k + 0x18) + 8 * e));
            v.push_back(load_u32(ram, load_u32(ram, k + 0x18) + 8 * e + 4));
            v.push_back(load_u32(ram, load_u32(ram, k + 0x1C) + 4 * e));
        }
        return v;
    }
};

TEST_F(ModelEdgeTest, EdgesOfTrianglesAndLinesOnceEach) {
    const std::uint32_t one = raw(0x80110000u, 3, {{1, tri_part(0x80111000u, 0x77, {0, 1, 2})}});
    EXPECT_EQ(edges(one), (std::vector<std::uint32_t>{0, 1, 0x77, 0, 2, 0x77, 1, 2, 0x77}));
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{24, 12}));
    // Two triangles sharing the side (1, 2), and a line part with (3, 3) and (2, 3).
    const std::uint32_t two = raw(0x80120000u, 4,
                                  {{6, line_part(0x80122000u, {3, 3, 2, 3}, {0x55, 0x66})},
                                   {1, tri_part(0x80121000u, 0x11, {0, 1, 2})},
                                   {1, tri_part(0x80123000u, 0x22, {2, 1, 3})}});
    // (3, 3) joins a vertex to itself and is dropped. Where parts share an edge the earlier slot's
    // attribute is kept: (2, 3) has the line part's 0x66 and (1, 2) has 0x11, so 0x22 is left on
    // (1, 3) alone.
    EXPECT_EQ(edges(two), (std::vector<std::uint32_t>{0, 1, 0x11, 0, 2, 0x11, 1, 2, 0x11, 1, 3, 0x22, 2, 3, 0x66}));
    // A model with an edge array already is left alone by the counting pass.
    sizes.clear();
    call(func_80080EF4, two);
    EXPECT_TRUE(sizes.empty());
    EXPECT_EQ(load_u32(ram, two + 0x3C), 5u);
}

TEST_F(ModelEdgeTest, MergingRaisesTheIndicesOfLaterSources) {
    // Destination: slots 0-3 of kinds 7, 8, 9 and 5 with room for the sum, positions, normals
    // and vertex attributes for ten vertices.
    const std::uint32_t d = raw(0x80130000u, 0, {{7, 0x80131000u}, {8, 0x80131100u}, {9, 0x80131200u}, {5, 0x80131300u}});
    // The counts start at 9, a value the merge has to replace: a count that was added to would
    // read 10 instead of 1.
    ram.put_words(0x80131000u, {0x80132000u, 9});
    ram.put_words(0x80131100u, {0x80132400u, 9});
    ram.put_words(0x80131200u, {0x80132800u, 9});
    ram.put_words(0x80131300u, {0, 0x80132C00u, 0, 9});
    ram.put_words(d, {0x80134000u, 0x80135000u, 0x80136000u});
    // Source A: 4 vertices, one point (vertex 3) and a vertex list (0, 2); source B: none; C: 6
    // vertices, one pair (1, 5) and a 16-byte pair (0, 4).
    const std::uint32_t a = raw(0x80140000u, 4, {{7, 0x80141000u}, {5, 0x80141100u}});
    ram.put_words(0x80141000u, {0x80142000u, 1});
    ram.put_words(0x80142000u, {0xA0, 0xA1, 3});
    ram.put_words(0x80141100u, {0xAA, 0x80142100u, 0xAB, 2});
    ram.put_words(0x80142100u, {0, 2});
    // B names A's point record but has no vertices. Were it not skipped, that point would be
    // copied twice and the count at 0x80131004 would be 2.
    const std::uint32_t b = raw(0x80150000u, 0, {{7, 0x80141000u}});
    const std::uint32_t c = raw(0x80160000u, 6, {{8, 0x80161000u}, {9, 0x80161100u}});
    ram.put_words(0x80161000u, {0x80162000u, 1});
    ram.put_words(0x80162000u, {1, 5, 0xC8});
    ram.put_words(0x80161100u, {0x80162100u, 1});
    ram.put_words(0x80162100u, {0, 4, 0xC9, 0xCA});
    ram.put_words(a, {0x80143000u, 0x80144000u});
    ram.put_words(c, {0x80163000u, 0x80164000u});
    for (std::uint32_t i = 0; i < 12; ++i) store_u32(ram, 0x80143000u + 4 * i, 0x100 + i);
    for (std::uint32_t i = 0; i < 18; ++i) store_u32(ram, 0x80163000u + 4 * i, 0x300 + i);
    ram.put_words(0x80170000u, {a, b, c});
    EXPECT_EQ(call(func_80081844, d, 0x80170000u, 3), d);
    EXPECT_EQ(load_u32(ram, d + 0x34), 10u);
    EXPECT_EQ(load_u32(ram, 0x80134000u + 4 * 11), 0x10Bu);
    EXPECT_EQ(load_u32(ram, 0x80134000u + 4 * 12), 0x300u) << "C's positions after A's four";
    EXPECT_EQ(load_u32(ram, 0x80131004u), 1u);
    EXPECT_EQ(load_u32(ram, 0x80132008u), 3u) << "the first source is not raised";
    EXPECT_EQ(load_u32(ram, 0x80131104u), 1u);
    // C's vertices follow A's four and B's none, so 4 is added: (1, 5) becomes (5, 9) and (0, 4)
    // becomes (4, 8). The attribute words 0xC8 and 0xCA stay as they are.
    EXPECT_EQ(load_u32(ram, 0x80132400u), 5u);
    EXPECT_EQ(load_u32(ram, 0x80132404u), 9u);
    EXPECT_EQ(load_u32(ram, 0x80132408u), 0xC8u);
    EXPECT_EQ(load_u32(ram, 0x80132800u), 4u);
    EXPECT_EQ(load_u32(ram, 0x80132804u), 8u);
    EXPECT_EQ(load_u32(ram, 0x8013280Cu), 0xCAu);
    EXPECT_EQ(load_u32(ram, 0x8013130Cu), 2u);
    EXPECT_EQ(load_u32(ram, 0x80131300u), 0xAAu);
    EXPECT_EQ(load_u32(ram, 0x80132C04u), 2u);
    EXPECT_EQ(load_u32(ram, 0x80136000u + 8), 0xABu) << "vertex 2 takes the list's attribute";
}
}  // namespace
