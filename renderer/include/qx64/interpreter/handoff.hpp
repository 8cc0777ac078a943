#pragma once
// Where the command handlers hand geometry and finished draw calls: vertex processing and the
// triangle and rectangle emitters (GeometryHandoff), and the current workload with its
// framebuffer pairs (WorkloadHandoff). The State owns one of each. The built-in ones
// (BasicGeometry, BasicWorkload) keep raw vertex slots, screen positions for the depth and w
// branches, and the draw calls, groups and lights in plain lists; the GPU-side workload and
// vertex processing take their place through State::setGeometry and State::setWorkload.

#include <array>
#include <cstdint>
#include <vector>

#include "qx64/interpreter/display_list.hpp"
#include "qx64/interpreter/draw_call.hpp"
#include "qx64/interpreter/rdp.hpp"
#include "qx64/interpreter/rdp_triangle.hpp"
#include "qx64/interpreter/transform_group.hpp"

namespace QX64 {

class State;
struct FramebufferPair;
struct WorkloadDrawData;

// A run of draw calls that one command produced (a background rectangle), kept together.
struct DrawCallGroup {
    std::uint32_t framebufferPairIndex = 0;
    std::uint32_t projectionIndex = 0;
    std::uint32_t drawCallIndex = 0;
    std::uint32_t drawCallCount = 0;
    const DisplayList* command = nullptr;  // null: no group is open
};

// An S2D command's draw calls (a background drawn in strips) with the hash of the image it
// draws, which the texture replacement panel names it by.
struct S2DCommand {
    std::uint32_t framebufferPairIndex = 0;
    std::uint32_t projectionIndex = 0;
    std::uint32_t drawCallIndex = 0;
    std::uint32_t drawCallCount = 0;
    std::uint64_t textureHash = 0;
};

// What the framebuffer manager knows of a tile's TMEM contents: whether they came from a
// framebuffer, and the tile copy that stands for them.
struct FramebufferTileAnswer {
    bool samplesFramebuffer = false;
    bool tileCopy = false;
    std::uint64_t copyId = 0;
    std::uint32_t width = 0, height = 0;
    bool reinterpret = false;
    std::uint8_t sourceSiz = 0, sourceFmt = 0;
};

class GeometryHandoff {
public:
    static constexpr std::uint32_t VertexSlots = 256;

    explicit GeometryHandoff(State& state) : state_(state) {}
    virtual ~GeometryHandoff() = default;
    GeometryHandoff(const GeometryHandoff&) = delete;
    GeometryHandoff& operator=(const GeometryHandoff&) = delete;

    // Vertex loads; a load outside the 256 slots or whose records do not lie in console
    // memory is ignored as a whole.
    virtual void setVertex(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) = 0;
    virtual void setVertexColorIndexed(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) = 0;
    virtual void setVertexWithDeltas(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) = 0;
    virtual void setVertexColorBase(std::uint32_t segmented) = 0;
    virtual void setVertexOverride(bool enabled, std::uint32_t entry, std::uint32_t segmented,
                                   std::uint32_t baseSegmented) = 0;
    virtual void modifyVertex(std::uint32_t slot, std::uint32_t where, std::uint32_t value) = 0;
    // Conditional branches on a loaded vertex: may move the cursor to one before the target.
    virtual void branchZ(std::uint32_t targetSegmented, std::uint32_t slot, std::uint32_t depth, DisplayList** cursor) = 0;
    virtual void branchW(std::uint32_t targetSegmented, std::uint32_t slot, std::uint32_t w, DisplayList** cursor) = 0;
    virtual void setForceBranch(bool force) = 0;

    // Triangles of loaded vertex slots; slots outside the 256 are skipped by the handlers.
    virtual void drawTriangles(std::uint32_t a, std::uint32_t b, std::uint32_t c) = 0;
    virtual void vertexTestZ(std::uint32_t slot) = 0;
    virtual void endVertexTestZ() = 0;

    // Float matrices and transform groups of the extended commands.
    virtual void matrixFloat(std::uint32_t segmented, std::uint32_t params) = 0;
    virtual void setViewMatrix(std::uint32_t segmented) = 0;
    virtual void setProjMatrix(std::uint32_t segmented) = 0;
    virtual void setTransformGroup(std::uint32_t id, bool push, bool projectionSide, const TransformGroupFields& fields,
                                   bool editA, bool editB) = 0;
    virtual void popTransformGroup(std::uint32_t count, bool projectionSide) = 0;
    virtual void setMicrocodeDraw(bool draw) = 0;

    // RDP drawing (quarter-pixel coordinates; s, t in 10.5, steps in 5.10).
    virtual void fillRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry) = 0;
    virtual void fillRectangleAligned(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                                      const RectAlignment& alignment) = 0;
    virtual void textureRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                                  std::uint8_t tile, std::int16_t s, std::int16_t t, std::int16_t dsdx,
                                  std::int16_t dtdy, bool flip) = 0;
    virtual void textureRectangleAligned(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                                         std::uint8_t tile, std::int16_t s, std::int16_t t, std::int16_t dsdx,
                                         std::int16_t dtdy, bool flip, const RectAlignment& alignment) = 0;
    // Triangles decoded from raw RDP commands.
    virtual void drawRDPTriangles(const RDPTriangle* triangles, std::uint32_t count) = 0;

    // Whether the whole image region on a tile is a framebuffer the RDP can sample directly
    // (the background fast path); never without a framebuffer manager.
    virtual bool sampleFramebufferRegion(std::uint8_t tile, std::int32_t ulx, std::int32_t uly, std::int32_t lrx,
                                         std::int32_t lry) = 0;
    // The draw-call set-up's question for each texture tile: TMEM range, line width in texels,
    // pixel size and format, palette, and whether a texture LUT is on.
    virtual FramebufferTileAnswer framebufferTile(std::uint32_t tmemAddress, std::uint32_t lineTexels, std::uint8_t siz,
                                                  std::uint8_t fmt, std::uint8_t palette, bool tlut) = 0;

    // The vertex depth test of the extended commands: 1 while the test vertex is drawn, 2
    // while the test ends; the draw-call set-up copies both.
    std::uint8_t vertexTestZMode = 0;
    std::uint32_t vertexTestZIndex = 0;

protected:
    // Moves the cursor to one command before the target, or leaves it (with a notice) when the
    // target is not a command inside console memory.
    static void takeBranch(State& state, std::uint32_t targetSegmented, DisplayList** cursor);
    // Whether the branches are forced, by the extended command or the enhancement option.
    static bool forcedBranch(const State& state, bool forceBranch);

    State& state_;
};

class WorkloadHandoff {
public:
    virtual ~WorkloadHandoff() = default;

    // The workload's draw-call count: the next draw call's callIndex.
    virtual std::uint32_t drawCallCount() const = 0;
    // Hands the draw call to the current framebuffer pair (opened when none is) and counts it.
    virtual void addDrawCall(const DrawCall& call) = 0;
    virtual std::uint32_t framebufferPairCount() const = 0;
    // Of the current pair: its projection count, and the draw calls of its last projection.
    virtual std::uint32_t projectionCount() const = 0;
    virtual std::uint32_t projectionDrawCallCount() const = 0;
    // The light list of the current pair's last projection.
    virtual void addLight(const std::array<std::uint32_t, 4>& consoleLight, bool pointLighting) = 0;
    virtual void finishLights() = 0;
    virtual void addDrawCallGroup(const DrawCallGroup& group) = 0;
    virtual void addS2DCommand(const S2DCommand& command) = 0;
    virtual void addVertexTestZVertices(std::uint64_t count) = 0;
    // The current pair draws with a texture sampled from a framebuffer.
    virtual void markFramebufferSampled() = 0;
    // Opens a framebuffer pair for these colour and depth images; false when an empty last pair
    // was reused instead.
    virtual bool addFramebufferPair(std::uint32_t colorAddress, std::uint8_t fmt, std::uint8_t siz, std::uint16_t width,
                                    std::uint32_t depthAddress) = 0;
    // Finishes the open framebuffer pair; false when none is open.
    virtual bool closeFramebufferPair(std::uint32_t reason, std::uint32_t displayListAddress,
                                      std::uint64_t displayListCounter) = 0;
    // The full-sync flush: the frame's workload is complete.
    virtual void flush(State& state) = 0;
    // The open pair's bookkeeping and the rectangle and RDP-triangle geometry streams, for
    // workloads that keep them (null otherwise).
    virtual FramebufferPair* currentPair() { return nullptr; }
    virtual WorkloadDrawData* drawData() { return nullptr; }
    // Before each list: deferred readbacks whose lists have ended are finished, and (when asked)
    // the framebuffers are compared with console RAM; true when that comparison was done.
    virtual void finishEndedReadbacks() = 0;
    virtual bool syncFramebuffersWithRAM(State& state) = 0;
};

// Vertex slots as loaded, with positions through the combined matrix and the viewport, and
// triangles and rectangles counted into the State's draw calls.
class BasicGeometry : public GeometryHandoff {
public:
    struct Slot {
        std::array<std::uint8_t, 16> raw{};  // console order
        std::array<float, 4> clip{};
        std::array<float, 4> screen{};
    };

    explicit BasicGeometry(State& state);

    void setVertex(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) override;
    void setVertexColorIndexed(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) override;
    void setVertexWithDeltas(std::uint32_t segmented, std::uint32_t count, std::uint32_t first) override;
    void setVertexColorBase(std::uint32_t segmented) override;
    void setVertexOverride(bool, std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void modifyVertex(std::uint32_t slot, std::uint32_t where, std::uint32_t value) override;
    void branchZ(std::uint32_t targetSegmented, std::uint32_t slot, std::uint32_t depth, DisplayList** cursor) override;
    void branchW(std::uint32_t targetSegmented, std::uint32_t slot, std::uint32_t w, DisplayList** cursor) override;
    void setForceBranch(bool force) override { forceBranch = force; }
    void drawTriangles(std::uint32_t a, std::uint32_t b, std::uint32_t c) override;
    void vertexTestZ(std::uint32_t slot) override;
    void endVertexTestZ() override;
    void matrixFloat(std::uint32_t, std::uint32_t) override {}
    void setViewMatrix(std::uint32_t) override {}
    void setProjMatrix(std::uint32_t) override {}
    void setTransformGroup(std::uint32_t, bool, bool, const TransformGroupFields&, bool, bool) override {}
    void popTransformGroup(std::uint32_t, bool) override {}
    void setMicrocodeDraw(bool draw) override { microcodeDraw = draw; }
    void fillRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry) override;
    void fillRectangleAligned(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                              const RectAlignment& alignment) override;
    void textureRectangle(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry, std::uint8_t tile,
                          std::int16_t s, std::int16_t t, std::int16_t dsdx, std::int16_t dtdy, bool flip) override;
    void textureRectangleAligned(std::int32_t ulx, std::int32_t uly, std::int32_t lrx, std::int32_t lry,
                                 std::uint8_t tile, std::int16_t s, std::int16_t t, std::int16_t dsdx, std::int16_t dtdy,
                                 bool flip, const RectAlignment& alignment) override;
    void drawRDPTriangles(const RDPTriangle* triangles, std::uint32_t count) override;
    // Asks the RDP whether the region is a framebuffer that a tile copy can stand for.
    bool sampleFramebufferRegion(std::uint8_t tile, std::int32_t ulx, std::int32_t uly, std::int32_t lrx,
                                 std::int32_t lry) override;
    // Asks the framebuffer manager what TMEM holds at the tile's first word.
    FramebufferTileAnswer framebufferTile(std::uint32_t tmemAddress, std::uint32_t lineTexels, std::uint8_t siz,
                                          std::uint8_t fmt, std::uint8_t palette, bool tlut) override;

    std::array<Slot, VertexSlots> slots{};
    std::uint32_t vertexColorBase = 0;
    bool forceBranch = false;
    bool microcodeDraw = true;
    std::uint64_t verticesLoaded = 0;
    // Rectangles in draw order, as drawn.
    struct Rectangle {
        std::int32_t ulx, uly, lrx, lry;
        std::uint8_t tile;
        std::int16_t s, t, dsdx, dtdy;
        bool flip, filled;
        RectAlignment alignment;
    };
    std::vector<Rectangle> rectangles;
    std::vector<RDPTriangle> rdpTriangles;

private:
    void transformSlots(std::uint32_t first, std::uint32_t end);
    // Closes the draw call when its state changed, then opens the next one.
    void beginGeometry(std::uint32_t type, std::uint8_t textureOn, std::uint8_t tile, std::uint8_t levels);
    void addRectangle(const Rectangle& r);
};

class BasicWorkload : public WorkloadHandoff {
public:
    struct Light {
        std::array<std::uint32_t, 4> consoleLight{};
        bool pointLighting = false;
    };
    struct FramebufferPair {
        std::vector<DrawCall> drawCalls;
        std::vector<Light> lights;
        std::uint32_t lightListsFinished = 0;
        bool closed = false;
        bool samplesFramebuffer = false;
        std::uint32_t closeReason = 0;
        std::uint32_t displayListAddress = 0;
        std::uint64_t displayListCounter = 0;
        std::uint32_t colorAddress = 0, depthAddress = 0;
        std::uint8_t fmt = 0, siz = 0;
        std::uint16_t width = 0;
    };

    std::uint32_t drawCallCount() const override { return drawCalls_; }
    void addDrawCall(const DrawCall& call) override;
    std::uint32_t framebufferPairCount() const override { return static_cast<std::uint32_t>(pairs.size()); }
    std::uint32_t projectionCount() const override { return pairs.empty() ? 0 : 1; }
    std::uint32_t projectionDrawCallCount() const override;
    void addLight(const std::array<std::uint32_t, 4>& consoleLight, bool pointLighting) override;
    void finishLights() override;
    void addDrawCallGroup(const DrawCallGroup& group) override { drawCallGroups.push_back(group); }
    void addS2DCommand(const S2DCommand& command) override { s2dCommands.push_back(command); }
    void addVertexTestZVertices(std::uint64_t count) override { vertexTestZVertexCount += count; }
    void markFramebufferSampled() override { openPair().samplesFramebuffer = true; }
    bool addFramebufferPair(std::uint32_t colorAddress, std::uint8_t fmt, std::uint8_t siz, std::uint16_t width,
                            std::uint32_t depthAddress) override;
    bool closeFramebufferPair(std::uint32_t reason, std::uint32_t displayListAddress,
                              std::uint64_t displayListCounter) override;
    void flush(State& state) override;
    void finishEndedReadbacks() override {}
    bool syncFramebuffersWithRAM(State&) override {
        ++framebufferSyncs;
        return true;
    }

    // Every draw call in submission order, over all pairs.
    std::vector<DrawCall> allDrawCalls() const;

    std::vector<FramebufferPair> pairs;
    std::vector<DrawCallGroup> drawCallGroups;
    std::vector<S2DCommand> s2dCommands;
    std::uint64_t vertexTestZVertexCount = 0;
    std::uint32_t flushes = 0;
    std::uint32_t framebufferSyncs = 0;

private:
    FramebufferPair& openPair();
    std::uint32_t drawCalls_ = 0;
};

}  // namespace QX64
