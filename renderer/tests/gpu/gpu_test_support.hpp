// Shared helpers of the GPU tests: a lavapipe device with the validation layer (from the
// hardware interface's own test support), the renderer's shaders made ready, and read-backs of
// buffers and textures.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "vulkan_test_support.hpp"

namespace QX64::testing {

// Fixture that puts one render worker on top of the Vulkan test device and moves data between CPU
// vectors and GPU resources. Uploads fill a mapped staging buffer, copy it on the worker's command
// list and leave the resource readable by shaders; readbacks copy into a mappable buffer and map
// it once the execution scope has closed. These transfer helpers open their own
// RenderWorkerExecution on the shared worker, so call them outside any scope of your own.
class GpuTest : public varne::testing::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        // Without a working device from the base SetUp there is nothing to build the worker on,
        // and the failure is already recorded.
        if (HasFatalFailure()) return;
        worker = std::make_unique<RenderWorker>(device.get(), "Test Graphics", varne::RenderCommandListType::DIRECT);
    }
    void TearDown() override {
        // The worker was created from the device, so it has to go before the base class tears the
        // device down.
        worker.reset();
        VulkanTest::TearDown();
    }

    // The shader library as the renderer makes it: the common shaders and those of single sampling.
    std::unique_ptr<ShaderLibrary> readyShaderLibrary() {
        auto library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        // A default RenderMultisampling selects single sampling, so the library suits targets made
        // with the same default.
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), varne::RenderMultisampling{});
        return library;
    }

    // A raster shader cache with its single-sampled ubershaders made and their pipelines ready.
    std::unique_ptr<RasterShaderCache> readyRasterShaders(const ShaderLibrary *library, uint32_t compileThreads,
                                                          uint32_t ubershaderThreads) {
        auto cache = std::make_unique<RasterShaderCache>();
        cache->setup(compileThreads, ubershaderThreads);
        cache->setupUbershaders(device.get(), varne::RenderShaderFormat::SPIRV, library, varne::RenderMultisampling{});
        // Blocks until the pipelines are ready, so a test's result does not depend on how fast the
        // compile threads run.
        cache->getUbershaderSet()->waitForPipelines();
        return cache;
    }

    // Copies `bytes` bytes of a device-local buffer back to the CPU.
    std::vector<uint8_t> readBuffer(varne::RenderBuffer *buffer, uint64_t bytes) {
        auto readback = device->createBuffer(varne::RenderBufferDesc::ReadbackBuffer(bytes));
        {
            // The inner scope matters: the execution must end before the buffer is mapped below,
            // or the copy's result would not be there yet.
            RenderWorkerExecution execution(worker.get());
            varne::RenderBufferBarrier b{buffer, varne::RenderBufferAccess::READ};
            worker->commandList->barriers(varne::RenderBarrierStage::COPY, &b, 1, nullptr, 0);
            worker->commandList->copyBufferRegion(varne::RenderBufferReference(readback.get()),
                                                  varne::RenderBufferReference(buffer), bytes);
        }
        const auto *p = static_cast<const uint8_t *>(readback->map());
        EXPECT_NE(p, nullptr);
        // EXPECT_NE lets the function continue, and an ASSERT cannot be used in a function that
        // returns a value. The explicit return avoids reading through null and hands back an empty
        // vector.
        if (p == nullptr) return {};
        return std::vector<uint8_t>(p, p + bytes);
    }

    // Reads a w x h texture of `texelBytes` bytes per texel back, row by row.
    std::vector<uint8_t> readTexture(varne::RenderTexture *texture, varne::RenderFormat format, uint32_t w,
                                     uint32_t h, uint32_t texelBytes) {
        // Widening the first factor makes the whole product 64-bit. An 8 x 8 texture with 4-byte
        // texels takes 256 bytes, and texel (x, y) starts at (y * 8 + x) * 4.
        const uint64_t bytes = uint64_t(w) * h * texelBytes;
        auto readback = device->createBuffer(varne::RenderBufferDesc::ReadbackBuffer(bytes));
        {
            RenderWorkerExecution execution(worker.get());
            // The texture is left in the copy-source layout, so a test that wants to sample it
            // afterwards needs another barrier.
            varne::RenderTextureBarrier b{texture, varne::RenderTextureLayout::COPY_SOURCE};
            worker->commandList->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, &b, 1);
            // The last argument gives the row length as w texels, so rows follow each other
            // without padding. texelBytes must agree with the format, as it alone sets the
            // buffer's size.
            worker->commandList->copyTextureRegion(
                varne::RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, w, h, 1, w),
                varne::RenderTextureCopyLocation::Subresource(texture));
        }
        const auto *p = static_cast<const uint8_t *>(readback->map());
        EXPECT_NE(p, nullptr);
        if (p == nullptr) return {};
        return std::vector<uint8_t>(p, p + bytes);
    }

    // A texture of `desc` holding `bytes` (tightly packed rows), left in the shader-read layout.
    std::unique_ptr<varne::RenderTexture> textureWith(const varne::RenderTextureDesc &desc,
                                                      const std::vector<uint8_t> &bytes) {
        auto texture = device->createTexture(desc);
        // Declared before the execution, so it is destroyed after it: locals go in reverse order,
        // and the staging memory outlives the recorded copy.
        auto upload = device->createBuffer(varne::RenderBufferDesc::UploadBuffer(bytes.size()));
        std::memcpy(upload->map(), bytes.data(), bytes.size());
        upload->unmap();
        RenderWorkerExecution execution(worker.get());
        varne::RenderTextureBarrier toCopy{texture.get(), varne::RenderTextureLayout::COPY_DEST};
        worker->commandList->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        worker->commandList->copyTextureRegion(
            varne::RenderTextureCopyLocation::Subresource(texture.get()),
            varne::RenderTextureCopyLocation::PlacedFootprint(upload.get(), desc.format, desc.width, desc.height, 1,
                                                              desc.width));
        // The second barrier orders later shader reads after the copy and moves the texture out of
        // the copy layout.
        varne::RenderTextureBarrier toRead{texture.get(), varne::RenderTextureLayout::SHADER_READ};
        worker->commandList->barriers(varne::RenderBarrierStage::ALL, nullptr, 0, &toRead, 1);
        return texture;
    }

    // A device-local buffer of `flags` holding `bytes`, ready to be read by shaders.
    std::unique_ptr<varne::RenderBuffer> bufferWith(varne::RenderBufferFlags flags, const void *bytes, uint64_t size) {
        auto buffer = device->createBuffer(varne::RenderBufferDesc::DefaultBuffer(size, flags));
        // As in textureWith, the staging buffer is declared ahead of the execution so that it
        // lasts until the scope has ended.
        auto upload = device->createBuffer(varne::RenderBufferDesc::UploadBuffer(size));
        std::memcpy(upload->map(), bytes, size);
        upload->unmap();
        RenderWorkerExecution execution(worker.get());
        varne::RenderBufferBarrier toWrite{buffer.get(), varne::RenderBufferAccess::WRITE};
        worker->commandList->barriers(varne::RenderBarrierStage::COPY, &toWrite, 1, nullptr, 0);
        worker->commandList->copyBuffer(buffer.get(), upload.get());
        // Makes the copied bytes visible to reads at every stage, so callers can bind the buffer
        // without a barrier of their own.
        varne::RenderBufferBarrier toRead{buffer.get(), varne::RenderBufferAccess::READ};
        worker->commandList->barriers(varne::RenderBarrierStage::ALL, &toRead, 1, nullptr, 0);
        return buffer;
    }
    template <typename T>
    std::unique_ptr<varne::RenderBuffer> bufferWith(varne::RenderBufferFlags flags, const std::vector<T> &values) {
        // Turns the element count into bytes; three uint32_t values make 12. The elements are
        // copied as raw memory, so T should be a plain data type.
        return bufferWith(flags, values.data(), values.size() * sizeof(T));
    }

    template <typename T>
    std::vector<T> readValues(varne::RenderBuffer *buffer, size_t count) {
        const auto bytes = readBuffer(buffer, count * sizeof(T));
        std::vector<T> values(count);
        // After a failed readback the sizes differ and the copy is skipped, leaving count
        // value-initialised elements. Callers can index the result either way, and the failure was
        // already reported in readBuffer.
        if (bytes.size() == count * sizeof(T)) std::memcpy(values.data(), bytes.data(), bytes.size());
        return values;
    }

    // Exists from SetUp to TearDown. The helpers and the tests record on its one command list.
    std::unique_ptr<RenderWorker> worker;
};

}  // namespace QX64::testing
