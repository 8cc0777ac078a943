/*
 * Simulates the loss of a device after a set time. armLostDeviceTest reads the environment
 * switches once, then gives a device a deadline while the process-wide count of armed devices
 * leaves room. lostDeviceDeadlinePassed compares that deadline with the same steady clock; a
 * deadline of 0 means the device is not armed.
 */
#include "varne/lost_device_test.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace varne {
namespace {

// The switches are read once per process: the check runs every frame.
std::once_flag g_loseDevicesOnce;
int g_maxLostDevices = 1;
double g_loseDeviceAfterSeconds = -1.0;  // below 0: VARNE_LOSE_DEVICE_AFTER is not set
std::atomic<int> g_armedDevices{0};

void readSwitches() {
    const char *value = std::getenv("VARNE_LOSE_DEVICES");
    if (value != nullptr) {
        char *end = nullptr;
        const long n = std::strtol(value, &end, 10);
        if (end != value && n >= 2) g_maxLostDevices = static_cast<int>(std::min<long>(n, 1 << 20));
    }
    const char *after = std::getenv("VARNE_LOSE_DEVICE_AFTER");
    if (after != nullptr && after[0] != '\0') {
        char *end = nullptr;
        double seconds = std::strtod(after, &end);
        // The negated test also catches NaN, which seconds < 0.0 would let through.
        if (end == after || !(seconds >= 0.0)) seconds = 0.0;  // unreadable or negative: at once
        // 1e9 seconds are 1e18 ns, still below the int64_t limit of about 9.2e18.
        g_loseDeviceAfterSeconds = std::min(seconds, 1e9);
    }
}

}  // namespace

int64_t lostDeviceClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void armLostDeviceTest(std::atomic<int64_t> &deadline) {
    std::call_once(g_loseDevicesOnce, readSwitches);
    if (g_loseDeviceAfterSeconds < 0.0 || deadline.load() != 0 || g_armedDevices.load() >= g_maxLostDevices) return;
    const int before = g_armedDevices.fetch_add(1);
    // Two threads can both pass the load above; fetch_add gives them different numbers, so the
    // limit still holds.
    if (before >= g_maxLostDevices) return;
    int64_t at = lostDeviceClockNs() + static_cast<int64_t>(g_loseDeviceAfterSeconds * 1e9);
    if (at == 0) at = 1;
    deadline.store(at);
}

bool lostDeviceDeadlinePassed(const std::atomic<int64_t> &deadline, std::atomic<bool> &reported) {
    const int64_t at = deadline.load();
    if (at == 0 || lostDeviceClockNs() < at) return false;
    if (!reported.exchange(true)) std::fprintf(stderr, "varne: the device is lost, as VARNE_LOSE_DEVICE_AFTER asks.\n");
    return true;
}

}  // namespace varne
