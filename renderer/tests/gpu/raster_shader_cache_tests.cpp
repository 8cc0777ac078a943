// The raster shader cache's queue and compile threads, with the shader build replaced by a
// recording stand-in (the real build is covered on the device by the raster GPU tests).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <set>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "qx64/app/ui_hooks.hpp"
#include "qx64/gpu/raster_shader_cache.hpp"
#include "qx64/gpu/raster_shader_progress.hpp"
#include "tarvo/platform/thread_priority.hpp"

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

namespace {

// A build that stays inside the device until the test opens the gate, as a pipeline creation
// does for a long time on a busy machine.
class GatedCache : public RasterShaderCache {
public:
    ~GatedCache() override {
        open();
        stopThreads();
    }
    void open() {
        {
            std::lock_guard lock(mutex);
            gateOpen = true;
        }
        changed.notify_all();
    }
    void waitForBuildsStarted(std::uint32_t n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started >= n; });
    }
    void waitForBuildsFinished(std::uint32_t n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return finished >= n; });
    }
    tarvo::platform::ThreadPriority buildPriority() {
        std::lock_guard lock(mutex);
        return priority;
    }

protected:
    std::shared_ptr<RasterShader> buildShader(const ShaderDescription &) override {
        std::unique_lock lock(mutex);
        priority = tarvo::platform::current_thread_priority();
        ++started;
        changed.notify_all();
        changed.wait(lock, [&] { return gateOpen; });
        ++finished;
        changed.notify_all();
        return nullptr;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool gateOpen = false;
    std::uint32_t started = 0, finished = 0;
    tarvo::platform::ThreadPriority priority = tarvo::platform::ThreadPriority::Highest;
};

}  // namespace

TEST(RasterShaderCache, ABuildHeldOpenHoldsNoCallOfTheFramePath) {
    // The build runs at the priority of the thread that made the cache: a build held inside the
    // device's locks at a lower priority would keep the workload thread waiting behind it.
    const tarvo::platform::ThreadPriority framePathPriority = tarvo::platform::current_thread_priority();
    GatedCache cache;
    cache.setup(1, 1);
    cache.specialisedShadersEnabled = true;
    cache.submit(described(1));
    cache.waitForBuildsStarted(1);
    EXPECT_EQ(cache.buildPriority(), framePathPriority);

    // While it is held, the interpreter's and the workload thread's calls all return.
    cache.submit(described(2));
    cache.submit(described(1));
    EXPECT_EQ(cache.getGPUShader(described(1)), nullptr);
    EXPECT_EQ(cache.getGPUShader(described(2)), nullptr);
    EXPECT_EQ(cache.shaderCount(), 0u);
    EXPECT_EQ(cache.pendingCount(), 1u);
    EXPECT_EQ(cache.shadersLeft(), 2u);

    cache.open();
    cache.waitForBuildsFinished(2);
    cache.resetOptimizedShaders();
    EXPECT_EQ(cache.shadersLeft(), 0u);
}

TEST(RasterShaderCache, ResetWithEmptyQueueReturnsOnceThreadsWait) {
    RecordingCache cache;
    cache.setup(4, 1);
    cache.resetOptimizedShaders();
    cache.resetOptimizedShaders();
    EXPECT_EQ(cache.pendingCount(), 0u);
}

namespace {

// What the UI's progress hook was told, in order.
std::mutex g_progressMutex;
std::vector<std::pair<std::uint32_t, std::uint32_t>> g_progress;
void recordProgress(std::uint32_t left, std::uint32_t built) {
    std::lock_guard lock(g_progressMutex);
    g_progress.emplace_back(left, built);
}

std::string readAll(std::FILE *file) {
    std::string text;
    std::rewind(file);
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), file)) text += buffer;
    return text;
}

}  // namespace

TEST(RasterShaderProgress, LogsStartEveryBatchOfBuildsAndTheEnd) {
    std::FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    RasterShaderProgress progress;
    progress.log = log;
    std::uint64_t sequence = 0;
    progress.update(++sequence, 40, 0, 0);
    for (std::uint32_t done = 1; done <= 40; done++) progress.update(++sequence, 40 - done, done, done == 7 ? 1 : 0);
    // A report older than the last one taken is dropped: the queue stays empty.
    progress.update(sequence - 1, 5, 3, 0);
    EXPECT_EQ(readAll(log),
              "[QX64] Building raster shaders: 40 left\n"
              "[QX64] Building raster shaders: 8 left\n"
              "[QX64] Raster shaders built: 40, 0 of them failed\n");
    std::fclose(log);
}

TEST(RasterShaderCache, BuildsReportTheCountLeftToTheUIHook) {
    {
        std::lock_guard lock(g_progressMutex);
        g_progress.clear();
    }
    setUIShaderProgressHook(&recordProgress);
    std::FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    {
        RecordingCache cache;
        cache.buildProgress().log = log;
        cache.setup(2, 1);
        cache.specialisedShadersEnabled = true;
        for (std::uint32_t id = 1; id <= 5; id++) cache.submit(described(id, id == 3 ? 0xBAD : 0));
        ASSERT_TRUE(cache.waitForBuilds(5));
        cache.resetOptimizedShaders();
        for (int i = 0; i < 60000 && cache.shadersLeft() != 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(cache.shadersLeft(), 0u);
    }
    setUIShaderProgressHook(nullptr);
    std::lock_guard lock(g_progressMutex);
    ASSERT_FALSE(g_progress.empty());
    EXPECT_EQ(g_progress.back(), (std::pair<std::uint32_t, std::uint32_t>{0u, 5u}));
    std::uint32_t most = 0;
    for (const auto &entry : g_progress) most = std::max(most, entry.first);
    EXPECT_GE(most, 1u);
    EXPECT_LE(most, 5u);
    const std::string text = readAll(log);
    EXPECT_EQ(text.rfind("[QX64] Building raster shaders: ", 0), 0u) << text;
    // The builds may drain the queue between two submissions, making several batches: their
    // totals add up to every build.
    std::uint32_t built = 0, failed = 0;
    for (std::size_t at = text.find("built: "); at != std::string::npos; at = text.find("built: ", at + 1)) {
        unsigned n = 0, f = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "built: %u, %u of them failed", &n, &f), 2) << text;
        built += n;
        failed += f;
    }
    EXPECT_EQ(built, 5u) << text;
    EXPECT_EQ(failed, 1u) << text;
    std::fclose(log);
}
