// The inspector panels without a window: which draw calls the right-click pick offers and what it
// finds, the debugger panel in a Dear ImGui frame of its own, the free camera, and the
// configuration window's antialiasing offer and graphics-API notes.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "qx64/app/configuration_window.hpp"
#include "qx64/app/debugger_panel.hpp"
#include "qx64/inspector/debugger_labels.hpp"
#include "qx64/interpreter/workload.hpp"

namespace {

using namespace QX64;

// One pair with a Perspective projection (one draw call) and a Rectangle projection holding
// two rectangles: (0, 0)-(10, 10) and, nearer, (5, 5)-(20, 20) pixels.
void twoRectangles(Workload& workload) {
    workload.framebufferPairs.resize(1);
    workload.framebufferPairCount_ = 1;
    FramebufferPair& pair = workload.framebufferPairs[0];
    pair.projections.resize(2);
    pair.projectionCount = 2;
    pair.projections[0].type = Projection::Perspective;
    pair.projections[0].drawCalls.resize(1);
    pair.projections[0].drawCallCount = 1;
    Projection& rects = pair.projections[1];
    rects.type = Projection::Rectangles;
    rects.drawCalls.resize(2);
    rects.drawCallCount = 2;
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
    workload.framebufferPairs.resize(1);
    workload.framebufferPairCount_ = 1;
    FramebufferPair& pair = workload.framebufferPairs[0];
    pair.projections.resize(2);
    pair.projectionCount = 2;
    Projection& perspective = pair.projections[0];
    perspective.type = Projection::Perspective;
    perspective.drawCalls.resize(1);
    perspective.drawCallCount = 1;
    perspective.drawCalls[0].triangleCount = 1;
    perspective.drawCalls[0].firstFaceIndex = 3;
    Projection& rects = pair.projections[1];
    rects.type = Projection::Rectangles;
    rects.drawCalls.resize(1);
    rects.drawCallCount = 1;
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
    pair.projections.resize(3);
    pair.projectionCount = 3;
    Projection& raw = pair.projections[2];
    raw.type = Projection::RDPTriangles;
    raw.drawCalls.resize(1);
    raw.drawCallCount = 1;
    raw.drawCalls[0].triangleCount = 1;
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
        ImGui::Begin("Game editor");
        body();
        ImGui::End();
        ImGui::Render();
    }
    ImGuiContext* context = nullptr;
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
    ImGuiWindow* child = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::string(window->Name).find("##debugger") != std::string::npos) child = window;
    ASSERT_NE(child, nullptr);
    auto isOpen = [&](std::initializer_list<int> path, const char* label) {
        ImGuiID id = child->ID;
        for (int scope : path) id = ImHashData(&scope, sizeof(scope), id);
        return child->StateStorage.GetInt(ImHashStr(label, 0, id), 0) != 0;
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
    frame([&] { QX64::createFromDrawCall(editor, request); });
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
    ImGuiWindow* child = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::string(window->Name).find("##debugger") != std::string::npos) child = window;
    ASSERT_NE(child, nullptr);
    auto isOpen = [&](std::initializer_list<int> path, const char* label) {
        ImGuiID id = child->ID;
        for (int scope : path) id = ImHashData(&scope, sizeof(scope), id);
        return child->StateStorage.GetInt(ImHashStr(label, 0, id), 0) != 0;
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
    ImGuiWindow* child = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (std::string(window->Name).find("##debugger") != std::string::npos) child = window;
    ASSERT_NE(child, nullptr);
    auto open = [&](std::initializer_list<int> path, const char* label) {
        ImGuiID id = child->ID;
        for (int scope : path) id = ImHashData(&scope, sizeof(scope), id);
        child->StateStorage.SetInt(ImHashStr(label, 0, id), 1);
    };
    open({}, "S2D Commands");
    open({0}, "Command #0");
    open({1}, "Command #1");
    open({}, "Warnings");
    for (int l = 0; l < 3; ++l) open({0, 1, 1, l}, "Load operation");
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    frame([&] { panel.draw(&workload, paused, QX64::VI{}); });
    auto isOpen = [&](std::initializer_list<int> path, const char* label) {
        ImGuiID id = child->ID;
        for (int scope : path) id = ImHashData(&scope, sizeof(scope), id);
        return child->StateStorage.GetInt(ImHashStr(label, 0, id), 0) != 0;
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
