/*
 * Each call on the context appends its name to a ContextRecord, along with any argument worth
 * checking, and wakes tests that wait for it. A test sets the answers in the record first, points
 * g_record at it and hands make_recording_context to the layer, which then calls the context from
 * its own threads. The context holds only a reference, so the record must outlive it.
 */
#pragma once
// A render context that records what the gfx thread asks of it.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel/renderer_context.hpp"

namespace ostrel_test {

struct ContextRecord {
    std::mutex mutex;
    // Waiters share `mutex` with the recording calls, so a call cannot slip in unseen between
    // their check and their sleep.
    std::condition_variable called;  // notified after every call is recorded
    std::vector<std::string> calls;
    std::vector<std::uint32_t> dummy_framebuffers;
    std::vector<std::array<std::uint32_t, 16>> tasks;
    std::vector<ostrel::ViRegisters> screens;
    std::vector<std::pair<std::int32_t, std::int32_t>> config_changes;  // (applied, new) res_option
    // The context reads this and the next two answers without the mutex, so set them before its
    // thread starts.
    bool valid = true;
    ostrel::renderer::SetupResult setup_result = ostrel::renderer::SetupResult::Success;
    ostrel::renderer::GraphicsApi api = ostrel::renderer::GraphicsApi::Vulkan;
    bool accept_config = true;
    bool created_with_developer_mode = false;
    // Contexts now alive. It drops just after "destroyed" is recorded, so seeing that call does
    // not yet mean 0; join the thread first.
    std::atomic<int> live{0};

    void add(std::string c) {
        add(std::move(c), [] {});
    }
    // Records a call and, under the same lock, what it carried.
    template <class Also>
    void add(std::string c, Also&& also) {
        {
            std::lock_guard lock(mutex);
            calls.push_back(std::move(c));
            // Runs under the lock, so a waiter that sees the name also finds its data. It must not
            // call add or count on this record, since the mutex is not recursive.
            also();
        }
        called.notify_all();
    }
    std::size_t count(const std::string& c) {
        std::lock_guard lock(mutex);
        return count_locked(c);
    }
    // The caller must hold `mutex`; wait_for_calls uses this form because its predicate runs with
    // the lock already taken.
    std::size_t count_locked(const std::string& c) const {
        std::size_t n = 0;
        for (const auto& s : calls) n += s == c;
        return n;
    }
    // Waits until `c` has been called at least `n` times; a call that never comes is left to
    // CTest's timeout.
    void wait_for_calls(const std::string& c, std::size_t n) {
        std::unique_lock lock(mutex);
        // Counts calls from the start of the record, not from this point, so a call that came
        // earlier satisfies the wait at once.
        called.wait(lock, [&] { return count_locked(c) >= n; });
    }
};

inline ContextRecord* g_record = nullptr;

class RecordingContext : public ostrel::renderer::RendererContext {
public:
    explicit RecordingContext(ContextRecord& r) : r_(r) { ++r_.live; }
    ~RecordingContext() override {
        r_.add("destroyed");
        --r_.live;
    }
    bool valid() override {
        r_.add("valid");
        return r_.valid;
    }
    ostrel::renderer::SetupResult get_setup_result() override {
        r_.add("get_setup_result");
        return r_.setup_result;
    }
    ostrel::renderer::GraphicsApi get_chosen_api() override {
        r_.add("get_chosen_api");
        return r_.api;
    }
    bool update_config(const ostrel::renderer::GraphicsConfig& applied,
                       const ostrel::renderer::GraphicsConfig& new_config) override {
        // Copied out under the record's lock, so a test may change accept_config under that lock
        // while the layer runs.
        bool accept = false;
        r_.add("update_config", [&] {
            r_.config_changes.emplace_back(applied.res_option, new_config.res_option);
            accept = r_.accept_config;
        });
        return accept;
    }
    void enable_instant_present() override { r_.add("enable_instant_present"); }
    void send_dl(const std::uint32_t* task) override {
        // The 16 words are copied, so the record stays valid after the caller reuses the task's
        // memory.
        std::array<std::uint32_t, 16> t;
        std::copy(task, task + 16, t.begin());
        r_.add("send_dl", [&] { r_.tasks.push_back(t); });
    }
    void run_dummy_workload(std::uint32_t framebuffer) override {
        r_.add("run_dummy_workload", [&] { r_.dummy_framebuffers.push_back(framebuffer); });
    }
    void update_screen() override {
        // Stores the register values as they are at this call; later changes do not alter the
        // entry.
        r_.add("update_screen", [&] { r_.screens.push_back(*ostrel::get_vi_registers()); });
    }
    void shutdown() override { r_.add("shutdown"); }
    std::int32_t get_display_framerate() override {
        r_.add("get_display_framerate");
        return 60;
    }
    float get_resolution_scale() override {
        r_.add("get_resolution_scale");
        return 1.0f;
    }
    void prepare_for_game() override { r_.add("prepare_for_game"); }

private:
    ContextRecord& r_;
};

inline std::unique_ptr<ostrel::renderer::RendererContext> make_recording_context(std::uint8_t*, ostrel::WindowHandle,
                                                                                 bool developer_mode) {
    // Written before "created" is recorded, so a test that has waited for that call reads the
    // final value.
    g_record->created_with_developer_mode = developer_mode;
    g_record->add("created");
    return std::make_unique<RecordingContext>(*g_record);
}

}  // namespace ostrel_test
