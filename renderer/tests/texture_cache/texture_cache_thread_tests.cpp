// The texture cache's queues and threads without GPU workers; run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "qx64/textures/texture_cache.hpp"
#include "qx64/textures/utilities.hpp"
#include "tarvo/testing/temp_folder.hpp"

namespace {

using QX64::StreamRequest;
using QX64::Texture;
using QX64::TextureCache;

// Pack files held in memory; records the order in which files are read.
class MemoryPacks : public QX64::TextureStreamSource {
public:
    // A claimed size wins over the real one, which lets a test make the stated size and the later
    // read disagree, or state a huge size without holding that much memory. An unknown path gives
    // 0.
    std::uint64_t fileSize(std::uint32_t, const std::string& path) override {
        std::lock_guard lock(mutex);
        if (const auto claim = claimed.find(path); claim != claimed.end()) return claim->second;
        const auto it = files.find(path);
        return it == files.end() ? 0 : it->second.size();
    }
    bool loadFile(std::uint32_t, const std::string& path, std::vector<std::uint8_t>& bytes) override {
        std::lock_guard lock(mutex);
        const auto it = files.find(path);
        // The caller sizes the buffer from fileSize, so a false claim shows up here as a mismatch
        // and the read fails. Only reads that succeed enter readOrder.
        if (it == files.end() || it->second.size() != bytes.size()) return false;
        bytes = it->second;
        readOrder.push_back(path);
        return true;
    }
    // Returns a copy made under the lock, so the caller can compare it while stream threads may
    // still be adding to the original.
    std::vector<std::string> order() {
        std::lock_guard lock(mutex);
        return readOrder;
    }

    // Stream threads call fileSize and loadFile at the same time as each other and as order(). The
    // tests fill the maps without the lock, which works because they do so before the cache and
    // its threads exist.
    std::mutex mutex;
    std::map<std::string, std::vector<std::uint8_t>> files;
    std::map<std::string, std::uint64_t> claimed;  // sizes said instead of the file's own
    std::vector<std::string> readOrder;
};

// An "image" is its first byte as the texture width; an empty file is no image.
std::unique_ptr<Texture> byteImage(varne::RenderDevice*, varne::RenderCommandList*,
                                   const std::vector<std::uint8_t>& bytes, std::unique_ptr<varne::RenderBuffer>&) {
    // A null result means the bytes are not an image. Tests use a file holding the single byte 0
    // to get a file that reads well but does not load.
    if (bytes.empty() || bytes[0] == 0) return nullptr;
    auto texture = std::make_unique<Texture>();
    // The width tells a test which file it got: {3} becomes a texture 3 wide.
    texture->width = bytes[0];
    texture->height = 1;
    return texture;
}

TEST(TextureCacheThreads, WaitForUploadsReturnsOnceTheTextureCanBeUsed) {
    // With null workers there is no GPU to copy to, so the bytes are checked in the record's
    // bytesTMEM instead.
    TextureCache cache(nullptr, nullptr, 1, nullptr);
    const std::vector<std::uint8_t> tmem(4096, 0x5A);
    for (std::uint64_t hash = 1; hash <= 20; ++hash) {
        cache.queueTextureUpload(hash, 3, tmem.data(), tmem.size(), 8, 4, 0, QX64::RDP::Tile{}, hash % 2 == 0);
        cache.waitForUploads();
        // Starts at a value no upload here reaches, so a lookup that succeeds without writing the
        // slot is caught.
        std::uint32_t slot = 99;
        ASSERT_TRUE(cache.useTexture(hash, 3, slot)) << hash;
        // Nothing is evicted in this test, so slots are handed out in order of arrival from 0:
        // hash 1 gets slot 0 and hash 20 gets slot 19.
        EXPECT_EQ(slot, hash - 1);
        Texture* texture = cache.getTexture(slot);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->bytesTMEM, tmem);
        EXPECT_EQ(texture->width, 8u);
        EXPECT_EQ(texture->creationFrame, 3u);
    }
    // Starts at 7 to show that a failed lookup sets the slot to 0 and does not leave the caller's
    // old value.
    std::uint32_t slot = 7;
    EXPECT_FALSE(cache.useTexture(0xDEAD, 3, slot));
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(cache.getTexture(1000), nullptr);
}

TEST(TextureCacheThreads, UploadsFromSeveralThreadsAllArrive) {
    TextureCache cache(nullptr, nullptr, 2, nullptr);
    std::vector<std::thread> producers;
    for (std::uint64_t t = 0; t < 4; ++t) {
        producers.emplace_back([&cache, t] {
            const std::uint8_t byte = static_cast<std::uint8_t>(t);
            for (std::uint64_t i = 0; i < 50; ++i) {
                // The factor 1000 keeps the producers' hashes apart: thread 0 queues 1 to 50 and
                // thread 3 queues 3001 to 3050, 200 distinct hashes in all.
                cache.queueTextureUpload(t * 1000 + i + 1, 0, &byte, 1, 1, 1, 0, QX64::RDP::Tile{}, false);
            }
        });
    }
    // The producers must finish before the wait, or it could return while some of the uploads have
    // yet to be queued.
    for (std::thread& p : producers) p.join();
    cache.waitForUploads();
    for (std::uint64_t t = 0; t < 4; ++t) {
        for (std::uint64_t i = 0; i < 50; ++i) {
            std::uint32_t slot = 0;
            EXPECT_TRUE(cache.useTexture(t * 1000 + i + 1, 0, slot));
        }
    }
}

TEST(TextureCacheThreads, OversizedOrMissingBytesAreRefused) {
    TextureCache cache(nullptr, nullptr, 1, nullptr);
    // One byte more than the 4096 that TMEM holds. The refusal is thrown from the queueing call
    // itself, so it reaches the caller and not the upload thread.
    const std::vector<std::uint8_t> tooMany(4097);
    EXPECT_THROW(cache.queueTextureUpload(1, 0, tooMany.data(), tooMany.size(), 1, 1, 0, {}, false),
                 std::invalid_argument);
    // A null pointer is refused only when it comes with a byte count.
    EXPECT_THROW(cache.queueTextureUpload(1, 0, nullptr, 4, 1, 1, 0, {}, false), std::invalid_argument);
    // No bytes at all is a valid upload.
    cache.queueTextureUpload(2, 0, nullptr, 0, 1, 1, 0, {}, false);
    cache.waitForUploads();
    std::uint32_t slot = 0;
    EXPECT_TRUE(cache.useTexture(2, 0, slot));
    EXPECT_TRUE(cache.getTexture(slot)->bytesTMEM.empty());
}

TEST(TextureCacheThreads, EvictedTexturesLiveUntilTheLockCounterFallsToZero) {
    TextureCache cache(nullptr, nullptr, 1, nullptr);
    const std::uint8_t byte = 1;
    cache.queueTextureUpload(1, 0, &byte, 1, 1, 1, 0, {}, false);
    cache.queueTextureUpload(2, 0, &byte, 1, 1, 1, 0, {}, false);
    cache.waitForUploads();

    cache.incrementLock();
    cache.incrementLock();
    std::vector<std::uint64_t> evicted;
    // Both textures date from frame 0, and 8 frames without use is enough for eviction. They leave
    // the lookup now, but the two holders keep their records alive.
    ASSERT_TRUE(cache.evictTextures(8, evicted));
    EXPECT_EQ(evicted.size(), 2u);
    cache.decrementLock();  // still held by the second holder
    cache.decrementLock();  // frees them
    // The counter is back at zero, and a release without a matching hold throws instead of going
    // negative.
    EXPECT_THROW(cache.decrementLock(), std::logic_error);

    // Evicted while nobody holds the counter: freed at the next release back to zero.
    cache.queueTextureUpload(3, 10, &byte, 1, 1, 1, 0, {}, false);
    cache.waitForUploads();
    evicted.clear();
    // Created in frame 10 and evicted at 18, the same age of 8 frames as above, but this time with
    // the counter at zero.
    ASSERT_TRUE(cache.evictTextures(18, evicted));
    EXPECT_EQ(evicted, std::vector<std::uint64_t>{3});
    cache.incrementLock();
    cache.decrementLock();
}

TEST(TextureCacheThreads, AWorkloadThreadReadsTexturesWhileFramesEvictAndUpload) {
    TextureCache cache(nullptr, nullptr, 1, nullptr);
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> reads{0};
    std::thread workloadThread([&] {
        while (!done) {
            // The hold must be taken before getTexture. Taken after it, an eviction on the main
            // thread could free the record between the lookup and the read.
            cache.incrementLock();
            for (std::uint32_t slot = 0; slot < 16; ++slot) {
                if (Texture* t = cache.getTexture(slot)) {
                    // Held by the lock counter: the record stays valid even if evicted meanwhile.
                    reads += t->width;
                }
            }
            cache.decrementLock();
        }
    });
    const std::uint8_t byte = 1;
    for (std::uint64_t frame = 0; frame < 200; ++frame) {
        cache.queueTextureUpload(frame + 1, frame, &byte, 1, 1, 1, 0, {}, false);
        std::vector<std::uint64_t> evicted;
        // The result is ignored, since what can be evicted in a given frame depends on how far the
        // upload thread has got.
        cache.evictTextures(frame, evicted);
    }
    cache.waitForUploads();
    // Set only after the last upload has arrived, so the reader runs against the whole sequence.
    done = true;
    workloadThread.join();
    std::vector<std::uint64_t> evicted;
    // Hash 200 was created in frame 199 and is 6 frames old here, so it stays. Hash 1 dates from
    // frame 0 and must be gone.
    cache.evictTextures(205, evicted);  // whatever arrived late leaves now, the newest stays
    std::uint32_t slot = 0;
    EXPECT_TRUE(cache.useTexture(200, 199, slot));
    EXPECT_FALSE(cache.useTexture(1, 199, slot));
}

TEST(TextureCacheThreads, OneStreamThreadServesTheNewestRequestFirst) {
    MemoryPacks packs;
    packs.files["A.png"] = {3};
    packs.files["B.png"] = {4};
    packs.files["C.png"] = {5};
    packs.files["empty.png"] = {};
    packs.files["broken.png"] = {0};
    // The order checked below holds only for a single stream thread; with more, files could be
    // read side by side.
    TextureCache cache(nullptr, nullptr, 1, nullptr, &packs, byteImage);
    cache.waitForStreamThreads(false);

    // All three go in with one call. Queued one by one, the thread could take A.png before the
    // others arrived and the order would vary from run to run.
    cache.queueStreamRequests({{0, "A.png", false}, {0, "B.png", false}, {0, "C.png", false}});
    cache.waitForStreamThreads(false);
    EXPECT_EQ(packs.order(), (std::vector<std::string>{"C.png", "B.png", "A.png"}));
    EXPECT_EQ(cache.streamLoadCount(), 3u);

    // Missing, empty and undecodable files are dropped (each with its line, shown below).
    cache.queueStreamRequests({{0, "missing.png", false}, {0, "empty.png", false}, {0, "broken.png", true}, {0, "", false}});
    cache.waitForStreamThreads(false);
    // Refused files count too: the three that loaded, then missing.png, empty.png and broken.png.
    EXPECT_EQ(cache.streamLoadCount(), 6u);

    // The loaded files reach the upload thread.
    for (int tries = 0; tries < 5000 && cache.loadedReplacement(0, "A.png") == nullptr; ++tries) {
        // Waiting for the stream threads does not cover the upload thread, which registers the
        // files afterwards, so the test polls for up to about five seconds.
        QX64::sleepMilliseconds(1);
    }
    ASSERT_NE(cache.loadedReplacement(0, "A.png"), nullptr);
    EXPECT_EQ(cache.loadedReplacement(0, "A.png")->width, 3u);
    EXPECT_EQ(cache.loadedReplacement(0, "broken.png"), nullptr);
    // A replacement is found by pack index and path together; the same path under another pack
    // gives nothing.
    EXPECT_EQ(cache.loadedReplacement(1, "A.png"), nullptr);
}

// Each streamed file that is refused has one line naming its pack, the file and why, and the
// files that load say nothing.
TEST(TextureCacheThreads, AStreamedFileRefusedIsNamedWithItsPackAndWhy) {
    // The packs' names come from the packs loaded: an empty database in a folder.
    const tarvo::testing::TempFolder dir{"qx64-streamed-refusals"};
    // No texture entries are needed: the pack is loaded only so that index 0 has a name to print,
    // while the file bytes come from MemoryPacks.
    std::ofstream(dir / "qx64.json") << "{\"textures\": []}";
    struct Case {
        const char* file;
        const char* said;  // after "QX64: texture pack Streamed Pack: <file>"; empty when it loads
    };
    const Case cases[] = {
        {"good.png", ""},
        {"missing.png", " not read: absent or empty\n"},
        {"empty.png", " not read: absent or empty\n"},
        {"huge.png", " not read: too large: 402653185 bytes, at most 402653184 allowed\n"},
        {"short.png", " not read: could not be read\n"},
        {"broken.png", " not loaded: not an image the image loader takes\n"},
    };
    MemoryPacks packs;
    packs.files["good.png"] = {3};
    packs.files["empty.png"] = {};
    packs.files["huge.png"] = {3};
    // 384 * 1048576 is 402653184, the largest size allowed, so this claims exactly one byte too
    // many. The file itself holds a single byte.
    packs.claimed["huge.png"] = (384ull << 20) + 1;
    packs.files["short.png"] = {3};
    packs.claimed["short.png"] = 2;  // the read gets fewer bytes than the size said
    packs.files["broken.png"] = {0};
    {
        TextureCache cache(nullptr, nullptr, 1, nullptr, &packs, byteImage);
        ASSERT_TRUE(cache.loadReplacementDirectory({dir.path(), "", "Streamed Pack"}));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.file);
            ::testing::internal::CaptureStderr();
            // One request at a time, so that the captured text belongs to this file alone.
            cache.queueStreamRequests({{0, c.file, false}});
            // The message is written on a stream thread; reading the captured text before that
            // thread is idle could miss it.
            cache.waitForStreamThreads(false);
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(said, *c.said ? "QX64: texture pack Streamed Pack: " + std::string(c.file) + c.said : "");
        }
    }
}

// A pack's file names are the pack maker's: a refused file's name is quoted short, with every
// control byte escaped, so that no name writes to the terminal or forges a line of its own.
TEST(TextureCacheThreads, ARefusedFileIsNamedShortAndEscaped) {
    const tarvo::testing::TempFolder dir{"qx64-hostile-names"};
    std::ofstream(dir / "qx64.json") << "{\"textures\": []}";
    // 21 bytes, short enough to be quoted whole; only its two control bytes change, to \x1B and
    // \x0A.
    const std::string forged = "\x1b[2J\nQX64: forged.png";
    // 4996 letters and the extension make 5000 bytes. A long name is cut to its first 32 bytes,
    // three dots and its last 16, here twelve letters and ".png".
    const std::string longName = std::string(4996, 'a') + ".png";
    // Shows that the cut counts raw bytes, before escaping. The head is the 10-byte sequence and
    // 22 letters, 32 in all; the tail is 3 letters, 2 line-end bytes and 11 more characters, 16 in
    // all. The escaped result is longer than that.
    const std::string longForged = "\x1b]0;title\x07" + std::string(4990, 'b') + "\r\nQX64: x.png";
    struct Case {
        const char* what;
        std::string file;
        bool present;       // held by the pack, as an image that does not load
        std::string named;  // the name as the line gives it
    };
    const Case cases[] = {
        {"an escape sequence and a line feed, missing", forged + "x", false, "\\x1B[2J\\x0AQX64: forged.pngx"},
        {"an escape sequence and a line feed, not loaded", forged, true, "\\x1B[2J\\x0AQX64: forged.png"},
        {"a name of 5000 bytes, missing", "c" + longName, false,
         "c" + std::string(31, 'a') + "..." + std::string(12, 'a') + ".png"},
        {"a name of 5000 bytes, not loaded", longName, true,
         std::string(32, 'a') + "..." + std::string(12, 'a') + ".png"},
        {"a long name with control bytes at both ends", longForged, false,
         "\\x1B]0;title\\x07" + std::string(22, 'b') + "...bbb\\x0D\\x0AQX64: x.png"},
    };
    MemoryPacks packs;
    for (const Case& c : cases)
        if (c.present) packs.files[c.file] = {0};
    {
        TextureCache cache(nullptr, nullptr, 1, nullptr, &packs, byteImage);
        ASSERT_TRUE(cache.loadReplacementDirectory({dir.path(), "", "Streamed Pack"}));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ::testing::internal::CaptureStderr();
            cache.queueStreamRequests({{0, c.file, false}});
            cache.waitForStreamThreads(false);
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(said, "QX64: texture pack Streamed Pack: " + c.named +
                                (c.present ? " not loaded: not an image the image loader takes\n"
                                           : " not read: absent or empty\n"));
            // The test for b >= 0 keeps bytes of 0x80 and above out of the count where char is
            // signed. Exactly one control byte also means exactly one line.
            EXPECT_EQ(std::count_if(said.begin(), said.end(), [](char b) { return b >= 0 && b < 0x20; }), 1)
                << "no control byte but the line's end";
        }
    }
}

TEST(TextureCacheThreads, ShutdownWithQueuedWorkJoinsEveryThread) {
    MemoryPacks packs;
    for (int i = 0; i < 64; ++i) packs.files["f" + std::to_string(i)] = {1};
    const std::uint8_t byte = 1;
    auto cache = std::make_unique<TextureCache>(nullptr, nullptr, 3, nullptr, &packs, byteImage);
    std::vector<StreamRequest> requests;
    for (int i = 0; i < 64; ++i) requests.push_back({0, "f" + std::to_string(i), false});
    cache->queueStreamRequests(requests);
    for (std::uint64_t hash = 1; hash < 32; ++hash) cache->queueTextureUpload(hash, 0, &byte, 1, 1, 1, 0, {}, false);
    // Destroys the cache without waiting for any of the 64 stream requests or 31 uploads. There is
    // no expectation to check: the test passes if the threads end and the call returns. The packs
    // outlive the cache, since its threads may still be reading them.
    cache.reset();
}

}  // namespace
