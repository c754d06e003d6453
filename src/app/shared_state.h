#pragma once
// The one record through which the threads share live state. Every field is guarded by
// `lock`; hold it only for short blocks of reads and writes, never across I/O, a sleep,
// a wait, or a call into another subsystem, and never together with another mutex.
// Composite values are stored as new immutable values (shared_ptr<const T> or copies),
// so a reader may keep what it read after releasing the lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/types.h"

namespace tavrel {

struct SharedState {
  std::mutex lock;

  // Link
  std::string port_name;
  bool port_open = false;
  bool connected = false;
  bool connecting = false;
  bool normal_mode = false;
  int baud_rate = 115200;  // bits per second
  bool device_supports_cmds = false;

  // Device identity and link timing
  std::string device_name;
  std::string device_version;
  std::string output_types;  // type-count text such as "N64:1,GC:2"
  std::string input_types;
  int screen_w = 128;  // pixels
  int screen_h = 64;   // pixels
  std::int64_t connected_since_ns = 0;
  double rx_stream_pps = 0.0;  // stream packets per second
  std::int64_t last_valid_pkt_ns = 0;
  std::int64_t last_stream_pkt_ns = 0;

  // Device capabilities
  bool cap_has_menu = false;
  bool cap_has_vpak = false;
  bool cap_has_n64pak = false;

  // Controller data
  std::string ctrl_type;  // "nes", "snes", "n64", "gamecube", "classiccontroller" or empty
  std::shared_ptr<const CtrlBits> ctrl_packet;  // null: none
  std::int64_t ctrl_timestamp = 0;

  // Screen mirror: SSD1306 page layout, screen_w * ((screen_h + 7) / 8) bytes
  std::shared_ptr<const Bytes> menu_pixels;  // null: none
  bool menu_open = false;
  std::shared_ptr<const Bytes> px_shadow;  // null: none

  // Legacy text
  std::optional<std::string> legacy_ascii_pending;
  bool legacy_ascii_live = false;

  // User feedback
  std::optional<ProgressInfo> progress;
  std::optional<StatusMessage> status;
  bool skin_bg_color_dialog_open = false;

  // Debug counters and texts
  std::int64_t dbg_rx_raw_bytes = 0;
  std::int64_t dbg_legacy_ctrl = 0;
  std::int64_t dbg_legacy_ascii = 0;
  std::int64_t dbg_cmd_sent = 0;
  std::int64_t dbg_cmd_recv = 0;
  std::int64_t dbg_err_pkts = 0;
  std::int64_t dbg_consec_nacks = 0;
  std::string dbg_neg_state;
  Bytes dbg_last_rx;
  std::string dbg_last_getdata_prefix;
  std::int64_t dbg_last_getdata_len = 0;
  std::string dbg_last_getdata_parse;
  std::string dbg_last_v2;

  // Update-check results (maps with the keys the update checks document)
  std::optional<Json> update_info;
  std::optional<Json> fw_update_info;
  std::optional<Json> manual_update_result;
  std::optional<Json> fw_manual_check_result;

  // Port error and legacy data during V2
  std::optional<std::pair<std::string, std::string>> port_open_error;  // (port, error text)
  bool unexpected_legacy_pkt = false;

  // Menu button combination
  bool cap_has_menu_combo = false;
  std::shared_ptr<const MenuCombo> menu_combo;  // null: none
  std::optional<std::string> menu_combo_save_result;  // "ok" or "fail"

  // Runs fn while holding lock, keeping every locked block visibly short.
  template <typename Fn>
  auto with_lock(Fn&& fn) {
    std::lock_guard<std::mutex> g(lock);
    // Runs after fn, also when it throws, before the lock is released.
    struct After {
      SharedState& s;
      ~After() {
        if (s.watcher) s.watcher(s);
      }
    } after{*this};
    return fn(*this);
  }

  // Called at the end of every locked block, still under the lock, on the thread that
  // held it: a thread that sleeps until what it shows changes compares the fields it
  // shows here and wakes itself. It must be cheap, must not throw and must not lock this
  // record again. Installed and removed under the lock by its owner (the last one
  // installed wins; an earlier owner's removal leaves a later owner's watcher in place).
  std::function<void(const SharedState&)> watcher;
  const void* watcher_owner = nullptr;
  void set_watcher(const void* owner, std::function<void(const SharedState&)> fn) {
    std::lock_guard<std::mutex> g(lock);
    watcher = std::move(fn);
    watcher_owner = owner;
  }
  void clear_watcher(const void* owner) {
    std::lock_guard<std::mutex> g(lock);
    if (watcher_owner != owner) return;
    watcher = nullptr;
    watcher_owner = nullptr;
  }
};

}  // namespace tavrel
