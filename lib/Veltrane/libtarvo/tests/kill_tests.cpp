// The files the program keeps (settings, save data, the mods list, the stored cartridge image)
// survive the process being killed while it writes them. A child process writes one of them
// through the program's own code, version after version, and is killed with SIGKILL: every other
// time once it stands stopped at a point of a write (its temporary file in place: made, written,
// the backup kept, the copy beside a file elsewhere made), in turn, and in between at a moment
// drawn from a fixed seed. The file must then hold one whole version, the last one the child
// finished or the one it was writing, its backup (when there is one) a whole earlier version, and
// a fresh process must read that version back through the program's code without falling back
// to defaults. A killed child's temporary files go with the next child's writes.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "ostrel/error.hpp"
#include "rom_fixture.hpp"
#include "tarvo/config.hpp"
#include "tarvo/files.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/save.hpp"
#include "temp_dir.hpp"

using namespace tarvo;
using namespace tarvo::testing;
namespace fs = std::filesystem;

namespace {

// What a reading child reports when it got no version back (defaults, a deleted file).
constexpr std::uint32_t kNoVersion = 0xFFFFFFFFu;
// What a writing child reports when its write stands stopped at the asked point.
constexpr std::uint32_t kStopped = 0xFFFFFFFEu;
const std::string kGameId = "test.kill";

// The whole file in one read (the checks read every file after every kill).
std::vector<std::uint8_t> file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (!in || ec) return {};
    std::vector<std::uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (!in) return {};
    return bytes;
}

// In a writing child: how many versions it reported finished.
std::atomic<std::uint32_t> g_reported{0};

void report(int fd, std::uint32_t value) {
    if (::write(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) ::_exit(3);
    g_reported.fetch_add(1);
}

using tarvo::testing::WriteStage;

const char* stage_name(WriteStage stage) {
    switch (stage) {
        case WriteStage::TemporaryCreated: return "temporary made";
        case WriteStage::TemporaryWritten: return "temporary written";
        case WriteStage::BackupKept: return "backup kept";
        case WriteStage::CopiedBeside: return "copy beside made";
    }
    return "?";
}

// In a writing child: once it has finished a version, the first write to reach `stage` stops
// there for good, after reporting kStopped.
void stop_writes_at(WriteStage stage, int fd) {
    tarvo::testing::set_write_stage_hook([stage, fd](WriteStage reached, const fs::path&, int) {
        if (reached != stage || g_reported.load() == 0) return;
        report(fd, kStopped);
        for (;;) ::pause();
    });
}

std::string settings_pad(std::uint32_t n) {
    std::string pad(48 * 1024, 'a');
    for (std::size_t i = 0; i < pad.size(); ++i) pad[i] = static_cast<char>('a' + (i * 7 + n) % 26);
    return pad;
}

std::vector<std::string> mods_order(std::uint32_t n) {
    std::vector<std::string> order;
    for (int i = 0; i < 1500; ++i) order.push_back("mod." + std::to_string(n) + "." + std::to_string(i));
    return order;
}

// Save data of version n in console byte order: the version big-endian, then a pattern of it.
constexpr std::uint32_t kSaveType = 4;
std::vector<std::uint8_t> save_pattern(std::uint32_t n) {
    std::vector<std::uint8_t> v(save_size_for_type(kSaveType));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i * 13 + n * 5 + (i >> 9));
    for (int i = 0; i < 4; ++i) v[i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    return v;
}

// Cartridge images cycle through three distinct ones, so that the old and the new differ.
const std::vector<std::uint8_t>& rom_image(std::uint32_t n) {
    static const std::vector<std::vector<std::uint8_t>> images = {
        make_rom("MARLOW DRAKE", rom_minimum_size + 0x100, 1), make_rom("MARLOW DRAKE", rom_minimum_size + 0x100, 2),
        make_rom("MARLOW DRAKE", rom_minimum_size + 0x100, 3)};
    return images[n % 3];
}

config::Config make_settings() {
    config::Config c("Kill test", "kill_settings");
    c.add_string_option("marker", "Marker", "", "none");
    c.add_string_option("pad", "Pad", "", "");
    return c;
}

std::optional<nlohmann::json> json_of(const fs::path& file) {
    nlohmann::json doc;
    const std::vector<std::uint8_t> text = file_bytes(file);
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return doc;
}

// One kind of file: how a child writes version n of it, which whole version the file holds
// (none when it is damaged or missing), and how a fresh process reads it back.
struct Kind {
    const char* name;
    const char* file;  // in the configuration folder
    // The writes reach the file later, on a thread of the program: versions may be skipped.
    bool asynchronous;
    // The file is a symbolic link to a file in another file system (the test is skipped when
    // the temporary folder has none beside it).
    bool linked_elsewhere;
    unsigned max_kill_delay_us;
    // The points of its writes where a child is stopped and killed, in turn.
    std::vector<WriteStage> stages;
    // In the writing child: set up, then write versions from `first` on, reporting each.
    void (*write_versions)(const fs::path& dir, std::uint32_t first, std::uint32_t count, int fd);
    std::optional<std::uint32_t> (*version_in_file)(const fs::path& file, std::uint32_t newest);
    // In the reading child: the version the program reads at its next start, or kNoVersion.
    std::uint32_t (*next_start)(const fs::path& dir, std::uint32_t version);
};

// Starts the game whose saves are written, with its saving thread over `ram`.
void start_saving_game(std::vector<std::uint8_t>& ram) {
    GameEntry e = make_entry(kGameId, rom_image(0));
    e.save_type = kSaveType;
    register_game(e);
    start_game(kGameId);
    set_save_type(kSaveType);
    init_saving(ram.data());
}

void write_saves(const fs::path&, std::uint32_t first, std::uint32_t count, int fd) {
    // A write of the saving thread that fails is told through the error report: the child ends
    // there, as a synchronous writer does when its write fails.
    ostrel::set_error_callback([](std::string_view) { ::_exit(4); });
    std::vector<std::uint8_t> ram(1 << 20);
    start_saving_game(ram);
    for (std::uint32_t n = first; n - first < count; ++n) {
        const auto data = save_pattern(n);
        rdram_copy_in(ram.data(), 0x80000000u, data.data(), data.size());
        if (!save_write(ram.data(), 0x80000000u, 0, static_cast<std::uint32_t>(data.size()))) ::_exit(4);
        // 129 notices end a burst at once: the saving thread writes while this goes on.
        for (int i = 0; i < 128; ++i) save_write(ram.data(), 0x80000000u, 0, 4);
        report(fd, n);
    }
    join_saving_thread();
}

std::optional<std::uint32_t> save_version_in_file(const fs::path& file, std::uint32_t newest) {
    const auto bytes = file_bytes(file);
    if (bytes.size() != save_size_for_type(kSaveType)) return std::nullopt;
    const std::uint32_t n = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                            (std::uint32_t{bytes[2]} << 8) | bytes[3];
    if (n > newest || bytes != save_pattern(n)) return std::nullopt;
    return n;
}

std::uint32_t next_start_saves(const fs::path&, std::uint32_t) {
    std::vector<std::uint8_t> ram(1 << 20);
    start_saving_game(ram);
    const auto data = get_save_data();
    join_saving_thread();
    const std::uint32_t n = (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                            (std::uint32_t{data[2]} << 8) | data[3];
    return data == save_pattern(n) ? n : kNoVersion;
}

const Kind kKinds[] = {
    {"settings", "kill_settings.json", false, false, 4000,
     {WriteStage::TemporaryCreated, WriteStage::TemporaryWritten, WriteStage::BackupKept},
     [](const fs::path&, std::uint32_t first, std::uint32_t count, int fd) {
         config::Config c = make_settings();
         c.load();
         for (std::uint32_t n = first; n - first < count; ++n) {
             c.set_option_value("marker", "v" + std::to_string(n));
             c.set_option_value("pad", settings_pad(n));
             if (!c.save()) ::_exit(4);
             report(fd, n);
         }
     },
     [](const fs::path& file, std::uint32_t newest) -> std::optional<std::uint32_t> {
         const auto doc = json_of(file);
         if (!doc || !doc->is_object()) return std::nullopt;
         for (std::uint32_t n = newest; n + 2 > newest; --n) {
             if (*doc == nlohmann::json{{"marker", "v" + std::to_string(n)}, {"pad", settings_pad(n)}}) return n;
             if (n == 0) break;
         }
         return std::nullopt;
     },
     [](const fs::path&, std::uint32_t) -> std::uint32_t {
         config::Config c = make_settings();
         c.load();
         const std::string marker = std::get<std::string>(c.get_option_value("marker"));
         if (marker.size() < 2 || marker[0] != 'v') return kNoVersion;
         return static_cast<std::uint32_t>(std::stoul(marker.substr(1)));
     }},
    {"mods list", "mods.json", false, false, 4000,
     {WriteStage::TemporaryCreated, WriteStage::TemporaryWritten, WriteStage::BackupKept},
     [](const fs::path& dir, std::uint32_t first, std::uint32_t count, int fd) {
         for (std::uint32_t n = first; n - first < count; ++n) {
             const std::unordered_set<std::string> enabled = {"mod.a", "mod." + std::to_string(n)};
             if (!mods::ModContext::save_mods_config(dir / "mods.json", "mode" + std::to_string(n), enabled,
                                                     mods_order(n))) {
                 ::_exit(4);
             }
             report(fd, n);
         }
     },
     [](const fs::path& file, std::uint32_t newest) -> std::optional<std::uint32_t> {
         const auto doc = json_of(file);
         if (!doc || !doc->is_object()) return std::nullopt;
         for (std::uint32_t n = newest; n + 2 > newest; --n) {
             const nlohmann::json want = {{"enabled_mods", {"mod." + std::to_string(n), "mod.a"}},
                                          {"latest_game_mode", "mode" + std::to_string(n)},
                                          {"mod_order", mods_order(n)}};
             if (*doc == want) return n;
             if (n == 0) break;
         }
         return std::nullopt;
     },
     [](const fs::path& dir, std::uint32_t) -> std::uint32_t {
         std::string mode;
         std::unordered_set<std::string> enabled;
         std::vector<std::string> order;
         if (!mods::ModContext::load_mods_config(dir / "mods.json", mode, enabled, order)) return kNoVersion;
         if (mode.rfind("mode", 0) != 0) return kNoVersion;
         const auto n = static_cast<std::uint32_t>(std::stoul(mode.substr(4)));
         return order == mods_order(n) && enabled.count("mod." + std::to_string(n)) ? n : kNoVersion;
     }},
    {"save data", "saves/test.kill.bin", true, false, 8000,
     {WriteStage::TemporaryCreated, WriteStage::TemporaryWritten, WriteStage::BackupKept}, write_saves,
     save_version_in_file, next_start_saves},
    // A save file linked into another file system (a synced folder, a RAM disk): the rename of
    // the finished file cannot reach it there.
    {"save data linked elsewhere", "saves/test.kill.bin", true, true, 8000,
     {WriteStage::TemporaryCreated, WriteStage::TemporaryWritten, WriteStage::BackupKept, WriteStage::CopiedBeside},
     write_saves, save_version_in_file, next_start_saves},
    {"cartridge image", "test.kill.z64", false, false, 6000, {WriteStage::TemporaryCreated, WriteStage::TemporaryWritten},
     [](const fs::path& dir, std::uint32_t first, std::uint32_t count, int fd) {
         for (std::uint32_t n = first; n - first < count; ++n) {
             // The image the user picks, and the entry that accepts it.
             register_game(make_entry(kGameId, rom_image(n)));
             const fs::path picked = dir / "picked" / ("image" + std::to_string(n % 3) + ".z64");
             if (import_rom_file(picked, kGameId) != RomValidationError::Good) ::_exit(4);
             report(fd, n);
         }
     },
     [](const fs::path& file, std::uint32_t newest) -> std::optional<std::uint32_t> {
         const auto bytes = file_bytes(file);
         for (std::uint32_t n = newest; n + 2 > newest; --n) {
             if (bytes == rom_image(n)) return n;
             if (n == 0) break;
         }
         return std::nullopt;
     },
     [](const fs::path&, std::uint32_t version) -> std::uint32_t {
         register_game(make_entry(kGameId, rom_image(version)));
         check_registered_roms();
         return is_rom_valid(kGameId) && open_stored_rom(kGameId) ? version : kNoVersion;
     }},
};

// Runs `body` in a forked child whose reports arrive on the returned descriptor.
template <typename F>
pid_t fork_child(int& read_fd, F body) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        ::close(fds[0]);
        body(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    read_fd = fds[0];
    return pid;
}

// Every report of a child until it is gone.
std::vector<std::uint32_t> read_reports(int fd) {
    std::vector<std::uint32_t> values;
    std::uint32_t v;
    std::size_t have = 0;
    auto* p = reinterpret_cast<char*>(&v);
    for (;;) {
        const ssize_t n = ::read(fd, p + have, sizeof v - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        if (have == sizeof v) {
            values.push_back(v);
            have = 0;
        }
    }
    ::close(fd);
    return values;
}

int wait_child(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

class KilledWhileWriting : public ::testing::TestWithParam<Kind> {};

}  // namespace

TEST_P(KilledWhileWriting, FileHoldsAWholeVersionAndReadsBack) {
    const Kind& kind = GetParam();
    TempDir dir;
    ConfigFolder folder{dir.path()};
    const fs::path file = dir.path() / kind.file;
    fs::create_directories(file.parent_path());
    std::optional<TempDir> elsewhere;
    if (kind.linked_elsewhere) {
        struct stat here {}, there {};
        if (::stat("/dev/shm", &there) != 0 || ::stat(dir.path().c_str(), &here) != 0 || here.st_dev == there.st_dev ||
            ::access("/dev/shm", W_OK) != 0) {
            GTEST_SKIP() << "no second file system beside the temporary folder";
        }
        elsewhere.emplace(fs::path("/dev/shm"));
        fs::create_symlink(elsewhere->path() / "linked.bin", file);
    }
    fs::create_directories(dir.path() / "picked");
    for (std::uint32_t k = 0; k < 3; ++k) write_bytes(dir.path() / "picked" / ("image" + std::to_string(k) + ".z64"), rom_image(k));

    // Version 0, written in full.
    int fd = -1;
    pid_t pid = fork_child(fd, [&](int out) { kind.write_versions(dir.path(), 0, 1, out); });
    ASSERT_EQ(read_reports(fd), std::vector<std::uint32_t>{0});
    ASSERT_EQ(wait_child(pid), 0);

    // Every other kill comes with the child stopped at a point of a write, the points in turn; the
    // others at a seeded moment.
    constexpr int kKills = 60;
    std::mt19937 rng(20260101);
    std::uniform_int_distribution<unsigned> delay_us(0, kind.max_kill_delay_us);
    std::uint32_t in_file = 0;  // the version the file holds
    std::uint32_t next = 1;     // the first version the next child writes
    // Where the temporary files of the writes lie: beside the file, beside a link's target (another
    // file system), beside the backup.
    const fs::path temporaries_of[] = {file, resolve_symlinks(file), backup_file_path(file)};
    auto temporaries = [&] {
        std::vector<std::size_t> counts;
        for (const fs::path& p : temporaries_of) counts.push_back(temporary_files_of(p).size());
        return counts;
    };
    int stopped_kills = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const std::uint32_t first = next;
        const bool stopped = kill % 2 == 0;
        const WriteStage stage = kind.stages[static_cast<std::size_t>(kill / 2) % kind.stages.size()];
        pid = fork_child(fd, [&](int out) {
            if (stopped) stop_writes_at(stage, out);
            kind.write_versions(dir.path(), first, 0xFFFFFFF0u, out);
        });
        // The child has set up and finished one write; it dies in one of the ones after.
        std::vector<std::uint32_t> reports;
        std::uint32_t got = 0;
        ASSERT_EQ(::read(fd, &got, sizeof got), static_cast<ssize_t>(sizeof got)) << kind.name;
        reports.push_back(got);
        if (stopped) {
            while (got != kStopped) {
                ASSERT_EQ(::read(fd, &got, sizeof got), static_cast<ssize_t>(sizeof got))
                    << kind.name << ": the child ended before its write reached " << stage_name(stage);
                if (got != kStopped) reports.push_back(got);
            }
            const std::vector<std::size_t> there = temporaries();
            EXPECT_TRUE(std::any_of(there.begin(), there.end(), [](std::size_t n) { return n > 0; }))
                << kind.name << ", kill " << kill << ": stopped at " << stage_name(stage) << " with no temporary file";
            ++stopped_kills;
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        }
        ::kill(pid, SIGKILL);
        const int status = wait_child(pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << kind.name << " child ended on its own";
        for (std::uint32_t v : read_reports(fd)) {
            if (v != kStopped) reports.push_back(v);
        }
        const std::uint32_t finished = reports.back();
        const std::string where = std::string(kind.name) + ", kill " + std::to_string(kill) +
                                  (stopped ? std::string(" (stopped at ") + stage_name(stage) + ")" : std::string());

        // The newest version that may be in the file: the one being written when the child died.
        const std::uint32_t newest = finished + 1;
        ASSERT_TRUE(fs::exists(file)) << where << ": the file is gone";
        const std::optional<std::uint32_t> version = kind.version_in_file(file, newest);
        ASSERT_TRUE(version.has_value()) << where << ": the file is damaged (" << fs::file_size(file) << " bytes)";
        // Old or new: a write the child finished is never lost, except that the saving thread
        // writes announced data later and may skip versions.
        // The backup, once there, is a whole version too: one from the version the file held
        // before this child (in_file) up to the last one it finished (newest - 1), or, when the
        // saving thread writes (it may write one version twice, and the second write keeps the
        // first as the backup), up to the one being written when the child died (newest). Each
        // look-up of m also accepts m - 1.
        if (const fs::path backup = backup_file_path(file); fs::exists(backup)) {
            bool whole = false;
            const std::uint32_t newest_backup = kind.asynchronous ? newest : newest - 1;
            for (std::uint32_t m = newest_backup; !whole && m > in_file; --m) whole = kind.version_in_file(backup, m).has_value();
            EXPECT_TRUE(whole) << where << ": the backup is damaged (" << fs::file_size(backup) << " bytes)";
        }
        const std::uint32_t oldest = kind.asynchronous ? in_file : finished;
        EXPECT_GE(*version, oldest) << where;
        EXPECT_LE(*version, newest) << where;
        // The killed children's temporary files do not pile up: each write takes away the ones
        // left before it, and a child leaves at most its own.
        for (std::size_t n : temporaries()) EXPECT_LE(n, 1u) << where << ": temporary files pile up";
        in_file = *version;
        next = newest + 1;

        const pid_t reader = fork_child(fd, [&](int out) { report(out, kind.next_start(dir.path(), in_file)); });
        const std::vector<std::uint32_t> read_back = read_reports(fd);
        EXPECT_EQ(wait_child(reader), 0) << kind.name;
        ASSERT_EQ(read_back, std::vector<std::uint32_t>{in_file}) << where;
    }
    std::printf("%s: %d of %d kills came with the child stopped inside a write; the file reached version %u\n",
                kind.name, stopped_kills, kKills, in_file);
}

#if defined(__SANITIZE_THREAD__)
// The reading children end while threads of the program still run; the sanitizer's pause of a
// second before such an exit would only slow every one of them down.
extern "C" const char* __tsan_default_options() { return "atexit_sleep_ms=0"; }
#endif

INSTANTIATE_TEST_SUITE_P(Files, KilledWhileWriting, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });
