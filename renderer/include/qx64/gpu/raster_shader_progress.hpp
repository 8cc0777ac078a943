#pragma once
// Progress of the raster shader builds: the count of shaders left goes to the UI's progress hook
// on every change and to the log when a batch of builds starts, every 32 builds and when the
// last one is done.

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace QX64 {

class RasterShaderProgress {
public:
    // `sequence` orders the reports of several threads: a report older than the last one taken
    // is dropped, so the last count shown is the newest. `failed` counts the finished builds
    // that gave no shader.
    void update(std::uint64_t sequence, std::uint32_t left, std::uint32_t finished, std::uint32_t failed);

    // Where the log lines go (standard error unless changed).
    std::FILE *log = stderr;
    static constexpr std::uint32_t LogEvery = 32;

private:
    std::mutex mutex;
    std::uint64_t lastSequence = 0;
    std::uint32_t lastLeft = 0;
    std::uint32_t batchStartFinished = 0;
    std::uint32_t batchStartFailed = 0;
    std::uint32_t lastLoggedFinished = 0;
};

}  // namespace QX64
