#pragma once
// The serial thread: the one place where the adapter's port is opened, read, written and
// closed. It opens whichever port is selected (again after every failure or close, for as
// long as it stays selected), writes the frames queued on tx_queue, cuts the incoming bytes
// into 0x0A-delimited frames and classifies each one (frame_classifier.h).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "app/shared_state.h"
#include "app/types.h"
#include "link/packet_buffer.h"
#include "platform/debug.h"
#include "platform/serial_port.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/wake_fd.h"

namespace tavrel {

namespace serial_thread {

// Debug switch of this module; start-up sets it from -d. The serial thread reads it on
// every frame while another thread may set it, so it is atomic.
inline std::atomic<bool> _debug{false};

template <typename... Args>
void _dbg(const Args&... args) {
  if (_debug.load(std::memory_order_relaxed)) write_debug_line(debug_join(args...));
}

}  // namespace serial_thread

class SerialThread : public Thread {
 public:
  static constexpr int OPEN_BAUD = 115200;
  static constexpr std::size_t RX_BUF_MAX = 65536;     // receive-buffer cap (newest bytes kept)
  static constexpr std::size_t READ_CHUNK_MAX = 4096;  // most bytes read in one pass
  static constexpr std::size_t DBG_LAST_RX_MAX = 64;
  // Idle wait on the port per pass when no wake-up descriptor could be made; with one,
  // the loop waits until input, a queued frame, a new selection or a stop.
  static constexpr double POLL_WAIT_S = 0.001;
  // After a pass that read input, how long a burst may gather before the next read. A
  // lone report after a quiet spell is read at once; in a stream of a thousand reports
  // a second, reading each on its own would wake this thread and the logic thread a
  // thousand times a second, for a window that shows at most sixty frames. A queued
  // frame, a new selection or a stop ends the pause.
  static constexpr double RX_GATHER_S = 0.004;
  static constexpr double NO_PORT_WAIT_S = 0.5;
  static constexpr double OPEN_RETRY_S = 0.5;
  static constexpr double CLOSE_PAUSE_S = 1.0;

  using PortOpener =
      std::function<PortResult<std::unique_ptr<SerialPort>>(const std::string& name, int baud)>;

  // `opener` defaults to the real termios ports; tests pass scripted ones.
  SerialThread(SharedState& shared, PacketBuffer& rx_pkt_buf, Queue<Bytes>& tx_queue,
               PortOpener opener = {});
  ~SerialThread() override;

  // Selects the port to open; the empty text selects none. Any thread.
  void set_port(const std::string& port_name);
  // Waits for written output, changes the rate and drops unread input on the open port,
  // then asks the I/O loop to drop what it has read but not yet cut into frames. Output
  // that stops leaving the port for the write stall limit is a port error: the wait ends
  // and the port is closed.
  void set_baud(int baud);
  // Queues one complete frame; never blocks. Frames still queued when their port closes,
  // or queued while no port was open, are dropped: they never reach another port.
  void send_raw(Bytes data);
  // True while a port is open.
  bool is_connected() const;
  // Ends the thread at its next check (the program never calls it: its serial thread
  // lives as long as the process). The destructor stops and joins.
  void stop();
  // Tests: how long written output may stay without progress (PORT_WRITE_STALL_S).
  void set_write_stall_limit(double seconds) { _write_stall_s = seconds; }

  // Set while a port is open.
  Event connected_event;

  // Classifies one received frame (never empty, no 0x0A in it).
  void _process_frame(std::span<const std::uint8_t> frame);

 protected:
  void run() override;

 private:
  void _cycle();
  bool _io_loop(SerialPort& ser);  // false: ended by a port error or a port change
  // Polls the output queue down: sent, failed (a port error), or stalled (no progress for
  // the write stall limit).
  enum class OutputWait { sent, failed, stalled };
  OutputWait _wait_output_sent(SerialPort& ser);
  void _drop_queued_frames(const char* when);
  template <typename Fn>
  auto _with_port(Fn&& fn);

  SharedState& _shared;
  PacketBuffer& _rx_pkt_buf;
  Queue<Bytes>& _tx_queue;
  PortOpener _opener;

  std::string _port_name;
  mutable std::mutex _port_lock;  // guards _port_name, _last_open_err_key
  Event _port_event;
  std::unique_ptr<SerialPort> _ser;
  mutable std::mutex _baud_lock;  // guards _ser and every operation on it
  Event _flush_rx;
  std::string _last_open_err_key;
  Event _quit;
  // Wakes the I/O loop's wait on the port: queued frames, selection, baud change, stop.
  WakeFd _wake;
  // set_baud found the port taking no data; the I/O loop ends the open period.
  std::atomic<bool> _port_failed{false};
  std::atomic<double> _write_stall_s{PORT_WRITE_STALL_S};
};

}  // namespace tavrel
