// The workload's draw-data streams: defaults, upload ranges, the upload requests of the GPU
// mirror, the vertex passes' output buffers and the store of console-RAM copies.

#include "qx64/textures/draw_data.hpp"

#include <algorithm>
#include <cstring>

namespace QX64 {

// Appends the bytes behind those already used: size counts used bytes, while store may be longer.
// Growing to one and a half times the need (100 bytes give 150) saves reallocations, but it can
// move the store and so invalidate spans from copyData.
void RDRAMCopyBuffer::addCopy(std::uint32_t index, std::uint32_t address, std::span<const std::uint8_t> bytes) {
    const std::uint32_t position = size;
    const auto length = static_cast<std::uint32_t>(bytes.size());
    size += length;
    if (store.size() < size) store.resize(static_cast<std::size_t>(size) * 3 / 2, 0);
    // An empty span may have a null pointer, which memcpy must not be given; the entry is still
    // recorded.
    if (length != 0) std::memcpy(store.data() + position, bytes.data(), length);
    entries.push_back({index, address, position, length});
}

// Takes the last match in the order of adding, so copies must be added with rising index for it to
// be the newest. With copies of one address at index 2 and 5, a query for 4 finds the first and
// one for 7 the second. The address must match exactly; a copy that merely covers it is not found.
std::optional<RDRAMCopyBuffer::Entry> RDRAMCopyBuffer::findCopy(std::uint32_t index, std::uint32_t address) const {
    std::optional<Entry> found;
    for (const Entry& e : entries) {
        if (e.address == address && e.index <= index) found = e;
    }
    return found;
}

std::span<const std::uint8_t> RDRAMCopyBuffer::copyData(const Entry& entry) const {
    // Comparing the length with the space left, instead of adding offset and length, avoids
    // overflow; the first test keeps the subtraction from wrapping.
    if (entry.offset > store.size() || entry.length > store.size() - entry.offset) return {};
    return {store.data() + entry.offset, entry.length};
}

// The store keeps its memory for reuse, and addCopy overwrites it from the beginning, so an Entry
// is meaningful only until this call.
void RDRAMCopyBuffer::clear() {
    size = 0;
    entries.clear();
}

namespace {
template <typename T>
WorkloadDrawData::StreamView view(const std::vector<T>& v) {
    return {v.data(), v.size(), sizeof(T)};
}
}  // namespace

// The one place that ties a Stream number to its vector; recordCounts and uploadRequests both go
// through it. A stream without a case here would count as empty. The view points into the vector
// and lasts until that vector changes.
WorkloadDrawData::StreamView WorkloadDrawData::stream(Stream s) const {
    switch (s) {
    case Positions: return view(positions);
    case PosDeltas: return view(posDeltas);
    case Texcoords: return view(texcoords);
    case TexcoordDeltas: return view(texcoordDeltas);
    case Colors: return view(colors);
    case ViewProjIndices: return view(viewProjIndices);
    case WorldIndices: return view(worldIndices);
    case FogIndices: return view(fogIndices);
    case LightIndices: return view(lightIndices);
    case LightCounts: return view(lightCounts);
    case LookAtIndices: return view(lookAtIndices);
    case TriIndices: return view(triIndices);
    case ModifiedScreenPositions: return view(modifiedScreenPositions);
    case RenderParams: return view(renderParams);
    case Materials: return view(materials);
    case ShaderDescriptions: return view(shaderDescriptions);
    case ViewProjTransforms: return view(viewProjTransforms);
    case WorldTransforms: return view(worldTransforms);
    case TileGPURecords: return view(tileGPURecords);
    case TileUploadRecords: return view(tileUploadRecords);
    case DrawCallTiles: return view(drawCallTiles);
    case Viewports: return view(viewports);
    case Fogs: return view(fogs);
    case Lights: return view(lights);
    case LookAts: return view(lookAts);
    case Records48: return view(records48);
    case Words0: return view(words[0]);
    case Words1: return view(words[1]);
    case Words2: return view(words[2]);
    case StreamCount: break;
    }
    return {};
}

void WorkloadDrawData::clear() {
    texcoordWrapSize = {0.0f, 0.0f};
    // Each braced list can hold pointers to one vector type only, which is why the members are
    // grouped by element type.
    for (auto* v : {&positions, &posDeltas, &texcoords, &texcoordDeltas, &rdpPositions, &rdpTexcoords, &rdpColors})
        v->clear();
    colors.clear();
    lightCounts.clear();
    for (auto* v : {&viewProjIndices, &worldIndices, &fogIndices, &lightIndices, &lookAtIndices, &viewportOrigins})
        v->clear();
    clipPositions.clear();
    screenPositions.clear();
    for (auto* v : {&triIndices, &modifiedScreenPositions, &projGroupIndices, &worldGroupIndices,
                    &worldSegmentedAddresses, &worldAddresses, &worldFirstVertices, &words[0], &words[1], &words[2]})
        v->clear();
    renderParams.clear();
    materials.clear();
    shaderDescriptions.clear();
    tileGPURecords.clear();
    tileUploadRecords.clear();
    drawCallTiles.clear();
    viewTransforms.clear();
    projTransforms.clear();
    viewProjTransforms.clear();
    worldTransforms.clear();
    clipRatios.clear();
    viewports.clear();
    transformGroups.clear();
    worldTransformsByAddress.clear();
    fogs.clear();
    lights.clear();
    lookAts.clear();
    records48.clear();

    // Index 0 of every record stream means the identity transform and the default viewport.
    clipRatios.push_back({1, 1, -1, -1});
    viewports.emplace_back();
    // Pushed after all the clears, so these take index 0 and the next element added to each list
    // gets index 1.
    viewTransforms.push_back(Matrix::identity());
    projTransforms.push_back(Matrix::identity());
    viewProjTransforms.push_back(Matrix::identity());
    worldTransforms.push_back(Matrix::identity());
    transformGroups.emplace_back();
    projGroupIndices.push_back(0);
    worldGroupIndices.push_back(0);
    worldSegmentedAddresses.push_back(0);
    worldAddresses.push_back(0);
    worldFirstVertices.push_back(0);
    viewportOrigins.push_back(0);
    // The ranges must go back together with the vectors: an old start would make uploadRequests
    // pass over newly added elements.
    ranges.fill({});
    indexCount = 0;
}

// Moves only the ends. With 100 elements uploaded and 40 added since, a range becomes 100 to 140,
// which is just the new part.
void WorkloadDrawData::recordCounts() {
    for (std::uint32_t s = 0; s < StreamCount; ++s) ranges[s].end = stream(static_cast<Stream>(s)).count;
}

// Uses the recorded end, not the current vector size, so elements added after recordCounts stay
// due for the next upload.
void WorkloadDrawData::markUploaded() {
    for (Range& r : ranges) r.start = r.end;
}

// Builds one request per row without changing the ranges. Materials, ViewProjTransforms,
// WorldTransforms, DrawCallTiles and Records48 have no row, so they are not uploaded from here.
std::vector<BufferUploader::Upload> WorkloadDrawData::uploadRequests(bool rayTracing) {
    using F = varne::RenderFormat;
    namespace B = varne::RenderBufferFlag;
    struct Row {
        Stream stream;
        varne::RenderBufferFlags flags;
        std::vector<F> formats;
    };
    const varne::RenderBufferFlags typed = B::FORMATTED | B::STORAGE;
    // Colors lists two formats because its bytes are read in two ways: bindDrawBuffers takes view
    // 0 for srcCol and view 1 for srcNorm.
    const std::vector<Row> rows = {
        {Positions, B::FORMATTED, {F::R32_FLOAT}},
        {PosDeltas, B::FORMATTED, {F::R32_FLOAT}},
        {Texcoords, B::FORMATTED, {F::R32_FLOAT}},
        {TexcoordDeltas, B::FORMATTED, {F::R32_FLOAT}},
        {Colors, typed, {F::R8_UINT, F::R8_SINT}},
        {ViewProjIndices, typed, {F::R16_UINT}},
        {WorldIndices, typed, {F::R16_UINT}},
        {FogIndices, typed, {F::R16_UINT}},
        {LightIndices, typed, {F::R16_UINT}},
        {LightCounts, typed, {F::R8_UINT}},
        {LookAtIndices, typed, {F::R16_UINT}},
        {TriIndices, B::INDEX | B::STORAGE | (rayTracing ? B::ACCELERATION_STRUCTURE_INPUT : B::NONE), {}},
        {ModifiedScreenPositions, B::FORMATTED, {F::R32_UINT}},
        {RenderParams, B::STORAGE, {}},
        {ShaderDescriptions, B::STORAGE, {}},
        {TileGPURecords, B::STORAGE, {}},
        {TileUploadRecords, B::STORAGE, {}},
        {Viewports, B::STORAGE, {}},
        {Fogs, B::STORAGE, {}},
        {Lights, B::STORAGE, {}},
        {LookAts, B::STORAGE, {}},
        {Words0, B::VERTEX, {}},
        {Words1, B::VERTEX, {}},
        {Words2, B::VERTEX, {}},
    };
    std::vector<BufferUploader::Upload> uploads;
    uploads.reserve(rows.size());
    for (const Row& row : rows) {
        const StreamView v = stream(row.stream);
        const Range& r = ranges[row.stream];
        BufferUploader::Upload u;
        // Points at the start of the vector, with begin and end counted in elements, so the vector
        // must stay unchanged while the request is in use.
        u.bytes = v.data;
        // A range past the stream (a stream cleared after its counts were taken) copies nothing.
        u.end = std::min<std::uint64_t>(r.end, v.count);
        u.begin = std::min(r.start, u.end);
        u.stride = v.elementSize;
        u.bufferFlags = row.flags;
        u.formats = row.formats;
        u.bufferPair = &gpuSlots[row.stream];
        uploads.push_back(std::move(u));
    }
    return uploads;
}

// Sends the ranges as they stand: recordCounts has to run before it, and markUploaded after it to
// advance the starts.
void WorkloadDrawData::uploadStreams(RenderWorker* worker, BufferUploader* uploader) {
    const bool rayTracing = worker->device->getCapabilities().raytracing;
    uploader->submit(worker, uploadRequests(rayTracing));
}

// Buffers only grow. A replaced buffer does not receive the old contents, so its offset returns to
// 0. With nothing needed and no capacity yet, no buffer is created and the pointer stays null.
void WorkloadDrawData::growOutputBuffers(varne::RenderDevice* device) {
    namespace B = varne::RenderBufferFlag;
    const std::uint64_t v = vertexCount();
    const bool rayTracing = device->getCapabilities().raytracing;
    const auto grow = [device](OutputBuffer& out, std::uint64_t needed, std::uint64_t size,
                               varne::RenderBufferFlags flags) {
        if (out.capacity >= needed) return;
        // The 255 added by the callers makes this rounding down harmless: 100 positions need 1600
        // bytes, 2400 + 255 is 2655, and the capacity becomes 2560.
        out.capacity = size & ~std::uint64_t{255};
        out.buffer = device->createBuffer(varne::RenderBufferDesc::DefaultBuffer(out.capacity, flags));
        out.offset = 0;
    };
    // Bytes per vertex, indexed by output number, so the order must follow the enumeration. The
    // first three match the steps by which bindDrawBuffers advances its offsets.
    const std::uint64_t perVertex[6] = {16, 8, 16, 16, 16, 16};
    for (std::uint32_t o = OutPositions; o <= OutWorldVelocities; ++o) {
        const std::uint64_t need = v * perVertex[o];
        varne::RenderBufferFlags flags = o <= OutColors ? (B::VERTEX | B::STORAGE | B::UNORDERED_ACCESS)
                                                        : (B::STORAGE | B::UNORDERED_ACCESS);
        if (o == OutWorldPositions && rayTracing) flags |= B::ACCELERATION_STRUCTURE_INPUT;
        grow(outputs[o], need, need * 3 / 2 + 255, flags);
    }
    const std::uint64_t n = indexCount;
    grow(outputs[OutIndices], n * 4, n * 6 + 255, B::INDEX | B::STORAGE | B::UNORDERED_ACCESS);
}

// bindDrawBuffers starts at the position offset, so after this the next bind covers all vertices
// again.
void WorkloadDrawData::resetOutputOffsets() {
    for (std::uint32_t o = OutPositions; o <= OutColors; ++o) outputs[o].offset = 0;
}

void WorkloadDrawData::resetDepthOutputOffsets() {
    for (std::uint32_t o = OutWorldPositions; o <= OutWorldVelocities; ++o) outputs[o].offset = 0;
}

}  // namespace QX64
