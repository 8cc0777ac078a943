// The inspector panels without a window: which draw calls the right-click pick offers and what it
// finds, the debugger panel in a Dear ImGui frame of its own, the free camera, and the
// configuration window's antialiasing offer and graphics-API notes.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "qx64/app/configuration_window.hpp"
#include "qx64/app/debugger_panel.hpp"
#include "qx64/app/vi_renderer.hpp"
#include "qx64/profiling_timer.hpp"
#include "qx64/gpu/raster_shader_text.hpp"
#include "qx64/inspector/debugger_labels.hpp"
#include "qx64/interpreter/workload.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "tarvo/testing/temp_folder.hpp"
#include "../textures/png_encode.hpp"

namespace {

using namespace QX64;

// The next framebuffer pair of the workload, counted (the lists may hold more entries than their
// counts). Adding another may move the pairs.
FramebufferPair& addPair(Workload& workload) {
    const std::uint32_t i = workload.framebufferPairCount_++;
    if (workload.framebufferPairs.size() <= i) workload.framebufferPairs.resize(i + 1);
    return workload.framebufferPairs[i];
}

// The pair's next projection, of `type` with `drawCalls` draw calls, counted. Adding another may
// move the projections.
Projection& addProjection(FramebufferPair& pair, std::uint32_t type, std::uint32_t drawCalls) {
    const std::uint32_t i = pair.projectionCount++;
    if (pair.projections.size() <= i) pair.projections.resize(i + 1);
    Projection& projection = pair.projections[i];
    projection.type = type;
    projection.drawCalls.resize(drawCalls);
    projection.drawCallCount = drawCalls;
    return projection;
}

// One pair with a Perspective projection (one draw call) and a Rectangle projection holding
// two rectangles: (0, 0)-(10, 10) and, nearer, (5, 5)-(20, 20) pixels.
void twoRectangles(Workload& workload) {
    FramebufferPair& pair = addPair(workload);
    addProjection(pair, Projection::Perspective, 1);
    Projection& rects = addProjection(pair, Projection::Rectangles, 2);
    rects.drawCalls[0].rect = {0, 0, 40, 40};
    rects.drawCalls[1].rect = {20, 20, 80, 80};
    workload.drawCallCount_ = 3;
}

TEST(DebuggerPick, RectanglesAreOfferedAndTheNearestComesFirst) {
    Workload workload;
    twoRectangles(workload);
    const std::vector<PickDrawCall> offered = pickableDrawCalls(workload);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].projection, 1u);
    EXPECT_TRUE(offered[0].rectangle);
    EXPECT_EQ(offered[1].right, 80);

    // Where both overlap the later (nearer) rectangle comes first.
    const auto both = pickDrawCalls(offered, workload.drawCallCount(), 7.0f, 7.0f);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0], (PickedDrawCall{0, 1, 1}));
    EXPECT_EQ(both[1], (PickedDrawCall{0, 1, 0}));
    EXPECT_TRUE(pickDrawCalls(offered, workload.drawCallCount(), 30.0f, 30.0f).empty());
}

TEST(DebuggerPick, AnEmptyOrOverstatedWorkloadOffersNothingOutOfRange) {
    Workload empty;
    EXPECT_TRUE(pickableDrawCalls(empty).empty());
    // Counts larger than the lists are not trusted.
    Workload workload;
    twoRectangles(workload);
    workload.framebufferPairCount_ = 5;
    workload.framebufferPairs[0].projectionCount = 9;
    workload.framebufferPairs[0].projections[1].drawCallCount = 7;
    EXPECT_EQ(pickableDrawCalls(workload).size(), 2u);
}

// One pair: a Perspective draw call of one triangle (face indices 3..5, vertices 1..3) spanning
// (10, 10)-(50, 10)-(10, 50) pixels at depth 0.5, then a Rectangle projection with one rectangle
// over (20, 20)-(30, 30). Vertex 0 and face indices 0..2 belong to no draw call.
void triangleUnderRectangle(Workload& workload) {
    FramebufferPair& pair = addPair(workload);
    Projection& perspective = addProjection(pair, Projection::Perspective, 1);
    perspective.drawCalls[0].triangleCount = 1;
    perspective.drawCalls[0].firstFaceIndex = 3;
    Projection& rects = addProjection(pair, Projection::Rectangles, 1);
    rects.drawCalls[0].rect = {80, 80, 120, 120};
    workload.drawCallCount_ = 2;
    WorkloadDrawData& data = workload.drawData_;
    data.screenPositions = {{-1, -1, 0.9f, 0}, {10, 10, 0.5f, 0}, {50, 10, 0.5f, 0}, {10, 50, 0.5f, 0}};
    data.triIndices = {0, 0, 0, 1, 2, 3};
}

TEST(DebuggerPick, PerspectiveTrianglesArePickedFromTheirScreenPositions) {
    Workload workload;
    triangleUnderRectangle(workload);
    const std::vector<PickDrawCall> offered = pickableDrawCalls(workload);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_FALSE(offered[0].rectangle);
    ASSERT_EQ(offered[0].triangles.size(), 3u);
    EXPECT_FLOAT_EQ(offered[0].triangles[1].x, 50.0f);

    struct Case {
        float x, y;
        std::vector<PickedDrawCall> expected;
    };
    // Points away from the rectangle; the order against it is checked below.
    const Case cases[] = {
        {15.0f, 15.0f, {{0, 0, 0}}},  // inside the triangle
        {15.0f, 45.0f, {{0, 0, 0}}},  // on its long edge (u + v = 1)
        {45.0f, 45.0f, {}},           // past the long edge
        {5.0f, 20.0f, {}},            // left of it
    };
    for (const Case& c : cases)
        EXPECT_EQ(pickDrawCalls(offered, workload.drawCallCount(), c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST(DebuggerPick, ALaterRectangleNearerThanATriangleIsListedFirst) {
    Workload workload;
    triangleUnderRectangle(workload);
    // Two draw calls are added before the rectangle: an inverted rectangle (offered, never hit)
    // and a perspective draw call without triangles (left out, but still counted).
    Projection& rects = workload.framebufferPairs[0].projections[1];
    rects.drawCalls.insert(rects.drawCalls.begin(), DrawCall{});
    rects.drawCalls[0].rect = {0, 0, -4, -4};  // inverted: never hit
    rects.drawCallCount = 2;
    Projection& perspective = workload.framebufferPairs[0].projections[0];
    perspective.drawCalls.push_back(DrawCall{});  // no triangles: left out
    perspective.drawCallCount = 2;
    workload.drawCallCount_ = 4;
    const std::vector<PickDrawCall> offered = pickableDrawCalls(workload);
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[1].skippedBefore, 1u);
    // Rectangle depth 1 - 3/4 = 0.25 is in front of the triangle's 0.5.
    EXPECT_EQ(pickDrawCalls(offered, workload.drawCallCount(), 22.0f, 22.0f),
              (std::vector<PickedDrawCall>{{0, 1, 1}, {0, 0, 0}}));
    // With a triangle in front of it (depth 0.1) the order turns.
    for (std::array<float, 4>& p : workload.drawData_.screenPositions) p[2] = 0.1f;
    EXPECT_EQ(pickDrawCalls(pickableDrawCalls(workload), workload.drawCallCount(), 22.0f, 22.0f),
              (std::vector<PickedDrawCall>{{0, 0, 0}, {0, 1, 1}}));
}

TEST(DebuggerPick, TrianglesPastTheWorkloadsArraysAreSkipped) {
    struct Case {
        const char* what;
        std::uint32_t firstFaceIndex, triangleCount;
        std::vector<std::uint32_t> triIndices;
    };
    const Case cases[] = {
        {"face indices end past the array", 3, 2, {0, 0, 0, 1, 2, 3}},
        {"first face index past the array", 7, 1, {0, 0, 0, 1, 2, 3}},
        {"no face index recorded", 0xFFFFFFFFu, 1, {0, 0, 0, 1, 2, 3}},
        {"a vertex past the screen positions", 3, 1, {0, 0, 0, 1, 2, 4}},
        {"a triangle count whose index range overflows 32 bits", 3, 0x80000000u, {0, 0, 0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Workload workload;
        triangleUnderRectangle(workload);
        DrawCall& call = workload.framebufferPairs[0].projections[0].drawCalls[0];
        call.firstFaceIndex = c.firstFaceIndex;
        call.triangleCount = c.triangleCount;
        workload.drawData_.triIndices = c.triIndices;
        const std::vector<PickDrawCall> offered = pickableDrawCalls(workload);
        ASSERT_EQ(offered.size(), 1u) << c.what;
        EXPECT_TRUE(offered[0].rectangle) << c.what;
        EXPECT_EQ(offered[0].skippedBefore, 1u) << c.what;
    }
}

TEST(DebuggerPick, RDPTrianglesUseTheirRawVerticesAfterTheRectangles) {
    Workload workload;
    triangleUnderRectangle(workload);
    FramebufferPair& pair = workload.framebufferPairs[0];
    addProjection(pair, Projection::RDPTriangles, 1).drawCalls[0].triangleCount = 1;
    pair.projections[1].drawCalls[0].triangleCount = 2;  // the rectangle's six raw vertices come first
    workload.drawCallCount_ = 3;
    std::vector<float>& positions = workload.drawData_.rdpPositions;
    positions.assign(6 * 4, 0.0f);
    for (const float v : {60.0f, 60.0f, 0.2f, 1.0f, 100.0f, 60.0f, 0.2f, 1.0f, 60.0f, 100.0f, 0.2f, 1.0f})
        positions.push_back(v);
    std::vector<PickDrawCall> offered = pickableDrawCalls(workload);
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(pickDrawCalls(offered, workload.drawCallCount(), 65.0f, 65.0f), (std::vector<PickedDrawCall>{{0, 2, 0}}));
    EXPECT_TRUE(pickDrawCalls(offered, workload.drawCallCount(), 15.0f, 65.0f).empty());
    // A raw triangle whose vertices run past the stream is left out.
    positions.resize(6 * 4 + 8);
    offered = pickableDrawCalls(workload);
    EXPECT_EQ(offered.size(), 2u);
}



// A Dear ImGui context of its own, without any back-end, for building panels.
class HeadlessFrame : public ::testing::Test {
protected:
    void SetUp() override {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    void TearDown() override { ImGui::DestroyContext(context); }
    template <typename Body>
    void frame(Body&& body) {
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        if (windowSize.x > 0.0f) {
            ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
            ImGui::SetNextWindowSize(windowSize);
        }
        ImGui::Begin("Game editor");
        body();
        ImGui::End();
        ImGui::Render();
    }
    // The last window whose name holds `part` (a child region's name holds its own), or null.
    static ImGuiWindow* windowNamed(const char* part) {
        ImGuiWindow* found = nullptr;
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (std::string(window->Name).find(part) != std::string::npos) found = window;
        return found;
    }
    // The id of the item `label` inside the ID scopes `path` of `window`.
    static ImGuiID idOf(const ImGuiWindow* window, std::initializer_list<int> path, const char* label) {
        ImGuiID id = window->ID;
        for (int scope : path) id = ImHashData(&scope, sizeof(scope), id);
        return ImHashStr(label, 0, id);
    }
    ImGuiContext* context = nullptr;
    // When set, the window is placed at the origin with this size.
    ImVec2 windowSize{0.0f, 0.0f};
};

TEST_F(HeadlessFrame, TheViewedPairIsClampedAndItsImageAddressTaken) {
    Workload workload;
    twoRectangles(workload);
    workload.framebufferPairs[0].colorAddress = 0x100000;
    workload.framebufferPairs[0].depthAddress = 0x200000;
    DebuggerPanel panel;
    bool paused = false;
    panel.viewFramebuffer = 4;
    panel.viewDrawCall = 99;
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    EXPECT_EQ(panel.viewFramebuffer, 0);
    EXPECT_EQ(panel.viewDrawCall, 3);  // up to the draw-call count itself
    EXPECT_EQ(panel.viewedImageAddress, 0x100000u);
    panel.viewDepthBuffer = true;
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    EXPECT_EQ(panel.viewedImageAddress, 0x200000u);

    // An empty workload leaves only -1.
    Workload empty;
    frame([&] { panel.draw(&empty, paused, QX64::VI{}); });
    EXPECT_EQ(panel.viewFramebuffer, -1);
    EXPECT_FALSE(paused);
    EXPECT_FALSE(panel.focusRequested);
}

TEST_F(HeadlessFrame, AFocusedDrawCallOpensOnlyThePathToIt) {
    Workload workload;
    twoRectangles(workload);
    DebuggerPanel panel;
    bool paused = false;
    panel.selectedFramebufferPair = 0;
    panel.selectedProjection = 1;
    panel.selectedDrawCall = 1;
    panel.focusRequested = true;
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    EXPECT_FALSE(panel.focusRequested);  // cleared by the end of the draw
    // The open state of each header lives in the child region's storage, by header id.
    ImGuiWindow* child = windowNamed("##debugger");
    ASSERT_NE(child, nullptr);
    auto isOpen = [&](std::initializer_list<int> path, const char* label) {
        return child->StateStorage.GetInt(idOf(child, path, label), 0) != 0;
    };
    EXPECT_TRUE(isOpen({0}, "Framebuffers #0"));
    EXPECT_FALSE(isOpen({0, 0}, "Perspective #0"));
    EXPECT_TRUE(isOpen({0, 1}, "Rectangle #1"));
    EXPECT_FALSE(isOpen({0, 1, 0}, "Call #0"));
    EXPECT_TRUE(isOpen({0, 1, 1}, "Call #1"));
}

// Dear ImGui checks its ID, tree and window stacks at the end of every frame (the library is
// built with its assertions): a pair, projection, draw call, tile and operation opened at once
// must leave them balanced.
TEST_F(HeadlessFrame, AFullyOpenTreeKeepsDearImGuisStacksBalanced) {
    Workload workload;
    twoRectangles(workload);
    FramebufferOperation copy;
    copy.kind = FramebufferOperation::TileCopy;
    workload.framebufferPairs[0].framebufferOperations = {copy, FramebufferOperation{}};
    DrawCallTile tile;
    tile.textureHash = 0xABCD;
    workload.tiles = {tile};
    DrawCall& call = workload.framebufferPairs[0].projections[1].drawCalls[1];
    call.tileIndex = 0;
    call.tileCount = 1;
    call.combine = (std::uint64_t(0x2222) << 32) | 0x1111;
    call.changedAttributes = (1u << 7) | (1u << 3);
    DebuggerPanel panel;
    bool paused = false;
    panel.selectedProjection = 1;
    panel.selectedDrawCall = 1;
    panel.focusRequested = true;
    panel.highlightedTileIndex = 0;
    workload.warnings = {{0, "a load warning", {0, 0, 0}}};
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    EXPECT_FALSE(panel.modRequested);
}

TEST_F(HeadlessFrame, ADrawCallModStartsAPresetMatchingEverything) {
    QX64::DrawCallPresetEditor editor;
    QX64::DrawCallPresetKey request;
    request.tmemHashes[0] = 0x1234;
    request.combineL = 7;
    request.otherModeH = 9;
    ASSERT_FALSE(editor.open);
    frame([&] { QX64::createFromDrawCall(editor, request); });
    EXPECT_TRUE(editor.open);
    EXPECT_EQ(editor.preset.key, request);
    EXPECT_EQ(editor.preset.mask.otherModeL, 0xFFFFFFFFu);
    EXPECT_EQ(editor.preset.mask.geometryMode, 0xFFFFFFFFu);
    EXPECT_EQ(editor.preset.mask.attribute, ~std::uint64_t(0));
}

}  // namespace

namespace {

TEST(DebuggerCamera, TheFreeCameraStartsFromTheLastPerspectiveProjection) {
    Workload workload;
    twoRectangles(workload);
    DebuggerPanel panel;
    const QX64::Float4x4 before = panel.camera.view;
    // The perspective projection's transform is not in the draw data: nothing changes.
    panel.takeCameraFromWorkload(workload);
    EXPECT_EQ(std::memcmp(&before, &panel.camera.view, sizeof(before)), 0);

    QX64::Matrix view = QX64::Matrix::identity();
    view.m[3][0] = 5.0f;
    QX64::Matrix projection{};
    projection.m[0][0] = 1.0f;
    projection.m[1][1] = 1.0f;
    projection.m[2][2] = -1.0f;
    projection.m[2][3] = -1.0f;
    projection.m[3][2] = -2.0f;
    workload.drawData_.viewTransforms = {QX64::Matrix::identity(), view};
    workload.drawData_.projTransforms = {projection, projection};
    workload.framebufferPairs[0].projections[0].transformIndex = 1;
    panel.takeCameraFromWorkload(workload);
    EXPECT_EQ(panel.camera.enabled, 1);
    EXPECT_FLOAT_EQ(panel.camera.view.m[3][0], 5.0f);
    EXPECT_FLOAT_EQ(panel.camera.projection.m[2][3], -1.0f);
}

}  // namespace

namespace {

TEST(ConfigurationWindow, OnlyLevelsBothTargetsCanSampleAreOffered) {
    using AA = QX64::UserConfiguration::Antialiasing;
    EXPECT_EQ(QX64::offeredAntialiasing(1 | 2 | 4 | 8, 1 | 2 | 4 | 8), (std::vector<AA>{AA::None, AA::MSAA2X, AA::MSAA4X, AA::MSAA8X}));
    // The depth format lacks 8 samples, the colour format 2.
    EXPECT_EQ(QX64::offeredAntialiasing(1 | 4 | 8, 1 | 2 | 4), (std::vector<AA>{AA::None, AA::MSAA4X}));
    EXPECT_TRUE(QX64::offeredAntialiasing(0, 1).empty());
}

// The release byte switches the free camera off once and is cleared; other values do nothing.
TEST(ConfigurationWindow, TheCameraReleaseByteSwitchesTheFreeCameraOff) {
    struct Case {
        std::uint8_t release;
        bool taken;
        std::uint8_t releaseAfter, enabledAfter;
    };
    for (const Case& c : {Case{1, true, 0, 0}, Case{0, false, 0, 1}, Case{2, false, 2, 1}}) {
        QX64::DebuggerCamera camera;
        camera.enabled = 1;
        camera.view.m[3][0] = 7.0f;
        std::uint8_t release = c.release;
        EXPECT_EQ(QX64::takeCameraRelease(release, camera), c.taken) << int(c.release);
        EXPECT_EQ(release, c.releaseAfter) << int(c.release);
        EXPECT_EQ(camera.enabled, c.enabledAfter) << int(c.release);
        EXPECT_FLOAT_EQ(camera.view.m[3][0], 7.0f);  // the matrices stay for the next time
    }
}

TEST(ConfigurationWindow, GraphicsApiNotes) {
    using API = QX64::UserConfiguration::GraphicsAPI;
    EXPECT_EQ(QX64::graphicsApiNote(API::Metal, API::Vulkan), QX64::GraphicsApiUnavailableText);
    EXPECT_EQ(QX64::graphicsApiNote(API::Automatic, API::Vulkan), "");
    EXPECT_EQ(QX64::graphicsApiNote(API::D3D12, API::Vulkan), QX64::RestartRequiredText);
}

}  // namespace

namespace {

// A draw call's tiles as the shaders sample them, with the given native-sampler values.
void setShaderTiles(Workload& workload, std::initializer_list<std::uint32_t> nativeSamplers) {
    workload.drawData_.tileUploadRecords.clear();
    for (const std::uint32_t native : nativeSamplers) {
        RDPTile tile;
        tile.nativeSampler = native;
        RawRecord<64> record;
        std::memcpy(record.bytes.data(), &tile, sizeof(tile));
        workload.drawData_.tileUploadRecords.push_back(record);
    }
}

// The view modes' colour rules: native samplers by the share of native tiles (and winning over
// transform groups), transform groups only for triangle projections, by the group of the first
// world transform.
TEST(DebuggerHighlight, ViewModesColourDrawCallsByTheirRules) {
    Workload workload;
    WorkloadDrawData& data = workload.drawData_;
    data.worldGroupIndices = {0, 1, 2, 2};
    data.transformGroups.resize(3);
    data.transformGroups[0].id = 0;
    data.transformGroups[1].id = 0xFFFFFFFFu;
    data.transformGroups[2].id = 0x1234;
    Projection perspective, rectangles;
    perspective.type = Projection::Perspective;
    rectangles.type = Projection::Rectangles;
    struct Case {
        const char* name;
        std::initializer_list<std::uint32_t> natives;
        std::uint32_t tileCount;
        std::uint16_t firstWorld;
        const Projection* projection;
        bool nativeView, groupView;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"no view mode", {1}, 1, 0, &perspective, false, false, 0},
        {"every tile native", {3, 5}, 2, 0, &perspective, true, true, HighlightColors::allNativeSamplers},
        {"some tiles native", {0, 5}, 2, 0, &perspective, true, false, HighlightColors::someNativeSamplers},
        {"no tile native", {0, 0}, 2, 0, &perspective, true, false, HighlightColors::noNativeSampler},
        {"no tiles", {}, 0, 0, &perspective, true, false, HighlightColors::noTiles},
        {"tile range past the records", {1}, 2, 0, &perspective, true, false, HighlightColors::someNativeSamplers},
        {"group id 0", {}, 0, 0, &perspective, false, true, HighlightColors::groupZero},
        {"group without identifier", {}, 0, 1, &perspective, false, true, transformGroupColor(0xFFFFFFFFu, 1)},
        {"named group", {}, 0, 2, &perspective, false, true, transformGroupColor(0x1234, 2)},
        {"rectangle under transform groups", {}, 0, 2, &rectangles, false, true, 0},
        {"world transform out of range", {}, 0, 9, &perspective, false, true, 0},
    };
    for (const Case& c : cases) {
        setShaderTiles(workload, c.natives);
        DrawCall call;
        call.tileCount = c.tileCount;
        call.minVertexTag = c.firstWorld;
        EXPECT_EQ(drawCallHighlightColor(workload, *c.projection, call, c.nativeView, c.groupView), c.expected)
            << c.name;
    }
    // Two draw calls of one named group share its colour whatever their first world transform.
    DrawCall a, b;
    a.minVertexTag = 2;
    b.minVertexTag = 3;
    EXPECT_EQ(drawCallHighlightColor(workload, perspective, a, false, true),
              drawCallHighlightColor(workload, perspective, b, false, true));
}

// Drawing the tab writes every draw call's colour; the draw call hovered in the pick popup keeps
// the hovered colour, and switching the view mode off clears the colours on the next frame.
TEST_F(HeadlessFrame, TheTabWritesHighlightColoursIntoTheWorkload) {
    Workload workload;
    twoRectangles(workload);
    setShaderTiles(workload, {1});
    workload.framebufferPairs[0].projections[1].drawCalls[0].tileCount = 1;
    DebuggerPanel panel;
    bool paused = false;
    panel.viewNativeSamplers = true;
    panel.hoveredFramebufferPair = 0;
    panel.hoveredProjection = 1;
    panel.hoveredDrawCall = 1;
    workload.framebufferPairs[0].projections[1].drawCalls[1].highlightColor = HighlightColors::hovered;
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    const FramebufferPair& pair = workload.framebufferPairs[0];
    EXPECT_EQ(pair.projections[0].drawCalls[0].highlightColor, HighlightColors::noTiles);
    EXPECT_EQ(pair.projections[1].drawCalls[0].highlightColor, HighlightColors::allNativeSamplers);
    EXPECT_EQ(pair.projections[1].drawCalls[1].highlightColor, HighlightColors::hovered);

    panel.viewNativeSamplers = false;
    panel.hoveredFramebufferPair = panel.hoveredProjection = panel.hoveredDrawCall = DebuggerPanel::NoneHovered;
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    for (const Projection& projection : pair.projections)
        for (const DrawCall& call : projection.drawCalls) EXPECT_EQ(call.highlightColor, 0u);
}

// The frame's fog, light, look-at and vertex-modify lists draw with balanced stacks.
TEST_F(HeadlessFrame, TheFrameListsKeepDearImGuisStacksBalanced) {
    Workload workload;
    twoRectangles(workload);
    WorkloadDrawData& data = workload.drawData_;
    data.fogs.resize(2);
    data.lights.resize(1);
    data.lookAts.resize(1);
    data.modifiedScreenPositions = {4, 0x00100020u, 5, 0x8000u};
    DebuggerPanel panel;
    bool paused = false;
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
}

// Choosing a warning focuses what it names; a warning that names nothing changes nothing.
TEST(DebuggerWarnings, AChosenWarningSelectsWhatItNames) {
    struct Case {
        WorkloadMessage warning;
        bool focuses;
        std::uint32_t projection, drawCall;
        std::int32_t loadIndex, tileIndex;
    };
    const Case cases[] = {
        {{2, "blender", {0, 1, 1}}, true, 1, 1, -1, -1},
        {{1, "tile", {3, 0, 0}}, true, 1, 0, 7, 3},       // tiles 2..4 of Call #0 of the rectangles
        {{0, "load", {5, 0, 0}}, true, 0, 0, 5, 7},       // loads 4..5 of the perspective call
        {{0, "stray load", {9, 0, 0}}, false, 9, 9, 7, 7},
        {{1, "stray tile", {5, 0, 0}}, false, 9, 9, 7, 7},
        {{4, "other", {0, 1, 1}}, false, 9, 9, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning.text);
        Workload workload;
        twoRectangles(workload);
        DrawCall& loads = workload.framebufferPairs[0].projections[0].drawCalls[0];
        loads.loadIndex = 4;
        loads.loadCount = 2;
        DrawCall& tiles = workload.framebufferPairs[0].projections[1].drawCalls[0];
        tiles.tileIndex = 2;
        tiles.tileCount = 3;
        DebuggerPanel panel;
        panel.selectedProjection = panel.selectedDrawCall = 9;
        panel.highlightedLoadIndex = panel.highlightedTileIndex = 7;
        panel.chooseWarning(workload, c.warning);
        EXPECT_EQ(panel.focusRequested, c.focuses);
        EXPECT_EQ(panel.selectedProjection, c.projection);
        EXPECT_EQ(panel.selectedDrawCall, c.drawCall);
        EXPECT_EQ(panel.highlightedLoadIndex, c.loadIndex);
        EXPECT_EQ(panel.highlightedTileIndex, c.tileIndex);
    }
}

TEST_F(HeadlessFrame, AChosenDrawCallWarningOpensItsDrawCall) {
    Workload workload;
    twoRectangles(workload);
    workload.warnings = {{2, "blender", {0, 1, 1}}};
    DebuggerPanel panel;
    bool paused = false;
    panel.chooseWarning(workload, workload.warnings[0]);
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    ImGuiWindow* child = windowNamed("##debugger");
    ASSERT_NE(child, nullptr);
    auto isOpen = [&](std::initializer_list<int> path, const char* label) {
        return child->StateStorage.GetInt(idOf(child, path, label), 0) != 0;
    };
    EXPECT_TRUE(isOpen({0, 1}, "Rectangle #1"));
    EXPECT_TRUE(isOpen({0, 1, 1}, "Call #1"));
    EXPECT_FALSE(isOpen({0, 1, 0}, "Call #0"));
}

// S2D commands (one reaching past its projection's draw calls) and load operations shown
// open: Dear ImGui's stacks stay balanced and no list is read beyond its end.
TEST_F(HeadlessFrame, S2DCommandsAndLoadOperationsKeepDearImGuisStacksBalanced) {
    Workload workload;
    twoRectangles(workload);
    workload.s2dCommands = {{0, 1, 0, 2, 0x1234}, {0, 1, 1, 5, 0}};
    workload.loadOperations.resize(3);
    workload.loadOperations[1].type = LoadOperation::Block;
    workload.loadOperations[2].type = LoadOperation::TLUT;
    DrawCall& call = workload.framebufferPairs[0].projections[1].drawCalls[1];
    call.loadIndex = 0;
    call.loadCount = 5;  // beyond the list: only the three held are shown
    workload.warnings = {{0, "load", {2, 0, 0}}};
    DebuggerPanel panel;
    bool paused = false;
    panel.chooseWarning(workload, workload.warnings[0]);
    EXPECT_EQ(panel.highlightedLoadIndex, 2);
    EXPECT_EQ(panel.selectedDrawCall, 1u);
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    // Open the list headers by their ids in the child region's storage and draw again.
    ImGuiWindow* child = windowNamed("##debugger");
    ASSERT_NE(child, nullptr);
    auto open = [&](std::initializer_list<int> path, const char* label) {
        child->StateStorage.SetInt(idOf(child, path, label), 1);
    };
    open({}, "S2D Commands");
    open({0}, "Command #0");
    open({1}, "Command #1");
    open({}, "Warnings");
    for (int l = 0; l < 3; ++l) open({0, 1, 1, l}, "Load operation");
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    auto isOpen = [&](std::initializer_list<int> path, const char* label) {
        return child->StateStorage.GetInt(idOf(child, path, label), 0) != 0;
    };
    EXPECT_TRUE(isOpen({0, 1, 1}, "Call #1"));
}

}  // namespace

namespace {

// The rectangle's edges: translate - ratio x scale, times 4, halves rounded away from zero,
// ordered so that left <= right and top <= bottom whatever the signs of scale and ratios.
TEST(DebuggerProjectionNode, TheViewportRectangleIsRoundedAndOrdered) {
    struct Case {
        float sx, sy, tx, ty;
        std::array<std::int16_t, 4> ratios;
        std::array<std::int32_t, 4> rect;
    };
    const Case cases[] = {
        {160, 120, 160, 120, {1, 1, -1, -1}, {0, 0, 1280, 960}},
        {160, -120, 160, 120, {1, 1, -1, -1}, {0, 0, 1280, 960}},   // flipped y: edges swapped
        {0.125f, 0.125f, 0, 0, {1, -1, -1, 1}, {-1, -1, 1, 1}},     // 0.5 rounds away from zero
        {0.0625f, 0.0625f, 0, 0, {1, 1, 1, 1}, {0, 0, 0, 0}},       // 0.25 rounds to 0
        {3e38f, 3e38f, 0, 0, {1, 1, -1, -1}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
    };
    for (const Case& c : cases) {
        QX64::DrawViewport viewport;
        viewport.scale[0] = c.sx;
        viewport.scale[1] = c.sy;
        viewport.translate[0] = c.tx;
        viewport.translate[1] = c.ty;
        EXPECT_EQ(QX64::viewportRect(viewport, c.ratios), c.rect) << c.sx << " " << c.sy;
    }
}

// A perspective projection whose transform index is 1 in draw data holding two of everything.
void perspectiveData(Workload& workload) {
    twoRectangles(workload);
    workload.framebufferPairs[0].projections[0].transformIndex = 1;
    QX64::WorkloadDrawData& data = workload.drawData_;
    data.viewports.resize(2);
    data.viewports[1].scale[0] = 160;
    data.viewports[1].scale[1] = -120;
    data.viewports[1].scale[2] = 511;
    data.viewports[1].translate[0] = 160;
    data.viewports[1].translate[1] = 120;
    data.viewports[1].translate[2] = 511;
    data.clipRatios = {{1, 1, -1, -1}, {2, 2, -2, -2}};
    QX64::Matrix view = QX64::Matrix::identity();
    view.m[3][0] = 5.0f;
    data.viewTransforms = {QX64::Matrix::identity(), view};
    data.projTransforms = {QX64::Matrix::identity(), QX64::Matrix::identity()};
    data.viewProjTransforms = {QX64::Matrix::identity(), view};
    QX64::TransformGroup group;
    group.id = 0x1234;
    data.transformGroups = {QX64::TransformGroup{}, group};
    data.projGroupIndices = {0, 1};
}

TEST(DebuggerProjectionNode, APerspectiveNodeShowsItsViewportGroupAndMatrices) {
    Workload workload;
    perspectiveData(workload);
    const QX64::Projection& projection = workload.framebufferPairs[0].projections[0];
    const std::vector<QX64::NodeLine> lines = QX64::projectionViewLines(workload.drawData_, projection);
    const std::vector<QX64::NodeLine> expected = {
        {0, "Viewport Scale: 160.000000 -120.000000 511.000000"},
        {0, "Viewport Translate: 160.000000 120.000000 511.000000"},
        {0, "Viewport Clip Ratios: 2 2 -2 -2"},
        {0, "Viewport Rect: -640 -480 1920 1440"},
        {0, ""},
        {0, "Matrix group:"},
        {1, "0x00001234 (POS 2 ROT 2 SCA 2 SKEW 2 PERSP 2 VERT 0 TC 0 TILE 2 LOOKAT 2 ORDER 1 ASPECT 0 EDIT 0)"},
        {0, "View (estimate):"},
        {1, "1.000000 0.000000 0.000000 0.000000"},
        {1, "0.000000 1.000000 0.000000 0.000000"},
        {1, "0.000000 0.000000 1.000000 0.000000"},
        {1, "5.000000 0.000000 0.000000 1.000000"},
        {0, ""},
    };
    ASSERT_EQ(lines.size(), expected.size() + 13u);
    EXPECT_EQ(std::vector<QX64::NodeLine>(lines.begin(), lines.begin() + long(expected.size())), expected);
    EXPECT_EQ(lines[expected.size()].text, "Projection (estimate):");
    EXPECT_EQ(lines[expected.size() + 6].text, "Merged projection (RSP):");
    EXPECT_EQ(lines[expected.size() + 10].text, "5.000000 0.000000 0.000000 1.000000");
    EXPECT_EQ(lines.back(), (QX64::NodeLine{0, ""}));
}

// Records missing from the draw data leave out their lines instead of being read past the end;
// Rectangle and Triangle projections show none of them.
TEST(DebuggerProjectionNode, MissingRecordsAndOtherKindsShowNothingOutOfRange) {
    Workload workload;
    perspectiveData(workload);
    QX64::Projection projection = workload.framebufferPairs[0].projections[0];
    projection.transformIndex = 2;
    EXPECT_EQ(QX64::projectionViewLines(workload.drawData_, projection),
              (std::vector<QX64::NodeLine>{{0, "Matrix group:"}, {0, ""}}));
    projection.transformIndex = 1;
    workload.drawData_.clipRatios.resize(1);
    workload.drawData_.projGroupIndices[1] = 7;  // no such group
    workload.drawData_.viewProjTransforms.resize(1);
    const std::vector<QX64::NodeLine> partial = QX64::projectionViewLines(workload.drawData_, projection);
    ASSERT_EQ(partial.size(), 1u + 6u + 6u + 1u);
    EXPECT_EQ(partial[0].text, "Matrix group:");
    EXPECT_EQ(partial[1].text, "View (estimate):");
    EXPECT_EQ(partial[7].text, "Projection (estimate):");
    projection.type = QX64::Projection::Rectangles;
    EXPECT_TRUE(QX64::projectionViewLines(workload.drawData_, projection).empty());
    projection.type = QX64::Projection::RDPTriangles;
    EXPECT_TRUE(QX64::projectionViewLines(workload.drawData_, projection).empty());
}

TEST_F(HeadlessFrame, AnOpenPerspectiveNodeKeepsDearImGuisStacksBalanced) {
    Workload workload;
    perspectiveData(workload);
    DebuggerPanel panel;
    bool paused = false;
    panel.selectedProjection = 0;
    panel.selectedDrawCall = 0;
    panel.focusRequested = true;
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    EXPECT_FALSE(panel.focusRequested);
}

}  // namespace

namespace {

// Vertex contents: one line per face-index entry of the draw call; an entry past the face
// indices or a vertex that some stream lacks is not read.
TEST(DebuggerProjectionNode, VertexContentsListTheFaceIndicesVerticesInRange) {
    QX64::WorkloadDrawData data;
    data.positions = {1, 2, 3, 4, 5, 6};
    data.texcoords = {0.5f, 0.25f, 1, 2};
    data.colors = {10, 20, 30, 40, 50, 60, 70, 80};
    data.viewProjIndices = {1, 2};
    data.worldIndices = {3, 4};
    data.fogIndices = {5, 6};
    data.lightIndices = {7, 8};
    data.lightCounts = {2, 3};
    data.lookAtIndices = {9, 10};
    data.clipPositions = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    data.screenPositions = {{10, 20, 0.5f, 1}, {30, 40, 0.25f, 1}};
    data.triIndices = {0, 0, 1, 1, 9, 0};  // vertex 9 is not in the streams
    QX64::DrawCall call;
    call.firstFaceIndex = 3;
    call.triangleCount = 2;  // entries 3..8, of which 3..5 exist
    const std::vector<std::string> lines = QX64::vertexContentLines(data, call);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "#3: INDEX 1 POS 4.00 5.00 6.00 TC 1.00 2.00 NORM/COL 50 60 70 80 VIEWPROJ 2 WORLD 4 FOG 6 LIGHT 8/3 "
              "LOOKAT 10 POS_TF 5.00 6.00 7.00 8.00 POS_SCR 30.00 40.00 0.2500");
    EXPECT_EQ(lines[1].substr(0, 17), "#5: INDEX 0 POS 1");
    call.firstFaceIndex = 0xFFFFFFFFu;  // no face index recorded
    EXPECT_TRUE(QX64::vertexContentLines(data, call).empty());
    data.lightCounts.resize(1);  // vertex 1 loses a stream
    call.firstFaceIndex = 0;
    call.triangleCount = 1;
    EXPECT_EQ(QX64::vertexContentLines(data, call).size(), 2u);
}

}  // namespace

namespace {

// Raw RDP vertices v = 0..n-1: position (v, v + 0.5, 0.25, 1), texture coordinate (v * 2, 3),
// colour (0.5, 0.25, v / 8, 1).
void rawVertices(QX64::WorkloadDrawData& data, std::uint32_t n) {
    for (std::uint32_t v = 0; v < n; ++v) {
        const float f = float(v);
        for (const float x : {f, f + 0.5f, 0.25f, 1.0f}) data.rdpPositions.push_back(x);
        for (const float x : {f * 2.0f, 3.0f}) data.rdpTexcoords.push_back(x);
        for (const float x : {0.5f, 0.25f, f / 8.0f, 1.0f}) data.rdpColors.push_back(x);
    }
}

// Triangle contents: three raw vertices per triangle from the draw call's first raw vertex; the
// list stops at the first vertex that one of the three raw streams lacks.
TEST(DebuggerDrawCallNode, TriangleContentsListTheRawVerticesInRange) {
    struct Case {
        const char* what;
        std::uint64_t first;
        std::uint32_t triangles;
        std::size_t positions, texcoords, colors;  // vertices each stream keeps
        std::size_t lines;
    };
    const Case cases[] = {
        {"two whole triangles", 0, 2, 9, 9, 9, 6},
        {"the second draw call's triangle", 6, 1, 9, 9, 9, 3},
        {"a range past the streams", 6, 2, 9, 9, 9, 3},
        {"texture coordinates end early", 0, 2, 9, 4, 9, 4},
        {"colours end early", 3, 2, 9, 9, 5, 2},
        {"no triangles", 0, 0, 9, 9, 9, 0},
        {"a first vertex far past everything", 0xFFFFFFFF00ull, 0xFFFFFFFFu, 9, 9, 9, 0},
    };
    for (const Case& c : cases) {
        QX64::WorkloadDrawData data;
        rawVertices(data, 9);
        data.rdpPositions.resize(c.positions * 4);
        data.rdpTexcoords.resize(c.texcoords * 2);
        data.rdpColors.resize(c.colors * 4);
        EXPECT_EQ(QX64::triangleContentLines(data, c.first, c.triangles).size(), c.lines) << c.what;
    }
    QX64::WorkloadDrawData data;
    rawVertices(data, 9);
    const std::vector<std::string> lines = QX64::triangleContentLines(data, 6, 1);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "#6: POS 6.000 6.500 0.250 1.000 TC 12.000 3.000 COL 0.500 0.250 0.750 1.000");
    EXPECT_EQ(lines[2].substr(0, 12), "#8: POS 8.00");
}

// World transforms 0..2: transform 1 loaded from segment 6 offset 0x40 (physical 0x123440), in
// group 1 (id 0x55); transform 2 from 0x06000080 (0x123480), in group 0.
void worldTransforms(QX64::WorkloadDrawData& data) {
    QX64::Matrix moved = QX64::Matrix::identity();
    moved.m[3][0] = 2.5f;
    data.worldTransforms = {QX64::Matrix::identity(), QX64::Matrix::identity(), moved};
    data.worldSegmentedAddresses = {0, 0x06000040u, 0x06000080u};
    data.worldAddresses = {0, 0x123440u, 0x123480u};
    data.worldGroupIndices = {0, 1, 0};
    QX64::TransformGroup group;
    group.id = 0x55;
    data.transformGroups = {QX64::TransformGroup{}, group};
}

TEST(DebuggerDrawCallNode, TheModelMatrixNodeShowsBothEndsAddressesGroupsAndMatrices) {
    QX64::WorkloadDrawData data;
    worldTransforms(data);
    QX64::DrawCall call;
    call.minVertexTag = 1;
    call.maxVertexTag = 2;
    const std::vector<QX64::NodeLine> lines = QX64::modelMatrixLines(data, call);
    const std::vector<QX64::NodeLine> expected = {
        {0, "Min matrix segmented address: 0x06000040"},
        {0, "Min matrix physical address: 0x00123440"},
        {0, "Min matrix group:"},
        {1, QX64::transformGroupLine(data.transformGroups[1])},
        {0, "Min matrix:"},
        {1, "1.000000 0.000000 0.000000 0.000000"},
        {1, "0.000000 1.000000 0.000000 0.000000"},
        {1, "0.000000 0.000000 1.000000 0.000000"},
        {1, "0.000000 0.000000 0.000000 1.000000"},
        {0, "Max matrix segmented address: 0x06000080"},
        {0, "Max matrix physical address: 0x00123480"},
        {0, "Max matrix group:"},
        {1, QX64::transformGroupLine(data.transformGroups[0])},
        {0, "Max matrix:"},
        {1, "1.000000 0.000000 0.000000 0.000000"},
        {1, "0.000000 1.000000 0.000000 0.000000"},
        {1, "0.000000 0.000000 1.000000 0.000000"},
        {1, "2.500000 0.000000 0.000000 1.000000"},
    };
    EXPECT_EQ(lines, expected);
    EXPECT_NE(QX64::transformGroupLine(data.transformGroups[1]).find("0x00000055"), std::string::npos);
}

// A world index the draw data does not hold (the draw call's unset 0xFFFF, or arrays cut short)
// leaves out the lines it would read.
TEST(DebuggerDrawCallNode, TheModelMatrixNodeReadsNothingOutOfRange) {
    QX64::WorkloadDrawData data;
    worldTransforms(data);
    QX64::DrawCall unset;  // first world transform 0xFFFF, last 0
    const std::vector<QX64::NodeLine> lines = QX64::modelMatrixLines(data, unset);
    ASSERT_EQ(lines.size(), 1u + 9u);
    EXPECT_EQ(lines[0], (QX64::NodeLine{0, "Min matrix group:"}));
    EXPECT_EQ(lines[1], (QX64::NodeLine{0, "Max matrix segmented address: 0x00000000"}));

    QX64::DrawCall call;
    call.minVertexTag = 1;
    call.maxVertexTag = 2;
    data.worldAddresses.resize(2);
    data.worldTransforms.resize(2);
    data.worldGroupIndices[2] = 7;  // no such group
    const std::vector<QX64::NodeLine> cut = QX64::modelMatrixLines(data, call);
    ASSERT_EQ(cut.size(), 9u + 2u);
    EXPECT_EQ(cut[9], (QX64::NodeLine{0, "Max matrix segmented address: 0x06000080"}));
    EXPECT_EQ(cut[10], (QX64::NodeLine{0, "Max matrix group:"}));
}

// The flush's description is taken only when its records cover exactly the workload's draw
// calls; otherwise the draw call's own words, with the combiner's first word as the high word.
TEST(DebuggerDrawCallNode, TheShaderDescriptionComesFromMatchingFlushRecords) {
    Workload workload;
    workload.drawCallCount_ = 2;
    const QX64::ShaderDescription first{1, 2, 3, 4, 5}, second{6, 7, 8, 9, 10};
    QX64::DrawCall call;
    call.combine = (std::uint64_t(0xAAAA) << 32) | 0xBBBB;
    call.otherMode = (std::uint64_t(0xCCCC) << 32) | 0xDDDD;
    const QX64::ShaderDescription own{0xAAAA, 0xBBBB, 0xDDDD, 0xCCCC, 0};
    struct Case {
        std::vector<QX64::ShaderDescription> records;
        std::uint32_t index;
        QX64::ShaderDescription expected;
    };
    const Case cases[] = {
        {{first, second}, 1, second},
        {{first, second}, 0, first},
        {{first, second}, 2, own},  // past the records
        {{first}, 0, own},          // records of another set of draw calls
        {{}, 0, own},
    };
    for (const Case& c : cases) {
        workload.flushed.records.shaderDescriptions = c.records;
        EXPECT_EQ(QX64::drawCallShaderDescription(workload, c.index, call), c.expected)
            << c.records.size() << " records, index " << c.index;
    }
}

// A scratch folder removed at the end.
class ScratchFolder : public ::testing::Test {
protected:
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    tarvo::testing::TempFolder dir{"qx64-dump"};
};

TEST_F(ScratchFolder, WrittenFilesReplaceOldOnesAndFailuresAreNamed) {
    const std::vector<std::uint8_t> bytes = {0, 0x0A, 0x0D, 0xFF, 0x1A, 0};
    const std::filesystem::path file = dir / "tmem.bin";
    {
        std::ofstream(file) << std::string(64, 'x');  // a longer file is replaced, not overwritten
    }
    EXPECT_EQ(QX64::writeFileBytes(file, bytes), "");
    EXPECT_EQ(read(file), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(QX64::writeFileText(dir / "shader.hlsl", "float4 main() : SV_TARGET;\n"), "");
    EXPECT_EQ(read(dir / "shader.hlsl"), "float4 main() : SV_TARGET;\n");
    EXPECT_EQ(QX64::writeFileBytes(dir / "empty.bin", {}), "");
    EXPECT_TRUE(std::filesystem::exists(dir / "empty.bin"));

    struct Case {
        std::filesystem::path path;
        const char* start;
    };
    std::vector<Case> cases = {{dir / "missing" / "tmem.bin", "Could not open "}, {dir.path(), "Could not open "}};
    if (std::filesystem::exists("/dev/full")) cases.push_back({"/dev/full", "Could not write /dev/full: "});
    for (const Case& c : cases) {
        for (const std::string& error : {QX64::writeFileBytes(c.path, bytes), QX64::writeFileText(c.path, "text")}) {
            EXPECT_EQ(error.rfind(c.start, 0), 0u) << error;
            EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
        }
    }
}

// A save dialog that answers `answer` and remembers what it was asked.
struct ScriptedSave {
    std::filesystem::path answer;
    int calls = 0;
    std::vector<QX64::FileDialog::Filter> filters;
    auto dialog() {
        return [this](const std::vector<QX64::FileDialog::Filter>& f) {
            ++calls;
            filters = f;
            return answer;
        };
    }
};

TEST_F(ScratchFolder, DumpTMEMWritesTheBytesTheCacheKeeps) {
    QX64::TextureCache cache(nullptr, nullptr, 1, nullptr);
    std::vector<std::uint8_t> tmem(4096);
    for (std::size_t i = 0; i < tmem.size(); ++i) tmem[i] = std::uint8_t(i * 7 + 3);
    cache.queueTextureUpload(0xFEED, 1, tmem.data(), tmem.size(), 32, 32, 0, QX64::RDP::Tile{}, false);
    cache.queueTextureUpload(0xBEEF, 1, nullptr, 0, 1, 1, 0, QX64::RDP::Tile{}, false);
    cache.waitForUploads();
    ASSERT_EQ(QX64::cachedTMEMBytes(cache, 0xFEED), tmem);
    EXPECT_EQ(QX64::cachedTMEMBytes(cache, 0xBEEF), std::vector<std::uint8_t>{});
    EXPECT_FALSE(QX64::cachedTMEMBytes(cache, 0x1234).has_value());

    ScriptedSave save;
    DebuggerPanel panel;
    panel.saveFileDialog = save.dialog();
    save.answer = dir / "feed.bin";
    panel.dumpTMEM(&cache, 0xFEED);
    EXPECT_EQ(panel.dumpError, "");
    EXPECT_EQ(read(dir / "feed.bin"), std::string(tmem.begin(), tmem.end()));
    ASSERT_EQ(save.filters.size(), 1u);
    EXPECT_EQ(save.filters[0].name, "BIN Files");
    EXPECT_EQ(save.filters[0].spec, "bin");

    // An unknown hash, or no cache, asks nothing; a cancelled dialog writes nothing.
    save.answer = dir / "none.bin";
    panel.dumpTMEM(&cache, 0x1234);
    panel.dumpTMEM(nullptr, 0xFEED);
    EXPECT_EQ(save.calls, 1);
    save.answer.clear();
    panel.dumpTMEM(&cache, 0xFEED);
    EXPECT_EQ(save.calls, 2);
    EXPECT_EQ(panel.dumpError, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.bin"));

    // A failed write is reported, and the next dump that works clears the report.
    save.answer = dir / "missing" / "feed.bin";
    panel.dumpTMEM(&cache, 0xFEED);
    EXPECT_NE(panel.dumpError.find("missing"), std::string::npos) << panel.dumpError;
    save.answer = dir / "feed2.bin";
    panel.dumpTMEM(&cache, 0xFEED);
    EXPECT_EQ(panel.dumpError, "");
}

TEST_F(ScratchFolder, ShaderDumpsWriteTheChosenSourceOfTheRasterShader) {
    const QX64::ShaderDescription description{0x12345678u, 0x9ABCDEF0u, 0x00552048u, 0x00102CF0u, 0x40u};
    const QX64::RasterShaderText text = QX64::RasterShaderText::generate(description);
    ASSERT_NE(text.pixelShader, text.vertexShader);
    ScriptedSave save;
    DebuggerPanel panel;
    panel.saveFileDialog = save.dialog();
    for (const bool pixel : {true, false}) {
        save.answer = dir / (pixel ? "ps.hlsl" : "vs.hlsl");
        panel.dumpShader(description, pixel);
        EXPECT_EQ(panel.dumpError, "");
        EXPECT_EQ(read(save.answer), pixel ? text.pixelShader : text.vertexShader);
        ASSERT_EQ(save.filters.size(), 1u);
        EXPECT_EQ(save.filters[0].name, "HLSL");
        EXPECT_EQ(save.filters[0].spec, "hlsl");
    }
    save.answer = dir.path();  // a folder cannot be opened as a file
    panel.dumpShader(description, true);
    EXPECT_EQ(panel.dumpError.rfind("Could not open ", 0), 0u) << panel.dumpError;
}

// Two pairs. Pair 0: a Rectangle projection with one rectangle (raw vertices 0..5), then a
// Perspective projection whose draw call spans world transforms 1..2. Pair 1: an RDP-triangle
// projection whose one triangle takes raw vertices 6..8. The flush recorded one shader
// description per draw call.
void mixedWorkload(Workload& workload) {
    FramebufferPair& first = addPair(workload);
    addProjection(first, Projection::Rectangles, 1).drawCalls[0].triangleCount = 2;
    DrawCall& spanning = addProjection(first, Projection::Perspective, 1).drawCalls[0];
    spanning.minVertexTag = 1;
    spanning.maxVertexTag = 2;
    FramebufferPair& second = addPair(workload);
    addProjection(second, Projection::RDPTriangles, 1).drawCalls[0].triangleCount = 1;
    workload.drawCallCount_ = 3;
    rawVertices(workload.drawData_, 9);
    worldTransforms(workload.drawData_);
    workload.flushed.records.shaderDescriptions = {{1, 1, 1, 1, 0}, {2, 2, 2, 2, 0}, {0x3, 0x33, 0x333, 0x3333, 0}};
}

// The draw-call sections in a frame: each draw call's node shows its own raw vertices, its world
// transforms, and dumps the shader description recorded at its place in the workload. A dump
// whose file cannot be written shows why under its buttons.
class DrawCallSection : public HeadlessFrame {
protected:
    ImGuiWindow* debuggerChild() { return windowNamed("##debugger"); }
    ImGuiID idOf(std::initializer_list<int> path, const char* label) {
        return HeadlessFrame::idOf(debuggerChild(), path, label);
    }
    void openCall(const Workload& workload, int pair, int projection) {
        ImGuiWindow* child = debuggerChild();
        const std::uint32_t kind = workload.framebufferPairs[pair].projections[projection].type;
        child->StateStorage.SetInt(idOf({pair}, QX64::framebufferPairLabel(pair).c_str()), 1);
        child->StateStorage.SetInt(idOf({pair, projection}, QX64::projectionLabel(kind, projection).c_str()), 1);
        child->StateStorage.SetInt(idOf({pair, projection, 0}, "Call #0"), 1);
    }
    // The text the frame draws (tree nodes up to two levels deep open themselves while logging).
    std::string loggedFrame(DebuggerPanel& panel, Workload& workload) {
        std::string text;
        bool paused = false;
        frame([&] {
            ImGui::LogToBuffer(3);
            panel.draw(&workload, paused, QX64::VI{}, nullptr, &tileCopies);
            text = ImGui::GetCurrentContext()->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }
    QX64::TileCopyMap tileCopies;
};

// A tile that samples a tile copy shows the copy the state's map holds under its id, and
// nothing for an id the map lacks; tiles with TMEM hashes show no copy.
TEST_F(DrawCallSection, TileCopyTilesShowTheCopyTheMapHolds) {
    Workload workload;
    mixedWorkload(workload);
    workload.tiles.resize(3);
    workload.tiles[0].usesTileCopy = true;
    workload.tiles[0].textureHash = 77;
    workload.tiles[1].usesTileCopy = true;
    workload.tiles[1].textureHash = 78;
    workload.tiles[2].textureHash = 77;
    DrawCall& call = workload.framebufferPairs[1].projections[0].drawCalls[0];
    call.tileCount = 3;
    QX64::TileCopy copy;
    copy.id = 77;
    copy.address = 0x100;
    copy.x = 4;
    copy.y = 8;
    copy.width = 16;
    copy.height = 32;
    tileCopies[77] = copy;
    DebuggerPanel panel;
    loggedFrame(panel, workload);
    openCall(workload, 1, 0);
    const std::string text = loggedFrame(panel, workload);
    ASSERT_NE(text.find("Texture tile #2:"), std::string::npos) << text;
    const std::size_t shown = text.find("Tile Copy ID 77");
    ASSERT_NE(shown, std::string::npos) << text;
    EXPECT_EQ(text.find("Tile Copy ID", shown + 1), std::string::npos) << text;
    EXPECT_LT(shown, text.find("Texture tile #1:"));
    for (const char* line : {"Address 256 / 0x100", "Left 4", "Top 8", "Width 16", "Height 32"})
        EXPECT_NE(text.find(line, shown), std::string::npos) << line;
}

TEST_F(DrawCallSection, EachDrawCallShowsItsOwnContentsAndDumpsItsOwnShader) {
    Workload workload;
    mixedWorkload(workload);
    DebuggerPanel panel;
    ScriptedSave save;
    panel.saveFileDialog = save.dialog();
    loggedFrame(panel, workload);
    openCall(workload, 1, 0);
    openCall(workload, 0, 1);
    const std::string text = loggedFrame(panel, workload);
    EXPECT_NE(text.find("Triangle contents"), std::string::npos) << text;
    EXPECT_NE(text.find("#6: POS 6.000 6.500"), std::string::npos) << text;
    EXPECT_EQ(text.find("#5: POS"), std::string::npos) << text;  // the rectangle's vertices stay out
    EXPECT_NE(text.find("Min/Max model matrix: 1/2"), std::string::npos) << text;
    EXPECT_NE(text.find("Min matrix physical address: 0x00123440"), std::string::npos) << text;
    EXPECT_NE(text.find("2.500000 0.000000 0.000000 1.000000"), std::string::npos) << text;
    EXPECT_NE(text.find("Dump Vertex Shader"), std::string::npos) << text;

    // Press the RDP-triangle draw call's "Dump Pixel Shader" (the third draw call of the workload).
    const tarvo::testing::TempFolder scratch{"qx64-dump"};
    const std::filesystem::path file = scratch / "missing-dir" / "ps.hlsl";
    save.answer = file;
    ImGui::ActivateItem(idOf({1, 0, 0}, "Dump Pixel Shader"));
    loggedFrame(panel, workload);
    ASSERT_EQ(save.calls, 1);
    EXPECT_NE(panel.dumpError.find(file.string()), std::string::npos) << panel.dumpError;
    const std::string after = loggedFrame(panel, workload);
    // The error shows once, under the buttons that started the dump.
    const std::size_t shown = after.find(panel.dumpError);
    ASSERT_NE(shown, std::string::npos) << after;
    EXPECT_EQ(after.find(panel.dumpError, shown + 1), std::string::npos);
    EXPECT_GT(shown, after.find("#6: POS"));

    // With pair 0 closed its draw calls still count: written this time, the file holds the
    // pixel shader of the third recorded description.
    debuggerChild()->StateStorage.SetInt(idOf({0}, QX64::framebufferPairLabel(0).c_str()), 0);
    const std::string closed = loggedFrame(panel, workload);
    EXPECT_EQ(closed.find("Min/Max model matrix"), std::string::npos) << closed;
    EXPECT_NE(closed.find("#6: POS 6.000 6.500"), std::string::npos) << closed;
    save.answer = scratch / "ps.hlsl";
    ImGui::ActivateItem(idOf({1, 0, 0}, "Dump Pixel Shader"));
    loggedFrame(panel, workload);
    EXPECT_EQ(panel.dumpError, "");
    std::ifstream in(save.answer, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, QX64::RasterShaderText::generate(workload.flushed.records.shaderDescriptions[2]).pixelShader);
}


std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A rectangle's node shows its rectangle and texel steps (the signed steps widened to 32 bits
// and printed unsigned); the fill colour is read by the pair's pixel size. Other draw calls show
// no steps.
TEST_F(DrawCallSection, ARectangleShowsItsTexelStepsAndFillColoursFollowThePixelSize) {
    Workload workload;
    mixedWorkload(workload);
    DrawCall& rect = workload.framebufferPairs[0].projections[0].drawCalls[0];
    rect.rect = {4, 8, 40, 80};
    rect.dsdx = -1024;
    rect.dtdy = 2048;
    rect.fillColor = 0x8421;  // RGBA5551: 16, 16, 16 and alpha 1
    workload.framebufferPairs[1].colorSize = 3;
    workload.framebufferPairs[1].projections[0].drawCalls[0].fillColor = 0xFF000080;
    DebuggerPanel panel;
    loggedFrame(panel, workload);
    openCall(workload, 0, 0);
    openCall(workload, 1, 0);
    const std::string text = loggedFrame(panel, workload);
    EXPECT_NE(text.find("Rect: 4 8 40 80 (1.00 2.00 10.00 20.00)"), std::string::npos) << text;
    EXPECT_NE(text.find("Dsdx: 4294966272 (-1.000000)"), std::string::npos) << text;
    EXPECT_NE(text.find("Dtdy: 2048 (2.000000)"), std::string::npos) << text;
    EXPECT_EQ(occurrences(text, "Dsdx:"), 1u) << text;
    // Five bits widen to eight by repeating their top bits: 16 becomes 132 of 255.
    EXPECT_NE(text.find("Fill color: 0.517647 0.517647 0.517647 1.000000"), std::string::npos) << text;
    EXPECT_NE(text.find("Fill color: 1.000000 0.000000 0.000000 0.501961"), std::string::npos) << text;
}

// A pair lists the framebuffer operations queued before its draw calls and those queued after
// them, each under its own node.
TEST_F(DrawCallSection, APairListsItsStartAndEndFramebufferOperations) {
    Workload workload;
    mixedWorkload(workload);
    FramebufferOperation before;
    before.kind = FramebufferOperation::TileCopy;
    before.address = 0x1111;
    FramebufferOperation after;
    after.kind = FramebufferOperation::RAMToTarget;
    after.address = 0x2222;
    workload.framebufferPairs[1].framebufferOperations = {before};
    workload.framebufferPairs[1].endFramebufferOperations = {after, after};
    DebuggerPanel panel;
    loggedFrame(panel, workload);
    openCall(workload, 1, 0);
    const std::string text = loggedFrame(panel, workload);
    const std::size_t start = text.find("Framebuffer Operations(Start)");
    const std::size_t end = text.find("Framebuffer Operations(End)");
    ASSERT_NE(start, std::string::npos) << text;
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_LT(start, end);
    EXPECT_EQ(occurrences(text, "Framebuffer Operations("), 2u) << text;  // pair 0 has none

    // An open reinterpretation shows its fields, the texel shift and mask from its two parameter
    // words (S low, T high).
    FramebufferOperation reinterpret;
    reinterpret.kind = FramebufferOperation::Reinterpret;
    reinterpret.tileCopyId = 5;
    reinterpret.destinationId = 6;
    reinterpret.sourceSiz = 2;
    reinterpret.destinationSiz = 1;
    reinterpret.destinationFmt = 4;
    reinterpret.flags[0] = 200;
    reinterpret.parameters[0] = (std::uint64_t(2) << 32) | 1;
    reinterpret.parameters[1] = (std::uint64_t(0xF0) << 32) | 0x1F;
    reinterpret.paletteHash = 0xAB;
    workload.framebufferPairs[1].endFramebufferOperations = {reinterpret};
    loggedFrame(panel, workload);
    {
        ImGuiWindow* child = debuggerChild();
        const ImGuiID list = idOf({1}, "Framebuffer Operations(End)");
        child->StateStorage.SetInt(list, 1);
        const int operation = 0;
        child->StateStorage.SetInt(ImHashStr("Operation", 0, ImHashData(&operation, sizeof(operation), list)), 1);
    }
    const std::string fields = loggedFrame(panel, workload);
    for (const char* line : {"ReinterpretTile", "Source Tile ID: 5", "Source Pixel Size: G_IM_SIZ_16b",
                             "Destination Tile ID: 6", "Destination Pixel Size: G_IM_SIZ_8b",
                             "Destination Pixel Format: G_IM_FMT_I", "UL Scale S: 200", "UL Scale T: 0",
                             "Texel Shift: 1 2", "Texel Mask: 0x1F 0xF0", "TLUT Hash: 0x00000000000000ab"})
        EXPECT_NE(fields.find(line), std::string::npos) << line << "\n" << fields;
    workload.framebufferPairs[1].endFramebufferOperations = {after, after};

    // Without start operations only the end list shows.
    workload.framebufferPairs[1].framebufferOperations.clear();
    const std::string endOnly = loggedFrame(panel, workload);
    EXPECT_EQ(endOnly.find("Framebuffer Operations(Start)"), std::string::npos) << endOnly;
    EXPECT_NE(endOnly.find("Framebuffer Operations(End)"), std::string::npos) << endOnly;
}

// The right-click pick and its popup: hits replace the candidates and open the popup; a point
// over nothing changes nothing; the closed popup drops the candidates; a chosen entry selects
// its draw call and asks for focus, and candidates the workload lost are not offered.
class PickPopup : public DrawCallSection {
protected:
    ImGuiWindow* popupWindow() {
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
            if (window->Active && std::string(window->Name).rfind("##Popup_", 0) == 0) return window;
        return nullptr;
    }
    // One frame of the configuration window's order: the pick (when asked), then the popup.
    bool pickFrame(DebuggerPanel& panel, Workload& workload, const float* point) {
        bool focus = false;
        frame([&] {
            if (point != nullptr) panel.pick(&workload, point[0], point[1]);
            focus = panel.drawPickPopup(&workload);
        });
        return focus;
    }
};

TEST_F(PickPopup, HitsOpenThePopupAndAChoiceSelectsTheDrawCall) {
    Workload workload;
    twoRectangles(workload);
    DebuggerPanel panel;
    panel.highlightedLoadIndex = 3;
    panel.highlightedTileIndex = 4;

    const float nothing[2] = {30.0f, 30.0f};
    EXPECT_FALSE(pickFrame(panel, workload, nothing));
    EXPECT_TRUE(panel.pickedDrawCalls.empty());
    EXPECT_EQ(popupWindow(), nullptr);

    const float both[2] = {7.0f, 7.0f};
    EXPECT_FALSE(pickFrame(panel, workload, both));
    EXPECT_EQ(panel.pickedDrawCalls, (std::vector<PickedDrawCall>{{0, 1, 1}, {0, 1, 0}}));
    ImGuiWindow* popup = popupWindow();
    ASSERT_NE(popup, nullptr);
    char name[32];
    std::snprintf(name, sizeof(name), "##Popup_%08x",
                  ImHashStr("##popupCallindices", 0, ImGui::FindWindowByName("Game editor")->ID));
    EXPECT_STREQ(popup->Name, name);
    // Once shown, the popup lists the nearer (later) rectangle first: hovering a row makes its
    // draw call the hovered one and gives it the hovered colour.
    pickFrame(panel, workload, nullptr);
    const ImVec2 firstRow = popupWindow()->DC.CursorStartPos;
    const float rowHeight = ImGui::GetTextLineHeightWithSpacing();
    Projection& rects = workload.framebufferPairs[0].projections[1];
    ImGui::GetIO().MousePos = ImVec2(firstRow.x + 2.0f, firstRow.y + 2.0f);
    pickFrame(panel, workload, nullptr);
    EXPECT_EQ(panel.hoveredDrawCall, 1u);
    EXPECT_EQ(highlightColorOf(rects.drawCalls[1]), HighlightColors::hovered);
    ImGui::GetIO().MousePos = ImVec2(firstRow.x + 2.0f, firstRow.y + rowHeight + 2.0f);
    pickFrame(panel, workload, nullptr);
    EXPECT_EQ(panel.hoveredFramebufferPair, 0u);
    EXPECT_EQ(panel.hoveredProjection, 1u);
    EXPECT_EQ(panel.hoveredDrawCall, 0u);

    // While the popup is open, a click on empty space keeps the candidates.
    EXPECT_FALSE(pickFrame(panel, workload, nothing));
    EXPECT_EQ(panel.pickedDrawCalls.size(), 2u);

    // A candidate whose draw call is gone is left out: the remaining one moves up a row.
    rects.drawCalls.resize(1);
    ImGui::GetIO().MousePos = ImVec2(firstRow.x + 2.0f, firstRow.y + 2.0f);
    pickFrame(panel, workload, nullptr);
    EXPECT_EQ(panel.hoveredDrawCall, 0u);
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);

    ImGui::ActivateItem(ImHashStr("Framebuffers #0 - Rectangle #1 - Call #0", 0, popupWindow()->ID));
    EXPECT_TRUE(pickFrame(panel, workload, nullptr));
    EXPECT_EQ(panel.selectedFramebufferPair, 0u);
    EXPECT_EQ(panel.selectedProjection, 1u);
    EXPECT_EQ(panel.selectedDrawCall, 0u);
    EXPECT_EQ(panel.highlightedLoadIndex, -1);
    EXPECT_EQ(panel.highlightedTileIndex, -1);
    EXPECT_TRUE(panel.focusRequested);

    // The choice closed the popup: the next frame drops the candidates.
    panel.focusRequested = false;
    EXPECT_FALSE(pickFrame(panel, workload, nullptr));
    EXPECT_EQ(popupWindow(), nullptr);
    EXPECT_TRUE(panel.pickedDrawCalls.empty());
}


// The texture replacement panel under an open S2D command: copying the hash, the three refusals
// of "Replace", a replacement chosen inside the pack, and an entry's controls.
class ReplacementPanel : public DrawCallSection {
protected:
    static constexpr std::uint64_t Hash = 0xDEADBEEFull;
    void SetUp() override {
        DrawCallSection::SetUp();
        workload.s2dCommands.push_back({});
        workload.s2dCommands[0].textureHash = Hash;
        panel.openFileDialog = [this](const std::vector<QX64::FileDialog::Filter>& filters) {
            ++dialogCalls;
            dialogFilters = filters;
            return dialogAnswer;
        };
    }
    void TearDown() override {
        cache.reset();
        DrawCallSection::TearDown();
    }
    static void writeFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string png() {
        const std::vector<std::uint8_t> bytes = qx64test::plainPNG(2, 2, 0);
        return std::string(bytes.begin(), bytes.end());
    }
    // A folder pack of the given hash version whose database may replace `Hash` by "old".
    std::filesystem::path pack(const char* name, int hashVersion, bool withEntry) {
        const std::filesystem::path dir = root / name;
        std::string db = "{\"configuration\": {\"hashVersion\": " + std::to_string(hashVersion) + "}, \"textures\": [";
        if (withEntry) {
            writeFile(dir / "old.png", png());
            db += "{\"path\": \"old\", \"hashes\": {\"qx64\": \"" + QX64::ReplacementDatabase::hashToString(Hash) +
                  "\"}, \"operation\": \"stall\", \"shift\": \"half\"}";
        }
        writeFile(dir / "qx64.json", db + "]}");
        return dir;
    }
    void load(const std::vector<QX64::ReplacementDirectory>& locations) {
        cache = std::make_unique<QX64::TextureCache>(nullptr, nullptr, 1, nullptr);
        ASSERT_TRUE(cache->loadReplacementDirectories(locations));
    }
    std::string panelFrame() {
        std::string text;
        bool paused = false;
        frame([&] {
            ImGui::LogToBuffer(3);
            panel.draw(&workload, paused, QX64::VI{}, cache.get(), nullptr);
            text = ImGui::GetCurrentContext()->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }
    // Opens the command's panel and shows it once.
    std::string openPanel() {
        panelFrame();
        ImGuiWindow* child = debuggerChild();
        child->StateStorage.SetInt(ImHashStr("S2D Commands", 0, child->ID), 1);
        child->StateStorage.SetInt(idOf({0}, "Command #0"), 1);
        return panelFrame();
    }
    void press(const char* button) {
        ImGui::ActivateItem(idOf({0}, button));
        panelFrame();
    }
    static bool popupOpen(const char* name) {
        const ImGuiWindow* window = ImGui::FindWindowByName(name);
        return window != nullptr && window->Active;
    }
    tarvo::testing::TempFolder root{"qx64-panel"};
    Workload workload;
    DebuggerPanel panel;
    std::unique_ptr<QX64::TextureCache> cache;
    std::filesystem::path dialogAnswer;
    int dialogCalls = 0;
    std::vector<QX64::FileDialog::Filter> dialogFilters;
};

TEST_F(ReplacementPanel, WithoutAnEditablePackReplaceRefusesAndTheHashIsCopied) {
    const std::string text = openPanel();
    EXPECT_NE(text.find("Hash: 0x00000000deadbeef"), std::string::npos) << text;
    EXPECT_EQ(text.find("Replacement:"), std::string::npos) << text;  // no entry: nothing more
    press("Copy hash");
    EXPECT_STREQ(ImGui::GetClipboardText(), "00000000deadbeef");
    press("Replace");
    panelFrame();
    EXPECT_TRUE(popupOpen("Replace directory only"));
    EXPECT_FALSE(popupOpen("Replace outdated"));
    EXPECT_EQ(dialogCalls, 0);
}

TEST_F(ReplacementPanel, AnOutdatedDatabaseRefusesWithoutADialog) {
    load({{pack("outdated", 4, false), ""}});
    openPanel();
    press("Replace");
    panelFrame();
    EXPECT_TRUE(popupOpen("Replace outdated"));
    EXPECT_FALSE(popupOpen("Replace directory only"));
    EXPECT_EQ(dialogCalls, 0);
}

TEST_F(ReplacementPanel, AChosenImageInsideThePackBecomesTheReplacement) {
    const std::filesystem::path dir = pack("edit", 5, true);
    writeFile(dir / "sub" / "new.png", png());
    writeFile(root / "sibling" / "beside.png", png());
    writeFile(root / "outside.png", png());
    load({{dir, ""}});
    std::string text = openPanel();
    const std::size_t entry = text.find("Replacement: old.png");
    ASSERT_NE(entry, std::string::npos) << text;
    EXPECT_EQ(text.find("Properties can only be edited"), std::string::npos) << text;
    // The combos show the shift and operation the database asks for.
    EXPECT_NE(text.find("Half", entry), std::string::npos) << text;
    EXPECT_NE(text.find("Stall", entry), std::string::npos) << text;

    // Cancelled: nothing happens.
    press("Replace");
    EXPECT_EQ(dialogCalls, 1);
    ASSERT_EQ(dialogFilters.size(), 1u);
    EXPECT_EQ(dialogFilters[0].name, "Image Files");
    EXPECT_EQ(dialogFilters[0].spec, "dds,png");
    EXPECT_EQ(cache->replacementDatabase().getReplacement(Hash).path, "old");

    // A file neither in the pack's folder nor in a folder beside it is refused.
    ASSERT_EQ(dir.parent_path(), root.path());
    dialogAnswer = root / "outside.png";
    press("Replace");
    panelFrame();
    EXPECT_TRUE(popupOpen("Replace error"));
    EXPECT_EQ(cache->replacementDatabase().getReplacement(Hash).path, "old");
    ImGui::ActivateItem(ImGui::FindWindowByName("Replace error")->GetID("Close##replaceError"));
    panelFrame();
    panelFrame();
    EXPECT_FALSE(popupOpen("Replace error"));

    // A file in a folder beside the pack's is recorded with a leading "..".
    dialogAnswer = root / "sibling" / "beside.png";
    press("Replace");
    EXPECT_EQ(cache->replacementDatabase().getReplacement(Hash).path, "../sibling/beside");
    text = panelFrame();
    EXPECT_NE(text.find("Replacement: ../sibling/beside.png"), std::string::npos) << text;

    // A file in a sub-folder is recorded with the sub-folder.
    dialogAnswer = dir / "sub" / "new.png";
    press("Replace");
    EXPECT_EQ(cache->replacementDatabase().getReplacement(Hash).path, "sub/new");
    text = panelFrame();
    EXPECT_NE(text.find("Replacement: sub/new.png"), std::string::npos) << text;
}

TEST_F(ReplacementPanel, AnEntryOfAPackThatIsNotOneFolderIsShownWithTheNote) {
    load({{pack("first", 5, true), ""}, {pack("second", 5, false), ""}});
    const std::string text = openPanel();
    const std::size_t entry = text.find("Replacement: old.png");
    ASSERT_NE(entry, std::string::npos) << text;
    EXPECT_GT(text.find("Properties can only be edited when loading a texture pack as a single directory."), entry)
        << text;
    press("Replace");
    panelFrame();
    EXPECT_TRUE(popupOpen("Replace directory only"));
    EXPECT_EQ(dialogCalls, 0);
}


// "Pause (F4)" and F4 toggle pausing; a held F4 toggles again at Dear ImGui's key-repeat rate.
TEST_F(HeadlessFrame, PauseTogglesByButtonAndByF4WithKeyRepeat) {
    Workload workload;
    DebuggerPanel panel;
    bool paused = false;
    std::string text;
    auto drawFrame = [&] {
        frame([&] {
            ImGui::LogToBuffer(3);
            panel.draw(&workload, paused, QX64::VI{});
            text = ImGui::GetCurrentContext()->LogBuffer.c_str();
            ImGui::LogFinish();
        });
    };
    drawFrame();
    EXPECT_NE(text.find("[ Pause (F4) ]"), std::string::npos) << text;
    ImGuiWindow* child = windowNamed("##debugger");
    ASSERT_NE(child, nullptr);
    ImGui::ActivateItem(ImHashStr("Pause (F4)", 0, child->ID));
    drawFrame();
    EXPECT_TRUE(paused);
    drawFrame();
    EXPECT_NE(text.find("[ Resume (F4) ]"), std::string::npos) << text;

    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[SDL_SCANCODE_F4] = true;
    drawFrame();
    EXPECT_FALSE(paused);  // pressed this frame
    // Held: nothing until the repeat delay has passed, then one toggle per repeat period.
    int toggles = 0;
    const int frames = int((io.KeyRepeatDelay + 4.5f * io.KeyRepeatRate) * 60.0f);
    for (int f = 0; f < frames; ++f) {
        const bool before = paused;
        drawFrame();
        if (paused != before) ++toggles;
    }
    EXPECT_GE(toggles, 4);
    EXPECT_LE(toggles, 6);
    io.KeysDown[SDL_SCANCODE_F4] = false;
    const bool released = paused;
    drawFrame();
    drawFrame();
    EXPECT_EQ(paused, released);
}


// The frame statistics: every draw call and triangle of the workload, its pairs, and one console-RAM
// synchronisation for the last pair plus one for each earlier pair the flush marked; an empty
// workload shows zeros and no header below "VI".
TEST_F(DrawCallSection, FrameStatisticsCountDrawCallsTrianglesPairsAndSynchronisations) {
    struct Case {
        std::vector<bool> needsSync;
        const char* syncs;
    };
    const Case cases[] = {
        {{}, "RDRAM Synchronizations: 1"},
        {{false, false}, "RDRAM Synchronizations: 1"},
        {{true, false}, "RDRAM Synchronizations: 2"},
        {{true, true}, "RDRAM Synchronizations: 2"},  // the last pair counts once
    };
    for (const Case& c : cases) {
        Workload workload;
        mixedWorkload(workload);
        workload.flushed.records.pairNeedsRAMSync = c.needsSync;
        DebuggerPanel panel;
        const std::string text = loggedFrame(panel, workload);
        EXPECT_NE(text.find("Draw calls: 3"), std::string::npos) << text;
        EXPECT_NE(text.find("Triangles: 3"), std::string::npos) << text;
        EXPECT_NE(text.find("Framebuffer Pairs: 2"), std::string::npos) << text;
        EXPECT_NE(text.find(c.syncs), std::string::npos) << text;
    }
    Workload empty;
    DebuggerPanel panel;
    const std::string text = loggedFrame(panel, empty);
    for (const char* line : {"Draw calls: 0", "Triangles: 0", "Framebuffer Pairs: 0", "RDRAM Synchronizations: 0"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    const std::size_t vi = text.find("### VI ###");
    ASSERT_NE(vi, std::string::npos) << text;
    EXPECT_EQ(text.find("###", vi + std::strlen("### VI ###")), std::string::npos) << text;
}


// Hovering a closed "Framebuffers #" header gives every draw call of that pair the hovered colour
// for that frame only; the other pair's draw calls keep their view-mode colour (none here).
TEST_F(DrawCallSection, HoveringAClosedPairHeaderColoursItsDrawCallsForThatFrame) {
    Workload workload;
    mixedWorkload(workload);
    DebuggerPanel panel;
    bool paused = false;
    auto drawFrame = [&] { frame([&] { panel.draw(&workload, paused, QX64::VI{}); }); };
    auto colour = [&](int pair, int projection) {
        return highlightColorOf(workload.framebufferPairs[pair].projections[projection].drawCalls[0]);
    };
    windowSize = ImVec2(790.0f, 590.0f);  // tall enough to show the pair headers
    drawFrame();
    drawFrame();
    ImGuiWindow* child = debuggerChild();
    ASSERT_NE(child, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    bool found = false;
    // Walk the cursor down the region until it rests on pair 0's header.
    for (float y = child->Pos.y; y < child->Pos.y + child->Size.y && !found; y += 2.0f) {
        io.MousePos = ImVec2(child->Pos.x + 20.0f, y);
        drawFrame();
        found = colour(0, 0) == HighlightColors::hovered && colour(0, 1) == HighlightColors::hovered;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(colour(1, 0), 0u);
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    drawFrame();
    EXPECT_EQ(colour(0, 0), 0u);
    EXPECT_EQ(colour(0, 1), 0u);
}

}  // namespace

namespace {

// The free camera reads the left Ctrl and left Alt keys by their scancodes; Dear ImGui's
// modifier flags, which the right keys raise as well, take no part.
TEST(ConfigurationWindow, OnlyTheLeftCtrlAndAltKeysSteerTheCamera) {
    struct Case {
        const char* name;
        std::vector<int> held;
        bool leftCtrl, leftAlt;
    };
    const Case cases[] = {
        {"nothing held", {}, false, false},
        {"left Ctrl", {SDL_SCANCODE_LCTRL}, true, false},
        {"right Ctrl", {SDL_SCANCODE_RCTRL}, false, false},
        {"left Alt", {SDL_SCANCODE_LALT}, false, true},
        {"right Alt", {SDL_SCANCODE_RALT}, false, false},
        {"both left keys", {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT}, true, true},
        {"right Ctrl with left Alt", {SDL_SCANCODE_RCTRL, SDL_SCANCODE_LALT}, false, true},
    };
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    for (const Case& c : cases) {
        std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
        io.KeyCtrl = io.KeyAlt = false;
        for (int key : c.held) {
            io.KeysDown[key] = true;
            if (key == SDL_SCANCODE_LCTRL || key == SDL_SCANCODE_RCTRL) io.KeyCtrl = true;
            if (key == SDL_SCANCODE_LALT || key == SDL_SCANCODE_RALT) io.KeyAlt = true;
        }
        io.MouseDown[2] = true;
        io.WantCaptureMouse = false;
        const CameraInput input = cameraInputFrom(io);
        EXPECT_EQ(input.leftCtrl, c.leftCtrl) << c.name;
        EXPECT_EQ(input.leftAlt, c.leftAlt) << c.name;
        EXPECT_TRUE(input.middleButtonDown) << c.name;
        EXPECT_FALSE(input.uiWantsMouse) << c.name;
    }
    // A right-Ctrl drag pans instead of dollying: the view moves sideways, not along z.
    DebuggerCamera camera;
    camera.enabled = 1;
    camera.inverseView = Float4x4::identity();
    camera.nearPlane = 1.0f;
    camera.farPlane = 1000.0f;
    IntPoint previous{0, 0};
    CameraInput rightCtrl = cameraInputFrom(io);
    rightCtrl.leftCtrl = false;
    rightCtrl.leftAlt = false;
    updateCamera(previous, camera, {100, 0}, {1000, 1000}, rightCtrl);
    EXPECT_NE(camera.view.m[3][0], 0.0f);
    EXPECT_FLOAT_EQ(camera.view.m[3][2], 0.0f);
    ImGui::DestroyContext(context);
}

// The right-click pick places the picture as the presentation does: a cursor on a corner of the
// shown picture picks that corner of the framebuffer, with the window's bars, a wider render,
// and a VI that starts its picture late (a border, or none when black borders are removed).
TEST(ConfigurationWindow, ThePickPointFollowsThePresentedPicture) {
    auto makeVI = [](std::uint32_t hStart) {
        VI vi;
        vi.status = 2;
        vi.width = 320;
        vi.origin = 640;
        vi.hRegion = (hStart << 16) | 748u;
        vi.vRegion = (37u << 16) | 511u;
        vi.vSync = 525;
        vi.xTransform = 0x200;
        vi.yTransform = 0x400;
        return vi;
    };
    const VI standard = makeVI(108), late = makeVI(428);
    ASSERT_GT(standard.framebufferSize().width, 0u);
    ASSERT_GT(standard.framebufferSize().height, 0u);
    struct Case {
        const char* name;
        const VI* vi;
        std::uint32_t windowWidth, windowHeight;
        float scaleX, scaleY;
        bool removeBlackBorders;
        float mouseX, mouseY;
        float fractionX, fractionY;  // of the framebuffer's size
    };
    const Case cases[] = {
        {"centre of a 4:3 window", &standard, 640, 480, 1, 1, false, 320, 240, 0.5f, 0.5f},
        {"top left of a 4:3 window", &standard, 640, 480, 1, 1, true, 0, 0, 0.0f, 0.0f},
        {"bottom right of a 4:3 window", &standard, 640, 480, 1, 1, false, 640, 480, 1.0f, 1.0f},
        {"left edge inside the pillarbox", &standard, 1280, 480, 1, 1, false, 320, 0, 0.0f, 0.0f},
        {"right edge inside the pillarbox", &standard, 1280, 480, 1, 1, false, 960, 480, 1.0f, 1.0f},
        {"top edge inside the letterbox", &standard, 640, 960, 1, 1, false, 0, 240, 0.0f, 0.0f},
        {"a render twice as wide fills a wide window", &standard, 1280, 480, 2, 1, false, 640, 240, 0.5f, 0.5f},
        {"a late picture's left edge after its border", &late, 640, 480, 1, 1, false, 320, 0, 0.0f, 0.0f},
        {"a late picture's right edge", &late, 640, 480, 1, 1, false, 640, 480, 1.0f, 1.0f},
        {"without black borders a late picture is centred", &late, 640, 480, 1, 1, true, 160, 0, 0.0f, 0.0f},
        {"without black borders its right edge", &late, 640, 480, 1, 1, true, 480, 480, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const float scale[2] = {c.scaleX, c.scaleY};
        const auto point = pickPointInFramebuffer(*c.vi, c.windowWidth, c.windowHeight, scale, c.removeBlackBorders,
                                                  c.mouseX, c.mouseY);
        const VISize size = c.vi->framebufferSize();
        EXPECT_NEAR(point[0], c.fractionX * float(size.width), 0.01f) << c.name;
        EXPECT_NEAR(point[1], c.fractionY * float(size.height), 0.01f) << c.name;
        // The presentation draws into the same rectangle.
        const VIRenderer::Viewport shown =
            VIRenderer::gameViewport(*c.vi, c.windowWidth, c.windowHeight, c.scaleX, c.scaleY, c.removeBlackBorders);
        EXPECT_GT(shown.width, 0.0f) << c.name;
    }
}

// "Frametimes" is one plot of every timer; its legend shows or hides a line, and "Update Screen
// (API)" starts hidden.
TEST_F(HeadlessFrame, TheFrametimePlotListsEveryTimerAndHidesOneAtFirst) {
    FrametimePlot plot;
    for (std::size_t i = 0; i < FrametimePlot::LineCount; ++i)
        EXPECT_EQ(plot.shown[i], std::string(FrametimePlot::Labels[i]) != "Update Screen (API)") << FrametimePlot::Labels[i];
    ProfilingTimer present, screen;
    for (double ms : {4.0, 9.0, 6.0}) {
        present.logValue(ms);
        screen.logValue(ms * 3.0);
    }
    std::array<const ProfilingTimer*, FrametimePlot::LineCount> timers{};
    timers[0] = &present;
    timers[7] = &screen;
    std::string text;
    bool open = false;
    auto drawFrame = [&] {
        frame([&] {
            ImGui::LogToBuffer(3);
            open = plot.draw(timers);
            text = ImGui::GetCurrentContext()->LogBuffer.c_str();
            ImGui::LogFinish();
        });
    };
    windowSize = ImVec2(1600.0f, 500.0f);
    drawFrame();
    ASSERT_TRUE(open);
    for (const char* label : FrametimePlot::Labels) EXPECT_NE(text.find(label), std::string::npos) << label;
    EXPECT_NE(text.find("ms"), std::string::npos);
    EXPECT_EQ(text.find("Show Update Screen (API)"), std::string::npos);
    EXPECT_DOUBLE_EQ(plot.yTop(), 9.0);  // the hidden line takes no part in the fit

    ImGuiWindow* child = windowNamed("Frametimes");
    ASSERT_NE(child, nullptr);
    ImGui::ActivateItem(ImHashStr("Update Screen (API)", 0, child->ID));
    drawFrame();
    drawFrame();
    EXPECT_TRUE(plot.shown[7]);
    EXPECT_DOUBLE_EQ(plot.yTop(), 27.0);
    ImGui::ActivateItem(ImHashStr("Present", 0, child->ID));
    drawFrame();
    drawFrame();
    EXPECT_FALSE(plot.shown[0]);
    // Without any history the axis spans 0 to 20.
    timers = {};
    drawFrame();
    EXPECT_DOUBLE_EQ(plot.yTop(), 20.0);
}

}  // namespace
