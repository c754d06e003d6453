// The whole receive chain as the program runs it: the simulated adapter writes to a
// pseudo-terminal, the real serial thread reads and classifies, the real logic thread
// takes stream packets from the packet buffer and stores them in the shared state.
// Nothing in the program is hooked; the benchmark looks at the shared state and at the
// logic thread's own stream summary, which it prints (to the debug sink) when the port
// goes away: "  cGC: count=N ..." is exactly the number of "cGC:" payloads that the
// logic thread took and stored.
//
//   stream_gc/rate:R       reports per second offered (0: as fast as the line takes them),
//                          and how many reached the shared state. Each report carries its
//                          index in its last four bytes (C-stick and triggers).
//   latency_gc             last byte written by the adapter -> the report in ctrl_packet,
//                          one report at a time with 1-3 ms between them; split at the
//                          moment the serial thread has read the bytes ("read": the
//                          kernel's pseudo-terminal and the serial thread's wake-up;
//                          "handoff": classification, packet buffer, logic thread).
//   stream_screen/<form>/rate:R
//                          the same for screen frames: the adapter streams the menu's
//                          cursor steps in one screen form (full frames, run-length, or
//                          deltas); counted by the logic thread's summary, by a reader
//                          that watches menu_pixels change (as the render thread would),
//                          and checked by the last frame, which must come out exact.
//   streaming_cpu          CPU share of the serial and logic threads while the adapter
//                          streams 60 reports a second.
//
// Every case builds its own chain, brings the adapter up to V2 streaming with a
// warm-up stream of "cN64:" reports (so the counts of "cGC:" and screen payloads are
// the measured ones only), runs once and reports its figures as counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/settings.h"
#include "app/shared_state.h"
#include "bench_util.h"
#include "link/packet_buffer.h"
#include "link/protocol.h"
#include "link/serial_thread.h"
#include "logic/logic_thread.h"
#include "logic/render_link.h"
#include "simadapter/screen_encode.h"
#include "simadapter/sim_adapter.h"
#include "simadapter/sim_device.h"

namespace tavrel {
namespace {

using sim::ScreenForm;

// ---- Reports that carry their index

Bytes gc_report(std::uint32_t index) {
  Bytes data{0x01, 0x00, 0x80, 0x80,
             static_cast<std::uint8_t>(index >> 24), static_cast<std::uint8_t>(index >> 16),
             static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)};
  return sim::tagged_payload("cGC:", data);
}

// The index a stored report carries (bits 32..63 of the bit list, most significant first).
std::optional<std::uint32_t> index_of(const std::shared_ptr<const CtrlBits>& bits) {
  if (!bits || bits->size() != 64) return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t i = 32; i < 64; ++i) v = (v << 1) | ((*bits)[i] == '1' ? 1u : 0u);
  return v;
}

// Calls send(i) for i in 0..n-1, the i-th at i / rate seconds from the start (at once
// when late, so that the average rate holds); rate 0: as fast as the line takes them.
// Returns the seconds taken.
template <typename Send>
double paced(double rate, std::uint32_t n, Send send) {
  const double t0 = bench::now_s();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (rate > 0) {
      const double wait = t0 + i / rate - bench::now_s();
      if (wait > 0) bench::sleep_s(wait);
    }
    send(i);
  }
  return bench::now_s() - t0;
}

// ---- The chain

struct Chain {
  bench::TempDir dir{"tavrel-bench-logic-"};
  Settings settings;
  sim::SimAdapter sim;
  sim::SimDevice device;
  SharedState shared;
  PacketBuffer rx{16};
  Queue<Bytes> tx_q;
  SerialThread serial;
  Queue<UiEvent> ui_q;
  Queue<UiMainOp> ui_main_q;
  RenderLink render;
  std::mutex debug_m;
  std::vector<std::string> debug_lines;
  LogicThread logic;

  Chain()
      : settings((dir.path() / "settings.json").string()),
        device(sim),
        serial(shared, rx, tx_q),
        logic(shared, serial, rx, ui_q, settings, render, ui_main_q) {
    logic._fw_check_on_connect = false;  // no update check against the network
    logic.set_debug_sink([this](const std::string& line) {
      std::lock_guard<std::mutex> g(debug_m);
      debug_lines.push_back(line);
    });
  }
  ~Chain() {
    device.stop_stream();
    logic.stop();
    logic.join(10.0);
  }

  template <typename Fn>
  auto locked(Fn&& fn) {
    return shared.with_lock(std::forward<Fn>(fn));
  }

  // Legacy frames first, as after power-up; then the logic thread initialises the adapter
  // and the warm-up stream turns to V2 "cN64:" payloads, which is stopped once one of
  // them has reached the shared state.
  bool bring_up() {
    device.start_stream(200.0, sim::tagged_payload("cN64:", Bytes{0, 0, 0, 0}), Bytes{0, 0, 0, 0});
    serial.start();
    serial.set_port(sim.port_path());
    locked([this](SharedState& s) { s.port_name = sim.port_path(); });
    logic.start();
    const bool up = bench::wait_until(
        [&] {
          return locked([](SharedState& s) {
            return s.dbg_neg_state == "STREAMING" && s.normal_mode && s.device_supports_cmds &&
                   s.dbg_last_getdata_prefix == "cN64";
          });
        },
        15.0);
    device.stop_stream();
    bench::sleep_s(0.02);  // a warm-up packet in flight lands before the measurement
    return up;
  }

  // Hangs up the line and returns the logic thread's stream summary: the number of
  // payloads it took per tag (without the colon) since the stream began.
  std::map<std::string, long> hang_up_and_count() {
    sim.hang_up();
    std::map<std::string, long> counts;
    bench::wait_until(
        [&] {
          std::lock_guard<std::mutex> g(debug_m);
          return std::find(debug_lines.begin(), debug_lines.end(), "[Logic] Serial port disconnected") !=
                 debug_lines.end();
        },
        10.0);
    std::lock_guard<std::mutex> g(debug_m);
    for (const auto& l : debug_lines) {
      const auto at = l.find(": count=");
      if (l.starts_with("  ") && at != std::string::npos)
        counts[l.substr(2, at - 2)] = std::stol(l.substr(at + 8));
    }
    return counts;
  }
};

// ---- stream_gc/rate:R

void BM_StreamGc(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));  // 0: unpaced
  const std::uint32_t n = static_cast<std::uint32_t>(state.range(1));
  for (auto _ : state) {
    Chain c;
    if (!c.bring_up()) {
      state.SkipWithError("the adapter did not reach V2 streaming");
      return;
    }
    const std::int64_t recv0 = c.locked([](SharedState& s) { return s.dbg_cmd_recv; });
    const double t0 = bench::now_s();
    paced(rate, n, [&](std::uint32_t i) { c.sim.send_stream(gc_report(i)); });
    const double t_sent = bench::now_s();
    // The reports are stored in order, so the last one marks the end.
    const bool last_arrived = bench::wait_until(
        [&] { return c.locked([](SharedState& s) { return index_of(s.ctrl_packet); }) == n - 1; }, 5.0, 0.0002);
    const double t_done = bench::now_s();
    const double rx_pps = c.locked([](SharedState& s) { return s.rx_stream_pps; });
    const std::int64_t recv = c.locked([](SharedState& s) { return s.dbg_cmd_recv; }) - recv0;
    auto counts = c.hang_up_and_count();
    const long processed = counts["cGC"];
    state.SetIterationTime(t_done - t0);
    state.counters["offered_per_s"] = n / (t_sent - t0);
    state.counters["stored_per_s"] = static_cast<double>(processed) / (t_done - t0);
    state.counters["sent"] = n;
    state.counters["serial_rx"] = static_cast<double>(recv);
    state.counters["stored"] = static_cast<double>(processed);
    state.counters["lost"] = static_cast<double>(n) - static_cast<double>(processed);
    state.counters["last_stored"] = last_arrived ? 1 : 0;
    state.counters["drain_ms"] = (t_done - t_sent) * 1e3;
    state.counters["pps_shown"] = rx_pps;
  }
}

// ---- latency_gc

constexpr double POLL_GAP_S = 5e-6;

void BM_LatencyGc(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Chain c;
    if (!c.bring_up()) {
      state.SkipWithError("the adapter did not reach V2 streaming");
      return;
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> gap(0.001, 0.003);
    // Whole way, and its two legs: until the serial thread has read the bytes (its byte
    // count in the shared state moves), and from there until the report is stored.
    std::vector<double> total_us, read_us, handoff_us;
    int lost = 0;
    const double t0 = bench::now_s();
    for (int k = 0; k < count; ++k) {
      bench::sleep_s(gap(rng));
      const auto index = static_cast<std::uint32_t>(k + 1);  // never the warm-up's 0
      const std::int64_t rx_before = c.locked([](SharedState& s) { return s.dbg_rx_raw_bytes; });
      c.sim.send_stream(gc_report(index));
      const double t_written = bench::now_s();
      // Polls the shared state every few microseconds. Between two looks the lock is left
      // alone for a while: a reader that takes it back to back would keep the serial and
      // logic threads (woken for it, but slower to get there) from it.
      std::optional<double> read, stored;
      const CtrlBits* last = nullptr;
      for (double t = t_written; t - t_written < 1.0; t = bench::now_s()) {
        while (bench::now_s() - t < POLL_GAP_S) {
        }
        auto [bits, rx] = c.locked([](SharedState& s) { return std::make_pair(s.ctrl_packet, s.dbg_rx_raw_bytes); });
        const double now = bench::now_s();
        if (!read && rx != rx_before) read = now;
        if (bits.get() != last) {
          last = bits.get();
          if (index_of(bits) == index) {
            stored = now;
            break;
          }
        }
      }
      if (!stored) {
        ++lost;
        continue;
      }
      if (!read) read = stored;
      total_us.push_back((*stored - t_written) * 1e6);
      read_us.push_back((*read - t_written) * 1e6);
      handoff_us.push_back((*stored - *read) * 1e6);
    }
    state.SetIterationTime(bench::now_s() - t0);
    state.counters["reports"] = static_cast<double>(total_us.size());
    state.counters["lost"] = lost;
    state.counters["median_us"] = bench::percentile(total_us, 50);
    state.counters["p90_us"] = bench::percentile(total_us, 90);
    state.counters["p99_us"] = bench::percentile(total_us, 99);
    state.counters["max_us"] = bench::percentile(total_us, 100);
    state.counters["over_1ms"] =
        static_cast<double>(std::count_if(total_us.begin(), total_us.end(), [](double v) { return v > 1000; }));
    state.counters["read_median_us"] = bench::percentile(read_us, 50);
    state.counters["read_p99_us"] = bench::percentile(read_us, 99);
    state.counters["handoff_median_us"] = bench::percentile(handoff_us, 50);
    state.counters["handoff_p99_us"] = bench::percentile(handoff_us, 99);
  }
}

// ---- stream_screen/<form>

// A frame that the menu's cursor steps never produce: the end mark of a run.
Bytes end_frame() {
  Bytes f = sim::menu_frame(0);
  sim::draw_text(f, 70, 3, "END");
  return f;
}

void BM_StreamScreen(benchmark::State& state, ScreenForm form) {
  const double rate = static_cast<double>(state.range(0));  // 0: unpaced
  const int n = static_cast<int>(state.range(1));
  const auto& entries = sim::menu_entries();
  const int period = static_cast<int>(entries.size());
  const auto frames = sim::menu_cursor_frames(period + 1);
  std::vector<Bytes> payloads;
  std::size_t payload_bytes = 0;
  for (int j = 0; j < period; ++j) {
    payloads.push_back(*sim::screen_payload(form, frames[static_cast<std::size_t>(j)],
                                            frames[static_cast<std::size_t>(j + 1) % static_cast<std::size_t>(period)]));
    payload_bytes += payloads.back().size();
  }
  const Bytes last_frame = end_frame();
  const Bytes end_payload =
      *sim::screen_payload(form, frames[static_cast<std::size_t>(n % period)], last_frame);
  const std::string prefix(sim::screen_form_name(form));

  for (auto _ : state) {
    Chain c;
    if (!c.bring_up()) {
      state.SkipWithError("the adapter did not reach V2 streaming");
      return;
    }
    // A full frame first: the deltas need it as their base.
    c.sim.send_stream(sim::tagged_payload("ScreenPixels:", frames[0]));
    if (!bench::wait_until([&] { return c.locked([](SharedState& s) { return s.menu_pixels != nullptr; }); }, 5.0)) {
      state.SkipWithError("the first full frame was not shown");
      return;
    }
    // Counts the frames that a reader of the shared state sees, as the render thread would.
    std::atomic<bool> stop_poll{false};
    std::atomic<long> seen{0};
    const Bytes* shown_first = c.locked([](SharedState& s) { return s.menu_pixels.get(); });
    std::thread poller([&] {
      const Bytes* last = shown_first;
      while (!stop_poll.load()) {
        auto px = c.locked([](SharedState& s) { return s.menu_pixels; });
        if (px.get() != last) {
          last = px.get();
          seen.fetch_add(1);
        }
        std::this_thread::yield();
      }
    });
    const double t0 = bench::now_s();
    paced(rate, static_cast<std::uint32_t>(n),
          [&](std::uint32_t i) { c.sim.send_stream(payloads[i % static_cast<std::uint32_t>(period)]); });
    c.sim.send_stream(end_payload);
    const double t_sent = bench::now_s();
    // Every delta applied in order gives exactly the end frame; a lost one leaves stale tiles.
    const bool exact = bench::wait_until(
        [&] { return c.locked([&](SharedState& s) { return s.menu_pixels && *s.menu_pixels == last_frame; }); }, 5.0,
        0.0002);
    const double t_done = bench::now_s();
    stop_poll = true;
    poller.join();
    auto counts = c.hang_up_and_count();
    // The first full frame counts under its own tag.
    const long stored = counts[prefix] - (form == ScreenForm::Pixels ? 1 : 0);
    state.SetIterationTime(t_done - t0);
    state.counters["payload_B"] = static_cast<double>(payload_bytes) / period;
    state.counters["sent"] = n + 1;
    state.counters["stored"] = static_cast<double>(stored);
    state.counters["lost"] = static_cast<double>(n + 1 - stored);
    state.counters["frames_per_s"] = static_cast<double>(stored) / (t_done - t0);
    state.counters["offered_per_s"] = (n + 1) / (t_sent - t0);
    state.counters["seen_by_reader"] = static_cast<double>(seen.load());
    state.counters["end_frame_exact"] = exact ? 1 : 0;
  }
}

// ---- streaming_cpu

void BM_StreamingCpu(benchmark::State& state) {
  constexpr double MEASURE_S = 5.0;
  const double rate = static_cast<double>(state.range(0));
  for (auto _ : state) {
    Chain c;
    if (!c.bring_up()) {
      state.SkipWithError("the adapter did not reach V2 streaming");
      return;
    }
    c.device.start_stream(rate, gc_report(1));
    bench::sleep_s(0.5);
    const int serial_tid = bench::the_thread_named("SerialThread");
    const int logic_tid = bench::the_thread_named("LogicThread");
    const auto s0 = bench::thread_cpu(serial_tid);
    const auto l0 = bench::thread_cpu(logic_tid);
    const double t0 = bench::now_s();
    bench::sleep_s(MEASURE_S);
    const auto s1 = bench::thread_cpu(serial_tid);
    const auto l1 = bench::thread_cpu(logic_tid);
    const double wall = bench::now_s() - t0;
    if (!s0 || !s1 || !l0 || !l1) {
      state.SkipWithError("cannot read the threads' CPU time from /proc");
      return;
    }
    const auto s = bench::cpu_share(*s0, *s1, wall);
    const auto l = bench::cpu_share(*l0, *l1, wall);
    state.SetIterationTime(wall);
    state.counters["serial_cpu_pct"] = s.pct_schedstat;
    state.counters["serial_wakeups_per_s"] = s.wakeups_per_s;
    state.counters["logic_cpu_pct"] = l.pct_schedstat;
    state.counters["logic_wakeups_per_s"] = l.wakeups_per_s;
    state.counters["still_streaming"] =
        c.locked([](SharedState& st) { return st.dbg_neg_state == "STREAMING" ? 1 : 0; });
  }
}

}  // namespace
}  // namespace tavrel

int main(int argc, char** argv) {
  using namespace tavrel;
  // Reports per step: about two seconds' worth, within the logic thread's summary window.
  for (long rate : {1000L, 2000L, 4000L, 8000L, 12000L, 16000L, 24000L, 32000L, 0L}) {
    const long n = rate == 0 ? 60000 : std::min(2 * rate, 60000L);
    benchmark::RegisterBenchmark(("stream_gc/rate:" + std::to_string(rate)).c_str(), BM_StreamGc)
        ->Args({rate, n})
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("latency_gc", BM_LatencyGc)
      ->Arg(2000)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  for (ScreenForm form : {ScreenForm::Pixels, ScreenForm::Rle, ScreenForm::D8, ScreenForm::Row}) {
    for (long rate : {1000L, 4000L, 8000L, 0L}) {
      const long n = rate == 0 ? 20000 : 2 * rate;
      benchmark::RegisterBenchmark(("stream_screen/" + std::string(sim::screen_form_name(form)) +
                                    "/rate:" + std::to_string(rate))
                                       .c_str(),
                                   BM_StreamScreen, form)
          ->Args({rate, n})
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("streaming_cpu/rate:60", BM_StreamingCpu)
      ->Arg(60)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
