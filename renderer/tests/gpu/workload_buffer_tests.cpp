// A workload's draw data on lavapipe: its streams uploaded into their GPU mirrors, the vertex
// passes' output buffers grown by their rule, and both passes bound and dispatched over them.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "gpu_test_support.hpp"
#include "interpreter_fixture.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/textures/draw_data.hpp"
#include "qx64/textures/draw_descriptor_sets.hpp"

namespace QX64::testing {
namespace {

using S = WorkloadDrawData;

// Supplies a small workload with results that can be worked out by hand, and the upload round that
// the tests share.
class WorkloadBufferTest : public GpuTest {
protected:
    // Three vertices through an orthographic half-scale projection record (index 1) and the
    // identity world transform, with the screen positions the CPU computes for them.
    void fill(WorkloadDrawData& d) {
        const float pos[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        Matrix half = Matrix::identity();
        half.m[0][0] = half.m[1][1] = half.m[2][2] = 0.5f;
        d.viewTransforms.push_back(Matrix::identity());
        d.projTransforms.push_back(half);
        d.viewProjTransforms.push_back(half);
        DrawViewport vp;
        // A projected coordinate becomes screen = value * scale + translate. With the half-scale
        // projection, vertex 1 at x = 1 lands at 0.5 * 160 + 160 = 240, and a z of 0 gives a depth
        // of 0.5.
        vp.scale[0] = 160;
        vp.scale[1] = 120;
        vp.translate[0] = 160;
        vp.translate[1] = 120;
        vp.scale[2] = vp.translate[2] = 0.5f;
        d.viewports.push_back(vp);
        for (const auto& p : pos) {
            d.positions.insert(d.positions.end(), p, p + 3);
            d.posDeltas.insert(d.posDeltas.end(), 3, 0.0f);
            d.texcoords.insert(d.texcoords.end(), {1.0f, 2.0f});
            d.texcoordDeltas.insert(d.texcoordDeltas.end(), 2, 0.0f);
            d.colors.insert(d.colors.end(), {255, 0, 51, 255});
            d.viewProjIndices.push_back(1);
            d.worldIndices.push_back(0);
            d.fogIndices.push_back(0);
            d.lightIndices.push_back(0);
            d.lightCounts.push_back(0);
            d.lookAtIndices.push_back(0);
        }
        d.triIndices = {0, 1, 2};
        d.indexCount = 3;
        // Vertex 2's screen x and y replaced by (10.25, 20.5).
        d.modifiedScreenPositions = {4, (41u << 16) | 82u};
    }

    // Uploads the counted ranges: the upload buffers are filled before the list runs.
    void upload(WorkloadDrawData& d, BufferUploader& uploader) {
        // The counts must be recorded first, as they fix the ranges that uploadStreams sends.
        d.recordCounts();
        d.uploadStreams(worker.get(), &uploader);
        bool filled = false;
        {
            RenderWorkerExecution execution(worker.get());
            uploader.commandListBeforeBarriers(worker.get());
            uploader.commandListCopyResources(worker.get());
            uploader.commandListAfterBarriers(worker.get());
            filled = uploader.wait();
        }
        // On failure this leaves only the helper, before the ranges are marked, so data that never
        // arrived is not taken as uploaded.
        ASSERT_TRUE(filled);
        // Moves the start of each range to what has been sent, so the next upload covers new
        // elements only.
        d.markUploaded();
    }
};

TEST_F(WorkloadBufferTest, OutputBuffersGrowByHalfAgainInWholeBlocks) {
    WorkloadDrawData d;
    // The vertex outputs are sized by the number of world indices, so resizing that one stream is
    // enough to stand for 1000 vertices.
    d.worldIndices.resize(1000);
    d.indexCount = 300;
    d.growOutputBuffers(device.get());
    EXPECT_EQ(d.outputs[S::OutPositions].capacity, 24064u);  // 1000 x 16 x 1.5, to 256
    // Two floats per vertex: 1000 x 8 x 1.5 = 12000, rounded up to 12032.
    EXPECT_EQ(d.outputs[S::OutTexcoords].capacity, 12032u);
    EXPECT_EQ(d.outputs[S::OutColors].capacity, 24064u);
    EXPECT_EQ(d.outputs[S::OutWorldNormals].capacity, 24064u);
    EXPECT_EQ(d.outputs[S::OutIndices].capacity, 2048u);  // 300 x 6 + 255, to 256
    for (const OutputBuffer& o : d.outputs) EXPECT_NE(o.buffer, nullptr);

    // Fewer vertices keep the buffers and their offsets; more replace them and start at 0.
    d.outputs[S::OutPositions].offset = 160;
    const varne::RenderBuffer* before = d.outputs[S::OutPositions].buffer.get();
    // 1200 x 16 = 19200 bytes still fit in 24064. The bare need is compared with the capacity; the
    // extra half applies only when a new buffer is made.
    d.worldIndices.resize(1200);
    d.growOutputBuffers(device.get());
    EXPECT_EQ(d.outputs[S::OutPositions].buffer.get(), before);
    EXPECT_EQ(d.outputs[S::OutPositions].offset, 160u);
    // 1600 x 16 = 25600 no longer fit, so the new capacity is 25600 x 1.5 = 38400, already a
    // multiple of 256.
    d.worldIndices.resize(1600);
    d.growOutputBuffers(device.get());
    EXPECT_EQ(d.outputs[S::OutPositions].capacity, 38400u);
    EXPECT_EQ(d.outputs[S::OutPositions].offset, 0u);
    // The two resets together must bring all the outputs back to 0.
    d.resetOutputOffsets();
    d.resetDepthOutputOffsets();
    for (const OutputBuffer& o : d.outputs) EXPECT_EQ(o.offset, 0u);

    WorkloadDrawData empty;  // nothing drawn: no buffers
    empty.growOutputBuffers(device.get());
    EXPECT_EQ(empty.outputs[S::OutPositions].buffer, nullptr);
}

TEST_F(WorkloadBufferTest, StreamsReachTheirGPUBuffersAndOnlyNewElementsAreCopied) {
    WorkloadDrawData d;
    fill(d);
    BufferUploader uploader(device.get());
    upload(d, uploader);
    ASSERT_NE(d.gpuSlots[S::Positions].defaultBuffer, nullptr);
    EXPECT_EQ(readValues<float>(d.gpuSlots[S::Positions].defaultBuffer.get(), 9), d.positions);
    EXPECT_EQ(readValues<std::uint32_t>(d.gpuSlots[S::TriIndices].defaultBuffer.get(), 3), d.triIndices);
    EXPECT_EQ(d.gpuSlots[S::Colors].formattedViews.size(), 2u);  // unsigned colours, signed normals
    // Ranges count single values, not vertices: three positions of three floats each.
    EXPECT_EQ(d.ranges[S::Positions].start, 9u);

    // A second triangle: only its indices are new.
    d.triIndices.insert(d.triIndices.end(), {2, 1, 0});
    // Builds the requests without submitting them. Nothing is marked as uploaded here, so the
    // upload further down still sends the same new indices.
    const std::vector<BufferUploader::Upload> requests = [&] {
        d.recordCounts();
        return d.uploadRequests(false);
    }();
    for (const auto& r : requests) {
        // A request is recognised by the pair it writes to, because their order in the list is not
        // assumed.
        if (r.bufferPair == &d.gpuSlots[S::TriIndices]) {
            EXPECT_EQ(r.begin, 3u);
            EXPECT_EQ(r.end, 6u);
        } else if (r.bufferPair == &d.gpuSlots[S::Positions]) {
            EXPECT_EQ(r.begin, r.end);
        }
    }
    upload(d, uploader);
    // Reading all six shows that the first three indices survived an upload that sent only the
    // last three.
    EXPECT_EQ(readValues<std::uint32_t>(d.gpuSlots[S::TriIndices].defaultBuffer.get(), 6), d.triIndices);
}

TEST_F(WorkloadBufferTest, VertexPassesWriteScreenPositionsOfTheWorkload) {
    ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    WorkloadDrawData d;
    fill(d);
    BufferUploader uploader(device.get());
    upload(d, uploader);
    // The output buffers have to exist before they are bound.
    d.growOutputBuffers(device.get());
    auto viewProj = bufferWith(varne::RenderBufferFlag::STORAGE, d.viewProjTransforms);
    auto world = bufferWith(varne::RenderBufferFlag::STORAGE, d.worldTransforms);

    DrawDescriptorSets sets(device.get());
    // Binding also works out the vertex range to process and moves the output offsets past it: 3
    // vertices x 16 bytes = 48 for positions and 3 x 8 = 24 for texcoords.
    ASSERT_TRUE(sets.bindDrawBuffers(d, viewProj.get(), world.get(), 0.0f, 1.0f));
    EXPECT_EQ(sets.vertexStart, 0u);
    EXPECT_EQ(sets.vertexCount, 3u);
    EXPECT_EQ(sets.modifyCount, 1u);
    EXPECT_EQ(d.outputs[S::OutPositions].offset, 48u);
    EXPECT_EQ(d.outputs[S::OutTexcoords].offset, 24u);
    {
        RenderWorkerExecution execution(worker.get());
        sets.recordDispatches(worker->commandList.get(), library, d);
    }
    const auto out = readValues<float>(d.outputs[S::OutPositions].buffer.get(), 12);
    // Four floats per vertex. Vertex 0 sits at the viewport centre and vertex 1 is moved right by
    // 80. Vertex 2 has only its x and y replaced, keeping its depth of 0.5 and w of 1.
    const std::vector<float> expected = {160, 120, 0.5f, 1, 240, 120, 0.5f, 1, 10.25f, 20.5f, 0.5f, 1};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(readValues<float>(d.outputs[S::OutTexcoords].buffer.get(), 2), (std::vector<float>{1, 2}));

    // Nothing new since the last binding: no vertices to process, the offsets stay.
    d.modifiedScreenPositions.clear();
    ASSERT_TRUE(sets.bindDrawBuffers(d, viewProj.get(), world.get(), 0.0f, 1.0f));
    EXPECT_EQ(sets.vertexCount, 0u);
    EXPECT_EQ(sets.modifyCount, 0u);
    EXPECT_EQ(d.outputs[S::OutPositions].offset, 48u);
}


// A console frame built with the display-list builder: two lists of F3D commands into two
// colour images.
class ConsoleFrame : public qx64test::InterpreterTest {
public:
    // The base class is a GoogleTest fixture, whose test body is pure virtual. The empty one lets
    // a frame be created as a plain object inside another test.
    void TestBody() override {}
    // The workload belongs to the interpreter state, so the returned reference is valid only while
    // this frame lives.
    Workload& build() {
        using namespace qx64test;
        auto w = std::make_unique<Workload>();
        // Taken before the pointer is moved away; the move hands over ownership but leaves the
        // object where it is.
        Workload& workload = *w;
        state_->setWorkload(std::move(w));
        startTask(F3DText, F3DData);
        constexpr std::uint32_t List = 0x10000, List2 = 0x11000, Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000;
        Matrix half = Matrix::identity();
        half.m[0][0] = half.m[1][1] = half.m[2][2] = 0.5f;
        Matrix persp;
        persp.m[0][0] = persp.m[1][1] = 1.0f;
        persp.m[2][2] = persp.m[2][3] = -1.0f;
        // The off-diagonal terms feed z into w, so the second list's vertices, at depths from -2
        // to -4, get differing w values. The first list keeps w at 1.
        persp.m[3][2] = -2.0f;
        memory_.fixedMatrix(Mtx, half);
        memory_.fixedMatrix(Mtx + 0x40, Matrix::identity());
        memory_.fixedMatrix(Mtx + 0x80, persp);
        memory_.viewport(Vp, 640, 480, 511, 640, 480, 511);
        memory_.vertices(Verts, {{0, 0, 0, 0, 0, 0, 255, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        // Three vertices of 16 bytes end at 0x30, so the second set at 0x40 does not overlap them.
        memory_.vertices(Verts + 0x40, {{0, 0, -2}, {1, 0, -2}, {0, 1, -3}, {2, 2, -4}});
        // Different image addresses make the two lists separate framebuffer pairs.
        const Cmd color{op(0xFF) | (2u << 19) | 319u, 0x80000}, color2{op(0xFF) | (2u << 19) | 319u, 0xC0000};
        const Cmd scissor{op(0xED), (1280u << 12) | 960u};
        memory_.list(List, {color, scissor, f3d::matrix(Mtx, 0x3), f3d::matrix(Mtx + 0x40, 0x2), f3d::viewport(Vp),
                            f3d::vertex(Verts, 3, 0), f3d::triangle(0, 1, 2), f3d::end()});
        memory_.list(List2, {color2, scissor, f3d::matrix(Mtx + 0x80, 0x3), f3d::matrix(Mtx + 0x40, 0x2),
                             f3d::viewport(Vp), f3d::vertex(Verts + 0x40, 4, 0), f3d::quad(0, 1, 3, 2), rdp::fullSync(),
                             f3d::end()});
        // Both lists run into the same workload, so the second one's vertices and indices follow
        // the first's.
        run(List);
        run(List2);
        return workload;
    }
};

TEST_F(WorkloadBufferTest, ConsoleFrameIsProcessedOnTheGPULikeOnTheCPU) {
    ConsoleFrame frame;
    Workload& workload = frame.build();
    WorkloadDrawData& d = workload.drawData_;
    ASSERT_EQ(workload.framebufferPairCount(), 2u);
    // 3 vertices and one triangle from the first list, 4 vertices and a quad of two triangles from
    // the second: 7 vertices and 3 + 6 indices.
    ASSERT_EQ(d.vertexCount(), 7u);
    ASSERT_EQ(d.triIndices.size(), 9u);

    ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    BufferUploader uploader(device.get());
    upload(d, uploader);
    d.growOutputBuffers(device.get());
    auto viewProj = bufferWith(varne::RenderBufferFlag::STORAGE, d.viewProjTransforms);
    auto world = bufferWith(varne::RenderBufferFlag::STORAGE, d.worldTransforms);
    DrawDescriptorSets sets(device.get());
    ASSERT_TRUE(sets.bindDrawBuffers(d, viewProj.get(), world.get(), 0.0f, 1.0f));
    {
        RenderWorkerExecution execution(worker.get());
        sets.recordDispatches(worker->commandList.get(), library, d);
    }
    const auto out = readValues<float>(d.outputs[S::OutPositions].buffer.get(), 7 * 4);
    for (std::size_t v = 0; v < 7; ++v) {
        for (std::size_t k = 0; k < 3; ++k) {
            // The CPU's own screen positions are the reference. The tolerance allows for small
            // rounding differences between the two calculations.
            EXPECT_NEAR(out[v * 4 + k], d.screenPositions[v][k], 1e-4f) << v << "," << k;
        }
        // The fourth output component is the w from clip space, so it is compared with
        // clipPositions and not with the screen positions.
        EXPECT_NEAR(out[v * 4 + 3], d.clipPositions[v][3], 1e-6f) << v;
    }
    EXPECT_EQ(readValues<std::uint32_t>(d.gpuSlots[S::TriIndices].defaultBuffer.get(), 9), d.triIndices);
    const auto colors = readValues<float>(d.outputs[S::OutColors].buffer.get(), 4);
    // The first vertex was given the colour bytes 255, 0, 0, which come out as floats from 0 to 1.
    EXPECT_EQ(colors, (std::vector<float>{1, 0, 0, 1}));
}
}  // namespace
}  // namespace QX64::testing
