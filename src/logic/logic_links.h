#pragma once
// The serial thread as the logic thread sees it: a small interface, so that the connection
// state machine can be driven by a scripted link in tests. SerialThreadLink adapts the
// real SerialThread. (The render side is RenderLink of logic/render_link.h, header-only
// so that this library need not link the render library above it.)

#include <string>

#include "app/types.h"

namespace tavrel {

class SerialThread;

// The serial thread as the logic thread sees it.
class SerialLink {
 public:
  virtual ~SerialLink() = default;
  // Selects the port to use ("" closes it); returns at once.
  virtual void set_port(const std::string& port) = 0;
  // Changes the line rate of the open port and drops pending input.
  virtual void set_baud(int baud) = 0;
  // Queues one complete encoded frame for the port; never blocks.
  virtual void send_raw(const Bytes& frame) = 0;
  // True while a port is open.
  virtual bool is_connected() const = 0;
  // Waits at most timeout_s for a port to be open; returns whether one is.
  virtual bool wait_connected(double timeout_s) = 0;
};

// Adapts the real serial thread.
class SerialThreadLink final : public SerialLink {
 public:
  explicit SerialThreadLink(SerialThread& serial) : serial_(serial) {}
  void set_port(const std::string& port) override;
  void set_baud(int baud) override;
  void send_raw(const Bytes& frame) override;
  bool is_connected() const override;
  bool wait_connected(double timeout_s) override;

 private:
  SerialThread& serial_;
};

}  // namespace tavrel
