// The matcher's GPU side on lavapipe: changed velocity arrays reach their buffers through the
// uploader, and the world-transform pass blends positions between the two frames' transforms.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "gpu_test_support.hpp"
#include "match_test_support.hpp"
#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/gpu/interpolation_builders.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/gpu/workload_matcher.hpp"

namespace QX64::testing {
namespace {

using S = WorkloadDrawData;

// Adds to the GPU fixture the step that turns queued uploads into filled buffers. Each test calls
// it after queueing and before it reads or binds those buffers.
class WorkloadMatcherGpuTest : public GpuTest {
protected:
    // Records the uploader's barriers, copies and closing barriers in that order within one
    // execution scope. The result is kept in a local and asserted once the scope has closed. A
    // failing ASSERT leaves only this helper, so the calling test would still go on.
    void finishUploads(BufferUploader& uploader) {
        bool filled = false;
        {
            RenderWorkerExecution execution(worker.get());
            uploader.commandListBeforeBarriers(worker.get());
            uploader.commandListCopyResources(worker.get());
            uploader.commandListAfterBarriers(worker.get());
            filled = uploader.wait();
        }
        ASSERT_TRUE(filled);
    }
};

// A frame with one camera, one pair and one draw call over a mesh without identifier.
void meshFrame(Workload& w, float dx, const std::array<float, 2>& texcoord) {
    // Camera and framebuffer address are the same for every frame built here, so nothing but the
    // mesh tells two frames apart.
    const std::uint32_t camera = addCamera(w, Matrix::identity(), Matrix::identity());
    const std::uint32_t pair = addPair(w, 0x100000);
    addProjection(w, pair, camera);
    TransformGroup g = group(NoGroupId, 0, 1);
    // The offset goes into the vertices while the matrix stays identity. The motion therefore
    // shows up as a per-vertex velocity and not as a transform change.
    const std::uint32_t t = addWorld(w, Matrix::identity(), g, {{dx, 0, 0}, {dx + 1, 1, 0}, {dx, 2, 0}},
                                     {texcoord, texcoord, texcoord});
    // First and last transform are the same index, so the draw call covers just this mesh.
    addDrawCall(w, pair, static_cast<std::uint16_t>(t), static_cast<std::uint16_t>(t));
}

TEST_F(WorkloadMatcherGpuTest, ChangedVelocitiesAreUploadedIntoTheirBuffers) {
    // owned keeps the workloads alive, and ring holds the raw pointers that the matcher's view
    // needs. All four slots are filled, though only the first two receive a frame.
    std::array<std::unique_ptr<Workload>, 4> owned;
    std::array<Workload*, 4> ring{};
    for (std::size_t i = 0; i < 4; ++i) {
        owned[i] = std::make_unique<Workload>();
        ring[i] = owned[i].get();
    }
    meshFrame(*ring[0], 0.0f, {0.95f, 0.5f});
    // Against slot 0 each vertex moves by 0.5 in x, and u goes from 0.95 to 0.05.
    meshFrame(*ring[1], 0.5f, {0.05f, 0.5f});
    // With a wrap size of 1 the raw difference of -0.9 is replaced by the short way round, 0.05 +
    // 1 - 0.95 = 0.1.
    ring[1]->drawData_.texcoordWrapSize = {1.0f, 1.0f};
    const WorkloadRing view(ring.data(), ring.size());

    WorkloadMatcher a, b;
    BufferUploader uploader(device.get());
    const std::uint32_t first = 0, second = 1;
    a.matchWorkloads(view, &first, 1);
    // b has not matched anything yet, so this cycle yields no velocities. It still has to run,
    // since the next one reads a as its previous matcher.
    MatchUploadResult none = a.uploadMatches(worker.get(), view, b, &uploader);
    EXPECT_EQ(none.velocitiesUploaded, 0);  // nothing to pair with: nothing submitted

    b.matchWorkloads(view, &second, 1);
    // Velocities are computed here and only queued on the uploader. The buffers can be read back
    // after finishUploads has recorded the copies.
    const MatchUploadResult result = b.uploadMatches(worker.get(), view, a, &uploader);
    ASSERT_EQ(result.velocitiesUploaded, 1);
    finishUploads(uploader);

    const WorkloadDrawData& d = ring[1]->drawData_;
    const BufferPair& positions = d.gpuSlots[S::PosDeltas];
    const BufferPair& texcoords = d.gpuSlots[S::TexcoordDeltas];
    ASSERT_NE(positions.defaultBuffer, nullptr);
    ASSERT_NE(texcoords.defaultBuffer, nullptr);
    EXPECT_EQ(positions.formattedViews.size(), 1u);
    // Three floats per vertex, each vertex having moved from x to x + 0.5 with y and z unchanged.
    const std::vector<float> expectedPositions = {0.5f, 0, 0, 0.5f, 0, 0, 0.5f, 0, 0};
    EXPECT_EQ(readValues<float>(positions.defaultBuffer.get(), 9), expectedPositions);
    const auto tc = readValues<float>(texcoords.defaultBuffer.get(), 6);
    for (std::size_t v = 0; v < 3; ++v) {
        // Compared with a tolerance because 0.95 and 0.05 have no exact float form. The v
        // coordinate is equal in both frames, so its delta is exactly 0.
        EXPECT_NEAR(tc[v * 2], 0.1f, 1e-6f) << v;  // across the wrap
        EXPECT_EQ(tc[v * 2 + 1], 0.0f) << v;
    }
}

TEST_F(WorkloadMatcherGpuTest, WorldPassBlendsPositionsBetweenTheFrames) {
    ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());

    WorkloadDrawData d;
    const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    for (const auto& p : positions) {
        d.positions.insert(d.positions.end(), p, p + 3);
        d.posDeltas.insert(d.posDeltas.end(), {1.0f, 0.0f, 0.0f});
        d.colors.insert(d.colors.end(), {0, 0, 0, 255});
        // Each vertex names transform 1. Entry 0 is identity in both matrix lists below, so a pass
        // that read the wrong entry would miss the shifts of 10 and 8.
        d.worldIndices.push_back(1);
    }
    d.worldTransforms.push_back(translation(10, 0, 0));
    BufferUploader uploader(device.get());
    // The counts are recorded before the streams are uploaded. The output buffers are grown before
    // their pointers are taken further down, because those pointers are bound to the descriptor
    // set and read back.
    d.recordCounts();
    d.uploadStreams(worker.get(), &uploader);
    finishUploads(uploader);
    d.growOutputBuffers(device.get());

    const std::vector<Matrix> current = {Matrix::identity(), translation(10, 0, 0)};
    const std::vector<Matrix> previous = {Matrix::identity(), translation(8, 0, 0)};
    const std::vector<Matrix> inverses = {Matrix::identity(), Matrix::identity()};
    auto currentBuffer = bufferWith(varne::RenderBufferFlag::STORAGE, current);
    auto previousBuffer = bufferWith(varne::RenderBufferFlag::STORAGE, previous);
    auto inverseBuffer = bufferWith(varne::RenderBufferFlag::STORAGE, inverses);

    RSPWorld world(device.get());
    // The range is the three vertices from 0 on, and the two weights add up to 1. For the vertex
    // at x = 1 the current position is 1 - 0.25 + 10 = 10.75, the previous one is 1 - 0.75 + 8 =
    // 8.25, and the velocity is 2.5.
    world.constants = {0, 3, 0.25f, 0.75f};
    RSPWorldDescriptorSet& set = *world.descriptorSet;
    // Binds one stream through one of its formatted views. The size check guards the index into
    // formattedViews, but a failure returns from the lambda alone and the test carries on.
    const auto typed = [&](std::uint32_t index, S::Stream stream, std::size_t view) {
        BufferPair& p = d.gpuSlots[stream];
        ASSERT_GT(p.formattedViews.size(), view);
        set.descriptorSet->setBuffer(index, p.defaultBuffer.get(), 0, nullptr, p.formattedViews[view].get());
    };
    typed(set.srcPos, S::Positions, 0);
    typed(set.srcVel, S::PosDeltas, 0);
    // Normals come from the colour stream, read through its second view instead of the first.
    typed(set.srcNorm, S::Colors, 1);
    typed(set.srcIndices, S::WorldIndices, 0);
    // The matrices are bound as whole storage buffers, so they need no formatted view.
    set.descriptorSet->setBuffer(set.worldMats, currentBuffer.get());
    set.descriptorSet->setBuffer(set.invTWorldMats, inverseBuffer.get());
    set.descriptorSet->setBuffer(set.prevWorldMats, previousBuffer.get());
    varne::RenderBuffer* outPos = d.outputs[S::OutWorldPositions].buffer.get();
    varne::RenderBuffer* outNorm = d.outputs[S::OutWorldNormals].buffer.get();
    varne::RenderBuffer* outVel = d.outputs[S::OutWorldVelocities].buffer.get();
    set.descriptorSet->setBuffer(set.dstPos, outPos);
    set.descriptorSet->setBuffer(set.dstNorm, outNorm);
    set.descriptorSet->setBuffer(set.dstVel, outVel);
    {
        RenderWorkerExecution execution(worker.get());
        world.recordCommandList(worker.get(), library, {outPos, outNorm, outVel});
    }

    // Four floats per vertex, which is why the checks below step by v * 4.
    const auto pos = readValues<float>(outPos, 12);
    const auto vel = readValues<float>(outVel, 12);
    const auto norm = readValues<float>(outNorm, 12);
    for (std::size_t v = 0; v < 3; ++v) {
        // At the current weight the vertex is a quarter of its velocity behind, moved by +10;
        // at the previous weight three quarters behind, moved by +8.
        EXPECT_FLOAT_EQ(pos[v * 4 + 0], positions[v][0] - 0.25f + 10.0f) << v;
        EXPECT_FLOAT_EQ(pos[v * 4 + 1], positions[v][1]) << v;
        EXPECT_FLOAT_EQ(pos[v * 4 + 3], 1.0f) << v;
        EXPECT_FLOAT_EQ(vel[v * 4 + 0], (positions[v][0] - 0.25f + 10.0f) - (positions[v][0] - 0.75f + 8.0f)) << v;
        EXPECT_FLOAT_EQ(vel[v * 4 + 1], 0.0f) << v;
        // The source colours are zero in their first three components, so only the fourth
        // component of the normal is checked.
        EXPECT_EQ(norm[v * 4 + 3], 1.0f) << v;
    }

    // No vertices: nothing is recorded, so the outputs keep what the pass wrote.
    world.constants.vertexCount = 0;
    // The weight changes as well, so a pass that still wrote vertices would leave different
    // positions and fail the comparison below.
    world.constants.curFrameWeight = 0.0f;
    {
        RenderWorkerExecution execution(worker.get());
        world.recordCommandList(worker.get(), library, {outPos, outNorm, outVel});
    }
    EXPECT_EQ(readValues<float>(outPos, 12), pos);
}

}  // namespace
}  // namespace QX64::testing
