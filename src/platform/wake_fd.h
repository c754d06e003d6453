#pragma once
// A descriptor that one thread can poll on next to others and any thread can make
// readable: the wake-up of a loop that waits in poll() for input, so that work handed to
// it from elsewhere (a queued write, a new selection, a stop) is taken at once instead of
// at the next timer tick.

namespace tavrel {

class WakeFd {
 public:
  WakeFd();
  ~WakeFd();
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;

  // Makes the descriptor readable until the next drain. Any thread; never blocks.
  void signal();
  // Takes every signal given so far. The waiting thread calls it when poll reports the
  // descriptor readable.
  void drain();
  // Waits at most timeout_s for a signal, without taking it; returns whether one came.
  // Without a descriptor it just sleeps the time out.
  bool wait(double timeout_s) const;
  // For poll(); -1 when the descriptor could not be made (waits then end on their own
  // time-out only, which callers must allow for).
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace tavrel
