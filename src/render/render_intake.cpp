// The first step of every frame: take what the other threads published for the render
// thread (a reloaded catalogue, a counter reset, the SharedState snapshot) and react to
// it in a fixed order. Draws nothing.

#include <array>
#include <string_view>

#include "app/settings.h"
#include "platform/serial_port.h"
#include "render/render_thread.h"

namespace tavrel {

namespace {

// The neutral report of each skin type, fed when the controller goes away.
struct ZeroBytes {
  std::string_view type;
  std::array<std::uint8_t, 8> bytes;
  std::size_t len;
};
constexpr std::array<ZeroBytes, 5> _zero_bytes{{
    {"nes", {0x00}, 1},
    {"snes", {0x00, 0x00}, 2},
    {"n64", {0x00, 0x00, 0x00, 0x00}, 4},
    {"gamecube", {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00}, 8},
    {"classiccontroller", {0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00}, 8},
}};

bool json_true(const Json& map, const char* key) {
  if (!map.is_object()) return false;
  auto it = map.find(key);
  return it != map.end() && it->is_boolean() && it->get<bool>();
}

// Everything the intake copies in its one locked block.
struct Snapshot {
  std::string ctrl_type;
  std::shared_ptr<const CtrlBits> ctrl_pkt;
  std::int64_t ctrl_ts = 0;
  std::shared_ptr<const Bytes> pixels;
  std::optional<std::string> ascii;
  bool ascii_live = false;
  std::optional<StatusMessage> status;
  std::optional<Json> update;
  std::optional<Json> fw_update;
  std::optional<Json> manual_upd;
  std::optional<Json> fw_manual;
  std::optional<std::pair<std::string, std::string>> port_err;
  std::optional<std::string> menu_combo_result;
  bool connected = false;
  bool port_open = false;
  MenuBarView bar;
};

Snapshot take_snapshot(SharedState& shared) {
  return shared.with_lock([](SharedState& s) {
    Snapshot snap;
    snap.ctrl_type = s.ctrl_type;
    snap.ctrl_pkt = s.ctrl_packet;
    snap.ctrl_ts = s.ctrl_timestamp;
    snap.pixels = s.menu_pixels;
    snap.ascii = std::move(s.legacy_ascii_pending);
    snap.ascii_live = s.legacy_ascii_live;
    snap.status = std::move(s.status);
    snap.update = std::move(s.update_info);
    snap.fw_update = std::move(s.fw_update_info);
    snap.manual_upd = std::move(s.manual_update_result);
    snap.fw_manual = std::move(s.fw_manual_check_result);
    snap.port_err = std::move(s.port_open_error);
    snap.menu_combo_result = std::move(s.menu_combo_save_result);
    snap.connected = s.connected;
    snap.port_open = s.port_open;
    snap.bar = MenuBarView{s.port_name,   s.port_open,   s.connected,   s.connecting,
                           s.baud_rate,   s.normal_mode, s.device_name, s.device_version};
    // One-shot fields are taken: each result is acted on once.
    s.legacy_ascii_pending.reset();
    s.status.reset();
    s.update_info.reset();
    s.fw_update_info.reset();
    s.manual_update_result.reset();
    s.fw_manual_check_result.reset();
    s.port_open_error.reset();
    s.menu_combo_save_result.reset();
    return snap;
  });
}

}  // namespace

void RenderThread::_apply_shared_state() {
  // A counter reset asked for by the logic thread lands between two frames.
  if (_take_reset_counters_request() && _skin) {
    _skin->resetCounters();
    _clear_skin_caches();
  }

  // 1. Pending catalogue.
  if (std::optional<PendingCatalog> pending = _take_pending_catalog())
    _apply_catalog_refresh(pending->skins, pending->active_ctrl);

  // 2. Snapshot.
  Snapshot snap = take_snapshot(_shared);
  // 3. The combo editor needs a connected adapter.
  if (_modal && _modal_type() == "menu_combo" && !snap.connected) _modal.reset();

  // 4. Link flags.
  _snap_connected = snap.connected;
  _snap_port_open = snap.port_open;
  _snap_bar = std::move(snap.bar);

  // 5. Menu-combo save result. The save may answer long after the editor was left, and
  // another dialog (a forced firmware offer among them) may be open by then: the result
  // closes only the editor.
  if (snap.menu_combo_result == "ok" || snap.menu_combo_result == "fail") {
    if (snap.menu_combo_result == "ok")
      _show_toast("Menu combo updated.", Rgb{80, 200, 120}, 2'000'000'000LL);
    else
      _show_toast("Failed to update menu combo.", Rgb{220, 80, 80}, 3'000'000'000LL);
    if (_modal && _modal_type() == "menu_combo") _modal.reset();
  }

  // 6. Port-open error: only a missing permission gets a dialog.
  if (snap.port_err) {
    if (is_port_permission_error(snap.port_err->second) && (!_modal || _modal_type() == "port_error"))
      _open_port_error_modal(snap.port_err->first, snap.port_err->second);
  }

  // 7. Program update offer, held until a dialog slot is free.
  if (snap.update && !_pending_update_info && !_settings.get_bool("disable_update_check", false) &&
      !_is_skipped_app_update(*snap.update))
    _pending_update_info = std::move(snap.update);

  // 8. Manual program update check.
  if (snap.manual_upd) {
    const Json& r = *snap.manual_upd;
    if (json_true(r, "up_to_date")) {
      if (json_true(r, "error"))
        _show_toast("Could not check for updates.", Rgb{220, 140, 80}, 3'000'000'000LL);
      else
        _show_toast("Tavrel is up to date.", Rgb{80, 200, 120}, 3'000'000'000LL);
    } else if (!_modal || _modal_type() != "update_available") {
      _open_update_modal(r);
    }
  }

  // 9. Firmware update offer.
  if (snap.fw_update && !_pending_fw_update_info && !_settings.get_bool("disable_fw_update_check", false) &&
      !_is_skipped_fw_update(*snap.fw_update))
    _pending_fw_update_info = std::move(snap.fw_update);

  // 10. Manual firmware check: only while its dialog is still open.
  // A result applies only to the device it was asked for; a check that could not be made
  // (no adapter streaming, no readable manifest) never reads as "up to date".
  if (snap.fw_manual && _modal && _modal_type() == "fw_check") {
    const Json& r = *snap.fw_manual;
    const Json asked = r.is_object() && r.contains("device") ? r["device"] : Json(nullptr);
    const Json shown = _modal->get("device", "");
    if (asked.is_string() && shown.is_string() && asked != shown) {
      // Another device's answer is not this dialog's result. A dialog still waiting will
      // get none now: its check went to the adapter connected at the time, which is not
      // the one it was opened for, so it stops waiting and says so.
      if (_modal->get("state", "") == "checking") (*_modal)["state"] = "other_device";
    } else if (json_true(r, "found")) {
      Json info = r.is_object() && r.contains("info") ? r["info"] : Json::object();
      _modal.reset();
      _open_fw_update_modal(info);
    } else if (json_true(r, "not_connected")) {
      (*_modal)["state"] = "not_connected";
    } else if (json_true(r, "unidentified")) {
      (*_modal)["state"] = "unidentified";
    } else if (json_true(r, "error") || !r.is_object() || !r.contains("found")) {
      (*_modal)["state"] = "failed";
    } else {
      (*_modal)["state"] = "up_to_date";
    }
  }

  // 11. A new controller type picks its skin; the report a skin pick answered does not
  // (see _skin_picked_for_type).
  const bool pick_answered = _pick_answered_ts && *_pick_answered_ts == snap.ctrl_ts;
  if (!snap.ctrl_type.empty() && snap.ctrl_type != _last_ctrl_type && !pick_answered) {
    _last_ctrl_type = snap.ctrl_type;
    _auto_select_skin(snap.ctrl_type);
  }

  // 12. The controller went away: show the skin at rest.
  if (snap.ctrl_type.empty() && !_last_ctrl_type.empty() && _skin) {
    for (const ZeroBytes& z : _zero_bytes) {
      if (z.type == _skin->type) {
        _skin->parse_binary(std::span<const std::uint8_t>(z.bytes.data(), z.len), _skin->type);
        _clear_skin_caches();
        break;
      }
    }
    _last_ctrl_type.clear();
  }

  // 13. A new controller report reaches a skin of its type.
  if (snap.ctrl_pkt && snap.ctrl_ts != _last_ctrl_ts) {
    _last_ctrl_ts = snap.ctrl_ts;
    if (_skin && _skin->type == snap.ctrl_type) {
      // The adapter repeats a steady controller's report: the same report again sets
      // every element to what it shows already (counters count presses, not reports),
      // so the picture stays and nothing is drawn anew.
      const bool same = _skin_fed_pkt && *_skin_fed_pkt == *snap.ctrl_pkt;
      _skin->parsePacket(*snap.ctrl_pkt);
      if (!same) {
        _clear_skin_caches();
        _skin_fed_pkt = snap.ctrl_pkt;
      }
      if (_trace_file) _trace_ctrl_pkt = snap.ctrl_pkt;
    }
  }

  // 14. Device screen.
  const bool show_menu = _settings.get_bool("show_adapter_menu");
  if (snap.pixels && show_menu) {
    _build_ssd_surf(*snap.pixels);
  } else if (_ssd_surf) {
    _ssd_surf.reset();
    _ssd_prev_surf.reset();
    _request_redraw();
  }

  // 15. Legacy text.
  if (snap.ascii) {
    if (snap.ascii_live && show_menu && _skin_surface) _clear_skin_caches();
    _terminal->feed(*snap.ascii);
    _request_redraw();
  }

  // 16. The published status message wins over this frame's own toasts.
  if (snap.status) {
    _status_msg = snap.status->text;
    _status_color = snap.status->color;
    _status_until_ns = snap.status->expiry_ns;
  }
}

}  // namespace tavrel
