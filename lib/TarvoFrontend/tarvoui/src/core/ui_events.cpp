/*
 * Hands work over to the UI frame through three queues: SDL events, element callbacks for mods,
 * and posted tasks. Queueing an event or a task also requests a frame, while queueing a callback
 * does not. Callbacks are accepted only while a consumer is registered, and a counter kept beside
 * their queue bounds how many may wait.
 */
#include "tarvoui/ui_events.hpp"

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "tarvoui/ui_runtime.hpp"

namespace tarvoui {
namespace {

constexpr std::size_t initial_capacity = 1024;

moodycamel::ConcurrentQueue<SDL_Event>& event_queue() {
  static moodycamel::ConcurrentQueue<SDL_Event> queue(initial_capacity);
  return queue;
}

struct CallbackQueue {
  moodycamel::ConcurrentQueue<QueuedUICallback> queue{initial_capacity};
  // Records in the queue (reserved before enqueueing, released after dequeueing).
  std::atomic<std::size_t> count{0};
  std::atomic<bool> drop_reported{false};
  std::atomic<bool> consumer{false};
};
CallbackQueue& callback_queue() {
  static CallbackQueue q;
  return q;
}

}  // namespace

// The keymap change is ruled out first because its type lies inside the keyboard-to-joystick range
// tested below.
bool is_user_input(const SDL_Event& e) {
  if (e.type == SDL_KEYMAPCHANGED) return false;
  // Keys, text, mouse and joystick motion and buttons; controller axes, buttons and touch pads;
  // touches and gestures. Device arrivals, window and clipboard events are no input.
  return (e.type >= SDL_KEYDOWN && e.type < SDL_JOYDEVICEADDED) ||
         (e.type >= SDL_CONTROLLERAXISMOTION && e.type <= SDL_CONTROLLERBUTTONUP) ||
         (e.type >= SDL_CONTROLLERTOUCHPADDOWN && e.type <= SDL_CONTROLLERTOUCHPADUP) ||
         (e.type >= SDL_FINGERDOWN && e.type < SDL_CLIPBOARDUPDATE);
}

// Input that belongs to an error box is dropped here, before it reaches the queue. Motion is told
// apart because the box code remembers that the pointer moved.
void queue_event(const SDL_Event& event) {
  if (is_user_input(event) && is_input_for_error_box(event.type == SDL_MOUSEMOTION)) return;
  event_queue().enqueue(event);
  request_ui_frame();
}

bool try_dequeue_event(SDL_Event& event) { return event_queue().try_dequeue(event); }

bool queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback) {
  CallbackQueue& q = callback_queue();
  if (!q.consumer.load(std::memory_order_acquire)) return false;
  // The place is reserved before enqueueing, so producers running together cannot pass the limit.
  // fetch_add returns the old count: with a limit of 4, the caller that sees 3 takes the last
  // place, and one that sees 4 gives its reservation back.
  if (q.count.fetch_add(1, std::memory_order_acq_rel) >= max_queued_ui_callbacks) {
    q.count.fetch_sub(1, std::memory_order_acq_rel);
    // The exchange lets one caller print per full spell; a later take that yields records rearms
    // the message.
    if (!q.drop_reported.exchange(true)) {
      std::fprintf(stderr, "[UI] mod callback queue is full; further element events for mods are dropped\n");
    }
    return false;
  }
  if (!q.queue.enqueue(QueuedUICallback{resource, event, callback})) {
    q.count.fetch_sub(1, std::memory_order_acq_rel);
    return false;
  }
  return true;
}

std::vector<QueuedUICallback> take_queued_ui_callbacks() {
  CallbackQueue& q = callback_queue();
  std::vector<QueuedUICallback> out;
  QueuedUICallback record;
  while (q.queue.try_dequeue(record)) {
    out.push_back(std::move(record));
    q.count.fetch_sub(1, std::memory_order_acq_rel);
  }
  if (out.size() > 0) q.drop_reported.store(false);
  return out;
}

std::size_t queued_ui_callback_count() { return callback_queue().count.load(std::memory_order_acquire); }

void set_ui_callback_consumer(bool present) {
  // Cleared before the drain, so callers that check from then on are refused; the records drained
  // are discarded without being run.
  callback_queue().consumer.store(present, std::memory_order_release);
  if (!present) take_queued_ui_callbacks();
}
bool has_ui_callback_consumer() { return callback_queue().consumer.load(std::memory_order_acquire); }

namespace {
struct PostedTasks {
  std::mutex mutex;
  std::vector<std::function<void()>> tasks;
};
PostedTasks& posted() {
  static PostedTasks p;
  return p;
}
}  // namespace

void post_to_ui_frame(std::function<void()> task) {
  if (!task) return;
  {
    PostedTasks& p = posted();
    std::lock_guard lock(p.mutex);
    p.tasks.push_back(std::move(task));
  }
  request_ui_frame();
}

std::size_t run_posted_ui_tasks() {
  std::vector<std::function<void()>> tasks;
  {
    PostedTasks& p = posted();
    std::lock_guard lock(p.mutex);
    // Swapped out under the lock and run after its release, since a task that posts again would
    // otherwise lock this non-recursive mutex twice.
    tasks.swap(p.tasks);
  }
  // A task may post further work; it runs at the next frame.
  for (auto& t : tasks) t();
  return tasks.size();
}

}  // namespace tarvoui
