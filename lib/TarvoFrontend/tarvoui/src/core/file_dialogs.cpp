#include "tarvoui/file_dialogs.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "ostrel/threads.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/platform/dialogs.hpp"
#include "tarvoui/ui_events.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {
namespace {

// One dialog, from its start until its answer has been handled.
struct DialogRun {
  tarvo::platform::WaitStop stop;
  std::atomic<bool> closed{false};  // closed by close_file_dialogs: its answer is not handed on
  bool answered = false;            // its answer was posted (under the dialogs' mutex)
};

struct Dialogs {
  std::mutex mutex;
  std::shared_ptr<DialogRun> up;  // the dialog up, until its answer has been handled
  std::thread worker;              // the thread of the dialog up, or of the last one
  std::condition_variable answered;
  ~Dialogs() {
    // Nobody closed the dialogs (no UI shutdown): the thread still ends and is joined.
    if (up) up->stop.request();
    if (worker.joinable()) worker.join();
  }
};
Dialogs& dialogs() {
  static Dialogs d;
  return d;
}

// Starts `show` (which runs the dialog and returns the task that hands its answer on) on the
// dialog's own thread; the task runs on the UI frame.
bool start_dialog(std::function<std::function<void()>()> show) {
  Dialogs& d = dialogs();
  std::lock_guard lock(d.mutex);
  if (d.up) return false;
  // The last dialog's thread has posted its answer, which has been handled: it has ended or is
  // about to, without taking the mutex again.
  if (d.worker.joinable()) d.worker.join();
  auto run = std::make_shared<DialogRun>();
  d.up = run;
  d.worker = std::thread([run, show = std::move(show)] {
    ostrel::set_native_thread_name("File Dialog");
    std::function<void()> answer;
    {
      const tarvo::platform::WaitStopScope scope(run->stop);
      answer = show();
    }
    // Posted under the dialogs' mutex: once the answer has been handled (and the dialog is no
    // longer up) this thread takes the mutex no more, so that the next dialog's start may join
    // it while holding the mutex.
    Dialogs& dd = dialogs();
    {
      std::lock_guard l(dd.mutex);
      post_to_ui_frame([run, answer = std::move(answer)] {
        {
          Dialogs& d2 = dialogs();
          std::lock_guard l2(d2.mutex);
          if (d2.up == run) d2.up.reset();
        }
        if (!run->closed.load(std::memory_order_acquire)) answer();
      });
      run->answered = true;
    }
    dd.answered.notify_all();
  });
  request_ui_frame();
  return true;
}

}  // namespace

bool open_file_dialog_beside_frame(std::string title, FileChosen done) {
  if (!done) throw std::bad_function_call();
  return start_dialog([title = std::move(title), done = std::move(done)]() -> std::function<void()> {
    bool chosen = false;
    std::filesystem::path path;
    tarvo::open_file_dialog([&](bool ok, const std::filesystem::path& p) {
      chosen = ok;
      path = p;
    }, title);
    return [done, chosen, path] { done(chosen, path); };
  });
}

bool open_files_dialog_beside_frame(std::string title, FilesChosen done) {
  if (!done) throw std::bad_function_call();
  return start_dialog([title = std::move(title), done = std::move(done)]() -> std::function<void()> {
    bool chosen = false;
    std::vector<std::filesystem::path> paths;
    tarvo::open_file_dialog_multiple([&](bool ok, const std::vector<std::filesystem::path>& p) {
      chosen = ok;
      paths = p;
    }, title);
    return [done, chosen, paths] { done(chosen, paths); };
  });
}

bool is_file_dialog_up() {
  Dialogs& d = dialogs();
  std::lock_guard lock(d.mutex);
  return d.up != nullptr;
}

bool wait_for_file_dialog_answer(std::chrono::milliseconds limit) {
  Dialogs& d = dialogs();
  std::unique_lock lock(d.mutex);
  const std::shared_ptr<DialogRun> run = d.up;
  if (!run) return true;
  return d.answered.wait_for(lock, limit, [&] { return run->answered; });
}

void close_file_dialogs() {
  Dialogs& d = dialogs();
  std::shared_ptr<DialogRun> run;
  std::thread worker;
  {
    std::lock_guard lock(d.mutex);
    run = std::move(d.up);
    worker = std::move(d.worker);
  }
  if (run) {
    run->closed.store(true, std::memory_order_release);
    run->stop.request();
  }
  if (worker.joinable()) worker.join();
}

}  // namespace tarvoui
