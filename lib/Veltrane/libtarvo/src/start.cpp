#include "tarvo/start.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/ostrel.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/heap.hpp"
#include "tarvo/mod_api.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/mod_hooks.hpp"
#include "tarvo/platform/crash.hpp"
#include "tarvo/platform/platform.hpp"
#include "tarvo/rdram.hpp"
#include "tarvo/registry.hpp"
#include "tarvo/runtime_state.hpp"
#include "tarvo/save.hpp"

namespace tarvo {

void game_start_thread_body(std::uint8_t* rdram, ostrel::WindowHandle window);

namespace {

// Enabled by the user or as a dependency of an enabled mod.
bool is_mod_active(const std::string& mod_id) {
    return mods::is_mod_enabled(mod_id) || mods::is_mod_auto_enabled(mod_id);
}

// A start request wakes the Game Start Thread.
void on_start_request() {
    game_status.store(game_status_start, std::memory_order_release);
    game_status.notify_all();
}

void handle_arguments(int argc, char** argv) {
    if (argc <= 1 || argv == nullptr) return;
    std::optional<std::string> game;
    std::optional<std::string> game_mode;
    bool game_mode_asked = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--game") == 0) {
            if (i + 1 < argc) {
                game = argv[++i];
            } else {
                std::fprintf(stderr, "No argument was specified for the game. Possible options are:\n");
                list_games();
            }
        } else if (std::strcmp(argv[i], "--game-mode") == 0) {
            game_mode_asked = true;
            if (i + 1 < argc) game_mode = argv[++i];
        }
    }
    if (game) {
        const GameEntry* entry = find_game_entry_by_mod_game_id(*game);
        if (entry == nullptr) {
            std::fprintf(stderr, "Game \"%s\" is not available. Possible options are:\n", game->c_str());
            list_games();
            return;
        }
        if (!is_rom_valid(entry->game_id)) {
            std::fprintf(stderr, "Game \"%s\" does not have a valid ROM. Please select a ROM on the launcher first.\n",
                         game->c_str());
            return;
        }
        // A game mode is a mod of this game that offers one; it is accepted while the mod is
        // enabled, by the user or as a dependency of an enabled mod.
        std::string accepted_mode;
        if (game_mode || game_mode_asked) {
            const std::vector<mods::ModDetails> details = mods::get_all_mod_details(entry->mod_game_id);
            if (game_mode) {
                const auto offered = std::find_if(details.begin(), details.end(), [&](const mods::ModDetails& d) {
                    return d.custom_gamemode && d.mod_id == *game_mode;
                });
                if (offered == details.end()) {
                    std::fprintf(stderr, "Game mode \"%s\" is not available. Possible options are:\n",
                                 game_mode->c_str());
                    list_game_modes(details);
                } else if (is_mod_active(offered->mod_id)) {
                    accepted_mode = offered->mod_id;
                } else {
                    std::fprintf(stderr, "Game mode \"%s\" is disabled. Please enable it on the mods menu first.\n",
                                 game_mode->c_str());
                }
            } else {
                std::fprintf(stderr, "No argument was specified for the game mode. Possible options are:\n");
                list_game_modes(details);
            }
        }
        start_game(entry->game_id, accepted_mode);
    } else if (game_mode_asked && !game_mode) {
        std::fprintf(stderr,
                     "No argument was specified for the game mode. The game must be specified first to show the "
                     "options.\n");
    }
}

// The shutdown after the main loop joins threads that a stuck renderer (a GPU fence that is
// never signalled) or game can hold for ever. Once the exit was asked for, the process ends
// within `shutdown_deadline()` and `save_write_limit` whatever they do: when the joins have not
// finished by then, what the game saved is written (whole, through its backup file, never
// through the saving thread, which may be the very thread that hangs) and the process ends at
// once, naming on standard error the thread the shutdown waits for and every named thread that
// has not ended, with where each one waits (a report bounded by platform::report_time_limit).
// Settings are written when they change, so nothing else is pending; a thread that does not end
// is a fault, so the status says the end failed (`deadline_status`).
// TARVO_SHUTDOWN_DEADLINE=abort ends it with SIGABRT instead, so that a test sees a hang.
// The build sets the deadline (TARVO_SHUTDOWN_DEADLINE_MS): the sanitizer builds, whose
// shutdown is several times slower, get one that fits their slowdown.
#ifndef TARVO_SHUTDOWN_DEADLINE_MS
#error "The build sets TARVO_SHUTDOWN_DEADLINE_MS"
#endif
constexpr std::chrono::milliseconds shutdown_grace{TARVO_SHUTDOWN_DEADLINE_MS};
constexpr std::chrono::milliseconds save_write_limit{2000};
constexpr int deadline_status = EXIT_FAILURE;

bool deadline_aborts() {
    const char* v = std::getenv("TARVO_SHUTDOWN_DEADLINE");
    return v != nullptr && std::strcmp(v, "abort") == 0;
}

// Writes the save data owed to the disk on a thread of its own, waiting for it at most
// `save_write_limit`: neither a saving thread stuck inside a write (whose lock the write waits
// for) nor a disk that does not answer can hold the end. That thread is detached: the process
// ends right after, whether it finished or not (a write cut off then leaves the file's earlier
// whole version).
void write_save_data_within_limit() {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([outcome] {
        platform::set_current_thread_name("Final Save");
        write_owed_save_data();
        {
            std::lock_guard lock(outcome->mutex);
            outcome->finished = true;
        }
        outcome->done.notify_all();
    }).detach();
    std::unique_lock lock(outcome->mutex);
    if (!outcome->done.wait_for(lock, save_write_limit, [&] { return outcome->finished; }))
        std::fprintf(stderr, "[WARN] Save data not written at the end: the write does not finish\n");
}

class ShutdownDeadline {
public:
    // Made on the thread that shuts down: its stack is the first of the report.
    ShutdownDeadline()
        : aborts_(deadline_aborts()),
          shutting_down_(platform::current_thread_id()),
          thread_([this] { watch(); }) {}
    ~ShutdownDeadline() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ShutdownDeadline(const ShutdownDeadline&) = delete;
    ShutdownDeadline& operator=(const ShutdownDeadline&) = delete;

    // What the shutdown waits for now ("the Saving Thread"), named if the deadline fires.
    void waiting_for(const char* what) { waiting_for_.store(what, std::memory_order_release); }

private:
    void watch() {
        platform::set_current_thread_name("Shutdown Deadline");
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, shutdown_grace, [this] { return done_; })) return;
        lock.unlock();
        std::fprintf(stderr,
                     "The program did not finish shutting down within %lld ms (a thread does not end: it waits for "
                     "%s); saved data is written and the program ends now.\n",
                     static_cast<long long>(shutdown_grace.count()), waiting_for_.load(std::memory_order_acquire));
        std::fflush(stderr);
        write_save_data_within_limit();
        // The report ends within the crash reports' time limit too, whatever a thread it asks
        // for its stack or the symbolizer does: then the process ends as it would have.
        platform::bound_report(aborts_ ? SIGABRT : 0, deadline_status);
        report_threads();
        std::fflush(nullptr);
        // The threads are reported: the abort is not reported again as a crash.
        if (aborts_) platform::abort_without_report();
        std::_Exit(deadline_status);
    }

    // The thread that shuts down, then every named thread that has not ended (the one waited
    // for among them), each with where it waits.
    void report_threads() const {
        std::vector<std::uint64_t> threads{shutting_down_};
        for (std::uint64_t tid : platform::named_threads())
            if (tid != shutting_down_) threads.push_back(tid);
        std::fprintf(stderr, "Threads that have not ended (the first shuts down and waits for the others):\n");
        platform::print_threads(stderr, threads);
    }

    const bool aborts_;
    const std::uint64_t shutting_down_;
    std::atomic<const char*> waiting_for_{"the Game Start Thread"};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace

std::chrono::milliseconds shutdown_deadline() { return shutdown_grace; }

void request_exit() {
    raise_exit_flag();
    std::uint32_t expected = game_status_none;
    game_status.compare_exchange_strong(expected, game_status_exit, std::memory_order_acq_rel);
    game_status.notify_all();
    clear_current_game();
}

void list_games() {
    for (const std::string& id : registered_game_ids()) {
        const GameEntry* e = find_game_entry(id);
        if (e == nullptr) continue;
        std::fprintf(stderr, "\"%s\" (%s)%s\n", e->mod_game_id.c_str(), e->display_name.c_str(),
                     is_rom_valid(id) ? "" : " (No ROM)");
    }
}

void list_game_modes(const std::vector<mods::ModDetails>& details) {
    for (const mods::ModDetails& d : details) {
        if (!d.custom_gamemode) continue;
        std::fprintf(stderr, "\"%s\" (%s)%s\n", d.mod_id.c_str(), d.display_name.c_str(),
                     is_mod_active(d.mod_id) ? "" : " (Disabled)");
    }
}

bool start(const RuntimeConfig& config) {
    set_project_version(config.project_version);
    check_registered_roms();
    set_rsp_microcode_lookup(config.rsp_callbacks.get_rsp_microcode);
    ostrel::preinit({ostrel::rsp_init, ostrel::rsp_run_task}, config.renderer_callbacks, config.audio_callbacks,
                    config.input_callbacks, config.window_handle, config.events_callbacks,
                    config.error_handling_callbacks.message_box, config.threads_callbacks.get_game_thread_name);
    ostrel::set_entry_runner(run_game_entry);
    set_start_request_handler(on_start_request);

    GfxCallbacks::gfx_data_t gfx = nullptr;
    if (config.gfx_callbacks.create_gfx != nullptr) gfx = config.gfx_callbacks.create_gfx();
    ostrel::WindowHandle window = config.window_handle;
    if (window.is_none() && config.gfx_callbacks.create_window != nullptr)
        window = config.gfx_callbacks.create_window(gfx);

    const MessageRequeueFlags& f = config.message_requeue_flags;
    ostrel::set_runtime_flags(f.timer, f.sp, f.si, f.ai, f.vi, f.pi, f.dp);

    // The mods folder, the mod configuration folder and the paths of "mods.json"; then every
    // mod is opened and the enabled mods and their order are settled.
    if (std::string error; !mods::initialize_mods(&error)) {
        ostrel::report_error(error);
        return false;
    }
    mods::scan_mods();

    auto* rdram = static_cast<std::uint8_t*>(platform::reserve_address_space(rdram_reserved_size));
    if (rdram == nullptr || !platform::commit_memory(rdram, rdram_committed_size)) {
        if (rdram != nullptr) platform::release_address_space(rdram, rdram_reserved_size);
        ostrel::report_error("Failed to allocate memory!");
        return false;
    }

    register_heap_exports();
    mods::register_config_exports();
    mods::register_hook_exports();

    std::thread game_start_thread(game_start_thread_body, rdram, window);

    handle_arguments(config.argc, config.argv);

    while (!exit_requested()) {
        platform::sleep_ns(1'000'000);
        if (config.gfx_callbacks.update_gfx != nullptr) config.gfx_callbacks.update_gfx(gfx);
    }

    exit_semaphore.signal();
    std::optional<ShutdownDeadline> deadline;
    deadline.emplace();

    game_start_thread.join();
    deadline->waiting_for("the Gfx Thread, the VI Thread and the SP Task Thread");
    ostrel::join_event_threads();
    // Console threads still blocked in the game unwind at their next rescheduling point.
    deadline->waiting_for("the console threads");
    const bool console_threads_ended = ostrel::end_console_threads(std::chrono::seconds(1));
    deadline->waiting_for("the console threads' cleaner");
    ostrel::join_thread_cleaner();
    deadline->waiting_for("the Saving Thread");
    join_saving_thread();
    // The UI has shut down with the renderer, so no mod is enabled or moved any more: a change
    // still waiting for the saving delay is written now, not dropped with the process.
    deadline->waiting_for("the mods' settings to be written");
    mods::end_mods_saving();
    // The Timer Thread keeps its own copies of the timers; it is stopped before console RAM
    // goes away all the same, so no host thread of the layer outlives the image.
    deadline->waiting_for("the Timer Thread");
    ostrel::join_timer_thread();
    deadline.reset();

    // A console thread that never reached a rescheduling point may still be reading the image:
    // it is left mapped until the process ends rather than released under that thread.
    if (!console_threads_ended) {
        std::printf("A console thread did not end; console memory is kept until the program exits\n");
        return true;
    }
    if (!platform::release_address_space(rdram, rdram_reserved_size)) std::printf("Failed to free rdram\n");
    return true;
}

}  // namespace tarvo
