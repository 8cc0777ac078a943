#pragma once
// The "Debugger" tab of the inspector's "Game editor" window: pause and view settings, frame
// statistics, the free camera switch, the video-interface registers, the frame's warnings and
// the tree framebuffer pair -> projection -> draw call of the shown workload; and the cursor
// pick with its popup. Built inside the inspector frame on the Gfx Thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qx64/file_dialog.hpp"
#include "qx64/interpreter/frame_flush.hpp"

#include "qx64/inspector/debugger_camera.hpp"
#include "qx64/inspector/draw_call_pick.hpp"
#include "qx64/interpreter/state.hpp"
#include "qx64/interpreter/transform_group.hpp"
#include "qx64/textures/draw_data.hpp"
#include "qx64/textures/presets.hpp"
#include "qx64/textures/replacement_database.hpp"
#include "qx64/vi.hpp"

namespace QX64 {

class Application;
class TextureCache;
class Workload;
struct FramebufferPair;
struct Projection;
struct DrawCall;
struct FramebufferOperation;

// The draw calls of a workload as the pick sees them, in workload order: rectangles of Rectangle
// projections; for Perspective and Orthographic projections the screen-space vertices named by
// the face indices; for RDP triangles their raw vertices. A draw call without triangles, or whose
// indices or vertices run past the workload's arrays, is left out (and counted as skipped).
std::vector<PickDrawCall> pickableDrawCalls(const Workload& workload);

// The colour the view modes give a draw call (0 for none): with `viewNativeSamplers` by how many
// of its tiles sample natively (that mode wins), else with `viewTransformGroups` by the transform
// group of its first world transform for perspective and orthographic projections.
std::uint32_t drawCallHighlightColor(const Workload& workload, const Projection& projection, const DrawCall& call,
                                     bool viewNativeSamplers, bool viewTransformGroups);

// One line of a projection's node: its text (empty: an empty line) and how many indent steps
// it sits below the node's own indentation.
struct NodeLine {
    int indent = 0;
    std::string text;
    bool operator==(const NodeLine&) const = default;
};

// The viewport rectangle of a projection in 10.2 fixed point: each edge is the translate minus
// the clip ratio times the scale, times 4, rounded to nearest with halves away from zero; given
// as (left, top, right, bottom) with left <= right and top <= bottom.
std::array<std::int32_t, 4> viewportRect(const DrawViewport& viewport, const std::array<std::int16_t, 4>& clipRatios);

// "0x<id> (POS .. EDIT ..)": a transform group's id and its twelve mode fields.
std::string transformGroupLine(const TransformGroup& group);

// The viewport, matrix-group and matrix lines of a Perspective or Orthographic projection's node,
// read at the projection's transform index from the draw data; a record the data lacks leaves
// out its lines. Other projections have none.
std::vector<NodeLine> projectionViewLines(const WorkloadDrawData& data, const Projection& projection);

// The "Vertex contents" lines of a triangle draw call: one per entry of its face-index range,
// with the vertex's streams; entries past the face indices, and vertices some stream does not
// hold, are left out.
std::vector<std::string> vertexContentLines(const WorkloadDrawData& data, const DrawCall& call);

// The "Triangle contents" lines of a Rectangle or RDP-triangle draw call: one per raw vertex from
// `firstRawVertex`, three per triangle, with its position, texture coordinate and colour; the
// lines stop at the first vertex that one of the raw streams does not hold.
std::vector<std::string> triangleContentLines(const WorkloadDrawData& data, std::uint64_t firstRawVertex,
                                              std::uint32_t triangleCount);

// The lines of the "Min/Max model matrix" node: for the draw call's first and last world
// transform the addresses the matrix was loaded from, its transform group and the matrix. A
// record the draw data lacks leaves out its lines.
std::vector<NodeLine> modelMatrixLines(const WorkloadDrawData& data, const DrawCall& call);

// The shader description the flush recorded for the draw call at `workloadIndex` (the draw
// call's place in workload order); when the workload holds no such record, the description made
// from the draw call's own combiner and other-mode words, as the framebuffer renderer draws it.
ShaderDescription drawCallShaderDescription(const Workload& workload, std::uint32_t workloadIndex,
                                            const DrawCall& call);

// The TMEM bytes the texture cache keeps for `hash`, copied under its texture-map lock; none when
// the hash is not in the cache. Looking does not count as a use of the texture.
std::optional<std::vector<std::uint8_t>> cachedTMEMBytes(TextureCache& cache, std::uint64_t hash);

// Write `bytes` (or `text`) to `path`, replacing the file. An empty result on success, else a
// sentence that names the path and what failed.
std::string writeFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::string writeFileText(const std::filesystem::path& path, std::string_view text);

// A hash's replacement as the texture cache resolved it: the image's path relative to its pack
// and the shift and operation the database asks for.
struct ReplacementEntry {
    std::string path;
    ReplacementShift shift = ReplacementShift::Auto;
    ReplacementOperation operation = ReplacementOperation::Auto;
};
// The entry of the last loaded pack that replaces `hash`; none when no pack does.
std::optional<ReplacementEntry> replacementEntry(TextureCache& cache, std::uint64_t hash);
// The hash version of the loaded folder's database (manual replacements need one above 4).
std::uint32_t replacementHashVersion(TextureCache& cache);

using TileCopyMap = std::unordered_map<std::uint64_t, TileCopy>;

class DebuggerPanel {
public:
    std::int32_t highlightedLoadIndex = -1;
    std::int32_t highlightedTileIndex = -1;
    std::uint32_t selectedFramebufferPair = 0, selectedProjection = 0, selectedDrawCall = 0;
    // The draw call hovered in the pick popup this frame; all ones when none is.
    static constexpr std::uint32_t NoneHovered = 0xFFFFFFFFu;
    std::uint32_t hoveredFramebufferPair = NoneHovered, hoveredProjection = NoneHovered, hoveredDrawCall = NoneHovered;
    bool focusRequested = false;
    std::vector<PickedDrawCall> pickedDrawCalls;
    bool viewDepthBuffer = false;
    std::int32_t viewFramebuffer = -1;
    std::uint32_t viewedImageAddress = 0;
    std::int32_t viewDrawCall = -1;
    float interpolationWeight = 1.0f;
    DebuggerCamera camera;
    bool viewTransformGroups = false;
    bool viewNativeSamplers = false;
    IntPoint previousCursor;
    // Filled by "Create draw call mod"; `modRequested` is cleared at the start of every draw.
    DrawCallPresetKey modRequest;
    bool modRequested = false;

    // Asks for the path a dump is saved to; empty when the user cancelled. Tests replace it.
    std::function<std::filesystem::path(const std::vector<FileDialog::Filter>&)> saveFileDialog =
        FileDialog::saveFile;
    // Asks for the image that replaces a texture; empty when the user cancelled. Tests replace it.
    std::function<std::filesystem::path(const std::vector<FileDialog::Filter>&)> openFileDialog =
        FileDialog::openFile;
    // Why the last dump failed, shown under the button that started it; empty after a dump that
    // was written, cancelled or had nothing to write.
    std::string dumpError;

    // The tab's contents for the application's current workload and `vi`.
    void draw(Application& app, const VI& vi);
    // Writes every draw call's `highlightColor` for the view modes and the hovered headers.
    // `tileCopies` is the display-list state's map of framebuffer tile copies by id.
    void draw(Workload* workload, bool& paused, const VI& vi, TextureCache* textureCache = nullptr,
              const TileCopyMap* tileCopies = nullptr);
    // The replacement panel of one texture hash: copy the hash, replace the texture by an image
    // inside the loaded pack's folder, change the replacement's shift and operation.
    void drawTextureReplacement(std::uint64_t hash, std::uint32_t shiftHint);
    // Takes the free camera from the last pair's first perspective projection; an empty
    // workload, or one without perspective projections, leaves the camera's matrices alone.
    void takeCameraFromWorkload(const Workload& workload);
    // Choosing a warning: focuses the draw call it names by (pair, projection, draw call), or
    // the draw calls whose load or tile range holds its index.
    void chooseWarning(Workload& workload, const WorkloadMessage& warning);
    // "Dump TMEM": saves the TMEM bytes the texture cache keeps for `hash` to a chosen ".bin"
    // file. A hash the cache does not hold, no cache, or a cancelled dialog writes nothing.
    void dumpTMEM(TextureCache* cache, std::uint64_t hash);
    // "Dump Pixel Shader" / "Dump Vertex Shader": saves that source of the description's raster
    // shader to a chosen ".hlsl" file.
    void dumpShader(const ShaderDescription& description, bool pixelShader);
    // Lists the draw calls under framebuffer position (x, y), nearest first, and opens the pick
    // popup; a point over no draw call changes nothing.
    void pick(const Workload* workload, float x, float y);
    // The pick popup, drawn every frame before the tab bar; returns `focusRequested` (the
    // "Debugger" tab is then selected). Hovering an entry colours its draw call; choosing one
    // selects it. While the popup is closed the candidates are dropped.
    bool drawPickPopup(Workload* workload);

private:
    // The texture cache of the frame being drawn.
    TextureCache* textureCache_ = nullptr;
    const TileCopyMap* tileCopies_ = nullptr;
    void drawVI(const VI& vi);
    void drawTree(Workload& workload);
    // The workload's warnings, S2D commands, fog, light, look-at and vertex-modify lists.
    void drawFrameLists(Workload& workload);
    // One list of a pair's framebuffer operations under a tree node `label`; nothing when empty.
    void drawFramebufferOperations(const std::vector<FramebufferOperation>& operations, const char* label);
    // `workloadIndex` is the draw call's place in workload order, `firstRawVertex` its first
    // vertex in the raw RDP streams (Rectangle and RDP-triangle draw calls).
    void drawDrawCall(const Workload& workload, const FramebufferPair& pair, const Projection& projection,
                      const DrawCall& call, std::uint32_t workloadIndex, std::uint64_t firstRawVertex);
    // The button that started the failed dump (its Dear ImGui id); its error line shows under it.
    std::uint32_t dumpErrorOwner_ = 0;
    void showDumpError(std::uint32_t owner);
};

}  // namespace QX64
