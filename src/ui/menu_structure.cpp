// The menus of the menu bar: their items, separators, enable rules and actions.

#include "ui/menu_structure.h"

#include <array>
#include <utility>

namespace tavrel {

namespace {

// The arguments default to an empty JSON array.
UiEvent event(std::string kind, Json args = Json::array()) { return UiEvent{std::move(kind), std::move(args)}; }

}  // namespace

MenuStructure build_menu_structure(const MenuSnapshot& snap, bool show_menu_opt, const MenuServices& svc) {
  // Adapter menu commands need the capability, the show_adapter_menu setting and normal mode.
  // Controller data present disables Close and leaves Open; otherwise an open menu disables Open.
  // With both true, Open stays enabled and Close is disabled.
  const bool menu_cmds_ok = snap.cap_has_menu && show_menu_opt && snap.normal_mode;
  bool open_en = menu_cmds_ok, close_en = menu_cmds_ok;
  if (snap.has_ctrl_packet) {
    close_en = false;
  } else if (snap.menu_open) {
    open_en = false;
  }

  // Each action answers no value, so every enabled item closes its menu.
  auto post = [&svc](UiEvent ev) {
    // The poster and the event are captured by value, so each click posts its own copy of the same
    // event. An empty poster makes the click do nothing.
    return [post = svc.post, ev = std::move(ev)]() -> std::optional<bool> {
      if (post) post(ev);
      return std::nullopt;
    };
  };
  auto call = [](const std::function<void()>& fn) {
    return [fn]() -> std::optional<bool> {
      if (fn) fn();
      return std::nullopt;
    };
  };
  // when fixes the rule's value for this build. live, by contrast, calls its function each time
  // the rule is asked, and an empty function counts as disabled.
  auto when = [](bool v) { return [v] { return v; }; };
  auto always = [] { return true; };
  auto item = [](std::string label, std::function<std::optional<bool>()> action, std::function<bool()> enabled) {
    return MenuEntry(MenuItem{std::move(label), std::move(action), std::move(enabled)});
  };
  // An empty MenuEntry is drawn as a separator line.
  const MenuEntry sep = std::nullopt;
  auto live = [](const std::function<bool()>& fn) {
    return [fn] { return fn ? fn() : false; };
  };
  auto setting = [&svc](std::string preset) {
    // The preset name is handed to the setting dialog's opener, which selects "deadzones" or
    // "advanced".
    return [fn = svc.open_setting_modal, preset = std::move(preset)]() -> std::optional<bool> {
      if (fn) fn(preset);
      return std::nullopt;
    };
  };

  MenuStructure s;
  // "Update Firmware" needs only an open port, not the adapter's menu capability.
  s.push_back(Menu{"Device",
                   {item("Open Menu", post(event("cmd", Json::array({"MenuOpen"}))), when(open_en)),
                    item("Close Menu", post(event("cmd", Json::array({"MenuClose"}))), when(close_en)),
                    sep,
                    item("Menu Combo", call(svc.open_menu_combo_modal), when(menu_cmds_ok && snap.cap_has_menu_combo)),
                    sep,
                    item("Update Firmware", call(svc.open_fw_check_modal), when(snap.port_open))}});
  // Each pak event carries the operation name and its direction, "read" or "write".
  s.push_back(Menu{"MemPak",
                   {item("Read N64 MemPak", post(event("pak_dialog", Json::array({"ReadN64Pak", "read"}))),
                         when(snap.cap_has_n64pak)),
                    item("Write N64 MemPak", post(event("pak_dialog", Json::array({"WriteN64Pak", "write"}))),
                         when(snap.cap_has_n64pak)),
                    sep,
                    item("Read Virtual MemPak", post(event("pak_dialog", Json::array({"ReadVirtualPak", "read"}))),
                         when(snap.cap_has_vpak)),
                    item("Write Virtual MemPak", post(event("pak_dialog", Json::array({"WriteVirtualPak", "write"}))),
                         when(snap.cap_has_vpak))}});
  s.push_back(Menu{"Skin",
                   {item("Select Skin", call(svc.open_skin_modal), always),
                    item("Reload Skins", post(event("skin_dirs_refresh")), always),
                    sep,
                    item("Reset Counters", post(event("reset_counters")), live(svc.skin_has_counters)),
                    sep,
                    item("Reset Size", call(svc.reset_window_size), live(svc.window_size_differs))}});
  s.push_back(Menu{"Settings",
                   {item("Skin Search Dirs", call(svc.open_skin_dirs_modal), always),
                    sep,
                    item("Deadzones", setting("deadzones"), always),
                    item("Advanced Settings", setting("advanced"), always)}});
  s.push_back(Menu{"Help",
                   {item("About", call(svc.open_about_modal), always),
                    item("Quick Start Guide", call(svc.open_quick_start_guide), always),
                    sep,
                    item("Check for Updates", post(event("check_app_update")), always),
                    sep,
                    item("Exit Tavrel", post(event("exit_app")), always)}});
  // The push order fixes the tab order, so the index held as the open menu depends on it.
  return s;
}

std::optional<std::string> _settings_key_for(const std::string& label) {
  // label                 settings key
  static const std::array<std::pair<const char*, const char*>, 3> kTable{{
      {"Show Counters",     "show_counters"},
      {"Force Legacy Mode", "force_legacy_mode"},
      {"Force Low Baud",    "force_low_baud"},
  }};
  // Labels must match exactly; an unknown label gives nothing, so its item shows no tick.
  for (const auto& [l, k] : kTable)
    if (label == l) return std::string(k);
  return std::nullopt;
}

}  // namespace tavrel
