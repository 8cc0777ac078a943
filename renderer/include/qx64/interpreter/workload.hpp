#pragma once
// One frame's output of the interpreter as the GPU side receives it: the draw calls sorted into
// framebuffer pairs (a colour image with its depth image) and projections, and the geometry
// streams that rectangles and RDP triangles append to.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "qx64/interpreter/draw_call.hpp"
#include "qx64/interpreter/fixed_point_rect.hpp"
#include "qx64/interpreter/frame_flush.hpp"
#include "qx64/interpreter/framebuffer_manager.hpp"
#include "qx64/interpreter/handoff.hpp"
#include "qx64/interpreter/light_list.hpp"
#include "qx64/interpreter/rdp.hpp"
#include "qx64/textures/draw_data.hpp"

namespace QX64 {

struct Projection {
    enum Type : std::uint32_t { Perspective = 1, Orthographic = 2, Rectangles = 3, RDPTriangles = 4 };
    std::uint32_t type = 0;
    std::uint32_t transformIndex = 0;
    std::vector<DrawCall> drawCalls;
    std::uint32_t drawCallCount = 0;
    FixedPointRect scissorRect;  // union of its draw calls' scissors
    // 80-byte records added by the workload matcher; `recordCount` of them are in use.
    std::vector<RawRecord<80>> records;
    std::uint32_t recordCount = 0;
    LightList lights;                   // the console lights its draw calls were lit with
    std::vector<SceneLight> sceneLights;  // its automatic scene light, when one is made

    void reset();
    void addDrawCall(const DrawCall& drawCall);
    // Appends a copy of the record, doubling the list when it is full.
    void appendRecord(const RawRecord<80>& record);
    static bool isTriangles(const Projection& p) { return p.type == Perspective || p.type == Orthographic; }
};

struct FramebufferPair {
    std::uint32_t colorAddress = 0;
    std::uint8_t colorFormat = 0;
    std::uint8_t colorSize = 0;
    std::uint16_t colorWidth = 0;
    std::uint32_t depthAddress = 0;
    std::uint32_t endReason = 0;  // why the pair was closed
    bool closed = false;
    std::uint32_t displayListAddress = 0;
    std::uint64_t displayListCounter = 0;
    std::vector<Projection> projections;
    std::uint32_t projectionCount = 0;
    std::uint32_t drawCallCount = 0;
    bool usesDepthCompare = false, usesDepthUpdate = false;
    bool samplesFramebuffer = false;
    bool fillOnly = true;
    // Framebuffer operations recorded before the pair's draw calls (queued while it was open) and
    // after them (queued once it had closed: CPU writes and loads found between lists).
    std::vector<FramebufferOperation> framebufferOperations;
    std::vector<FramebufferOperation> endFramebufferOperations;
    // Framebuffer records the CPU overwrote largely, dropped by the workload thread's manager.
    std::vector<std::uint32_t> framebuffersToRemove;
    // The CPU wrote into the colour or depth image since the GPU last drew it: its render target
    // is cleared and filled from console RAM before the pair draws.
    bool clearsColorImage = false, clearsDepthImage = false;
    std::array<std::uint32_t, 4> ditherCounts{};
    FixedPointRect scissorRect, drawRect, viewportRect, depthRect;

    void reset();
    bool isEmpty() const {
        return drawCallCount == 0 && framebufferOperations.empty() && endFramebufferOperations.empty() &&
               framebuffersToRemove.empty();
    }
    std::uint32_t addProjection(std::uint32_t transformIndex, std::uint32_t type);
    bool isLastProjection(std::uint32_t transformIndex, std::uint32_t type) const;
    // Needs a projection to hold it.
    void addDrawCall(const DrawCall& drawCall);
    // Clamps the scissor to the colour image's width and merges it into scissorRect.
    void addScissor(const FixedPointRect& scissor);
    // False only for a pair whose single draw call is a blend-colour rectangle.
    bool isNotBlendColorRectangle() const;
};

class Workload : public WorkloadHandoff {
public:
    const std::uint8_t* rdram = nullptr;  // the frame's console RAM
    std::vector<FramebufferPair> framebufferPairs;
    std::uint32_t framebufferPairCount_ = 0;
    std::uint32_t drawCallCount_ = 0;
    WorkloadDrawData drawData_;
    std::vector<DrawCallGroup> drawCallGroups;
    // The frame's S2D commands, its TMEM loads in command order (draw calls index them) and its
    // developer warnings, kept at the flush for the debugger.
    std::vector<S2DCommand> s2dCommands;
    std::vector<LoadOperation> loadOperations;
    std::vector<WorkloadMessage> warnings;
    std::uint64_t vertexTestZVertexCount = 0;
    RDRAMCopyBuffer rdramCopies;
    // What the last full sync produced for the workload queue.
    FlushedFrame flushed;
    // The State's frame number of what the workload holds: stamped when the State takes the
    // workload, set again by its flush and advanced when the next frame starts in it. The
    // workload thread uses the workload's textures in this frame, so a use never lies ahead of
    // the frame the flush evicts in.
    std::uint64_t frame = 0;
    // After a flush the workload stays as it was handed on until the next frame first writes
    // to it (a pair, geometry, a group): that write starts the next frame's workload.
    bool flushedSinceBegin = false;
    void startNextFrameIfFlushed();
    // Non-zero while per-frame data of this workload still has to reach the GPU.
    std::atomic<std::uint8_t> pending{0};
    // The draw calls' texture tiles as the full sync left them (draw calls index them), with the
    // draw data's tile records made from them: the tiles as the shaders sample them, a GPU tile
    // each and the 80-byte extra record holding the texture identity.
    std::vector<DrawCallTile> tiles;
    // 80-byte records of the frame that the workload matcher adds to perspective projections.
    std::vector<RawRecord<80>> extraRecords;

    Workload() { reset(); }
    void reset();
    void begin(const std::uint8_t* frameRDRAM) {
        reset();
        rdram = frameRDRAM;
    }
    // True when a new pair was opened; an empty last pair is reused instead.
    bool addFramebufferPair(std::uint32_t colorAddress, std::uint8_t colorFormat, std::uint8_t colorSize,
                            std::uint16_t colorWidth, std::uint32_t depthAddress) override;
    std::uint32_t currentFramebufferPairIndex() const {
        return framebufferPairCount_ > 0 ? framebufferPairCount_ - 1 : 0;
    }
    FramebufferPair& currentFramebufferPair() { return framebufferPairs[currentFramebufferPairIndex()]; }

    std::uint32_t drawCallCount() const override { return drawCallCount_; }
    void addDrawCall(const DrawCall& call) override;
    std::uint32_t framebufferPairCount() const override { return framebufferPairCount_; }
    std::uint32_t projectionCount() const override;
    std::uint32_t projectionDrawCallCount() const override;
    void addLight(const std::array<std::uint32_t, 4>& light, bool skipPointLights) override;
    void finishLights() override {}
    void addDrawCallGroup(const DrawCallGroup& group) override {
        startNextFrameIfFlushed();
        drawCallGroups.push_back(group);
    }
    void addS2DCommand(const S2DCommand& command) override {
        startNextFrameIfFlushed();
        s2dCommands.push_back(command);
    }
    void addVertexTestZVertices(std::uint64_t count) override {
        startNextFrameIfFlushed();
        vertexTestZVertexCount += count;
    }
    bool closeFramebufferPair(std::uint32_t reason, std::uint32_t displayListAddress,
                              std::uint64_t displayListCounter) override;
    void flush(State& state) override;
    // Copies the State's tiles into `tiles` and the draw data's tile records.
    void captureTiles(const State& state);
    void markFramebufferSampled() override {
        if (FramebufferPair* p = currentPair()) p->samplesFramebuffer = true;
    }
    // Readbacks and the upload of CPU-written framebuffers belong to the GPU side's workload.
    void finishEndedReadbacks() override {}
    // Framebuffers whose RAM the CPU changed since the last flush are marked: the next pair that
    // draws one reloads its target from RAM (the workload thread uploads the workload's copy).
    bool syncFramebuffersWithRAM(State& state) override;
    FramebufferPair* currentPair() override {
        return framebufferPairCount_ > 0 ? &currentFramebufferPair() : nullptr;
    }
    WorkloadDrawData* drawData() override {
        startNextFrameIfFlushed();
        return &drawData_;
    }
};

}  // namespace QX64
