#pragma once
// Interpolation builders: once the workload matcher has paired an element of the current
// workload with one of the previous workload, these write what drawing that element between the
// two frames needs: a record per camera, world transform, texture tile and look-at pair, and
// per-vertex position and texcoord velocities (current minus previous) in the current draw data.
// Also the world-transform compute pass that turns those velocities into world-space positions.
//
// Every builder checks each index against the workload (and record list) it is used on and
// refuses the pair, writing nothing, when one is out of range.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/interpreter/transform.hpp"
#include "qx64/interpreter/transform_group.hpp"
#include "qx64/textures/draw_data.hpp"

namespace QX64 {

class Workload;
class RenderWorker;

// Group identifiers with a meaning of their own.
inline constexpr std::uint32_t NeverInterpolateId = 0;
inline constexpr std::uint32_t NoGroupId = 0xFFFFFFFFu;

// A camera's interpolation record.
struct CameraInterpolation {
    TransformInterpolation state;
    std::uint32_t previousIndex = 0;
    std::uint8_t matched = 0;
    float projectionWeight = -1.0f;  // -1 when created; the matcher leaves it alone
};

// A world transform's interpolation record.
struct WorldTransformInterpolation {
    TransformInterpolation state;
    std::uint32_t previousIndex = 0;
    std::uint8_t matched = 0;
};

// A texture tile's scroll record. Corners are in the order upper-left S, upper-left T,
// lower-right S, lower-right T.
struct TileInterpolation {
    std::array<float, 4> delta{};        // the last accepted movement per corner
    std::array<float, 4> previousRect{};  // the rectangle to draw for the previous frame
    std::array<float, 4> currentRect{};   // the rectangle to draw for the current frame
    std::array<float, 4> accumulated{};   // running sum of small movements
    std::array<float, 4> peak{};          // largest small movement seen
    std::array<float, 4> offset{};        // smoothing offset carried between frames
    std::array<std::uint16_t, 4> count{};    // frames summed in accumulated
    std::array<std::uint16_t, 4> history{};  // one bit per frame, 1 when the corner moved (newest bit 0)
    std::uint8_t matched = 0;
    std::array<float, 2> startFactor{1.0f, 1.0f};  // carried over from the previous record only
};

// The change of a look-at pair's two directions (w = 0).
struct LookAtInterpolation {
    std::array<float, 4> delta0{};
    std::array<float, 4> delta1{};
    std::uint8_t matched = 0;
};

// The matcher's view of one element of the workload's tile array (the draw data's
// tileUploadRecords: 64-byte tiles as the shaders sample them; `read` and `toRecord` convert).
// The rectangle is in quarter texels, the wrap sizes in texels.
struct InterpolationTile {
    std::uint32_t identity[3] = {};
    std::int32_t wrapS = 0, wrapT = 0;
    float parameters[2] = {};
    float rect[4] = {};  // upper-left S, upper-left T, lower-right S, lower-right T
    std::int32_t noWrapS = 0, noWrapT = 0;
    std::uint32_t pad[3] = {};

    static InterpolationTile read(const RawRecord<64>& record);
    RawRecord<64> toRecord() const;
};
static_assert(sizeof(InterpolationTile) == 64);

// Byte offset of the 64-bit texture identity inside a tile's 80-byte extra record.
inline constexpr std::size_t TileTextureIdentityOffset = 0;
std::uint64_t tileTextureIdentity(const RawRecord<80>& record);

// Bits of a previous workload's elements that are already paired.
class UsedBits {
public:
    void reset(std::size_t count);
    std::size_t size() const { return count_; }
    // False for an index outside the set.
    bool test(std::size_t i) const { return i < count_ && ((words_[i / 32] >> (i % 32)) & 1u) != 0; }
    void set(std::size_t i) {
        if (i < count_) words_[i / 32] |= 1u << (i % 32);
    }

private:
    std::vector<std::uint32_t> words_;
    std::size_t count_ = 0;
};

// The matcher's records for one ring slot.
struct WorkloadMatchState {
    std::vector<CameraInterpolation> cameraRecords;
    std::vector<WorldTransformInterpolation> worldRecords;
    std::vector<TileInterpolation> tileRecords;
    std::vector<LookAtInterpolation> lookAtRecords;
    UsedBits usedPreviousWorld, usedPreviousTiles, usedPreviousLookAts;
    std::uint32_t previousSlot = 0;
    std::uint8_t valid = 0;
};

// The two workloads of a pair with their states; previousState is null when the previous
// workload offers no records.
struct MatchPair {
    Workload& current;
    const Workload& previous;
    WorkloadMatchState& state;
    const WorkloadMatchState* previousState = nullptr;
};

// Raised (never lowered) by matchWorldTransform.
struct VelocityFlags {
    std::uint8_t positionsChanged = 0;
    std::uint8_t texcoordsChanged = 0;
};

// Camera t of the current workload against t' of the previous one. True when the record ends
// up matched; false also when an index is out of range (nothing is written then).
bool buildCameraRecord(MatchPair& pair, std::uint32_t t, std::uint32_t tPrevious);
// World transform t against t'. False when refused (an index out of range).
bool matchWorldTransform(MatchPair& pair, std::uint32_t t, std::uint32_t tPrevious, VelocityFlags& flags);
// Tile i against i'. False when refused or when the two tiles do not agree.
bool interpolateTile(MatchPair& pair, std::uint32_t i, std::uint32_t iPrevious, std::uint8_t& tilesChanged);
// Look-at i against i'. False when refused.
bool interpolateLookAt(MatchPair& pair, std::uint32_t i, std::uint32_t iPrevious, std::uint8_t& lookAtsChanged);
// Whether two successive tile-corner movements per side describe one steady scroll.
bool consistentScroll(float a, float b, float c, float d);

// A freshly initialised, non-interpolating interpolation state.
TransformInterpolation freshInterpolationState();

// The world-transform pass of one workload: its push constants and its descriptor set.
class RSPWorld {
public:
    explicit RSPWorld(varne::RenderDevice* device);
    RSPWorld(const RSPWorld&) = delete;
    RSPWorld& operator=(const RSPWorld&) = delete;

    // Nothing when vertexCount is 0; otherwise makes `buffers` (the pass's three destinations)
    // writable for compute, dispatches one thread per vertex in groups of 64 and makes them
    // readable again.
    void recordCommandList(RenderWorker* worker, const ShaderLibrary& shaderLibrary,
                           const std::array<varne::RenderBuffer*, 3>& buffers) const;

    RSPWorldCB constants{};
    std::unique_ptr<RSPWorldDescriptorSet> descriptorSet;
};

}  // namespace QX64
