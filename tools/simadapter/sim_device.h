#pragma once
// A simulated adapter's command side: it answers the command words the program sends
// (identity, type lists, screen size, capabilities, menu combination, stream mode, line
// rate, menu commands) from a configuration, and streams packets at a chosen rate.
//
// Like the real adapter it starts in legacy streaming: until it is told
// "SetStreamModeV2" its stream goes out as legacy controller frames. restart() puts it
// back there, as a power cycle would, so the program has to initialise it again.
//
// It also keeps a physical and a virtual Controller Pak (32768 bytes each) for the chunk
// read and write commands, answers the physical pak's type, reports a firmware identity
// (FWFN) and plays the bootloader of a firmware update: it acknowledges
// "RequestBootloader", echoes the CRC-16 of every "FlashUpdate" page it receives, and
// restarts into legacy streaming once page 0 is written. Faults can be injected per chunk
// (a bad CRC, silence) and per page (a wrong echo), and the bootloader can be told to
// never answer. The CRCs are computed here bit by bit, on their own.
//
// Any word can be made to answer differently: refuse ("?:" + word), be not ready
// ("NR:" + word), stay silent, or answer a fixed payload, for a number of times or
// for good.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/types.h"
#include "link/protocol.h"
#include "simadapter/sim_adapter.h"

namespace tavrel::sim {

struct DeviceConfig {
  std::string device_name = "Tavrel Sim Adapter";
  std::string version = "1.10.0";
  std::string output_types = "N64:1,GC:1";
  std::string input_types = "GC:1,N64:1,WCC:1";
  std::string screen_w = "128";  // answered as this text
  std::string screen_h = "64";
  bool has_menu = true;
  bool has_vpak = true;
  bool has_n64pak = false;
  std::string menu_combo = "GC:StartZ,N64:StartZ,WCC:PlusMinus";
  bool accept_set_baud = true;
  std::string pak_type = "Memory";  // the answer to "GetN64PakType"
  Bytes fwfn = {0x01, 0x0A, 0x00, 'Q', 'K', 'G', 'C', 'N'};  // the answer to "GetFWFN"
};

inline constexpr std::size_t PAK_SIZE = 32768;
inline constexpr std::size_t PAK_CHUNK = 32;
inline constexpr std::size_t FW_PAGES = 122;
inline constexpr std::size_t FW_PAGE = 1024;

enum class Pak { physical, virtual_pak };

// A fault on one chunk address (reads and writes alike) or one firmware page.
enum class FaultKind {
  bad_crc,  // the reply carries a wrong CRC (a write is then not stored)
  silent,   // no reply
};
struct Fault {
  FaultKind kind = FaultKind::bad_crc;
  int times = -1;  // how many commands it spoils; -1: for good
};

enum class ReplyKind {
  answer,   // the configured answer
  refuse,   // "?:" + word
  not_ready,  // "NR:" + word
  silent,   // no reply at all
  payload,  // a fixed payload
};

struct ReplyRule {
  ReplyKind kind = ReplyKind::answer;
  Bytes payload;   // for ReplyKind::payload
  int times = -1;  // how many commands the rule serves; -1: for good
};

// One command as the device received it.
struct ReceivedCommand {
  std::string word;
  Bytes params;
  std::uint16_t seq_id = 0;
};

class SimDevice {
 public:
  // Takes over the adapter's command handler until destroyed.
  explicit SimDevice(SimAdapter& adapter, DeviceConfig config = {});
  ~SimDevice();
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  void set_config(const DeviceConfig& config);
  DeviceConfig config() const;

  // Answers `word` by `rule` (for rule.times commands, then as configured again).
  void set_rule(std::string_view word, ReplyRule rule);
  void refuse(std::string_view word, int times = -1) { set_rule(word, {ReplyKind::refuse, {}, times}); }
  void silence(std::string_view word, int times = -1) { set_rule(word, {ReplyKind::silent, {}, times}); }
  void answer_with(std::string_view word, const std::string& payload, int times = -1) {
    set_rule(word, {ReplyKind::payload, Bytes(payload.begin(), payload.end()), times});
  }
  void clear_rules();
  // Stays silent to every command (a device that only streams, or hangs).
  void set_mute(bool mute);

  // Power cycle: back to legacy streaming until "SetStreamModeV2" comes again.
  void restart();
  bool v2_mode() const;

  // Streams `payload` rate_hz times a second: as V2 stream packets in V2 mode, and as the
  // legacy controller frame of `legacy_data` in legacy mode (nothing when it is empty).
  void start_stream(double rate_hz, Bytes payload, Bytes legacy_data = {});
  void stop_stream();

  // Commands received so far, in order.
  std::vector<ReceivedCommand> commands() const;
  std::vector<std::string> words() const;
  int count(std::string_view word) const;
  void clear_commands();
  // Waits until `word` has been received at least `n` times in all.
  bool wait_for(std::string_view word, int n = 1, double timeout_s = 5.0) const;
  // The last combination received by "SetMenuCombo".
  std::string stored_menu_combo() const;

  // Controller Paks.
  Bytes pak_image(Pak pak) const;
  void set_pak_image(Pak pak, const Bytes& image);  // resized to PAK_SIZE
  void set_chunk_fault(std::size_t address, Fault fault);
  void clear_chunk_faults();

  // Bootloader.
  void set_page_fault(std::size_t page, Fault fault);
  // Ignores every "RequestBootloader" while set.
  void set_bootloader_mute(bool mute);
  // Pages in the order they were written (each accepted page once per write).
  std::vector<std::size_t> pages_written() const;
  // The image as flashed so far (FW_PAGES * FW_PAGE bytes, zeros where nothing came).
  Bytes flashed_image() const;

  // Called on the adapter's reader thread with every command received.
  void set_observer(std::function<void(const ReceivedCommand&)> observer);

  // Splits a command payload into its word and parameters (no value: no known word).
  static std::optional<ReceivedCommand> split_command(const protocol::Packet& packet);

 private:
  void on_packet(const protocol::Packet& packet);
  std::optional<Bytes> configured_reply(const ReceivedCommand& cmd);
  std::optional<Bytes> pak_reply(const ReceivedCommand& cmd, Pak pak, bool write);
  std::optional<Bytes> flash_reply(const ReceivedCommand& cmd);
  // A fault from `faults` for key, counted down; no value when none applies.
  static std::optional<FaultKind> take_fault(std::map<std::size_t, Fault>& faults, std::size_t key);
  void stream_loop();

  // The adapter calls its command handler outside its own lock, so a call may still be
  // running when this object goes away: the handler goes through this gate, which the
  // destructor closes only once no call is inside.
  struct Gate {
    std::mutex m;
    SimDevice* self = nullptr;
  };

  SimAdapter& adapter_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  DeviceConfig config_;
  std::map<std::string, ReplyRule, std::less<>> rules_;
  std::vector<ReceivedCommand> received_;
  bool mute_ = false;
  bool v2_ = false;
  std::string stored_combo_;
  std::function<void(const ReceivedCommand&)> observer_;
  Bytes paks_[2] = {Bytes(PAK_SIZE, 0), Bytes(PAK_SIZE, 0)};
  std::map<std::size_t, Fault> chunk_faults_;
  std::map<std::size_t, Fault> page_faults_;
  bool boot_mute_ = false;
  bool in_bootloader_ = false;
  std::vector<std::size_t> pages_written_;
  Bytes flashed_ = Bytes(FW_PAGES * FW_PAGE, 0);

  // Streaming
  std::mutex stream_m_;
  std::condition_variable stream_cv_;
  bool stream_on_ = false;
  bool stream_stop_ = false;
  double rate_hz_ = 0;
  Bytes stream_payload_;
  Bytes legacy_data_;
  std::thread stream_thread_;
};

}  // namespace tavrel::sim
