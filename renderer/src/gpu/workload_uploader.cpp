/*
 * Builds and queues the tile, look-at, world and camera data of the selected workloads, blending
 * matched records with their counterparts in a previous workload by the frame weights. Each
 * uploader works in two steps: gather fills vectors in the context's data, then upload queues
 * pointers to them and hands the list to the worker, so gather has to run first with the same
 * context. A and B act only on workloads that have a match, while C and D also handle unmatched
 * ones. The world pass setup then binds the world buffers that C fills, claims the next output
 * range and returns the constants for it.
 */
#include "qx64/gpu/workload_uploader.hpp"

#include <cmath>
#include <cstring>


namespace QX64 {

namespace {

namespace B = varne::RenderBufferFlag;
using S = WorkloadDrawData;

constexpr std::uint32_t NoOriginKind = 2048;

// The blend's own interpolation state takes precedence; a plain matrix lerp is the fallback when
// there is none. Both take the previous matrix first, so t grows towards the current one.
Matrix blendMatrix(const TransformBlend &blend, float t, const Matrix &previous, const Matrix &current) {
    if (blend.state != nullptr) return blend.state->interpolate(t, previous, current, true);
    return Transform::lerpMatrix(previous, current, t);
}

// View and projection are multiplied in that order, so column 0 of the projection feeds clip-space
// x. Scaling it changes horizontal extent and leaves y, z and w alone.
void scaleFirstColumn(Matrix &m, float f) {
    for (auto &row : m.m) row[0] *= f;
}

}  // namespace

// The tolerance treats an aspect factor that is off by rounding alone as unchanged: 1.0000001 asks
// for nothing by itself, 1.01 does.
bool workloadNeedsCameraUploads(float aspectK, bool interpolationEnabled, bool matcherAsks) {
    return std::fabs(aspectK - 1.0f) > 0.000001f || interpolationEnabled || matcherAsks;
}

// Works in place on a record that still holds the current frame's values. The rectangle is lerped,
// but elements 7 and 8 are multiplied, so running this twice on one record would compound the
// factor.
void blendTileRecord(float tile[16], const TileBlend &blend, float w) {
    for (int k = 0; k < 4; ++k)
        tile[9 + k] = blend.previousRect[k] + (blend.currentRect[k] - blend.previousRect[k]) * w;
    // The multiplier runs from the start factor at w = 0 to exactly 1 at w = 1. A start factor of
    // 0.5 with w = 0.25 gives 0.5 + 0.5 * 0.25 = 0.625.
    tile[7] *= blend.startFactors[0] + (1.0f - blend.startFactors[0]) * w;
    tile[8] *= blend.startFactors[1] + (1.0f - blend.startFactors[1]) * w;
}

// Steps back from the current vectors by the part of the delta not yet covered: w = 1 yields the
// source, w = 0 subtracts the whole delta. Everything outside x and y is taken from the source
// unchanged.
void blendLookAtRecord(DrawLookAt &out, const DrawLookAt &source, const LookAtBlend &blend, float w) {
    out = source;
    for (int k = 0; k < 3; ++k) {
        out.x[k] = source.x[k] - (1.0f - w) * blend.delta0[k];
        out.y[k] = source.y[k] - (1.0f - w) * blend.delta1[k];
    }
}

// Returns the scale for the projection's first column. Mode 2 forces widening, any other nonzero
// mode forbids it, and mode 0 decides from the drawn area. An aspectK of 4/3 gives 0.75, which
// squeezes x to make room at the sides; zero falls back to 1 to avoid the division.
float cameraHorizontalFactor(const CameraRecord &camera, const CameraDrawEntry &entry, float aspectK) {
    const float widened = aspectK != 0.0f ? 1.0f / aspectK : 1.0f;
    if (camera.aspectMode == 2) return widened;
    if (camera.aspectMode != 0) return 1.0f;
    FixedPointRect rect = entry.scissor;
    if (entry.drawsTriangles) {
        const DrawViewport &v = camera.viewport;
        // The viewport has to be in the same quarter-unit integers as the scissor before the two
        // can be intersected; 10.3 becomes 41.
        const auto quarter = [](float value) { return static_cast<std::int32_t>(std::lround(value * 4.0f)); };
        const std::int32_t x0 = quarter(v.translate[0] - camera.limits[0] * v.scale[0]);
        const std::int32_t y0 = quarter(v.translate[1] - camera.limits[1] * v.scale[1]);
        const std::int32_t x1 = quarter(v.translate[0] - camera.limits[2] * v.scale[0]);
        const std::int32_t y1 = quarter(v.translate[1] - camera.limits[3] * v.scale[1]);
        // A limit or scale of either sign can swap the edges, so they are sorted first. With
        // translate 160, scale 160 and limits 1 and -1, the x edges are 0 and 1280 in quarter
        // units.
        const FixedPointRect viewport(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
        rect = rect.intersection(viewport);
    }
    const bool notEmpty = !rect.isNull() && !rect.isEmpty();
    // Only the left and right edges are compared, because widening affects nothing vertical. An
    // empty rectangle or a null group extent never counts as covering.
    const bool coversGroup = notEmpty && !entry.groupExtent.isNull() && rect.ulx <= entry.groupExtent.ulx &&
                             rect.lrx >= entry.groupExtent.lrx;
    // The comparison is strict, so a square area keeps a factor of 1.
    const bool widerThanTall = (rect.lrx - rect.ulx) > (rect.lry - rect.uly);
    return coversGroup && widerThanTall && camera.kind == NoOriginKind ? widened : 1.0f;
}

WorkloadUploadSet::~WorkloadUploadSet() { destroy(); }

// Leaves the set without an uploader; submit returns false until reset supplies a device.
void WorkloadUploadSet::init() {
    uploader.reset();
    uploads.clear();
}

// The new uploader is fully constructed before the old one is released, so a throwing constructor
// leaves the current one in place.
void WorkloadUploadSet::reset(varne::RenderDevice *device) {
    auto next = std::make_unique<BufferUploader>(device);
    uploader = std::move(next);
}

// Also run by the destructor, and harmless to repeat. Unlike init it gives back the list's
// capacity as well.
void WorkloadUploadSet::destroy() {
    uploads.clear();
    uploads.shrink_to_fit();
    uploader.reset();
}

// The gate for all blending: a non-null result guarantees that interpolation is on and that
// previousSlot names an existing workload, which callers then dereference without checking again.
// It says nothing about the workload at index itself.
const WorkloadMatchView *WorkloadUploadSet::match(const WorkloadUploadContext &c, std::uint32_t index) const {
    if (!c.interpolated || index >= c.matches.size()) return nullptr;
    const WorkloadMatchView &m = c.matches[index];
    if (!m.valid || m.previousSlot >= c.workloads.size() || c.workloads[m.previousSlot] == nullptr) return nullptr;
    return &m;
}

// Records addresses only, without copying the data. The source vector must therefore not be
// resized or freed, and the pair must not move, until the upload has consumed them.
void WorkloadUploadSet::request(const void *bytes, std::uint64_t count, std::uint64_t stride, BufferPair &pair) {
    BufferUploader::Upload u;
    // An empty vector may still return a non-null data pointer, so an empty upload is given an
    // explicit null.
    u.bytes = count > 0 ? bytes : nullptr;
    u.begin = 0;
    u.end = count;
    u.stride = stride;
    u.bufferFlags = B::STORAGE;
    u.bufferPair = &pair;
    uploads.push_back(std::move(u));
}

// With always set, even an empty list reaches the uploader; A and B leave it unset and skip the
// call when nothing matched. The result tells whether anything was submitted to the worker.
bool WorkloadUploadSet::submit(const WorkloadUploadContext &c, bool always) {
    if (uploader == nullptr || c.worker == nullptr) return false;
    if (!always && uploads.empty()) return false;
    uploader->submit(c.worker, uploads);
    return true;
}

// Set A.
void WorkloadUploaderA::gather(const WorkloadUploadContext &c) {
    for (std::uint32_t i : c.selected) {
        const WorkloadMatchView *m = match(c, i);
        if (m == nullptr || i >= c.data.size() || c.data[i] == nullptr || c.workloads[i] == nullptr) continue;
        const auto &source = c.workloads[i]->tileUploadRecords;
        auto &out = c.data[i]->tiles;
        // Starting from a fresh copy each time keeps the multiplied factors from piling up over
        // repeated gathers, and leaves the workload's own records untouched.
        out.assign(source.begin(), source.end());
        for (std::size_t j = 0; j < out.size() && j < m->tiles.size(); ++j) {
            if (!m->tiles[j].matched) continue;
            float tile[16];
            // The record is raw bytes, so it is copied out to floats and back rather than accessed
            // through a cast pointer. The 16 floats make up the 64-byte stride used in upload.
            std::memcpy(tile, out[j].bytes.data(), sizeof(tile));
            blendTileRecord(tile, m->tiles[j], c.curFrameWeight);
            std::memcpy(out[j].bytes.data(), tile, sizeof(tile));
        }
    }
}

bool WorkloadUploaderA::upload(const WorkloadUploadContext &c) {
    uploads.clear();
    for (std::uint32_t i : c.selected) {
        if (match(c, i) == nullptr || i >= c.data.size() || c.data[i] == nullptr) continue;
        WorkloadInterpolationData &d = *c.data[i];
        // The count comes from the workload, not from the gathered vector; the two agree because
        // gather copies every record, matched or not.
        request(d.tiles.data(), c.workloads[i]->tileUploadRecords.size(), 64, d.tilesPair);
    }
    return submit(c, false);
}

// Set B.
void WorkloadUploaderB::gather(const WorkloadUploadContext &c) {
    for (std::uint32_t i : c.selected) {
        const WorkloadMatchView *m = match(c, i);
        if (m == nullptr || i >= c.data.size() || c.data[i] == nullptr || c.workloads[i] == nullptr) continue;
        const auto &source = c.workloads[i]->lookAts;
        auto &out = c.data[i]->lookAts;
        out.assign(source.begin(), source.end());
        for (std::size_t j = 0; j < out.size() && j < m->lookAts.size(); ++j) {
            // Reads from the untouched source and writes to the copy; records without a match keep
            // the copied values.
            if (m->lookAts[j].matched) blendLookAtRecord(out[j], source[j], m->lookAts[j], c.curFrameWeight);
        }
    }
}

bool WorkloadUploaderB::upload(const WorkloadUploadContext &c) {
    uploads.clear();
    for (std::uint32_t i : c.selected) {
        if (match(c, i) == nullptr || i >= c.data.size() || c.data[i] == nullptr) continue;
        WorkloadInterpolationData &d = *c.data[i];
        request(d.lookAts.data(), c.workloads[i]->lookAts.size(), sizeof(DrawLookAt), d.lookAtsPair);
    }
    return submit(c, false);
}

// Set C.
void WorkloadUploaderC::gather(const WorkloadUploadContext &c) {
    for (std::uint32_t i : c.selected) {
        if (i >= c.data.size() || c.data[i] == nullptr || i >= c.workloads.size() || c.workloads[i] == nullptr)
            continue;
        const std::vector<Matrix> &world = c.workloads[i]->worldTransforms;
        WorkloadInterpolationData &d = *c.data[i];
        d.worldCurrent.clear();
        d.worldPrevious.clear();
        d.worldInverse.clear();
        const WorkloadMatchView *m = match(c, i);
        if (m == nullptr) {
            // Without interpolation these two vectors stay empty, because upload then reads the
            // workload's own transforms directly. The inverses have no such source and are built
            // in either case.
            if (c.interpolated) {
                d.worldCurrent = world;
                d.worldPrevious = world;
            }
            for (const Matrix &t : world) d.worldInverse.push_back(Transform::inverse(t));
            continue;
        }
        const std::vector<Matrix> &previous = c.workloads[m->previousSlot]->worldTransforms;
        for (std::size_t j = 0; j < world.size(); ++j) {
            const TransformBlend *blend = j < m->world.size() ? &m->world[j] : nullptr;
            // A pairing that names no transform of the previous workload is drawn unblended.
            if (blend == nullptr || !blend->matched || blend->previousIndex >= previous.size()) {
                // Every branch appends to all three vectors, so index j means the same transform
                // in each of them and in the source.
                d.worldCurrent.push_back(world[j]);
                d.worldPrevious.push_back(world[j]);
                d.worldInverse.push_back(Transform::inverse(world[j]));
                continue;
            }
            const Matrix &before = previous[blend->previousIndex];
            // Two points on the same path are needed, one per weight. With a plain lerp from 0 to
            // 8, a current weight of 0.5 gives 4 and a previous weight of 0.25 gives 2; the
            // difference is the motion the frame shows.
            const Matrix a = blendMatrix(*blend, c.curFrameWeight, before, world[j]);
            d.worldCurrent.push_back(a);
            // The inverse belongs to the blended matrix, not to the source transform, so it
            // matches the matrix the vertices are drawn with.
            d.worldInverse.push_back(Transform::inverse(a));
            d.worldPrevious.push_back(blendMatrix(*blend, c.prevFrameWeight, before, world[j]));
        }
    }
}

bool WorkloadUploaderC::upload(const WorkloadUploadContext &c) {
    uploads.clear();
    for (std::uint32_t i : c.selected) {
        if (i >= c.data.size() || c.data[i] == nullptr || i >= c.workloads.size() || c.workloads[i] == nullptr)
            continue;
        WorkloadInterpolationData &d = *c.data[i];
        const std::vector<Matrix> &world = c.workloads[i]->worldTransforms;
        const std::uint64_t n = world.size();
        if (c.interpolated) {
            request(d.worldCurrent.data(), n, sizeof(Matrix), d.worldCurrentPair);
            request(d.worldPrevious.data(), n, sizeof(Matrix), d.worldPreviousPair);
        } else {
            // Both pairs get the same matrices, so the transforms contribute no motion between
            // them.
            request(world.data(), n, sizeof(Matrix), d.worldCurrentPair);
            request(world.data(), n, sizeof(Matrix), d.worldPreviousPair);
        }
        request(d.worldInverse.data(), n, sizeof(Matrix), d.worldInversePair);
    }
    return submit(c, true);
}

// Set D.
void WorkloadUploaderD::gather(const WorkloadUploadContext &c) {
    for (std::uint32_t i : c.selected) {
        if (i >= c.data.size() || c.data[i] == nullptr || i >= c.workloads.size() || c.workloads[i] == nullptr)
            continue;
        const WorkloadDrawData &w = *c.workloads[i];
        WorkloadInterpolationData &d = *c.data[i];
        // Seeds every camera with its unmodified matrices. Cameras that no entry below reaches
        // keep these, and the vectors get the size that the indexed writes rely on.
        d.viewCurrent = d.viewPrevious = w.viewTransforms;
        d.projectionCurrent = d.projectionPrevious = w.projTransforms;
        d.viewProjectionCurrent = d.viewProjectionPrevious = w.viewProjTransforms;
    }
    for (const auto &sequence : c.entryLists) {
        for (std::size_t n = 0; n < sequence.size(); ++n) {
            for (const CameraDrawEntry &e : sequence[n]) {
                if (!e.hasScissor) continue;
                const std::uint32_t i = e.workloadIndex;
                if (i >= c.data.size() || c.data[i] == nullptr || i >= c.workloads.size() || c.workloads[i] == nullptr)
                    continue;
                const WorkloadDrawData &w = *c.workloads[i];
                WorkloadInterpolationData &d = *c.data[i];
                const std::uint32_t t = e.cameraIndex;
                if (t >= w.viewTransforms.size() || t >= w.projTransforms.size() || t >= d.viewProjectionCurrent.size())
                    continue;
                const CameraOverride *override = i < c.overrides.size() ? &c.overrides[i] : nullptr;
                const bool overridden = override != nullptr && override->enabled;
                // An override suppresses the match for the whole workload, so none of its cameras
                // are blended, including those the override does not replace.
                const WorkloadMatchView *m = overridden ? nullptr : match(c, i);
                const TransformBlend *blend = m != nullptr && t < m->cameras.size() ? &m->cameras[t] : nullptr;
                const std::vector<Matrix> *previousViews =
                    blend != nullptr ? &c.workloads[m->previousSlot]->viewTransforms : nullptr;
                const std::vector<Matrix> *previousProjections =
                    blend != nullptr ? &c.workloads[m->previousSlot]->projTransforms : nullptr;
                // The short-circuit order matters: the two vector pointers are null without a
                // blend and may be dereferenced only after that test.
                const bool matched = blend != nullptr && blend->matched && blend->previousIndex < previousViews->size() &&
                                     blend->previousIndex < previousProjections->size();

                CameraRecord camera;
                // Mode 1 makes the horizontal factor 1, so a camera without a record is never
                // widened.
                camera.aspectMode = 1;
                if (i < c.cameras.size() && t < c.cameras[i].size()) camera = c.cameras[i][t];
                const float f = cameraHorizontalFactor(camera, e, c.aspectK);

                // Each entry starts again from the workload's matrices. A camera used by two
                // entries is therefore scaled once, and the later entry overwrites the earlier
                // result.
                Matrix viewA = w.viewTransforms[t], projectionA = w.projTransforms[t];
                if (overridden && e.drawType == 1 && n == override->listPosition) {
                    viewA = override->view;
                    projectionA = override->projection;
                }
                // Scaling comes before the copy to the previous side, so both sides share the
                // factor and a widened picture adds no false horizontal motion.
                scaleFirstColumn(projectionA, f);
                Matrix viewB = viewA, projectionB = projectionA;
                if (matched) {
                    const Matrix &previousView = (*previousViews)[blend->previousIndex];
                    viewB = blendMatrix(*blend, c.prevFrameWeight, previousView, w.viewTransforms[t]);
                    viewA = blendMatrix(*blend, c.curFrameWeight, previousView, viewA);
                    if (blend->interpolateProjection) {
                        Matrix previousProjection = (*previousProjections)[blend->previousIndex];
                        // The previous projection is stored unscaled and needs the same factor, or
                        // the lerp would mix a widened matrix with an unwidened one.
                        scaleFirstColumn(previousProjection, f);
                        // Keeps the unblended value, since projectionA is overwritten before
                        // projectionB is computed from it.
                        const Matrix current = projectionA;
                        projectionA = Transform::lerpMatrix(previousProjection, current, c.curFrameWeight);
                        projectionB = Transform::lerpMatrix(previousProjection, current, c.prevFrameWeight);
                    } else {
                        projectionB = projectionA;
                    }
                }
                d.viewCurrent[t] = viewA;
                d.projectionCurrent[t] = projectionA;
                d.viewPrevious[t] = viewB;
                d.projectionPrevious[t] = projectionB;
                d.viewProjectionCurrent[t] = multiply(viewA, projectionA);
                d.viewProjectionPrevious[t] = multiply(viewB, projectionB);
            }
        }
    }
}

bool WorkloadUploaderD::upload(const WorkloadUploadContext &c) {
    uploads.clear();
    for (std::uint32_t i : c.selected) {
        if (i >= c.data.size() || c.data[i] == nullptr || i >= c.workloads.size() || c.workloads[i] == nullptr)
            continue;
        WorkloadInterpolationData &d = *c.data[i];
        // Of the six matrix sets gathered, only the current view-projection is queued here.
        request(d.viewProjectionCurrent.data(), c.workloads[i]->viewProjTransforms.size(), sizeof(Matrix),
                d.viewProjectionPair);
    }
    return submit(c, true);
}

// The world pass.
RSPWorldCB setupWorldPass(WorkloadDrawData &data, const WorkloadInterpolationData &interpolation,
                          RSPWorldDescriptorSet &worldSet, float prevFrameWeight, float curFrameWeight,
                          std::array<varne::RenderBuffer *, 3> &destinations) {
    OutputBuffer &positions = data.outputs[S::OutWorldPositions];
    OutputBuffer &normals = data.outputs[S::OutWorldNormals];
    OutputBuffer &velocities = data.outputs[S::OutWorldVelocities];
    RSPWorldCB constants{};
    // Each vertex takes 16 bytes, so the offset doubles as a count of vertices already claimed. An
    // offset of 1600 with 250 vertices gives start 100 and count 150.
    const std::uint32_t start = static_cast<std::uint32_t>(positions.offset / 16);
    const std::uint32_t total = data.vertexCount();
    constants.vertexStart = start;
    // The test keeps the unsigned subtraction from wrapping when everything has already been
    // claimed.
    constants.vertexCount = total > start ? total - start : 0;
    constants.prevFrameWeight = prevFrameWeight;
    constants.curFrameWeight = curFrameWeight;
    // The range is claimed at once, so a second call without new vertices gets a count of 0. The
    // start is read from positions alone, so the three offsets must advance together.
    for (OutputBuffer *out : {&positions, &normals, &velocities}) out->offset += std::uint64_t(constants.vertexCount) * 16;
    destinations = {positions.buffer.get(), normals.buffer.get(), velocities.buffer.get()};

    varne::RenderDescriptorSet &set = *worldSet.descriptorSet;
    const auto typed = [&](std::uint32_t index, const BufferPair &pair, std::size_t view) {
        // A missing view is passed as null, and a missing buffer leaves its binding as it was.
        const varne::RenderBufferFormattedView *formatted =
            view < pair.formattedViews.size() ? pair.formattedViews[view].get() : nullptr;
        if (pair.defaultBuffer != nullptr) set.setBuffer(index, pair.defaultBuffer.get(), 0, nullptr, formatted);
    };
    typed(worldSet.srcPos, data.gpuSlots[S::Positions], 0);
    typed(worldSet.srcVel, data.gpuSlots[S::PosDeltas], 0);
    const BufferPair &normalsPair = data.gpuSlots[S::Colors];
    // Normals share the buffer of the colours slot and use its second view when there is one,
    // otherwise the first.
    typed(worldSet.srcNorm, normalsPair, normalsPair.formattedViews.size() >= 2 ? 1 : 0);
    typed(worldSet.srcIndices, data.gpuSlots[S::WorldIndices], 0);
    const varne::RenderBufferStructuredView matrices{64, 0};
    const varne::RenderBufferStructuredView vectors{16, 0};
    const auto structured = [&](std::uint32_t index, const varne::RenderBuffer *buffer,
                                const varne::RenderBufferStructuredView &view) {
        if (buffer != nullptr) set.setBuffer(index, buffer, 0, &view);
    };
    structured(worldSet.worldMats, interpolation.worldCurrentPair.defaultBuffer.get(), matrices);
    structured(worldSet.invTWorldMats, interpolation.worldInversePair.defaultBuffer.get(), matrices);
    structured(worldSet.prevWorldMats, interpolation.worldPreviousPair.defaultBuffer.get(), matrices);
    structured(worldSet.dstPos, destinations[0], vectors);
    structured(worldSet.dstNorm, destinations[1], vectors);
    structured(worldSet.dstVel, destinations[2], vectors);
    return constants;
}

}  // namespace QX64
