#include "tarvo/save.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <cassert>
// The semaphore header relies on definitions of the queue header.
#include <concurrentqueue/concurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>

#include "ostrel/error.hpp"
#include "tarvo/dma.hpp"
#include "tarvo/files.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/platform/clock.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"

namespace tarvo {
namespace fs = std::filesystem;

namespace {

// A quiet time of 10 ms after the last write notice, or 129 notices, ends a burst.
constexpr std::int64_t notice_wait_us = 10000;
constexpr std::chrono::microseconds quiet_time{notice_wait_us};
constexpr std::uint64_t max_notices_per_cycle = 129;

std::atomic<std::uint32_t> g_save_type{0};

std::mutex g_save_data_mutex;
std::vector<std::uint8_t> g_save_data;
// Under the save-data mutex: counts changes of the save data by the game, and the change that
// the file holds (so that a write at the end knows whether anything is still owed to the disk).
std::uint64_t g_data_version = 0;
std::uint64_t g_written_version = 0;
// Under the save-data mutex: the file the save data was read from, which every write of it goes
// to. During a switch of save files the path already names the next file while the data still
// belongs to the one before, until the next file is read.
fs::path g_data_path;

// One writer of the save file at a time: two writes of its temporary file at once would mix.
std::mutex g_file_write_mutex;

std::mutex g_save_path_mutex;
fs::path g_save_path;

// What wakes the saving thread: write notices and the exit; in tests also the hold.
struct SavingSignals {
    std::mutex mutex;
    std::condition_variable wake;
    std::uint64_t notices = 0;  // announced and not yet taken
    bool held = false;          // test seam (see save.hpp)
    bool hold_in_writes = false;  // test seam: the saving thread's writes stop inside the file
    bool held_in_write = false;   // the saving thread stands inside a write, held
};
SavingSignals g_signals;

// Test seam: runs inside a switch of save files, between the new path and the read of its file.
std::mutex g_switch_hook_mutex;
std::function<void()> g_switch_hook;

// The clock of the quiet time: the saving thread's own, so that a test driving it moves nothing
// else. The saving thread's place among its waiters lasts from before its start until its join
// (its waits are bounded by the quiet time, so it needs no wake-up for a change of mode).
platform::Clock g_saving_clock;
std::optional<platform::Clock::Waiter> g_saving_waiter;

moodycamel::LightweightSemaphore g_change_requests;
moodycamel::LightweightSemaphore g_change_acks;

std::mutex g_thread_mutex;
std::thread g_saving_thread;
std::atomic<bool> g_saving_started{false};
std::atomic<bool> g_saving_stop{false};

fs::path utf8_path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

bool safe_subfolder(std::string_view sub) {
    if (sub.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = sub.find('/', start);
        if (!is_plain_file_name(sub.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start))) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool save_range_valid(std::uint32_t offset, std::uint32_t size) {
    return static_cast<std::uint64_t>(offset) + size <= g_save_data.size();
}

bool stopping() { return g_saving_stop.load(std::memory_order_acquire); }

// Waits until a notice can be taken (true) or the quiet time has passed since the call or the
// exit was asked for (false).
bool wait_for_notice(platform::Clock::Waiter& waiter) {
    SavingSignals& s = g_signals;
    const auto ready = [&] { return s.notices > 0 || stopping(); };
    g_saving_clock.wait_for(
        waiter, quiet_time,
        [&] {
            std::lock_guard lock(s.mutex);
            return ready();
        },
        [&](platform::Clock::Timeout) {
            std::unique_lock lock(s.mutex);
            return s.wake.wait_for(lock, quiet_time, ready);
        });
    std::lock_guard lock(s.mutex);
    return s.notices > 0;
}

std::uint64_t take_notices(std::uint64_t most) {
    std::lock_guard lock(g_signals.mutex);
    const std::uint64_t n = std::min(g_signals.notices, most);
    g_signals.notices -= n;
    return n;
}

// One burst: the notices that come each within the quiet time of the one before, up to 129
// (the 129th included). The exit ends the wait at once; what was taken is still written.
// A held thread answers nothing, not even the exit.
void wait_while_held() {
    std::unique_lock lock(g_signals.mutex);
    g_signals.wake.wait(lock, [] { return !g_signals.held; });
}

std::uint64_t collect_burst(platform::Clock::Waiter& waiter) {
    wait_while_held();
    std::uint64_t taken = 0;
    while (taken < max_notices_per_cycle && wait_for_notice(waiter)) taken += take_notices(max_notices_per_cycle - taken);
    return taken;
}

void saving_thread_func(platform::Clock::Waiter& waiter) {
    platform::set_current_thread_name("Saving Thread");
    // Held from its first cycle, even one the exit comes before.
    wait_while_held();
    while (!stopping()) {
        if (collect_burst(waiter) > 0) write_save_file();
        if (g_change_requests.tryWait()) g_change_acks.signal();
    }
    // Writes announced after the last cycle still reach the disk.
    if (take_notices(max_notices_per_cycle) > 0) write_save_file();
    if (g_change_requests.tryWait()) g_change_acks.signal();
}

// Inside write_save_file, the data in the temporary file and the file-write lock held: a test's
// hold stops it there until released.
void stop_while_held_in_write() {
    std::unique_lock lock(g_signals.mutex);
    if (!g_signals.hold_in_writes) return;
    g_signals.held_in_write = true;
    g_signals.wake.notify_all();
    g_signals.wake.wait(lock, [] { return !g_signals.hold_in_writes; });
    g_signals.held_in_write = false;
}

// The save data and the file it belongs to, taken together under the save-data lock.
struct Snapshot {
    std::vector<std::uint8_t> data;
    std::uint64_t version = 0;
    fs::path path;
};

// Writes a snapshot of the save data to its file through the backup scheme; the caller holds
// the file-write lock. Tells what failed in `error`.
// `may_hold`: a test's hold of the saving thread's writes applies (see save.hpp).
bool write_snapshot(const Snapshot& snapshot, bool may_hold, std::string& error) {
    if (snapshot.data.empty()) return true;  // no save memory: nothing to keep
    const bool ok = write_file_with_backup(
        snapshot.path,
        [&](std::ostream& out) {
            out.write(reinterpret_cast<const char*>(snapshot.data.data()),
                      static_cast<std::streamsize>(snapshot.data.size()));
            if (may_hold) stop_while_held_in_write();
        },
        std::ios::out | std::ios::binary, &error);
    if (ok) {
        std::lock_guard lock(g_save_data_mutex);
        g_written_version = std::max(g_written_version, snapshot.version);
    }
    return ok;
}

// The caller holds the save-data mutex.
Snapshot take_snapshot() {
    return Snapshot{g_save_data, g_data_version, g_data_path};
}

}  // namespace

std::uint32_t save_size_for_type(std::uint32_t save_type) {
    switch (save_type) {
        case 1: return 512;
        case 2: return 2048;
        case 3: return 32768;
        case 4: return 131072;
        case 5: return 131072;
        default: return 0;
    }
}

void set_save_type(std::uint32_t save_type) { g_save_type.store(save_type, std::memory_order_release); }
std::uint32_t get_save_type() { return g_save_type.load(std::memory_order_acquire); }
bool save_type_allows_sram() {
    const std::uint32_t t = get_save_type();
    return t == 3 || t == 5;
}

bool set_save_file_path(const std::string& subfolder, const std::string& name) {
    if (!safe_subfolder(subfolder) || !is_plain_file_name(name)) {
        std::fprintf(stderr, "[WARN] Save file \"%s\" in subfolder \"%s\" refused: it would leave the save folder\n",
                     name.c_str(), subfolder.c_str());
        return false;
    }
    fs::path p = get_config_path() / "saves";
    if (!subfolder.empty()) p /= utf8_path(subfolder);
    p /= utf8_path(name + ".bin");
    std::lock_guard lock(g_save_path_mutex);
    g_save_path = std::move(p);
    return true;
}

fs::path get_save_file_path() {
    std::lock_guard lock(g_save_path_mutex);
    return g_save_path;
}

fs::path get_save_folder() {
    const fs::path p = get_save_file_path();
    return p.empty() ? get_config_path() / "saves" : p.parent_path();
}

void read_save_file() {
    const fs::path path = get_save_file_path();
    fs::create_directories(path.parent_path());  // throws filesystem_error("create_directories")

    // Reads into a copy first so that a failed read of the file leaves nothing half-changed.
    std::lock_guard lock(g_save_data_mutex);
    // `whole_only`: the file counts only when it holds the whole save data.
    auto try_read = [&](const fs::path& p, bool whole_only) -> bool {
        std::ifstream in(p, std::ios::binary);
        if (!in.is_open()) return false;
        std::vector<std::uint8_t> data = g_save_data;
        in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // An I/O error, or nothing at all to read (an emptied file, a folder in its place),
        // makes the file unusable.
        if (in.bad() || (!data.empty() && in.gcount() == 0)) return false;
        if (whole_only && static_cast<std::size_t>(in.gcount()) != data.size()) return false;
        g_save_data = std::move(data);
        return true;
    };
    // What was read is no change owed to the disk, and the data now belongs to this file.
    g_written_version = g_data_version;
    g_data_path = path;
    if (try_read(path, false)) return;
    // A backup is always written whole, at the size of the save data: a shorter one is what a
    // cut-off copy leaves, and no save.
    if (try_read(backup_file_path(path), true)) return;
    std::fill(g_save_data.begin(), g_save_data.end(), 0);
}

bool write_save_file() {
    std::lock_guard write_lock(g_file_write_mutex);
    // A snapshot taken under the lock, so that the game never waits for the disk.
    Snapshot snapshot;
    {
        std::lock_guard lock(g_save_data_mutex);
        snapshot = take_snapshot();
    }
    std::string error;
    const bool ok = write_snapshot(snapshot, true, error);
    if (!ok) {
        std::fprintf(stderr, "[WARN] Save file not written: %s\n", error.c_str());
        ostrel::report_error(
            "Failed to write to the save file. Check your file permissions and whether the save folder has been moved to "
            "Dropbox or similar, as this can cause issues.");
    }
    return ok;
}

bool write_owed_save_data() {
    std::lock_guard write_lock(g_file_write_mutex);
    Snapshot snapshot;
    {
        std::lock_guard lock(g_save_data_mutex);
        if (g_written_version == g_data_version) return true;
        snapshot = take_snapshot();
    }
    std::string error;
    if (write_snapshot(snapshot, false, error)) return true;
    std::fprintf(stderr, "[WARN] Save file not written at the end: %s\n", error.c_str());
    return false;
}

void init_saving(std::uint8_t* rdram) {
    (void)rdram;
    if (g_saving_started.exchange(true)) throw std::logic_error("init_saving called while the saving thread runs");
    if (!set_save_file_path("", current_game_id())) {
        g_saving_started.store(false);
        throw std::invalid_argument("game id unfit for a save file name");
    }
    {
        std::lock_guard lock(g_save_data_mutex);
        g_save_data.resize(save_size_for_type(get_save_type()), 0);
    }
    read_save_file();
    std::lock_guard lock(g_thread_mutex);
    g_saving_stop.store(false, std::memory_order_release);
    g_saving_waiter.emplace(g_saving_clock);
    g_saving_thread = std::thread(saving_thread_func, std::ref(*g_saving_waiter));
}

bool change_save_file(const std::string& subfolder, const std::string& name) {
    if (!safe_subfolder(subfolder) || !is_plain_file_name(name)) return set_save_file_path(subfolder, name);
    if (is_saving_thread_running()) {
        g_change_requests.signal();
        // The thread acknowledges after writing what was announced; should it end meanwhile,
        // its last cycle acknowledges too, and a thread that is gone acknowledges nothing.
        while (!g_change_acks.wait(notice_wait_us)) {
            if (!is_saving_thread_running()) {
                g_change_requests.tryWait();
                break;
            }
        }
    }
    set_save_file_path(subfolder, name);
    std::function<void()> hook;
    {
        std::lock_guard lock(g_switch_hook_mutex);
        hook = g_switch_hook;
    }
    if (hook) hook();
    read_save_file();
    return true;
}

bool save_write(std::uint8_t* rdram, std::uint32_t vram, std::uint32_t offset, std::uint32_t size) {
    if (!rdram_range_valid(vram, size)) {
        std::fprintf(stderr, "[WARN] Save write from console address 0x%08X, 0x%X bytes, outside console RAM\n", vram, size);
        return false;
    }
    {
        std::lock_guard lock(g_save_data_mutex);
        if (!save_range_valid(offset, size)) {
            std::fprintf(stderr, "[WARN] Save write of 0x%X bytes at offset 0x%X past the end of the save data (0x%zX)\n",
                         size, offset, g_save_data.size());
            return false;
        }
        rdram_copy_out(rdram, vram, g_save_data.data() + offset, size);
        ++g_data_version;
    }
    {
        std::lock_guard lock(g_signals.mutex);
        ++g_signals.notices;
    }
    g_signals.wake.notify_one();
    g_saving_clock.notify();
    return true;
}

bool save_read(std::uint8_t* rdram, std::uint32_t vram, std::uint32_t offset, std::uint32_t size) {
    if (!rdram_range_valid(vram, size)) {
        std::fprintf(stderr, "[WARN] Save read to console address 0x%08X, 0x%X bytes, outside console RAM\n", vram, size);
        return false;
    }
    std::lock_guard lock(g_save_data_mutex);
    if (!save_range_valid(offset, size)) {
        std::fprintf(stderr, "[WARN] Save read of 0x%X bytes at offset 0x%X past the end of the save data (0x%zX)\n", size,
                     offset, g_save_data.size());
        return false;
    }
    rdram_copy_in(rdram, vram, g_save_data.data() + offset, size);
    return true;
}

void join_saving_thread() {
    std::lock_guard lock(g_thread_mutex);
    if (!g_saving_thread.joinable()) return;
    {
        // Under the signals' lock, so that a thread about to wait sees it.
        std::lock_guard signals_lock(g_signals.mutex);
        g_saving_stop.store(true, std::memory_order_release);
    }
    g_signals.wake.notify_all();
    g_saving_clock.notify();
    g_saving_thread.join();
    g_saving_waiter.reset();
    g_saving_started.store(false, std::memory_order_release);
}

bool is_saving_thread_running() {
    std::lock_guard lock(g_thread_mutex);
    return g_saving_thread.joinable() && !g_saving_stop.load(std::memory_order_acquire);
}

std::vector<std::uint8_t> get_save_data() {
    std::lock_guard lock(g_save_data_mutex);
    return g_save_data;
}

namespace testing {

platform::Clock& saving_clock() { return g_saving_clock; }

void hold_saving_thread(bool held) {
    {
        std::lock_guard lock(g_signals.mutex);
        g_signals.held = held;
    }
    g_signals.wake.notify_all();
}

void hold_saving_thread_in_writes(bool held) {
    {
        std::lock_guard lock(g_signals.mutex);
        g_signals.hold_in_writes = held;
    }
    g_signals.wake.notify_all();
}

void wait_until_held_in_write() {
    std::unique_lock lock(g_signals.mutex);
    g_signals.wake.wait(lock, [] { return g_signals.held_in_write; });
}

void set_save_file_switch_hook(std::function<void()> hook) {
    std::lock_guard lock(g_switch_hook_mutex);
    g_switch_hook = std::move(hook);
}

}  // namespace testing

}  // namespace tarvo
