// Screen decoding speed: frames per second for every screen form on a realistic change
// pattern, the adapter's menu with its cursor stepping down the list (and wrapping, which
// scrolls the list). "decode/<form>" times the decoder alone, "dispatch/<form>" the whole
// stream payload dispatch into the shared state, locks and frame publication included.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "logic/screen_decode.h"
#include "logic/stream_payload.h"
#include "simadapter/screen_encode.h"

namespace {

using tavrel::Bytes;
using tavrel::sim::ScreenForm;

constexpr int STEPS = 16;  // two full passes down the eight-entry menu

struct Step {
  Bytes prev;     // the shadow the payload applies to
  Bytes data;     // the bytes behind the tag
  Bytes payload;  // tag and data
};

std::vector<Step> steps_for(ScreenForm form) {
  const auto frames = tavrel::sim::menu_cursor_frames(STEPS + 1);
  std::vector<Step> steps;
  for (int i = 0; i < STEPS; ++i) {
    Step s;
    s.prev = frames[static_cast<std::size_t>(i)];
    s.data = *tavrel::sim::encode_screen_data(form, s.prev, frames[static_cast<std::size_t>(i) + 1]);
    s.payload = tavrel::sim::tagged_payload(tavrel::sim::screen_tag(form), s.data);
    steps.push_back(std::move(s));
  }
  return steps;
}

tavrel::ScreenDeltaDecoder decoder_of(ScreenForm form) {
  switch (form) {
    case ScreenForm::PageDelta: return tavrel::_px_page_delta_decode;
    case ScreenForm::QuarterDelta: return tavrel::_px_quarter_delta_decode;
    case ScreenForm::D8: return tavrel::_px_d8_decode;
    case ScreenForm::D8I: return tavrel::_px_d8i_decode;
    case ScreenForm::D16: return tavrel::_px_d16_decode;
    case ScreenForm::D16I: return tavrel::_px_d16i_decode;
    case ScreenForm::D4: return tavrel::_px_d4_decode;
    case ScreenForm::D4I: return tavrel::_px_d4i_decode;
    case ScreenForm::D8x4: return tavrel::_px_d8x4_decode;
    case ScreenForm::D8x4I: return tavrel::_px_d8x4i_decode;
    case ScreenForm::D16x4: return tavrel::_px_d16x4_decode;
    case ScreenForm::D16x4I: return tavrel::_px_d16x4i_decode;
    case ScreenForm::Row: return tavrel::_px_row_decode;
    case ScreenForm::RowI: return tavrel::_px_rowi_decode;
    default: return nullptr;
  }
}

void bench_decode(benchmark::State& state, ScreenForm form) {
  const auto steps = steps_for(form);
  const auto decode = decoder_of(form);
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const Step& s = steps[i++ % steps.size()];
    auto frame = form == ScreenForm::Rle ? tavrel::_px_rle_decode(s.data, 1024) : decode(s.data, s.prev, 128, 64);
    benchmark::DoNotOptimize(frame);
    bytes += s.data.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["payload_B"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// Feeds the payloads in order, so every delta meets the frame the previous one produced.
void bench_dispatch(benchmark::State& state, ScreenForm form) {
  const auto steps = steps_for(form);
  std::vector<tavrel::protocol::Packet> packets;
  for (const Step& s : steps) packets.push_back({tavrel::protocol::PKT_STREAM, 0, s.payload});
  tavrel::SharedState shared;
  tavrel::FakeClock clock;
  const auto first = tavrel::sim::menu_frame(0);
  shared.menu_pixels = shared.px_shadow = std::make_shared<const Bytes>(first);
  std::size_t i = 0;
  for (auto _ : state) {
    tavrel::process_getdata_response(shared, packets[i++ % packets.size()], clock);
    if (i % packets.size() == 0) shared.px_shadow = std::make_shared<const Bytes>(first);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
  for (ScreenForm form : tavrel::sim::ALL_SCREEN_FORMS) {
    const std::string name(tavrel::sim::screen_form_name(form));
    if (form != ScreenForm::Pixels) {
      benchmark::RegisterBenchmark(("decode/" + name).c_str(), bench_decode, form);
    }
    benchmark::RegisterBenchmark(("dispatch/" + name).c_str(), bench_dispatch, form);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
