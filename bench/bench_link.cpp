// The serial link's costs. Framing: a command frame as the logic thread sends it, and a
// stream packet as the adapter frames it (an 8-byte GameCube report "cGC:", a full
// 1024-byte menu screen). Decoding: the same frames back through decode_from_rx and
// parse_raw_packet. Classification: classify_frame, as the serial thread runs it on every
// received frame, for V2 packets, legacy controller frames, Wii envelopes, text lines and
// line noise. Bytes count what crosses the line (delimiter excluded for received frames).
//
// serial_idle/cpu opens a pseudo-terminal with the real serial thread and keeps it quiet
// for five seconds, then reports the thread's CPU share (percent of one core) and its
// wake-ups per second. It runs once, for a fixed time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "bench_util.h"
#include "link/frame_classifier.h"
#include "link/packet_buffer.h"
#include "link/protocol.h"
#include "link/serial_thread.h"
#include "simadapter/screen_encode.h"
#include "simadapter/sim_adapter.h"

namespace tavrel {
namespace {

namespace proto = protocol;
using sim::SimAdapter;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A GameCube report: A held, sticks a little off centre, triggers half pressed.
Bytes gc_report_data() { return Bytes{0x01, 0x80, 0x90, 0x70, 0x80, 0x85, 0x60, 0x40}; }

Bytes gc_payload() { return sim::tagged_payload("cGC:", gc_report_data()); }

// The adapter's menu as a full frame: mostly dark pixels, so the COBS stage has plenty
// of zero bytes to code.
Bytes screen_payload() { return sim::tagged_payload("ScreenPixels:", sim::menu_frame(3)); }

struct Wire {
  Bytes frame;     // on the line, delimiter included
  Bytes received;  // what the serial thread cuts out: the frame without its delimiter
};

Wire stream_wire(const Bytes& payload, std::uint16_t seq = 0x1234) {
  Wire w;
  w.frame = proto::encode_for_tx(proto::build_raw_packet(proto::PKT_STREAM, seq, payload));
  w.received.assign(w.frame.begin(), w.frame.end() - 1);
  return w;
}

void set_rates(benchmark::State& state, std::size_t bytes_per_item) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_per_item));
}

// ---- Framing

void BM_BuildCmdFrame(benchmark::State& state) {
  // The stream loop's most frequent command while the menu is driven by the mouse.
  const Bytes params{0x00, 0x40, 0x00, 0x20};
  const std::size_t wire_len = proto::build_cmd_frame(1, proto::CMD_MENU_CURSOR_XY, params).size();
  int seq = 0;
  for (auto _ : state) {
    Bytes f = proto::build_cmd_frame(seq = (seq + 1) & 0xFFFF, proto::CMD_MENU_CURSOR_XY, params);
    benchmark::DoNotOptimize(f);
  }
  set_rates(state, wire_len);
  state.counters["wire_B"] = static_cast<double>(wire_len);
}
BENCHMARK(BM_BuildCmdFrame);

void BM_FrameStream(benchmark::State& state, Bytes payload) {
  const std::size_t wire_len = stream_wire(payload).frame.size();
  int seq = 0;
  for (auto _ : state) {
    Bytes f = proto::encode_for_tx(proto::build_raw_packet(proto::PKT_STREAM, seq = (seq + 1) & 0xFFFF, payload));
    benchmark::DoNotOptimize(f);
  }
  set_rates(state, wire_len);
  state.counters["wire_B"] = static_cast<double>(wire_len);
}
BENCHMARK_CAPTURE(BM_FrameStream, gc_report, gc_payload());
BENCHMARK_CAPTURE(BM_FrameStream, screen_1024, screen_payload());

// ---- Decoding

void BM_DecodeStream(benchmark::State& state, Bytes payload) {
  const Wire w = stream_wire(payload);
  for (auto _ : state) {
    auto raw = proto::decode_from_rx(w.received);
    auto pkt = proto::parse_raw_packet(*raw);
    benchmark::DoNotOptimize(pkt);
  }
  set_rates(state, w.received.size());
}
BENCHMARK_CAPTURE(BM_DecodeStream, gc_report, gc_payload());
BENCHMARK_CAPTURE(BM_DecodeStream, screen_1024, screen_payload());

// The checksum alone over a screen packet: how much of the framing and decoding it is.
void BM_Crc16(benchmark::State& state, Bytes payload) {
  const Bytes raw = proto::build_raw_packet(proto::PKT_STREAM, 1, payload);
  for (auto _ : state) benchmark::DoNotOptimize(proto::crc16_ccitt(raw));
  set_rates(state, raw.size());
}
BENCHMARK_CAPTURE(BM_Crc16, screen_1024, screen_payload());

// ---- Classification

// The frame in each case is one the serial thread has cut from the line.
struct ClassifyCase {
  std::string name;
  Bytes frame;
  FrameKind kind;
};

std::vector<ClassifyCase> classify_cases() {
  std::vector<ClassifyCase> cases;
  cases.push_back({"v2_gc_report", stream_wire(gc_payload()).received, FrameKind::v2_packet});
  cases.push_back({"v2_screen_1024", stream_wire(screen_payload()).received, FrameKind::v2_packet});
  cases.push_back({"legacy_gc_64", SimAdapter::legacy_ctrl_frame(gc_report_data()), FrameKind::legacy_ctrl});
  cases.push_back({"legacy_n64_32", SimAdapter::legacy_ctrl_frame(Bytes{0x80, 0x10, 0x20, 0xE0}),
                   FrameKind::legacy_ctrl});
  cases.push_back({"legacy_wii_50",
                   SimAdapter::legacy_wii_envelope(3, Bytes{0x20, 0x1F, 0x2F, 0x10, 0x40, 0x00, 0xFF, 0xFE}, true),
                   FrameKind::legacy_wii});
  cases.push_back({"legacy_text_line", bytes_of("Tavrel adapter 1.10.0 ready, output N64\r"), FrameKind::legacy_text});
  // Line noise: not legacy, and no valid COBS/CRC.
  Bytes noise = stream_wire(gc_payload()).received;
  noise[noise.size() / 2] ^= 0x5A;
  cases.push_back({"noise_bad_crc", noise, FrameKind::unrecognized});
  return cases;
}

// `take_text`: the window takes pending legacy text every frame, so it stays short; with
// no window (or before it is up) it grows to its cap and every line copies all of it.
void BM_Classify(benchmark::State& state, const ClassifyCase& c, bool take_text) {
  SharedState shared;
  PacketBuffer rx(16);
  if (classify_frame(c.frame, shared, rx) != c.kind) {
    state.SkipWithError("frame not classified as expected");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(classify_frame(c.frame, shared, rx));
    if (take_text && c.kind == FrameKind::legacy_text) {
      state.PauseTiming();
      shared.with_lock([](SharedState& s) { s.legacy_ascii_pending.reset(); });
      state.ResumeTiming();
    }
  }
  set_rates(state, c.frame.size());
  state.counters["frame_B"] = static_cast<double>(c.frame.size());
}

// ---- Serial thread, port open and quiet

void BM_SerialThreadIdleCpu(benchmark::State& state) {
  constexpr double MEASURE_S = 5.0;
  for (auto _ : state) {
    SimAdapter sim;
    SharedState shared;
    PacketBuffer rx(16);
    Queue<Bytes> tx;
    SerialThread serial(shared, rx, tx);
    serial.start();
    serial.set_port(sim.port_path());
    if (!serial.connected_event.wait(5.0)) {
      state.SkipWithError("the serial thread did not open the pseudo-terminal");
      return;
    }
    bench::sleep_s(0.3);  // past the opening
    const int tid = bench::the_thread_named("SerialThread");
    const auto a = bench::thread_cpu(tid);
    const double t0 = bench::now_s();
    bench::sleep_s(MEASURE_S);
    const auto b = bench::thread_cpu(tid);
    const double wall = bench::now_s() - t0;
    if (!a || !b) {
      state.SkipWithError("cannot read the thread's CPU time from /proc");
      return;
    }
    const bench::CpuShare share = bench::cpu_share(*a, *b, wall);
    state.SetIterationTime(wall);
    state.counters["cpu_pct"] = share.pct_schedstat;
    state.counters["cpu_pct_ticks"] = share.pct_ticks;
    state.counters["wakeups_per_s"] = share.wakeups_per_s;
    state.counters["still_open"] = serial.is_connected() ? 1 : 0;
  }
}
BENCHMARK(BM_SerialThreadIdleCpu)->Name("serial_idle/cpu")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tavrel

int main(int argc, char** argv) {
  static const auto cases = tavrel::classify_cases();
  for (const auto& c : cases) {
    benchmark::RegisterBenchmark(("BM_Classify/" + c.name).c_str(), tavrel::BM_Classify, c, true);
    if (c.kind == tavrel::FrameKind::legacy_text)
      benchmark::RegisterBenchmark(("BM_Classify/" + c.name + "_nobody_takes_text").c_str(), tavrel::BM_Classify, c,
                                   false);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
