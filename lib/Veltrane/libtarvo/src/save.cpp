#include "tarvo/save.hpp"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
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
#include "tarvo/platform/platform.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"

namespace tarvo {
namespace fs = std::filesystem;

namespace {

// A quiet time of 10 ms after the last write notice, or 129 notices, ends a burst.
constexpr std::int64_t notice_wait_us = 10000;
constexpr int max_notices_per_cycle = 129;

std::atomic<std::uint32_t> g_save_type{0};

std::mutex g_save_data_mutex;
std::vector<std::uint8_t> g_save_data;

std::mutex g_save_path_mutex;
fs::path g_save_path;

moodycamel::LightweightSemaphore g_write_notices;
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

void saving_thread_func() {
    platform::set_current_thread_name("Saving Thread");
    while (!g_saving_stop.load(std::memory_order_acquire)) {
        int taken = 0;
        while (taken < max_notices_per_cycle && g_write_notices.wait(notice_wait_us)) ++taken;
        if (taken > 0) write_save_file();
        if (g_change_requests.tryWait()) g_change_acks.signal();
    }
    // Writes announced after the last cycle still reach the disk.
    if (g_write_notices.tryWaitMany(max_notices_per_cycle) > 0) write_save_file();
    if (g_change_requests.tryWait()) g_change_acks.signal();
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
    if (try_read(path, false)) return;
    // A backup is always written whole, at the size of the save data: a shorter one is what a
    // cut-off copy leaves, and no save.
    if (try_read(backup_file_path(path), true)) return;
    std::fill(g_save_data.begin(), g_save_data.end(), 0);
}

bool write_save_file() {
    const fs::path path = get_save_file_path();
    // A snapshot taken under the lock, so that the game never waits for the disk.
    std::vector<std::uint8_t> snapshot = get_save_data();
    if (snapshot.empty()) return true;  // no save memory: nothing to keep
    std::string error;
    const bool ok = write_file_with_backup(
        path,
        [&](std::ostream& out) {
            out.write(reinterpret_cast<const char*>(snapshot.data()), static_cast<std::streamsize>(snapshot.size()));
        },
        std::ios::out | std::ios::binary, &error);
    if (!ok) {
        std::fprintf(stderr, "[WARN] Save file not written: %s\n", error.c_str());
        ostrel::report_error(
            "Failed to write to the save file. Check your file permissions and whether the save folder has been moved to "
            "Dropbox or similar, as this can cause issues.");
    }
    return ok;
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
    g_saving_thread = std::thread(saving_thread_func);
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
    }
    g_write_notices.signal();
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
    g_saving_stop.store(true, std::memory_order_release);
    g_saving_thread.join();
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

}  // namespace tarvo
