// The interpolation builders: camera, world-transform, tile and look-at records of a matched
// pair, per-vertex velocities, and the world-transform compute pass.

#include "qx64/gpu/interpolation_builders.hpp"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "qx64/gpu/render_worker.hpp"
#include "qx64/interpreter/workload.hpp"

namespace QX64 {

// The tile array holds the tiles as the shaders sample them: fmt, siz, stride, address,
// palette, the S and T mask sizes (0 without a mask), the two shift factors, the rectangle in
// quarter texels, the S and T clamp and mirror bits and the sampler. The matcher's view: the
// format, size and palette packed into the first identity word, the stride and TMEM address
// as the other two; the mask sizes as wrap sizes; the shift factors as the two parameters;
// the clamp bit as the no-wrap flag.
namespace {
struct SampledTile {
    std::uint32_t fmt, siz, stride, address, palette, masks, maskt;
    float shifts, shiftt, rect[4];
    std::uint32_t cms, cmt, sampler;
};
// The struct is copied to and from 64-byte records as raw memory, so its size and field order must
// stay as they are: sixteen four-byte fields without padding.
static_assert(sizeof(SampledTile) == 64);
constexpr std::uint32_t ClampBit = 2;
}  // namespace

// Unpacks a raw tile record into the form that interpolateTile compares. The mirror bits and the
// sampler are not taken over, so tiles that differ only there still count as equal.
InterpolationTile InterpolationTile::read(const RawRecord<64>& record) {
    SampledTile s;
    std::memcpy(&s, record.bytes.data(), sizeof(s));
    InterpolationTile t;
    // Format fills bits 0 to 3, size bits 4 to 7 and the palette the bits above. Format 2, size 1
    // and palette 3 give 2 + 16 + 768 = 786.
    t.identity[0] = (s.fmt & 15u) | ((s.siz & 15u) << 4) | (s.palette << 8);
    t.identity[1] = s.stride;
    t.identity[2] = s.address;
    t.wrapS = static_cast<std::int32_t>(s.masks);
    t.wrapT = static_cast<std::int32_t>(s.maskt);
    t.parameters[0] = s.shifts;
    t.parameters[1] = s.shiftt;
    std::copy(std::begin(s.rect), std::end(s.rect), t.rect);
    t.noWrapS = (s.cms & ClampBit) != 0 ? 1 : 0;
    t.noWrapT = (s.cmt & ClampBit) != 0 ? 1 : 0;
    return t;
}

// Reverses read() for the fields the matcher keeps. Mirror bits and sampler come out as zero, so a
// record that went through both is not identical to its source if it had those set.
RawRecord<64> InterpolationTile::toRecord() const {
    SampledTile s{};
    s.fmt = identity[0] & 15u;
    s.siz = (identity[0] >> 4) & 15u;
    s.palette = identity[0] >> 8;
    s.stride = identity[1];
    s.address = identity[2];
    s.masks = static_cast<std::uint32_t>(wrapS);
    s.maskt = static_cast<std::uint32_t>(wrapT);
    s.shifts = parameters[0];
    s.shiftt = parameters[1];
    std::copy(std::begin(rect), std::end(rect), s.rect);
    s.cms = noWrapS != 0 ? ClampBit : 0;
    s.cmt = noWrapT != 0 ? ClampBit : 0;
    RawRecord<64> r;
    std::memcpy(r.bytes.data(), &s, sizeof(s));
    return r;
}

std::uint64_t tileTextureIdentity(const RawRecord<80>& record) {
    std::uint64_t v = 0;
    // Copied bytewise, since the record is a plain byte array and gives no promise of alignment
    // for a 64-bit read.
    std::memcpy(&v, record.bytes.data() + TileTextureIdentityOffset, sizeof(v));
    return v;
}

// Makes room for count bits and clears them, 32 to a word rounded up, so 33 bits take two words.
void UsedBits::reset(std::size_t count) {
    count_ = count;
    words_.assign((count + 31) / 32, 0u);
}

TransformInterpolation freshInterpolationState() { return TransformInterpolation{}; }

namespace {

// Looks up the group of transform t by way of its index list. Null means that t has no index or
// that the index lies beyond the group list; callers treat this as no match.
const TransformGroup* groupOf(const WorkloadDrawData& d, const std::vector<std::uint32_t>& groupIndices,
                              std::uint32_t t) {
    if (t >= groupIndices.size()) return nullptr;
    const std::uint32_t g = groupIndices[t];
    return g < d.transformGroups.size() ? &d.transformGroups[g] : nullptr;
}

// The vertices [begin, end) of world transform t, or nothing when the draw data does not hold
// them whole.
struct VertexRange {
    std::uint32_t begin = 0, end = 0;
    bool valid = false;
    // Meaningful only for a valid range: with end below begin the unsigned difference would wrap.
    std::uint32_t size() const { return end - begin; }
};

// A transform's vertices run up to the first vertex of the next one, and the last transform's run
// to the vertex count. With first vertices 0, 4, 10 and 15 vertices, transform 1 has 4 to 10 and
// transform 2 has 10 to 15. Starts out of order give an invalid range.
VertexRange vertexRange(const WorkloadDrawData& d, std::uint32_t t) {
    VertexRange r;
    const std::uint32_t vertexCount = d.vertexCount();
    if (t >= d.worldFirstVertices.size() || t >= d.worldTransforms.size()) return r;
    r.begin = d.worldFirstVertices[t];
    r.end = t + 1 < d.worldTransforms.size() && t + 1 < d.worldFirstVertices.size() ? d.worldFirstVertices[t + 1]
                                                                                    : vertexCount;
    r.valid = r.begin <= r.end && r.end <= vertexCount;
    return r;
}

// Must be true before hashRange or the velocity loops touch a stream, as those index it without
// checks. Components is 3 for positions and 2 for texture coordinates.
bool holds(const std::vector<float>& v, const VertexRange& r, std::size_t components) {
    return r.valid && v.size() >= std::size_t(r.end) * components;
}

// Hashes the bit patterns, so 0.0 and -0.0 count as different. Equal hashes are taken to mean
// equal data.
std::uint64_t hashRange(const std::vector<float>& v, const VertexRange& r, std::size_t components) {
    return XXH3_64bits(v.data() + std::size_t(r.begin) * components, std::size_t(r.size()) * components * sizeof(float));
}

// lroundf for any float: non-finite values give 0, huge ones saturate.
long long roundToInteger(float x) {
    if (!std::isfinite(x)) return 0;
    // Below the largest long long, about 9.2e18, so the rounded value can be represented.
    constexpr float limit = 4.0e18f;
    return std::llround(std::clamp(x, -limit, limit));
}

// Brings x into 0 to period - 1, also for negative x: -3 with period 8 gives 5. A period of 0
// means no wrapping and also avoids a division by zero.
long long reduce(long long x, long long period) {
    if (period == 0) return x;
    const long long r = x % period;
    return r < 0 ? r + period : r;
}

float squaredDistance(const float* a, const float* b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Whether a mesh without identifier moved rigidly enough for velocities: the largest movement
// lies within its own extent and its vertex order was kept.
bool rigidMotion(const std::vector<float>& cur, const std::vector<float>& prev, const VertexRange& c,
                 const VertexRange& p) {
    const std::uint32_t n = c.size();
    float largestMove = 0.0f;
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = cur[std::size_t(c.begin) * 3 + k];
    for (std::uint32_t v = 0; v < n; ++v) {
        const float* a = &cur[(std::size_t(c.begin) + v) * 3];
        const float* b = &prev[(std::size_t(p.begin) + v) * 3];
        for (int k = 0; k < 3; ++k) {
            largestMove = std::max(largestMove, std::abs(a[k] - b[k]));
            lo[k] = std::min(lo[k], a[k]);
            hi[k] = std::max(hi[k], a[k]);
        }
    }
    const float extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    // Movement and extent are each measured along single axes. A mesh 10 units wide passes with a
    // largest move of 3 and fails with 12; one that did not move fails as well, as it needs no
    // velocities.
    if (!(largestMove > 0.0f) || extent < largestMove) return false;

    if (p.size() != 0) {
        // Each sample is searched against the whole previous mesh, so large meshes are thinned
        // out: 640 vertices give step 10 and 64 samples. Below 128 vertices each one is sampled.
        const std::uint32_t step = std::max<std::uint32_t>(1, n / 64);
        std::uint32_t samples = 0, closerElsewhere = 0;
        for (std::uint32_t v = 0; v < n; v += step) {
            ++samples;
            const float* a = &cur[(std::size_t(c.begin) + v) * 3];
            const float d = squaredDistance(a, &prev[(std::size_t(p.begin) + v) * 3]);
            for (std::uint32_t u = 0; u < p.size(); ++u) {
                // The factor is a quarter squared, since these are squared distances: another
                // previous vertex must be over four times closer than the vertex with the same
                // index to suggest a changed order.
                if (squaredDistance(a, &prev[(std::size_t(p.begin) + u) * 3]) < d * 0.0625f) {
                    ++closerElsewhere;
                    break;
                }
            }
        }
        // Rejects from three such samples on, provided they make up at least a twentieth. Of 64
        // samples, 3 are tolerated (64 is above 60) and 4 are not (64 is below 80).
        if (closerElsewhere > 2 && samples <= 20 * closerElsewhere) return false;
    }
    return true;
}

// Pairs vertices by their place within each range and stores current minus previous. The caller
// must have checked that the ranges are equally long and held.
void writePositionVelocities(WorkloadDrawData& cur, const WorkloadDrawData& prev, const VertexRange& c,
                             const VertexRange& p) {
    for (std::uint32_t v = 0; v < c.size(); ++v) {
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = (std::size_t(c.begin) + v) * 3 + k;
            cur.posDeltas[i] = cur.positions[i] - prev.positions[(std::size_t(p.begin) + v) * 3 + k];
        }
    }
}

}  // namespace

// Fills the record of current camera t from previous camera tPrevious. Returns false without
// touching the record if an index is out of range or t has no group, and resets its state if the
// group forbids interpolation or its id does not match.
bool buildCameraRecord(MatchPair& pair, std::uint32_t t, std::uint32_t tPrevious) {
    WorkloadDrawData& cur = pair.current.drawData_;
    const WorkloadDrawData& prev = pair.previous.drawData_;
    if (t >= pair.state.cameraRecords.size() || t >= cur.viewTransforms.size() || tPrevious >= prev.viewTransforms.size())
        return false;
    const TransformGroup* g = groupOf(cur, cur.projGroupIndices, t);
    if (g == nullptr) return false;
    CameraInterpolation& r = pair.state.cameraRecords[t];

    // These modes apply to a camera without an identifier, which is accepted as matched on the
    // caller's pairing alone.
    std::uint8_t store = 0, pos = 1, rot = 1, sca = 1, skew = 1;
    if (g->id == NeverInterpolateId) {
        r.matched = 0;
        r.state = freshInterpolationState();
        return false;
    }
    if (g->id != NoGroupId) {
        const TransformGroup* gp = groupOf(prev, prev.projGroupIndices, tPrevious);
        // A camera with an identifier matches only a previous camera carrying the same one;
        // otherwise its history is dropped, so that the next frame starts afresh.
        r.matched = gp != nullptr && gp->id == g->id ? 1 : 0;
        if (r.matched == 0) {
            r.state = freshInterpolationState();
            return false;
        }
        store = g->fields.decompose;
        pos = g->fields.positionMode;
        rot = g->fields.rotationMode;
        sca = g->fields.scaleMode;
        skew = g->fields.skewMode;
    } else {
        r.matched = 1;
    }
    // The history of the matched camera is loaded first, because the decide calls below work on
    // that state. Without a previous record, the state already in place is used.
    if (pair.previousState != nullptr && tPrevious < pair.previousState->cameraRecords.size())
        r.state = pair.previousState->cameraRecords[tPrevious].state;
    const Matrix& before = prev.viewTransforms[tPrevious];
    const Matrix& now = cur.viewTransforms[t];
    r.state.decideTranslation(before, now, pos);
    r.state.decideRotation(before, now, rot, sca, skew);
    r.state.pushDecomposition(now, store != 0);
    r.previousIndex = tPrevious;
    return true;
}

// Accepts the caller's pairing without comparing group ids, decides how the transform is
// interpolated, then looks for per-vertex velocities. Problems with the vertex data do not undo
// the match: the result is still true, just without velocities. The flags are only raised here, so
// the caller must clear them beforehand.
bool matchWorldTransform(MatchPair& pair, std::uint32_t t, std::uint32_t tPrevious, VelocityFlags& flags) {
    WorkloadDrawData& cur = pair.current.drawData_;
    const WorkloadDrawData& prev = pair.previous.drawData_;
    if (t >= pair.state.worldRecords.size() || t >= cur.worldTransforms.size() ||
        tPrevious >= prev.worldTransforms.size())
        return false;
    const TransformGroup* gp = groupOf(cur, cur.worldGroupIndices, t);
    if (gp == nullptr) return false;
    const TransformGroup& g = *gp;
    const TransformGroupFields& m = g.fields;
    WorldTransformInterpolation& r = pair.state.worldRecords[t];

    if (pair.previousState != nullptr && tPrevious < pair.previousState->worldRecords.size())
        r.state = pair.previousState->worldRecords[tPrevious].state;
    const Matrix& before = prev.worldTransforms[tPrevious];
    const Matrix& now = cur.worldTransforms[t];
    r.state.decideTranslation(before, now, m.positionMode);
    r.state.decideRotation(before, now, m.rotationMode, m.scaleMode, m.skewMode);
    r.state.decidePerspective(m.perspectiveMode);
    r.state.pushDecomposition(now, m.decompose != 0);
    r.previousIndex = tPrevious;
    r.matched = 1;
    // Marks the previous transform as having a partner, on top of the index stored in the record.
    pair.state.usedPreviousWorld.set(tPrevious);

    const VertexRange c = vertexRange(cur, t);
    const VertexRange p = vertexRange(prev, tPrevious);
    // Ranges the streams do not hold whole count as mismatched: no velocities.
    const bool positionsHeld = holds(cur.positions, c, 3) && holds(cur.posDeltas, c, 3) && holds(prev.positions, p, 3);
    const bool texcoordsHeld =
        holds(cur.texcoords, c, 2) && holds(cur.texcoordDeltas, c, 2) && holds(prev.texcoords, p, 2);
    const bool sameLength = c.valid && p.valid && c.size() == p.size();
    const std::uint32_t n = c.size();

    bool positionsUnchanged = true;
    // The hashes are computed only when a later step reads the result. If the positions cannot be
    // compared the flag stays true, so texture mode 2 is then not held back.
    if (sameLength && positionsHeld && (m.vertexMode != 0 || m.texcoordMode == 2))
        positionsUnchanged = hashRange(cur.positions, c, 3) == hashRange(prev.positions, p, 3);

    if (m.vertexMode != 0 && sameLength && positionsHeld && !positionsUnchanged) {
        writePositionVelocities(cur, prev, c, p);
        flags.positionsChanged = 1;
    }

    if (m.texcoordMode != 0 && sameLength && texcoordsHeld) {
        // Mode 2 gives texture velocities only to a mesh whose positions stood still; other
        // nonzero modes do not look at the positions.
        const bool skip = m.texcoordMode == 2 && !positionsUnchanged;
        if (!skip && n > 0 && hashRange(cur.texcoords, c, 2) != hashRange(prev.texcoords, p, 2)) {
            for (std::uint32_t v = 0; v < n; ++v) {
                for (int k = 0; k < 2; ++k) {
                    const std::size_t i = (std::size_t(c.begin) + v) * 2 + k;
                    float d = cur.texcoords[i] - prev.texcoords[(std::size_t(p.begin) + v) * 2 + k];
                    const float wrap = cur.texcoordWrapSize[k];
                    // A movement of more than half the period went the short way round it.
                    if (wrap > 0.0f && std::abs(d) > 0.5f * wrap)
                        d -= static_cast<float>(roundToInteger(d / wrap)) * wrap;
                    cur.texcoordDeltas[i] = d;
                }
            }
        }
        flags.texcoordsChanged = 1;
    }

    // A mesh without identifier or vertex mode gets velocities only when its motion looks rigid,
    // since nothing else vouches that its vertices correspond. The test for n comes before
    // rigidMotion, which needs at least one vertex.
    if (g.id == NoGroupId && m.vertexMode == 0 && sameLength && positionsHeld && n > 0 &&
        rigidMotion(cur.positions, prev.positions, c, p)) {
        writePositionVelocities(cur, prev, c, p);
        flags.positionsChanged = 1;
    }
    return true;
}

// Compares the new and old movement of two opposite corners, a with b and c with d. At least one
// pair must agree, and the other must agree too or be zero in both frames.
bool consistentScroll(float a, float b, float c, float d) {
    const auto agree = [](float x, float y) {
        if (x == 0.0f || y == 0.0f || std::signbit(x) != std::signbit(y)) return false;
        const float ratio = x / y;
        // The limits are reciprocals, so the order of the two values does not matter. Movements of
        // 4 and 2 agree at ratio 2; 6 and 2 do not at ratio 3.
        return ratio >= 0.4f && ratio <= 2.5f;
    };
    const bool first = agree(a, b), second = agree(c, d);
    if (!first && !second) return false;
    return (second || (c == 0.0f && d == 0.0f)) && (first || (a == 0.0f && b == 0.0f));
}

namespace {

// The outcome for one corner: moving allows smoothing, still marks a corner without any movement,
// and the two positions are the ends to interpolate between.
struct CornerSmoothing {
    bool moving = false, still = false;
    float previousEstimate = 0.0f, smoothed = 0.0f;
};

// Follows one corner's movement over many frames and turns uneven steps into steady ones. The
// running values live in the tile record, which interpolateTile copies from the matched tile of
// the previous frame, so each corner must pass through here once a frame.
CornerSmoothing smoothCorner(TileInterpolation& r, int k, float corner, float d, long long period) {
    float w = d;
    // Takes the short way round the period. With period 128, a movement of 126 becomes -2 and one
    // of -126 becomes 2.
    if (period > 0 && std::abs(d) >= static_cast<float>(period / 2)) {
        long long x = reduce(roundToInteger(d), period);
        if (x > period / 2) x -= period;
        w = static_cast<float>(x);
    }
    const bool flip = w != 0.0f && r.accumulated[k] != 0.0f && std::signbit(w) != std::signbit(r.accumulated[k]);
    // Movement is in quarter texels, so 4 is one texel. A larger jump clears the history and is
    // not recorded; a change of direction clears it as well, but its own step then begins the new
    // history.
    if (std::abs(w) > 4.0f || flip) {
        r.accumulated[k] = r.peak[k] = r.offset[k] = 0.0f;
        r.count[k] = r.history[k] = 0;
    }
    if (std::abs(w) <= 4.0f) {
        r.accumulated[k] += w;
        r.peak[k] = std::max(r.peak[k], std::abs(w));
        // A shift register with the newest frame in the lowest bit, set if the corner moved. The
        // cast to 16 bits lets the oldest frame fall out.
        r.history[k] = static_cast<std::uint16_t>(r.history[k] * 2 + (w != 0.0f ? 1 : 0));
        r.count[k] = static_cast<std::uint16_t>(r.count[k] + 1);
        // Halving the sum along with the count keeps the average, as 32 samples adding up to 16
        // become 16 adding up to 8. It also gives newer steps more weight and keeps the count
        // bounded.
        if (r.count[k] >= 32) {
            r.count[k] = static_cast<std::uint16_t>(r.count[k] / 2);
            r.accumulated[k] *= 0.5f;
        }
    }
    const unsigned bits = std::min<unsigned>(r.count[k], 16);
    const unsigned recent = bits >= 16 ? r.history[k] : (r.history[k] & ((1u << bits) - 1u));
    // Needs four recorded frames, with movement in at least two of the latest sixteen, before a
    // corner counts as scrolling.
    const bool active = recent != 0 && std::popcount(recent) >= 2 && r.count[k] >= 4;

    CornerSmoothing s;
    s.moving = active && r.accumulated[k] != 0.0f;
    s.still = r.accumulated[k] == 0.0f && d == 0.0f;
    if (s.moving) {
        // The offset is how far the shown corner trails the real one. Take steps of 2 and 0 in
        // turn, with average 1 and peak 2. On the step of 2 the lag is 2 and the catch-up 1.25, so
        // the corner is shown going from 2 behind to 0.75 behind. On the next frame it goes from
        // 0.75 behind to 0, starting where the last one ended.
        const float avg = r.accumulated[k] / static_cast<float>(r.count[k]);
        const float sign = avg >= 0.0f ? 1.0f : -1.0f;
        const float limit = 2.0f * r.peak[k] + std::abs(avg);
        const float lag = std::clamp((w + r.offset[k]) * sign, 0.0f, limit);
        const float step = std::max(0.0f, (lag - 0.5f * r.peak[k]) * 0.25f + std::abs(avg));
        r.offset[k] = std::clamp(lag - step, 0.0f, limit) * sign;
        s.previousEstimate = corner - lag * sign;
        s.smoothed = corner - r.offset[k];
    } else {
        // A corner that is not moving drops its lag, so both ends of its interpolation lie on the
        // real position.
        r.offset[k] = 0.0f;
        s.previousEstimate = s.smoothed = corner;
    }
    return s;
}

}  // namespace

// Matches a current tile with a previous one and works out the rectangles to interpolate between.
// Returns false, leaving the record untouched, if an index is out of range or the tiles differ in
// more than their rectangle.
bool interpolateTile(MatchPair& pair, std::uint32_t i, std::uint32_t iPrevious, std::uint8_t& tilesChanged) {
    const WorkloadDrawData& cur = pair.current.drawData_;
    const WorkloadDrawData& prev = pair.previous.drawData_;
    if (i >= pair.state.tileRecords.size() || i >= cur.tileUploadRecords.size() ||
        iPrevious >= prev.tileUploadRecords.size())
        return false;
    const InterpolationTile C = InterpolationTile::read(cur.tileUploadRecords[i]);
    const InterpolationTile P = InterpolationTile::read(prev.tileUploadRecords[iPrevious]);
    const bool agree = C.identity[0] == P.identity[0] && C.identity[1] == P.identity[1] &&
                       C.identity[2] == P.identity[2] && C.wrapS == P.wrapS && C.wrapT == P.wrapT &&
                       C.parameters[0] == P.parameters[0] && C.parameters[1] == P.parameters[1] &&
                       C.noWrapS == P.noWrapS && C.noWrapT == P.noWrapT;
    if (!agree) return false;

    TileInterpolation& r = pair.state.tileRecords[i];
    // Copies the whole previous record, including the last movement and the smoothing history,
    // which the steps below read before they update them.
    if (pair.previousState != nullptr && iPrevious < pair.previousState->tileRecords.size())
        r = pair.previousState->tileRecords[iPrevious];

    const std::int32_t wrap[2] = {C.wrapS, C.wrapT};
    const std::int32_t noWrap[2] = {C.noWrapS, C.noWrapT};
    // In quarter texels like the rectangle, so a wrap size of 32 gives 128. An axis that is
    // clamped has period 0 and is not reduced.
    const long long period[2] = {noWrap[0] == 0 ? 4ll * wrap[0] : 0, noWrap[1] == 0 ? 4ll * wrap[1] : 0};

    const std::array<float, 4> oldDelta = r.delta;
    std::array<float, 4> moved{};
    bool anyMovement = false;
    for (int k = 0; k < 4; ++k) {
        const int axis = k & 1;
        bool same = false;
        // Tests whether the corner is where the last movement would have put it, up to whole
        // periods. With period 128, previous position 126 and last movement 4, the prediction 130
        // reduces to 2. A corner now at 2 matches, so the movement stays 4 instead of becoming
        // -124.
        if (noWrap[axis] == 0) {
            long long a = roundToInteger(C.rect[k]);
            long long b = roundToInteger(P.rect[k] + r.delta[k]);
            if (wrap[axis] != 0) {
                a = reduce(a, period[axis]);
                b = reduce(b, period[axis]);
            }
            same = a == b;
        }
        moved[k] = C.rect[k] - P.rect[k];
        if (moved[k] != 0.0f) anyMovement = true;
        // Otherwise the new movement is adopted, unless it reaches half a period, which is 64 for
        // a wrap size of 32; then the last movement is kept.
        if (!same && !(std::abs(moved[k]) >= 2.0f * static_cast<float>(wrap[axis]))) r.delta[k] = moved[k];
    }

    for (int axis = 0; axis < 2; ++axis) {
        const int lo = axis, hi = axis + 2;
        // Both corners of an axis must scroll much as they did the frame before. If not, the
        // previous rectangle is set to the current one on that axis, so it jumps instead of
        // sliding.
        const bool consistent = consistentScroll(r.delta[lo], oldDelta[lo], r.delta[hi], oldDelta[hi]);
        for (const int k : {lo, hi}) r.previousRect[k] = consistent ? C.rect[k] - r.delta[k] : C.rect[k];
    }
    r.currentRect = {C.rect[0], C.rect[1], C.rect[2], C.rect[3]};

    CornerSmoothing s[4];
    // Runs for the four corners even if the result goes unused, because it also advances their
    // history.
    for (int k = 0; k < 4; ++k) s[k] = smoothCorner(r, k, C.rect[k], moved[k], period[k & 1]);
    bool smoothedAxis = false;
    for (int axis = 0; axis < 2; ++axis) {
        const CornerSmoothing& a = s[axis];
        const CornerSmoothing& b = s[axis + 2];
        // Smoothing replaces the rectangles set above only when one corner scrolls and the
        // opposite one scrolls or stands still. Both are replaced together, so that the two edges
        // of an axis come from the same method.
        if ((a.moving && (b.moving || b.still)) || (b.moving && a.still)) {
            smoothedAxis = true;
            for (const int k : {axis, axis + 2}) {
                r.previousRect[k] = s[k].previousEstimate;
                r.currentRect[k] = s[k].smoothed;
            }
        }
    }

    r.matched = 1;
    pair.state.usedPreviousTiles.set(iPrevious);
    // Only raised here, never lowered, so one flag can gather the result over many tiles.
    if (smoothedAxis || anyMovement) tilesChanged = 1;
    return true;
}

// Stores how far both look-at directions moved, current minus previous, with a zero fourth
// component. The movement is not tested, so the flag is raised for a matched pair even if nothing
// changed.
bool interpolateLookAt(MatchPair& pair, std::uint32_t i, std::uint32_t iPrevious, std::uint8_t& lookAtsChanged) {
    const WorkloadDrawData& cur = pair.current.drawData_;
    const WorkloadDrawData& prev = pair.previous.drawData_;
    if (i >= pair.state.lookAtRecords.size() || i >= cur.lookAts.size() || iPrevious >= prev.lookAts.size())
        return false;
    LookAtInterpolation& r = pair.state.lookAtRecords[i];
    if (pair.previousState != nullptr && iPrevious < pair.previousState->lookAtRecords.size())
        r = pair.previousState->lookAtRecords[iPrevious];
    const DrawLookAt& c = cur.lookAts[i];
    const DrawLookAt& p = prev.lookAts[iPrevious];
    r.matched = 1;
    r.delta0 = {c.x[0] - p.x[0], c.x[1] - p.x[1], c.x[2] - p.x[2], 0.0f};
    r.delta1 = {c.y[0] - p.y[0], c.y[1] - p.y[1], c.y[2] - p.y[2], 0.0f};
    pair.state.usedPreviousLookAts.set(iPrevious);
    lookAtsChanged = 1;
    return true;
}

RSPWorld::RSPWorld(varne::RenderDevice* device) : descriptorSet(std::make_unique<RSPWorldDescriptorSet>(device)) {}

// Records the world-transform pass over the three given buffers. The constants and the contents of
// the descriptor set must be in place before the call, as they are used here as they stand.
void RSPWorld::recordCommandList(RenderWorker* worker, const ShaderLibrary& shaderLibrary,
                                 const std::array<varne::RenderBuffer*, 3>& buffers) const {
    // Without vertices nothing is recorded, not even the barriers.
    if (constants.vertexCount == 0) return;
    using varne::RenderBufferAccess::READ;
    using varne::RenderBufferAccess::WRITE;
    varne::RenderCommandList* list = worker->commandList.get();
    varne::RenderBufferBarrier before[3], after[3];
    for (int i = 0; i < 3; ++i) {
        before[i] = {buffers[i], WRITE};
        after[i] = {buffers[i], READ};
    }
    // The buffers are made writable for the dispatch and readable after it, so that later compute
    // passes wait for the results.
    list->barriers(varne::RenderBarrierStage::COMPUTE, before, 3, nullptr, 0);
    list->setPipeline(shaderLibrary.rspWorld.pipeline.get());
    list->setComputePipelineLayout(shaderLibrary.rspWorld.pipelineLayout.get());
    list->setComputePushConstants(0, &constants, 0, sizeof(constants));
    list->setComputeDescriptorSet(descriptorSet->descriptorSet.get(), 0);
    // One group covers 64 vertices, rounded up: 130 vertices need three groups.
    list->dispatch((constants.vertexCount + 63) / 64, 1, 1);
    list->barriers(varne::RenderBarrierStage::COMPUTE, after, 3, nullptr, 0);
}

}  // namespace QX64
