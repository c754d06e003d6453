#pragma once
// Cross-thread signals and queues: a waitable event and an unbounded FIFO queue.
// Both are tiny and lock-based; nothing here blocks forever unless asked to.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tavrel {

// A flag that threads can set, clear and wait on, with an optional time-out.
class Event {
 public:
  void set() {
    {
      std::lock_guard<std::mutex> g(m_);
      flag_ = true;
      for (const auto& [owner, fn] : notify_) fn();
    }
    cv_.notify_all();
  }
  // A waiter that blocks in something other than wait() (a toolkit's main loop, a window
  // system's event wait) is told of every set by `fn`, which must not block or touch this
  // event. One hook per owner; remove_notify takes it away.
  void add_notify(const void* owner, std::function<void()> fn) {
    std::lock_guard<std::mutex> g(m_);
    notify_.emplace_back(owner, std::move(fn));
  }
  void remove_notify(const void* owner) {
    std::lock_guard<std::mutex> g(m_);
    std::erase_if(notify_, [owner](const auto& n) { return n.first == owner; });
  }
  void clear() {
    std::lock_guard<std::mutex> g(m_);
    flag_ = false;
  }
  bool is_set() const {
    std::lock_guard<std::mutex> g(m_);
    return flag_;
  }
  // Waits until the event is set or the time runs out; returns whether it is set.
  bool wait(double timeout_s) const {
    std::unique_lock<std::mutex> l(m_);
    if (timeout_s <= 0) return flag_;
    return cv_.wait_for(l, std::chrono::duration<double>(timeout_s), [&] { return flag_; });
  }
  void wait() const {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return flag_; });
  }

 private:
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  bool flag_ = false;
  std::vector<std::pair<const void*, std::function<void()>>> notify_;
};

// Unbounded FIFO queue; putting never blocks.
template <typename T>
class Queue {
 public:
  void put(T item) {
    {
      std::lock_guard<std::mutex> g(m_);
      items_.push_back(std::move(item));
      // Under the lock, so that a consumer that removes its hook is never called after.
      if (notify_) notify_();
    }
    cv_.notify_one();
  }
  // A consumer that waits on something other than get() (a poll, a toolkit's main loop)
  // is told of every put by `fn`, which must not block or touch this queue. Empty: none.
  void set_notify(std::function<void()> fn) {
    std::lock_guard<std::mutex> g(m_);
    notify_ = std::move(fn);
  }
  std::optional<T> try_get() {
    std::lock_guard<std::mutex> g(m_);
    if (items_.empty()) return std::nullopt;
    T v = std::move(items_.front());
    items_.pop_front();
    return v;
  }
  // Waits at most timeout_s for an item.
  std::optional<T> get(double timeout_s) {
    std::unique_lock<std::mutex> l(m_);
    if (!cv_.wait_for(l, std::chrono::duration<double>(timeout_s), [&] { return !items_.empty(); }))
      return std::nullopt;
    T v = std::move(items_.front());
    items_.pop_front();
    return v;
  }
  bool empty() const {
    std::lock_guard<std::mutex> g(m_);
    return items_.empty();
  }
  std::size_t size() const {
    std::lock_guard<std::mutex> g(m_);
    return items_.size();
  }
  void clear() {
    std::lock_guard<std::mutex> g(m_);
    items_.clear();
  }

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<T> items_;
  std::function<void()> notify_;
};

}  // namespace tavrel
