// The serial thread against scripted ports: open failures, write failures, hang-ups,
// baud changes and the fields each step publishes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <type_traits>

#include "link/fake_serial_port.h"
#include "link/link_test_util.h"
#include "link/serial_thread.h"

namespace tavrel {
namespace {

using test::FakeLine;
using test::hex;
using test::wait_until;

Bytes frame_of(std::uint8_t type, std::uint16_t seq, const Bytes& payload) {
  return protocol::encode_for_tx(protocol::build_raw_packet(type, seq, payload));
}

PortError error(PortErrorKind kind, const std::string& text) { return PortError{kind, 0, text}; }

class SerialThreadFake : public ::testing::Test {
 protected:
  void TearDown() override { serial_thread::_debug = false; }

  template <typename Fn>
  auto locked(Fn fn) {
    return shared.with_lock(fn);
  }
  bool port_open() {
    return locked([](SharedState& s) { return s.port_open; });
  }
  // What the render thread does: take the one-shot error and clear it.
  std::optional<std::pair<std::string, std::string>> take_port_error() {
    return locked([](SharedState& s) { return std::exchange(s.port_open_error, std::nullopt); });
  }
  void open(const std::string& name) {
    thread.set_port(name);
    if (!thread.started()) thread.start();
    ASSERT_TRUE(wait_until([&] { return port_open() && thread.is_connected(); }));
  }

  test::FakePorts ports;
  SharedState shared;
  PacketBuffer buf;
  Queue<Bytes> txq;
  SerialThread thread{shared, buf, txq, ports.opener()};
};

TEST_F(SerialThreadFake, NothingIsOpenBeforeAPortIsSelected) {
  EXPECT_FALSE(thread.is_connected());
  EXPECT_FALSE(thread.connected_event.is_set());
  thread.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(thread.is_connected());
  EXPECT_FALSE(port_open());
}

TEST_F(SerialThreadFake, OpenPublishesTheLinkAndResetsItsCounters) {
  ports.add("/dev/ttyFAKE0");
  locked([](SharedState& s) {
    s.baud_rate = 9600;
    s.dbg_legacy_ctrl = 5;
    s.dbg_legacy_ascii = 6;
    s.dbg_err_pkts = 7;
    s.dbg_rx_raw_bytes = 8;
    s.dbg_cmd_recv = 9;
    s.last_valid_pkt_ns = 10;
    s.last_stream_pkt_ns = 11;
  });
  open("/dev/ttyFAKE0");
  EXPECT_TRUE(thread.connected_event.is_set());
  locked([](SharedState& s) {
    EXPECT_EQ(s.baud_rate, 115200);
    EXPECT_EQ(s.dbg_legacy_ctrl, 0);
    EXPECT_EQ(s.dbg_legacy_ascii, 0);
    EXPECT_EQ(s.dbg_err_pkts, 0);
    EXPECT_EQ(s.dbg_rx_raw_bytes, 0);
    EXPECT_EQ(s.dbg_cmd_recv, 9) << "not reset at open";
    EXPECT_EQ(s.last_valid_pkt_ns, 0);
    EXPECT_EQ(s.last_stream_pkt_ns, 0);
  });
}

TEST_F(SerialThreadFake, DeselectingClosesAndClearsTheLinkFields) {
  auto line = ports.add("/dev/ttyFAKE0");
  open("/dev/ttyFAKE0");
  locked([](SharedState& s) {
    s.connected = s.connecting = s.normal_mode = true;
    s.baud_rate = 1000000;
    s.last_valid_pkt_ns = s.last_stream_pkt_ns = 42;
  });
  thread.set_port("");
  ASSERT_TRUE(wait_until([&] { return !port_open(); }));
  EXPECT_FALSE(thread.is_connected());
  ASSERT_TRUE(wait_until([&] { return !thread.connected_event.is_set(); }));
  locked([](SharedState& s) {
    EXPECT_FALSE(s.connected);
    EXPECT_FALSE(s.connecting);
    EXPECT_FALSE(s.normal_mode);
    EXPECT_EQ(s.baud_rate, 115200);
    EXPECT_EQ(s.last_valid_pkt_ns, 0);
    EXPECT_EQ(s.last_stream_pkt_ns, 0);
  });
  EXPECT_EQ(line->call_log().back(), "close");
}

TEST_F(SerialThreadFake, SelectingTheOpenPortAgainLeavesItOpen) {
  auto line = ports.add("/dev/ttyFAKE0");
  open("/dev/ttyFAKE0");
  thread.set_port("/dev/ttyFAKE0");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(port_open());
  EXPECT_EQ(line->open_count(), 1);
  EXPECT_TRUE(line->call_log().empty());
}

TEST_F(SerialThreadFake, SelectingAnotherPortMovesOver) {
  auto a = ports.add("/dev/ttyFAKE0");
  auto b = ports.add("/dev/ttyFAKE1");
  open("/dev/ttyFAKE0");
  thread.set_port("/dev/ttyFAKE1");
  ASSERT_TRUE(wait_until([&] { return b->open_count() == 1 && port_open(); }));
  EXPECT_EQ(a->call_log(), (std::vector<std::string>{"discard_output", "close"}));
}

TEST_F(SerialThreadFake, OpenFailuresArePublishedOncePerDistinctFailure) {
  const std::string name = "/dev/ttyFAKE9";
  ports.fail(name, {error(PortErrorKind::permission, "Permission denied [errno 13]")});
  thread.set_port(name);
  thread.start();
  ASSERT_TRUE(wait_until([&] { return ports.attempts(name) >= 1; }));
  ASSERT_TRUE(wait_until([&] { return locked([](SharedState& s) { return s.port_open_error.has_value(); }); }));
  EXPECT_EQ(take_port_error(), std::make_pair(name, std::string("Permission denied [errno 13]")));

  // The same failure again and again: published once.
  ASSERT_TRUE(wait_until([&] { return ports.attempts(name) >= 3; }));
  EXPECT_FALSE(take_port_error().has_value());

  // A new text is new.
  ports.fail(name, {error(PortErrorKind::busy, "The port is in use by another program")});
  ASSERT_TRUE(wait_until([&] { return locked([](SharedState& s) { return s.port_open_error.has_value(); }); }));
  EXPECT_EQ(take_port_error()->second, "The port is in use by another program");

  // Selecting the same failing port again forgets the last failure.
  const int before = ports.attempts(name);
  thread.set_port(name);
  ASSERT_TRUE(wait_until([&] { return ports.attempts(name) > before + 1; }));
  EXPECT_EQ(take_port_error()->second, "The port is in use by another program");
  EXPECT_FALSE(port_open());
}

TEST_F(SerialThreadFake, SameFailureAfterASuccessfulOpenIsNotPublishedAgain) {
  const std::string name = "/dev/ttyFAKE0";
  auto line = ports.add(name);
  ports.fail(name, {error(PortErrorKind::busy, "busy")});
  thread.set_port(name);
  thread.start();
  ASSERT_TRUE(wait_until([&] { return take_port_error().has_value(); }));
  ports.heal(name);
  ASSERT_TRUE(wait_until([&] { return port_open(); }));
  ports.fail(name, {error(PortErrorKind::busy, "busy")});
  {
    std::lock_guard<std::mutex> g(line->m);
    line->hang_up = true;
  }
  ASSERT_TRUE(wait_until([&] { return !port_open(); }));
  const int before = ports.attempts(name);
  ASSERT_TRUE(wait_until([&] { return ports.attempts(name) >= before + 2; }));
  EXPECT_FALSE(take_port_error().has_value());
}

TEST_F(SerialThreadFake, PortErrorsCloseQuietlyAndTheSamePortReopens) {
  auto line = ports.add("/dev/ttyFAKE0");
  serial_thread::_debug = true;
  ::testing::internal::CaptureStdout();
  open("/dev/ttyFAKE0");
  {
    std::lock_guard<std::mutex> g(line->m);
    line->eof_on_wait = true;  // end of file on a readable port: the device went away
  }
  ASSERT_TRUE(wait_until([&] { return !port_open(); }));
  {
    std::lock_guard<std::mutex> g(line->m);
    line->eof_on_wait = false;
  }
  ASSERT_TRUE(wait_until([&] { return port_open() && line->open_count() == 2; }));
  thread.set_port("");
  ASSERT_TRUE(wait_until([&] { return !port_open(); }));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Serial] Opened /dev/ttyFAKE0 @ 115200\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[Serial] Port closed / disconnected.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("IO loop exception"), std::string::npos) << out;
}

TEST_F(SerialThreadFake, CannotOpenDebugLine) {
  serial_thread::_debug = true;
  ::testing::internal::CaptureStdout();
  thread.set_port("/dev/ttyNOPE");
  thread.start();
  ASSERT_TRUE(wait_until([&] { return ports.attempts("/dev/ttyNOPE") >= 2; }));
  thread.set_port("");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Serial] Cannot open /dev/ttyNOPE: No such file or directory\n"), std::string::npos) << out;
}

// The debug switch may be set from another thread at any time (these tests set it while
// the thread runs); the serial thread reads it for every frame. A plain flag would be a
// data race: the writer below shares no lock with the reader. No build of these tests runs
// a race detector, so a race would pass unseen: the static_assert is what keeps the switch
// atomic, and the run shows that every frame still gets its debug line while another
// thread sets the switch.
TEST_F(SerialThreadFake, DebugSwitchMayBeSetWhileFramesArrive) {
  static_assert(std::is_same_v<decltype(serial_thread::_debug), std::atomic<bool>>,
                "the switch is shared between threads");
  auto line = ports.add("/dev/ttyFAKE0");
  serial_thread::_debug = true;
  ::testing::internal::CaptureStdout();
  open("/dev/ttyFAKE0");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop.load(std::memory_order_relaxed)) serial_thread::_debug = true;
  });
  for (int i = 0; i < 50; ++i) line->feed(hex("03 11 22 0A"));
  const bool all = wait_until([&] { return locked([](SharedState& s) { return s.dbg_err_pkts; }) == 50; });
  stop = true;
  writer.join();
  thread.set_port("");
  ASSERT_TRUE(wait_until([&] { return !port_open(); }));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(all);
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = out.find("[Serial] Unrecognized frame: 031122\n", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, 50u) << out;
}

TEST_F(SerialThreadFake, FramesAreWrittenInOrderOneWriteEach) {
  auto line = ports.add("/dev/ttyFAKE0");
  open("/dev/ttyFAKE0");
  std::vector<Bytes> sent;
  for (int i = 1; i <= 20; ++i) {
    sent.push_back(protocol::build_cmd_frame(i, protocol::CMD_GET_DEVICE));
    thread.send_raw(sent.back());
  }
  thread.send_raw({});  // an empty frame is taken like any other and writes nothing
  sent.emplace_back();
  ASSERT_TRUE(wait_until([&] { return line->written().size() == sent.size(); }));
  EXPECT_EQ(line->written(), sent);
}

TEST_F(SerialThreadFake, AFailedWriteLosesItsFrameAndTheQueueIsDroppedWithThePort) {
  auto line = ports.add("/dev/ttyFAKE0");
  open("/dev/ttyFAKE0");
  {
    std::lock_guard<std::mutex> g(line->m);
    line->fail_write_at = 1;
  }
  const Bytes f0 = protocol::build_cmd_frame(1, protocol::CMD_GET_DEVICE);
  const Bytes f1 = protocol::build_cmd_frame(2, protocol::CMD_GET_VERSION);
  const Bytes f2 = protocol::build_cmd_frame(3, protocol::CMD_HAS_MENU);
  thread.send_raw(f0);
  thread.send_raw(f1);
  thread.send_raw(f2);
  ASSERT_TRUE(wait_until([&] { return !port_open(); }));
  ASSERT_TRUE(wait_until([&] { return port_open() && line->open_count() == 2; }));
  const Bytes f3 = protocol::build_cmd_frame(4, protocol::CMD_HAS_VPAK);
  thread.send_raw(f3);
  ASSERT_TRUE(wait_until([&] { return line->written().size() == 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(line->written(), (std::vector<Bytes>{f0, Bytes{}, f3}));
}

TEST_F(SerialThreadFake, FramesQueuedWhileNoPortIsOpenAreNeverWritten) {
  auto line = ports.add("/dev/ttyFAKE0");
  thread.send_raw(protocol::build_cmd_frame(1, protocol::CMD_GET_DEVICE));
  open("/dev/ttyFAKE0");
  ASSERT_TRUE(wait_until([&] { return thread.connected_event.is_set(); }));
  const Bytes after = protocol::build_cmd_frame(2, protocol::CMD_GET_VERSION);
  thread.send_raw(after);
  ASSERT_TRUE(wait_until([&] { return !line->written().empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(line->written(), std::vector<Bytes>{after});
}

TEST_F(SerialThreadFake, SetBaudWaitsChangesAndDiscardsInThatOrder) {
  auto line = ports.add("/dev/ttyFAKE0");
  thread.set_baud(1000000);  // no port: nothing is touched, and no rate is remembered
  open("/dev/ttyFAKE0");
  EXPECT_TRUE(line->call_log().empty());
  thread.set_baud(1000000);
  EXPECT_EQ(line->call_log(), (std::vector<std::string>{"drain", "set_baud:1000000", "discard"}));
  {
    std::lock_guard<std::mutex> g(line->m);
    line->fail_drain = true;
    line->calls.clear();
  }
  thread.set_baud(115200);
  EXPECT_EQ(line->call_log(), std::vector<std::string>{"drain"}) << "an error ends the sequence";
  EXPECT_TRUE(port_open());
}

// An adapter that stops taking data while plugged in: the wait for its output is bounded
// like a write, the port is closed (unsent output dropped first, so that the close does
// not wait for it either) and the baud change returns instead of holding its caller.
TEST_F(SerialThreadFake, OutputThatNeverLeavesEndsTheBaudChangeAndClosesThePort) {
  auto line = ports.add("/dev/ttyFAKE0");
  thread.set_write_stall_limit(0.2);
  open("/dev/ttyFAKE0");
  {
    std::lock_guard<std::mutex> g(line->m);
    line->stuck_output = 64;
  }
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    thread.set_baud(1000000);
    returned = true;
  });
  const bool in_time = wait_until([&] { return returned.load(); });
  if (!in_time) {
    // Let the caller go so that the test ends instead of hanging with it.
    std::lock_guard<std::mutex> g(line->m);
    line->stuck_output = 0;
  }
  caller.join();
  ASSERT_TRUE(in_time) << "set_baud waited for output that never leaves";
  ASSERT_TRUE(wait_until([&] { return !port_open() && !thread.is_connected(); }));
  const std::vector<std::string> calls = line->call_log();
  EXPECT_EQ(calls, (std::vector<std::string>{"drain", "discard_output", "close"}))
      << "no rate change on a stalled port; output dropped before the close";
  // The port is still selected: it is opened again after the pause.
  {
    std::lock_guard<std::mutex> g(line->m);
    line->stuck_output = 0;
  }
  EXPECT_TRUE(wait_until([&] { return line->open_count() == 2 && port_open(); }));
}

TEST_F(SerialThreadFake, SetBaudDropsAPartlyReceivedFrame) {
  auto line = ports.add("/dev/ttyFAKE0");
  open("/dev/ttyFAKE0");
  const Bytes whole = frame_of(protocol::PKT_RESP, 7, hex("AA BB"));
  const Bytes head(whole.begin(), whole.begin() + 5);
  line->feed(head);
  ASSERT_TRUE(wait_until([&] { return locked([](SharedState& s) { return s.dbg_rx_raw_bytes == 5; }); }));
  thread.set_baud(115200);
  // Bytes that arrive after the change belong to the new rate; give the loop a few
  // passes to take the flush request first.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  line->feed(whole);
  ASSERT_TRUE(wait_until([&] { return locked([](SharedState& s) { return s.dbg_cmd_recv == 1; }); }));
  EXPECT_EQ(buf.pop_by_seq_id(7, 0), (protocol::Packet{protocol::PKT_RESP, 7, hex("AA BB")}));
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_err_pkts; }), 0) << "the stale head was dropped";
}

TEST_F(SerialThreadFake, ReceiveStatisticsAndTheBufferCap) {
  auto line = ports.add("/dev/ttyFAKE0");
  open("/dev/ttyFAKE0");
  Bytes chunk(100);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(0x20 + i);
  line->feed(chunk);
  ASSERT_TRUE(wait_until([&] { return locked([](SharedState& s) { return s.dbg_rx_raw_bytes == 100; }); }));
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_last_rx; }), Bytes(chunk.begin(), chunk.begin() + 64));

  // 70000 bytes without a delimiter: the newest 65536 are kept, so the delimiter that
  // finally comes cuts a frame of 65535 bytes.
  for (int i = 0; i < 70000 / 5000; ++i) line->feed(Bytes(5000, 0x31));
  line->feed(hex("0A"));
  ASSERT_TRUE(wait_until([&] { return locked([](SharedState& s) { return s.dbg_err_pkts == 1; }); }));
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_last_v2; }), "decode_fail enc_len=65535");
  // 5000 bytes were waiting at a time, but one pass reads at most 4096 of them.
  EXPECT_EQ(line->largest_read_size(), 4096u);
}

TEST_F(SerialThreadFake, EmptyFramesAreSkipped) {
  auto line = ports.add("/dev/ttyFAKE0");
  open("/dev/ttyFAKE0");
  line->feed(hex("0A 0A 4F 4B 0D 0A 0A"));
  ASSERT_TRUE(wait_until([&] { return locked([](SharedState& s) { return s.dbg_legacy_ascii == 1; }); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_err_pkts; }), 0);
}

}  // namespace
}  // namespace tavrel
