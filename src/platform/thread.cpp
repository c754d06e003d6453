/*
 * Runs run() on a std::thread under the object's name, reports any exception that escapes it to
 * stderr, then sets the shared done event that join() waits on and that the destructor checks to
 * choose between join and detach.
 */
#include "platform/thread.h"

#include <pthread.h>

#include <cstdio>
#include <exception>

namespace tavrel {

Thread::~Thread() {
  if (thread_.joinable()) {
    if (done_->is_set())
      thread_.join();
    else
      thread_.detach();
  }
}

void Thread::start() {
  if (started_) return;
  started_ = true;
  // The lambda's own copy keeps the event alive even after a destructor has detached the thread.
  auto done = done_;
  thread_ = std::thread([this, done] {
    set_current_thread_name(name_);
    try {
      run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", name_.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "%s: unknown error\n", name_.c_str());
    }
    done->set();
  });
}

bool Thread::join(double timeout_s) {
  if (!started_) return true;
  if (!done_->wait(timeout_s)) return false;
  if (thread_.joinable()) thread_.join();
  return true;
}

void set_current_thread_name(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace tavrel
