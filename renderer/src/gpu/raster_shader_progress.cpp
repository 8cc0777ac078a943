/*
 * Reports how many raster shaders are left to build, to a log and to a UI hook. The hook sits in
 * an atomic, so setting it needs no lock.
 */
#include "qx64/gpu/raster_shader_progress.hpp"

#include <atomic>

#include "qx64/app/ui_hooks.hpp"

namespace QX64 {
namespace {

std::atomic<UIShaderProgressHook> g_shaderProgress{nullptr};

}  // namespace

void setUIShaderProgressHook(UIShaderProgressHook hook) { g_shaderProgress.store(hook); }
UIShaderProgressHook getUIShaderProgressHook() { return g_shaderProgress.load(); }

void RasterShaderProgress::update(std::uint64_t sequence, std::uint32_t left, std::uint32_t finished,
                                  std::uint32_t failed) {
    std::lock_guard lock(mutex);
    // Drops a report that repeats or predates the last one taken, so a late caller can't move the
    // count back.
    if (sequence <= lastSequence) return;
    lastSequence = sequence;
    const std::uint32_t before = lastLeft;
    lastLeft = left;
    if (left == before) return;
    if (log != nullptr) {
        if (before == 0) {
            // The baseline for this batch: starting at 100 finished and ending at 130, the final
            // line says 30 built.
            batchStartFinished = lastLoggedFinished = finished;
            batchStartFailed = failed;
            std::fprintf(log, "[QX64] Building raster shaders: %u left\n", left);
        } else if (left == 0) {
            std::fprintf(log, "[QX64] Raster shaders built: %u, %u of them failed\n", finished - batchStartFinished,
                         failed - batchStartFailed);
        } else if (finished - lastLoggedFinished >= LogEvery) {
            lastLoggedFinished = finished;
            std::fprintf(log, "[QX64] Building raster shaders: %u left\n", left);
        }
    }
    // The mutex is still held here, so a slow hook delays other updates.
    if (UIShaderProgressHook hook = getUIShaderProgressHook()) hook(left, finished);
}

}  // namespace QX64
