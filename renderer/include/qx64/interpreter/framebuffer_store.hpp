#pragma once
// The workload thread's framebuffer records and what one output frame does with them around the
// framebuffer passes: the framebuffers the interpreter dropped are forgotten, each pair's start
// and end operations are recorded around its pass, its targets take the console RAM the CPU drew
// (or, after a change of use, the other target's pixels) before it draws, and its modified
// rectangles and tags follow what it drew.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "qx64/gpu/render_target.hpp"
#include "qx64/gpu/render_target_manager.hpp"
#include "qx64/interpreter/framebuffer_manager.hpp"
#include "qx64/interpreter/framebuffer_operations.hpp"

namespace QX64 {

struct FramebufferPair;
class Workload;
class RDRAMCopyBuffer;

class FramebufferStore {
public:
    // What one pair's targets are, as the output frame sized them.
    struct PairTargets {
        Framebuffer* color = nullptr;  // null when the colour image is the depth image
        Framebuffer* depth = nullptr;
        RenderTarget* colorTarget = nullptr;
        RenderTarget* depthTarget = nullptr;  // null without a depth image
        ResolutionScale scale;
    };

    // The records of one pair (prepareFramebufferPairTargets, steps 4 and 5): the depth record
    // when the pair uses depth or draws into its depth image, the colour record unless the colour
    // image is the depth image. `height` is the pair's height in rows.
    PairTargets getPairRecords(const FramebufferPair& pair, std::uint32_t height);
    // Target preparation of one pair: spent readback buffers released, a grown target's RAM rows
    // to be drawn again, and the targets of both operation lists prepared.
    void preparePair(const FramebufferOperations::Context& context, const FramebufferPair& pair,
                     const PairTargets& targets, bool colorGrew, bool depthGrew,
                     std::unordered_set<RenderTarget*>& grown);
    // At the start of a frame, before any getPairRecords (it erases records): the records the
    // interpreter dropped for pairs [0, pairLimit) are forgotten, the per-frame counters and the
    // RAM-row textures released.
    void beginPasses(const Workload& workload, std::uint32_t pairLimit);
    void recordStartOperations(const FramebufferOperations::Context& context, const FramebufferPair& pair);
    void recordEndOperations(const FramebufferOperations::Context& context, const FramebufferPair& pair);
    // Before the pair's pass: the RAM rows and target copies its targets need. True when RAM
    // rows were drawn into the depth target.
    bool prepareTargetContents(const FramebufferOperations::Context& context, const FramebufferPair& pair,
                               const PairTargets& targets);
    // After the pass: modified rectangles, tags, formats and write ids of its records.
    void finishPass(const FramebufferPair& pair, const PairTargets& targets, bool depthUploaded);

    // Destroys the GPU objects kept per framebuffer (the transfers of its RAM rows, tile copies
    // and the descriptor sets that read render targets) when the render targets are discarded.
    // The framebuffer records of `manager` stay, with their sizes, tags, modified rectangles and
    // the present thread's mark of the one it showed (so that the next game frame is
    // interpolated from it and a present finds it); each record's RAM rows are drawn again into
    // its new targets. The caller makes sure that no submitted work still uses the objects.
    void releaseCachedObjects();

    // Rows of console RAM content already in the colour or the depth target of each record.
    std::uint32_t rowsInTarget(std::uint32_t address, std::uint32_t usage = RenderTarget::ColorUsage) const;

    FramebufferManager manager;
    FramebufferOperations operations;
    RenderTexturePool ramRowTextures;
    std::uint64_t writeId = 0;

private:
    // What is kept per framebuffer to fill its targets from console RAM: the transfer of its
    // rows and how many rows each target holds. An address drawn both as colour and as depth has
    // two targets; each takes RAM once.
    struct TargetFill {
        FramebufferTransfer transfer;
        std::uint32_t rowsInTarget = 0;
        std::uint32_t rowsInDepthTarget = 0;
        std::uint32_t& rows(std::uint32_t usage) {
            return usage == RenderTarget::DepthUsage ? rowsInDepthTarget : rowsInTarget;
        }
    };
    // Reload, copy from the target of another use and RAM rows of one image; true when RAM rows
    // were drawn.
    bool fillTarget(const FramebufferOperations::Context& context, Framebuffer& fb, RenderTarget& target,
                    bool reload, std::uint32_t usage, std::uint32_t format);
    // The stored RAM rows the target does not hold yet (`rows` of them it does); true when drawn.
    bool drawRAMRows(const FramebufferOperations::Context& context, Framebuffer& fb, RenderTarget& target,
                     TargetFill& r, std::uint32_t& rows, std::uint32_t usage, std::uint32_t format);
    std::unordered_map<std::uint32_t, TargetFill> fills;
};

}  // namespace QX64
