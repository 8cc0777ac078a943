// The workload upload sets: blends of tiles, look-ats, world and camera transforms between the
// matched previous workload and the current one, the requests each set submits, and the world
// pass's vertex range.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "gpu_test_support.hpp"
#include "qx64/gpu/workload_uploader.hpp"

namespace QX64::testing {
namespace {

// The offset sits in the fourth row, so vectors multiply from the left and multiply(view,
// projection) applies the view first. The tests below read m[3][0] as the x offset.
Matrix translation(float x, float y, float z) {
    Matrix m = Matrix::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

TEST(WorkloadUploadBlends, TileRectanglesAndStartFactors) {
    TileBlend blend;
    blend.matched = true;
    const float previous[4] = {0, 4, 8, 12}, current[4] = {4, 8, 12, 16};
    std::memcpy(blend.previousRect, previous, sizeof(previous));
    std::memcpy(blend.currentRect, current, sizeof(current));
    blend.startFactors[0] = 0.5f;
    blend.startFactors[1] = 0.25f;
    // The rectangle is interpolated from previous to current. Floats 7 and 8 are multiplied by a
    // factor that runs from its start value at weight 0 to 1 at weight 1. At weight 0.5 a start of
    // 0.5 gives 0.75 and a start of 0.25 gives 0.625.
    struct Case {
        float weight;
        float rect[4];
        float f7, f8;
    } cases[] = {
        {1.0f, {4, 8, 12, 16}, 2.0f, 3.0f},             // the current values, factors unused
        {0.0f, {0, 4, 8, 12}, 1.0f, 0.75f},             // the previous values, floats scaled
        {0.5f, {2, 6, 10, 14}, 2.0f * 0.75f, 3.0f * 0.625f},
    };
    for (const Case &c : cases) {
        float tile[16];
        // Every float gets a distinct value, so a write outside floats 7 to 12 shows up. Floats 6
        // and 13, checked last, are the direct neighbours of that range.
        for (int i = 0; i < 16; ++i) tile[i] = float(100 + i);
        tile[7] = 2.0f;
        tile[8] = 3.0f;
        blendTileRecord(tile, blend, c.weight);
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(tile[9 + k], c.rect[k]) << c.weight;
        EXPECT_FLOAT_EQ(tile[7], c.f7) << c.weight;
        EXPECT_FLOAT_EQ(tile[8], c.f8) << c.weight;
        EXPECT_FLOAT_EQ(tile[6], 106.0f);
        EXPECT_FLOAT_EQ(tile[13], 113.0f);
    }
}

TEST(WorkloadUploadBlends, LookAtsMoveBackByTheirDelta) {
    DrawLookAt source;
    for (int k = 0; k < 4; ++k) {
        source.x[k] = float(k + 1);
        source.y[k] = float(k + 10);
    }
    LookAtBlend blend;
    blend.matched = true;
    // delta0 belongs to x and delta1 to y. The result is the source minus the delta times (1 -
    // weight): at 0.5, x[0] is 1 - 0.5 = 0.5 and y[2] is 12 + 1 = 13.
    blend.delta0[0] = 1.0f;
    blend.delta1[2] = -2.0f;
    DrawLookAt out;
    blendLookAtRecord(out, source, blend, 1.0f);
    // At weight 1 nothing of the delta is left, so the record has to match byte for byte, padding
    // floats included.
    EXPECT_EQ(std::memcmp(&out, &source, sizeof(out)), 0);
    blendLookAtRecord(out, source, blend, 0.5f);
    EXPECT_FLOAT_EQ(out.x[0], 0.5f);
    EXPECT_FLOAT_EQ(out.y[2], 13.0f);
    EXPECT_FLOAT_EQ(out.x[3], 4.0f);   // the padding floats stay
    EXPECT_FLOAT_EQ(out.y[3], 13.0f);
}

TEST(WorkloadUploadBlends, CameraSetRunsForWideTargetsInterpolationOrTheMatcher) {
    EXPECT_FALSE(workloadNeedsCameraUploads(1.0f, false, false));
    // This literal rounds to the next float above 1, so the comparison with 1 needs a tolerance.
    // An exact test would start the uploads for mere rounding error.
    EXPECT_FALSE(workloadNeedsCameraUploads(1.0000001f, false, false));
    EXPECT_TRUE(workloadNeedsCameraUploads(4.0f / 3.0f, false, false));
    EXPECT_TRUE(workloadNeedsCameraUploads(1.0f, true, false));
    EXPECT_TRUE(workloadNeedsCameraUploads(1.0f, false, true));
}

TEST(WorkloadUploadBlends, CameraHorizontalFactor) {
    // K is 4/3 here, the wide aspect over the native one. A widened camera gets 1 / K = 0.75 and
    // one left alone gets 1.
    const float K = (16.0f / 9.0f) / (4.0f / 3.0f);
    CameraRecord camera;
    camera.kind = 2048;
    // The viewport spans translate minus scale to translate plus scale, so 0 to 320 by 0 to 240.
    // That fills the 1280 by 960 rectangles below, which count four units to a pixel.
    camera.viewport.scale[0] = 160;
    camera.viewport.scale[1] = 120;
    camera.viewport.translate[0] = 160;
    camera.viewport.translate[1] = 120;
    camera.limits[0] = 1;
    camera.limits[1] = 1;
    camera.limits[2] = -1;
    camera.limits[3] = -1;
    CameraDrawEntry entry;
    entry.drawsTriangles = true;
    entry.hasScissor = true;
    entry.scissor = FixedPointRect(0, 0, 1280, 960);
    entry.groupExtent = FixedPointRect(0, 0, 1280, 960);
    EXPECT_FLOAT_EQ(cameraHorizontalFactor(camera, entry, K), 1.0f / K);  // full-width camera without origin
    CameraRecord narrow = camera;
    narrow.viewport.scale[0] = 80;  // covers half the group
    EXPECT_FLOAT_EQ(cameraHorizontalFactor(narrow, entry, K), 1.0f);
    CameraRecord withOrigin = camera;
    // Only the kind changes. The viewport still spans the whole group, yet the camera is no longer
    // widened, so full width alone is not enough.
    withOrigin.kind = 0;
    EXPECT_FLOAT_EQ(cameraHorizontalFactor(withOrigin, entry, K), 1.0f);
    // The aspect mode overrides the geometry both ways: 2 widens even the half-width camera, and 1
    // keeps the factor at 1 for a camera that would otherwise be widened.
    CameraRecord always = narrow;
    always.aspectMode = 2;
    EXPECT_FLOAT_EQ(cameraHorizontalFactor(always, entry, K), 1.0f / K);
    CameraRecord never = camera;
    never.aspectMode = 1;
    EXPECT_FLOAT_EQ(cameraHorizontalFactor(never, entry, K), 1.0f);
}

// Holds one previous and one current workload with their interpolation data. The tests fill these,
// take a context, then call gather, upload and finish in that order; GPU contents are read back
// only after finish.
class WorkloadUploaderTest : public GpuTest {
protected:
    // The GPU buffers of the fixture go before the device.
    void TearDown() override {
        // Members of a fixture are destroyed only after TearDown has run, so their buffers must be
        // released by hand here, ahead of the base class call.
        for (WorkloadDrawData *d : {&previous, &current}) {
            for (BufferPair &pair : d->gpuSlots) pair = BufferPair{};
            for (OutputBuffer &out : d->outputs) out = OutputBuffer{};
        }
        for (WorkloadInterpolationData *d : {&previousData, &currentData}) *d = WorkloadInterpolationData{};
        GpuTest::TearDown();
    }
    WorkloadUploadContext context(bool interpolated) {
        WorkloadUploadContext c;
        c.worker = worker.get();
        c.workloads = workloads;
        c.data = data;
        c.selected = selected;
        c.matches = matches;
        c.interpolated = interpolated;
        // The two weights differ on purpose: a list blended with the wrong one gives a different
        // number.
        c.curFrameWeight = 0.5f;
        c.prevFrameWeight = 0.25f;
        return c;
    }
    // Records the barriers before the copies, the copies and the barriers after them, then waits
    // for the uploader. A failed ASSERT here leaves only this helper, so the calling test carries
    // on.
    void finish(WorkloadUploadSet &set) {
        RenderWorkerExecution execution(worker.get());
        set.bufferUploader()->commandListBeforeBarriers(worker.get());
        set.bufferUploader()->commandListCopyResources(worker.get());
        set.bufferUploader()->commandListAfterBarriers(worker.get());
        ASSERT_TRUE(set.bufferUploader()->wait());
    }

    // Workload 1 is the current one, paired with workload 0.
    WorkloadDrawData previous, current;
    WorkloadInterpolationData previousData, currentData;
    // workloads, data and matches share one index: slot 0 is the previous workload and slot 1 the
    // current. selected names slot 1 alone, so the results land in currentData.
    std::array<const WorkloadDrawData *, 2> workloads{&previous, &current};
    std::array<WorkloadInterpolationData *, 2> data{&previousData, &currentData};
    std::array<std::uint32_t, 1> selected{1};
    std::array<WorkloadMatchView, 2> matches{};
};

TEST_F(WorkloadUploaderTest, WorldTransformsAreBlendedAtBothWeightsAndInverted) {
    previous.worldTransforms = {Matrix::identity(), translation(0, 0, 0)};
    current.worldTransforms = {Matrix::identity(), translation(8, 0, 0), translation(1, 2, 3)};
    std::vector<TransformBlend> world(3);
    // The second field is the index into the previous list. That list has two entries, so 1 is
    // valid and the 9 below is out of range.
    world[1] = {true, 1, nullptr, false};
    world[2] = {true, 9, nullptr, false};  // names no previous transform: drawn unblended
    matches[1].valid = true;
    matches[1].previousSlot = 0;
    matches[1].world = world;

    WorkloadUploaderC set;
    set.reset(device.get());
    const WorkloadUploadContext c = context(true);
    set.gather(c);
    ASSERT_EQ(currentData.worldCurrent.size(), 3u);
    EXPECT_FLOAT_EQ(currentData.worldCurrent[1].m[3][0], 4.0f);   // halfway
    EXPECT_FLOAT_EQ(currentData.worldPrevious[1].m[3][0], 2.0f);  // a quarter
    // The inverse is taken from the transform blended at the current weight: -4, not -8 from the
    // unblended matrix nor -2 from the previous weight.
    EXPECT_FLOAT_EQ(currentData.worldInverse[1].m[3][0], -4.0f);
    EXPECT_EQ(currentData.worldCurrent[2], current.worldTransforms[2]);
    EXPECT_EQ(currentData.worldPrevious[2], current.worldTransforms[2]);
    EXPECT_TRUE(set.upload(c));
    // One request each for the current, previous and inverse lists, with the end counted in
    // matrices and a stride of 16 floats.
    ASSERT_EQ(set.requests().size(), 3u);
    for (const auto &r : set.requests()) {
        EXPECT_EQ(r.end, 3u);
        EXPECT_EQ(r.stride, 64u);
    }
    finish(set);
    ASSERT_NE(currentData.worldCurrentPair.defaultBuffer, nullptr);
    // Three matrices make 48 floats. Index 16 + 12 is row 3, column 0 of the second matrix, the
    // blended x offset.
    const auto uploaded = readValues<float>(currentData.worldCurrentPair.defaultBuffer.get(), 48);
    EXPECT_FLOAT_EQ(uploaded[16 + 12], 4.0f);

    // Without interpolation the world list itself goes to both pairs.
    set.gather(context(false));
    // Gathering again with the same set must drop the blended list of the earlier run, or stale
    // matrices would be uploaded. The inverses are still computed.
    EXPECT_TRUE(currentData.worldCurrent.empty());
    EXPECT_EQ(currentData.worldInverse.size(), 3u);
    set.upload(context(false));
    // Comparing addresses rather than values proves that the requests point straight at the
    // workload's own list, with no copy between.
    EXPECT_EQ(set.requests()[0].bytes, current.worldTransforms.data());
    EXPECT_EQ(set.requests()[1].bytes, current.worldTransforms.data());
    finish(set);
}

TEST_F(WorkloadUploaderTest, AnEmptyWorldListGivesThreeEmptyRequests) {
    current.worldTransforms.clear();
    WorkloadUploaderC set;
    set.reset(device.get());
    const WorkloadUploadContext c = context(false);
    set.gather(c);
    // Unlike the tile and look-at sets, which return false when they have nothing to do, this set
    // still reports an upload, and finish has to cope with zero-length requests.
    EXPECT_TRUE(set.upload(c));
    ASSERT_EQ(set.requests().size(), 3u);
    for (const auto &r : set.requests()) EXPECT_EQ(r.end, 0u);
    finish(set);
}

TEST_F(WorkloadUploaderTest, TilesAndLookAtsGoUpOnlyWithMatchesAndInterpolation) {
    current.tileUploadRecords.resize(2);
    current.lookAts.resize(1);
    std::vector<TileBlend> tiles(2);
    tiles[1].matched = true;
    tiles[1].currentRect[0] = 8.0f;
    std::vector<LookAtBlend> lookAts(1);
    // The blend lists are filled in while valid is still false, so the first upload below is
    // refused because of that flag and not for want of data.
    matches[1].tiles = tiles;
    matches[1].lookAts = lookAts;

    WorkloadUploaderA a;
    WorkloadUploaderB b;
    a.reset(device.get());
    b.reset(device.get());
    // No match data for the workload yet: nothing to upload.
    EXPECT_FALSE(a.upload(context(true)));
    EXPECT_TRUE(a.requests().empty());
    matches[1].valid = true;
    EXPECT_FALSE(b.upload(context(false)));  // no interpolation

    const WorkloadUploadContext c = context(true);
    a.gather(c);
    b.gather(c);
    ASSERT_EQ(currentData.tiles.size(), 2u);
    float tile[16];
    std::memcpy(tile, currentData.tiles[1].bytes.data(), sizeof(tile));
    // The previous left edge is 0 and the current one 8, so weight 0.5 gives 4.
    EXPECT_FLOAT_EQ(tile[9], 4.0f);
    EXPECT_TRUE(a.upload(c));
    EXPECT_TRUE(b.upload(c));
    ASSERT_EQ(a.requests().size(), 1u);
    EXPECT_EQ(a.requests()[0].end, 2u);
    // A tile record is 16 floats; a look-at is two vectors of four floats, hence 32 bytes.
    EXPECT_EQ(a.requests()[0].stride, 64u);
    EXPECT_EQ(b.requests()[0].stride, 32u);
    finish(a);
    finish(b);
}

TEST_F(WorkloadUploaderTest, CameraListsAreWidenedPerDrawCallWithAScissor) {
    Matrix projection = Matrix::identity();
    // Both values lie in the first column. The off-diagonal one shows that the whole column is
    // divided by K, not just the diagonal: 2 becomes 1 and 1 becomes 0.5.
    projection.m[0][0] = 2.0f;
    projection.m[1][0] = 1.0f;
    current.viewTransforms = {Matrix::identity(), translation(0, 0, -5)};
    current.projTransforms = {Matrix::identity(), projection};
    current.viewProjTransforms = {Matrix::identity(), multiply(current.viewTransforms[1], projection)};
    const float K = 2.0f;
    std::vector<CameraRecord> cameras(2);
    // Mode 2 forces widening, so the viewport of this camera can stay at its defaults.
    cameras[1].aspectMode = 2;
    const std::span<const CameraRecord> cameraLists[2] = {{}, cameras};
    CameraDrawEntry withScissor{1, 1, 1, true, true, FixedPointRect(0, 0, 100, 100), FixedPointRect(0, 0, 100, 100)};
    CameraDrawEntry without = withScissor;
    without.hasScissor = false;
    without.cameraIndex = 0;
    const CameraDrawEntry entries[] = {without, withScissor};
    // The spans own nothing: entries, cameras and this list must outlive the gather and upload
    // calls.
    const std::span<const CameraDrawEntry> list[] = {entries};

    WorkloadUploadContext c = context(false);
    c.aspectK = K;
    c.cameras = cameraLists;
    c.entryLists[0] = list;
    WorkloadUploaderD set;
    set.reset(device.get());
    set.gather(c);
    ASSERT_EQ(currentData.projectionCurrent.size(), 2u);
    EXPECT_EQ(currentData.projectionCurrent[0], current.projTransforms[0]);  // no scissor: copied
    EXPECT_FLOAT_EQ(currentData.projectionCurrent[1].m[0][0], 1.0f);        // first column / K
    EXPECT_FLOAT_EQ(currentData.projectionCurrent[1].m[1][0], 0.5f);
    EXPECT_FLOAT_EQ(currentData.projectionCurrent[1].m[1][1], 1.0f);
    // The product has to be formed with the widened projection. Keeping the workload's own
    // view-projection would leave the two lists in disagreement.
    EXPECT_EQ(currentData.viewProjectionCurrent[1],
              multiply(current.viewTransforms[1], currentData.projectionCurrent[1]));
    // Without interpolation there is no second weight, so the previous list equals the current
    // one.
    EXPECT_EQ(currentData.viewProjectionPrevious[1], currentData.viewProjectionCurrent[1]);
    EXPECT_TRUE(set.upload(c));
    ASSERT_EQ(set.requests().size(), 1u);
    EXPECT_EQ(set.requests()[0].end, 2u);
    finish(set);
}

TEST_F(WorkloadUploaderTest, WorldPassCoversTheNewVertices) {
    current.worldIndices.resize(100);
    // The output buffers must exist before the pass is set up, since it hands out pointers to them
    // as destinations.
    current.growOutputBuffers(device.get());
    // Offsets are in bytes at 16 per vertex, so this marks 40 of the 100 vertices as done. The
    // pass starts at 40 and covers the other 60.
    current.outputs[WorkloadDrawData::OutWorldPositions].offset = 40 * 16;
    RSPWorldDescriptorSet set(device.get());
    std::array<varne::RenderBuffer *, 3> destinations{};
    const RSPWorldCB constants = setupWorldPass(current, currentData, set, 0.25f, 0.75f, destinations);
    EXPECT_EQ(constants.vertexStart, 40u);
    EXPECT_EQ(constants.vertexCount, 60u);
    EXPECT_FLOAT_EQ(constants.prevFrameWeight, 0.25f);
    EXPECT_FLOAT_EQ(constants.curFrameWeight, 0.75f);
    EXPECT_EQ(destinations[0], current.outputs[WorkloadDrawData::OutWorldPositions].buffer.get());
    EXPECT_EQ(destinations[2], current.outputs[WorkloadDrawData::OutWorldVelocities].buffer.get());
    // Setup itself moves each of these offsets on by the 60 vertices of the pass: positions go
    // from 40 to 100, while normals started at 0 and reach 60. Calling it twice for one pass would
    // therefore skip vertices.
    EXPECT_EQ(current.outputs[WorkloadDrawData::OutWorldPositions].offset, 100u * 16);
    EXPECT_EQ(current.outputs[WorkloadDrawData::OutWorldNormals].offset, 60u * 16);
}

}  // namespace
}  // namespace QX64::testing
