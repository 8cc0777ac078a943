/*
 * Moves a block of texels and its mask of one byte per texel between the textures of a pool entry
 * and CPU memory, both ways. record() puts copies into readback buffers on a command list, and
 * take() turns those buffers into tightly packed arrays once the GPU has run the list.
 * uploadCPUWriteTexels() goes the other way, from packed arrays through upload buffers into a
 * newly acquired entry. GPU-side rows are padded to 256 bytes and CPU-side rows are not, so each
 * crossing copies row by row.
 */
#include "qx64/gpu/cpu_write_texels.hpp"

#include <cstdio>
#include <cstring>

#include "qx64/gpu/render_target.hpp"

namespace QX64 {

namespace {

// Buffer rows of whole 256-byte blocks, which every back-end accepts for texture copies.
std::uint32_t pitchOf(std::uint32_t width, std::uint32_t texelBytes) {
    // Rounds up to the next multiple of 256: 100 texels of 4 bytes take 400 bytes and get 512,
    // while 64 texels take exactly 256 and stay there.
    return (width * texelBytes + 255u) / 256u * 256u;
}

constexpr varne::RenderFormat MaskFormat = varne::RenderFormat::R8_UINT;

}  // namespace

varne::RenderFormat CPUWriteTexels::valueFormat() const {
    // depth decides first; wideColor has no effect on the format of depth texels.
    return depth ? varne::RenderFormat::R32_FLOAT : RenderTarget::colorBufferFormat(wideColor);
}

// Returns false, with nothing recorded, when the size is zero or exceeds the entry, or when a
// texture or buffer is missing. After true, the list must have finished on the GPU before take()
// is called.
bool CPUWriteTexelReadback::record(RenderWorker* worker, RenderTexturePool::Entry& entry, std::uint32_t width,
                                   std::uint32_t height, bool depth, bool wideColor) {
    // take() moves the arrays out of this member, so each recording starts from a fresh one.
    texels = CPUWriteTexels{};
    texels.width = width;
    texels.height = height;
    texels.depth = depth;
    texels.wideColor = wideColor;
    if (width == 0 || height == 0 || width > entry.width || height > entry.height || !entry.valueTexture ||
        !entry.maskTexture) {
        return false;
    }
    valuePitch = pitchOf(width, texels.texelBytes());
    maskPitch = pitchOf(width, 1);
    varne::RenderDevice* device = worker->device;
    // Widened before the multiplication so that pitch times height is not cut to 32 bits.
    valueBuffer = device->createBuffer(varne::RenderBufferDesc::ReadbackBuffer(std::uint64_t(valuePitch) * height));
    maskBuffer = device->createBuffer(varne::RenderBufferDesc::ReadbackBuffer(std::uint64_t(maskPitch) * height));
    if (!valueBuffer || !maskBuffer) return false;

    varne::RenderCommandList* list = worker->commandList.get();
    const varne::RenderTextureBarrier toCopy[2] = {{entry.valueTexture.get(), varne::RenderTextureLayout::COPY_SOURCE},
                                                   {entry.maskTexture.get(), varne::RenderTextureLayout::COPY_SOURCE}};
    const varne::RenderBufferBarrier buffers[2] = {{valueBuffer.get(), varne::RenderBufferAccess::WRITE},
                                                   {maskBuffer.get(), varne::RenderBufferAccess::WRITE}};
    list->barriers(varne::RenderBarrierStage::COPY, buffers, 2, toCopy, 2);
    const varne::RenderFormat format = texels.valueFormat();
    // The footprint wants its row length in texels, hence the division: a pitch of 512 bytes at 4
    // bytes a texel is 128. The mask has one byte per texel, so its pitch serves unchanged.
    list->copyTextureRegion(varne::RenderTextureCopyLocation::PlacedFootprint(valueBuffer.get(), format, width, height,
                                                                              1, valuePitch / texels.texelBytes()),
                            varne::RenderTextureCopyLocation::Subresource(entry.valueTexture.get()));
    list->copyTextureRegion(
        varne::RenderTextureCopyLocation::PlacedFootprint(maskBuffer.get(), MaskFormat, width, height, 1, maskPitch),
        varne::RenderTextureCopyLocation::Subresource(entry.maskTexture.get()));
    // Both textures go back to the layout in which shaders sample them, the same one
    // uploadCPUWriteTexels() leaves.
    const varne::RenderTextureBarrier back[2] = {{entry.valueTexture.get(), varne::RenderTextureLayout::SHADER_READ},
                                                 {entry.maskTexture.get(), varne::RenderTextureLayout::SHADER_READ}};
    list->barriers(varne::RenderBarrierStage::ALL, nullptr, 0, back, 2);
    return true;
}

// Hands the result over once: the buffers are released and the arrays moved out, so a second call
// gives null until record() runs again. A failed map also gives null but keeps both buffers.
std::shared_ptr<const CPUWriteTexels> CPUWriteTexelReadback::take() {
    if (!valueBuffer || !maskBuffer) return nullptr;
    const std::uint32_t rowBytes = texels.width * texels.texelBytes();
    const auto* values = static_cast<const std::uint8_t*>(valueBuffer->map());
    if (values == nullptr) return nullptr;
    texels.values.resize(std::size_t(rowBytes) * texels.height);
    // Drops the padding: row y starts at y * valuePitch in the buffer and at y * rowBytes in the
    // array.
    for (std::uint32_t y = 0; y < texels.height; ++y)
        std::memcpy(texels.values.data() + std::size_t(y) * rowBytes, values + std::size_t(y) * valuePitch, rowBytes);
    valueBuffer->unmap();
    const auto* mask = static_cast<const std::uint8_t*>(maskBuffer->map());
    if (mask == nullptr) return nullptr;
    texels.changed.resize(std::size_t(texels.width) * texels.height);
    for (std::uint32_t y = 0; y < texels.height; ++y)
        std::memcpy(texels.changed.data() + std::size_t(y) * texels.width, mask + std::size_t(y) * maskPitch,
                    texels.width);
    maskBuffer->unmap();
    valueBuffer.reset();
    maskBuffer.reset();
    return std::make_shared<const CPUWriteTexels>(std::move(texels));
}

// Returns an entry whose textures are ready for sampling after the recorded copies, or null when
// there is nothing to draw or a step failed. The worker's command list must be open for recording.
RenderTexturePool::Entry* uploadCPUWriteTexels(RenderWorker* worker, RenderTexturePool& pool,
                                               const CPUWriteTexels& texels, bool usesHDR,
                                               std::vector<std::unique_ptr<varne::RenderBuffer>>& keep) {
    const std::uint32_t w = texels.width, h = texels.height;
    if (w == 0 || h == 0) return nullptr;
    const std::size_t rowBytes = std::size_t(w) * texels.texelBytes();
    // The row copies below trust these sizes. A 10x4 block of 4-byte texels needs 160 value bytes
    // and 40 mask bytes.
    if (texels.values.size() != rowBytes * h || texels.changed.size() != std::size_t(w) * h) {
        std::fprintf(stderr, "QX64: the pixels of a CPU write (%ux%u) have %zu value and %zu mask bytes; not drawn\n",
                     w, h, texels.values.size(), texels.changed.size());
        return nullptr;
    }
    // A texture copy does not convert between texel sizes, so colours must already have the width
    // the render targets use. Depth has one format and skips the test.
    if (!texels.depth && texels.wideColor != usesHDR) {
        std::fprintf(stderr, "QX64: the pixels of a CPU write are %s colours, the render targets %s; not drawn\n",
                     texels.wideColor ? "16-bit" : "8-bit", usesHDR ? "16-bit" : "8-bit");
        return nullptr;
    }
    const std::uint32_t valuePitch = pitchOf(w, texels.texelBytes()), maskPitch = pitchOf(w, 1);
    varne::RenderDevice* device = worker->device;
    auto values = device->createBuffer(varne::RenderBufferDesc::UploadBuffer(std::uint64_t(valuePitch) * h));
    auto mask = device->createBuffer(varne::RenderBufferDesc::UploadBuffer(std::uint64_t(maskPitch) * h));
    if (!values || !mask) return nullptr;
    auto* v = static_cast<std::uint8_t*>(values->map());
    if (v == nullptr) return nullptr;
    for (std::uint32_t y = 0; y < h; ++y)
        std::memcpy(v + std::size_t(y) * valuePitch, texels.values.data() + y * rowBytes, rowBytes);
    values->unmap();
    auto* m = static_cast<std::uint8_t*>(mask->map());
    if (m == nullptr) return nullptr;
    for (std::uint32_t y = 0; y < h; ++y)
        std::memcpy(m + std::size_t(y) * maskPitch, texels.changed.data() + std::size_t(y) * w, w);
    mask->unmap();

    // Acquired after every step that can return null, so a failure does not leave an entry taken
    // for nothing.
    RenderTexturePool::Entry* entry = pool.acquire(worker, texels.depth, w, h, usesHDR);
    varne::RenderCommandList* list = worker->commandList.get();
    const varne::RenderTextureBarrier toCopy[2] = {{entry->valueTexture.get(), varne::RenderTextureLayout::COPY_DEST},
                                                   {entry->maskTexture.get(), varne::RenderTextureLayout::COPY_DEST}};
    list->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, toCopy, 2);
    list->copyTextureRegion(varne::RenderTextureCopyLocation::Subresource(entry->valueTexture.get()),
                            varne::RenderTextureCopyLocation::PlacedFootprint(values.get(), texels.valueFormat(), w, h,
                                                                              1, valuePitch / texels.texelBytes()));
    list->copyTextureRegion(varne::RenderTextureCopyLocation::Subresource(entry->maskTexture.get()),
                            varne::RenderTextureCopyLocation::PlacedFootprint(mask.get(), MaskFormat, w, h, 1, maskPitch));
    const varne::RenderTextureBarrier back[2] = {{entry->valueTexture.get(), varne::RenderTextureLayout::SHADER_READ},
                                                 {entry->maskTexture.get(), varne::RenderTextureLayout::SHADER_READ}};
    list->barriers(varne::RenderBarrierStage::ALL, nullptr, 0, back, 2);
    // The GPU reads the upload buffers when the list runs, not when it is recorded; the caller
    // must hold keep until that has finished.
    keep.push_back(std::move(values));
    keep.push_back(std::move(mask));
    return entry;
}

}  // namespace QX64
