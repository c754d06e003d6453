#pragma once
// What the logic thread's tests share: a scripted serial link that answers commands at
// once through the real packet buffer, a render link that records requests, and a
// fixture that builds the logic thread on a fake clock with real settings on disk.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "app/shared_state.h"
#include "link/packet_buffer.h"
#include "link/protocol.h"
#include "logic/logic_thread.h"
#include "logic/render_link.h"
#include "temp_dir.h"
#include "wait_until.h"

namespace tavrel::testing {

// A command as the scripted link decoded it from a frame.
struct SentCommand {
  std::string word;
  Bytes params;
  std::uint16_t seq_id = 0;
};

inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }
inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Splits a command payload into the known word it begins with and its parameters.
inline SentCommand split_sent(const protocol::Packet& p) {
  const std::string payload = text_of(p.payload);
  std::string_view best;
  for (std::string_view w : protocol::COMMAND_WORDS)
    if (payload.starts_with(w) && w.size() > best.size()) best = w;
  if (payload.starts_with("MenuScroll") && best.size() < 10) best = "MenuScroll";
  if (best.empty()) return SentCommand{payload, {}, p.seq_id};
  return SentCommand{std::string(best), Bytes(p.payload.begin() + static_cast<long>(best.size()), p.payload.end()),
                     p.seq_id};
}

// The serial thread, scripted: every frame is decoded, recorded and, when the responder
// gives a reply, answered at once by pushing a PKT_RESP into the packet buffer.
class ScriptedLink final : public SerialLink {
 public:
  // Reply payload for a command, or no value for silence.
  using Responder = std::function<std::optional<Bytes>(const SentCommand&)>;

  ScriptedLink(PacketBuffer& rx, Clock& clock) : rx_(rx), clock_(clock) {}

  void set_port(const std::string& port) override {
    std::lock_guard<std::mutex> g(m_);
    ports_.push_back(port);
  }
  void set_baud(int baud) override {
    std::lock_guard<std::mutex> g(m_);
    bauds_.push_back(baud);
  }
  void send_raw(const Bytes& frame) override {
    ASSERT_FALSE(frame.empty());
    ASSERT_EQ(frame.back(), protocol::PKT_DELIM);
    const auto raw = protocol::decode_from_rx(protocol::ByteSpan(frame.data(), frame.size() - 1));
    ASSERT_TRUE(raw.has_value());
    const auto pkt = protocol::parse_raw_packet(*raw);
    ASSERT_TRUE(pkt.has_value());
    ASSERT_EQ(pkt->pkt_type, protocol::PKT_CMD);
    const SentCommand cmd = split_sent(*pkt);
    Responder responder;
    {
      std::lock_guard<std::mutex> g(m_);
      sent_.push_back(cmd);
      responder = responder_;
    }
    if (responder) {
      if (auto reply = responder(cmd)) rx_.push(protocol::Packet{protocol::PKT_RESP, cmd.seq_id, *reply});
    }
  }
  bool is_connected() const override {
    if (on_is_connected) on_is_connected();
    return connected.load();
  }
  bool wait_connected(double timeout_s) override {
    if (connected.load()) return true;
    clock_.sleep_s(timeout_s);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return connected.load();
  }

  void set_responder(Responder r) {
    std::lock_guard<std::mutex> g(m_);
    responder_ = std::move(r);
  }
  std::vector<SentCommand> sent() const {
    std::lock_guard<std::mutex> g(m_);
    return sent_;
  }
  std::vector<std::string> words() const {
    std::vector<std::string> out;
    for (const auto& c : sent()) out.push_back(c.word);
    return out;
  }
  void clear_sent() {
    std::lock_guard<std::mutex> g(m_);
    sent_.clear();
  }
  std::vector<std::string> ports() const {
    std::lock_guard<std::mutex> g(m_);
    return ports_;
  }
  std::vector<int> bauds() const {
    std::lock_guard<std::mutex> g(m_);
    return bauds_;
  }

  std::atomic<bool> connected{false};
  // Called at every is_connected: the stream loop asks once at the top of each pass, so
  // tests use it to act between passes.
  std::function<void()> on_is_connected;

 private:
  PacketBuffer& rx_;
  Clock& clock_;
  mutable std::mutex m_;
  Responder responder_;
  std::vector<SentCommand> sent_;
  std::vector<std::string> ports_;
  std::vector<int> bauds_;
};

// A device that answers like a healthy adapter, with per-word overrides.
struct ScriptedDevice {
  std::map<std::string, std::optional<std::string>> answers = {
      {"SetStreamModeV2", "OK:SetStreamModeV2"},
      {"SetStreamModeV1", "OK:SetStreamModeV1"},
      {"GetDevice", "Tavrel Test Adapter"},
      {"GetVersion", "1.10.0"},
      {"GetOutputTypes", "N64:1,GC:1"},
      {"GetInputTypes", "GC:1,N64:1,WCC:1"},
      {"GetScreenWidth", "128"},
      {"GetScreenHeight", "64"},
      {"HasMenu", "OK:HasMenu"},
      {"HasVirtualPak", "OK:HasVirtualPak"},
      {"HasN64Pak", "?:HasN64Pak"},
      {"GetMenuCombo", "GC:StartZ,N64:StartZ"},
  };
  // Any word not listed is acknowledged.
  ScriptedLink::Responder responder() const {
    return [a = answers](const SentCommand& c) -> std::optional<Bytes> {
      const auto it = a.find(c.word);
      if (it == a.end()) return bytes_of("OK:" + c.word);
      if (!it->second) return std::nullopt;
      return bytes_of(*it->second);
    };
  }
};

// The render thread's side, recording what the logic thread asked of it.
class RecordingRender final : public RenderLink {
 public:
  std::optional<PendingCatalog> take_catalog() { return _take_pending_catalog(); }
  bool take_reset_request() { return _take_reset_counters_request(); }
};

// The temporary folder that every test folder uses.
using ::tavrel::test::TempDir;

// Waits in real time (generously) until pred holds.
template <typename Pred>
bool eventually(Pred pred, double timeout_s = 10.0) {
  return ::tavrel::test::poll_until(pred, timeout_s, std::chrono::milliseconds(2));
}

// The logic thread on a fake clock, a scripted link and real settings in a temporary
// folder. Its methods are called on the test thread unless a test starts the thread.
class LogicFixture : public ::testing::Test {
 public:
  LogicFixture()
      : settings(std::make_unique<Settings>((dir.path() / "settings.json").string())),
        rx(16, clock),
        link(rx, clock),
        logic(std::make_unique<LogicThread>(shared, link, rx, ui_q, *settings, render, ui_main_q, clock)) {
    logic->set_debug_sink([this](const std::string& line) {
      std::lock_guard<std::mutex> g(debug_m);
      debug_lines.push_back(line);
    });
  }
  ~LogicFixture() override {
    logic->stop();
    logic->join(10.0);
  }

  std::vector<std::string> debug() {
    std::lock_guard<std::mutex> g(debug_m);
    return debug_lines;
  }
  int debug_count(const std::string& line) {
    int n = 0;
    for (const auto& l : debug()) n += (l == line);
    return n;
  }
  bool debug_has_prefix(const std::string& prefix) {
    for (const auto& l : debug())
      if (l.starts_with(prefix)) return true;
    return false;
  }
  template <typename Fn>
  auto locked(Fn&& fn) {
    return shared.with_lock(std::forward<Fn>(fn));
  }
  std::optional<StatusMessage> status() {
    return locked([](SharedState& s) { return s.status; });
  }
  void put(std::string kind, Json args = Json::array()) { ui_q.put(UiEvent{std::move(kind), std::move(args)}); }
  void use_device(const ScriptedDevice& d) { link.set_responder(d.responder()); }

  TempDir dir;
  FakeClock clock;
  SharedState shared;
  std::unique_ptr<Settings> settings;
  PacketBuffer rx;
  ScriptedLink link;
  Queue<UiEvent> ui_q;
  Queue<UiMainOp> ui_main_q;
  RecordingRender render;
  std::unique_ptr<LogicThread> logic;
  std::mutex debug_m;
  std::vector<std::string> debug_lines;
};

}  // namespace tavrel::testing
