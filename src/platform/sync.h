#pragma once
// Cross-thread signals and queues: a waitable event and an unbounded FIFO queue.
// Both are tiny and lock-based; nothing here blocks forever unless asked to.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tavrel {

// A flag that threads can set, clear and wait on, with an optional time-out.
class Event {
 public:
  void set() {
    {
      std::lock_guard<std::mutex> g(m_);
      flag_ = true;
    }
    cv_.notify_all();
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
};

// Unbounded FIFO queue; putting never blocks.
template <typename T>
class Queue {
 public:
  void put(T item) {
    {
      std::lock_guard<std::mutex> g(m_);
      items_.push_back(std::move(item));
    }
    cv_.notify_one();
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
};

}  // namespace tavrel
