// Handlers of the drawing commands: vertex loads, triangles, depth branches, rectangles, raw
// RDP triangles, S2DEX objects and backgrounds, the extended commands, and where their draw
// calls go. Lists are built in console order with the display-list builder.

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "interpreter_fixture.hpp"
#include "qx64/emulator_configuration.hpp"
#include "qx64/interpreter/handoff.hpp"
#include "qx64/user_configuration.hpp"

namespace {

using namespace qx64test;
using QX64::DrawAttribute;

// Console addresses shared by the tests. The lists, vertices, matrices, viewport and lights lie
// apart, so filling one never overwrites another that the same list still needs.
constexpr std::uint32_t List = 0x10000, Verts = 0x20000, Mtx = 0x21000, Vp = 0x22000, Lights = 0x23000;

// Scales x, y and z only; m[3][3] stays 1 from the identity, so w is untouched.
QX64::Matrix scaleMatrix(float s) {
    QX64::Matrix m = QX64::Matrix::identity();
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    return m;
}

// Runs lists under the F3D microcode. A test takes the commands of scene(), appends its own and
// passes them to runF3D, which ends, stores and walks the list.
class F3DLists : public InterpreterTest {
protected:
    void SetUp() override { startTask(F3DText, F3DData); }
    // Identity model view and projection, a 320x240 viewport, and three vertices in slots 0-2.
    std::vector<Cmd> scene() {
        // Memory is filled when scene() is called, while the returned commands only point at it.
        // The viewport fields are in quarter pixels: 640 gives a half-width of 160 and 480 a
        // half-height of 120.
        memory_.fixedMatrix(Mtx, QX64::Matrix::identity());
        memory_.viewport(Vp, 640, 480, 511, 640, 480, 511);
        memory_.vertices(Verts, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        // In F3D flags, 0x3 loads the projection and 0x2 the model view. Both must precede the
        // vertex command, because vertices are transformed when they are loaded. Slot 3 serves the
        // tests that draw a quad or a second triangle.
        return {f3d::matrix(Mtx, 0x3), f3d::matrix(Mtx, 0x2), f3d::viewport(Vp), f3d::vertex(Verts, 4, 0)};
    }
    // Takes the list by value because it appends the end command, without which the walk would run
    // on into whatever follows in memory.
    void runF3D(std::vector<Cmd> cmds) {
        cmds.push_back(f3d::end());
        memory_.list(List, cmds);
        run(List);
    }
};

TEST_F(F3DLists, BuilderWritesConsoleOrderRecords) {
    runF3D(scene());
    const auto& slots = basicGeometry().slots;
    // Vertex 1 is (1, 0, 0): its x half is the first console halfword.
    EXPECT_EQ(slots[1].raw[0], 0x00);
    // The value 1 is stored as the bytes 00 01, so a loader that swapped bytes within the halfword
    // would put the 1 in raw[0]. A vertex is 16 bytes, and raw[15] checks that the last one
    // arrived too.
    EXPECT_EQ(slots[1].raw[1], 0x01);
    EXPECT_EQ(slots[3].raw[15], 0xFF);
    EXPECT_EQ(state_->rsp->modelViewTop(), QX64::Matrix::identity());
    EXPECT_FLOAT_EQ(state_->rsp->viewport().scale[0], 160.0f);
    EXPECT_FLOAT_EQ(state_->rsp->viewport().translate[1], 120.0f);
    // The vertex at (1, 0) lands one viewport half-width right of the centre.
    EXPECT_FLOAT_EQ(slots[1].screen[0], 320.0f);
    // Screen y grows downwards: the vertex at y 1 lands at 120 - 120 = 0, the top edge.
    EXPECT_FLOAT_EQ(slots[2].screen[1], 0.0f);

    // A negative fraction exercises both halves of the console's fixed-point format: -2.5 is the
    // integer half -3 plus the fraction half 0x8000. Mixing up the halves or losing the sign would
    // show here, while the identity could hide it.
    memory_.fixedMatrix(Mtx + 0x40, scaleMatrix(-2.5f));
    runF3D({f3d::matrix(Mtx + 0x40, 0x2)});
    EXPECT_FLOAT_EQ(state_->rsp->modelViewTop().m[1][1], -2.5f);
}

// Triangles with no state change between them share a draw call; a colour change splits them.
TEST_F(F3DLists, DrawCallsCloseOnlyWhenStateChanges) {
    struct Case {
        const char* name;
        std::vector<Cmd> between;
        std::vector<std::uint32_t> triangles;  // per draw call
    };
    // The expected counts are triangles per draw call. A quad is two triangles and changes no
    // state, so it joins the single triangle before it and the one call holds three.
    const Case cases[] = {
        {"tri, tri", {}, {2}},
        {"tri, setPrimColor, tri", {rdp::primColor(0xFF0000FF)}, {1, 1}},
        {"tri, quad", {f3d::quad(0, 1, 3, 2)}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the workload of the previous case, so that the draw calls and the single flush are
        // counted from zero.
        state_->setWorkload(nullptr);
        std::vector<Cmd> cmds = scene();
        cmds.push_back(f3d::triangle(0, 1, 2));
        cmds.insert(cmds.end(), c.between.begin(), c.between.end());
        // A quad, opcode 0xB5, takes the place of the second triangle. The other cases need that
        // triangle after the commands in between, to show whether they split the draw call.
        if (c.between.empty() || c.between[0].w0 >> 24 != 0xB5) cmds.push_back(f3d::triangle(1, 3, 2));
        cmds.push_back(rdp::fullSync());
        runF3D(cmds);
        const auto calls = basicWorkload().allDrawCalls();
        ASSERT_EQ(calls.size(), c.triangles.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].triangleCount, c.triangles[i]);
            // Calls are numbered in submission order from 0, so the index equals the position in
            // the flattened list.
            EXPECT_EQ(calls[i].callIndex, i);
        }
        EXPECT_EQ(basicWorkload().flushes, 1u);
        EXPECT_NE(mi_ & 0x20, 0u);  // the full sync raised the DP interrupt
    }
}

TEST_F(F3DLists, LightsOfTheDrawCallGoToTheLightList) {
    memory_.light(Lights, 0xFF, 0x80, 0x00, 0, 127, 0);
    // The light after the counted ones is the ambient light. With a count of 1, slot 0 is
    // directional and slot 1 is ambient.
    memory_.light(Lights + 16, 0x20, 0x20, 0x20);
    std::vector<Cmd> cmds = scene();
    cmds.insert(cmds.end(), {f3d::light(0, Lights), f3d::light(1, Lights + 16), f3d::lightCount(1),
                             f3d::triangle(0, 1, 2), rdp::fullSync()});
    runF3D(cmds);
    ASSERT_FALSE(basicWorkload().pairs.empty());
    const auto& pair = basicWorkload().pairs.front();
    // Only the directional light is listed, as the console words held by the RSP. The single
    // finished light list shows that it was closed once for the draw call and not again at the
    // sync.
    ASSERT_EQ(pair.lights.size(), 1u);
    EXPECT_EQ(pair.lights[0].consoleLight, state_->rsp->lights[0]);
    EXPECT_FALSE(pair.lights[0].pointLighting);
    EXPECT_EQ(pair.lightListsFinished, 1u);
}

// Records the slots of every triangle instead of drawing it.
class TriangleRecorder : public QX64::BasicGeometry {
public:
    using BasicGeometry::BasicGeometry;
    // Slots arrive already decoded, three at a time, so a quad or a two-triangle command shows up
    // as two entries in drawing order.
    void drawTriangles(std::uint32_t a, std::uint32_t b, std::uint32_t c) override { drawn.push_back({a, b, c}); }
    std::vector<std::array<std::uint32_t, 3>> drawn;
};

// Each family's triangle and quad commands: where its slots sit in the command and how they are
// scaled (F3D stores slot x 10, Wave Race slot x 5, the F3DEX families slot x 2).
TEST_F(F3DLists, EachFamilyReadsItsTriangleAndQuadSlots) {
    using Tri = std::array<std::uint32_t, 3>;
    // Packs four scaled slots into a word, the first in the top byte. A scaled slot must fit eight
    // bits or it would spill into its neighbour: the largest used are 25 * 10 = 250, 51 * 5 = 255
    // and 127 * 2 = 254. A leading 0 leaves room for an opcode.
    const auto bytes = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t scale) {
        return (a * scale << 24) | (b * scale << 16) | (c * scale << 8) | d * scale;
    };
    // The end opcode is part of the case because the families differ: 0xB8 closes the older lists
    // and 0xDF the F3DEX2 ones. Text and data select the microcode.
    struct Case {
        const char* name;
        std::uint32_t text, data;
        std::uint8_t end;
        Cmd cmd;
        std::vector<Tri> drawn;
    };
    // Quads are split along the diagonal from their first slot: 1, 2, 3, 4 gives (1, 2, 3) and (1,
    // 3, 4). The F3DEX2 quad command already carries both triangles, so its second word repeats
    // slots 8 and 10.
    const Case cases[] = {
        {"F3D triangle", F3DText, F3DData, 0xB8, {op(0xBF), bytes(0, 3, 5, 25, 10)}, {{3, 5, 25}}},
        {"F3D quad", F3DText, F3DData, 0xB8, {op(0xB5), bytes(1, 2, 3, 4, 10)}, {{1, 2, 3}, {1, 3, 4}}},
        {"Wave Race triangle", WRText, WRData, 0xB8, {op(0xBF), bytes(0, 3, 5, 51, 5)}, {{3, 5, 51}}},
        {"Wave Race two triangles", WRText, WRData, 0xB8,
         {op(0xB1) | bytes(0, 1, 2, 3, 5), bytes(0, 4, 5, 6, 5)}, {{1, 2, 3}, {4, 5, 6}}},
        {"Wave Race quad", WRText, WRData, 0xB8, {op(0xB5), bytes(7, 8, 9, 10, 5)}, {{7, 8, 9}, {7, 9, 10}}},
        {"F3DEX triangle", ExText, ExData, 0xB8, {op(0xBF), bytes(0, 3, 5, 127, 2)}, {{3, 5, 127}}},
        {"F3DEX two triangles", ExText, ExData, 0xB8,
         {op(0xB1) | bytes(0, 1, 2, 3, 2), bytes(0, 4, 5, 6, 2)}, {{1, 2, 3}, {4, 5, 6}}},
        {"F3DEX quad", ExText, ExData, 0xB8, {op(0xB5), bytes(100, 101, 102, 103, 2)},
         {{100, 101, 102}, {100, 102, 103}}},
        {"F3DEX2 triangle", Text, Data, 0xDF, {op(0x05) | bytes(0, 3, 5, 7, 2), 0}, {{3, 5, 7}}},
        {"F3DEX2 two triangles", Text, Data, 0xDF,
         {op(0x06) | bytes(0, 1, 2, 3, 2), bytes(0, 4, 5, 6, 2)}, {{1, 2, 3}, {4, 5, 6}}},
        {"F3DEX2 quad", Text, Data, 0xDF, {op(0x07) | bytes(0, 8, 9, 10, 2), bytes(0, 8, 10, 11, 2)},
         {{8, 9, 10}, {8, 10, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_unique<TriangleRecorder>(*state_);
        // Taken before the move, because ownership passes to the state. The reference stays good
        // until the next case replaces the geometry.
        TriangleRecorder& seen = *recorder;
        state_->geometry = std::move(recorder);
        startTask(c.text, c.data);
        runList({c.cmd}, c.end);
        EXPECT_EQ(seen.drawn, c.drawn);
    }
}

TEST_F(F3DLists, CulledTrianglesDrawNothing) {
    std::vector<Cmd> cmds = scene();
    // Mode bits 0x1000 and 0x2000 cull front and back faces, so the triangle is dropped whichever
    // way it winds. The full sync that follows must not submit an empty draw call for it.
    cmds.insert(cmds.end(), {f3d::setGeometryMode(0x3000), f3d::triangle(0, 1, 2), rdp::fullSync()});
    runF3D(cmds);
    EXPECT_TRUE(basicWorkload().allDrawCalls().empty());
}

// Loads must fit the 256 slots as a whole.
TEST_F(F3DLists, VertexLoadsFitTheSlots) {
    // One vertex more than fits from slot 240. The x values 100 to 116 identify each source vertex
    // in the slot it reaches.
    std::vector<Vertex> many(17);
    for (std::size_t i = 0; i < many.size(); ++i) many[i].x = static_cast<std::int16_t>(100 + i);
    memory_.vertices(Verts, many);
    auto& g = basicGeometry();
    struct Case {
        std::uint32_t count, first;
        bool loaded;
    };
    // The range test is on first + count: 240 + 16 = 256 just fits and 240 + 17 = 257 does not. A
    // load that does not fit is refused whole, not shortened, and a count of zero loads nothing.
    for (const Case& c : {Case{16, 240, true}, Case{17, 240, false}, Case{1, 256, false}, Case{0, 10, false}}) {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.first);
        // The counter runs on across the cases, so each one compares the difference.
        const std::uint64_t before = g.verticesLoaded;
        g.setVertex(Verts, c.count, c.first);
        EXPECT_EQ(g.verticesLoaded - before, c.loaded ? c.count : 0u);
    }
    // Slot 255 is the sixteenth vertex loaded from slot 240, index 15, with x = 115. That fits the
    // low byte, raw[1].
    EXPECT_EQ(g.slots[255].raw[1], 100 + 15);
    // The extended load reaches the high slots from a display list.
    runF3D({{0x00515864, 0x10000064}, {0x64000014, (16u << 8) | 240}, {0, Verts}});
    // Sixteen came from the one direct load that fitted and sixteen from the list. In that list
    // the first command selects 0x64 as the extended opcode, the second holds count and first
    // slot, and the third holds the address.
    EXPECT_EQ(g.verticesLoaded, 32u);
}

TEST_F(F3DLists, VerticesOutsideConsoleMemoryAreIgnored) {
    // Only two of the four 16-byte vertices would fit in the last 32 bytes of memory. The whole
    // load is dropped, and the fill colour behind it proves that the list is still walked.
    const std::string err = captureStderr([&] { runF3D({f3d::vertex(RamSize - 32, 4, 0), rdp::fillColor(0x5)}); });
    EXPECT_NE(err.find("vertices lie outside console memory"), std::string::npos);
    EXPECT_EQ(basicGeometry().verticesLoaded, 0u);
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 5u);  // the walk went on
}

TEST_F(F3DLists, ModifyVertexThroughMoveWord) {
    std::vector<Cmd> cmds = scene();
    // The offset is slot * 40 plus a field offset. Field 24 holds the screen position as two
    // halfwords in quarter pixels: 0x0028 is 40, or 10 pixels, and 0x0050 is 80, or 20 pixels.
    cmds.push_back(f3d::moveWord(12, 2 * 40 + 24, 0x00280050));  // slot 2, screen position
    cmds.push_back(f3d::moveWord(12, 3 * 40 + 16, 0x11223344));  // slot 3, colour
    runF3D(cmds);
    EXPECT_FLOAT_EQ(basicGeometry().slots[2].screen[0], 10.0f);
    EXPECT_FLOAT_EQ(basicGeometry().slots[2].screen[1], 20.0f);
    // The colour word lands in bytes 12 to 15 of the vertex in console order, its top byte first.
    EXPECT_EQ(basicGeometry().slots[3].raw[12], 0x11);
    EXPECT_EQ(basicGeometry().slots[3].raw[15], 0x44);
}

// Index fields wider than the arrays they select skip their command.
TEST_F(F3DLists, OutOfRangeIndicesSkipTheCommand) {
    // Sets a count that is neither the start value nor one of the bad values, so a later change by
    // a refused command would be visible.
    runF3D({f3d::lightCount(2)});
    ASSERT_EQ(state_->rsp->lightsCount, 2);
    const std::string err = captureStderr([&] {
        // Each index lies just past its array. A count word of 9 * 32 means 9 - 1 = 8 lights, and
        // a word of 0 means -1. The clip-ratio offset 4 + 8 * 4 selects entry 4 of entries 0 to 3.
        runF3D({f3d::moveWord(2, 0, 0),                   // count (0 >> 5) - 1
                f3d::moveWord(2, 0, 9 * 32),              // eight lights leave no ambient slot
                f3d::moveWord(10, 8 << 5, 0x12345678),    // light colour 8
                f3d::moveWord(4, 4 + 8 * 4, 7),           // clip-ratio entry 4
                f3d::moveWord(12, 256 * 40 + 16, 0xFF)});  // vertex 256
    });
    EXPECT_EQ(state_->rsp->lightsCount, 2);
    // The clip ratios still hold their start values, so the write of 7 did not reach the last
    // entry or wrap to the first.
    EXPECT_EQ(state_->rsp->clipRatio, (std::array<std::int16_t, 4>{1, 1, -1, -1}));
    EXPECT_NE(err.find("light count"), std::string::npos);
    EXPECT_NE(err.find("vertex slot"), std::string::npos);
}

TEST_F(F3DLists, FullSyncThroughTheStateFlush) {
    std::vector<Cmd> cmds = scene();
    // The same triangle before each of two syncs: the second one must open a new framebuffer pair,
    // since the first sync has closed the pair and flushed the workload.
    cmds.insert(cmds.end(), {f3d::triangle(0, 1, 2), rdp::fullSync(), f3d::triangle(0, 1, 2), rdp::fullSync()});
    runF3D(cmds);
    const auto& w = basicWorkload();
    EXPECT_EQ(w.flushes, 2u);
    ASSERT_EQ(w.pairs.size(), 2u);
    EXPECT_TRUE(w.pairs[0].closed);
    EXPECT_EQ(w.pairs[0].closeReason, 5u);
    // The pair remembers the address of the list that was being walked, here the start of the
    // top-level list.
    EXPECT_EQ(w.pairs[0].displayListAddress, List);
}

// Rectangles of the shared RDP table.
TEST_F(F3DLists, RectanglesReadTheirFollowingCommands) {
    // The builder returns three commands: the rectangle and two that carry the texture coordinates
    // and their steps. The handler must consume the followers, so the next rectangle in the list
    // is the fill.
    std::vector<Cmd> cmds = rdp::textureRectangle(40, 80, 120, 160, 3, 32, -64, 1024, 2048);
    cmds.push_back(rdp::fillRectangle(0, 0, 400, 300));
    runF3D(cmds);
    const auto& rects = basicGeometry().rectangles;
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].ulx, 40);
    EXPECT_EQ(rects[0].lry, 160);
    EXPECT_EQ(rects[0].tile, 3);
    EXPECT_EQ(rects[0].s, 32);
    // The coordinate is a signed 16-bit field; without sign extension -64 would read as 65472.
    EXPECT_EQ(rects[0].t, -64);
    EXPECT_EQ(rects[0].dsdx, 1024);
    EXPECT_EQ(rects[0].dtdy, 2048);
    EXPECT_FALSE(rects[0].filled);
    EXPECT_TRUE(rects[1].filled);
    EXPECT_EQ(rects[1].lrx, 400);
}

TEST_F(F3DLists, TextureRectangleAtTheEndOfMemoryEndsTheList) {
    // Leaves room for two commands only. The rectangle needs two followers, and the second would
    // start exactly at the end of memory, so the handler must stop the list before reading it and
    // draw nothing.
    const std::uint32_t last = RamSize - 16;
    memory_.list(last, {rdp::textureRectangle(0, 0, 4, 4, 0, 0, 0, 0, 0)[0], f3d::end()});
    const std::string err = captureStderr([&] { run(last); });
    EXPECT_NE(err.find("texture rectangle runs past"), std::string::npos);
    EXPECT_TRUE(basicGeometry().rectangles.empty());
}

// Branch on depth: the vertex at z 0 lies at 511 depth units, the one at z 1 at 1022.
class DepthBranch : public InterpreterTest {};

TEST_F(DepthBranch, TakenOnlyWhenTheVertexIsNearerThanTheThreshold) {
    struct Case {
        bool f3dex2;
        std::uint32_t slot;
        bool taken;
    };
    // Both vertices run against one threshold in both families, so each family shows a taken and
    // an untaken branch.
    for (const Case& c : {Case{true, 0, true}, Case{true, 1, false}, Case{false, 0, true}, Case{false, 1, false}}) {
        SCOPED_TRACE(testing::Message() << (c.f3dex2 ? "F3DEX2" : "F3DEX") << " slot " << c.slot);
        startTask(c.f3dex2 ? Text : ExText, c.f3dex2 ? Data : ExData);
        memory_.fixedMatrix(Mtx, QX64::Matrix::identity());
        memory_.viewport(Vp, 640, 480, 511, 640, 480, 511);
        memory_.vertices(Verts, {{0, 0, 0}, {0, 0, 1}});
        memory_.list(0x30000, {rdp::fillColor(0xAA), f3dex2::end()});
        // The threshold is 16.16 fixed point. At 600 it lies between the two vertices: 511 is
        // nearer and branches, 1022 is farther and does not.
        const std::uint32_t depth = 600u << 16;
        std::vector<Cmd> cmds;
        if (c.f3dex2) {
            // The branch command has no room for its target, so the preceding half-word command
            // supplies 0x30000 and must come first. Matrices and viewport come before the vertices
            // because the depth compared is the one computed at load.
            cmds = {f3dex2::matrix(Mtx, 0x6), f3dex2::matrix(Mtx, 0x2), f3dex2::viewport(Vp), f3dex2::vertex(Verts, 2, 0),
                    f3dex2::rdpHalf1(0x30000), f3dex2::branchZ(c.slot, depth), rdp::fillColor(0xBB), f3dex2::end()};
        } else {
            cmds = {f3d::matrix(Mtx, 0x3), f3d::matrix(Mtx, 0x2), f3d::viewport(Vp), f3dex::vertex(Verts, 2, 0),
                    f3dex::rdpHalf1(0x30000), f3dex::branchZ(c.slot, depth), rdp::fillColor(0xBB), f3d::end()};
            // F3DEX ends a list with another opcode than F3DEX2, so the second command of the
            // target, eight bytes in, is replaced.
            memory_.list(0x30008, {f3d::end()});
        }
        // Clears what the previous case left behind; otherwise a list that never ran could pass on
        // the old colour.
        state_->rdp->setFillColor(0);
        memory_.list(List, cmds);
        run(List);
        // A taken branch does not return. If it did, the 0xBB after it would overwrite the 0xAA
        // set by the target.
        EXPECT_EQ(state_->rdp->fillColorStack.top(), c.taken ? 0xAAu : 0xBBu);
    }
}

TEST_F(DepthBranch, SlotBeyondTheArrayIsSkipped) {
    startTask(ExText, ExData);
    memory_.list(0x30000, {rdp::fillColor(0xAA), f3d::end()});
    const std::string err = captureStderr([&] {
        // The vertex field holds the slot times two, so 0xFFE selects slot 2047, far beyond the
        // 256 slots. The command is dropped with a message and the walk takes the next one.
        memory_.list(List, {f3dex::rdpHalf1(0x30000), {op(0xB0) | 0xFFE, 0xFFFFFFFF}, rdp::fillColor(0xBB), f3d::end()});
        run(List);
    });
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0xBBu);
    EXPECT_NE(err.find("vertex slot beyond"), std::string::npos);
}

TEST_F(DepthBranch, ForcedBranchAndBadTargets) {
    startTask();
    memory_.list(0x30000, {rdp::fillColor(0xAA), f3dex2::end()});
    // The first command selects opcode 0x64 for extended commands and the second, index 0x11 with
    // value 1, switches on forced branching. No vertex was loaded, so the branch is taken by force
    // and not by a depth comparison.
    memory_.list(List, {{op(0xE0) | 0x515864, 0x10000064}, {0x64000011, 1}, f3dex2::rdpHalf1(0x30000),
                        f3dex2::branchZ(5, 0), rdp::fillColor(0xBB), f3dex2::end()});
    run(List);
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0xAAu);
    const std::string err = captureStderr([&] {
        // A target that cannot be walked is refused with a message, and the list goes on behind
        // the branch, which leaves 0xCC as the last colour.
        memory_.list(List, {f3dex2::rdpHalf1(0x00F00000), f3dex2::branchZ(5, 0), rdp::fillColor(0xCC), f3dex2::end()});
        run(List);
    });
    EXPECT_NE(err.find("not taken"), std::string::npos);
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0xCCu);
}

// Raw RDP triangles.
class RawTriangles : public InterpreterTest {};

TEST_F(RawTriangles, SplitCommandEqualsTheWholeOne) {
    // A shaded, textured, depth-buffered triangle: 22 words.
    std::vector<Cmd> tri(22);
    // The fixed seed gives the same words in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (Cmd& c : tri) c = {static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng())};
    // Opcode 0x0F has every optional part: 4 words of edges, 8 of shade, 8 of texture and 2 of
    // depth make 22. The 3 in bits 16 to 18 is the tile; the level bits above it are cleared.
    tri[0].w0 = (0x0Fu << 24) | (0x3u << 16) | (tri[0].w0 & 0xFFFF);
    memory_.list(0x20000, tri);
    interpreter_->processRDPLists(0x20000, at(0x20000), at(0x20000) + 22);
    ASSERT_EQ(basicGeometry().rdpTriangles.size(), 1u);
    // Copied by value, because the list it comes from is cleared before each split run.
    const QX64::RDPTriangle whole = basicGeometry().rdpTriangles[0];
    // Closes the draw call, so the reference call holds this triangle alone and can be compared
    // with one call per cut.
    state_->submitDrawCall();
    const QX64::DrawCall wholeCall = basicWorkload().allDrawCalls().back();
    // The cuts leave the least possible in the first part (1 word), a break inside the shade words
    // (9), and all but the last word (21).
    for (const std::size_t cut : {std::size_t{1}, std::size_t{9}, std::size_t{21}}) {
        SCOPED_TRACE(cut);
        basicGeometry().rdpTriangles.clear();
        // The incomplete command must be kept back and not drawn. The next call then supplies the
        // rest from the address 8 bytes per word further on, as when the console extends its RDP
        // list in steps.
        interpreter_->processRDPLists(0x20000, at(0x20000), at(0x20000) + cut);
        EXPECT_TRUE(basicGeometry().rdpTriangles.empty());
        interpreter_->processRDPLists(0x20000 + 8 * cut, at(0x20000) + cut, at(0x20000) + 22);
        ASSERT_EQ(basicGeometry().rdpTriangles.size(), 1u);
        const QX64::RDPTriangle& split = basicGeometry().rdpTriangles[0];
        // Compares bits, since the random words may produce values such as NaN that are unequal to
        // themselves.
        EXPECT_EQ(std::memcmp(&split.vertices, &whole.vertices, sizeof(whole.vertices)), 0);
        EXPECT_EQ(split.tile, whole.tile);
        state_->submitDrawCall();
        const QX64::DrawCall call = basicWorkload().allDrawCalls().back();
        EXPECT_EQ(call.triangleCount, wholeCall.triangleCount);
        EXPECT_EQ(call.type, wholeCall.type);
        EXPECT_EQ(call.textureTile, wholeCall.textureTile);
        EXPECT_EQ(call.textureLevels, wholeCall.textureLevels);
        EXPECT_EQ(call.otherMode, wholeCall.otherMode);
    }
}

TEST_F(RawTriangles, RDPListTextureRectangleReadsItsSecondWord) {
    // Two 64-bit words make one rectangle here, with no half-word commands between. The first word
    // holds the lower right corner and then tile and upper left corner; the second packs s, t and
    // the two steps as halfwords.
    memory_.list(0x20000, {{0x24000000 | (100 << 12) | 200, (2u << 24) | (4 << 12) | 8}, {0x00200040, 0x04000400}});
    interpreter_->processRDPLists(0x20000, at(0x20000), at(0x20000) + 2);
    ASSERT_EQ(basicGeometry().rectangles.size(), 1u);
    const auto& r = basicGeometry().rectangles[0];
    EXPECT_EQ(r.ulx, 4);
    EXPECT_EQ(r.lrx, 100);
    EXPECT_EQ(r.tile, 2);
    EXPECT_EQ(r.s, 0x20);
    EXPECT_EQ(r.t, 0x40);
    EXPECT_EQ(r.dsdx, 0x400);
}

// F3DEX2 moves: light index 10 reaches a look-at direction or a light by its offset.
TEST_F(DepthBranch, F3DEX2MoveMemoryLightOffsets) {
    startTask();
    memory_.light(Lights, 0x10, 0x20, 0x30, 0, 0, 127);
    // The offset field counts units of 8 bytes. Offset 0 is the first look-at direction; two
    // directions of 24 bytes precede the lights, so 6 * 8 = 48 is light 0. Both commands read the
    // same record, once as a direction and once as a light.
    memory_.list(List, {{op(0xDC) | (0 << 8) | 10, Lights}, {op(0xDC) | (6 << 8) | 10, Lights}, f3dex2::end()});
    run(List);
    // The direction byte 127 is the largest positive value and normalizes to 1.
    EXPECT_FLOAT_EQ(state_->rsp->lookAt[0][2], 1.0f);
    std::uint8_t first[4];
    std::memcpy(first, state_->rsp->lights[0].data(), 4);
    EXPECT_EQ(first[3], 0x10);  // host order: the console's first byte is the word's top
}

// S2DEX2: texture rectangles need their coordinates after them; backgrounds draw in groups.
class S2DEX2Lists : public InterpreterTest {
protected:
    void SetUp() override { startTask(S2DText, S2DData); }
};

TEST_F(S2DEX2Lists, TextureRectangleNeedsItsHalfWord) {
    std::vector<Cmd> drawn = rdp::textureRectangle(0, 0, 40, 40, 0, 0, 0, 1024, 1024, 0xE1, 0xF1);
    // The same rectangle with its two followers in the opposite order, 0xF1 before 0xE1. S2DEX2
    // expects 0xE1 first, so this one is skipped and only the first rectangle is drawn.
    std::vector<Cmd> skipped = rdp::textureRectangle(0, 0, 40, 40, 0, 0, 0, 1024, 1024, 0xF1, 0xE1);
    drawn.insert(drawn.end(), skipped.begin(), skipped.end());
    drawn.push_back(f3dex2::end());
    memory_.list(List, drawn);
    run(List);
    EXPECT_EQ(basicGeometry().rectangles.size(), 1u);
}

TEST_F(S2DEX2Lists, BackgroundCopyDrawsOneGroupOfStrips) {
    // A 64x32 16-bit image, 8 rows a strip (tmemH 16 rows, halved for 16-bit texels).
    const std::uint32_t bg = 0x30000;
    // Pairs of byte offset and halfword in the background record. Sizes and positions have two
    // fraction bits, so 64 << 2 is 64 pixels and the frame's x of 8 is 2 pixels.
    const std::pair<std::uint32_t, std::uint16_t> fields[] = {
        {0, 0}, {2, 64 << 2}, {4, 8}, {6, 64 << 2},     // imageX, imageW, frameX, frameW
        {8, 0}, {10, 32 << 2}, {12, 12}, {14, 32 << 2},  // imageY, imageH, frameY, frameH
        {20, 0}, {24, 0}, {26, 0}, {28, 64}, {30, 64},   // load, palette, flip, tmemW, tmemH
    };
    for (const auto& [offset, value] : fields) memory_.u16(bg + offset, value);
    memory_.u32(bg + 16, 0x00040000);  // image address
    memory_.u8(bg + 22, 0);            // RGBA
    memory_.u8(bg + 23, 2);            // 16-bit
    memory_.list(List, {{op(0x0A), bg}, f3dex2::end()});
    run(List);
    const auto& rects = basicGeometry().rectangles;
    ASSERT_EQ(rects.size(), 4u);
    // Strip 1 starts eight rows below the frame's top: 12 + 8 * 4 = 44 in quarter pixels. The last
    // strip ends at 12 + 128 - 4 = 136, because the lower edge names the last row and not the one
    // after it.
    EXPECT_EQ(rects[1].uly, 12 + 8 * 4);
    EXPECT_EQ(rects[3].lry, 12 + 32 * 4 - 4);
    ASSERT_EQ(basicWorkload().drawCallGroups.size(), 1u);
    EXPECT_EQ(basicWorkload().drawCallGroups[0].drawCallCount, 4u);
    // A row of 64 two-byte texels is 128 bytes, or 16 TMEM words.
    EXPECT_EQ(state_->rdp->tiles[7].line, (64 << 2) >> 4);
    // The command is listed with its draw calls and the hash of its image.
    ASSERT_EQ(basicWorkload().s2dCommands.size(), 1u);
    const QX64::S2DCommand& command = basicWorkload().s2dCommands[0];
    const QX64::DrawCallGroup& group = basicWorkload().drawCallGroups[0];
    // The command entry and the group must point at the same first draw call, since both describe
    // the four strips of one background.
    EXPECT_EQ(command.framebufferPairIndex, group.framebufferPairIndex);
    EXPECT_EQ(command.projectionIndex, group.projectionIndex);
    EXPECT_EQ(command.drawCallIndex, group.drawCallIndex);
    EXPECT_EQ(command.drawCallCount, 4u);
    EXPECT_NE(command.textureHash, 0u);
    // Another image names another texture (the first hash is kept by value: the list grows).
    const std::uint64_t firstHash = command.textureHash;
    memory_.u32(bg + 16, 0x00050000);
    // Makes the contents of the second image differ from the first as well as its address, so the
    // hashes must differ.
    memory_.u32(0x50000, 0x12345678);
    run(List);
    ASSERT_EQ(basicWorkload().s2dCommands.size(), 2u);
    EXPECT_NE(basicWorkload().s2dCommands[1].textureHash, firstHash);
}

TEST_F(S2DEX2Lists, BackgroundStripsCountAgainstTheWalksCommandLimit) {
    // One row a strip over a 16383-row image, drawn again and again by a list that calls itself.
    const std::uint32_t bg = 0x30000;
    // The image height 0xFFFC is 16383 rows in quarter units, and so little TMEM is offered that a
    // strip holds a single row. One command thus produces many rectangles.
    const std::pair<std::uint32_t, std::uint16_t> fields[] = {
        {0, 0}, {2, 8 << 2}, {4, 0}, {6, 8 << 2}, {8, 0}, {10, 0xFFFC}, {12, 0}, {14, 8 << 2},
        {20, 0}, {24, 0}, {26, 0}, {28, 8}, {30, 2},
    };
    for (const auto& [offset, value] : fields) memory_.u16(bg + offset, value);
    memory_.u32(bg + 16, 0x00040000);
    memory_.u8(bg + 22, 0);
    memory_.u8(bg + 23, 2);
    // The second command branches back to the list's own start without a return, so only the
    // command limit can stop the walk.
    memory_.list(List, {{op(0x0A), bg}, {0xDE010000, List}});
    const std::string err = captureStderr([&] { run(List); });
    EXPECT_NE(err.find("has no end"), std::string::npos);
    const std::size_t drawn = basicGeometry().rectangles.size();
    EXPECT_GT(drawn, 0u);
    // A pass is only two commands. If strips were not counted, the rectangles could reach half the
    // limit times the strips of one background; the bound allows about half the limit, plus room
    // for the background being drawn when the limit is met.
    EXPECT_LE(drawn, QX64::Interpreter::MaxCommandsPerWalk / 2 + 0x10000);
}

TEST_F(S2DEX2Lists, ObjectTextureLoadsOncePerStatus) {
    const std::uint32_t obj = 0x30000;
    // A 24-byte object texture record; the 23 in the commands below is its size minus one. The
    // status offset 4 is in bytes and picks word 1. A load happens only when that word, under the
    // mask, differs from the flag, and afterwards the word holds the flag.
    memory_.u32(obj + 0, 0x00001033);  // block load
    memory_.u32(obj + 4, 0x00040000);
    memory_.u16(obj + 8, 0x100);       // TMEM
    memory_.u16(obj + 10, 511);        // texels - 1
    memory_.u16(obj + 12, 0x800);      // dxt
    memory_.u16(obj + 14, 4);          // status word 1
    memory_.u32(obj + 16, 0x12);       // flag
    memory_.u32(obj + 20, 0xFF);       // mask
    memory_.list(List, {{op(0x05) | 23, obj}, {op(0x05) | 23, obj}, f3dex2::end()});
    run(List);
    EXPECT_EQ(state_->s2dex.loadStatus[1], 0x12u);
    EXPECT_EQ(state_->s2dex.objectFlag, 129);
    EXPECT_EQ(state_->rdp->tiles[7].tmem, 0x100);
    EXPECT_EQ(state_->loadOperations.size(), 1u);  // the second one found its status set
    // A new task forgets the status words and puts objectFlag back, so a load is not skipped on
    // the strength of what an earlier task had in TMEM.
    startTask(S2DText, S2DData);
    EXPECT_EQ(state_->s2dex.objectFlag, 128);
    EXPECT_EQ(state_->s2dex.loadStatus[1], 0u);

    // Byte offset 16 would be status word 4, while the words are 0 to 3.
    memory_.u16(obj + 14, 16);  // a status word beyond the four
    const std::string err = captureStderr([&] { run(List); });
    EXPECT_NE(err.find("beyond the four"), std::string::npos);
}

// Draw-call groups and the other state services.
class Services : public InterpreterTest {};

TEST_F(Services, DrawCallGroups) {
    // The group is identified by the address of its command; the contents of a and b play no part.
    const QX64::DisplayList a{}, b{};
    state_->beginDrawCallGroup(&a);
    state_->drawCall.triangleCount = 1;
    state_->beginDrawCallGroup(&a);  // the same command keeps the running count
    state_->submitDrawCall();
    // This draw call is left open on purpose. Ending the group has to submit it first, which
    // brings the count to 2; otherwise it would fall outside its group.
    state_->drawCall.triangleCount = 2;
    state_->endDrawCallGroup();
    ASSERT_EQ(basicWorkload().drawCallGroups.size(), 1u);
    EXPECT_EQ(basicWorkload().drawCallGroups[0].drawCallCount, 2u);
    EXPECT_EQ(basicWorkload().drawCallGroups[0].command, &a);
    state_->beginDrawCallGroup(&b);
    state_->endDrawCallGroup();  // no draw calls: nothing appended
    EXPECT_EQ(basicWorkload().drawCallGroups.size(), 1u);
    // Ending a group clears its command, even when nothing was appended, so the next begin with
    // the same address starts a new group.
    EXPECT_EQ(state_->drawCallGroup.command, nullptr);
}

TEST_F(Services, CaptureNotesWhereItsDrawCallsBegin) {
    // One call before the capture begins, so the first captured call has index 1 and a capture
    // that noted 0 would be caught.
    state_->drawCall.triangleCount = 1;
    state_->submitDrawCall();
    state_->drawCallCapture.active = true;
    for (int i = 0; i < 3; ++i) {
        state_->drawCall.triangleCount = 1;
        state_->submitDrawCall();
    }
    // Only the calls after active was set are counted; the index stays at the first of the three.
    EXPECT_EQ(state_->drawCallCapture.count, 3u);
    EXPECT_EQ(state_->drawCallCapture.framebufferPairIndex, 0u);
    EXPECT_EQ(state_->drawCallCapture.drawCallIndex, 1u);
}

TEST_F(Services, SetupAndMultisamplingTakeTheSampleCount) {
    QX64::StateServices services;
    // The state keeps the base-two logarithm: 4 samples are stored as 2 and 8 samples as 3.
    services.sampleCount = 4;
    state_->setup(services);
    EXPECT_EQ(state_->sampleCountLog2, 2);
    services.sampleCount = 3;  // not a power of two: kept as it was
    state_->setup(services);
    EXPECT_EQ(state_->sampleCountLog2, 2);
    QX64::UserConfiguration user;
    user.antialiasing = QX64::UserConfiguration::Antialiasing::MSAA8X;
    services.userConfiguration = &user;
    state_->setup(services);
    // Takes the sample count from the user configuration handed over by setup. The service's own
    // count is still the refused 3, so the new value can only come from MSAA8X.
    state_->updateMultisampling();
    EXPECT_EQ(state_->sampleCountLog2, 3);
}

TEST(FileFilter, ConvertsUTF8AndRefusesBrokenText) {
    // The two-byte sequence becomes one UTF-16 unit and the four-byte one a surrogate pair, so the
    // converted name is checked on both paths.
    const QX64::FileFilter f("Images \xC3\xA9\xF0\x9F\x98\x80", "*.png");
    EXPECT_EQ(f.name, std::u16string(u"Images \u00E9\U0001F600"));
    EXPECT_EQ(f.pattern, std::u16string(u"*.png"));
    // Four ways to be invalid: a lead byte with nothing after it, an overlong form of zero, an
    // encoded surrogate (U+D800), and a byte that never occurs in UTF-8.
    for (const char* bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xFF"}) {
        EXPECT_THROW(QX64::FileFilter(bad, "*"), std::invalid_argument) << bad;
    }
}

// Every command of each family's table has its handler.
TEST(HandlerTables, EveryFamilyCommandIsInstalled) {
    using QX64::GBIUCode;
    struct Family {
        GBIUCode ucode;
        std::vector<std::uint32_t> opcodes;
    };
    // Opcodes that every family must have in addition to its own list.
    const std::vector<std::uint32_t> rdpCommands = {0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE,
                                                    0xF0, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC};
    const std::vector<std::uint32_t> f3d = {0x00, 0x01, 0x03, 0x04, 0x06, 0x09, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8,
                                            0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xEF, 0xFD, 0xFE, 0xFF};
    const std::vector<std::uint32_t> f3dex2 = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xD5, 0xD6, 0xD7,
                                               0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2,
                                               0xE3, 0xEF, 0xF1, 0xFD, 0xFE, 0xFF};
    // Takes the list by value and returns the changed copy, so the base lists stay whole for the
    // families that follow.
    const auto without = [](std::vector<std::uint32_t> a, std::uint32_t op) {
        std::erase(a, op);
        return a;
    };
    const auto plus = [](std::vector<std::uint32_t> a, std::initializer_list<std::uint32_t> b) {
        a.insert(a.end(), b);
        return a;
    };
    const std::vector<Family> families = {
        {GBIUCode::F3D, f3d},
        {GBIUCode::F3DGE007, plus(f3d, {0xB1})},
        {GBIUCode::F3DPD, plus(f3d, {0x07, 0xB1})},
        {GBIUCode::F3DWaveRace, plus(without(f3d, 0xB4), {0xB1, 0xB2})},
        {GBIUCode::F3DEX, plus(f3d, {0xAF, 0xB0, 0xB1, 0xB2})},
        {GBIUCode::F3DEX2, f3dex2},
        {GBIUCode::F3DZEX2, f3dex2},
        {GBIUCode::L3DEX2, f3dex2},
        {GBIUCode::S2DEX, {0x00, 0x01, 0x02, 0x06, 0xAF, 0xB1, 0xB3, 0xB4, 0xB8, 0xB9, 0xBA, 0xBC, 0xC1, 0xC2, 0xC3, 0xC4,
                           0xE4, 0xFD, 0xFE, 0xFF}},
        {GBIUCode::S2DEX2, {0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0xDB, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3,
                            0xE4, 0xEF, 0xF1, 0xFD, 0xFE, 0xFF}},
    };
    const QX64::GBIFamilyRoutines& routines = QX64::interpreterRoutines();
    for (const Family& f : families) {
        SCOPED_TRACE(static_cast<int>(f.ucode));
        QX64::GBI gbi;
        // The common entries go in first and the family's setup runs second, so that a family can
        // replace or remove one of them. The flag is true for display lists and false for raw RDP
        // lists.
        QX64::GBI::setupCommon(gbi, true, routines.common);
        const auto setup = routines.familySetup[static_cast<std::size_t>(f.ucode)];
        // Asserts rather than expects, because the next line calls through this pointer.
        ASSERT_NE(setup, nullptr);
        setup(gbi);
        std::set<std::uint32_t> all(rdpCommands.begin(), rdpCommands.end());
        all.insert(f.opcodes.begin(), f.opcodes.end());
        for (const std::uint32_t opcode : all) EXPECT_NE(gbi.map[opcode], nullptr) << std::hex << opcode;
    }
    // The F3D family's variants replace these entries.
    QX64::GBI f3dRecord, geRecord, wrRecord;
    for (auto* g : {&f3dRecord, &geRecord, &wrRecord}) QX64::GBI::setupCommon(*g, true, routines.common);
    routines.familySetup[static_cast<std::size_t>(GBIUCode::F3D)](f3dRecord);
    routines.familySetup[static_cast<std::size_t>(GBIUCode::F3DGE007)](geRecord);
    routines.familySetup[static_cast<std::size_t>(GBIUCode::F3DWaveRace)](wrRecord);
    // Guards against a variant that merely keeps the F3D entries: GE007 has its own 0xBD, and Wave
    // Race clears 0xB4 and reads its vertex command 0x04 in another layout.
    EXPECT_NE(geRecord.map[0xBD], f3dRecord.map[0xBD]);
    EXPECT_EQ(wrRecord.map[0xB4], nullptr);
    EXPECT_NE(wrRecord.map[0x04], f3dRecord.map[0x04]);

    QX64::GBI raw;
    QX64::GBI::setupCommon(raw, false, routines.common);
    // Raw RDP lists have eight triangle commands, 0x08 to 0x0F, one for each combination of shade,
    // texture and depth.
    for (std::uint32_t id = 0x08; id <= 0x0F; ++id) EXPECT_NE(raw.map[id], nullptr);
    EXPECT_NE(raw.map[0x24], nullptr);
    EXPECT_NE(raw.map[0x24], f3dRecord.map[0xE4]);  // the RDP-list form reads its own second word
}

TEST(HandlerTables, EveryExtendedCommandIsInstalled) {
    // Has to be constructed before the table is read, since construction installs the handlers;
    // the object is not used otherwise.
    const QX64::Interpreter interpreter;  // its manager fills the table
    const auto& table = QX64::extendedCommandTable();
    for (std::uint32_t i = 0; i < QX64::ExtendedCommandCount; ++i) EXPECT_NE(table[i], nullptr) << i;
}

// The extended commands: each decodes into its operation.
class Extended : public InterpreterTest {
protected:
    // Sets the extended opcode directly, so the tests need no enabling command at the head of each
    // list.
    void SetUp() override {
        startTask();
        interpreter_->extendedOpcode = 0x64;
    }
    // The opcode sits in the top byte and the command's index in the low bits; the second word is
    // the command's own operand.
    static Cmd ext(std::uint32_t index, std::uint32_t w1) { return {0x64000000u | index, w1}; }
    void runExt(std::vector<Cmd> cmds) {
        cmds.push_back(f3dex2::end());
        memory_.list(List, cmds);
        run(List);
    }
};

TEST_F(Extended, RectanglesWithOrigins) {
    runExt({ext(2, (1u << 7) | (512u << 3) | (1024u << 15) | 5), {(10u << 16) | 20, (30u << 16) | 40},
            {(1u << 16) | 2, (1024u << 16) | 1024}, ext(3, 256u | (768u << 12)), {(50u << 16) | 60, (70u << 16) | 80}});
    // The first command consumes two followers, corners and then coordinates with steps, and the
    // second consumes one. Corners are packed as halfwords: 10, 20 for the upper left and 30, 40
    // for the lower right.
    const auto& rects = basicGeometry().rectangles;
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].tile, 5);
    EXPECT_TRUE(rects[0].flip);
    // The left origin starts at bit 3, so the flip flag at bit 7 is its bit 4, worth 16: 512
    // becomes 528.
    EXPECT_EQ(rects[0].alignment.leftOrigin, 512 | 16);  // the flip bit lies inside the first origin
    EXPECT_EQ(rects[0].alignment.rightOrigin, 1024);
    EXPECT_EQ(rects[0].ulx, 10);
    EXPECT_EQ(rects[0].lry, 40);
    EXPECT_EQ(rects[0].t, 2);
    EXPECT_TRUE(rects[1].filled);
    EXPECT_EQ(rects[1].alignment.leftOrigin, 256);
    EXPECT_EQ(rects[1].alignment.rightOrigin, 768);
    EXPECT_EQ(rects[1].uly, 60);
}

TEST_F(Extended, StateCommands) {
    memory_.viewport(Vp, 640, 480, 511, 640, 480, 511);
    runExt({ext(4, 0x400), {0, Vp}, ext(10, 7), ext(17, 1), ext(47, 1), ext(51, 3)});
    auto& g = basicGeometry();
    EXPECT_EQ(g.vertexTestZMode, 1);
    EXPECT_EQ(g.vertexTestZIndex, 7u);
    EXPECT_TRUE(g.forceBranch);
    EXPECT_FALSE(g.microcodeDraw);
    EXPECT_EQ(state_->rdp->rectFlags, 3);
    // The command asked for the origin 0x400, which applies to that viewport alone; the RSP's
    // standing origin is still 0x800 afterwards.
    EXPECT_EQ(state_->rsp->viewportOriginX, 0x800);  // the viewport's own origin does not stay
    EXPECT_FLOAT_EQ(state_->rsp->viewport().scale[0], 160.0f);
    runExt({ext(11, 0)});
    // Index 11 ends the test that index 10 began on slot 7. The mode goes to 2 and the attribute
    // is marked, so the end of the test reaches the next draw call as a state change.
    EXPECT_EQ(g.vertexTestZMode, 2);
    EXPECT_TRUE(marked(DrawAttribute::VertexTestZ));
}

TEST_F(Extended, TransformGroupFieldsFromTheSecondCommand) {
    // Fields sit at bits 2, 3, 5, 11, 19 and 24. Neighbouring ones get different values where they
    // are wide enough, so a wrong shift gives a wrong number. The field not set here, vertexMode,
    // must read 0.
    const std::uint32_t w = 1u | 2u | (1u << 2) | (1u << 3) | (2u << 5) | (3u << 11) | (1u << 19) | (2u << 24);
    const QX64::TransformGroupFields f = QX64::TransformGroupFields::fromWord(w);
    EXPECT_EQ(f.decompose, 1);
    EXPECT_EQ(f.positionMode, 1);
    EXPECT_EQ(f.rotationMode, 2);
    EXPECT_EQ(f.perspectiveMode, 3);
    EXPECT_EQ(f.editable, 1);
    EXPECT_EQ(f.lookAtMode, 2);
    EXPECT_EQ(f.vertexMode, 0);
    // Commands that read a second command move over it.
    runExt({ext(12, 0x1234), {w, 0}, ext(19, 0x1234), {w, 0}, ext(48, 0), {0, Mtx}, ext(49, 1u | (1u << 1)), {0, 0},
            rdp::fillColor(0x77)});
    // The operand word's top byte is 0x02, which is a command in its own right under F3DEX2, so
    // each handler must step over its operand. The colour shows that the walk came through to the
    // end in step.
    EXPECT_EQ(state_->rdp->fillColorStack.top(), 0x77u);
    // The field above bit 0 is an index with the valid values 0 and 1; here it is 2.
    const std::string err = captureStderr([&] { runExt({ext(49, 1u | (2u << 1)), {0, 0}}); });
    EXPECT_NE(err.find("beyond the two"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Services, FramebuffersAreComparedOnceAfterAReset) {
    auto& w = basicWorkload();
    memory_.list(List, {f3dex2::end()});
    startTask();
    run(List);
    // The first run uses up the pending comparison, so the second run adds none and the count
    // stays at 1 until a reset asks for it again.
    run(List);
    EXPECT_EQ(w.framebufferSyncs, 1u);
    state_->reset();
    run(List);
    EXPECT_EQ(w.framebufferSyncs, 2u);
    EXPECT_FALSE(state_->framebufferSyncPending);
}

}  // namespace

namespace {

// Logs what the handlers hand to vertex processing and the triangle emitter.
class RecordingGeometry : public QX64::BasicGeometry {
public:
    using BasicGeometry::BasicGeometry;
    // Logs address, count and first slot, with the letter telling the calls apart. Nothing is
    // passed on to the base class, so the addresses in the cases need not hold real vertices.
    void setVertex(std::uint32_t a, std::uint32_t n, std::uint32_t first) override { log.push_back({'v', a, n, first}); }
    void setVertexColorIndexed(std::uint32_t a, std::uint32_t n, std::uint32_t first) override {
        log.push_back({'c', a, n, first});
    }
    void setVertexColorBase(std::uint32_t a) override { log.push_back({'b', a, 0, 0}); }
    void drawTriangles(std::uint32_t a, std::uint32_t b, std::uint32_t c) override { log.push_back({'t', a, b, c}); }
    void modifyVertex(std::uint32_t slot, std::uint32_t where, std::uint32_t value) override {
        log.push_back({'m', slot, where, value});
    }
    // One shape serves all calls; unused places are 0. The defaulted comparison lets a whole log
    // be compared with the expected list, which also catches extra or reordered calls.
    struct Entry {
        char kind;
        std::uint32_t a, b, c;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> log;
};

using Entry = RecordingGeometry::Entry;

// Checks decoding on its own: lists are run against a recorder first, then against the normal
// geometry for backgrounds.
class Decoding : public InterpreterTest {};

// Each family's vertex, triangle and modify-vertex fields.
TEST_F(Decoding, FamiliesDecodeTheirGeometryCommands) {
    struct Case {
        const char* name;
        std::uint32_t text, data;
        Cmd cmd;
        std::vector<Entry> expected;
    };
    // Encodings worth tracing: Wave Race stores slot * 5, so 25 is slot 5. F3DEX2 gives count and
    // end slot, and a count of 10 ending at 4 would start at -6, so nothing is loaded. GE007 packs
    // slots in nibbles: 0x5421 with 0x0321 gives (1, 2, 1) and (4, 5, 2), while the third
    // triangle, whose nibbles in the second word are zero, is not drawn. Perfect Dark stores the
    // count minus one, so 3 means four vertices.
    const Case cases[] = {
        {"F3D vertex", F3DText, F3DData, f3d::vertex(0x400, 16, 0), {{'v', 0x400, 16, 0}}},
        {"F3D vertex from 7", F3DText, F3DData, f3d::vertex(0x400, 3, 7), {{'v', 0x400, 3, 7}}},
        {"F3D triangle", F3DText, F3DData, f3d::triangle(3, 4, 5), {{'t', 3, 4, 5}}},
        {"F3D quad", F3DText, F3DData, f3d::quad(0, 1, 2, 3), {{'t', 0, 1, 2}, {'t', 0, 2, 3}}},
        {"F3DEX vertex", ExText, ExData, f3dex::vertex(0x800, 32, 100), {{'v', 0x800, 32, 100}}},
        {"F3DEX triangle", ExText, ExData, f3dex::triangle(30, 31, 127), {{'t', 30, 31, 127}}},
        {"F3DEX two triangles", ExText, ExData, {op(0xB1) | (1 << 17) | (2 << 9) | (3 << 1), (4 << 17) | (5 << 9) | (6 << 1)},
         {{'t', 1, 2, 3}, {'t', 4, 5, 6}}},
        {"F3DEX modify", ExText, ExData, {op(0xB2) | (20 << 16) | (9 << 1), 0xABCD}, {{'m', 9, 20, 0xABCD}}},
        {"F3DEX2 vertex", Text, Data, f3dex2::vertex(0x800, 10, 20), {{'v', 0x800, 10, 20}}},
        {"F3DEX2 vertex ending before its start", Text, Data, {op(0x01) | (10 << 12) | (4 << 1), 0x800}, {}},
        {"F3DEX2 triangle", Text, Data, f3dex2::triangle(7, 8, 9), {{'t', 7, 8, 9}}},
        {"F3DEX2 modify", Text, Data, {op(0x02) | (16 << 16) | (3 << 1), 0xFF}, {{'m', 3, 16, 0xFF}}},
        {"Wave Race vertex", WRText, WRData, {op(0x04) | (25 << 16) | (12 << 9), 0x900}, {{'v', 0x900, 12, 5}}},
        {"Wave Race two triangles", WRText, WRData, {op(0xB1) | (5 << 16) | (10 << 8) | 15, (20 << 16) | (25 << 8) | 30},
         {{'t', 1, 2, 3}, {'t', 4, 5, 6}}},
        {"GE007 four triangles", GEText, GEData, {op(0xB1) | 0x0321, 0x00005421}, {{'t', 1, 2, 1}, {'t', 4, 5, 2}}},
        {"GE007 none", GEText, GEData, {op(0xB1) | 0x0321, 0}, {}},
        {"PD colour-indexed vertex", PDText, PDData, {op(0x04) | (3 << 20) | (2 << 16), 0xA00}, {{'c', 0xA00, 4, 2}}},
        {"PD colour base", PDText, PDData, {op(0x07), 0xB00}, {{'b', 0xB00, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<RecordingGeometry>(*state_);
        RecordingGeometry& g = *owned;
        state_->setGeometry(std::move(owned));
        startTask(c.text, c.data);
        // Carries both end opcodes so one layout serves every family. F3DEX2 has no command 0xB8
        // and walks over it to the 0xDF behind; capturing stderr keeps any message about that out
        // of the test output.
        memory_.list(List, {c.cmd, f3d::end(), f3dex2::end()});
        captureStderr([&] { run(List); });
        EXPECT_EQ(g.log, c.expected);
    }
}

TEST_F(Decoding, ScaledBackgroundCoversTheClippedFrame) {
    startTask(S2DText, S2DData);
    const std::uint32_t bg = 0x30000;
    // Rewrites the same record for each case, so the stored list can be run again unchanged.
    // Scales have ten fraction bits, 1024 being one to one, and the frame width is in quarter
    // pixels.
    const auto background = [&](std::uint16_t frameW, std::uint16_t scale) {
        const std::pair<std::uint32_t, std::uint16_t> fields[] = {
            {0, 0}, {2, 32 << 2}, {4, 0}, {6, frameW}, {8, 0}, {10, 32 << 2}, {12, 0}, {14, 32 << 2},
            {20, 0}, {24, 0}, {26, 0}, {28, scale}, {30, scale}, {32, 0}, {34, 0},
        };
        for (const auto& [offset, value] : fields) memory_.u16(bg + offset, value);
        memory_.u32(bg + 16, 0x00040000);
        memory_.u8(bg + 22, 0);
        memory_.u8(bg + 23, 2);
    };
    memory_.list(List, {{op(0x09), bg}, f3dex2::end()});

    background(32 << 2, 1024);  // one to one: the frame is the image
    run(List);
    auto& rects = basicGeometry().rectangles;
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects.front().ulx, 0);
    EXPECT_EQ(rects.front().uly, 0);
    // A 32-row frame ends on row 31: 128 - 4 = 124 in quarter pixels.
    EXPECT_EQ(rects.back().lry, (32 << 2) - 4);
    EXPECT_EQ(rects.front().dsdx, 1024);
    ASSERT_EQ(basicWorkload().drawCallGroups.size(), 1u);

    // The geometry only appends, so the rectangles of the previous run must go before front() and
    // back() describe the new one.
    rects.clear();
    background(64 << 2, 1024);  // a frame wider than the image is cut to it
    run(List);
    ASSERT_FALSE(rects.empty());
    // The frame asks for 64 pixels but the image has 32, so the right edge may not pass pixel 31,
    // or 124.
    EXPECT_LE(rects.front().lrx, (32 << 2) - 4);

    rects.clear();
    // The scissor spans pixels 200 to 300 while the frame lies within the first 32, so clipping
    // leaves nothing, and no empty rectangle may be emitted.
    state_->rdp->setScissor(0, 200 << 2, 200 << 2, 300 << 2, 300 << 2);  // outside the frame
    run(List);
    EXPECT_TRUE(rects.empty());
}

TEST_F(Decoding, BilinearScaledBackgroundsLoadTheRowPastEachStrip) {
    startTask(S2DText, S2DData);
    // 256x32 16-bit texels: 64 TMEM words a row, eight rows fill TMEM.
    const std::uint32_t bg = 0x30000;
    // A row is 256 * 2 = 512 bytes, or 64 words, so the 512 words of TMEM hold eight rows and the
    // 32-row image needs several strips.
    const std::pair<std::uint32_t, std::uint16_t> fields[] = {
        {0, 0}, {2, 256 << 2}, {4, 0}, {6, 256 << 2}, {8, 0}, {10, 32 << 2}, {12, 0}, {14, 32 << 2},
        {20, 0}, {24, 0}, {26, 0}, {28, 1024}, {30, 1024}, {32, 0}, {34, 0},
    };
    for (const auto& [offset, value] : fields) memory_.u16(bg + offset, value);
    memory_.u32(bg + 16, 0x00040000);
    memory_.u8(bg + 22, 0);
    memory_.u8(bg + 23, 2);
    memory_.list(List, {{op(0x09), bg}, f3dex2::end()});
    // Pairs the drawn height of the first strip with its loaded height, both as the last row in
    // quarter pixels: 28 is row 7, or eight rows, and 24 is row 6, or seven.
    struct Case {
        std::uint32_t filter;  // other mode high bits 12-13
        bool fix;
        std::int32_t firstRectLry;
        std::uint16_t firstLoadLrt;
    };
    // Only bilinear filtering together with the fix shortens the strip. Eight rows are still
    // loaded but seven are drawn, so the filter finds the true next row at the seam. With point
    // sampling the extra row is not needed and the full eight are drawn.
    for (const Case& c : {Case{0x2000, true, 24, 28}, Case{0x2000, false, 28, 28}, Case{0, true, 28, 28}}) {
        SCOPED_TRACE(testing::Message() << c.filter << " " << c.fix);
        QX64::EnhancementConfiguration enhancements;
        enhancements.s2dex.fixBilerpMismatch = c.fix;
        QX64::StateServices services;
        services.enhancementConfiguration = &enhancements;
        state_->setup(services);
        state_->rdp->setOtherMode(c.filter, 0);
        // Rectangles and loads pile up across runs, so both lists are emptied to make entry 0
        // belong to this case. The count of assigned loads goes back to zero with the list.
        basicGeometry().rectangles.clear();
        state_->loadOperations.clear();
        state_->loadsAssigned = 0;
        run(List);
        ASSERT_FALSE(basicGeometry().rectangles.empty());
        ASSERT_FALSE(state_->loadOperations.empty());
        EXPECT_EQ(basicGeometry().rectangles[0].lry, c.firstRectLry);
        EXPECT_EQ(state_->loadOperations[0].lrt, c.firstLoadLrt);
        // Shorter strips must not leave a gap at the bottom: 32 rows in sevens take four full
        // strips and one of four rows, and the last still ends on row 31.
        EXPECT_EQ(basicGeometry().rectangles.back().lry, (32 << 2) - 4);  // the strips cover the frame
    }
}

}  // namespace
