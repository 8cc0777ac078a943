// The interpolation builders on small workloads: velocities of world transforms (vertex,
// texcoord and rigid-motion cases), camera records, tile scrolling and look-at deltas, and the
// refusal of pairs whose indices lie outside either workload.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "match_test_support.hpp"
#include "qx64/gpu/interpolation_builders.hpp"

namespace QX64::testing {
namespace {

// A current and a previous workload with states sized for them.
struct Frames {
    Workload current, previous;
    WorkloadMatchState state, previousState;

    // Call this after both workloads are filled: the record lists and used sets take their lengths
    // from what the workloads hold now, so a transform or tile added later would have no record.
    // It also replaces both states, which wipes records written before it.
    void size() {
        state = sizedState(current, previous);
        previousState = sizedState(previous, previous);
    }
    // The pair works on this object's own workloads and state, which is why the tests read f.state
    // and f.current after a call. The previous frame's state stays null unless asked for, and that
    // stands for a frame without history.
    MatchPair pair(bool withPrevious = false) {
        return MatchPair{current, previous, state, withPrevious ? &previousState : nullptr};
    }
};

// Gives n points on the x axis at i * spacing + dx, so line(3, 0.5f) is 0.5, 1.5, 2.5. Two lines
// that differ in dx alone are the same mesh moved rigidly.
std::vector<Vertex> line(std::size_t n, float dx = 0.0f, float spacing = 1.0f) {
    std::vector<Vertex> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back({static_cast<float>(i) * spacing + dx, 0.0f, 0.0f});
    return v;
}

// Each case moves one vertex's texcoord between two frames. A difference larger than half the wrap
// size is brought back by one whole period, so 0.05 to 0.95 with a period of 1 becomes 0.9 - 1 =
// -0.1.
TEST(InterpolationBuilders, TexcoordVelocitiesTakeTheShortWayRoundTheWrap) {
    struct Case {
        float previous, current, wrap, expected;
    };
    const Case cases[] = {
        {0.95f, 0.05f, 1.0f, 0.1f},  // across the wrap: -0.9 + 1
        {0.05f, 0.95f, 1.0f, -0.1f},
        {0.2f, 0.4f, 1.0f, 0.2f},     // within half a period: unchanged
        {3.0f, 0.5f, 4.0f, 1.5f},     // -2.5 is more than half of 4
        {0.95f, 0.05f, 0.0f, -0.9f},  // no wrap size: no wrapping
    };
    for (const Case& c : cases) {
        Frames f;
        // Vertex mode 0 with texcoord mode 1 asks for texcoord velocities alone, so the positions
        // flag has to stay 0 below.
        const TransformGroup g = group(5, 0, 1, 0);
        addWorld(f.previous, Matrix::identity(), g, {{0, 0, 0}}, {{c.previous, c.previous}});
        addWorld(f.current, Matrix::identity(), g, {{0, 0, 0}}, {{c.current, c.current}});
        f.current.drawData_.texcoordWrapSize = {c.wrap, c.wrap};
        f.size();
        // The world added above has index 1, because a new workload already holds an entry 0. That
        // entry has no vertices, so the deltas of the added vertex still start at element 0.
        MatchPair pair = f.pair();
        VelocityFlags flags;
        ASSERT_TRUE(matchWorldTransform(pair, 1, 1, flags));
        EXPECT_NEAR(f.current.drawData_.texcoordDeltas[0], c.expected, 1e-5f) << c.previous << "->" << c.current;
        EXPECT_NEAR(f.current.drawData_.texcoordDeltas[1], c.expected, 1e-5f);
        EXPECT_EQ(flags.texcoordsChanged, 1);
        EXPECT_EQ(flags.positionsChanged, 0);
        EXPECT_EQ(f.state.worldRecords[1].matched, 1);
        // Records are indexed by the current workload and the used set by the previous one. Both
        // indices are 1 here, but they are different index spaces.
        EXPECT_EQ(f.state.worldRecords[1].previousIndex, 1u);
        EXPECT_TRUE(f.state.usedPreviousWorld.test(1));
    }
}

// The velocities and the change flag are checked separately because they can disagree: in the
// fourth case the flag is raised although no texcoord velocity is written.
TEST(InterpolationBuilders, VertexAndTexcoordModesDecideWhichVelocitiesAreWritten) {
    struct Case {
        const char* name;
        std::uint8_t vertexMode, texcoordMode;
        float move;  // of every position
        bool positionVelocities, texcoordVelocities, texcoordFlag;
    };
    const Case cases[] = {
        {"vertex mode, moved", 1, 0, 0.5f, true, false, false},
        {"vertex mode, still", 1, 0, 0.0f, false, false, false},
        {"texcoords automatic, positions still", 0, 2, 0.0f, false, true, true},
        // Texcoords follow moving positions: no texcoord velocities, but the flag is raised.
        {"texcoords automatic, positions moved", 0, 2, 0.5f, false, false, true},
        {"texcoords on, positions moved", 1, 1, 0.5f, true, true, true},
    };
    for (const Case& c : cases) {
        Frames f;
        const TransformGroup g = group(9, c.vertexMode, c.texcoordMode, 0);
        addWorld(f.previous, Matrix::identity(), g, line(3), {{0.1f, 0.1f}, {0.2f, 0.2f}, {0.3f, 0.3f}});
        addWorld(f.current, Matrix::identity(), g, line(3, c.move), {{0.15f, 0.1f}, {0.25f, 0.2f}, {0.35f, 0.3f}});
        f.size();
        MatchPair pair = f.pair();
        VelocityFlags flags;
        ASSERT_TRUE(matchWorldTransform(pair, 1, 1, flags)) << c.name;
        const WorkloadDrawData& d = f.current.drawData_;
        EXPECT_EQ(flags.positionsChanged != 0, c.positionVelocities) << c.name;
        // Element 0 is the x of the first vertex, 0.5 - 0 when it moves. Both numbers are exact in
        // binary, so an exact comparison holds.
        EXPECT_EQ(d.posDeltas[0], c.positionVelocities ? c.move : 0.0f) << c.name;
        // There are two floats per vertex, so element 2 is the S of the second vertex: 0.25 - 0.2
        // = 0.05. T is the same in both frames.
        EXPECT_NEAR(d.texcoordDeltas[2], c.texcoordVelocities ? 0.05f : 0.0f, 1e-6f) << c.name;
        EXPECT_EQ(flags.texcoordsChanged != 0, c.texcoordFlag) << c.name;
    }
}

TEST(InterpolationBuilders, RigidMotionOfAMeshWithoutIdentifier) {
    // 64 vertices on a line, 1 apart (extent 63).
    std::vector<Vertex> swapped = line(64, 0.0f);
    // Swapping neighbours leaves the same set of points but gives the vertices alternating
    // differences of +1 and -1, so no single shift describes the change.
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    struct Case {
        const char* name;
        std::vector<Vertex> current;
        bool velocities;
    };
    // Velocities need the same vertex count, one shift shared by the vertices, and a shift that is
    // neither zero nor longer than the mesh: 0.25 against an extent of 63 passes, 100 does not.
    const Case cases[] = {
        {"moved by a small amount", line(64, 0.25f), true},
        {"jumped further than its extent", line(64, 100.0f), false},
        {"did not move", line(64, 0.0f), false},
        {"vertex order shuffled", swapped, false},
        {"vertex count changed", line(63, 0.25f), false},
    };
    for (const Case& c : cases) {
        Frames f;
        // The group keeps vertex mode 0, so any velocities come from the comparison of the two
        // meshes and not from a request of the group.
        addWorld(f.previous, Matrix::identity(), group(NoGroupId), line(64));
        addWorld(f.current, Matrix::identity(), group(NoGroupId), c.current);
        f.size();
        MatchPair pair = f.pair();
        VelocityFlags flags;
        // The transform itself is matched in each case; a mesh that fails the rigid-motion check
        // loses its velocities but not its record.
        ASSERT_TRUE(matchWorldTransform(pair, 1, 1, flags)) << c.name;
        EXPECT_EQ(flags.positionsChanged != 0, c.velocities) << c.name;
        // Element 3 is the x of the second vertex, three floats per vertex: 1.25 - 1 = 0.25, again
        // exact.
        EXPECT_EQ(f.current.drawData_.posDeltas[3], c.velocities ? 0.25f : 0.0f) << c.name;
    }
}

// The pair 1, 1 would be a valid match with moving positions, so a bound that is checked wrongly
// shows up as a flag, a record or a non-zero velocity.
TEST(InterpolationBuilders, PairsWithAnIndexOutsideEitherWorkloadAreRefused) {
    Frames f;
    addWorld(f.previous, Matrix::identity(), group(3, 1), line(2));
    addWorld(f.current, Matrix::identity(), group(3, 1), line(2, 0.5f));
    f.current.drawData_.lookAts.resize(1);
    f.previous.drawData_.lookAts.resize(1);
    addTile(f.current, tile(0, 0, 8, 8));
    addTile(f.previous, tile(0, 0, 8, 8));
    f.size();
    struct Case {
        const char* name;
        std::uint32_t current, previous;
    };
    // Worlds have valid indices 0 and 1, so 2 is the first one past the end. Tiles and look-ats
    // have one entry each, so for them the index 1 is already outside.
    const Case cases[] = {{"current index past its workload", 2, 1},
                          {"previous index past its workload", 1, 2},
                          {"both far out", 0xFFFFu, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        MatchPair pair = f.pair(true);
        VelocityFlags flags;
        std::uint8_t tiles = 0, lookAts = 0;
        EXPECT_FALSE(matchWorldTransform(pair, c.current, c.previous, flags)) << c.name;
        EXPECT_FALSE(buildCameraRecord(pair, c.current, c.previous)) << c.name;
        EXPECT_FALSE(interpolateTile(pair, c.current, c.previous, tiles)) << c.name;
        EXPECT_FALSE(interpolateLookAt(pair, c.current, c.previous, lookAts)) << c.name;
        // The flags are joined with OR, so one of them being raised is enough to fail the case.
        EXPECT_EQ(flags.positionsChanged | flags.texcoordsChanged | tiles | lookAts, 0) << c.name;
    }
    // A refusal has to leave nothing half written: no record marked as matched and no velocity in
    // the current workload.
    for (const auto& r : f.state.worldRecords) EXPECT_EQ(r.matched, 0);
    for (const float v : f.current.drawData_.posDeltas) EXPECT_EQ(v, 0.0f);

    // A state whose record lists were never sized takes nothing either.
    WorkloadMatchState unsized;
    // The world, tile and look-at indices used below exist in both workloads, so what stops these
    // calls is the length of the record lists.
    MatchPair pair{f.current, f.previous, unsized, nullptr};
    VelocityFlags flags;
    std::uint8_t tiles = 0, lookAts = 0;
    EXPECT_FALSE(matchWorldTransform(pair, 1, 1, flags));
    EXPECT_FALSE(buildCameraRecord(pair, 0, 0));
    EXPECT_FALSE(interpolateTile(pair, 0, 0, tiles));
    EXPECT_FALSE(interpolateLookAt(pair, 0, 0, lookAts));

    // A vertex range the streams do not hold gives no velocities (the record is still made).
    f.current.drawData_.worldFirstVertices[1] = 1000;
    // The workload has two vertices, so a first vertex of 1000 puts the range beyond the position
    // stream. The transforms can still be paired, since that needs no vertex.
    MatchPair sized = f.pair();
    EXPECT_TRUE(matchWorldTransform(sized, 1, 1, flags));
    EXPECT_EQ(flags.positionsChanged, 0);
}

// A current camera without an identifier accepts a previous one with any identifier, here 77. With
// an identifier the two must be equal, and the never-interpolate value is refused even when both
// sides carry it.
TEST(InterpolationBuilders, CameraRecordsFollowTheGroupIdentifier) {
    struct Case {
        const char* name;
        std::uint32_t currentId, previousId;
        bool matched;
    };
    const Case cases[] = {
        {"no identifier", NoGroupId, 77, true},
        {"same game identifier", 42, 42, true},
        {"different game identifier", 42, 43, false},
        {"never interpolate", NeverInterpolateId, NeverInterpolateId, false},
    };
    for (const Case& c : cases) {
        Frames f;
        const std::uint32_t tp = addCamera(f.previous, translation(1), Matrix::identity(), group(c.previousId));
        const std::uint32_t t = addCamera(f.current, translation(2), Matrix::identity(), group(c.currentId));
        f.size();
        // Set beforehand so that a refused record has a known value to keep; the check below
        // expects 0 when nothing matched.
        f.state.cameraRecords[t].previousIndex = 0;
        // The previous state is passed because a matched camera continues the history kept in the
        // previous camera's record.
        MatchPair pair = f.pair(true);
        EXPECT_EQ(buildCameraRecord(pair, t, tp), c.matched) << c.name;
        const CameraInterpolation& r = f.state.cameraRecords[t];
        EXPECT_EQ(r.matched != 0, c.matched) << c.name;
        EXPECT_EQ(r.previousIndex, c.matched ? tp : 0u) << c.name;
        EXPECT_EQ(r.projectionWeight, -1.0f) << c.name;
        // A matched record took the previous record's history and stored one decomposition.
        EXPECT_EQ(r.state.currentSlot, c.matched ? 1 : 0) << c.name;
    }
}

TEST(InterpolationBuilders, ConsistentScroll) {
    struct Case {
        float a, b, c, d;
        bool expected;
    };
    // The arguments form two pairs, (a, b) and (c, d). Within a pair the moves must share a sign
    // and be of similar size: a ratio of 2.5 passes either way round, 3 fails. A pair of zeros is
    // ignored if the other pair moves, but one zero against a move fails, and so does no movement
    // at all.
    const Case cases[] = {
        {1, 2, 0, 0, true},    {1, 3, 0, 0, false},   {0, 0, 0, 0, false},  {1, 1, 1, 1, true},
        {-1, -2, 0, 0, true},  {1, -1, 0, 0, false},  {1, 1, -1, 1, false}, {0, 0, 2, 1, true},
        {1, 2.5f, 0, 0, true}, {0.4f, 1, 0, 0, true}, {1, 1, 0, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(consistentScroll(c.a, c.b, c.c, c.d), c.expected) << c.a << " " << c.b << " " << c.c << " " << c.d;
}

// Runs one tile through frames whose S corners move by the given amounts, each frame taking the
// previous frame's record.
std::vector<TileInterpolation> scrollTile(const std::vector<float>& moves, std::uint8_t* changed = nullptr) {
    std::vector<TileInterpolation> records;
    TileInterpolation last;
    float s = 0.0f;
    for (const float move : moves) {
        Frames f;
        addTile(f.previous, tile(s, 0, s + 32, 32));
        s += move;
        addTile(f.current, tile(s, 0, s + 32, 32));
        f.size();
        // This hands the last frame's result to the next one. It must follow size(), which would
        // replace the record with an empty one.
        f.previousState.tileRecords[0] = last;
        // The first frame gets no previous state, so the history begins with it.
        MatchPair pair = f.pair(!records.empty());
        std::uint8_t tilesChanged = 0;
        EXPECT_TRUE(interpolateTile(pair, 0, 0, tilesChanged));
        // Overwritten on each frame, so the caller sees the flag of the last one.
        if (changed != nullptr) *changed = tilesChanged;
        last = f.state.tileRecords[0];
        records.push_back(last);
    }
    return records;
}

TEST(InterpolationBuilders, ASteadyTileScrollIsSmoothedOnceItIsActive) {
    // The left corner runs through 1, 2, 3 and 6.
    const auto r = scrollTile({1, 1, 1, 3});
    // Three frames: not active yet, the drawn rectangle is the tile's own.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(r[frame].currentRect[0], static_cast<float>(frame + 1)) << frame;
        EXPECT_EQ(r[frame].count[0], frame + 1);
    }
    // One bit for each frame of consistent scrolling, three so far.
    EXPECT_EQ(r[2].history[0], 0b111);
    // The fourth frame is active: avg 1.5, peak 3, lag 3, step 1.875, offset 1.125.
    EXPECT_EQ(r[3].count[0], 4);
    // The average is (1 + 1 + 1 + 3) / 4 = 1.5, and the offset is what remains of the lag after
    // the step: 3 - 1.875 = 1.125.
    EXPECT_FLOAT_EQ(r[3].offset[0], 1.125f);
    EXPECT_FLOAT_EQ(r[3].currentRect[0], 6.0f - 1.125f);
    // The right edge takes the same offset as the left one, so the drawn rectangle stays 32 wide.
    EXPECT_FLOAT_EQ(r[3].currentRect[2], 38.0f - 1.125f);
    EXPECT_FLOAT_EQ(r[3].previousRect[0], 3.0f);  // the current corner minus the lag
    EXPECT_EQ(r[3].currentRect[1], 0.0f);          // T did not move
    EXPECT_EQ(r[3].matched, 1);
}

TEST(InterpolationBuilders, AJumpOrAReversalResetsATileCornersHistory) {
    const auto jump = scrollTile({1, 1, 1, 6});
    EXPECT_EQ(jump[3].count[0], 0);
    EXPECT_EQ(jump[3].history[0], 0);
    EXPECT_EQ(jump[3].accumulated[0], 0.0f);

    // Unlike the jump, which clears the history to 0, a reversal starts a new run with its own
    // move as the first entry: count 1 and accumulated -1.
    const auto reversal = scrollTile({1, 1, 1, -1});
    EXPECT_EQ(reversal[3].count[0], 1);
    EXPECT_EQ(reversal[3].history[0], 1);
    EXPECT_EQ(reversal[3].accumulated[0], -1.0f);

    // Starts at 1 so that the 0 expected below must have been written by the run.
    std::uint8_t changed = 1;
    scrollTile({0}, &changed);
    EXPECT_EQ(changed, 0);  // a still tile raises nothing
}

TEST(InterpolationBuilders, TilesThatDoNotAgreeStayUnmatched) {
    Frames f;
    InterpolationTile other = tile(0, 0, 8, 8);
    // tile() sets identity[0] alone, so this one element is the whole difference from the plain
    // tile.
    other.identity[2] = 1;
    InterpolationTile nan = tile(0, 0, 8, 8);
    nan.parameters[0] = std::nanf("");
    addTile(f.previous, other);
    addTile(f.previous, nan);
    addTile(f.current, tile(0, 0, 8, 8));
    // The same tile stands at index 1 of both workloads, so a byte-wise comparison would accept
    // the pair and a float comparison does not.
    addTile(f.current, nan);
    f.size();
    MatchPair pair = f.pair();
    std::uint8_t changed = 0;
    EXPECT_FALSE(interpolateTile(pair, 0, 0, changed));
    EXPECT_FALSE(interpolateTile(pair, 1, 1, changed));  // NaN is never equal
    EXPECT_EQ(f.state.tileRecords[0].matched, 0);
    // The previous tile stays free for another current tile after the refusal.
    EXPECT_FALSE(f.state.usedPreviousTiles.test(0));
    EXPECT_EQ(f.state.tileRecords[0].startFactor[0], 1.0f);
}

TEST(InterpolationBuilders, ALookAtPairAlwaysMakesARecord) {
    Frames f;
    DrawLookAt a, b;
    a.x[0] = 1.0f;
    a.y[1] = 1.0f;
    b = a;
    b.x[1] = 0.5f;
    // Both previous look-ats equal a, so a delta can only come from the current side.
    f.previous.drawData_.lookAts = {a, a};
    f.current.drawData_.lookAts = {a, b};
    f.size();
    MatchPair pair = f.pair();
    std::uint8_t changed = 0;
    EXPECT_TRUE(interpolateLookAt(pair, 0, 0, changed));
    EXPECT_EQ(changed, 1);  // also when nothing changed
    EXPECT_EQ(f.state.lookAtRecords[0].delta0, (std::array<float, 4>{0, 0, 0, 0}));
    // Previous look-at 0 was already taken by the call above, and taking it again is allowed. The
    // delta is current minus previous: 0.5 - 0 in the second component of x.
    EXPECT_TRUE(interpolateLookAt(pair, 1, 0, changed));
    EXPECT_EQ(f.state.lookAtRecords[1].delta0, (std::array<float, 4>{0, 0.5f, 0, 0}));
    EXPECT_EQ(f.state.lookAtRecords[1].matched, 1);
    EXPECT_TRUE(f.state.usedPreviousLookAts.test(0));
}

}  // namespace
}  // namespace QX64::testing
