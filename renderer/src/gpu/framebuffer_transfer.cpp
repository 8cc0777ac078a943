/*
 * Moves framebuffer rows between console memory and GPU textures through compute passes. An upload
 * gathers rows from the image into packed console order, copies them to a slot buffer and converts
 * them into a pool entry's textures, if asked counting differences from the slot before. A
 * read-back converts a render target into the current slot, then copies it to an entry that is
 * mapped later and written back to the image. Both directions share the slots, so rendered rows
 * become what the next compared upload is measured against. Read-backs must be mapped in recording
 * order, after the GPU has finished.
 */
#include "qx64/gpu/framebuffer_transfer.hpp"

#include <algorithm>
#include <cstring>

namespace QX64 {

namespace {

namespace Stage = varne::RenderBarrierStage;
namespace Access = varne::RenderBufferAccess;
using varne::RenderBufferBarrier;
using varne::RenderTextureBarrier;
using varne::RenderTextureLayout;

constexpr varne::RenderBufferFlags CounterFlags =
    varne::RenderBufferFlag::STORAGE | varne::RenderBufferFlag::UNORDERED_ACCESS;  // 0x204
// Slots are also reached through typed views whose format depends on the pixel size, hence the
// extra flag; the counter is bound without a view.
constexpr varne::RenderBufferFlags SlotFlags = CounterFlags | varne::RenderBufferFlag::FORMATTED;  // 0x214

// Rounds up to whole groups of eight, so a partial group at the edge is still dispatched: 320
// gives 40 and 321 gives 41.
uint32_t groups8(uint32_t n) { return (n + 7) / 8; }

void bufferBarrier(RenderWorker *worker, varne::RenderBarrierStages stages, varne::RenderBuffer *buffer,
                   varne::RenderBufferAccessBits access) {
    const RenderBufferBarrier barrier{buffer, access};
    worker->commandList->barriers(stages, &barrier, 1, nullptr, 0);
}

// Byte i of a range that starts at image offset `offset` moves between console order and the
// image at (offset + i) XOR 3; the whole words in between are byte-reversed at once.
template <typename Move, typename Words>
void forEachLane(uint64_t offset, size_t size, Move &&moveByte, Words &&words) {
    // With offset 2 and size 7, bytes 0 and 1 go to image indices 1 and 0, one whole word starts
    // at i = 2, and byte 6 goes to index 11. The image must therefore extend to the end of the
    // last word touched, not just to offset + size.
    size_t i = 0;
    while (i < size && ((offset + i) & 3) != 0) {
        moveByte(i, (offset + i) ^ 3);
        ++i;
    }
    const size_t wholeWords = (size - i) / 4;
    if (wholeWords > 0) {
        words(i, wholeWords);
        i += wholeWords * 4;
    }
    for (; i < size; ++i) moveByte(i, (offset + i) ^ 3);
}

// Reversing a word's four bytes equals applying XOR 3 to each byte index inside it. The memcpy
// calls keep this valid for the console side, whose pointer need not be word-aligned.
void reverseWords(const uint8_t *from, uint8_t *to, size_t count) {
    for (size_t w = 0; w < count; ++w) {
        uint32_t v;
        std::memcpy(&v, from + 4 * w, 4);
        v = __builtin_bswap32(v);
        std::memcpy(to + 4 * w, &v, 4);
    }
}

}  // namespace

// Codes 0 and 1 share the one-byte view, so for them the shader gets raw bytes rather than
// separate pixels. Codes above 3 give UNKNOWN.
varne::RenderFormat pixelViewFormat(uint32_t sizeCode) {
    switch (sizeCode) {
    case 0:
    case 1: return varne::RenderFormat::R8_UINT;
    case 2: return varne::RenderFormat::R16_UINT;
    case 3: return varne::RenderFormat::R32_UINT;
    default: return varne::RenderFormat::UNKNOWN;
    }
}

// The word path can use image + offset + i directly, because forEachLane calls it only once offset
// + i is a multiple of four.
void consoleBytesFromImage(const uint8_t *image, uint64_t offset, uint8_t *out, size_t size) {
    const uint8_t *base = image + offset;
    forEachLane(
        offset, size, [&](size_t i, uint64_t imageIndex) { out[i] = image[imageIndex]; },
        [&](size_t i, size_t count) { reverseWords(base + i, out + i, count); });
}

// The inverse of consoleBytesFromImage: the same index pairs with source and destination
// exchanged. Image bytes outside the range are left alone, even when they share a word with it.
void imageBytesFromConsole(const uint8_t *console, uint8_t *image, uint64_t offset, size_t size) {
    uint8_t *base = image + offset;
    forEachLane(
        offset, size, [&](size_t i, uint64_t imageIndex) { image[imageIndex] = console[i]; },
        [&](size_t i, size_t count) { reverseWords(console + i, base + i, count); });
}

// Keeps one view and remakes it only when the size code changes. The buffer is not part of the
// test, so whoever replaces the buffer must empty the view first, as recreate() does.
void FramebufferReadback::View::ensure(varne::RenderBuffer *buffer, uint32_t code) {
    if (view && sizeCode == code) return;
    view = buffer->createBufferFormattedView(pixelViewFormat(code));
    sizeCode = code;
}

// Gives the slot a new buffer of exactly this size; the old contents are not carried over. The
// descriptor set refers to the view and the view to the buffer, so they are released in that order
// before the buffer is replaced.
void FramebufferReadback::Slot::recreate(varne::RenderDevice *device, uint32_t bytes) {
    uploadSet.reset();
    currentView = View{};
    previousView = View{};
    readbackView = View{};
    uploadBuffer.reset();  // sized to the old capacity
    buffer = device->createBuffer(varne::RenderBufferDesc::DefaultBuffer(bytes, SlotFlags));
    capacity = bytes;
}

// Takes the next slot, fills it with rowCount packed console-order rows and records the pass that
// converts them into the entry's textures. Without comparison it returns the full pixel count and
// leaves the work recorded. With comparison it submits the list, waits for the GPU and returns the
// shader's counter, so whatever the caller had recorded before has run by then and the list is
// open again.
uint32_t FramebufferReadback::uploadRows(RenderWorker *worker, RenderTexturePool::Entry *entry, uint32_t width,
                                         uint32_t rowCount, uint32_t sizeCode, uint32_t format,
                                         const uint8_t *consoleBytes, bool noCompare, const ShaderLibrary *library) {
    varne::RenderDevice *device = worker->device;
    varne::RenderCommandList *list = worker->commandList.get();
    const uint32_t len = rowCount * framebufferRowBytes(width, sizeCode);
    if (len == 0) return 0;
    // The counter, its readback copy and the set that clears it are made on the first non-empty
    // upload and reused by later ones.
    if (!counterBuffer) {
        counterBuffer = device->createBuffer(varne::RenderBufferDesc::DefaultBuffer(4, CounterFlags));
        counterReadback = device->createBuffer(varne::RenderBufferDesc::ReadbackBuffer(4));
        counterSet = std::make_unique<FbChangesClearDescriptorSet>(device);
        counterSet->descriptorSet->setBuffer(counterSet->gOutputCount, counterBuffer.get());
    }

    // Index 0 has no slot before it to compare with, so the comparison is switched off there. At
    // index 2 the new rows are compared with slots[1].
    const uint32_t index = slotsUsed;
    noCompare = noCompare || index == 0;
    if (slots.size() < size_t(index) + 1) slots.resize(size_t(index) + 1);
    slotsUsed = index + 1;
    // Taken only after the resize, which may move the slots and would leave an earlier reference
    // dangling.
    Slot &slot = slots[index];

    if (slot.capacity < len) slot.recreate(device, len);
    if (!slot.uploadBuffer) {
        // Sized to the slot's capacity rather than to len, so a later, larger upload that still
        // fits the slot can reuse it.
        slot.uploadBuffer = device->createBuffer(varne::RenderBufferDesc::UploadBuffer(slot.capacity));
    }
    // Has to come after recreate(), which empties the views. The binding below needs the view for
    // this upload's pixel size.
    slot.currentView.ensure(slot.buffer.get(), sizeCode);
    if (!slot.uploadSet) slot.uploadSet = std::make_unique<FbChangesInputDescriptorSet>(device);
    auto *set = slot.uploadSet->descriptorSet.get();
    set->setBuffer(slot.uploadSet->gNewInput, slot.buffer.get(), slot.capacity, nullptr, slot.currentView.view.get());
    set->setBuffer(slot.uploadSet->gOutputCount, counterBuffer.get());
    if (!noCompare) {
        Slot &previous = slots[index - 1];
        const varne::RenderBufferFormattedView *view = nullptr;
        // Both inputs must be read at the same pixel size. If the previous slot was last uploaded
        // at another size, a second view is made in previousView, because that slot's own
        // descriptor set still refers to currentView.
        if (previous.currentView.view && previous.currentView.sizeCode == sizeCode) {
            view = previous.currentView.view.get();
        } else {
            previous.previousView.ensure(previous.buffer.get(), sizeCode);
            view = previous.previousView.view.get();
        }
        slot.uploadSet->descriptorSet->setBuffer(slot.uploadSet->gCurInput, previous.buffer.get(), previous.capacity,
                                                 nullptr, view);
    }

    if (void *mapped = slot.uploadBuffer->map()) {
        std::memcpy(mapped, consoleBytes, len);
        slot.uploadBuffer->unmap();
    }

    // The counter is cleared by a small dispatch before the comparison. The barrier after it
    // repeats the write access because both passes write the counter, and the comparison must not
    // begin before the clear is complete.
    if (!noCompare) {
        bufferBarrier(worker, Stage::COMPUTE, counterBuffer.get(), Access::WRITE);
        list->setPipeline(library->fbChangesClear.pipeline.get());
        list->setComputePipelineLayout(library->fbChangesClear.pipelineLayout.get());
        list->setComputeDescriptorSet(counterSet->descriptorSet.get(), 0);
        list->dispatch(1, 1, 1);
        bufferBarrier(worker, Stage::COMPUTE, counterBuffer.get(), Access::WRITE);
    }

    // The slot is first a copy destination and then a shader input; the second barrier makes the
    // conversion wait for the copied rows.
    bufferBarrier(worker, Stage::COPY, slot.buffer.get(), Access::WRITE);
    list->copyBufferRegion(varne::RenderBufferReference(slot.buffer.get()),
                           varne::RenderBufferReference(slot.uploadBuffer.get()), len);
    bufferBarrier(worker, Stage::COMPUTE, slot.buffer.get(), Access::READ);

    {
        // The conversion writes both textures, so they are in the general layout for the dispatch
        // and return to shader-read afterwards for later sampling.
        const RenderBufferBarrier counter{counterBuffer.get(), Access::WRITE};
        const RenderTextureBarrier textures[] = {{entry->valueTexture.get(), RenderTextureLayout::GENERAL},
                                                 {entry->maskTexture.get(), RenderTextureLayout::GENERAL}};
        list->barriers(Stage::COMPUTE, &counter, 1, textures, 2);
    }
    const BuiltinPipeline &pipeline = noCompare ? library->fbChangesFull : library->fbChangesCompare;
    list->setPipeline(pipeline.pipeline.get());
    list->setComputePipelineLayout(pipeline.pipelineLayout.get());
    // The two zeros stand where recordTargetConversion passes its dither values, which an upload
    // does not use. The origin is 0, 0 because the slot holds just the uploaded rows, starting at
    // byte 0.
    const FbCommonCB push{{0, 0}, {width, rowCount}, format, sizeCode, 0, 0, library->usesHDR ? 1u : 0u};
    list->setComputePushConstants(0, &push, 0, sizeof(push));
    list->setComputeDescriptorSet(slot.uploadSet->descriptorSet.get(), 0);
    list->setComputeDescriptorSet(entry->convertSet->descriptorSet.get(), 1);
    list->dispatch(groups8(width), groups8(rowCount), 1);
    {
        const RenderTextureBarrier textures[] = {{entry->valueTexture.get(), RenderTextureLayout::SHADER_READ},
                                                 {entry->maskTexture.get(), RenderTextureLayout::SHADER_READ}};
        list->barriers(Stage::ALL, nullptr, 0, textures, 2);
    }

    // Every pixel counts as changed, so 10 rows of 320 pixels return 3200 and no GPU wait is
    // needed.
    if (noCompare) return rowCount * width;

    {
        const RenderBufferBarrier barriers[] = {{counterBuffer.get(), Access::READ},
                                                {counterReadback.get(), Access::WRITE}};
        list->barriers(Stage::COPY, barriers, 2, nullptr, 0);
    }
    list->copyBufferRegion(varne::RenderBufferReference(counterReadback.get()),
                           varne::RenderBufferReference(counterBuffer.get()), 4);
    // The count exists only once the GPU has run the list, so the list is submitted here and
    // reopened for the caller.
    list->end();
    worker->execute();
    worker->wait();
    list->begin();
    const varne::RenderRange range{0, 4};
    const void *mapped = counterReadback->map(0, &range);
    // Without a readable count the whole area is reported as changed, so no difference goes
    // unnoticed.
    if (mapped == nullptr) return rowCount * width;
    uint32_t count = 0;
    std::memcpy(&count, mapped, 4);
    counterReadback->unmap();
    return count;
}

// Records the conversion of rows firstRow to endRow, end excluded, into the current slot and from
// there into a readback entry. No result is available here; mapRows fetches it after the list has
// run. Rows keep their absolute position in both buffers.
void FramebufferReadback::recordTargetConversion(RenderWorker *worker, RenderTarget *target, uint32_t width,
                                                 uint32_t firstRow, uint32_t endRow, uint32_t sizeCode,
                                                 uint32_t format, uint32_t ditherPattern, uint32_t ditherRandomSeed,
                                                 const ShaderLibrary *library) {
    varne::RenderDevice *device = worker->device;
    varne::RenderCommandList *list = worker->commandList.get();
    const uint32_t rowBytes = framebufferRowBytes(width, sizeCode);
    // Returns before an entry is claimed, so such a call leaves nothing for mapRows to fetch.
    if (endRow <= firstRow || rowBytes == 0) return;

    // The target is resolved first, since the descriptor set and the dispatch below read its
    // resolved texture.
    target->resolveTarget(worker, library);
    if (!target->readbackSet) {
        target->readbackSet = std::make_unique<FbReadbackInputDescriptorSet>(device);
        target->readbackSet->descriptorSet->setTexture(target->readbackSet->gInput, target->getResolvedTexture(),
                                                       RenderTextureLayout::SHADER_READ,
                                                       target->getResolvedTextureView());
    }
    // Unlike an upload, a read-back does not move on to a new slot; it writes over the latest one
    // and only makes sure that there is one.
    if (slots.empty()) {
        slots.resize(1);
        slotsUsed = 1;
    }
    if (slotsUsed == 0) slotsUsed = 1;
    if (entries.size() <= entriesRecorded) entries.resize(size_t(entriesRecorded) + 1);
    Entry &entry = entries[entriesRecorded++];

    // Counted from row 0, not from firstRow. With 640 bytes a row and rows 10 to 20, the buffers
    // need 12800 bytes although 6400 are converted.
    const uint32_t bytesNeeded = endRow * rowBytes;
    uint32_t oldSlot = UINT32_MAX;
    if (slots[slotsUsed - 1].capacity < bytesNeeded && slots[slotsUsed - 1].buffer) {
        // Grow by taking the next slot, so that recorded work reading the old one stays valid.
        oldSlot = slotsUsed - 1;
        if (slots.size() <= slotsUsed) slots.resize(size_t(slotsUsed) + 1);
        ++slotsUsed;
    }
    // The slot taken may already be large enough from earlier use, in which case its buffer and
    // views are kept.
    Slot &slot = slots[slotsUsed - 1];
    if (slot.capacity < bytesNeeded) slot.recreate(device, bytesNeeded);
    slot.readbackView.ensure(slot.buffer.get(), sizeCode);

    if (entry.size < bytesNeeded) {
        entry.readbackBuffer = device->createBuffer(varne::RenderBufferDesc::ReadbackBuffer(bytesNeeded));
        entry.size = bytesNeeded;
    }
    if (!entry.readbackSet) entry.readbackSet = std::make_unique<FbReadbackOutputDescriptorSet>(device);
    // Bound again on each call, because this entry may have been used with another slot, size or
    // view before.
    entry.readbackSet->descriptorSet->setBuffer(entry.readbackSet->gOutput, slot.buffer.get(), bytesNeeded, nullptr,
                                                slot.readbackView.view.get());

    // Carries the old slot's contents over, so that rows outside the converted range survive the
    // growth. The copy fits, since the old capacity was below bytesNeeded.
    if (oldSlot != UINT32_MAX) {
        Slot &old = slots[oldSlot];
        const RenderBufferBarrier barriers[] = {{old.buffer.get(), Access::READ}, {slot.buffer.get(), Access::WRITE}};
        list->barriers(Stage::COPY, barriers, 2, nullptr, 0);
        list->copyBufferRegion(varne::RenderBufferReference(slot.buffer.get()),
                               varne::RenderBufferReference(old.buffer.get()), old.capacity);
    }

    {
        const RenderBufferBarrier buffer{slot.buffer.get(), Access::WRITE};
        const RenderTextureBarrier texture{target->getResolvedTexture(), RenderTextureLayout::SHADER_READ};
        list->barriers(Stage::COMPUTE, &buffer, 1, &texture, 1);
    }
    const BuiltinPipeline *pipeline = &library->fbReadbackColor;
    // Depth has its own shaders, split by whether the target is multisampled; other formats take
    // the colour path.
    if (format == DepthFramebufferFormat) {
        pipeline = target->multisampling.sampleCount >= 2 ? &library->fbReadbackDepthMS : &library->fbReadbackDepth;
    }
    const uint32_t rowCount = endRow - firstRow;
    list->setPipeline(pipeline->pipeline.get());
    list->setComputePipelineLayout(pipeline->pipelineLayout.get());
    // The origin is firstRow, which places the output at the rows' absolute position in the slot.
    const FbCommonCB push{{0, firstRow}, {width, rowCount}, format, sizeCode, ditherPattern, ditherRandomSeed,
                          library->usesHDR ? 1u : 0u};
    list->setComputePushConstants(0, &push, 0, sizeof(push));
    list->setComputeDescriptorSet(entry.readbackSet->descriptorSet.get(), 0);
    list->setComputeDescriptorSet(target->readbackSet->descriptorSet.get(), 1);
    list->dispatch(groups8(width), groups8(rowCount), 1);

    {
        const RenderBufferBarrier barriers[] = {{slot.buffer.get(), Access::READ},
                                                {entry.readbackBuffer.get(), Access::WRITE}};
        list->barriers(Stage::COPY, barriers, 2, nullptr, 0);
    }
    // Only the converted rows are copied, at the same byte offset in both buffers. For row 10 at
    // 640 bytes a row that is 6400. The cast widens before multiplying.
    const uint64_t start = uint64_t(firstRow) * rowBytes;
    list->copyBufferRegion(varne::RenderBufferReference(entry.readbackBuffer.get(), start),
                           varne::RenderBufferReference(slot.buffer.get(), start), uint64_t(rowCount) * rowBytes);
}

// Writes the oldest unread entry into the image, whose byte 0 is row 0 of the framebuffer. Rows,
// width and size code must match those of the recording, as the entry does not store them. On
// failure the entry is not consumed, so the next call meets it again.
bool FramebufferReadback::mapRows(uint32_t firstRow, uint32_t endRow, uint32_t width, uint32_t sizeCode,
                                  uint8_t *image) {
    if (entriesRead >= entriesRecorded || entriesRead >= entries.size()) return false;
    Entry &entry = entries[entriesRead];
    const uint64_t rowBytes = framebufferRowBytes(width, sizeCode);
    const uint64_t start = firstRow * rowBytes;
    // Limited to the entry's size, so a range larger than the one recorded cannot read past the
    // buffer.
    const uint64_t end = std::min<uint64_t>(uint64_t(endRow) * rowBytes, entry.size);
    if (!entry.readbackBuffer || end <= start) return false;
    const varne::RenderRange range{start, end};
    const auto *mapped = static_cast<const uint8_t *>(entry.readbackBuffer->map(0, &range));
    if (mapped == nullptr) return false;
    // The range names the part to be read, but the pointer still stands for byte 0 of the buffer,
    // hence the added start.
    imageBytesFromConsole(mapped + start, image, start, size_t(end - start));
    entry.readbackBuffer->unmap();
    ++entriesRead;
    return true;
}

bool FramebufferReadback::isReady() const {
    // Both hardware back-ends report a mapped readback buffer as ready once the GPU has finished.
    return true;
}

// Begins a new round and gives up entries not yet mapped. Slots and entries keep their buffers for
// reuse. One slot stays counted as used, so the next upload gets index 1 and has slot 0 to compare
// with.
void FramebufferReadback::clear() {
    if (slotsUsed > 1) {
        std::swap(slots.front(), slots.back());
        slotsUsed = 1;
    }
    entriesRecorded = 0;
    entriesRead = 0;
}

// Returns the index of the largest counter, not its value. A tie goes to the lower index: 2, 5, 5,
// 1 gives 1.
uint32_t FramebufferTransfer::largestDrawCounter() const {
    uint32_t largest = 0;
    for (uint32_t i = 1; i < 4; ++i) {
        if (drawCounters[i] > drawCounters[largest]) largest = i;
    }
    return largest;
}

// The index of the largest draw counter serves as the dither pattern and the sequence number as
// the dither seed.
void FramebufferTransfer::recordReadback(RenderWorker *worker, RenderTarget *target, uint32_t w, uint32_t firstRow,
                                         uint32_t endRow, uint32_t format, uint32_t sequence,
                                         const ShaderLibrary *library) {
    readback.recordTargetConversion(worker, target, w, firstRow, endRow, pixelSize, format, largestDrawCounter(),
                                    sequence, library);
}

bool FramebufferTransfer::copyReadbackToRDRAM(uint8_t *image, uint32_t w, uint32_t firstRow, uint32_t endRow) {
    return readback.mapRows(firstRow, endRow, w, pixelSize, image);
}

// Fills the scratch buffer with packed console-order rows. Its contents last until the next
// gather, which is enough because uploadRows copies them before returning.
void FramebufferTransfer::gatherRows(const uint8_t *image, uint64_t offset, uint32_t rowCount) {
    const size_t len = size_t(rowCount) * rowBytes(width);
    pixelBytes.assign(len, 0);
    consoleBytesFromImage(image, offset, pixelBytes.data(), len);
}

RenderTexturePool::Entry *FramebufferTransfer::uploadRAMToTexture(RenderWorker *worker, RenderTexturePool *pool,
                                                                  uint32_t usage, uint32_t format,
                                                                  const uint8_t *image, uint32_t firstRow,
                                                                  uint32_t rowCount, const ShaderLibrary *library) {
    // Nothing to upload: no texture of zero size is made.
    if (uint64_t(width) * rowCount == 0 || rowBytes(width) == 0) return nullptr;
    RenderTexturePool::Entry *entry =
        pool->acquire(worker, usage == RenderTarget::DepthUsage, width, rowCount, library->usesHDR);
    // The upload runs without comparison, so for a non-empty area the count is the full pixel
    // count and the entry is returned.
    gatherRows(image, uint64_t(firstRow) * rowBytes(width), rowCount);
    const uint32_t count = readback.uploadRows(worker, entry, width, rowCount, pixelSize, format, pixelBytes.data(),
                                               true, library);
    return count != 0 ? entry : nullptr;
}

// Like uploadRAMToTexture, but reads from a stored copy of memory found by address and sequence
// limit. Returns null when there is no lookup or it finds no copy, before a pool entry is taken.
RenderTexturePool::Entry *FramebufferTransfer::uploadSnapshotToTexture(
    RenderWorker *worker, const RAMSnapshotLookup &snapshots, RenderTexturePool *pool, uint32_t usage,
    uint32_t format, uint64_t sequenceLimit, uint32_t firstRow, uint32_t rowCount, const ShaderLibrary *library) {
    const uint32_t copyAddress = address + firstRow * rowBytes(width);
    const uint8_t *copy = snapshots ? snapshots(sequenceLimit, copyAddress) : nullptr;
    if (copy == nullptr) return nullptr;
    // The copy's image starts at its word-aligned address; its rows start `copyAddress & 3` in.
    if (uint64_t(width) * rowCount == 0 || rowBytes(width) == 0) return nullptr;
    RenderTexturePool::Entry *entry =
        pool->acquire(worker, usage == RenderTarget::DepthUsage, width, rowCount, library->usesHDR);
    // A row address ending in 2 starts two bytes into the copy, and the XOR 3 mapping needs that
    // offset to pick the right bytes.
    gatherRows(copy, copyAddress & 3, rowCount);
    const uint32_t count = readback.uploadRows(worker, entry, width, rowCount, pixelSize, format, pixelBytes.data(),
                                               true, library);
    return count != 0 ? entry : nullptr;
}

// Writes into an entry the caller already holds and may compare with the previous slot. With
// comparison on, this submits the worker's list and waits for the GPU.
uint32_t FramebufferTransfer::uploadRAMAndCountChanges(RenderWorker *worker, RenderTexturePool::Entry *entry,
                                                       const uint8_t *image, uint32_t firstRow, uint32_t rowCount,
                                                       uint32_t format, bool noCompare, const ShaderLibrary *library) {
    if (uint64_t(width) * rowCount == 0 || rowBytes(width) == 0) return 0;
    gatherRows(image, uint64_t(firstRow) * rowBytes(width), rowCount);
    return readback.uploadRows(worker, entry, width, rowCount, pixelSize, format, pixelBytes.data(), noCompare,
                               library);
}

}  // namespace QX64
