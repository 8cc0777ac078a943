// Normal smoothing across mesh seams: welded pairs, equal normals, cancelling triangles and
// mesh kinds that only weld with their own kind.
#include "scene_fixture.hpp"

namespace {
using namespace scene_test;

// Builds small meshes and scene nodes by hand and checks which vertex normals change where
// neighbouring sections touch. geometry() writes one mesh and returns its address, section() hangs
// such meshes under a node and lists the adjacent sections, and the tests then run the routine for
// a whole tree, one section or one vertex. Seam normals are rewritten inside the geometry, so they
// are read back after the call.
class SeamTest : public SceneTest {
protected:
    std::uint32_t next = 0x80120000u;
    // A triangle-list geometry with the given positions, normals and triangles.
    std::uint32_t geometry(std::vector<std::vector<float>> pos, std::vector<std::vector<float>> nrm,
                           std::vector<std::vector<std::uint32_t>> tris) {
        // Each mesh gets its own 0x1000 bytes. Positions and normals have 0x200 bytes each, room
        // for 42 vertices of 12 bytes; more would run into the next part. `nrm` needs an entry for
        // every position.
        const std::uint32_t g = next;
        next += 0x1000;
        store_u32(ram, g, g + 0x100);
        store_u32(ram, g + 4, g + 0x300);
        store_u32(ram, g + 0x0C, g + 0x500);
        store_u32(ram, g + 0x10, g + 0x510);
        store_u32(ram, g + 0x34, static_cast<std::uint32_t>(pos.size()));
        store_u32(ram, g + 0x38, 1);
        // Kind 1 is a triangle list. The vertex normal routine leaves other kinds out, which a
        // test shows by storing 2 here.
        store_u32(ram, g + 0x500, 1);
        store_u32(ram, g + 0x510, g + 0x600);
        store_u32(ram, g + 0x604, static_cast<std::uint32_t>(tris.size()));
        store_u32(ram, g + 0x60C, g + 0x700);
        for (std::uint32_t i = 0; i < pos.size(); ++i) {
            put_vec(g + 0x100 + 12 * i, pos[i][0], pos[i][1], pos[i][2]);
            put_vec(g + 0x300 + 12 * i, nrm[i][0], nrm[i][1], nrm[i][2]);
        }
        for (std::uint32_t t = 0; t < tris.size(); ++t)
            for (std::uint32_t k = 0; k < 3; ++k) store_u32(ram, g + 0x700 + 12 * t + 4 * k, tris[t][k]);
        return g;
    }
    std::vector<float> normal(std::uint32_t g, std::uint32_t i) { return vec(load_u32(ram, g + 4) + 12 * i); }
    // A section node with mesh children (type 1024, payload = geometry) and adjacent sections.
    std::uint32_t section(std::uint32_t at, std::vector<std::uint32_t> meshes, std::vector<std::uint32_t> adjacent,
                          std::uint32_t type = 1024) {
        make_node(at, 1, at + 0x100);
        // The adjacency array has 0x200 bytes before the first child at +0x400, and children
        // follow every 0x100, so section addresses must lie far enough apart.
        const std::uint32_t data = at + 0x100, arr = at + 0x200;
        store_u32(ram, data + 0x20, arr);
        store_u32(ram, data + 0x24, static_cast<std::uint32_t>(adjacent.size()));
        // An adjacency entry takes 8 bytes, with the node address in the second word.
        for (std::uint32_t k = 0; k < adjacent.size(); ++k) store_u32(ram, arr + 8 * k + 4, adjacent[k]);
        for (std::uint32_t k = 0; k < meshes.size(); ++k) {
            const std::uint32_t child = make_node(at + 0x400 + 0x100 * k, type, meshes[k]);
            // Type 8 reaches its geometry by one more step: the word at child + 4 points to child
            // + 0xA0, and that word holds the mesh address.
            if (type == 8) {
                store_u32(ram, child + 0xA0, meshes[k]);
                store_u32(ram, child + 4, child + 0xA0);
            }
            add_child(at, child);
        }
        return at;
    }
};

TEST_F(SeamTest, SeamVerticesGetTheNormalisedSumOfTheirAreaNormals) {
    // Left mesh: triangle in z = 0 facing +z (area normal (0, 0, 2)); right mesh: facing +x.
    const std::uint32_t left = geometry({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {{0, 1, 2}});
    const std::uint32_t right = geometry({{0, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {{0, 1, 2}});
    const std::uint32_t b = section(0x80100000u, {right}, {});
    // Only this section names a neighbour; one link is enough to change the normals on both sides.
    const std::uint32_t a = section(0x80104000u, {left}, {b});
    const std::uint32_t root = make_node(0x80108000u);
    add_child(root, a);
    add_child(root, b);
    call(func_8009EAA0, root);
    // Both triangles have the same area, so +z and +x weigh the same and the sum points along (1,
    // 0, 1). h is 2 / sqrt(8), about 0.7071.
    const float h = 1.0f / std::sqrt(8.0f) * 2.0f;
    EXPECT_EQ(normal(left, 0), (std::vector<float>{h, 0, h}));
    EXPECT_EQ(normal(right, 0), normal(left, 0));
    // (0, 2, 0) is shared too: left (0,0,2) + right (4,0,0)... the same sum direction as above.
    EXPECT_EQ(normal(left, 2), normal(right, 1));
    EXPECT_EQ(normal(left, 1), (std::vector<float>{0, 0, 1})) << "not on the seam";
}

TEST_F(SeamTest, EqualNormalsCancellingTrianglesAndOtherKindsAreLeft) {
    const std::uint32_t left = geometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
                                        {{0, 1, 2}, {0, 2, 1}});  // cross products cancel
    const std::uint32_t right = geometry({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, 1, 0}});
    const std::uint32_t b = section(0x80100000u, {right}, {});
    // Holds the same geometry as b under another node type, so the type is what keeps the meshes
    // from welding.
    const std::uint32_t other = section(0x80102000u, {right}, {}, 8);
    const std::uint32_t a = section(0x80104000u, {left}, {other});
    call(func_8009EADC, a);
    EXPECT_EQ(normal(left, 0), (std::vector<float>{0, 0, 1})) << "a mesh node only welds with mesh nodes";
    // Swaps the neighbour in place: the count stays 1 and the first entry now leads to b.
    store_u32(ram, a + 0x100 + 0x24, 1);
    store_u32(ram, a + 0x200 + 4, b);
    call(func_8009EADC, a);
    // Vertex 1 coincides in both meshes, but its normals already agree, so it is passed over. A
    // new sum would have given (0, 0, 0), as for vertex 0.
    EXPECT_EQ(normal(left, 1), (std::vector<float>{0, 0, 1})) << "equal normals stay";
    // Vertex 0: left's triangles cancel, right's only triangle uses it twice and is degenerate.
    EXPECT_EQ(normal(left, 0), (std::vector<float>{0, 0, 0}));
    // A zero sum has no length to divide by and must come out as zeros, not NaN.
    EXPECT_EQ(normal(right, 0), (std::vector<float>{0, 0, 0}));
}

TEST_F(SeamTest, VertexNormalCountsATriangleOnceAndOnlyTriangleLists) {
    // The first triangle has corner 0 twice, so its cross product is zero. The second adds (1, 0,
    // 0) x (0, 1, 0) = (0, 0, 1).
    const std::uint32_t g = geometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 1, 0}, {0, 1, 2}});
    const std::uint32_t out = 0x80108000u;
    call(func_8009F124, out, 0, g);
    EXPECT_EQ(vec(out), (std::vector<float>{0, 0, 1}));
    // The output still holds (0, 0, 1) from the first call, so the zeros below must have been
    // written although no triangle was counted.
    store_u32(ram, g + 0x500, 2);
    call(func_8009F124, out, 0, g);
    EXPECT_EQ(vec(out), (std::vector<float>{0, 0, 0}));
}

}  // namespace
