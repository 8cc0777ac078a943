// The raster shader cache's queue and compile threads, with the shader build replaced by a
// recording stand-in (the real build is covered on the device by the raster GPU tests).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "qx64/gpu/raster_shader_cache.hpp"

using namespace QX64;

namespace {

class RecordingCache : public RasterShaderCache {
public:
    ~RecordingCache() override { stopThreads(); }

    std::vector<std::uint32_t> built() {
        std::lock_guard lock(mutex);
        return builds;
    }
    bool waitForBuilds(std::size_t n) {
        for (int i = 0; i < 2000; i++) {
            if (built().size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

protected:
    std::shared_ptr<RasterShader> buildShader(const ShaderDescription &d) override {
        {
            std::lock_guard lock(mutex);
            builds.push_back(d.combineLow);
        }
        if (d.flags == 0xBAD) throw std::runtime_error("Shader compilation error: test");
        return nullptr;
    }

private:
    std::mutex mutex;
    std::vector<std::uint32_t> builds;
};

ShaderDescription described(std::uint32_t id, std::uint32_t flags = 0) { return {id, 0, 0, 0, flags}; }

}  // namespace

TEST(RasterThreadCounts, FollowHardwareThreads) {
    struct Case {
        std::uint32_t n, compile, ubershader;
    };
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {3, 1, 1}, {4, 2, 2}, {8, 4, 6}, {16, 8, 8}, {64, 32, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        const RasterThreadCounts counts = rasterThreadCounts(c.n);
        EXPECT_EQ(counts.compileThreads, c.compile);
        EXPECT_EQ(counts.ubershaderThreads, c.ubershader);
    }
}

TEST(RasterShaderCache, ACacheEndedRightAfterItsSetUpJoinsItsThreads) {
    // A stop that comes before a compile thread has run must still end it.
    for (int i = 0; i < 200; ++i) {
        QX64::RasterShaderCache cache;
        cache.setup(4, 1);
    }
}

TEST(RasterShaderCache, SameDescriptionIsQueuedOnceUntilCleared) {
    RecordingCache cache;
    cache.setup(3, 1);
    cache.specialisedShadersEnabled = true;
    cache.submit(described(1));
    cache.submit(described(1));
    cache.submit(described(2));
    ASSERT_TRUE(cache.waitForBuilds(2));
    cache.resetOptimizedShaders();
    const std::vector<std::uint32_t> first = cache.built();
    EXPECT_EQ(std::multiset<std::uint32_t>(first.begin(), first.end()),
              (std::multiset<std::uint32_t>{1, 2}));
    cache.clearShaders();
    cache.submit(described(1));
    ASSERT_TRUE(cache.waitForBuilds(3));
    EXPECT_EQ(cache.getGPUShader(described(1)), nullptr);
}

TEST(RasterShaderCache, DisabledSpecialisationSubmitsNothing) {
    RecordingCache cache;
    cache.setup(1, 1);
    cache.specialisedShadersEnabled = false;
    cache.submit(described(7));
    cache.resetOptimizedShaders();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(cache.built().empty());
    EXPECT_EQ(cache.getGPUShader(described(7)), nullptr);
}

TEST(RasterShaderCache, BuildErrorIsReportedOnceAndTheThreadGoesOn) {
    RecordingCache cache;
    cache.setup(1, 1);
    cache.specialisedShadersEnabled = true;
    cache.submit(described(5, 0xBAD));
    cache.submit(described(5, 0xBAD));
    cache.submit(described(6));
    ASSERT_TRUE(cache.waitForBuilds(2));
    cache.resetOptimizedShaders();
    EXPECT_EQ(cache.built(), (std::vector<std::uint32_t>{5, 6}));
    EXPECT_EQ(cache.failedCount(), 1u);
    EXPECT_EQ(cache.shaderCount(), 0u);
}

TEST(RasterShaderCache, ResetWithEmptyQueueReturnsOnceThreadsWait) {
    RecordingCache cache;
    cache.setup(4, 1);
    cache.resetOptimizedShaders();
    cache.resetOptimizedShaders();
    EXPECT_EQ(cache.pendingCount(), 0u);
}
