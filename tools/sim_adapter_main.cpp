// tavrel-sim-adapter: a simulated adapter on a pseudo-terminal for trying the program by
// hand. It prints the port to open, streams animated controller data (V2 stream packets or
// legacy frames) or legacy text at a chosen rate, and prints every command it receives.
//
//   tavrel-sim-adapter --mode v2 --type gc --rate 60
//   tavrel-sim-adapter --mode legacy --type n64 --by-id usb-Tavrel_Sim-if00
//   tavrel-sim-adapter --mode text --text "Hello from the adapter" --rate 2
//   tavrel-sim-adapter --device --mode screen --form ScreenD8 --rate 10
//   tavrel-sim-adapter --device --type gc --refuse HasVirtualPak
//   tavrel-sim-adapter --device --pak-file dump.mpk --pak-type Memory --fail-chunk 480
//   tavrel-sim-adapter --device --fail-page 121

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/protocol.h"
#include "simadapter/sim_adapter.h"
#include "simadapter/screen_encode.h"
#include "simadapter/sim_device.h"

namespace {

using tavrel::Bytes;
namespace protocol = tavrel::protocol;

// Set by the signal handler and read at the top of every loop tick, so Ctrl-C or SIGTERM ends the
// stream after the current frame and main returns normally.
std::atomic<bool> g_stop{false};

void on_signal(int) { g_stop = true; }

// Per-controller-type facts: the ASCII tag that starts a V2 stream payload, and how many data
// bytes follow it.
struct TypeInfo {
  const char* stream_tag;  // V2 stream payload tag
  std::size_t data_bytes;
};

// Keys match the --type choices; kTypes.at throws for any other key, which the IsMember check on
// --type rules out.
const std::map<std::string, TypeInfo> kTypes = {
    {"nes", {"cNES:", 1}}, {"snes", {"cSNES:", 2}}, {"n64", {"cN64:", 4}},
    {"gc", {"cGC:", 8}},   {"wcc", {"cWCC:", 8}},
};

// Controller data for tick `t`: one button walks through the button bits, the sticks
// circle and the triggers ramp, so a skin shows visible motion.
Bytes animated_data(const std::string& type, std::uint64_t t) {
  // The byte count picks the layout: 1 or 2 bytes are buttons only, 4 is N64 and 8 is GameCube or
  // Classic Controller.
  const std::size_t n = kTypes.at(type).data_bytes;
  Bytes d(n, 0);
  // One full turn every 120 ticks, which is 2 s at the default 60 frames per second.
  const double angle = static_cast<double>(t % 120) / 120.0 * 2.0 * 3.14159265358979;
  const auto axis = [&](double phase) {
    // Centred on 128 with a swing of 100, so axes stay in 28..228 and never reach the byte limits.
    return static_cast<std::uint8_t>(std::lround(128.0 + 100.0 * std::sin(angle + phase)));
  };
  if (n <= 2) {
    // Each button stays pressed for 15 ticks, and bit 0 is the 0x80 bit of byte 0. For SNES at
    // t=150 the bit is (150/15)%16 = 10, so d[1] = 0x80 >> 2 = 0x20.
    const std::size_t bit = (t / 15) % (n * 8);
    d[bit / 8] = static_cast<std::uint8_t>(0x80 >> (bit % 8));
  } else if (n == 4) {  // N64: two button bytes, then signed stick X and Y
    const std::size_t bit = (t / 15) % 16;
    d[bit / 8] = static_cast<std::uint8_t>(0x80 >> (bit % 8));
    // The stick is a signed two's-complement byte in -70..70, stored through int8_t so that
    // negative values keep their bit pattern.
    d[2] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(70.0 * std::cos(angle))));
    d[3] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(70.0 * std::sin(angle))));
  } else {  // GameCube / Classic Controller: two button bytes, four axes, two triggers
    const std::size_t bit = (t / 15) % 16;
    d[bit / 8] = static_cast<std::uint8_t>(0x80 >> (bit % 8));
    d[2] = axis(0.0);
    // The phases are about a quarter turn apart, so the four axes trace offset circles.
    d[3] = axis(1.57);
    d[4] = axis(3.14);
    d[5] = axis(4.71);
    // The left trigger rises by 4 each tick and wraps at 256, while the right trigger mirrors it
    // downward.
    d[6] = static_cast<std::uint8_t>((t * 4) % 256);
    d[7] = static_cast<std::uint8_t>(255 - (t * 4) % 256);
  }
  return d;
}

// The Classic Controller's 8-byte report as the legacy Wii envelope carries it:
// sticks and triggers, then the button bytes active low with bit 0 of byte 6 set.
Bytes wii_report(const Bytes& d) {
  // Reorders the animated bytes: axes and triggers (d[2..7]) come first, then the two button bytes
  // inverted so that a pressed button reads 0.
  return Bytes{d[2], d[3], d[4], d[5], d[6], d[7], static_cast<std::uint8_t>(~d[0] | 0x01),
               static_cast<std::uint8_t>(~d[1])};
}

// Renders bytes for the console log: printable ASCII stays as is, anything else becomes \xNN. The
// 8-byte buffer holds the 4 characters plus the terminator.
std::string printable(const Bytes& b) {
  std::string out;
  char hex[8];
  for (std::uint8_t c : b) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// Finds the longest entry of COMMAND_WORDS that starts the payload; rfind(word, 0) == 0 is a
// starts-with test. Taking the longest stops a word that is a prefix of another from winning. The
// result is empty when no word matches.
std::string command_word(const Bytes& payload) {
  const std::string text(payload.begin(), payload.end());
  std::string best;
  for (auto word : protocol::COMMAND_WORDS)
    if (text.rfind(word, 0) == 0 && word.size() > best.size()) best = std::string(word);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Simulated Tavrel adapter on a pseudo-terminal"};
  std::string mode = "idle";
  std::string type = "gc";
  std::string by_id;
  std::string text = "Tavrel simulated adapter";
  double rate = 60.0;
  double duration = 0.0;
  std::size_t chunk = 0;
  std::uint32_t seed = 1;
  bool ack = false;
  bool device = false;
  std::string device_name;
  std::vector<std::string> refuse_words, silent_words;
  std::string pak_type = "Memory", pak_file;
  std::vector<std::size_t> fail_chunks, fail_pages;
  bool boot_mute = false;
  std::string form_name = "ScreenD8";
  app.add_option("--mode", mode,
                 "What to stream: idle, v2 (stream packets), legacy (controller frames), text, "
                 "screen (a menu whose cursor moves, as V2 screen frames)")
      ->check(CLI::IsMember({"idle", "v2", "legacy", "text", "screen"}));
  // The --form choices come from the encoder's own form list, so every accepted name maps back to
  // a ScreenForm in the loop below.
  std::vector<std::string> form_names;
  for (auto f : tavrel::sim::ALL_SCREEN_FORMS) form_names.emplace_back(tavrel::sim::screen_form_name(f));
  app.add_option("--form", form_name, "With --mode screen: the screen encoding (the first frame is always full)")
      ->check(CLI::IsMember(form_names));
  app.add_option("--type", type, "Controller type: nes, snes, n64, gc, wcc")
      ->check(CLI::IsMember({"nes", "snes", "n64", "gc", "wcc"}));
  // The range keeps the frame period between 0.5 ms and 10 s.
  app.add_option("--rate", rate, "Frames per second")->check(CLI::Range(0.1, 2000.0));
  app.add_option("--text", text, "Line sent in text mode (a counter is added)");
  app.add_option("--by-id", by_id, "Also publish /dev/serial/by-id/NAME (needs write access to /dev)");
  app.add_option("--chunk", chunk, "Split writes into random pieces of at most N bytes (0: whole)");
  app.add_option("--seed", seed, "Seed of the chunking");
  app.add_option("--duration", duration, "Stop after this many seconds (0: at Ctrl-C)");
  app.add_flag("--ack", ack, "Answer every command with OK:<word> (unknown words with ?:)");
  app.add_flag("--device", device,
               "Answer like an adapter (identity, capabilities, menu combination); stream legacy frames "
               "until the program asks for V2 streaming, V2 stream packets after");
  app.add_option("--device-name", device_name, "With --device: the name GetDevice answers");
  app.add_option("--refuse", refuse_words, "With --device: refuse this command word (repeatable)");
  app.add_option("--silence", silent_words, "With --device: never answer this command word (repeatable)");
  app.add_option("--pak-type", pak_type, "With --device: the answer to GetN64PakType (Memory, None, Rumble, ...)");
  app.add_option("--pak-file", pak_file, "With --device: start both Controller Paks with this image");
  app.add_option("--fail-chunk", fail_chunks, "With --device: this pak address always answers a bad CRC");
  app.add_option("--fail-page", fail_pages, "With --device: this firmware page always echoes a wrong CRC");
  app.add_flag("--no-bootloader", boot_mute, "With --device: never answer RequestBootloader");
  // Returns from main on --help or a bad option, before any pseudo-terminal is created.
  CLI11_PARSE(app, argc, argv);

  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);

  tavrel::sim::SimAdapter sim;
  // The port path is the first output line, and the flush makes it visible right away even when
  // stdout is a pipe and therefore fully buffered.
  std::printf("%s\n", sim.port_path().c_str());
  if (!by_id.empty()) {
    if (sim.publish_by_id(by_id))
      std::printf("/dev/serial/by-id/%s\n", by_id.c_str());
    else
      std::fprintf(stderr, "could not publish /dev/serial/by-id/%s\n", by_id.c_str());
  }
  std::fflush(stdout);
  // Without --chunk every write goes out whole.
  if (chunk > 0) sim.set_chunking(seed, chunk);

  // Logs every incoming packet. Only packets of type PKT_CMD get an answer, and only with --ack:
  // "OK:" plus the matched word, or "?:" when no command word prefixes the payload.
  sim.set_command_handler([&](const protocol::Packet& cmd) {
    std::printf("cmd seq=%04X type=%u %s\n", cmd.seq_id, cmd.pkt_type, printable(cmd.payload).c_str());
    std::fflush(stdout);
    if (!ack || cmd.pkt_type != protocol::PKT_CMD) return;
    const std::string word = command_word(cmd.payload);
    const std::string reply = word.empty() ? "?:" : "OK:" + word;
    sim.send_reply(cmd.seq_id, Bytes(reply.begin(), reply.end()));
  });

  // Stays null without --device, and the main loop uses that to choose between device behaviour
  // and the fixed --mode.
  std::unique_ptr<tavrel::sim::SimDevice> dev;
  if (device) {
    tavrel::sim::DeviceConfig config;
    if (!device_name.empty()) config.device_name = device_name;
    config.pak_type = pak_type;
    dev = std::make_unique<tavrel::sim::SimDevice>(sim, config);
    if (!pak_file.empty()) {
      std::FILE* f = std::fopen(pak_file.c_str(), "rb");
      // The buffer starts at full pak size and is cut to the bytes actually read, so a short file
      // gives a short image. An unreadable file still installs a full-size all-zero image on both
      // paks.
      Bytes image(tavrel::sim::PAK_SIZE, 0);
      if (f) {
        const std::size_t n = std::fread(image.data(), 1, image.size(), f);
        image.resize(n);
        std::fclose(f);
      } else {
        std::fprintf(stderr, "could not read %s\n", pak_file.c_str());
      }
      dev->set_pak_image(tavrel::sim::Pak::physical, image);
      dev->set_pak_image(tavrel::sim::Pak::virtual_pak, image);
    }
    // Every listed pak address and firmware page gets its own bad_crc fault.
    for (const auto a : fail_chunks) dev->set_chunk_fault(a, {tavrel::sim::FaultKind::bad_crc, -1});
    for (const auto p : fail_pages) dev->set_page_fault(p, {tavrel::sim::FaultKind::bad_crc, -1});
    dev->set_bootloader_mute(boot_mute);
    for (const auto& w : refuse_words) dev->refuse(w);
    for (const auto& w : silent_words) dev->silence(w);
    dev->set_observer([](const tavrel::sim::ReceivedCommand& c) {
      std::printf("cmd seq=%04X %s%s\n", c.seq_id, c.word.c_str(), printable(c.params).c_str());
      std::fflush(stdout);
    });
  }

  // next advances by a fixed period from start instead of from the current time, so a slow tick
  // does not shift the later ones. When the loop falls behind, sleep_until returns at once and it
  // catches up.
  const auto period = std::chrono::duration<double>(1.0 / rate);
  const auto start = std::chrono::steady_clock::now();
  auto next = start;
  // Pixels is only the starting value; the IsMember check guarantees that one of the listed forms
  // matches form_name.
  tavrel::sim::ScreenForm form = tavrel::sim::ScreenForm::Pixels;
  for (auto f : tavrel::sim::ALL_SCREEN_FORMS)
    if (tavrel::sim::screen_form_name(f) == form_name) form = f;
  // Holds 24 frames; menu_frame wraps the cursor over the 8 entries, so one pass walks the menu
  // three times.
  const std::vector<Bytes> menu = tavrel::sim::menu_cursor_frames(24);
  Bytes shown;  // the frame the program holds, the base of the next delta

  for (std::uint64_t t = 0; !g_stop; ++t) {
    if (duration > 0 && std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(duration)) break;
    // After a restart the program has no frame to patch: start again from a full one.
    if (dev && !dev->v2_mode()) shown.clear();
    // With a device that has not yet switched to V2, screen mode falls through to the controller
    // branches below and streams legacy frames.
    if (mode == "screen" && (!dev || dev->v2_mode())) {
      const Bytes& next_frame = menu[t % menu.size()];
      // The first frame, and every frame of a form that is not a delta, go out as Pixels, because
      // there is no base to patch.
      const bool full = shown.empty() || !tavrel::sim::is_delta(form);
      auto payload = tavrel::sim::screen_payload(full ? tavrel::sim::ScreenForm::Pixels : form, shown, next_frame);
      // When encoding fails, shown keeps its old value, so the next delta is still computed
      // against the frame the program last received.
      if (payload) {
        sim.send_stream(*payload);
        shown = next_frame;
      }
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
      std::this_thread::sleep_until(next);
      // Skips the controller data below, since screen mode sends only screen frames.
      continue;
    }
    const Bytes data = animated_data(type, t);
    if (dev) {
      // A V2 payload is the type tag followed by the raw data, for example "cGC:" plus 8 bytes for
      // 12 bytes in all.
      if (dev->v2_mode()) {
        const std::string tag = kTypes.at(type).stream_tag;
        Bytes payload(tag.begin(), tag.end());
        payload.insert(payload.end(), data.begin(), data.end());
        sim.send_stream(payload);
      } else if (type != "wcc") {
        sim.send_legacy_ctrl(tavrel::sim::SimAdapter::legacy_ctrl_frame(data));
      } else {
        sim.send_legacy_wii(tavrel::sim::SimAdapter::legacy_wii_envelope(3, wii_report(data), true));
      }
    } else if (mode == "v2") {
      const std::string tag = kTypes.at(type).stream_tag;
      Bytes payload(tag.begin(), tag.end());
      payload.insert(payload.end(), data.begin(), data.end());
      sim.send_stream(payload);
    } else if (mode == "legacy") {
      if (type == "wcc")
        sim.send_legacy_wii(tavrel::sim::SimAdapter::legacy_wii_envelope(3, wii_report(data), true));
      else
        sim.send_legacy_ctrl(tavrel::sim::SimAdapter::legacy_ctrl_frame(data));
    } else if (mode == "text") {
      // The counter makes each line distinct, for example "Tavrel simulated adapter 5\r".
      sim.send_legacy_text(text + " " + std::to_string(t) + "\r");
    }
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
    std::this_thread::sleep_until(next);
  }
  return 0;
}
