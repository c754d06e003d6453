#pragma once
// A named thread owned by one object, like the daemon threads the program's design assumes:
// start() runs run() on its own thread, join() waits with a time-out, and a thread still
// running when its owner is destroyed is abandoned rather than blocking the process.

#include <memory>
#include <string>
#include <thread>

#include "platform/sync.h"

namespace tavrel {

class Thread {
 public:
  explicit Thread(std::string name) : name_(std::move(name)) {}
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  void start();
  // Waits at most timeout_s for run() to end; returns whether it has ended.
  bool join(double timeout_s);
  bool is_alive() const { return started_ && !done_->is_set(); }
  bool started() const { return started_; }
  const std::string& name() const { return name_; }

 protected:
  virtual void run() = 0;

 private:
  std::string name_;
  std::thread thread_;
  bool started_ = false;
  std::shared_ptr<Event> done_ = std::make_shared<Event>();
};

// Names the calling thread as the OS shows it (at most 15 characters are kept).
void set_current_thread_name(const std::string& name);

}  // namespace tavrel
