#include "tarvoui/ui_events.hpp"

#include <concurrentqueue/concurrentqueue.h>

#include <atomic>
#include <cstdio>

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
};
CallbackQueue& callback_queue() {
  static CallbackQueue q;
  return q;
}

}  // namespace

void queue_event(const SDL_Event& event) { event_queue().enqueue(event); }

bool try_dequeue_event(SDL_Event& event) { return event_queue().try_dequeue(event); }

bool queue_ui_callback(ResourceId resource, const Event& event, const UICallback& callback) {
  CallbackQueue& q = callback_queue();
  if (q.count.fetch_add(1, std::memory_order_acq_rel) >= max_queued_ui_callbacks) {
    q.count.fetch_sub(1, std::memory_order_acq_rel);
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

}  // namespace tarvoui
