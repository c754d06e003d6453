// The serial thread. Sections: public operations, the open/close cycle, the I/O loop.
//
// Locks: _port_lock (selection), _baud_lock (the port object) and the SharedState lock are
// each taken alone, never nested, and never held across a wait, except _baud_lock during
// set_baud's wait for output.

#include "link/serial_thread.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <exception>
#include <utility>
#include <vector>

#include "link/frame_classifier.h"
#include "platform/clock.h"

namespace tavrel {

using serial_thread::_dbg;

// --- Public operations -------------------------------------------------------------------

SerialThread::SerialThread(SharedState& shared, PacketBuffer& rx_pkt_buf, Queue<Bytes>& tx_queue,
                           PortOpener opener)
    : Thread("SerialThread"),
      _shared(shared),
      _rx_pkt_buf(rx_pkt_buf),
      _tx_queue(tx_queue),
      _opener(opener ? std::move(opener) : PortOpener(open_serial_port)) {
  // The I/O loop sleeps in poll until something happens; a queued frame is something.
  _tx_queue.set_notify([this] { _wake.signal(); });
}

SerialThread::~SerialThread() {
  _tx_queue.set_notify({});
  // The program never ends this thread (it dies with the process); an owner that goes
  // away first, as in tests, stops it so that it cannot outlive what it points at.
  _quit.set();
  _port_event.set();
  _wake.signal();
  join(10.0);
}

void SerialThread::set_port(const std::string& port_name) {
  {
    std::lock_guard<std::mutex> g(_port_lock);
    _port_name = port_name;
    _last_open_err_key.clear();
  }
  _port_event.set();
  _wake.signal();
}

void SerialThread::set_baud(int baud) {
  {
    std::lock_guard<std::mutex> g(_baud_lock);
    if (_ser && _ser->is_open()) {
      // Errors end the sequence quietly: the port keeps whatever state the failed step
      // left, and the I/O loop will notice a dead port on its own. Output that does not
      // leave at all is a port error of its own: the open period ends.
      const OutputWait sent = _wait_output_sent(*_ser);
      if (sent == OutputWait::stalled) {
        _dbg("[Serial] Output stalled: the device takes no data");
        _port_failed = true;
      } else if (sent == OutputWait::sent && !_ser->set_baud(baud)) {
        _ser->discard_input();
      }
    }
  }
  _flush_rx.set();
  _wake.signal();
}

SerialThread::OutputWait SerialThread::_wait_output_sent(SerialPort& ser) {
  const auto stall_ns = static_cast<std::int64_t>(_write_stall_s.load() * 1e9);
  std::int64_t progress_ns = monotonic_ns();
  std::size_t last = 0;
  bool first = true;
  for (;;) {
    auto waiting = ser.output_waiting();
    if (!waiting) return OutputWait::failed;
    if (waiting.value() == 0) return OutputWait::sent;
    const std::int64_t now = monotonic_ns();
    if (first || waiting.value() < last) progress_ns = now;
    first = false;
    last = waiting.value();
    if (now - progress_ns >= stall_ns) return OutputWait::stalled;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void SerialThread::send_raw(Bytes data) { _tx_queue.put(std::move(data)); }

bool SerialThread::is_connected() const {
  std::lock_guard<std::mutex> g(_baud_lock);
  return _ser && _ser->is_open();
}

void SerialThread::stop() {
  _quit.set();
  _port_event.set();
  _wake.signal();
}

void SerialThread::_process_frame(std::span<const std::uint8_t> frame) {
  classify_frame(frame, _shared, _rx_pkt_buf);
}

template <typename Fn>
auto SerialThread::_with_port(Fn&& fn) {
  std::lock_guard<std::mutex> g(_baud_lock);
  return fn(*_ser);
}

void SerialThread::_drop_queued_frames(const char* when) {
  std::size_t dropped = 0;
  while (_tx_queue.try_get()) ++dropped;
  if (dropped > 0)
    _dbg("[Serial] Dropped " + std::to_string(dropped) + " queued frame(s) " + when + ".");
}

// --- The open/close cycle ----------------------------------------------------------------

void SerialThread::run() {
  while (!_quit.is_set()) _cycle();
}

void SerialThread::_cycle() {
  std::string port_name;
  {
    std::lock_guard<std::mutex> g(_port_lock);
    port_name = _port_name;
  }
  if (port_name.empty()) {
    _port_event.clear();
    if (_quit.is_set()) return;
    _port_event.wait(NO_PORT_WAIT_S);
    return;
  }

  auto opened = _opener(port_name, OPEN_BAUD);
  if (!opened) {
    const std::string& e = opened.error().text;
    _dbg("[Serial] Cannot open " + port_name + ": " + e);
    const std::string err_key = port_name + ":" + e;
    bool is_new = false;
    {
      std::lock_guard<std::mutex> g(_port_lock);
      if (err_key != _last_open_err_key) {
        _last_open_err_key = err_key;
        is_new = true;
      }
    }
    if (is_new) _shared.with_lock([&](SharedState& s) { s.port_open_error = std::make_pair(port_name, e); });
    // Not cut short by set_port: a failing port is retried at this pace.
    _quit.wait(OPEN_RETRY_S);
    return;
  }

  _dbg("[Serial] Opened " + port_name + " @ " + std::to_string(OPEN_BAUD));
  // Frames queued while no port was open were meant for a port that is gone. Dropped
  // before is_connected turns true, so nothing sent for this port is lost.
  _drop_queued_frames("from before the port opened");
  _port_failed = false;
  {
    std::lock_guard<std::mutex> g(_baud_lock);
    _ser = std::move(opened.value());
  }
  _shared.with_lock([](SharedState& s) {
    s.port_open = true;
    s.baud_rate = OPEN_BAUD;
    s.dbg_rx_raw_bytes = 0;
    s.dbg_legacy_ctrl = 0;
    s.dbg_legacy_ascii = 0;
    s.dbg_err_pkts = 0;
    s.last_valid_pkt_ns = 0;
    s.last_stream_pkt_ns = 0;
  });
  connected_event.set();

  try {
    _io_loop(*_ser);
  } catch (const std::exception& ex) {
    _dbg(std::string("[Serial] IO loop exception: ") + ex.what());
  } catch (...) {
    _dbg("[Serial] IO loop exception: unknown error");
  }

  {
    std::lock_guard<std::mutex> g(_baud_lock);
    // Unsent output would hold the close until the device takes it, maybe never.
    _ser->discard_output();
    _ser->close();
    _ser.reset();
  }
  _port_failed = false;
  _dbg("[Serial] Port closed / disconnected.");
  _drop_queued_frames("at port close");
  _shared.with_lock([](SharedState& s) {
    s.port_open = false;
    s.connected = false;
    s.connecting = false;
    s.normal_mode = false;
    s.baud_rate = OPEN_BAUD;
    s.last_valid_pkt_ns = 0;
    s.last_stream_pkt_ns = 0;
  });
  connected_event.clear();
  // The stream loop sleeps until its next deadline; it must see the port gone now.
  _rx_pkt_buf.wake_stream_waiter();

  // A set_port that came before the close (the one that ended the period) does not
  // shorten the pause; only one made during it does.
  _port_event.clear();
  if (_quit.is_set()) return;
  _port_event.wait(CLOSE_PAUSE_S);
}

// --- The I/O loop ------------------------------------------------------------------------

bool SerialThread::_io_loop(SerialPort& ser) {
  std::vector<std::uint8_t> rx_raw;
  bool maybe_input = true;
  while (!_quit.is_set()) {
    // 1. Flush request from set_baud: bytes read at the old rate are not frames.
    if (_flush_rx.is_set()) {
      _flush_rx.clear();
      rx_raw.clear();
    }

    // 2. The selection moved away from this port, or the port stopped taking data.
    if (_port_failed) return false;
    {
      std::lock_guard<std::mutex> g(_port_lock);
      if (_port_name != ser.name()) return false;
    }

    // 3, 4. Waiting count and read, under the port lock. After a quiet wait the count is
    // known to be 0 and the ioctl is skipped: an idle port costs one poll per pass. Input
    // that lands meanwhile makes the next wait return at once.
    PortResult<Bytes> chunk = Bytes{};
    if (maybe_input) {
      chunk = _with_port([](SerialPort& p) -> PortResult<Bytes> {
        auto waiting = p.bytes_waiting();
        if (!waiting) return waiting.error();
        if (waiting.value() == 0) return Bytes{};
        return p.read(std::min(waiting.value(), READ_CHUNK_MAX));
      });
    }
    if (!chunk) return false;
    const bool got_input = !chunk.value().empty();
    if (got_input) {
      const Bytes& data = chunk.value();
      rx_raw.insert(rx_raw.end(), data.begin(), data.end());
      if (rx_raw.size() > RX_BUF_MAX)
        rx_raw.erase(rx_raw.begin(), rx_raw.end() - static_cast<std::ptrdiff_t>(RX_BUF_MAX));
      const std::size_t head = std::min(data.size(), DBG_LAST_RX_MAX);
      Bytes last_rx(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(head));
      _shared.with_lock([&](SharedState& s) {
        s.dbg_rx_raw_bytes += static_cast<std::int64_t>(data.size());
        s.dbg_last_rx = std::move(last_rx);
      });
    }

    // 5. Write every queued frame, one write each, in order.
    while (auto tx_data = _tx_queue.try_get()) {
      if (_with_port([&](SerialPort& p) { return p.write(*tx_data); })) return false;
    }

    // 6. Cut frames at each 0x0A; the tail waits for more bytes.
    std::size_t start = 0;
    for (;;) {
      auto it = std::find(rx_raw.begin() + static_cast<std::ptrdiff_t>(start), rx_raw.end(),
                          protocol::PKT_DELIM);
      if (it == rx_raw.end()) break;
      const auto idx = static_cast<std::size_t>(it - rx_raw.begin());
      if (idx > start) {
        const Bytes frame(rx_raw.begin() + static_cast<std::ptrdiff_t>(start), it);
        _process_frame(frame);
      }
      start = idx + 1;
    }
    if (start > 0) rx_raw.erase(rx_raw.begin(), rx_raw.begin() + static_cast<std::ptrdiff_t>(start));

    // 7. Let a burst gather (see RX_GATHER_S), then wait for input, or for the wake-up
    // that every queued frame, selection, baud change and stop signals, with no time
    // limit: nothing in an open period is timed here. A hang-up ends the period. The wait runs without _baud_lock so that set_baud
    // and is_connected are not held up by it; only this thread closes the port, so it
    // cannot vanish meanwhile. Signals given before the drain below are seen by the next
    // pass; later ones leave the descriptor readable for the next wait.
    if (got_input) _wake.wait(RX_GATHER_S);
    auto waited = ser.wait_readable(_wake.fd() >= 0 ? -1.0 : POLL_WAIT_S, _wake.fd());
    _wake.drain();
    if (!waited) return false;
    maybe_input = waited.value();
  }
  return true;
}

}  // namespace tavrel
