// The raster shader cache's queue and compile threads, with the shader build replaced by a
// recording stand-in (the real build is covered on the device by the raster GPU tests).
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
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

using namespace QX64;

namespace {

class RecordingCache : public RasterShaderCache {
public:
    ~RecordingCache() override { stopThreads(); }

    std::vector<std::uint32_t> built() {
        std::lock_guard lock(mutex);
        return builds;
    }
    void waitForBuilds(std::size_t n) {
        std::unique_lock lock(mutex);
        buildStarted.wait(lock, [&] { return builds.size() >= n; });
    }

protected:
    std::shared_ptr<RasterShader> buildShader(const ShaderDescription &d) override {
        {
            std::lock_guard lock(mutex);
            builds.push_back(d.combineLow);
        }
        buildStarted.notify_all();
        if (d.flags == 0xBAD) throw std::runtime_error("Shader compilation error: test");
        return nullptr;
    }

private:
    std::mutex mutex;
    std::condition_variable buildStarted;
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
    cache.waitForBuilds(2);
    cache.resetOptimizedShaders();
    const std::vector<std::uint32_t> first = cache.built();
    EXPECT_EQ(std::multiset<std::uint32_t>(first.begin(), first.end()),
              (std::multiset<std::uint32_t>{1, 2}));
    cache.clearShaders();
    cache.submit(described(1));
    cache.waitForBuilds(3);
    EXPECT_EQ(cache.getGPUShader(described(1)), nullptr);
}

TEST(RasterShaderCache, BuildErrorIsReportedOnceAndTheThreadGoesOn) {
    RecordingCache cache;
    cache.setup(1, 1);
    cache.specialisedShadersEnabled = true;
    cache.submit(described(5, 0xBAD));
    cache.submit(described(5, 0xBAD));
    cache.submit(described(6));
    cache.waitForBuilds(2);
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
    std::uint32_t buildsStarted() {
        std::lock_guard lock(mutex);
        return started;
    }

protected:
    std::shared_ptr<RasterShader> buildShader(const ShaderDescription &) override {
        std::unique_lock lock(mutex);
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
};

}  // namespace

TEST(RasterShaderCache, DisabledSpecialisationSubmitsNothing) {
    // Builds are held open: a description that had been queued would stay counted as left.
    GatedCache cache;
    cache.setup(1, 1);
    cache.specialisedShadersEnabled = false;
    cache.submit(described(7));
    EXPECT_EQ(cache.pendingCount(), 0u);
    ASSERT_EQ(cache.shadersLeft(), 0u);
    cache.resetOptimizedShaders();
    EXPECT_EQ(cache.buildsStarted(), 0u);
    EXPECT_EQ(cache.getGPUShader(described(7)), nullptr);
}

TEST(RasterShaderCache, ABuildHeldOpenHoldsNoCallOfTheFramePath) {
    // The cache holds none of its locks across a build: while one is held open, the
    // interpreter's and the workload thread's calls all return.
    GatedCache cache;
    cache.setup(1, 1);
    cache.specialisedShadersEnabled = true;
    cache.submit(described(1));
    cache.waitForBuildsStarted(1);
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

namespace {

// The first processor the test may run on; the build and the machine's other work share it.
int firstUsableProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) return cpu;
    return -1;
}

bool runOnlyOn(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// One unit of processor work, the same for the build and for the other work beside it.
std::uint64_t workUnit(std::uint64_t x) {
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    return x;
}

// Work at the priority of the thread that starts it (the frame path's), on one processor,
// counting the units it has done: the rest of a busy machine.
class OtherWork {
public:
    explicit OtherWork(int cpu) {
        thread = std::thread([this, cpu] {
            pinned = runOnlyOn(cpu);
            std::uint64_t x = 88172645463325252ull;
            {
                std::lock_guard lock(mutex);
                running = true;
            }
            started.notify_all();
            while (!stopping.load(std::memory_order_relaxed)) {
                x = workUnit(x);
                units.fetch_add(1, std::memory_order_relaxed);
            }
            sink = x;
        });
        std::unique_lock lock(mutex);
        started.wait(lock, [&] { return running; });
    }
    ~OtherWork() {
        stopping = true;
        thread.join();
    }
    std::atomic<std::uint64_t> units{0};
    std::atomic<bool> pinned{false};

private:
    std::mutex mutex;
    std::condition_variable started;
    bool running = false;
    std::atomic<bool> stopping{false};
    std::uint64_t sink = 0;
    std::thread thread;
};

// A build that does all its work inside a lock of the device, as a pipeline creation does inside
// the driver and its layers, on the processor of the other work.
class DeviceLockCache : public RasterShaderCache {
public:
    static constexpr std::uint64_t BuildUnits = 2000;

    DeviceLockCache(int cpu, OtherWork &other) : cpu(cpu), other(other) {}
    ~DeviceLockCache() override { stopThreads(); }
    // The lock that the workload thread's queue submissions and fence waits also take.
    std::mutex deviceLock;
    // The other work's count when the build took the device lock.
    std::uint64_t waitForBuildInsideTheDevice() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return inside; });
        return otherUnitsAtStart;
    }
    bool buildPinned() {
        std::lock_guard lock(mutex);
        return pinned;
    }

protected:
    std::shared_ptr<RasterShader> buildShader(const ShaderDescription &) override {
        const bool onCpu = runOnlyOn(cpu);
        std::lock_guard device(deviceLock);
        {
            std::lock_guard lock(mutex);
            pinned = onCpu;
            inside = true;
            otherUnitsAtStart = other.units.load();
        }
        changed.notify_all();
        std::uint64_t x = 1;
        for (std::uint64_t i = 0; i < BuildUnits; ++i) x = workUnit(x);
        sink = x;
        return nullptr;
    }

private:
    const int cpu;
    OtherWork &other;
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, pinned = false;
    std::uint64_t otherUnitsAtStart = 0;
    std::uint64_t sink = 0;
};

}  // namespace

TEST(RasterShaderCache, TheFramePathWaitsBehindABuildInsideTheDeviceOnlyForTheBuildsOwnWork) {
    // A build holds a device lock that the workload thread's next submission takes, while other
    // work at the frame path's priority keeps the build's processor busy. A build run at idle
    // priority gets a sliver of that processor (a nice-19 thread beside a nice-0 one: about one
    // part in seventy), and the submission waits through some sixty times the build's own work
    // in the other work; at the frame path's priority the two share the processor evenly and the
    // submission waits about as long as the build's work takes. The measure is work done, not
    // time: a machine busy elsewhere slows both alike.
    const int cpu = firstUsableProcessor();
    ASSERT_GE(cpu, 0) << "no processor to run on";
    OtherWork other(cpu);
    ASSERT_TRUE(other.pinned.load()) << "the other work could not be kept on processor " << cpu;
    DeviceLockCache cache(cpu, other);
    cache.setup(1, 1);
    cache.specialisedShadersEnabled = true;
    cache.submit(described(1));
    const std::uint64_t before = cache.waitForBuildInsideTheDevice();
    ASSERT_TRUE(cache.buildPinned()) << "the build could not be kept on processor " << cpu;
    { std::lock_guard submission(cache.deviceLock); }  // the workload thread's queue submission
    const std::uint64_t during = other.units.load() - before;
    EXPECT_LT(during, 4 * DeviceLockCache::BuildUnits)
        << "while the frame path waited behind the build, the other work did " << during << " units, the build "
        << DeviceLockCache::BuildUnits;
    cache.waitUntilSettled();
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
        cache.waitForBuilds(5);
        cache.waitUntilSettled();
        cache.resetOptimizedShaders();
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
