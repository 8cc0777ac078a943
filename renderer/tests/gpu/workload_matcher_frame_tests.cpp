// The matcher on workloads the interpreter made from display lists: two console frames of one
// mesh whose model matrix moved between them.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "interpreter_fixture.hpp"
#include "qx64/gpu/workload_matcher.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64::testing {
namespace {

// One console frame: a perspective camera and a quad whose model matrix is translated by dx.
class MeshFrame : public qx64test::InterpreterTest {
public:
    // GoogleTest declares TestBody as pure virtual, so this empty body is what lets a test create
    // MeshFrame objects as plain locals.
    void TestBody() override {}
    Workload& build(float dx) {
        using namespace qx64test;
        auto w = std::make_unique<Workload>();
        // The reference is bound before the unique_ptr is moved into the state, because w is null
        // afterwards. The caller gets this reference and must keep the MeshFrame alive while using
        // it.
        Workload& workload = *w;
        state_->setWorkload(std::move(w));
        startTask(F3DText, F3DData);
        constexpr std::uint32_t List = 0x10000, Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000;
        Matrix persp;
        // Vectors are rows here, so a vertex at z = -2 gets w = 2 and clip z = 2 - 2 = 0.
        persp.m[0][0] = persp.m[1][1] = 1.0f;
        persp.m[2][2] = persp.m[2][3] = -1.0f;
        persp.m[3][2] = -2.0f;
        Matrix model = Matrix::identity();
        model.m[3][0] = dx;
        memory_.fixedMatrix(Mtx, persp);
        memory_.fixedMatrix(Mtx + 0x40, model);
        memory_.viewport(Vp, 640, 480, 511, 640, 480, 511);
        // Both frames write the same vertices. Only the model matrix differs, which is what the
        // zero velocities at the end of the test rely on.
        memory_.vertices(Verts, {{0, 0, -2}, {1, 0, -2}, {0, 1, -3}, {2, 2, -4}});
        const Cmd color{op(0xFF) | (2u << 19) | 319u, 0x80000};
        const Cmd scissor{op(0xED), (1280u << 12) | 960u};
        memory_.list(List, {color, scissor, f3d::matrix(Mtx, 0x3), f3d::matrix(Mtx + 0x40, 0x2), f3d::viewport(Vp),
                            f3d::vertex(Verts, 4, 0), f3d::quad(0, 1, 3, 2), rdp::fullSync(), f3d::end()});
        run(List);
        return workload;
    }
};

TEST(WorkloadMatcherFrames, TheMovedMeshOfTwoConsoleFramesIsPaired) {
    MeshFrame before, after;
    // The null slots are harmless to the test because the cycles below name slots 0 and 1 only.
    std::array<Workload*, 4> ring{&before.build(0.0f), &after.build(0.25f), nullptr, nullptr};
    const WorkloadRing view(ring.data(), ring.size());
    ASSERT_GE(ring[1]->drawData_.worldTransforms.size(), 2u);
    ASSERT_EQ(ring[1]->drawData_.vertexCount(), 4u);

    WorkloadMatcher a, b;
    const std::uint32_t first = 0, second = 1;
    a.matchWorkloads(view, &first, 1);
    // This cycle has no earlier one to pair with. It has to run first so that a can serve as the
    // history of b.
    a.uploadMatches(nullptr, view, b, nullptr);
    b.matchWorkloads(view, &second, 1);
    // The two lists are summed, so the test does not depend on which kind of group the projection
    // falls into.
    ASSERT_EQ(b.typeOneGroups.size() + b.typeTwoGroups.size(), 1u);
    b.uploadMatches(nullptr, view, a, nullptr);

    const WorkloadMatchState& s = b.states[1];
    ASSERT_EQ(s.valid, 1);
    const WorkloadDrawData& d = ring[1]->drawData_;
    // The transform index is taken from the first vertex instead of being fixed, so the test holds
    // wherever the interpreter placed the model matrix.
    const std::uint32_t mesh = d.worldIndices[0];
    ASSERT_LT(mesh, s.worldRecords.size());
    EXPECT_EQ(s.worldRecords[mesh].matched, 1);
    EXPECT_EQ(s.worldRecords[mesh].previousIndex, ring[0]->drawData_.worldIndices[0]);
    const Projection& projection = ring[1]->framebufferPairs[0].projections[0];
    EXPECT_EQ(s.cameraRecords[projection.transformIndex].matched, 1);
    // The matrix moved, not the model-space vertices: no vertex velocities.
    ASSERT_TRUE(b.changes.empty());
    for (const float v : d.posDeltas) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace QX64::testing
