// The four per-workload upload sets. Before a workload is drawn its tile, look-at,
// world-transform and camera arrays go to the GPU; when frames are interpolated their values are
// first blended between the matched previous workload and the current one at the weights of the
// frame being drawn. Each set gathers into per-workload CPU lists and then submits one upload
// request per list through its own buffer uploader. Also here: the set-up of the world pass
// (its push constants and descriptor set) before each world pass.
//
// The sets read the matcher's results through small per-element views (what each element was
// paired with and its blend inputs), so the matcher's own records stay its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/fixed_point_rect.hpp"
#include "qx64/interpreter/transform.hpp"
#include "qx64/textures/draw_data.hpp"

namespace QX64 {

// A tile record's blend inputs (set A).
struct TileBlend {
    bool matched = false;
    float previousRect[4] = {};
    float currentRect[4] = {};
    float startFactors[2] = {1.0f, 1.0f};
};
// A look-at record's blend inputs (set B).
struct LookAtBlend {
    bool matched = false;
    float delta0[4] = {};
    float delta1[4] = {};
};
// A world or camera transform's pairing (sets C and D). `state` is the transform's interpolation
// state; without it a matched transform is copied.
struct TransformBlend {
    bool matched = false;
    std::uint32_t previousIndex = 0;
    const TransformInterpolation *state = nullptr;
    bool interpolateProjection = false;  // cameras only
};

// The matcher's view of one workload.
struct WorkloadMatchView {
    bool valid = false;
    std::uint32_t previousSlot = 0;
    std::span<const TileBlend> tiles;
    std::span<const LookAtBlend> lookAts;
    std::span<const TransformBlend> world;
    std::span<const TransformBlend> cameras;
};

// What set D knows about one camera of a workload.
struct CameraRecord {
    std::uint8_t aspectMode = 0;  // 2: always widened, other non-zero: never, 0: decided per draw
    std::uint32_t kind = 0;       // 2048: the projection has no origin
    DrawViewport viewport;
    std::int16_t limits[4] = {};  // the viewport's corner factors (x0, y0, x1, y1), 1/2 units
};
// The camera override of a workload (the inspector's free camera).
struct CameraOverride {
    bool enabled = false;
    std::uint32_t listPosition = 0;
    Matrix view = Matrix::identity();
    Matrix projection = Matrix::identity();
};
// One draw call of a projection group, in group order.
struct CameraDrawEntry {
    std::uint32_t workloadIndex = 0;
    std::uint32_t cameraIndex = 0;
    std::uint32_t drawType = 0;
    bool drawsTriangles = false;
    bool hasScissor = false;
    FixedPointRect scissor;
    FixedPointRect groupExtent;  // the group's whole horizontal extent
};

// Per workload: the gathered lists and the buffer pairs they are uploaded to.
struct WorkloadInterpolationData {
    std::vector<RawRecord<64>> tiles;     // set A
    std::vector<DrawLookAt> lookAts;      // set B
    std::vector<Matrix> worldCurrent, worldInverse, worldPrevious;  // set C
    std::vector<Matrix> viewCurrent, projectionCurrent, viewProjectionCurrent;     // set D
    std::vector<Matrix> viewPrevious, projectionPrevious, viewProjectionPrevious;  // set D
    BufferPair tilesPair, lookAtsPair;
    BufferPair worldCurrentPair, worldPreviousPair, worldInversePair;
    BufferPair viewProjectionPair;
};

// What the workload thread hands every set for one batch; spans are indexed by workload index.
struct WorkloadUploadContext {
    RenderWorker *worker = nullptr;
    std::span<const WorkloadDrawData *const> workloads;
    std::span<WorkloadInterpolationData *const> data;
    std::span<const std::uint32_t> selected;
    std::span<const WorkloadMatchView> matches;  // empty without match data
    bool interpolated = false;                  // an interpolation context exists
    float curFrameWeight = 1.0f;
    float prevFrameWeight = 0.0f;
    float aspectK = 1.0f;
    // Set D.
    std::span<const std::span<const CameraRecord>> cameras;
    std::span<const CameraOverride> overrides;
    std::span<const std::span<const CameraDrawEntry>> entryLists[2];
};

// Whether the workload thread runs set D for a batch.
bool workloadNeedsCameraUploads(float aspectK, bool interpolationEnabled, bool matcherAsks);

// The element blends, shared by the sets and their tests.
void blendTileRecord(float tile[16], const TileBlend &blend, float curFrameWeight);
void blendLookAtRecord(DrawLookAt &out, const DrawLookAt &source, const LookAtBlend &blend, float curFrameWeight);
// The horizontal factor of a camera for one draw call of set D.
float cameraHorizontalFactor(const CameraRecord &camera, const CameraDrawEntry &entry, float aspectK);

class WorkloadUploadSet {
public:
    WorkloadUploadSet() = default;
    ~WorkloadUploadSet();
    WorkloadUploadSet(const WorkloadUploadSet &) = delete;
    WorkloadUploadSet &operator=(const WorkloadUploadSet &) = delete;

    void init();
    void reset(varne::RenderDevice *device);
    void destroy();
    BufferUploader *bufferUploader() const { return uploader.get(); }
    const std::vector<BufferUploader::Upload> &requests() const { return uploads; }

protected:
    const WorkloadMatchView *match(const WorkloadUploadContext &c, std::uint32_t index) const;
    bool submit(const WorkloadUploadContext &c, bool always);
    void request(const void *bytes, std::uint64_t count, std::uint64_t stride, BufferPair &pair);

    std::unique_ptr<BufferUploader> uploader;
    std::vector<BufferUploader::Upload> uploads;
};

// Tiles: rectangles and start factors blended at the current weight.
class WorkloadUploaderA : public WorkloadUploadSet {
public:
    void gather(const WorkloadUploadContext &c);
    bool upload(const WorkloadUploadContext &c);
};
// Look-at directions moved back by their delta at the current weight.
class WorkloadUploaderB : public WorkloadUploadSet {
public:
    void gather(const WorkloadUploadContext &c);
    bool upload(const WorkloadUploadContext &c);
};
// World transforms at both weights and their inverses.
class WorkloadUploaderC : public WorkloadUploadSet {
public:
    void gather(const WorkloadUploadContext &c);
    bool upload(const WorkloadUploadContext &c);
};
// Camera transforms at both weights, widened for the target's aspect.
class WorkloadUploaderD : public WorkloadUploadSet {
public:
    void gather(const WorkloadUploadContext &c);
    bool upload(const WorkloadUploadContext &c);
};

// The world pass of a workload (the pass record itself lives with the interpolation builders):
// its push constants for the workload's vertices after the world outputs' offset, with the
// three world outputs moved past them, its descriptor set written binding by binding, and its
// three destinations (world positions, normals, velocities) for the pass's barriers.
RSPWorldCB setupWorldPass(WorkloadDrawData &data, const WorkloadInterpolationData &interpolation,
                          RSPWorldDescriptorSet &set, float prevFrameWeight, float curFrameWeight,
                          std::array<varne::RenderBuffer *, 3> &destinations);

}  // namespace QX64
