// The texture cache's upload thread on lavapipe: TMEM bytes copied on the copy queue, decoded to
// RGBA by the compute pass on the direct queue, and entered in the slot table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gpu_test_support.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/textures/texture_cache.hpp"

namespace QX64::testing {
namespace {

// The cache is built with raw pointers to both workers and the library, so it is made last and
// must be the first to go. TearDown releases everything in the reverse of SetUp's order, before
// the base fixture runs its own teardown.
class TextureCacheGpuTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A fatal failure inside the base SetUp only returns from that function. Without this
        // check the lines below would go on with a device or render interface that may never have
        // been made.
        if (HasFatalFailure()) return;
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        direct = std::make_unique<RenderWorker>(device.get(), "Texture Direct", varne::RenderCommandListType::DIRECT);
        copy = std::make_unique<RenderWorker>(device.get(), "Texture Copy", varne::RenderCommandListType::COPY);
        cache = std::make_unique<TextureCache>(direct.get(), copy.get(), 1, library.get());
    }
    void TearDown() override {
        cache.reset();
        copy.reset();
        direct.reset();
        library.reset();
        GpuTest::TearDown();
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderWorker> direct, copy;
    std::unique_ptr<TextureCache> cache;
};

TEST_F(TextureCacheGpuTest, TmemUploadsAreDecodedBeforeTheyCanBeUsed) {
    std::vector<std::uint8_t> tmem(4096);
    // Since 7 is odd, 256 neighbouring bytes all differ, so a copy or decode that is off by even
    // one byte shows up. Byte 32 is 32 * 7 + 3 = 227, and byte 37 is 262, which wraps to 6.
    for (std::size_t i = 0; i < tmem.size(); ++i) tmem[i] = std::uint8_t(i * 7 + 3);
    RDP::Tile tile;
    tile.fmt = 4;  // I
    tile.siz = 1;  // 8-bit
    // The row stride counts 8-byte words, so this is 16 bytes. With a single row to decode it does
    // not affect the result.
    tile.line = 2;
    tile.tmem = 4;  // byte 32
    cache->queueTextureUpload(0x1234, 5, tmem.data(), tmem.size(), 6, 1, 0, tile, true);
    // The upload runs on the cache's own thread; without this wait the lookup below could come
    // before the texture is registered.
    cache->waitForUploads();

    TextureLookup lookup;
    ASSERT_TRUE(cache->useTexture(0x1234, 5, lookup));
    EXPECT_FALSE(lookup.replaced);
    EXPECT_FLOAT_EQ(lookup.dimensions[0], 6.0f);
    EXPECT_FLOAT_EQ(lookup.dimensions[1], 1.0f);
    Texture* texture = cache->getTexture(lookup.slot);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->tmem, nullptr);
    ASSERT_NE(texture->texture, nullptr);
    EXPECT_EQ(texture->format, std::uint32_t(varne::RenderFormat::R8G8B8A8_UNORM));

    const auto texels = readTexture(texture->texture.get(), varne::RenderFormat::R8G8B8A8_UNORM, 6, 1, 4);
    ASSERT_EQ(texels.size(), 24u);
    for (std::uint32_t x = 0; x < 6; ++x) {
        // An 8-bit intensity texel is spread over all four channels, alpha included. Texel 0 must
        // read 227 four times and texel 5 must read 6 four times.
        for (std::uint32_t c = 0; c < 4; ++c) EXPECT_EQ(texels[x * 4 + c], tmem[32 + x]) << x << "." << c;
    }
    // The untouched TMEM bytes stay available as a 4096 x 1 integer image beside the decoded one,
    // and must match the input over the whole range, not just the six texels used.
    const auto raw = readTexture(texture->tmem.get(), varne::RenderFormat::R8_UINT, 4096, 1, 1);
    EXPECT_EQ(raw, tmem);
}

TEST_F(TextureCacheGpuTest, ABatchMixesEmptyRawAndDecodedUploads) {
    const std::vector<std::uint8_t> bytes(64, 0x80);
    RDP::Tile tile;
    tile.fmt = 4;
    tile.siz = 1;
    tile.line = 4;
    cache->queueTextureUpload(1, 0, nullptr, 0, 4, 4, 0, tile, false);
    cache->queueTextureUpload(2, 0, bytes.data(), bytes.size(), 4, 4, 0, tile, false);
    // At 32 bytes a row, 17 rows reach far beyond the 64 bytes supplied, so the checks below look
    // at which images exist and not at the texels.
    cache->queueTextureUpload(3, 0, bytes.data(), bytes.size(), 30, 17, 0, tile, true);
    cache->waitForUploads();
    for (std::uint64_t hash : {1, 2, 3}) {
        std::uint32_t slot = 0;
        ASSERT_TRUE(cache->useTexture(hash, 0, slot)) << hash;
        Texture* texture = cache->getTexture(slot);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->tmem, nullptr);
        // Each upload gets a TMEM image, even the one with no bytes; only the one queued with the
        // decode flag gets an RGBA texture too. The format differs accordingly.
        EXPECT_EQ(texture->texture != nullptr, hash == 3) << hash;
        EXPECT_EQ(texture->format, hash == 3 ? 20u : 51u) << hash;
    }
    // The second batch reuses the staging buffers and decode sets of the first.
    cache->queueTextureUpload(4, 1, bytes.data(), bytes.size(), 2, 2, 0, tile, true);
    cache->waitForUploads();
    std::uint32_t slot = 0;
    EXPECT_TRUE(cache->useTexture(4, 1, slot));

    // Evicted textures keep their GPU objects until the last holder lets go.
    cache->incrementLock();
    std::vector<std::uint64_t> evicted;
    // The four textures were last used in frames 0 and 1, so by frame 100 all of them are old
    // enough to go.
    EXPECT_TRUE(cache->evictTextures(100, evicted));
    EXPECT_EQ(evicted.size(), 4u);
    cache->decrementLock();
}

TEST_F(TextureCacheGpuTest, APalettesTMEMImageIsFoundByItsHashAndUsedInTheGivenFrame) {
    const std::vector<std::uint8_t> palette(128, 0x42);
    // Both palettes hold the same bytes under different hashes, so the test also shows that
    // entries are told apart by hash and not by content. A palette has no picture size, hence 0 x
    // 0.
    cache->queueTextureUpload(0xAA, 0, palette.data(), palette.size(), 0, 0, 0, RDP::Tile{}, false);
    cache->queueTextureUpload(0xBB, 0, palette.data(), palette.size(), 0, 0, 0, RDP::Tile{}, false);
    cache->waitForUploads();
    cache->incrementLock();
    EXPECT_EQ(cache->useTMEMImage(0xCC, 9), nullptr) << "a hash the cache does not hold";
    std::uint32_t slot = 0;
    ASSERT_TRUE(cache->useTexture(0xAA, 0, slot));
    // This call does two things: it returns the TMEM image and marks the entry as used in frame 9,
    // which the eviction checks below depend on.
    varne::RenderTexture* image = cache->useTMEMImage(0xAA, 9);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image, cache->getTexture(slot)->tmem.get());
    // Used in frame 9, the palette outlives the one used last in frame 0.
    std::vector<std::uint64_t> evicted;
    EXPECT_TRUE(cache->evictTextures(8, evicted));
    EXPECT_EQ(evicted, std::vector<std::uint64_t>{0xBB});
    evicted.clear();
    EXPECT_FALSE(cache->evictTextures(17, evicted)) << "used for 9 frames, it stays 9 frames past its use";
    // The entry was created in frame 0 and last used in frame 9. At frame 17 only 8 frames have
    // passed since that use; at 18 there have been 9, and it goes.
    EXPECT_TRUE(cache->evictTextures(18, evicted));
    EXPECT_EQ(evicted, std::vector<std::uint64_t>{0xAA});
    cache->decrementLock();
}

// One 2 x 2 RGBA8 "image file" per pack path.
class TinyImages : public TextureStreamSource {
public:
    // 16 bytes is 2 x 2 texels of 4 bytes. A size of 0 stands for a file that is not there.
    std::uint64_t fileSize(std::uint32_t, const std::string& path) override { return path == "a.png" ? 16 : 0; }
    bool loadFile(std::uint32_t, const std::string&, std::vector<std::uint8_t>& bytes) override {
        // The buffer arrives already sized from fileSize, so this only fills it, with 0x10 to 0x1F
        // for a.png.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(0x10 + i);
        return true;
    }
};

// Records the image's upload on the stream worker's list, as the image decoders do.
std::unique_ptr<Texture> uploadRGBA(varne::RenderDevice* device, varne::RenderCommandList* list,
                                    const std::vector<std::uint8_t>& bytes,
                                    std::unique_ptr<varne::RenderBuffer>& uploadBuffer) {
    if (device == nullptr || bytes.size() != 16) return nullptr;
    auto texture = std::make_unique<Texture>();
    texture->width = texture->height = 2;
    texture->format = std::uint32_t(varne::RenderFormat::R8G8B8A8_UNORM);
    texture->texture =
        device->createTexture(varne::RenderTextureDesc::Texture2D(2, 2, 1, varne::RenderFormat::R8G8B8A8_UNORM));
    // The buffer goes back to the caller through the reference because the copy is only recorded
    // here. It must stay alive until the GPU has run the list.
    uploadBuffer = device->createBuffer(varne::RenderBufferDesc::UploadBuffer(bytes.size()));
    std::memcpy(uploadBuffer->map(), bytes.data(), bytes.size());
    uploadBuffer->unmap();
    // The texture must be in the copy-destination layout before the copy is recorded. No later
    // transition for sampling is recorded here.
    varne::RenderTextureBarrier toCopy{texture->texture.get(), varne::RenderTextureLayout::COPY_DEST};
    list->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    list->copyTextureRegion(varne::RenderTextureCopyLocation::Subresource(texture->texture.get()),
                            varne::RenderTextureCopyLocation::PlacedFootprint(
                                uploadBuffer.get(), varne::RenderFormat::R8G8B8A8_UNORM, 2, 2, 1, 2));
    texture->memorySize = bytes.size();
    return texture;
}

TEST_F(TextureCacheGpuTest, StreamedFilesReachTheUploadThreadReadyToSample) {
    TinyImages images;
    // The old cache goes before the new one is built. Assigning directly would construct the
    // second while the first still ran on the same two workers.
    cache.reset();
    cache = std::make_unique<TextureCache>(direct.get(), copy.get(), 2, library.get(), &images, uploadRGBA);
    cache->queueStreamRequests({{3, "a.png", false}, {3, "missing.png", false}});
    // Idle stream threads have handed the file they read to the upload thread; a TMEM upload
    // queued after it is taken in the same batch or a later one, so once it is in, the batch
    // that registered the file has finished, its GPU work too.
    cache->waitForStreamThreads(false);
    cache->queueTextureUpload(1, 0, nullptr, 0, 1, 1, 0, RDP::Tile{}, false);
    cache->waitForUploads();
    Texture* texture = cache->loadedReplacement(3, "a.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(cache->loadedReplacement(3, "missing.png"), nullptr);
    // The count covers requests handled, not files found, so the missing file counts as well.
    EXPECT_EQ(cache->streamLoadCount(), 2u);
    const auto texels = readTexture(texture->texture.get(), varne::RenderFormat::R8G8B8A8_UNORM, 2, 2, 4);
    ASSERT_EQ(texels.size(), 16u);
    for (std::size_t i = 0; i < texels.size(); ++i) EXPECT_EQ(texels[i], 0x10 + i) << i;
}

}  // namespace
}  // namespace QX64::testing
