// The workload matcher on small rings of workloads: camera grouping and group pairing, the
// identifier pass, draw-call keys, transform scores, the pair sort, and the skipping of indices
// and states that a workload does not hold.

#include <gtest/gtest.h>

#include <xxhash.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "match_test_support.hpp"
#include "qx64/gpu/workload_matcher.hpp"

namespace QX64::testing {
namespace {

// A ring of four workloads and the two matchers of the workload queue.
struct Ring {
    // owned holds the workloads and slots mirrors them as the raw pointers a WorkloadRing takes.
    // Replacing an entry of owned without updating slots would leave a dangling pointer.
    std::array<std::unique_ptr<Workload>, 4> owned;
    std::array<Workload*, 4> slots{};
    // The two matchers take turns: the one that ran the last cycle is the history for the next, as
    // in first on slot 0, second on slot 1, first on slot 2.
    WorkloadMatcher first, second;

    Ring() {
        for (std::size_t i = 0; i < owned.size(); ++i) {
            owned[i] = std::make_unique<Workload>();
            slots[i] = owned[i].get();
        }
    }
    Workload& operator[](std::size_t i) { return *owned[i]; }
    // The view is built from a pointer into slots, so it must not outlive this Ring.
    WorkloadRing ring() const { return WorkloadRing(slots.data(), slots.size()); }

    // One cycle: `current` matches `currentSlots` against `previous`'s last cycle.
    MatchUploadResult cycle(WorkloadMatcher& current, const WorkloadMatcher& previous,
                            const std::vector<std::uint32_t>& currentSlots) {
        // Matching comes first because uploadMatches works on the groups and states it leaves
        // behind. A previous matcher that has not run yet is allowed and simply gives no partner.
        current.matchWorkloads(ring(), currentSlots.data(), static_cast<std::uint32_t>(currentSlots.size()));
        // Without a worker and an uploader the cycle stays on the CPU: records and velocity arrays
        // are filled, but nothing is sent to buffers.
        return current.uploadMatches(nullptr, ring(), previous, nullptr);
    }
};

// With row vectors, m[2][3] = -1 and m[3][3] = 0 give w = -z, which is what makes the matrix a
// perspective one. The scale acts on x and y only.
Matrix perspective(float scale = 1.0f) {
    Matrix p = Matrix::identity();
    p.m[0][0] = p.m[1][1] = scale;
    p.m[2][3] = -1.0f;
    p.m[3][3] = 0.0f;
    return p;
}

// A workload with one pair, one perspective camera and one draw call over the given transforms.
void frameWithMesh(Workload& w, const std::vector<std::pair<Matrix, TransformGroup>>& transforms,
                   std::uint32_t colorAddress = 0x100000, const Matrix& view = Matrix::identity()) {
    // The tests find this camera at index 1 when it is the first one added, since a workload
    // already holds an entry 0. The same goes for the first world transform.
    const std::uint32_t camera = addCamera(w, view, perspective());
    const std::uint32_t pair = addPair(w, colorAddress);
    addProjection(w, pair, camera);
    std::uint16_t first = 0, last = 0;
    // Transforms are appended one after another, so first and last bound an unbroken range that
    // the draw call can name.
    for (std::size_t i = 0; i < transforms.size(); ++i) {
        const std::uint32_t t = addWorld(w, transforms[i].first, transforms[i].second, {{0, 0, 0}, {1, 1, 0}});
        if (i == 0) first = static_cast<std::uint16_t>(t);
        last = static_cast<std::uint16_t>(t);
    }
    if (transforms.empty()) {
        // With no transforms the range is given as first above last, which makes it empty.
        first = 0xFFFF;
        last = 0;
    }
    addDrawCall(w, pair, first, last);
}

TEST(WorkloadMatcher, ProjectionsGroupByFramebufferAndCamera) {
    struct Case {
        const char* name;
        std::uint32_t colorB, depthA, depthB;
        bool depthUsedA, depthUsedB;
        float viewOffsetB;
        std::size_t groups;
    };
    const Case cases[] = {
        {"same image and camera", 0x100, 0, 0, false, false, 0.0f, 1},
        {"different colour image", 0x200, 0, 0, false, false, 0.0f, 2},
        {"one pair without depth: depth images not compared", 0x100, 0x300, 0x400, true, false, 0.0f, 1},
        {"both with depth, different depth images", 0x100, 0x300, 0x400, true, true, 0.0f, 2},
        {"camera moved", 0x100, 0, 0, false, false, 0.01f, 2},
        {"camera moved by less than the tolerance", 0x100, 0, 0, false, false, 1e-7f, 1},
    };
    for (const Case& c : cases) {
        Ring r;
        const std::uint32_t a = addCamera(r[0], Matrix::identity(), perspective());
        // Only camera b is shifted. An offset of 0.01 is enough to split the group, while 1e-7
        // stays within the tolerance.
        const std::uint32_t b = addCamera(r[0], translation(c.viewOffsetB), perspective());
        // Pair A keeps colour address 0x100 and its own depth setting in each case. Pair B varies
        // around it, so a split comes from the colour image, from the depth image when both pairs
        // use depth, or from the camera.
        const std::uint32_t pa = addPair(r[0], 0x100, c.depthA, c.depthUsedA);
        addProjection(r[0], pa, a);
        const std::uint32_t pb = addPair(r[0], c.colorB, c.depthB, c.depthUsedB);
        addProjection(r[0], pb, b);
        // If rectangles were grouped too, the counts below would come out wrong or typeTwoGroups
        // would not be empty.
        addProjection(r[0], pb, b, Projection::Rectangles);  // never matched
        const std::uint32_t slot = 0;
        r.first.matchWorkloads(r.ring(), &slot, 1);
        EXPECT_EQ(r.first.typeOneGroups.size(), c.groups) << c.name;
        EXPECT_TRUE(r.first.typeTwoGroups.empty()) << c.name;
        // There is one state per ring slot, not one per matched slot, so states can be indexed by
        // slot number.
        EXPECT_EQ(r.first.states.size(), 4u);
        // Matching alone leaves the flag at 0. The flag decides whether the next cycle may use
        // this matcher's records as history.
        EXPECT_EQ(r.first.filled, 0);
    }
}

TEST(WorkloadMatcher, PerspectiveProjectionsTakeTheFramesExtraRecords) {
    Ring r;
    const std::uint32_t camera = addCamera(r[0], Matrix::identity(), perspective());
    const std::uint32_t pair = addPair(r[0], 0x100);
    addProjection(r[0], pair, camera);
    // Both projections use the same camera, so it is the projection type and not the matrix that
    // decides who gets the records.
    addProjection(r[0], pair, camera, Projection::Orthographic);
    for (std::uint8_t n = 1; n <= 3; ++n) {
        RawRecord<80> record;
        // The first byte numbers the records 1 to 3, which lets the checks below verify order as
        // well as count.
        record.bytes[0] = n;
        r[0].extraRecords.push_back(record);
    }
    const std::uint32_t slot = 0;
    r.first.matchWorkloads(r.ring(), &slot, 1);
    const Projection& perspectiveProjection = r[0].framebufferPairs[pair].projections[0];
    ASSERT_EQ(perspectiveProjection.recordCount, 3u);
    for (std::uint32_t n = 0; n < 3; ++n) EXPECT_EQ(perspectiveProjection.records[n].bytes[0], n + 1);
    EXPECT_EQ(r[0].framebufferPairs[pair].projections[1].recordCount, 0u);  // orthographic: none
    // Matching the same workload again (a paused frame drawn anew) leaves them there once.
    r.first.matchWorkloads(r.ring(), &slot, 1);
    r.second.matchWorkloads(r.ring(), &slot, 1);
    EXPECT_EQ(perspectiveProjection.recordCount, 3u);
    for (std::uint32_t n = 0; n < 3; ++n) EXPECT_EQ(perspectiveProjection.records[n].bytes[0], n + 1);
}

// Whatever a cycle did to the scene, the next matchWorkloads starts from the preset's defaults.
TEST(WorkloadMatcher, SceneIsBackAtTheDefaultsAfterMatching) {
    Ring r;
    // Values are changed before matching so that the comparison shows a reset and not just an
    // untouched scene.
    r.first.scene.tonemapExposure = 4.0f;
    r.first.scene.estimateAmbientLight = false;
    r.first.scene.ambientBaseColor = {1.0f, 0.5f, 0.25f};
    const std::uint32_t slot = 0;
    r.first.matchWorkloads(r.ring(), &slot, 1);
    nlohmann::json matched, defaults;
    // Comparing the JSON forms covers every field writeJson puts out, without naming the fields
    // here. A newly written field is then checked without changing this test.
    r.first.scene.writeJson(matched);
    QX64::PresetScene().writeJson(defaults);
    EXPECT_EQ(matched, defaults);
    EXPECT_FLOAT_EQ(r.first.scene.tonemapExposure, QX64::PresetScene().tonemapExposure);
}

TEST(WorkloadMatcher, OnlyTheFirstSlotsOfBothCyclesArePaired) {
    Ring r;
    // Slot 2's camera equals slot 0's; slots 1 and 3 look from elsewhere. So the camera group of
    // slot 2, whose workload finds no partner, is the one paired with slot 0's group.
    for (std::uint32_t s = 0; s < 4; ++s) {
        const Matrix view = s % 2 == 0 ? Matrix::identity() : translation(0.5f);
        // Each slot also has its own colour address, from 0x100 to 0x400, so no two slots share a
        // framebuffer and each forms its own camera group.
        frameWithMesh(r[s], {{translation(float(s)), group(NoGroupId)}}, 0x100 * (s + 1), view);
    }
    r.cycle(r.first, r.second, {0});
    // Slot 1 comes first in this list and slot 0 came first in the previous one, so these two
    // workloads are paired although their cameras differ.
    r.cycle(r.second, r.first, {1, 2, 3});
    const WorkloadMatchState& paired = r.second.states[1];
    EXPECT_EQ(paired.valid, 1);
    EXPECT_EQ(paired.previousSlot, 0u);
    // The record list of a paired state has one entry per world transform of its workload.
    EXPECT_EQ(paired.worldRecords.size(), r[1].drawData_.worldTransforms.size());
    for (const std::uint32_t s : {2u, 3u}) {
        // Unpaired: the state keeps no sized lists, also when its camera group finds a partner.
        EXPECT_EQ(r.second.states[s].valid, 0) << s;
        EXPECT_TRUE(r.second.states[s].cameraRecords.empty()) << s;
        EXPECT_TRUE(r.second.states[s].worldRecords.empty()) << s;
    }
}

TEST(WorkloadMatcher, AutomaticTransformsPairAndCarryTheirHistory) {
    Ring r;
    frameWithMesh(r[0], {{translation(0), group(NoGroupId)}, {translation(5), group(NoGroupId)}});
    // Each mesh moves by 0.5 per frame. The one now at 0.5 is 0.5 away from the old mesh at 0 and
    // 4.5 away from the one at 5, so the right partner is clearly the nearer one.
    frameWithMesh(r[1], {{translation(0.5f), group(NoGroupId)}, {translation(5.5f), group(NoGroupId)}});
    frameWithMesh(r[2], {{translation(1.0f), group(NoGroupId)}, {translation(6.0f), group(NoGroupId)}});
    r.cycle(r.first, r.second, {0});
    r.cycle(r.second, r.first, {1});  // the first cycle had no partner: no previous records
    const WorkloadMatchState& s1 = r.second.states[1];
    ASSERT_EQ(s1.valid, 1);
    // Index 1 is the camera frameWithMesh added, as entry 0 exists beforehand.
    EXPECT_EQ(s1.cameraRecords[1].matched, 1);
    EXPECT_EQ(s1.cameraRecords[1].previousIndex, 1u);
    for (const std::uint32_t t : {1u, 2u}) {
        EXPECT_EQ(s1.worldRecords[t].matched, 1) << t;
        EXPECT_EQ(s1.worldRecords[t].previousIndex, t) << t;
        EXPECT_EQ(s1.worldRecords[t].state.currentSlot, 1) << t;  // started from scratch
    }
    // first is used again and its states from slot 0 give way to those of slot 2. Its history now
    // comes from second, whose records for slot 1 are valid.
    r.cycle(r.first, r.second, {2});
    const WorkloadMatchState& s2 = r.first.states[2];
    EXPECT_EQ(s2.worldRecords[1].matched, 1);
    // A record started from scratch ends on slot 1, and one that continues a previous record flips
    // to 0. That makes currentSlot a simple way to tell the two apart.
    EXPECT_EQ(s2.worldRecords[1].state.currentSlot, 0);  // continued the previous record
    EXPECT_EQ(s2.cameraRecords[1].state.currentSlot, 0);

    // A previous matcher whose flag says it was not filled offers no records, even valid ones.
    r.second.filled = 0;
    // The transforms still pair, because pairing compares the workloads themselves. Only the
    // history is dropped, so the record starts from scratch and currentSlot is 1 again.
    r.cycle(r.first, r.second, {2});
    EXPECT_EQ(r.first.states[2].worldRecords[1].matched, 1);
    EXPECT_EQ(r.first.states[2].worldRecords[1].state.currentSlot, 1);
}

TEST(WorkloadMatcher, AGroupWithIdentifierZeroNeverInterpolates) {
    Ring r;
    // Identifier 0 with automatic ordering, next to a transform without identifier.
    frameWithMesh(r[0], {{translation(0), group(NeverInterpolateId)}, {translation(1), group(NoGroupId)}});
    // Both transforms move by just 0.1, so distance cannot be the reason why the first one stays
    // unmatched.
    frameWithMesh(r[1], {{translation(0.1f), group(NeverInterpolateId)}, {translation(1.1f), group(NoGroupId)}});
    r.cycle(r.first, r.second, {0});
    r.cycle(r.second, r.first, {1});
    const WorkloadMatchState& s = r.second.states[1];
    EXPECT_EQ(s.worldRecords[1].matched, 0);
    // An unmatched record keeps previousIndex at 0, so matched has to be checked before the index
    // is used.
    EXPECT_EQ(s.worldRecords[1].previousIndex, 0u);
    EXPECT_EQ(s.worldRecords[2].matched, 1);

    // The same by identifier: ordering 0 puts game identifiers in the identifier pass; 0 stays out.
    Ring q;
    // Identifier 9 stands next to identifier 0 to show that the identifier pass does run, and that
    // it leaves out the zero only.
    frameWithMesh(q[0], {{translation(0), group(NeverInterpolateId, 0, 0, 0)}, {translation(1), group(9, 0, 0, 0)}});
    frameWithMesh(q[1], {{translation(0), group(NeverInterpolateId, 0, 0, 0)}, {translation(1), group(9, 0, 0, 0)}});
    q.cycle(q.first, q.second, {0});
    q.cycle(q.second, q.first, {1});
    EXPECT_EQ(q.second.states[1].worldRecords[1].matched, 0);
    EXPECT_EQ(q.second.states[1].worldRecords[2].matched, 1);
}

TEST(WorkloadMatcher, OnlyTheFirstTransformOfARepeatedIdentifierIsPairedByIdentifier) {
    Ring r;
    const auto byId = group(21, 0, 0, 0);
    frameWithMesh(r[0], {{translation(0), byId}, {translation(3), byId}});
    // The second transform has an exact counterpart at distance 0. It still stays unmatched, so
    // the scoring does not pick up what the identifier pass leaves over.
    frameWithMesh(r[1], {{translation(0), byId}, {translation(3), byId}});
    r.cycle(r.first, r.second, {0});
    r.cycle(r.second, r.first, {1});
    const WorkloadMatchState& s = r.second.states[1];
    EXPECT_EQ(s.worldRecords[1].matched, 1);
    EXPECT_EQ(s.worldRecords[1].previousIndex, 1u);
    EXPECT_EQ(s.worldRecords[2].matched, 0);
}

TEST(WorkloadMatcher, TiedGroupsAreAssignedInListOrderAndNonFiniteCamerasStayApart) {
    Ring r;
    Matrix broken = perspective();
    // One infinite element is enough to make the scores of this camera unusable for comparison.
    broken.m[0][0] = std::numeric_limits<float>::infinity();
    // Slot 0: cameras 1 and 2 equal, in two framebuffers; camera 3 not finite. Slot 1 likewise.
    for (const std::uint32_t s : {0u, 1u}) {
        Workload& w = r[s];
        const std::uint32_t c1 = addCamera(w, Matrix::identity(), perspective());
        const std::uint32_t c2 = addCamera(w, Matrix::identity(), perspective());
        const std::uint32_t c3 = addCamera(w, Matrix::identity(), broken);
        // Cameras 1 and 2 are equal, so the different colour addresses are what keeps them in
        // separate groups. That gives three groups per slot.
        addProjection(w, addPair(w, 0x100), c1);
        addProjection(w, addPair(w, 0x200), c2);
        addProjection(w, addPair(w, 0x300), c3);
    }
    r.cycle(r.first, r.second, {0});
    r.cycle(r.second, r.first, {1});
    ASSERT_EQ(r.second.typeOneGroups.size(), 3u);
    const WorkloadMatchState& s = r.second.states[1];
    // Every score between the finite groups is 0: the first current group takes the first
    // previous group, the second the second.
    EXPECT_EQ(s.cameraRecords[1].previousIndex, 1u);
    EXPECT_EQ(s.cameraRecords[2].previousIndex, 2u);
    // The camera with the infinite element ends up with its counterpart and does not take a
    // partner away from the two finite groups.
    EXPECT_EQ(s.cameraRecords[3].matched, 1);
    EXPECT_EQ(s.cameraRecords[3].previousIndex, 3u);
}

TEST(WorkloadMatcher, DrawCallKeys) {
    Workload w;
    addWorld(w, Matrix::identity(), group(NoGroupId));
    TransformGroup tiles = group(0x55, 0, 0, 0);
    tiles.fields.tileMode = 2;
    addWorld(w, Matrix::identity(), tiles);
    const std::uint32_t pair = addPair(w, 0x100);
    addProjection(w, pair, 0);
    // 0xFFFF to 0 is an empty range, so this call's key holds no transform data and its packedRef
    // carries none of the extra bits.
    addDrawCall(w, pair, 0xFFFF, 0);  // no transforms
    // The next two calls cover one transform each: index 1 without identifier, index 2 with
    // identifier 0x55 and tile mode 2.
    addDrawCall(w, pair, 1, 1);
    addDrawCall(w, pair, 2, 2);
    std::vector<DrawCallKey> keys;
    // The 5 goes into the low bits of packedRef, and the draw call's position is stored from bit
    // 10 up. The call at position 2 gives 5 + 2 * 1024 = 2053 before the flag bits are added.
    WorkloadMatcher::buildDrawCallKeys(w, w.framebufferPairs[pair].projections[0], 5, keys);
    ASSERT_EQ(keys.size(), 3u);

    const DrawCall& dc = w.framebufferPairs[pair].projections[0].drawCalls[0];
    // Seven 32-bit words, 28 bytes in all, repeat what the matcher hashes for a call without
    // transforms. The hash depends on each byte, so a change to the order or size of the hashed
    // fields must be made here too.
    const std::uint32_t block[7] = {0x1234, 0, 0, 0, dc.geometryMode, 1, 0};
    EXPECT_EQ(keys[0].key, XXH3_64bits(block, sizeof(block)));
    EXPECT_EQ(keys[0].packedRef, 5u);
    EXPECT_EQ(keys[0].flags, 0u);

    // The transform without identifier is ordered automatically, which sets AutomaticBit. The one
    // below is ordered by identifier and lacks that bit.
    EXPECT_EQ(keys[1].packedRef, 5u | (1u << 10) | DrawCallKey::AutomaticBit | DrawCallKey::TilesBit);
    EXPECT_EQ(keys[2].packedRef, 5u | (2u << 10) | DrawCallKey::TilesBit);
    EXPECT_EQ(keys[2].flags, DrawCallKey::TextureIdentityFlag);
    EXPECT_NE(keys[1].key, keys[2].key);  // the identifiers enter the key
}

TEST(WorkloadMatcher, TransformScores) {
    Matrix mirrored = Matrix::identity();
    // Flipping one axis makes the determinant negative, and such a pair is reported as not valid
    // instead of getting a high score.
    mirrored.m[0][0] = -1.0f;
    EXPECT_EQ(WorkloadMatcher::scoreTransformPair(mirrored, Matrix::identity(), Matrix::identity(), Matrix::identity(),
                                                  nullptr)
                  .valid,
              0);

    // The offset (3, 4) gives a distance of 5. Stretching x by e gives a scale score of ln(e) = 1,
    // so scale is measured on a logarithmic scale and not as a plain difference.
    Matrix scaled = translation(3, 4);
    scaled.m[0][0] = std::exp(1.0f);
    const TransformMatchScore s =
        WorkloadMatcher::scoreTransformPair(scaled, Matrix::identity(), Matrix::identity(), Matrix::identity(), nullptr);
    EXPECT_EQ(s.valid, 1);
    EXPECT_FLOAT_EQ(s.translation, 5.0f);
    EXPECT_NEAR(s.rotation, 0.0f, 1e-6f);
    EXPECT_NEAR(s.scale, 1.0f, 1e-6f);
    // With identity matrices for the other arguments, the distance on screen equals the one in the
    // world.
    EXPECT_FLOAT_EQ(s.screen, 5.0f);

    // The stored translation delta of the previous record predicts where it went.
    WorldTransformInterpolation previous;
    // The previous transform sits at the origin and last moved by (3, 4), so it is expected at (3,
    // 4) now. The current one is exactly there, and the distance drops from 5 to 0.
    previous.state.lastTranslationDelta = {3, 4, 0, 0};
    const TransformMatchScore predicted = WorkloadMatcher::scoreTransformPair(
        translation(3, 4), Matrix::identity(), Matrix::identity(), Matrix::identity(), &previous);
    EXPECT_FLOAT_EQ(predicted.translation, 0.0f);

    // The fields not set here must default to 0 for the total to be 1 + 2 = 3.
    TransformMatchScore partial;
    partial.translation = 1.0f;
    partial.rotation = 2.0f;
    EXPECT_FLOAT_EQ(partial.total(), 3.0f);
}

TEST(WorkloadMatcher, AMirroredTransformIsNeverPairedByScore) {
    Ring r;
    // The offset of 0.1 would be a close match, so the mirroring alone keeps this transform from
    // being paired.
    Matrix mirrored = translation(0.1f);
    mirrored.m[0][0] = -1.0f;
    frameWithMesh(r[0], {{translation(0), group(NoGroupId)}});
    frameWithMesh(r[1], {{mirrored, group(NoGroupId)}});
    r.cycle(r.first, r.second, {0});
    r.cycle(r.second, r.first, {1});
    EXPECT_EQ(r.second.states[1].worldRecords[1].matched, 0);
    // The camera is matched, which shows that the groups were paired and only the transform was
    // turned down.
    EXPECT_EQ(r.second.states[1].cameraRecords[1].matched, 1);
}

TEST(WorkloadMatcher, PairListsAreSortedAndUnique) {
    struct Case {
        std::vector<std::uint64_t> in, out;
    };
    const Case cases[] = {
        {{}, {}},
        {{3, 1, 2, 1}, {1, 2, 3}},
        {{(5ull << 32) | 1, (1ull << 32) | 9, (5ull << 32), (1ull << 32) | 9}, {(1ull << 32) | 9, 5ull << 32, (5ull << 32) | 1}},
        {{0x0100000000000000ull, 0x00FF, 0x0100}, {0x00FF, 0x0100, 0x0100000000000000ull}},
    };
    // The third case packs two numbers into each value. The upper half decides first, so (1, 9)
    // comes before (5, 0) and (5, 1), and the repeated (1, 9) is dropped. The last case has values
    // that differ only in the lowest, the second or the highest byte, so a sort that ignored one
    // of these bytes would give a wrong order.
    for (const Case& c : cases) {
        // The sort works in place, so it gets a copy and the case table stays constant.
        std::vector<std::uint64_t> v = c.in;
        WorkloadMatcher::sortUniquePairs(v);
        EXPECT_EQ(v, c.out);
    }
}

TEST(WorkloadMatcher, IndicesOutsideAWorkloadAreSkipped) {
    Ring r;
    frameWithMesh(r[0], {{translation(0), group(NoGroupId)}});
    frameWithMesh(r[1], {{translation(0.1f), group(NoGroupId)}});
    // Draw calls naming transforms, tiles and look-ats the workloads do not hold.
    for (const std::uint32_t s : {0u, 1u}) {
        // The workload holds transforms 0 and 1, so 2 to 45 in this range must be passed over
        // while transform 1 still counts.
        DrawCall& dc = addDrawCall(r[s], 0, 1, 45);
        dc.tileIndex = 100;
        dc.tileCount = 3;
        dc.geometryMode = 0x60000;
        // 1000 lies far past the three entries triIndices gets below.
        dc.firstFaceIndex = 1000;
        // This call has faces that do exist, so the lookup gets as far as the vertex and meets the
        // look-at index that is out of range.
        DrawCall& faces = addDrawCall(r[s], 0, 1, 1, 0x999);
        faces.geometryMode = 0x60000;
        faces.firstFaceIndex = 0;
        r[s].drawData_.triIndices = {0, 1, 1};
        r[s].drawData_.lookAtIndices[0] = 400;  // look-at 100, past the look-at array
    }
    // A projection whose camera index lies past the camera arrays.
    addProjection(r[1], 0, 77);
    addDrawCall(r[1], 0, 1, 1);
    r.cycle(r.first, r.second, {0});
    // The valid slot 1 comes first, so the cycle has to drop slot 9 and still pair slot 1 with
    // slot 0.
    const MatchUploadResult result = r.cycle(r.second, r.first, {1, 9});  // slot 9 is outside the ring
    const WorkloadMatchState& s = r.second.states[1];
    ASSERT_EQ(s.valid, 1);
    EXPECT_EQ(s.worldRecords.size(), 2u);
    // Skipping the bad indices must not cost the valid ones: the mesh transform is still paired,
    // while no tile or look-at counts as changed.
    EXPECT_EQ(s.worldRecords[1].matched, 1);
    EXPECT_EQ(result.tilesChanged, 0);
    EXPECT_EQ(result.lookAtsChanged, 0);
}

TEST(WorkloadMatcher, AGroupOverSeveralWorkloadsWritesOnlyWhatTheRepresentativeHolds) {
    Ring r;
    // Slots 0 and 2 hold one mesh transform and one camera; slots 1 and 3 five transforms and a
    // second camera, so their indices lie past the arrays of the representatives' workloads.
    for (const std::uint32_t s : {0u, 2u}) frameWithMesh(r[s], {{translation(0), group(NoGroupId)}});
    for (const std::uint32_t s : {1u, 3u}) {
        // This camera is added before the mesh's own, so the mesh camera has index 2 here and
        // index 1 in slots 0 and 2.
        addCamera(r[s], translation(3), perspective());
        frameWithMesh(r[s], {{translation(0), group(NoGroupId)},
                             {translation(1), group(NoGroupId)},
                             {translation(2), group(NoGroupId)},
                             {translation(3), group(NoGroupId)},
                             {translation(4), group(NoGroupId)}});
    }
    // Slots 2 and 3 share framebuffer and mesh camera, so they fall into one group of two. Slot 2
    // is listed first and represents it.
    r.cycle(r.first, r.second, {2, 3});
    ASSERT_EQ(r.first.typeOneGroups.size(), 1u);
    ASSERT_EQ(r.first.typeOneGroups[0].size(), 2u);
    r.cycle(r.second, r.first, {0, 1});
    const WorkloadMatchState& s = r.second.states[0];
    // The lists have the size of slot 0's arrays, two entries each. Writing a record for slot 1's
    // transforms 2 to 5 or its camera 2 would run past their end.
    ASSERT_EQ(s.worldRecords.size(), 2u);
    ASSERT_EQ(s.cameraRecords.size(), 2u);
    EXPECT_EQ(s.worldRecords[1].matched, 1);
    EXPECT_EQ(s.cameraRecords[1].matched, 1);
    // Slot 1 is paired as a workload of its own; the group's records live in slot 0's state.
    EXPECT_EQ(r.second.states[1].valid, 1);
    for (const auto& record : r.second.states[1].worldRecords) EXPECT_EQ(record.matched, 0);
}

TEST(WorkloadMatcher, VelocityChangesAreGatheredPerSlot) {
    Ring r;
    const auto mesh = group(NoGroupId);
    frameWithMesh(r[0], {{translation(0), mesh}});
    frameWithMesh(r[1], {{translation(0), mesh}});
    r.cycle(r.first, r.second, {0});
    // The mesh is identical in both slots, so the deltas are zero and no entry is made in changes.
    MatchUploadResult result = r.cycle(r.second, r.first, {1});
    EXPECT_TRUE(r.second.changes.empty());  // nothing moved
    EXPECT_EQ(result.velocitiesUploaded, 0);

    // The mesh's vertices move rigidly: positions changed for slot 2.
    frameWithMesh(r[2], {{translation(0), mesh}});
    // Positions are stored as x, y, z in turn, so a step of 3 touches x only. The matrix stays as
    // it was, which makes this a vertex motion and not a transform motion.
    for (std::size_t i = 0; i < r[2].drawData_.positions.size(); i += 3) r[2].drawData_.positions[i] += 0.25f;
    result = r.cycle(r.first, r.second, {2});
    // The map is keyed by the ring slot of the current workload, and count does not create an
    // entry the way operator[] would.
    ASSERT_EQ(r.first.changes.count(2), 1u);
    EXPECT_EQ(r.first.changes[2].positionsChanged, 1);
    EXPECT_EQ(r.first.changes[2].texcoordsChanged, 0);
    EXPECT_EQ(result.velocitiesUploaded, 0);  // no uploader given
    // The delta is current minus previous, 0.25 - 0 for the first vertex.
    EXPECT_FLOAT_EQ(r[2].drawData_.posDeltas[0], 0.25f);
}

TEST(WorkloadMatcher, AnyWorkloadPending) {
    struct Case {
        std::vector<std::uint32_t> slots;
        std::array<std::uint8_t, 4> pending;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {{}, {1, 1, 1, 1}, 0},
        {{0, 1}, {0, 0, 5, 0}, 0},
        {{1, 2}, {0, 0, 5, 3}, 5},
        {{3, 2}, {0, 0, 5, 3}, 3},
        {{7, 2}, {0, 0, 5, 3}, 5},
    };
    // The slots given to matchWorkloads are searched in list order and the first pending value
    // that is not zero is returned. The list {1, 2} skips the 0 of slot 1 and gives 5, {3, 2}
    // gives 3, and {7, 2} passes over the slot outside the ring and gives 5. Slots that are not
    // listed do not count, even when they are pending.
    for (const Case& c : cases) {
        Ring r;
        for (std::size_t i = 0; i < 4; ++i) r[i].pending = c.pending[i];
        r.first.matchWorkloads(r.ring(), c.slots.data(), static_cast<std::uint32_t>(c.slots.size()));
        EXPECT_EQ(r.first.anyWorkloadPending(r.ring()), c.expected);
    }
}

TEST(WorkloadMatcher, MatchedTilesAndLookAtsOfPairedDrawCalls) {
    Ring r;
    TransformGroup g = group(NoGroupId);
    g.fields.tileMode = 1;
    for (const std::uint32_t s : {0u, 1u}) {
        frameWithMesh(r[s], {{translation(0), g}});
        DrawCall& dc = r[s].framebufferPairs[0].projections[0].drawCalls[0];
        // The tile keeps its size of 32 and shifts by 1 from slot 0 to slot 1, which is the change
        // reported at the end.
        dc.tileIndex = addTile(r[s], tile(float(s), 0, float(s) + 32, 32));
        dc.tileCount = 1;
        dc.geometryMode = 0x60000;
        dc.firstFaceIndex = 0;
        // The mesh has only two vertices, so the triangle repeats vertex 1. Vertex 0 is the one
        // whose look-at index is set below.
        r[s].drawData_.triIndices = {0, 1, 1};
        r[s].drawData_.lookAtIndices[0] = 4;  // look-at 1
        // Two look-ats are needed for entry 1 to exist. Entry 0 is referenced by no vertex set
        // here and must stay unmatched.
        r[s].drawData_.lookAts.resize(2);
        r[s].drawData_.lookAts[1].x[0] = float(s);
    }
    r.cycle(r.first, r.second, {0});
    const MatchUploadResult result = r.cycle(r.second, r.first, {1});
    const WorkloadMatchState& s = r.second.states[1];
    EXPECT_EQ(s.tileRecords[0].matched, 1);
    EXPECT_EQ(s.lookAtRecords[1].matched, 1);
    // The first x component goes from 0 in slot 0 to 1 in slot 1, so the delta is 1.
    EXPECT_EQ(s.lookAtRecords[1].delta0[0], 1.0f);
    EXPECT_EQ(s.lookAtRecords[0].matched, 0);
    EXPECT_EQ(result.tilesChanged, 1);
    EXPECT_EQ(result.lookAtsChanged, 1);
}

}  // namespace
}  // namespace QX64::testing
