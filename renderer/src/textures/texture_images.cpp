// Textures from the image files of texture packs: DDS files copied as they are, PNG files
// decoded to RGBA8 straight into the upload buffer.

#include <cstring>
#include <string>
#include <utility>

#include "qx64/textures/dds.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "tarvo/png_decode.hpp"
#include "varne/render_format_size.hpp"

namespace QX64 {

namespace {

constexpr std::uint32_t FormatRGBA8 = static_cast<std::uint32_t>(varne::RenderFormat::R8G8B8A8_UNORM);
constexpr std::uint32_t PNGMagic = 0x474E5089;

constexpr std::uint64_t alignUp(std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; }

std::unique_ptr<varne::RenderBuffer> makeUploadBuffer(varne::RenderDevice* device, std::uint64_t size,
                                                      varne::RenderPool* pool, std::mutex* poolMutex) {
    const auto desc = varne::RenderBufferDesc::UploadBuffer(size);
    if (pool != nullptr) {
        if (poolMutex != nullptr) {
            std::lock_guard lock(*poolMutex);
            return pool->createBuffer(desc);
        }
        return pool->createBuffer(desc);
    }
    return device->createBuffer(desc);
}

// Describes the RGBA8 texture of `width` x `height` (rows at `alignedRowBytes` in its upload
// buffer) and, with a device, creates it and its upload buffer and maps the buffer into
// `mapped`. Without a device `mapped` stays null and the description is all there is. False
// when the buffer cannot be made or mapped; the texture and the buffer are then released.
bool beginRGBA32(Texture& texture, varne::RenderDevice* device, std::uint32_t width, std::uint32_t height,
                 std::uint64_t alignedRowBytes, std::unique_ptr<varne::RenderBuffer>& uploadBuffer,
                 varne::RenderPool* pool, std::mutex* poolMutex, std::uint8_t*& mapped) {
    mapped = nullptr;
    texture.format = FormatRGBA8;
    texture.width = width;
    texture.height = height;
    texture.mipmaps = 1;
    const std::uint64_t bufferSize = std::uint64_t(height) * alignedRowBytes;
    texture.memorySize = bufferSize;
    if (device == nullptr) return true;
    texture.texture = device->createTexture(
        varne::RenderTextureDesc::Texture2D(width, height, 1, varne::RenderFormat::R8G8B8A8_UNORM));
    uploadBuffer = makeUploadBuffer(device, bufferSize, pool, poolMutex);
    if (uploadBuffer) mapped = static_cast<std::uint8_t*>(uploadBuffer->map());
    if (mapped != nullptr) return true;
    uploadBuffer.reset();
    texture.texture.reset();
    return false;
}

constexpr const char* NoUploadBuffer = "its upload buffer cannot be made or mapped";

// Records the copy of the upload buffer into the texture.
void recordRGBA32Copy(Texture& texture, varne::RenderCommandList* commandList, std::uint64_t alignedRowBytes,
                      varne::RenderBuffer* uploadBuffer) {
    if (commandList == nullptr || !texture.texture || uploadBuffer == nullptr) return;
    const varne::RenderTextureBarrier barrier{texture.texture.get(), varne::RenderTextureLayout::COPY_DEST};
    commandList->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    commandList->copyTextureRegion(
        varne::RenderTextureCopyLocation::Subresource(texture.texture.get(), 0),
        varne::RenderTextureCopyLocation::PlacedFootprint(uploadBuffer, varne::RenderFormat::R8G8B8A8_UNORM,
                                                          texture.width, texture.height, 1,
                                                          static_cast<std::uint32_t>(alignedRowBytes / 4), 0));
}

}  // namespace

bool Texture::setDDS(varne::RenderDevice* device, varne::RenderCommandList* commandList, const DDSInfo& info,
                     std::span<const std::uint8_t> file, std::unique_ptr<varne::RenderBuffer>& uploadBuffer,
                     varne::RenderPool* pool, std::mutex* poolMutex, std::string* reason) {
    DDSLayout layout;
    if (!computeDDSLayout(info, file.size(), layout)) {
        if (reason != nullptr) *reason = "the DDS file does not hold the image its header declares";
        return false;
    }
    format = layout.renderFormat;
    width = layout.textureWidth;
    height = layout.textureHeight;
    mipmaps = layout.mipCount;
    memorySize = layout.bufferSize;
    if (device == nullptr) return true;
    const auto renderFormat = static_cast<varne::RenderFormat>(layout.renderFormat);
    texture = device->createTexture(varne::RenderTextureDesc::Texture2D(width, height, mipmaps, renderFormat));
    uploadBuffer = makeUploadBuffer(device, layout.bufferSize, pool, poolMutex);
    void* mapped = uploadBuffer ? uploadBuffer->map() : nullptr;
    if (mapped == nullptr) {
        uploadBuffer.reset();
        texture.reset();
        if (reason != nullptr) *reason = NoUploadBuffer;
        return false;
    }
    copyDDSMips(layout, file, static_cast<std::uint8_t*>(mapped));
    uploadBuffer->unmap();
    if (commandList == nullptr) return true;
    const varne::RenderTextureBarrier barrier{texture.get(), varne::RenderTextureLayout::COPY_DEST};
    commandList->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    const std::uint32_t unitSize = varne::RenderFormatSize(layout.renderFormat);
    for (std::uint32_t i = 0; i < layout.mips.size(); ++i) {
        const DDSMipLayout& mip = layout.mips[i];
        const std::uint32_t rowWidth = (mip.alignedRowBytes + unitSize - 1) / unitSize * info.blockWidth;
        commandList->copyTextureRegion(
            varne::RenderTextureCopyLocation::Subresource(texture.get(), i),
            varne::RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), renderFormat, mip.width, mip.height,
                                                              1, rowWidth, mip.bufferOffset));
    }
    return true;
}

std::unique_ptr<Texture> TextureCache::loadTextureFromBytes(varne::RenderDevice* device,
                                                            varne::RenderCommandList* commandList,
                                                            std::span<const std::uint8_t> fileBytes,
                                                            std::unique_ptr<varne::RenderBuffer>& uploadBuffer,
                                                            varne::RenderPool* pool, std::mutex* poolMutex,
                                                            std::string* reason) {
    auto refuse = [&](std::string why) -> std::unique_ptr<Texture> {
        if (reason != nullptr) *reason = std::move(why);
        return nullptr;
    };
    std::uint32_t magic = 0;
    if (fileBytes.size() >= 4) std::memcpy(&magic, fileBytes.data(), 4);
    if (magic == DDSMagic) {
        DDSInfo info;
        if (readDDSHeader(fileBytes, info)) return refuse("not a DDS file this renderer reads");
        auto texture = std::make_unique<Texture>();
        if (!texture->setDDS(device, commandList, info, fileBytes, uploadBuffer, pool, poolMutex, reason)) return nullptr;
        return texture;
    }
    if (magic == PNGMagic) {
        // The header is checked against the total before the texture and its upload buffer are
        // made, and the rows are decoded straight into the buffer at its copy stride; without a
        // device into a buffer of the same size, for the texture's description. An upload
        // buffer that cannot be made or mapped refuses the image: a texture without its pixels
        // would show whatever the buffer held.
        auto texture = std::make_unique<Texture>();
        std::vector<std::uint8_t> unmapped;
        bool mapped = false;
        bool noBuffer = false;
        const tarvo::PngBufferFn buffer = [&](const tarvo::PngHeader& header, std::size_t stride,
                                              std::size_t bytes) -> std::uint8_t* {
            std::uint8_t* to = nullptr;
            if (!beginRGBA32(*texture, device, header.width, header.height, stride, uploadBuffer, pool, poolMutex,
                             to)) {
                noBuffer = true;
                return nullptr;
            }
            if (to != nullptr) {
                mapped = true;
                return to;
            }
            unmapped.resize(bytes);
            return unmapped.data();
        };
        const std::string error = tarvo::decode_png_rgba8(
            fileBytes, {MaxReplacementTextureSize, MaxReplacementTextureBytes}, 256, buffer);
        if (mapped) uploadBuffer->unmap();
        if (noBuffer) return refuse(NoUploadBuffer);
        if (!error.empty()) {
            uploadBuffer.reset();
            return refuse("not a PNG image this renderer reads: " + error);
        }
        recordRGBA32Copy(*texture, commandList, alignUp(std::uint64_t(texture->width) * 4, 256), uploadBuffer.get());
        return texture;
    }
    return refuse("neither a PNG nor a DDS file");
}

}  // namespace QX64
