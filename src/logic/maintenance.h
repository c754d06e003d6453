#pragma once
// Device maintenance and update checks as the rest of the logic thread calls them. The
// operations themselves are members of LogicThread; this header holds the free ones.

#include <memory>
#include <mutex>
#include <string>

namespace tavrel {

struct SharedState;

// Lets a daemon worker publish into a SharedState only while its owner still exists:
// the owner closes the gate before the state goes away.
struct PublishGate {
  std::mutex m;
  bool open = true;
  template <typename Fn>
  void publish(Fn&& fn) {
    std::lock_guard<std::mutex> g(m);
    if (open) fn();
  }
  void close() {
    std::lock_guard<std::mutex> g(m);
    open = false;
  }
};

// Starts the program update check the user asked for ("ManualUpdateCheck"); its answer
// arrives in manual_update_result. Returns at once.
void _start_manual_update_check(SharedState& shared);
void _start_manual_update_check(SharedState& shared, std::shared_ptr<PublishGate> gate);

// The plain file name under which a firmware download from url is stored: no query, no
// folder, no drive, ".bin" added when it has no extension, "firmware.bin" when nothing
// usable is left.
std::string firmware_file_name_from_url(const std::string& url);

}  // namespace tavrel
