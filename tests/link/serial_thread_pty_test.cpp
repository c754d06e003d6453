// The serial thread on the real termios layer, talking to the simulated adapter over a
// pseudo-terminal: the way the program meets a USB adapter.

#include <gtest/gtest.h>

#include <filesystem>

#include "link/link_test_util.h"
#include "link/protocol.h"
#include "link/serial_thread.h"
#include "simadapter/sim_adapter.h"

namespace tavrel {
namespace {

using protocol::Packet;
using test::bytes_of;
using test::hex;
using test::wait_until;

class SerialThreadPty : public ::testing::Test {
 protected:
  template <typename Fn>
  auto locked(Fn fn) {
    return shared.with_lock(fn);
  }
  bool port_open() {
    return locked([](SharedState& s) { return s.port_open; });
  }
  std::int64_t counter(std::int64_t SharedState::*field) {
    return locked([field](SharedState& s) { return s.*field; });
  }
  void open(const std::string& name) {
    thread.set_port(name);
    if (!thread.started()) thread.start();
    ASSERT_TRUE(wait_until([&] { return port_open() && thread.connected_event.is_set(); }));
  }

  sim::SimAdapter sim;
  SharedState shared;
  PacketBuffer buf;
  Queue<Bytes> txq;
  SerialThread thread{shared, buf, txq};
};

// A stream payload as the adapter sends controller data, with bytes that need escaping.
Bytes gc_payload(int i) {
  Bytes p = bytes_of("cGC:");
  const Bytes data = {0x0A, 0x00, static_cast<std::uint8_t>(i), 0x0A, 0xE1, 0xEC, 0x31, 0x0D};
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

TEST_F(SerialThreadPty, FramesSplitAnywhereArriveWholeAndInOrder) {
  open(sim.port_path());
  struct Chunking {
    std::uint32_t seed;
    std::size_t max_chunk;
  } settings[] = {{1, 1}, {2, 2}, {3, 5}, {4, 19}, {5, 300}};
  int round = 0;
  std::string expected_text;
  for (const auto& c : settings) {
    sim.set_chunking(c.seed, c.max_chunk);
    const std::int64_t recv_before = counter(&SharedState::dbg_cmd_recv);
    const Bytes ctrl = hex("81 7F 80 80 20 20 00 00");
    for (int i = 0; i < 10; ++i) {
      sim.send_stream(gc_payload(round * 10 + i));
      if (i == 3) {
        sim.send_legacy_text("round " + std::to_string(round) + "\r");
        expected_text += "round " + std::to_string(round) + "\r\n";
      }
      if (i == 6) sim.send_legacy_ctrl(sim::SimAdapter::legacy_ctrl_frame(ctrl));
    }
    ASSERT_TRUE(wait_until([&] { return counter(&SharedState::dbg_cmd_recv) == recv_before + 10; }))
        << "max_chunk " << c.max_chunk;
    for (int i = 0; i < 10; ++i) {
      auto p = buf.pop_next_stream();
      ASSERT_TRUE(p.has_value());
      EXPECT_EQ(p->payload, gc_payload(round * 10 + i));
    }
    ASSERT_TRUE(wait_until([&] { return counter(&SharedState::dbg_legacy_ctrl) == round + 1; }));
    locked([&](SharedState& s) {
      EXPECT_EQ(s.ctrl_type, "gamecube");
      ASSERT_TRUE(s.ctrl_packet);
      EXPECT_EQ(*s.ctrl_packet, protocol::binary_ctrl_to_list(ctrl));
      EXPECT_EQ(s.legacy_ascii_pending, expected_text);
      EXPECT_EQ(s.dbg_err_pkts, 0);
    });
    ++round;
  }
}

TEST_F(SerialThreadPty, EveryFrameKindIsFiled) {
  open(sim.port_path());
  sim.send_legacy_wii(sim::SimAdapter::legacy_wii_envelope(3, hex("80 7F 80 80 00 10 EF FE"), true));
  ASSERT_TRUE(wait_until([&] { return counter(&SharedState::dbg_legacy_ctrl) == 1; }));
  locked([](SharedState& s) {
    EXPECT_EQ(s.ctrl_type, "classiccontroller");
    EXPECT_EQ(*s.ctrl_packet, protocol::binary_ctrl_to_list(hex("80 7F 80 80 00 10 11 01")));
    EXPECT_GT(s.last_stream_pkt_ns, 0);
  });

  sim.send_legacy_text("OK\r");
  ASSERT_TRUE(wait_until([&] { return counter(&SharedState::dbg_legacy_ascii) == 1; }));
  locked([](SharedState& s) {
    EXPECT_EQ(s.legacy_ascii_pending, std::string("OK\r\n"));
    EXPECT_TRUE(s.legacy_ascii_live);
  });

  sim.send_reply(0x2A, hex("01 02 03"));
  EXPECT_EQ(buf.pop_by_seq_id(0x2A, 5.0), (Packet{protocol::PKT_RESP, 0x2A, hex("01 02 03")}));
  // The packet reaches the buffer just before its arrival is recorded in the shared state.
  ASSERT_TRUE(wait_until([&] { return locked([](SharedState& s) { return s.dbg_last_v2; }) == "ok enc=13 raw=12 seq=002A pay=3"; }));
  EXPECT_FALSE(locked([](SharedState& s) { return s.legacy_ascii_live; }));

  sim.write_raw(hex("31 31 31 0A"));
  ASSERT_TRUE(wait_until([&] { return counter(&SharedState::dbg_err_pkts) == 1; }));
  EXPECT_EQ(locked([](SharedState& s) { return s.dbg_last_v2; }), "decode_fail enc_len=3");
  EXPECT_GE(counter(&SharedState::dbg_rx_raw_bytes), 4);

  // Legacy data while the device is in V2 command mode only raises the flag.
  locked([](SharedState& s) { s.normal_mode = s.device_supports_cmds = true; });
  sim.send_legacy_text("late\r");
  ASSERT_TRUE(wait_until([&] { return locked([](SharedState& s) { return s.unexpected_legacy_pkt; }); }));
  EXPECT_EQ(locked([](SharedState& s) { return s.legacy_ascii_pending; }), std::string("OK\r\n"));
}

TEST_F(SerialThreadPty, CommandsReachTheAdapterInOrder) {
  open(sim.port_path());
  for (int seq = 1; seq <= 30; ++seq)
    thread.send_raw(protocol::build_cmd_frame(seq, protocol::CMD_MENU_CURSOR_XY, Bytes{static_cast<std::uint8_t>(seq), 0x0A}));
  for (int seq = 1; seq <= 30; ++seq) {
    auto cmd = sim.next_command(10.0);
    ASSERT_TRUE(cmd.has_value()) << seq;
    EXPECT_EQ(cmd->pkt_type, protocol::PKT_CMD);
    EXPECT_EQ(cmd->seq_id, seq);
    EXPECT_EQ(cmd->payload, test::concat(bytes_of("MenuCursorXY"), {static_cast<std::uint8_t>(seq), 0x0A}));
  }
  EXPECT_EQ(sim.raw_frames_received().size(), 30u);
}

// The I/O loop sleeps in poll with no time limit while the port is quiet; a queued frame
// must wake it (a lost wake-up would leave the frame unsent for good), and so must a
// deselection, which in turn wakes the stream loop's wait.
TEST_F(SerialThreadPty, AQuietPortStillTakesQueuedFramesAndDeselectionAtOnce) {
  open(sim.port_path());
  for (int seq = 1; seq <= 3; ++seq) {
    // Quiet long enough for the loop to be asleep in its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    thread.send_raw(protocol::build_cmd_frame(seq, protocol::CMD_GET_DEVICE));
    auto cmd = sim.next_command(10.0);
    ASSERT_TRUE(cmd.has_value()) << seq;
    EXPECT_EQ(cmd->seq_id, seq);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The stream loop sleeps in the packet buffer until its next deadline: a closed port
  // wakes it.
  std::thread deselect([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    thread.set_port("");
  });
  EXPECT_TRUE(test::stream_wait_is_woken(buf));
  deselect.join();
  EXPECT_TRUE(wait_until([&] { return !port_open(); }));
}

TEST_F(SerialThreadPty, ADeviceModelAnswersThroughTheHandler) {
  sim.set_command_handler([this](const Packet& cmd) {
    Bytes reply;
    reply.reserve(3 + cmd.payload.size());
    for (char c : std::string_view("OK:")) reply.push_back(static_cast<std::uint8_t>(c));
    reply.insert(reply.end(), cmd.payload.begin(), cmd.payload.end());
    sim.send_reply(cmd.seq_id, reply);
  });
  open(sim.port_path());
  for (int seq : {1, 2, 65535, 0}) {
    thread.send_raw(protocol::build_cmd_frame(seq, protocol::CMD_HAS_MENU));
    auto reply = buf.pop_by_seq_id(seq, 5.0);
    ASSERT_TRUE(reply.has_value()) << seq;
    EXPECT_TRUE(protocol::is_ack(*reply, protocol::CMD_HAS_MENU));
  }
}

TEST_F(SerialThreadPty, SetBaudKeepsTheLinkWorking) {
  open(sim.port_path());
  thread.set_baud(1000000);
  EXPECT_TRUE(thread.is_connected());
  thread.send_raw(protocol::build_cmd_frame(9, protocol::CMD_GET_DEVICE));
  auto cmd = sim.next_command(10.0);
  ASSERT_TRUE(cmd.has_value());
  EXPECT_EQ(cmd->seq_id, 9);
  sim.send_reply(9, bytes_of("Tavrel Sim"));
  EXPECT_TRUE(buf.pop_by_seq_id(9, 5.0).has_value());
  thread.set_baud(115200);
  EXPECT_TRUE(port_open());
}

TEST_F(SerialThreadPty, HangUpIsAPortErrorAndTheLinkComesBack) {
  test::TempDir dir;
  ASSERT_TRUE(sim.publish_link(dir.str(), "usb-Tavrel_Sim-if00"));
  const std::string link = dir.str() + "/usb-Tavrel_Sim-if00";
  open(link);

  // Unplugging: the device vanishes and udev removes its link at once. (Removing the link
  // also keeps the thread off a pty number that another test process may reuse.)
  sim.hang_up();
  std::filesystem::remove(link);
  ASSERT_TRUE(wait_until([&] { return !port_open(); }));
  EXPECT_FALSE(thread.is_connected());
  // The reopen attempts fail, and the failure is published once.
  ASSERT_TRUE(wait_until([&] { return locked([](SharedState& s) { return s.port_open_error.has_value(); }); }));
  const auto err = locked([](SharedState& s) { return *std::exchange(s.port_open_error, std::nullopt); });
  EXPECT_EQ(err.first, link);
  EXPECT_NE(err.second.find("No such file or directory"), std::string::npos) << err.second;

  sim::SimAdapter replacement;
  ASSERT_TRUE(replacement.publish_link(dir.str(), "usb-Tavrel_Sim-if00"));
  ASSERT_TRUE(wait_until([&] { return port_open() && thread.is_connected(); }));
  thread.send_raw(protocol::build_cmd_frame(1, protocol::CMD_GET_DEVICE));
  auto cmd = replacement.next_command(10.0);
  ASSERT_TRUE(cmd.has_value());
  EXPECT_EQ(cmd->payload, bytes_of("GetDevice"));
}

TEST_F(SerialThreadPty, ASecondOpenerIsToldThePortIsInUse) {
  open(sim.port_path());
  SharedState other_shared;
  PacketBuffer other_buf;
  Queue<Bytes> other_txq;
  SerialThread other{other_shared, other_buf, other_txq};
  other.set_port(sim.port_path());
  other.start();
  ASSERT_TRUE(wait_until([&] { return other_shared.with_lock([](SharedState& s) { return s.port_open_error.has_value(); }); }));
  const auto err = other_shared.with_lock([](SharedState& s) { return *s.port_open_error; });
  EXPECT_EQ(err.first, sim.port_path());
  EXPECT_NE(err.second.find("in use"), std::string::npos) << err.second;
  EXPECT_FALSE(other.is_connected());

  // The first owner is not disturbed.
  sim.send_reply(3, bytes_of("still here"));
  EXPECT_TRUE(buf.pop_by_seq_id(3, 5.0).has_value());
}

TEST_F(SerialThreadPty, DeselectingReleasesThePortForOthers) {
  open(sim.port_path());
  thread.set_port("");
  ASSERT_TRUE(wait_until([&] { return !port_open(); }));
  auto again = open_serial_port(sim.port_path(), 115200);
  ASSERT_TRUE(again.ok()) << again.error().text;
}

}  // namespace
}  // namespace tavrel
