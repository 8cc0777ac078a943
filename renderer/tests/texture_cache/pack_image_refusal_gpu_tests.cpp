// Pack images that cannot become textures, on lavapipe with the validation layer: an upload
// buffer that cannot be had refuses the image (nothing is recorded from it), and a file the
// cache cannot load is named on standard error while the game's own texture stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gpu_test_support.hpp"
#include "pack_image_files.hpp"
#include "qx64/textures/replacement_database.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace QX64::testing {
namespace {

namespace fs = std::filesystem;

// An uncompressed RGBA8 DDS file of w x h with one level; `texels` bytes of 0x33 follow the header.
std::vector<std::uint8_t> dds(std::uint32_t w, std::uint32_t h, std::size_t texels) {
    std::vector<std::uint8_t> b = ddsHeader(w, h, 1, nullptr);
    b.resize(b.size() + texels, 0x33);
    return b;
}

// A buffer whose memory cannot be mapped (as a Vulkan buffer whose allocation failed).
class UnmappableBuffer final : public varne::RenderBuffer {
public:
    void* map(std::uint32_t, const varne::RenderRange*) override { return nullptr; }
    void unmap(std::uint32_t, const varne::RenderRange*) override {}
    std::unique_ptr<varne::RenderBufferFormattedView> createBufferFormattedView(varne::RenderFormat) override {
        return nullptr;
    }
    void setName(const std::string&) override {}
    std::uint64_t getDeviceAddress() const override { return 0; }
    bool reservedFlag() const override { return false; }
};

// An upload pool out of memory: it hands out no buffer, or one that cannot be mapped.
class ExhaustedPool final : public varne::RenderPool {
public:
    explicit ExhaustedPool(bool handsOutBuffers) : handsOutBuffers(handsOutBuffers) {}
    std::unique_ptr<varne::RenderBuffer> createBuffer(const varne::RenderBufferDesc&) override {
        ++buffersAsked;
        if (handsOutBuffers) return std::make_unique<UnmappableBuffer>();
        return nullptr;
    }
    std::unique_ptr<varne::RenderTexture> createTexture(const varne::RenderTextureDesc&) override { return nullptr; }
    bool handsOutBuffers;
    int buffersAsked = 0;
};

using PackImageRefusalGpuTest = GpuTest;

TEST_F(PackImageRefusalGpuTest, AnImageWhoseUploadBufferCannotBeHadIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    const Case files[] = {{"PNG 16 x 2", png(16, 2)}, {"PNG 65 x 3", png(65, 3)}, {"DDS 5 x 3", dds(5, 3, 5 * 3 * 4)}};
    for (const Case& file : files) {
        for (const bool handsOutBuffers : {false, true}) {
            SCOPED_TRACE(std::string(file.name) + (handsOutBuffers ? ", buffer not mappable" : ", no buffer"));
            ExhaustedPool pool(handsOutBuffers);
            std::mutex poolMutex;
            std::unique_ptr<varne::RenderBuffer> upload;
            std::string reason;
            worker->commandList->begin();
            auto texture = TextureCache::loadTextureFromBytes(device.get(), worker->commandList.get(), file.file,
                                                              upload, &pool, &poolMutex, &reason);
            worker->commandList->end();
            // Whatever was recorded runs (the validation layer sees any copy from a missing buffer).
            worker->execute();
            worker->wait();
            EXPECT_EQ(pool.buffersAsked, 1);
            EXPECT_TRUE(texture == nullptr) << "a texture without its pixels";
            EXPECT_EQ(upload, nullptr);
            EXPECT_EQ(reason, "its upload buffer cannot be made or mapped");
        }
    }
}

// The same files through an upload pool that has memory arrive whole.
TEST_F(PackImageRefusalGpuTest, TheSameImagesLoadThroughAPoolWithMemory) {
    varne::RenderPoolDesc desc;
    desc.heapType = varne::RenderHeapType::UPLOAD;
    desc.useLinearAlgorithm = true;
    desc.allowOnlyBuffers = true;
    auto pool = device->createPool(desc);
    ASSERT_NE(pool, nullptr);
    std::mutex poolMutex;
    struct Case {
        std::vector<std::uint8_t> file;
        std::uint32_t width, height;
        std::vector<std::uint8_t> texels;
    };
    const Case cases[] = {{png(65, 3), 65, 3, gradient(65, 3)},
                          {dds(5, 3, 5 * 3 * 4), 5, 3, std::vector<std::uint8_t>(5 * 3 * 4, 0x33)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::unique_ptr<varne::RenderBuffer> upload;
        std::string reason;
        worker->commandList->begin();
        auto texture = TextureCache::loadTextureFromBytes(device.get(), worker->commandList.get(), c.file, upload,
                                                          pool.get(), &poolMutex, &reason);
        worker->commandList->end();
        worker->execute();
        worker->wait();
        ASSERT_NE(texture, nullptr) << reason;
        EXPECT_EQ(readTexture(texture->texture.get(), varne::RenderFormat::R8G8B8A8_UNORM, c.width, c.height, 4),
                  c.texels);
    }
}

// A Stall image that cannot become a texture: the message names the pack and the file and says
// why, and the slot keeps showing the game's own texture.
TEST_F(PackImageRefusalGpuTest, APackImageThatCannotBeLoadedIsNamedAndTheGameTextureStays) {
    const std::vector<std::uint8_t> whole = png(16, 2);
    ASSERT_GT(whole.size(), 20u);
    const std::vector<std::uint8_t> cutShort(whole.begin(), whole.end() - 20);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::string line;  // the start of the message
    };
    const Case cases[] = {
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'},
         "QX64: texture pack refusing pack: img.png not loaded: neither a PNG nor a DDS file\n"},
        {"PNG cut short", cutShort, "QX64: texture pack refusing pack: img.png not loaded: not a PNG image this renderer reads: "},
        {"DDS without its texels", dds(5, 3, 7),
         "QX64: texture pack refusing pack: img.png not loaded: the DDS file does not hold the image its header declares\n"},
    };
    ShaderLibrary library{false, false};
    library.setupCommonShaders(renderInterface.get(), device.get());
    RenderWorker direct(device.get(), "Texture Direct", varne::RenderCommandListType::DIRECT);
    RenderWorker copy(device.get(), "Texture Copy", varne::RenderCommandListType::COPY);
    std::uint64_t hash = 0x5A11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++hash;
        const tarvo::testing::TempFolder dir{"qx64-refused-image"};
        std::ofstream(dir / "img.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
        std::ofstream(dir / "qx64.json") << "{\"textures\": [{\"path\": \"img\", \"operation\": \"stall\", "
                                            "\"hashes\": {\"qx64\": \""
                                         << ReplacementDatabase::hashToString(hash) << "\"}}]}";
        {
            TextureCache cache(&direct, &copy, 1, &library);
            ASSERT_TRUE(cache.loadReplacementDirectory({dir.path(), "", "refusing pack"}));
            std::vector<std::uint8_t> tmem(64, 1);
            ::testing::internal::CaptureStderr();
            cache.queueTextureUpload(hash, 1, tmem.data(), tmem.size(), 4, 4, 0, RDP::Tile{}, true);
            cache.waitForUploads();  // the Stall image is loaded within this upload's batch
            const std::string errors = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(errors.rfind(c.line, 0), 0u) << errors;
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
            TextureLookup lookup;
            ASSERT_TRUE(cache.useTexture(hash, 2, lookup));
            EXPECT_FALSE(lookup.replaced);
            const Texture* own = cache.getTexture(lookup.slot);
            ASSERT_NE(own, nullptr);
            EXPECT_NE(own->texture, nullptr) << "the game's texture, decoded from its TMEM bytes";
            EXPECT_EQ(cache.loadedReplacement(0, "img.png"), nullptr);
            cache.clearReplacements();
        }
    }
}

}  // namespace
}  // namespace QX64::testing
