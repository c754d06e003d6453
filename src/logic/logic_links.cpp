/*
 * Forwards each SerialLink call unchanged to the wrapped SerialThread.
 */
#include "logic/logic_links.h"

#include "link/serial_thread.h"

namespace tavrel {

void SerialThreadLink::set_port(const std::string& port) { serial_.set_port(port); }
void SerialThreadLink::set_baud(int baud) { serial_.set_baud(baud); }
void SerialThreadLink::send_raw(const Bytes& frame) { serial_.send_raw(frame); }
bool SerialThreadLink::is_connected() const { return serial_.is_connected(); }
// Returns whether the thread's connected event fired within timeout_s.
bool SerialThreadLink::wait_connected(double timeout_s) { return serial_.connected_event.wait(timeout_s); }

}  // namespace tavrel
