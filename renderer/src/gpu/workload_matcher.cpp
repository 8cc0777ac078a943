// The workload matcher: camera groups, their pairing across cycles, draw-call keys, transform
// scores and the velocity uploads.

#include "qx64/gpu/workload_matcher.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include "qx64/interpreter/workload.hpp"

namespace QX64 {

namespace {

// Groups the projections of each cycle's workloads by render target and camera, then pairs those
// groups, and the transforms, tiles and look-ats inside them, with the ones of the previous cycle.
// matchWorkloads runs first and leaves the groups and empty states. uploadMatches then fills the
// states against an earlier matcher, first by game identifier and then by draw-call key and
// transform score, and submits the velocity arrays that changed. References are plain indices into
// the workload ring, bounds-checked by the small helpers at the top. Working lists live in one
// per-thread scratch object, so matching calls on a thread must not nest.
Workload* workloadAt(WorkloadRing ring, std::uint32_t slot) { return slot < ring.size() ? ring[slot] : nullptr; }

// The count is kept apart from the vector, which may be longer than what is in use. Clamping to
// the vector size keeps a count that is too large from reading past the end. The two helpers below
// do the same for projections and draw calls.
std::span<const FramebufferPair> pairsOf(const Workload& w) {
    return {w.framebufferPairs.data(), std::min<std::size_t>(w.framebufferPairCount_, w.framebufferPairs.size())};
}
std::span<const Projection> projectionsOf(const FramebufferPair& p) {
    return {p.projections.data(), std::min<std::size_t>(p.projectionCount, p.projections.size())};
}
std::span<const DrawCall> drawCallsOf(const Projection& p) {
    return {p.drawCalls.data(), std::min<std::size_t>(p.drawCallCount, p.drawCalls.size())};
}

// Pointers into a workload's own vectors, good only until those vectors are resized. Either all
// three are set or none, so testing the projection alone is enough.
struct Resolved {
    Workload* workload = nullptr;
    const FramebufferPair* pair = nullptr;
    const Projection* projection = nullptr;
    explicit operator bool() const { return projection != nullptr; }
};

// Every index is checked on the way down, and the result is filled in only after the last check. A
// stale or out-of-range reference therefore gives an empty result, not a partly filled one.
Resolved resolve(WorkloadRing ring, const ProjectionRef& ref) {
    Resolved r;
    Workload* w = workloadAt(ring, ref.slot);
    if (w == nullptr) return r;
    const auto pairs = pairsOf(*w);
    if (ref.pairIndex >= pairs.size()) return r;
    const auto projections = projectionsOf(pairs[ref.pairIndex]);
    if (ref.projectionIndex >= projections.size()) return r;
    r.workload = w;
    r.pair = &pairs[ref.pairIndex];
    r.projection = &projections[ref.projectionIndex];
    return r;
}

// A resolved projection whose camera index lies inside its workload's camera arrays.
bool hasCamera(const Resolved& r) {
    // The workload and projection are dereferenced without a test, so callers check that the
    // reference resolved before they ask for its camera.
    const WorkloadDrawData& d = r.workload->drawData_;
    const std::uint32_t t = r.projection->transformIndex;
    return t < d.viewTransforms.size() && t < d.projTransforms.size() && t < d.viewProjTransforms.size();
}

// Goes through two tables: the transform's entry in worldGroupIndices names a slot in
// transformGroups. Null means that either step was out of range, and callers skip such a
// transform.
const TransformGroup* worldGroup(const WorkloadDrawData& d, std::uint32_t t) {
    if (t >= d.worldGroupIndices.size()) return nullptr;
    const std::uint32_t g = d.worldGroupIndices[t];
    return g < d.transformGroups.size() ? &d.transformGroups[g] : nullptr;
}

bool usesDepth(const FramebufferPair& p) { return p.usesDepthCompare || p.usesDepthUpdate; }

// A transform without a group identifier is matched by score whatever its ordering mode. One with
// an identifier joins it only in ordering mode 1, and NeverInterpolateId is kept out in every
// mode.
bool automaticallyMatched(const TransformGroup& g) {
    return g.id == NoGroupId || (g.fields.orderingMode == 1 && g.id != NeverInterpolateId);
}

// An inclusive range: first 10 and last 12 cover three transforms. The defaulted comparison goes
// by slot, then first, then last, which is what the sort and the removal of duplicates in
// collectKeyRun rely on.
struct TransformRange {
    std::uint32_t slot = 0, first = 0, last = 0;
    auto operator<=>(const TransformRange&) const = default;
};
// Unlike TransformRange this holds a count, not an inclusive end. The flag travels with the range
// because the texture check is made only when both sides ask for it.
struct TileRange {
    std::uint32_t slot = 0, first = 0, count = 0;
    bool textureIdentity = false;
};
// One candidate pairing of a current and a previous group, both given as indices into the group
// lists. A lower score is a closer camera.
struct GroupTriple {
    std::uint32_t current = 0, previous = 0;
    float score = 0.0f;
    bool currentFinite = false, previousFinite = false;
};
struct ScoredPair {
    std::uint32_t current = 0, previous = 0;
    float total = 0.0f;
};
// What one run of equal draw-call keys refers to, for one side. collectKeyRun empties and refills
// it for each run.
struct RunLists {
    std::vector<TransformRange> transforms;
    std::vector<TileRange> tiles;
    std::vector<std::uint32_t> lookAts;
};

// Per-thread lists that every cycle reuses.
struct Scratch {
    // Ordered maps are needed here: uploadMatches walks both in step by ascending identifier,
    // which a hash map would not allow.
    std::map<std::uint32_t, std::uint32_t> currentIds, previousIds;
    std::vector<std::uint32_t> neverInterpolated, previousNever;
    std::vector<GroupTriple> triples;
    std::vector<bool> usedCurrentGroups, usedPreviousGroups;
    std::vector<DrawCallKey> currentKeys, previousKeys;
    RunLists currentRun, previousRun;
    std::vector<std::uint64_t> transformPairs, tilePairs, lookAtPairs;
    std::vector<ScoredPair> scored;
    std::vector<std::uint64_t> radixBuffer;
    std::vector<BufferUploader::Upload> uploads;
};
// Shared by every matcher that runs on this thread. Contents are left over from the last use, so
// each user clears or assigns its own lists before reading them.
thread_local Scratch scratch;

// The identifier map (first index per game identifier matched by identifier) and the list of
// never-interpolated transforms of one workload.
void collectGroupIds(const WorkloadDrawData& d, std::map<std::uint32_t, std::uint32_t>& ids,
                     std::vector<std::uint32_t>& never) {
    ids.clear();
    never.clear();
    for (std::uint32_t t = 0; t < d.worldTransforms.size(); ++t) {
        const TransformGroup* g = worldGroup(d, t);
        if (g == nullptr || g->id == NoGroupId) continue;
        // This test comes before the ordering mode is looked at, so such a transform is listed in
        // every mode and never enters the identifier map.
        if (g->id == NeverInterpolateId) {
            never.push_back(t);
        } else if (g->fields.orderingMode == 0) {
            // emplace leaves an existing entry alone. As t rises, an identifier used by several
            // transforms keeps the lowest index; with identifier 7 on transforms 4 and 9, the map
            // holds 4.
            ids.emplace(g->id, t);
        }
    }
}

// Unpacks each key of a run back to its draw call and gathers the transform ranges, tile ranges
// and look-ats that it uses. The group passed in must be the one the keys were built from, since a
// key stores a position in that group and not a workload slot.
void collectKeyRun(WorkloadRing ring, const ProjectionGroup& group, std::span<const DrawCallKey> run, RunLists& out) {
    out.transforms.clear();
    out.tiles.clear();
    out.lookAts.clear();
    for (const DrawCallKey& k : run) {
        const std::uint32_t position = k.packedRef & DrawCallKey::PositionMask;
        const std::uint32_t index = (k.packedRef >> DrawCallKey::DrawCallShift) & DrawCallKey::DrawCallMask;
        if (position >= group.size()) continue;
        const Resolved r = resolve(ring, group[position]);
        if (!r) continue;
        const auto calls = drawCallsOf(*r.projection);
        if (index >= calls.size()) continue;
        const DrawCall& dc = calls[index];
        const std::uint32_t slot = group[position].slot;
        // The bit says that at least one transform of the draw call is matched automatically, yet
        // the whole range is stored. matchGroupContents tests the transforms one by one later.
        if ((k.packedRef & DrawCallKey::AutomaticBit) != 0 && dc.maxVertexTag >= dc.minVertexTag)
            out.transforms.push_back({slot, dc.minVertexTag, dc.maxVertexTag});
        if ((k.packedRef & DrawCallKey::TilesBit) != 0 && dc.tileCount != 0)
            out.tiles.push_back({slot, dc.tileIndex, dc.tileCount, (k.flags & DrawCallKey::TextureIdentityFlag) != 0});
        // Both bits of the mask have to be set; one alone is not enough. The look-at is then taken
        // from the first vertex of the draw call's first triangle.
        if ((dc.geometryMode & 0x60000u) == 0x60000u) {
            const WorkloadDrawData& d = r.workload->drawData_;
            if (dc.firstFaceIndex < d.triIndices.size()) {
                const std::uint32_t v = d.triIndices[dc.firstFaceIndex];
                // The look-at index sits above the two lowest bits of the stored value, so 13
                // gives index 3.
                if (v < d.lookAtIndices.size()) out.lookAts.push_back(d.lookAtIndices[v] >> 2);
            }
        }
    }
    // Draw calls with the same key often share transforms and look-ats. Dropping repeats here
    // keeps the cross product of the two sides small. Tile ranges are not reduced here; their
    // repeated pairs go in sortUniquePairs.
    std::sort(out.transforms.begin(), out.transforms.end());
    out.transforms.erase(std::unique(out.transforms.begin(), out.transforms.end()), out.transforms.end());
    std::sort(out.lookAts.begin(), out.lookAts.end());
    out.lookAts.erase(std::unique(out.lookAts.begin(), out.lookAts.end()), out.lookAts.end());
}

// The tile's 64-bit texture identity, when its workload holds one for it.
bool textureIdentity(WorkloadRing ring, std::uint32_t slot, std::uint32_t tile, std::uint64_t& out) {
    // On failure the output is left as it was, so callers must look at the return value before
    // using it.
    const Workload* w = workloadAt(ring, slot);
    if (w == nullptr || tile >= w->drawData_.drawCallTiles.size()) return false;
    out = tileTextureIdentity(w->drawData_.drawCallTiles[tile]);
    return true;
}

// Determinant of the upper-left 3x3 part, without translation. Only its sign matters to the
// caller: it is negative when the transform mirrors.
float det3(const Matrix& m) {
    const auto& a = m.m;
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The translation row taken through a camera, divided by w unless w is about 0.
std::array<float, 3> throughCamera(const Matrix& world, const Matrix& viewProj) {
    // Matrices use row vectors, so the translation row times viewProj is the projected origin of
    // the object. When w is about 0 the undivided values are returned, which avoids a division
    // that would blow up.
    float out[4] = {};
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) out[j] += world.m[3][k] * viewProj.m[k][j];
    }
    if (std::abs(out[3]) >= 1e-6f) {
        for (int j = 0; j < 3; ++j) out[j] /= out[3];
    }
    return {out[0], out[1], out[2]};
}

bool allFinite(const Matrix& m) {
    for (const auto& row : m.m) {
        for (const float v : row) {
            if (!std::isfinite(v)) return false;
        }
    }
    return true;
}

}  // namespace

// Adds up the parts that have a score. NaN and infinity fail the comparison as well and drop out,
// so the sort over totals is not handed a NaN, which would break its ordering.
float TransformMatchScore::total() const {
    float sum = 0.0f;
    for (const float v : {translation, rotation, screen, scale}) {
        if (v < Unscored) sum += v;
    }
    return sum;
}

// Bundles what stays the same through one uploadMatches call. It holds references to the caller's
// objects and flags, so it must not outlive that call.
struct WorkloadMatcher::Context {
    WorkloadRing workloads;
    const WorkloadMatcher& previous;
    std::uint8_t& tilesChanged;
    std::uint8_t& lookAtsChanged;
};

// Rebuilds the groups for a new cycle and resets all match state. It has to run before
// uploadMatches, and it discards the results of this matcher's last cycle, so a matcher still
// serving as another's previous one must not be rebuilt yet.
void WorkloadMatcher::matchWorkloads(WorkloadRing workloads, const std::uint32_t* slots, std::uint32_t slotCount) {
    // Until uploadMatches sets this again, previousState gives null for this matcher, so
    // half-built states are not read as the last cycle's results.
    filled = 0;
    typeOneGroups.clear();
    typeTwoGroups.clear();
    // A null pointer gives an empty list whatever the count says, and no arithmetic is done on it.
    workloadSlots.assign(slots, slots == nullptr ? slots : slots + slotCount);

    for (const std::uint32_t slot : workloadSlots) {
        const Workload* w = workloadAt(workloads, slot);
        if (w == nullptr) continue;
        const auto pairs = pairsOf(*w);
        for (std::uint32_t p = 0; p < pairs.size(); ++p) {
            const auto projections = projectionsOf(pairs[p]);
            for (std::uint32_t j = 0; j < projections.size(); ++j) {
                std::vector<ProjectionGroup>* groups = nullptr;
                if (projections[j].type == Projection::Orthographic) groups = &typeTwoGroups;
                if (projections[j].type == Projection::Perspective) groups = &typeOneGroups;
                // Projections of any other type join no group and so take no part in the matching
                // of groups.
                if (groups == nullptr) continue;
                const ProjectionRef ref{slot, p, j};
                // The first group that fits wins. The projection that opens a group stays at its
                // front and represents it in every later comparison, and a member's position in
                // the group is what the draw-call keys store.
                auto fits = std::find_if(groups->begin(), groups->end(), [&](const ProjectionGroup& g) {
                    return projectionFitsGroup(workloads, g, ref);
                });
                if (fits != groups->end()) {
                    fits->push_back(ref);
                } else {
                    groups->push_back({ref});
                }
            }
        }
    }

    scene = PresetScene();

    // The frame's extra records go to every perspective projection that takes part.
    for (const ProjectionGroup& group : typeOneGroups) {
        for (const ProjectionRef& ref : group) {
            Workload* w = workloadAt(workloads, ref.slot);
            if (w == nullptr || w->extraRecords.empty()) continue;
            const std::uint32_t pairCount = std::min<std::uint32_t>(w->framebufferPairCount_, std::uint32_t(w->framebufferPairs.size()));
            if (ref.pairIndex >= pairCount) continue;
            FramebufferPair& pair = w->framebufferPairs[ref.pairIndex];
            if (ref.projectionIndex >= std::min<std::uint32_t>(pair.projectionCount, std::uint32_t(pair.projections.size())))
                continue;
            Projection& projection = pair.projections[ref.projectionIndex];
            // The list holds this frame's records once, also when the same workload is matched
            // again (a paused frame drawn anew).
            projection.recordCount = 0;
            for (const RawRecord<80>& record : w->extraRecords) projection.appendRecord(record);
        }
    }

    // Clearing before resizing makes every state a fresh one. Resizing alone would keep old
    // records and valid marks from the last cycle.
    states.clear();
    states.resize(StateCount);
}

// Decides whether a projection draws to the same target with the same camera as the group's front.
// Only the front is compared, so small differences cannot add up from member to member. An
// unresolved reference or missing camera never fits and starts a group of its own.
bool WorkloadMatcher::projectionFitsGroup(WorkloadRing workloads, const ProjectionGroup& group,
                                          const ProjectionRef& ref) {
    if (group.empty()) return false;
    const Resolved a = resolve(workloads, group.front());
    const Resolved b = resolve(workloads, ref);
    if (!a || !b || !hasCamera(a) || !hasCamera(b)) return false;
    // Projections of one framebuffer pair share their target by definition, so the target
    // comparison is needed only across different pairs or workloads.
    if (group.front().slot != ref.slot || group.front().pairIndex != ref.pairIndex) {
        const FramebufferPair& x = *a.pair;
        const FramebufferPair& y = *b.pair;
        if (x.colorAddress != y.colorAddress || x.colorFormat != y.colorFormat || x.colorSize != y.colorSize ||
            x.colorWidth != y.colorWidth)
            return false;
        // Depth addresses count only if both sides use depth. A pass that neither tests nor writes
        // depth can join a group whatever depth address it carries.
        if (usesDepth(x) && usesDepth(y) && x.depthAddress != y.depthAddress) return false;
    }
    const WorkloadDrawData& da = a.workload->drawData_;
    const WorkloadDrawData& db = b.workload->drawData_;
    const std::uint32_t ta = a.projection->transformIndex, tb = b.projection->transformIndex;
    // The tolerance applies to each matrix's whole sum of differences, not to each element. A NaN
    // sum fails the comparison, so such a camera does not join.
    return Transform::absDifferenceSum(da.viewTransforms[ta], db.viewTransforms[tb]) <= 1e-6f &&
           Transform::absDifferenceSum(da.projTransforms[ta], db.projTransforms[tb]) <= 1e-6f;
}

// An index outside the arrays counts as not finite, so callers need no bounds check of their own.
bool WorkloadMatcher::cameraIsFinite(const Workload& workload, std::uint32_t transformIndex) {
    const WorkloadDrawData& d = workload.drawData_;
    if (transformIndex >= d.viewTransforms.size() || transformIndex >= d.projTransforms.size()) return false;
    return allFinite(d.viewTransforms[transformIndex]) && allFinite(d.projTransforms[transformIndex]);
}

// Appends one key per draw call and does not clear the list, so the caller can gather a whole
// group in it. The hashed key holds render state, triangle count and group identifiers, while
// position, index and flags stay outside the hash. Equal draw calls thus get equal keys in
// different cycles even if their order changed.
void WorkloadMatcher::buildDrawCallKeys(const Workload& workload, const Projection& projection,
                                        std::uint32_t position, std::vector<DrawCallKey>& out) {
    const WorkloadDrawData& d = workload.drawData_;
    const auto calls = drawCallsOf(projection);
    for (std::uint32_t i = 0; i < calls.size(); ++i) {
        const DrawCall& dc = calls[i];
        std::uint32_t hash = 0;
        bool automatic = false, tiles = false, identity = false;
        for (std::uint32_t t = dc.minVertexTag; t <= dc.maxVertexTag; ++t) {
            const TransformGroup* g = worldGroup(d, t);
            if (g == nullptr) continue;
            // The mixing depends on order. Identifiers 1 then 2 give 2 ^ (1 * 33) = 35, while 2
            // then 1 give 1 ^ (2 * 33) = 67. Transforms without a group are left out of the hash.
            hash = g->id ^ (hash * 33u);
            automatic = automatic || automaticallyMatched(*g);
            tiles = tiles || g->fields.tileMode != 0;
            identity = identity || g->fields.tileMode == 2;
        }
        DrawCallKey k;
        k.packedRef = (position & DrawCallKey::PositionMask) | ((i & DrawCallKey::DrawCallMask) << DrawCallKey::DrawCallShift) |
                      (automatic ? DrawCallKey::AutomaticBit : 0u) | (tiles ? DrawCallKey::TilesBit : 0u);
        k.flags = identity ? DrawCallKey::TextureIdentityFlag : 0u;
        const std::uint32_t block[7] = {static_cast<std::uint32_t>(dc.combine),
                                        static_cast<std::uint32_t>(dc.combine >> 32),
                                        static_cast<std::uint32_t>(dc.otherMode),
                                        static_cast<std::uint32_t>(dc.otherMode >> 32),
                                        dc.geometryMode,
                                        dc.triangleCount,
                                        hash};
        // The hash reads raw bytes, so the block must have exactly this size with no padding
        // inside.
        static_assert(sizeof(block) == 28);
        k.key = XXH3_64bits(block, sizeof(block));
        out.push_back(k);
    }
}

// Measures how far a transform is from a previous one; lower is closer. The four parts are
// distances moved in world space, turned, moved through the camera, and scaled. The early return
// leaves valid unset, which callers take as no match at all.
TransformMatchScore WorkloadMatcher::scoreTransformPair(const Matrix& currentWorld, const Matrix& currentViewProj,
                                                        const Matrix& previousWorld, const Matrix& previousViewProj,
                                                        const WorldTransformInterpolation* previousRecord) {
    TransformMatchScore s;
    // A negative product means that one of the two is mirrored and the other is not. No smooth
    // motion leads from one to the other, so the pair is refused outright.
    if (det3(currentWorld) * det3(previousWorld) < 0.0f) return s;

    float moved[3];
    for (int k = 0; k < 3; ++k) {
        const float delta = previousRecord != nullptr ? previousRecord->state.lastTranslationDelta[k] : 0.0f;
        // The previous position is first carried forward by its last movement. With previous x 10,
        // last delta 2 and current x 12 the difference is 0, so an object at steady speed scores
        // as well as one at rest. Without a record the delta is 0.
        moved[k] = currentWorld.m[3][k] - (previousWorld.m[3][k] + delta);
    }
    s.translation = length3(moved);

    s.rotation = 0.0f;
    s.scale = 0.0f;
    for (int r = 0; r < 3; ++r) {
        const float* a = currentWorld.m[r].data();
        const float* b = previousWorld.m[r].data();
        const float la = length3(a), lb = length3(b);
        // A zero row has no direction: it counts as perpendicular.
        const float dot = la > 0.0f && lb > 0.0f ? (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb) : 0.0f;
        // Each row adds 0 for the same direction, 1 for perpendicular and 2 for opposite, so the
        // sum runs from 0 to 6, apart from rounding.
        s.rotation += 1.0f - dot;
        // The logarithm treats growing and shrinking alike: a row twice as long and one half as
        // long both add about 0.69. Zero rows are skipped since their ratio has no usable
        // logarithm.
        if (la > 0.0f && lb > 0.0f) s.scale += std::abs(std::log(la / lb));
    }

    const auto c = throughCamera(currentWorld, currentViewProj);
    const auto p = throughCamera(previousWorld, previousViewProj);
    const float d[3] = {c[0] - p[0], c[1] - p[1], c[2] - p[2]};
    s.screen = length3(d);
    s.valid = 1;
    return s;
}

// Radix sort from the lowest byte up, followed by removal of repeats. Pairs hold the current index
// in the high half and the previous one in the low half, so the result is ordered by current
// index, then previous.
void WorkloadMatcher::sortUniquePairs(std::vector<std::uint64_t>& pairs) {
    std::uint64_t present = 0;
    for (const std::uint64_t v : pairs) present |= v;
    std::vector<std::uint64_t>& buffer = scratch.radixBuffer;
    buffer.resize(pairs.size());
    for (int digit = 0; digit < 8; ++digit) {
        const int shift = digit * 8;
        // A byte that is zero in every value cannot change the order. For pairs such as (5, 3),
        // with all indices below 256, only bytes 0 and 4 need a pass.
        if (((present >> shift) & 0xFF) == 0) continue;
        // Counts are stored one place up, so after the running sum counts[d] is the number of
        // values with a smaller digit, which is where the first value with digit d goes.
        std::size_t counts[257] = {};
        for (const std::uint64_t v : pairs) ++counts[((v >> shift) & 0xFF) + 1];
        for (int i = 0; i < 256; ++i) counts[i + 1] += counts[i];
        // Values are placed in their present order, which keeps each pass stable. Without that,
        // the order from lower bytes would be lost.
        for (const std::uint64_t v : pairs) buffer[counts[(v >> shift) & 0xFF]++] = v;
        pairs.swap(buffer);
    }
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

// The state is usable only after uploadMatches has paired this slot in the current cycle and sized
// its records.
WorkloadMatchState* WorkloadMatcher::filledState(std::uint32_t slot) {
    return slot < states.size() && states[slot].valid == 1 ? &states[slot] : nullptr;
}

// Null is a normal result, as when the earlier matcher was never filled or had no partner for that
// slot. Scoring then goes without the last movement.
const WorkloadMatchState* WorkloadMatcher::previousState(const WorkloadMatcher& previous, std::uint32_t slot) const {
    if (previous.filled != 1 || slot >= previous.states.size()) return nullptr;
    const WorkloadMatchState& s = previous.states[slot];
    return s.valid == 1 ? &s : nullptr;
}

MatchUploadResult WorkloadMatcher::uploadMatches(RenderWorker* worker, WorkloadRing workloads,
                                                 const WorkloadMatcher& previous, BufferUploader* uploader) {
    MatchUploadResult r;
    uploadMatches(worker, workloads, previous, uploader, r.velocitiesUploaded, r.tilesChanged, r.lookAtsChanged);
    return r;
}

// Works in two stages. The first pairs workloads by position, sizes their states and matches
// transforms by identifier; the second matches the projection groups and fills in what is left.
// The first must finish for all slots, because the second writes only to states marked valid. The
// tile and look-at flags are cleared here and passed on through the context.
void WorkloadMatcher::uploadMatches(RenderWorker* worker, WorkloadRing workloads, const WorkloadMatcher& previous,
                                    BufferUploader* uploader, std::uint8_t& velocitiesUploaded,
                                    std::uint8_t& tilesChanged, std::uint8_t& lookAtsChanged) {
    tilesChanged = 0;
    lookAtsChanged = 0;
    filled = 1;
    // Entries are added only where a velocity flag was raised, so an empty map later means that
    // there is nothing to upload.
    changes.clear();
    if (states.size() != StateCount) states.resize(StateCount);

    // Workloads are paired by their place in the two lists, not by slot number. If one list is
    // longer, its tail stays unpaired and those states remain invalid.
    const std::size_t pairCount = std::min(workloadSlots.size(), previous.workloadSlots.size());
    for (std::size_t u = 0; u < pairCount; ++u) {
        const std::uint32_t c = workloadSlots[u], p = previous.workloadSlots[u];
        Workload* cur = workloadAt(workloads, c);
        Workload* prev = workloadAt(workloads, p);
        if (cur == nullptr || prev == nullptr || c >= states.size()) continue;
        const WorkloadDrawData& cd = cur->drawData_;
        const WorkloadDrawData& pd = prev->drawData_;

        WorkloadMatchState& st = states[c];
        st.previousSlot = p;
        st.valid = 1;
        // Records follow the sizes of the current workload, while the used marks below follow
        // those of the previous one. That lets each current item find one partner and each
        // previous item be taken once.
        st.cameraRecords.resize(cd.viewProjTransforms.size());
        st.worldRecords.resize(cd.worldTransforms.size());
        st.tileRecords.resize(cd.tileUploadRecords.size());
        st.lookAtRecords.resize(cd.lookAts.size());
        st.usedPreviousWorld.reset(pd.worldTransforms.size());
        st.usedPreviousTiles.reset(pd.tileUploadRecords.size());
        st.usedPreviousLookAts.reset(pd.lookAts.size());

        collectGroupIds(cd, scratch.currentIds, scratch.neverInterpolated);
        collectGroupIds(pd, scratch.previousIds, scratch.previousNever);

        MatchPair pair{*cur, *prev, st, previousState(previous, p)};
        VelocityFlags flags;
        auto a = scratch.currentIds.begin();
        auto b = scratch.previousIds.begin();
        // Walks both maps in step and advances the side with the smaller identifier. With current
        // 3, 7, 9 and previous 3, 8, 9, it matches 3 and 9 and passes over 7 and 8.
        while (a != scratch.currentIds.end() && b != scratch.previousIds.end()) {
            if (a->first < b->first) {
                ++a;
            } else if (b->first < a->first) {
                ++b;
            } else {
                matchWorldTransform(pair, a->second, b->second, flags);
                ++a;
                ++b;
            }
        }
        if (flags.positionsChanged != 0 || flags.texcoordsChanged != 0) {
            Changes& entry = changes[c];
            entry.positionsChanged |= flags.positionsChanged;
            entry.texcoordsChanged |= flags.texcoordsChanged;
        }
        // These transforms get an empty record. Later steps leave them alone too, since
        // matchGroupContents does not pair this identifier.
        for (const std::uint32_t t : scratch.neverInterpolated) {
            if (t < st.worldRecords.size()) st.worldRecords[t] = WorldTransformInterpolation{};
        }
    }

    Context context{workloads, previous, tilesChanged, lookAtsChanged};
    matchProjectionGroups(context, typeOneGroups, previous.typeOneGroups);
    matchProjectionGroups(context, typeTwoGroups, previous.typeTwoGroups);

    // Stays 0 on each early return below and becomes 1 only once the uploads have been submitted.
    velocitiesUploaded = 0;
    if (changes.empty()) return;
    std::vector<BufferUploader::Upload>& uploads = scratch.uploads;
    uploads.clear();
    // The range and stride are in floats, not bytes. The upload keeps a bare pointer to the
    // values, so the vector must not be resized before submit has read it.
    const auto add = [&](std::vector<float>& values, BufferPair& destination) {
        BufferUploader::Upload up;
        up.bytes = values.data();
        up.begin = 0;
        up.end = values.size();
        up.stride = sizeof(float);
        up.bufferFlags = varne::RenderBufferFlag::FORMATTED;
        up.formats = {varne::RenderFormat::R32_FLOAT};
        up.bufferPair = &destination;
        uploads.push_back(std::move(up));
    };
    for (const auto& [slot, change] : changes) {
        Workload* w = workloadAt(workloads, slot);
        if (w == nullptr) continue;
        WorkloadDrawData& d = w->drawData_;
        if (change.positionsChanged != 0) add(d.posDeltas, d.gpuSlots[WorkloadDrawData::PosDeltas]);
        if (change.texcoordsChanged != 0) add(d.texcoordDeltas, d.gpuSlots[WorkloadDrawData::TexcoordDeltas]);
    }
    if (uploader == nullptr || worker == nullptr || uploads.empty()) return;
    uploader->submit(worker, uploads);
    velocitiesUploaded = 1;
}

// Pairs whole groups by camera, closest first, and hands each pair to matchGroupContents. Every
// current group is compared with every previous one through their fronts, and each group is used
// at most once.
void WorkloadMatcher::matchProjectionGroups(Context& context, const std::vector<ProjectionGroup>& currentGroups,
                                            const std::vector<ProjectionGroup>& previousGroups) {
    std::vector<GroupTriple>& triples = scratch.triples;
    triples.clear();
    for (std::uint32_t i = 0; i < currentGroups.size(); ++i) {
        if (currentGroups[i].empty()) continue;
        const Resolved a = resolve(context.workloads, currentGroups[i].front());
        if (!a || !hasCamera(a)) continue;
        for (std::uint32_t j = 0; j < previousGroups.size(); ++j) {
            if (previousGroups[j].empty()) continue;
            const Resolved b = resolve(context.workloads, previousGroups[j].front());
            if (!b || !hasCamera(b)) continue;
            const WorkloadDrawData& da = a.workload->drawData_;
            const WorkloadDrawData& db = b.workload->drawData_;
            const std::uint32_t ta = a.projection->transformIndex, tb = b.projection->transformIndex;
            GroupTriple g;
            g.current = i;
            g.previous = j;
            g.score = Transform::absDifferenceSum(da.viewTransforms[ta], db.viewTransforms[tb]) +
                      Transform::absDifferenceSum(da.projTransforms[ta], db.projTransforms[tb]);
            g.currentFinite = cameraIsFinite(*a.workload, ta);
            g.previousFinite = cameraIsFinite(*b.workload, tb);
            triples.push_back(g);
        }
    }
    // A camera with finite values is not compared with one that has none. Two non-finite cameras
    // may still be paired, with the worst score.
    triples.erase(std::remove_if(triples.begin(), triples.end(),
                                 [](const GroupTriple& g) { return g.currentFinite != g.previousFinite; }),
                  triples.end());
    for (GroupTriple& g : triples) {
        // The sort needs comparable scores: a NaN would break its ordering rules. The fixed value
        // also puts these pairs behind the ones with ordinary scores.
        if (!std::isfinite(g.score)) g.score = TransformMatchScore::Unscored;
    }
    // Being stable, the sort leaves ties in the order of the lists, so the result is the same from
    // run to run.
    std::stable_sort(triples.begin(), triples.end(),
                     [](const GroupTriple& x, const GroupTriple& y) { return x.score < y.score; });

    std::vector<bool>& usedCurrent = scratch.usedCurrentGroups;
    std::vector<bool>& usedPrevious = scratch.usedPreviousGroups;
    usedCurrent.assign(currentGroups.size(), false);
    usedPrevious.assign(previousGroups.size(), false);
    // Greedy choice. With scores (1,0) 0.05, (0,0) 0.1, (1,1) 0.2 and (0,1) 0.3, the first is
    // taken, the next two are skipped because one side is in use, and (0,1) is taken last.
    // matchGroupContents runs inside this loop, so it must leave the triples and used lists alone.
    for (const GroupTriple& g : triples) {
        if (usedCurrent[g.current] || usedPrevious[g.previous]) continue;
        usedCurrent[g.current] = true;
        usedPrevious[g.previous] = true;
        matchGroupContents(context, currentGroups[g.current], previousGroups[g.previous]);
    }
}

// Matches what two paired groups contain: cameras, then transforms, tiles and look-ats found
// through equal draw-call keys. Records are written to the state of the current group's front.
// Items matched by identifier, or by an earlier group, are kept as they are.
void WorkloadMatcher::matchGroupContents(Context& context, const ProjectionGroup& G, const ProjectionGroup& H) {
    if (G.empty() || H.empty()) return;
    WorkloadMatchState* st = filledState(G.front().slot);
    // A representative whose workload was not paired has no sized records to write.
    if (st == nullptr) return;
    Workload* curW = workloadAt(context.workloads, G.front().slot);
    Workload* prevW = workloadAt(context.workloads, H.front().slot);
    if (curW == nullptr || prevW == nullptr) return;
    MatchPair pair{*curW, *prevW, *st, previousState(context.previous, H.front().slot)};
    WorkloadRing ring = context.workloads;

    // Camera records (shared by the group once one is matched) and the current keys.
    std::vector<DrawCallKey>& curKeys = scratch.currentKeys;
    std::vector<DrawCallKey>& prevKeys = scratch.previousKeys;
    curKeys.clear();
    prevKeys.clear();
    bool haveShared = false;
    std::uint32_t shared = 0;
    for (std::uint32_t u = 0; u < G.size(); ++u) {
        const Resolved r = resolve(ring, G[u]);
        if (!r) continue;
        // Keys are built before the camera index is checked, so a projection with no usable camera
        // record still brings in its draw calls.
        buildDrawCallKeys(*r.workload, *r.projection, u, curKeys);
        const std::uint32_t t = r.projection->transformIndex;
        if (t >= st->cameraRecords.size()) continue;
        // Until a record is matched, members are tried against the previous group's member at the
        // same position. After that, later members copy the matched record, so the whole group
        // moves with one camera.
        if (!haveShared) {
            if (u >= H.size()) continue;
            if (st->cameraRecords[t].matched == 0) {
                const Resolved h = resolve(ring, H[u]);
                if (h) buildCameraRecord(pair, t, h.projection->transformIndex);
            }
            if (st->cameraRecords[t].matched != 0) {
                haveShared = true;
                shared = t;
            }
        } else if (t != shared) {
            st->cameraRecords[t] = st->cameraRecords[shared];
        }
    }
    for (std::uint32_t u = 0; u < H.size(); ++u) {
        const Resolved r = resolve(ring, H[u]);
        if (r) buildDrawCallKeys(*r.workload, *r.projection, u, prevKeys);
    }
    const auto byKey = [](const DrawCallKey& x, const DrawCallKey& y) { return x.key < y.key; };
    // Both lists use the same comparison. The run search below needs equal keys side by side, and
    // equal_range needs the previous list sorted.
    std::stable_sort(curKeys.begin(), curKeys.end(), byKey);
    std::stable_sort(prevKeys.begin(), prevKeys.end(), byKey);

    std::vector<std::uint64_t>& transformPairs = scratch.transformPairs;
    std::vector<std::uint64_t>& tilePairs = scratch.tilePairs;
    std::vector<std::uint64_t>& lookAtPairs = scratch.lookAtPairs;
    transformPairs.clear();
    tilePairs.clear();
    lookAtPairs.clear();
    RunLists& cr = scratch.currentRun;
    RunLists& pr = scratch.previousRun;
    for (std::size_t a = 0; a < curKeys.size();) {
        std::size_t b = a + 1;
        while (b < curKeys.size() && curKeys[b].key == curKeys[a].key) ++b;
        const auto range = std::equal_range(prevKeys.begin(), prevKeys.end(), curKeys[a], byKey);
        const std::span<const DrawCallKey> currentRun(curKeys.data() + a, b - a);
        // The index moves on before the test below, so a run without a partner is skipped and the
        // loop still advances.
        a = b;
        if (range.first == range.second) continue;
        collectKeyRun(ring, G, currentRun, cr);
        collectKeyRun(ring, H, std::span<const DrawCallKey>(&*range.first, std::size_t(range.second - range.first)),
                      pr);

        for (const TransformRange& x : cr.transforms) {
            const Workload* xw = workloadAt(ring, x.slot);
            for (const TransformRange& y : pr.transforms) {
                const Workload* yw = workloadAt(ring, y.slot);
                // Ranges pair element by element, so their lengths must agree. Ranges 10 to 12 and
                // 40 to 42 give (10, 40), (11, 41) and (12, 42).
                if (xw == nullptr || yw == nullptr || x.last - x.first != y.last - y.first) continue;
                for (std::uint32_t k = 0; k <= x.last - x.first; ++k) {
                    const TransformGroup* gx = worldGroup(xw->drawData_, x.first + k);
                    const TransformGroup* gy = worldGroup(yw->drawData_, y.first + k);
                    if (gx == nullptr || gy == nullptr || gx->id != gy->id) continue;
                    // The range may hold transforms of other kinds, because one automatic
                    // transform was enough to include it. Those with NeverInterpolateId or another
                    // ordering mode are sorted out here.
                    if (gx->id == NoGroupId || (gx->id != NeverInterpolateId && gx->fields.orderingMode == 1))
                        transformPairs.push_back((std::uint64_t(x.first + k) << 32) | (y.first + k));
                }
            }
        }
        for (const TileRange& x : cr.tiles) {
            for (const TileRange& y : pr.tiles) {
                if (x.count != y.count) continue;
                for (std::uint32_t k = 0; k < x.count; ++k) {
                    // Textures are compared only if both draw calls ask for it; otherwise tiles
                    // pair by position alone. A tile whose identity cannot be read is dropped when
                    // the check applies.
                    if (x.textureIdentity && y.textureIdentity) {
                        std::uint64_t ix = 0, iy = 0;
                        if (!textureIdentity(ring, x.slot, x.first + k, ix) ||
                            !textureIdentity(ring, y.slot, y.first + k, iy) || ix != iy)
                            continue;
                    }
                    tilePairs.push_back((std::uint64_t(x.first + k) << 32) | (y.first + k));
                }
            }
        }
        for (const std::uint32_t x : cr.lookAts) {
            for (const std::uint32_t y : pr.lookAts) lookAtPairs.push_back((std::uint64_t(x) << 32) | y);
        }
    }
    // The same pair can turn up under several keys, so repeats go before the costly scoring. The
    // sorted order also settles ties below, and the order in which tiles and look-ats are tried.
    sortUniquePairs(transformPairs);
    sortUniquePairs(tilePairs);
    sortUniquePairs(lookAtPairs);

    // Transforms, scored against the representatives' cameras and paired best first.
    const Resolved currentRep = resolve(ring, G.front());
    const Resolved previousRep = resolve(ring, H.front());
    if (currentRep && previousRep && hasCamera(currentRep) && hasCamera(previousRep)) {
        const WorkloadDrawData& cd = curW->drawData_;
        const WorkloadDrawData& pd = prevW->drawData_;
        const Matrix& cvp = cd.viewProjTransforms[currentRep.projection->transformIndex];
        const Matrix& pvp = pd.viewProjTransforms[previousRep.projection->transformIndex];
        std::vector<ScoredPair>& scored = scratch.scored;
        scored.clear();
        for (const std::uint64_t v : transformPairs) {
            const auto t = static_cast<std::uint32_t>(v >> 32), tp = static_cast<std::uint32_t>(v);
            // Indices come from every workload of the group; only those inside the
            // representatives' workloads are scored.
            if (t >= cd.worldTransforms.size() || tp >= pd.worldTransforms.size()) continue;
            const WorldTransformInterpolation* record = nullptr;
            // The previous cycle's record for this transform supplies its last movement. A missing
            // state or a short record list leaves the pointer null, which scoring accepts.
            if (pair.previousState != nullptr && tp < pair.previousState->worldRecords.size())
                record = &pair.previousState->worldRecords[tp];
            const TransformMatchScore s = scoreTransformPair(cd.worldTransforms[t], cvp, pd.worldTransforms[tp], pvp, record);
            if (s.valid != 0) scored.push_back({t, tp, s.total()});
        }
        std::stable_sort(scored.begin(), scored.end(),
                         [](const ScoredPair& x, const ScoredPair& y) { return x.total < y.total; });
        VelocityFlags flags;
        // The closest pair goes first. Both sides are tested again each time, because an earlier
        // pair in this loop or the identifier pass may already have taken one of them.
        for (const ScoredPair& s : scored) {
            if (s.current >= st->worldRecords.size() || st->worldRecords[s.current].matched != 0 ||
                st->usedPreviousWorld.test(s.previous))
                continue;
            matchWorldTransform(pair, s.current, s.previous, flags);
        }
        if (flags.positionsChanged != 0 || flags.texcoordsChanged != 0) {
            Changes& entry = changes[G.front().slot];
            entry.positionsChanged |= flags.positionsChanged;
            entry.texcoordsChanged |= flags.texcoordsChanged;
        }
    }

    // Tiles have no score: pairs go in ascending order and the first free one wins. With (4,9),
    // (4,10), (5,9) and (5,10), once 4 has taken 9, the next two are skipped and 5 takes 10.
    // Look-ats below follow the same rule.
    for (const std::uint64_t v : tilePairs) {
        const auto i = static_cast<std::uint32_t>(v >> 32), ip = static_cast<std::uint32_t>(v);
        if (i >= st->tileRecords.size() || st->tileRecords[i].matched != 0 || st->usedPreviousTiles.test(ip)) continue;
        interpolateTile(pair, i, ip, context.tilesChanged);
    }
    for (const std::uint64_t v : lookAtPairs) {
        const auto i = static_cast<std::uint32_t>(v >> 32), ip = static_cast<std::uint32_t>(v);
        if (i >= st->lookAtRecords.size() || st->lookAtRecords[i].matched != 0 || st->usedPreviousLookAts.test(ip))
            continue;
        interpolateLookAt(pair, i, ip, context.lookAtsChanged);
    }
}

// Returns the first nonzero pending value as it is, not just 1, and stops there. Slots without a
// workload are passed over, and 0 means that none was pending when it was read. Each value is a
// single atomic read, so the answer can be out of date at once.
std::uint8_t WorkloadMatcher::anyWorkloadPending(WorkloadRing workloads) const {
    for (const std::uint32_t slot : workloadSlots) {
        const Workload* w = workloadAt(workloads, slot);
        if (w == nullptr) continue;
        const std::uint8_t v = w->pending.load();
        if (v != 0) return v;
    }
    return 0;
}

}  // namespace QX64
