#pragma once
// The workload's draw data: parallel CPU streams of everything the interpreter produced for one
// frame (vertices, triangle indices, transforms, viewports, fog, lights, look-at directions,
// draw-call records), each counted stream with an upload range; the GPU buffers they are
// uploaded into; and the output buffers of the vertex compute passes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qx64/gpu/buffer_uploader.hpp"
#include "qx64/interpreter/handoff.hpp"
#include "qx64/interpreter/rsp.hpp"

namespace QX64 {

// One projection record's viewport: scale x, y, z, pad, translate x, y, z, pad.
struct DrawViewport {
    float scale[4] = {1, 1, 1, 0};
    float translate[4] = {0, 0, 0, 0};
};
static_assert(sizeof(DrawViewport) == 32);

struct DrawFog {
    float multiplier = 0, offset = 0;
};
static_assert(sizeof(DrawFog) == 8);

// A light as the vertex program reads it: direction (or position), the two colours and the
// three attenuations (all 0 for a directional light).
struct DrawLight {
    float dirPos[3] = {};
    std::uint32_t kc = 0;
    float col[3] = {};
    std::uint32_t kl = 0;
    float colc[3] = {};
    std::uint32_t kq = 0;
};
static_assert(sizeof(DrawLight) == 48);

struct DrawLookAt {
    float x[4] = {};
    float y[4] = {};
};
static_assert(sizeof(DrawLookAt) == 32);

// Fixed-size records whose layout belongs to the flush and the draw-call set-up.
template <std::size_t N>
struct RawRecord {
    std::array<std::uint8_t, N> bytes{};
};

// Copies of console-RAM ranges kept with the workload.
class RDRAMCopyBuffer {
public:
    struct Entry {
        std::uint32_t index = 0, address = 0, offset = 0, length = 0;
    };
    void addCopy(std::uint32_t index, std::uint32_t address, std::span<const std::uint8_t> bytes);
    // The newest copy of address made at an index of at most index.
    std::optional<Entry> findCopy(std::uint32_t index, std::uint32_t address) const;
    std::span<const std::uint8_t> copyData(const Entry& entry) const;
    void clear();

    std::uint32_t size = 0;
    std::vector<std::uint8_t> store;
    std::vector<Entry> entries;
};

// One output buffer of the vertex passes: device buffer, capacity and used offset in bytes.
struct OutputBuffer {
    std::unique_ptr<varne::RenderBuffer> buffer;
    std::uint64_t capacity = 0;
    std::uint64_t offset = 0;
};

struct WorkloadDrawData {
    // The counted streams, in upload-range order.
    enum Stream : std::uint32_t {
        Positions, PosDeltas, Texcoords, TexcoordDeltas, Colors, ViewProjIndices, WorldIndices, FogIndices,
        LightIndices, LightCounts, LookAtIndices, TriIndices, ModifiedScreenPositions, RenderParams, Materials,
        ShaderDescriptions, ViewProjTransforms, WorldTransforms, TileGPURecords, TileUploadRecords, DrawCallTiles,
        Viewports, Fogs, Lights, LookAts, Records48, Words0, Words1, Words2, StreamCount
    };
    // Output buffers of the vertex passes.
    enum Output : std::uint32_t {
        OutPositions, OutTexcoords, OutColors, OutWorldPositions, OutWorldNormals, OutWorldVelocities, OutIndices,
        OutputCount
    };
    struct Range {
        std::uint64_t start = 0, end = 0;
    };
    struct StreamView {
        const void* data = nullptr;
        std::uint64_t count = 0;
        std::uint64_t elementSize = 0;
    };

    // Per vertex.
    std::vector<float> positions, posDeltas;            // 3 per vertex
    std::vector<float> texcoords, texcoordDeltas;       // 2 per vertex
    // The period (S, T) at which texcoords repeat; velocities across it are wrapped. 0: none.
    std::array<float, 2> texcoordWrapSize{0.0f, 0.0f};
    std::vector<std::uint8_t> colors;                   // 4 per vertex: colour or normal and alpha
    std::vector<std::uint16_t> viewProjIndices, worldIndices, fogIndices, lightIndices, lookAtIndices;
    std::vector<std::uint8_t> lightCounts;
    std::vector<std::array<float, 4>> clipPositions, screenPositions;  // kept on the CPU
    std::vector<std::uint32_t> triIndices;               // 3 per triangle
    std::vector<std::uint32_t> modifiedScreenPositions;  // (vertex index x 2 + part, value) pairs
    // Per draw call.
    std::vector<RawRecord<144>> renderParams;
    std::vector<RawRecord<108>> materials;
    std::vector<RawRecord<20>> shaderDescriptions;
    std::vector<RawRecord<64>> tileGPURecords, tileUploadRecords;
    std::vector<RawRecord<80>> drawCallTiles;
    // Per projection record (entry 0 is the default).
    std::vector<Matrix> viewTransforms, projTransforms, viewProjTransforms;
    std::vector<std::array<std::int16_t, 4>> clipRatios;
    std::vector<std::uint16_t> viewportOrigins;
    std::vector<DrawViewport> viewports;
    std::vector<std::uint32_t> projGroupIndices;
    // Per world transform (entry 0 is the identity).
    std::vector<Matrix> worldTransforms;
    std::vector<std::uint32_t> worldGroupIndices, worldSegmentedAddresses, worldAddresses, worldFirstVertices;
    std::vector<TransformGroup> transformGroups;
    std::multimap<std::uint32_t, std::uint32_t> worldTransformsByAddress;
    std::vector<DrawFog> fogs;
    std::vector<DrawLight> lights;
    std::vector<DrawLookAt> lookAts;
    std::vector<RawRecord<48>> records48;
    std::array<std::vector<std::uint32_t>, 3> words;
    // Geometry of RDP rectangles and raw RDP triangles: four floats of position, two of
    // texture coordinate and four of colour per vertex.
    std::vector<float> rdpPositions, rdpTexcoords, rdpColors;

    std::array<Range, StreamCount> ranges{};
    // The GPU mirror of each uploaded stream.
    std::array<BufferPair, StreamCount> gpuSlots{};
    std::array<OutputBuffer, OutputCount> outputs{};
    // Indices the index output must hold.
    std::uint32_t indexCount = 0;

    WorkloadDrawData() { clear(); }

    // Vertices processed so far.
    std::uint32_t vertexCount() const { return static_cast<std::uint32_t>(worldIndices.size()); }
    StreamView stream(Stream s) const;

    // Empties every stream and map, then appends the default entries; all ranges {0, 0}.
    void clear();
    void recordCounts();
    void markUploaded();
    // The upload requests of every uploaded stream with its current range (streams kept only
    // on the CPU are left out).
    std::vector<BufferUploader::Upload> uploadRequests(bool rayTracing);
    // Submits the requests; the caller records the uploader's barriers and copies and waits for
    // it before the worker's list runs.
    void uploadStreams(RenderWorker* worker, BufferUploader* uploader);
    void growOutputBuffers(varne::RenderDevice* device);
    void resetOutputOffsets();
    void resetDepthOutputOffsets();
};

}  // namespace QX64
