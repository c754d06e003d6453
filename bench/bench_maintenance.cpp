// Device maintenance through the whole chain: the real logic thread and serial thread on
// a pseudo-terminal, the simulated adapter answering as the pak and the bootloader.
//
//   pak_backup / pak_restore   one full Controller Pak transfer (1024 chunks of 32 bytes,
//                              one command outstanding at a time), from the user's answer
//                              in the file dialog to the closing status.
//   firmware_upload            one firmware update of a release file, from the answer in
//                              the file dialog to "Firmware update complete!", with the
//                              fixed 0.1 s pause after the bootloader's acknowledgement.
//
// Each reports its wall time and the wire floor at 115200 baud: every byte that the
// exchange puts on the line, both ways, at 10 bits per byte (start, 8 data, stop), sent
// strictly one after the other as the protocol does. A pseudo-terminal has no line rate,
// so the measured time is the program's own cost on top of which a real line adds about
// the floor.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fstream>
#include <random>

#include "app/settings.h"
#include "app/shared_state.h"
#include "bench_util.h"
#include "link/packet_buffer.h"
#include "link/protocol.h"
#include "link/serial_thread.h"
#include "logic/logic_thread.h"
#include "logic/render_link.h"
#include "simadapter/sim_adapter.h"
#include "simadapter/sim_device.h"

namespace tavrel {
namespace {

constexpr double LINE_BAUD = 115200.0;
constexpr double BITS_PER_BYTE = 10.0;

class Recorder final : public RenderLink {};

std::size_t frame_bytes(std::string_view word, std::size_t params) {
  const Bytes p(params, 0x55);
  return protocol::build_cmd_frame(1, word, p).size();
}

std::size_t reply_bytes(std::size_t payload) {
  const Bytes p(payload, 0x55);
  const Bytes raw = protocol::build_raw_packet(protocol::PKT_RESP, 1, p);
  return protocol::encode_for_tx(raw).size();
}

double floor_s(std::size_t bytes) { return static_cast<double>(bytes) * BITS_PER_BYTE / LINE_BAUD; }

Bytes random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// The chain, brought up to V2 streaming.
struct Chain {
  Chain()
      : settings((dir.path() / "settings.json").string()),
        device(sim),
        serial(shared, rx, tx_q),
        logic(shared, serial, rx, ui_q, settings, render, ui_main_q) {
    settings.set("disable_fw_update_check", true);
    device.start_stream(60.0, Bytes{'c', 'G', 'C', ':', 0, 0, 0x80, 0x80, 0x80, 0x80, 0, 0},
                        Bytes{0, 0, 0x80, 0x80, 0x80, 0x80, 0, 0});
    serial.start();
    serial.set_port(sim.port_path());
    shared.with_lock([this](SharedState& s) { s.port_name = sim.port_path(); });
    logic.start();
    if (!streaming()) throw std::runtime_error("the adapter did not come up");
  }
  ~Chain() {
    logic.stop();
    logic.join(10.0);
    device.stop_stream();
  }
  bool streaming() {
    return bench::wait_until(
        [&] {
          return shared.with_lock([](SharedState& s) {
            return s.dbg_neg_state == "STREAMING" && s.device_supports_cmds && s.normal_mode;
          });
        },
        20.0);
  }
  std::string status() {
    return shared.with_lock([](SharedState& s) { return s.status ? s.status->text : std::string(); });
  }
  // Puts the dialog's answer and waits for the closing status; returns the seconds taken.
  double run(UiEvent answer, const std::string& done) {
    shared.with_lock([](SharedState& s) { s.status.reset(); });
    const double t0 = bench::now_s();
    ui_q.put(std::move(answer));
    if (!bench::wait_until([&] { return status() == done; }, 120.0, 0.0005))
      throw std::runtime_error("no \"" + done + "\" but \"" + status() + "\"");
    return bench::now_s() - t0;
  }

  bench::TempDir dir{"tavrel-maint-"};
  Settings settings;
  sim::SimAdapter sim;
  sim::SimDevice device;
  SharedState shared;
  PacketBuffer rx{16};
  Queue<Bytes> tx_q;
  SerialThread serial;
  Queue<UiEvent> ui_q;
  Queue<UiMainOp> ui_main_q;
  Recorder render;
  LogicThread logic;
};

void pak(benchmark::State& state, bool restore) {
  Chain chain;
  chain.device.set_pak_image(sim::Pak::virtual_pak, random_bytes(32768, 1));
  const auto file = chain.dir.path() / "pak.mpk";
  if (restore) {
    const Bytes image = random_bytes(32768, 2);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 32768);
  }
  const std::string word = restore ? "WriteVirtualPak" : "ReadVirtualPak";
  const std::string mode = restore ? "write" : "read";
  const std::string done = restore ? "MemPak write complete!" : "MemPak read complete!";
  double total = 0;
  for (auto _ : state) {
    const double s = chain.run(UiEvent{"pak_dialog_result", Json::array({word, mode, file.string()})}, done);
    state.SetIterationTime(s);
    total += s;
  }
  const std::size_t per_chunk = restore ? frame_bytes(word, 34) + reply_bytes(1) : frame_bytes(word, 2) + reply_bytes(33);
  const double floor = floor_s(1024 * per_chunk);
  state.counters["seconds"] = total / static_cast<double>(state.iterations());
  state.counters["wire_floor_s"] = floor;
  state.counters["wire_bytes"] = static_cast<double>(1024 * per_chunk);
}

void BM_pak_backup(benchmark::State& state) { pak(state, false); }
void BM_pak_restore(benchmark::State& state) { pak(state, true); }

void BM_firmware_upload(benchmark::State& state) {
  Chain chain;
  Bytes f = random_bytes(124928, 3);
  f.resize(125008, 0);
  const Bytes fwfn{1, 11, 0, 'Q', 'K', 'G', 'C', 'N'};
  std::copy(fwfn.begin(), fwfn.end(), f.begin() + 124992);
  const auto crc = static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), f.data(), 125000));
  for (int i = 0; i < 4; ++i) {
    f[125000 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    f[125004 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((crc ^ 0xFFFFFFFFu) >> (8 * i));
  }
  const auto file = chain.dir.path() / "fw.bin";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<long>(f.size()));
  double total = 0;
  for (auto _ : state) {
    const double s = chain.run(UiEvent{"fw_dialog_result", Json::array({file.string()})},
                               "Firmware update complete!  Reconnecting\u2026");
    state.SetIterationTime(s);
    total += s;
    if (!chain.streaming()) throw std::runtime_error("the adapter did not come back");
  }
  // GetFWFN and one RequestBootloader with their replies, then 122 pages and their echoes.
  const std::size_t bytes = frame_bytes("GetFWFN", 0) + reply_bytes(8) + frame_bytes("RequestBootloader", 7) +
                            reply_bytes(3 + 17) + 122 * (frame_bytes("FlashUpdate", 2 + 1024) + reply_bytes(2));
  state.counters["seconds"] = total / static_cast<double>(state.iterations());
  state.counters["wire_floor_s"] = floor_s(bytes);
  state.counters["wire_floor_plus_pause_s"] = floor_s(bytes) + 0.1;
  state.counters["wire_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_pak_backup)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pak_restore)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_firmware_upload)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrel

BENCHMARK_MAIN();
