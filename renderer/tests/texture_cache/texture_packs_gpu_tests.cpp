// Texture-pack images on lavapipe with the validation layer: PNG and DDS files and low-mip
// caches copied into textures at the copy alignments, and a pack shown through the cache.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "gpu_test_support.hpp"
#include "pack_image_files.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/textures/low_mip_cache.hpp"
#include "qx64/textures/replacement_database.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "qx64/textures/utilities.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace QX64::testing {
namespace {

namespace fs = std::filesystem;

// One RGBA8 entry of 8 x 4 with two levels: the gradient, then 32 bytes of 0x44.
std::vector<std::uint8_t> lowMipFile(const std::string& path) {
    std::vector<std::uint8_t> file;
    // Writes the low byte first, whatever the byte order of the machine.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    for (const char c : std::string("LOMC")) file.push_back(static_cast<std::uint8_t>(c));
    // Among these are the size 8 x 4, the level count 2 and the path's length, which must match
    // the path bytes that follow. The last four come from the levels: 8 x 4 texels take 128 bytes
    // at 32 a row, and 4 x 2 texels take 32 bytes at 16 a row.
    for (std::uint32_t v : {3u, 8u, 4u, 28u, 2u, std::uint32_t(path.size()), 128u, 32u, 32u, 16u}) u32(v);
    file.insert(file.end(), path.begin(), path.end());
    const auto level0 = gradient(8, 4);
    // Header and path take 4 + 40 + 7 = 51 bytes for "img.png". Each level starts at a multiple of
    // 512, so that it can be copied straight from its offset in the file.
    file.resize(512, 0);
    file.insert(file.end(), level0.begin(), level0.end());
    // The first level ends at 512 + 128 = 640, so the second starts at 1024.
    file.resize(1024, 0);
    file.resize(1024 + 32, 0x44);
    return file;
}

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps bytes that look like line ends unchanged. The temporary stream closes at
    // the end of the statement, so the file is complete when a loader opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class TexturePackGpuTest : public GpuTest {
protected:
    // A fresh pack folder named `name` in the test's folder holding img.png (16 x 2, the
    // gradient) and the database `json`.
    fs::path writePack(const std::string& name, const std::string& json) {
        const fs::path dir = folder_ / name;
        fs::create_directories(dir);
        writeFile(dir / "img.png", png(16, 2));
        std::ofstream(dir / "qx64.json") << json;
        return dir;
    }
    // What a texture cache on the GPU needs: the common shaders and its two workers.
    struct CacheWorkers {
        explicit CacheWorkers(TexturePackGpuTest& test)
            : direct(test.device.get(), "Texture Direct", varne::RenderCommandListType::DIRECT),
              copy(test.device.get(), "Texture Copy", varne::RenderCommandListType::COPY) {
            library.setupCommonShaders(test.renderInterface.get(), test.device.get());
        }
        // Members are built in the order declared, so the library is there first and is destroyed
        // last. Tests create this struct outside the block that holds the cache, so that the cache
        // is gone before its workers.
        ShaderLibrary library{false, false};
        RenderWorker direct, copy;
    };
    std::unique_ptr<Texture> load(const std::vector<std::uint8_t>& file) {
        // The recorded copy reads from this buffer, so it has to live until wait() returns. That
        // is why the load is run to its end here and not left pending.
        std::unique_ptr<varne::RenderBuffer> upload;
        worker->commandList->begin();
        auto texture = TextureCache::loadTextureFromBytes(device.get(), worker->commandList.get(), file, upload);
        worker->commandList->end();
        worker->execute();
        worker->wait();
        return texture;
    }
    tarvo::testing::TempFolder folder_{"qx64-pack-gpu"};
};

TEST_F(TexturePackGpuTest, PNGRowsOfAnyWidthArriveWhole) {
    // A row of 64 texels is 256 bytes, exactly one step of the usual row alignment. A row of 65 is
    // 260 bytes and needs padding, so a loader that copied rows tightly packed would shift each
    // row after the first.
    for (std::uint32_t width : {64u, 65u}) {
        SCOPED_TRACE(width);
        auto texture = load(png(width, 3));
        ASSERT_TRUE(texture);
        EXPECT_EQ(readTexture(texture->texture.get(), varne::RenderFormat::R8G8B8A8_UNORM, width, 3, 4),
                  gradient(width, 3));
    }
}

TEST_F(TexturePackGpuTest, DDSMipChains) {
    // RGBA8 5 x 3 with its whole chain (5 x 3, 2 x 1, 1 x 1), and BC1 10 x 10 with three levels.
    auto rgba = ddsHeader(5, 3, 3, nullptr);
    const auto level0 = gradient(5, 3);
    rgba.insert(rgba.end(), level0.begin(), level0.end());
    // The smaller levels: 2 x 1 texels take 8 bytes and 1 x 1 takes 4.
    rgba.resize(rgba.size() + 8 + 4, 0x33);
    auto texture = load(rgba);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->mipmaps, 3u);
    EXPECT_EQ(readTexture(texture->texture.get(), varne::RenderFormat::R8G8B8A8_UNORM, 5, 3, 4), level0);

    auto bc1 = ddsHeader(10, 10, 3, "DXT1");
    // BC1 stores each 4 x 4 block in 8 bytes, with partial blocks rounded up: 10 x 10 takes 3 x 3
    // blocks or 72 bytes, 5 x 5 takes 2 x 2 or 32, and 2 x 2 takes one or 8.
    bc1.resize(bc1.size() + 72 + 32 + 8, 0x55);
    texture = load(bc1);
    ASSERT_TRUE(texture);
    // The width is rounded up to whole blocks, from 10 to 12.
    EXPECT_EQ(texture->width, 12u);
    EXPECT_EQ(texture->format, 55u);
}

TEST_F(TexturePackGpuTest, LowMipCacheLevelsAreCopiedFromTheirFileOffsets) {
    const std::string path = "img.png";
    const auto file = lowMipFile(path);
    const auto level0 = gradient(8, 4);

    LowMipTextures textures;
    std::uint64_t total = 0;
    std::unique_ptr<varne::RenderBuffer> upload;
    worker->commandList->begin();
    ASSERT_TRUE(loadLowMipCache(device.get(), worker->commandList.get(), file, upload, textures, total));
    worker->commandList->end();
    worker->execute();
    worker->wait();
    // Only the texel data counts, 128 + 32 bytes, without header or padding.
    EXPECT_EQ(total, 160u);
    const Texture& texture = *textures.at(path).texture;
    EXPECT_EQ(texture.mipmaps, 2u);
    EXPECT_EQ(readTexture(texture.texture.get(), varne::RenderFormat::R8G8B8A8_UNORM, 8, 4, 4), level0);
}

TEST_F(TexturePackGpuTest, APackIsShownThroughTheCache) {
    const std::uint64_t hash = 0xABCDEF;
    const fs::path dir = writePack("qx64-pack-gpu", "{\"textures\": [{\"path\": \"img\", \"hashes\": {\"qx64\": \"" +
                                                        ReplacementDatabase::hashToString(hash) + "\"}}]}");
    // Must be written before the pack is loaded, since the placeholder is expected as soon as
    // loading returns.
    writeFile(dir / LowMipCacheFileName, lowMipFile("img.png"));
    CacheWorkers workers(*this);
    {
        TextureCache cache(&workers.direct, &workers.copy, 1, &workers.library);
        std::vector<std::uint8_t> tmem(64, 1);
        // The texture is in the cache before the pack, so loading the pack has to attach the
        // replacement to an entry that already exists.
        cache.queueTextureUpload(hash, 1, tmem.data(), tmem.size(), 4, 4, 0, RDP::Tile{}, true);
        cache.waitForUploads();
        ASSERT_TRUE(cache.loadReplacementDirectory({dir, "", "gpu pack"}));
        std::uint64_t used, cached, limit;
        cache.getReplacementPoolStats(used, cached, limit);
        EXPECT_GE(cached, 160u) << "the low-mip placeholder is charged at load";
        // The placeholder (8 wide) shows until the full image (16 wide) has streamed in.
        TextureLookup lookup;
        // Polls for up to about five seconds. Being replaced is not enough to stop, because the
        // placeholder already counts as a replacement; the width of 16 marks the full image.
        for (int tries = 0; tries < 5000 && !(lookup.replaced && lookup.dimensions[0] == 16.0f); ++tries) {
            cache.useTexture(hash, 2, lookup);
            sleepMilliseconds(1);
        }
        ASSERT_TRUE(lookup.replaced);
        EXPECT_FLOAT_EQ(lookup.dimensions[0], 16.0f);
        // The replacement is 16 wide and the original 4, so the scale is 16 / 4 = 4.
        EXPECT_FLOAT_EQ(lookup.scale[0], 4.0f);
        cache.clearReplacements();
    }
}

// A Stall image is loaded by the upload thread on its copy list in the batch of the texture it
// replaces: it is shown, whole, as soon as that upload is done.
TEST_F(TexturePackGpuTest, AStallImageArrivesWithTheTextureItReplaces) {
    const std::uint64_t hash = 0x5A11;
    const fs::path dir = writePack("qx64-pack-gpu-stall", "{\"textures\": [{\"path\": \"img\", \"operation\": \"stall\", "
                                                              "\"hashes\": {\"qx64\": \"" +
                                                              ReplacementDatabase::hashToString(hash) + "\"}}]}");
    CacheWorkers workers(*this);
    {
        TextureCache cache(&workers.direct, &workers.copy, 1, &workers.library);
        // Here the pack comes before the upload, the reverse of the test above, so the upload
        // thread already knows the replacement when it takes the texture.
        ASSERT_TRUE(cache.loadReplacementDirectory({dir, "", "stall pack"}));
        std::vector<std::uint8_t> tmem(64, 1);
        cache.queueTextureUpload(hash, 1, tmem.data(), tmem.size(), 4, 4, 0, RDP::Tile{}, true);
        cache.waitForUploads();
        TextureLookup lookup;
        // A single lookup with no polling: the image must be there once waitForUploads has
        // returned.
        ASSERT_TRUE(cache.useTexture(hash, 2, lookup));
        ASSERT_TRUE(lookup.replaced);
        EXPECT_FLOAT_EQ(lookup.dimensions[0], 16.0f);
        EXPECT_FLOAT_EQ(lookup.scale[0], 4.0f);
        // No stream request was handled, so the image can only have come by way of the upload
        // thread.
        EXPECT_EQ(cache.streamLoadCount(), 0u);
        Texture* replacement = cache.loadedReplacement(0, "img.png");
        ASSERT_NE(replacement, nullptr);
        ASSERT_NE(replacement->texture, nullptr);
        // Reading back all 16 x 2 texels shows that the copy had finished, and not only that the
        // entry was registered.
        EXPECT_EQ(readTexture(replacement->texture.get(), varne::RenderFormat::R8G8B8A8_UNORM, 16, 2, 4), gradient(16, 2));
        cache.clearReplacements();
    }
}

}  // namespace
}  // namespace QX64::testing
