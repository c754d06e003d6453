#pragma once
// The logic thread: the program's conversation with the adapter.
//
// It waits for a port, waits for the adapter's first valid frame, initialises the adapter,
// receives its stream under a watchdog and carries the user's requests to it. Its members
// keep the underscore names of the design they follow; the sections below map to the
// source files that hold them:
//   states and resets ...................... logic_thread.cpp
//   command exchange ....................... command_exchange.cpp
//   status line and main-thread requests ... status_requests.cpp
//   initialisation ......................... init_sequence.cpp
//   stream loop and its statistics ......... stream_loop.cpp
//   line rate .............................. baud_negotiation.cpp
//   user-interface events .................. ui_events.cpp, dialog_events.cpp
//   skin catalogue refresh ................. skin_refresh.cpp
//   Controller Pak backup and restore ...... mempak_transfer.cpp
//   firmware update and download ........... firmware_update.cpp, firmware_download.cpp
//   update checks .......................... update_check.cpp

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/constants.h"
#include "app/types.h"
#include "logic/firmware_file.h"
#include "logic/logic_links.h"
#include "logic/maintenance.h"
#include "logic/render_link.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace tavrel {

struct SharedState;
class PacketBuffer;
class Settings;
namespace protocol {
struct Packet;
}

// The rate of every newly opened port and of every fall-back. The other constants of the
// connection logic (ENABLE_BAUD_NEGOTIATION, _TIMEOUT_CMD, ...) are in app/constants.h.
inline constexpr int BASE_BAUD = 115200;

class LogicThread : public Thread {
 public:
  LogicThread(SharedState& shared, SerialThread& serial_thread, PacketBuffer& rx_pkt_buf,
              Queue<UiEvent>& ui_event_queue, Settings& settings, RenderLink& render_thread,
              Queue<UiMainOp>& ui_main_queue);
  // Any serial link and clock: the form tests use.
  LogicThread(SharedState& shared, SerialLink& serial_link, PacketBuffer& rx_pkt_buf,
              Queue<UiEvent>& ui_event_queue, Settings& settings, RenderLink& render_thread,
              Queue<UiMainOp>& ui_main_queue, Clock& clock);
  // Stops the thread and waits a little for it and its workers.
  ~LogicThread() override;

  // Asks every loop of the thread to end; returns at once. start() and join(timeout_s)
  // come from Thread.
  void stop();

  // ---- states and resets
  void run() override;
  bool _wait_for_valid_packet();
  void _reset_state();
  void _clear_device_runtime_state();
  // The fields a re-initialisation on the same port starts from.
  void _reset_for_reinit();
  void _set_neg_state(const std::string& state);
  // Diagnostics: called on the logic thread with every state name as it is set.
  std::function<void(const std::string&)> on_state_change;

  // ---- command exchange (also used by the Controller Pak worker)
  std::uint16_t _next_seq();
  std::uint16_t _send(std::string_view cmd, const Bytes& params = {});
  std::optional<protocol::Packet> _send_await(std::string_view cmd, const Bytes& params = {},
                                              double timeout = _TIMEOUT_CMD);
  bool _is_ack(const std::optional<protocol::Packet>& pkt, std::string_view cmd) const;
  void _record_ack();
  std::int64_t _record_nack();

  // ---- status line and main-thread requests (_set_status: any thread)
  void _set_status(const std::string& msg, Rgb color = {255, 255, 255}, double duration = 4.0);
  void _ui_post_main(const std::string& op, std::optional<Json> payload = std::nullopt);
  void _ui_open_skin_dir_dialog(const std::string& mode, int idx = -1);
  void _show_about();
  // The one-dialog rule: shows "A dialog is already open." and answers true while a
  // native dialog request is outstanding.
  bool _refuse_if_dialog_open();
  // One maintenance operation at a time: shows "Another device operation is running."
  // and answers true while a Controller Pak transfer or a firmware update runs.
  bool _refuse_if_maintenance_busy();

  // ---- initialisation
  bool _run_init_sequence();

  // ---- stream loop; results "reinit", "reconnect", "disconnected"
  std::string _run_stream_mode();
  void _print_stream_summary_and_clear();
  void _add_stream_sample(const Bytes& payload);
  void _process_getdata_response(const protocol::Packet& pkt);

  // ---- line rate (the forms with `rates` stand in for BAUD_SEQUENCE in tests)
  void _run_baud_negotiation();
  void _run_baud_negotiation(std::span<const int> rates);
  // One supervision step of the stream loop while the rate is above 115200.
  void _supervise_line_rate(std::int64_t now_ns, std::int64_t& last_keepalive_ns);
  void _supervise_line_rate(std::int64_t now_ns, std::int64_t& last_keepalive_ns,
                            std::span<const int> rates);
  // When the supervision sends its next keepalive.
  std::int64_t _next_keepalive_ns(std::int64_t last_keepalive_ns) const;
  // Moves the port to baud and records it with both error counters cleared.
  void _switch_baud(int baud);

  // ---- user-interface events
  void _drain_ui_events_preconnect();
  // Handles one event taken by the stream loop's tick; a result word ends the loop.
  std::optional<std::string> _dispatch_streaming(const UiEvent& ev);

  // ---- skin catalogue
  void _refresh_skins_from_settings();

  // ---- maintenance (firmware, Controller Pak, update checks)
  void _start_fw_update_check();
  void _start_fw_manual_check();
  void _ui_open_fw_dialog();
  void _ui_open_pak_dialog(const std::string& cmd_prefix_str, const std::string& mode);
  // (ok, refusal text): ok with an empty text means go ahead.
  std::pair<bool, std::string> _check_physical_mempak();
  void _do_pak_op(const std::string& path, const Bytes& cmd_prefix, const std::string& mode);
  std::optional<Bytes> _query_device_fwfn();
  static bool _fwfn_tag_ok(const std::optional<Bytes>& fwfn);
  void _do_fw_update(const std::string& path);
  std::string _download_firmware(const std::string& url);
  // FWFNs updated as if they were MIGRATION_PRETEND_FWFN (the build's table; tests set
  // their own before the thread starts).
  std::vector<protocol::Fwfn> _migration_fwfns = protocol::MIGRATION_FWFNS();
  // Where downloads land; empty: "firmware" in the program directory.
  std::string _firmware_dir;

  // ---- the thread's record
  SharedState& _shared;
  SerialLink& _serial;
  PacketBuffer& _rx;
  Queue<UiEvent>& _ui_q;
  Settings& _settings;
  RenderLink& _render;
  Queue<UiMainOp>& _ui_main_q;
  Clock& _clock;

  bool _dialog_open = false;         // a native dialog request is outstanding
  std::atomic<bool> _fw_check_on_connect{true};  // start the firmware update check at the next init
  // Set while a Controller Pak transfer or a firmware update runs: one at a time.
  std::atomic<bool> _maintenance_busy{false};
  Event _quit;
  // Update-check workers publish through it; closed when this object goes away.
  std::shared_ptr<PublishGate> _publish_gate = std::make_shared<PublishGate>();
  // Stream payload sizes by payload prefix, newest STREAM_SUMMARY_MAX_SAMPLES each. The
  // prefixes come from the adapter: past STREAM_SUMMARY_MAX_PREFIXES of them, new ones
  // share the one entry STREAM_SUMMARY_OTHER.
  std::map<std::string, std::deque<std::int64_t>> _stream_samples;
  static constexpr std::size_t STREAM_SUMMARY_MAX_PREFIXES = 32;
  static constexpr const char* STREAM_SUMMARY_OTHER = "(other prefixes)";

  // Debug lines (switched by entry::_debug) go to standard output unless a test installs a
  // sink, which then receives every line whatever the switch.
  void _dbg(const std::string& line) const;
  void set_debug_sink(std::function<void(const std::string&)> sink);

 private:
  LogicThread(std::unique_ptr<SerialLink> owned_link, SharedState& shared,
              PacketBuffer& rx_pkt_buf, Queue<UiEvent>& ui_event_queue, Settings& settings,
              RenderLink& render_thread, Queue<UiMainOp>& ui_main_queue, Clock& clock);
  struct Worker;
  // Wakes the stream loop's wait for whatever it must act on before its next deadline.
  void _hook_stream_wakes();

  // Event dispatch: one table row per event kind, one handler per mode (none: dropped).
  // A handler's result ends the stream loop (or, while waiting, the drain).
  enum class Mode { waiting, streaming };
  using Handler = std::optional<std::string> (LogicThread::*)(const Json& args, Mode mode);
  struct Route {
    std::string_view kind;
    Handler waiting;
    Handler streaming;
  };
  static const Route* _find_route(std::string_view kind);
  std::optional<std::string> _dispatch(const UiEvent& ev, Mode mode);
  // The event a merge stopped at comes first, then the queue.
  std::optional<UiEvent> _take_ui_event();
  void _start_worker(const std::string& name, std::function<void()> body);
  // After the user moved the port away from an open one: wait until the serial thread has
  // closed it, so that nothing of the old port is taken for the new adapter.
  void _settle_port_change();
  // True when new_port moves the selection away from an open port.
  bool _note_port_change(const std::string& new_port);

  std::optional<std::string> _on_cmd(const Json& args, Mode mode);
  std::optional<std::string> _on_reset_counters(const Json& args, Mode mode);
  std::optional<std::string> _on_open_port(const Json& args, Mode mode);
  std::optional<std::string> _on_close_port(const Json& args, Mode mode);
  std::optional<std::string> _on_exit_app(const Json& args, Mode mode);
  std::optional<std::string> _on_settings_changed(const Json& args, Mode mode);
  std::optional<std::string> _on_menu_combo_save(const Json& args, Mode mode);
  std::optional<std::string> _on_fw_update_download(const Json& args, Mode mode);
  std::optional<std::string> _on_fw_update_flash(const Json& args, Mode mode);
  std::optional<std::string> _on_check_app_update(const Json& args, Mode mode);
  std::optional<std::string> _on_fw_manual_check(const Json& args, Mode mode);
  std::optional<std::string> _on_pak_dialog(const Json& args, Mode mode);
  std::optional<std::string> _on_pak_dialog_result(const Json& args, Mode mode);
  std::optional<std::string> _on_fw_dialog(const Json& args, Mode mode);
  std::optional<std::string> _on_fw_dialog_result(const Json& args, Mode mode);
  std::optional<std::string> _on_about(const Json& args, Mode mode);
  std::optional<std::string> _on_skin_dirs_add(const Json& args, Mode mode);
  std::optional<std::string> _on_skin_dirs_edit(const Json& args, Mode mode);
  std::optional<std::string> _on_skin_dirs_remove(const Json& args, Mode mode);
  std::optional<std::string> _on_skin_dirs_refresh(const Json& args, Mode mode);
  std::optional<std::string> _on_skin_dir_dialog_result(const Json& args, Mode mode);
  std::optional<std::string> _on_pick_skin_bg_color(const Json& args, Mode mode);
  std::optional<std::string> _on_skin_bg_color_result(const Json& args, Mode mode);
  std::optional<std::string> _on_reset_skin_bg_color(const Json& args, Mode mode);
  void _bg_download(const std::string& url);
  // The firmware update of a chosen or downloaded file, as one maintenance operation.
  void _run_fw_update(const std::string& path);
  // After a firmware update, successful or not: the adapter restarts, so the link goes
  // back to the base rate and the device is forgotten.
  void _forget_device_after_fw_update();
  // Takes the queued `cmd` events of `word` that follow and hands each one's parameters
  // to `take`; the first other event is held back to be handled next.
  void _take_cmd_run(std::string_view word, const std::function<void(const Bytes&)>& take);

  std::unique_ptr<SerialLink> owned_serial_;
  std::mutex seq_lock_;
  std::uint16_t _seq_id = 0;  // the id handed out last
  std::function<void(const std::string&)> debug_sink_;
  std::optional<UiEvent> held_event_;
  bool port_change_pending_ = false;
  bool bg_color_dialog_pending_ = false;  // the outstanding native dialog is the colour chooser
  // The entry the outstanding skin folder form edits, as it read when the form was asked
  // for: the answer replaces the entry that still holds this text, wherever it is now.
  // Nothing when no form was asked for.
  std::optional<std::string> skin_dir_edit_initial_;
  std::mutex workers_lock_;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace tavrel
