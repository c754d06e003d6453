#pragma once
// The five menus of the menu bar, built afresh for every drawn frame and every event pass
// from a copy of the device's flags, so that the menus always follow the device connected
// at that moment. The labels are part of the interface: the Quick Start Guide finds tabs
// and items by them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/types.h"

namespace tavrel {

struct MenuItem {
  std::string label;
  // Does the item's work. Only an answer of exactly false keeps the menu open.
  std::function<std::optional<bool>()> action;
  std::function<bool()> enabled;
};
// An item, or a separator (no value).
using MenuEntry = std::optional<MenuItem>;
struct Menu {
  std::string label;
  std::vector<MenuEntry> entries;
};
using MenuStructure = std::vector<Menu>;

// The fields of the shared state the menus answer from, copied under its lock.
struct MenuSnapshot {
  bool cap_has_menu = false;
  bool cap_has_vpak = false;
  bool cap_has_n64pak = false;
  bool cap_has_menu_combo = false;
  bool normal_mode = false;
  bool port_open = false;
  bool menu_open = false;
  bool has_ctrl_packet = false;  // controller data is present
};

// What the items do and the two live rules of the Skin menu.
struct MenuServices {
  std::function<void(UiEvent)> post;
  std::function<void()> open_menu_combo_modal;
  std::function<void()> open_fw_check_modal;
  std::function<void()> open_skin_modal;  // without a controller type
  std::function<void()> reset_window_size;
  std::function<void()> open_skin_dirs_modal;
  std::function<void(const std::string& preset)> open_setting_modal;
  std::function<void()> open_about_modal;
  std::function<void()> open_quick_start_guide;
  // A skin with counters is on show.
  std::function<bool()> skin_has_counters;
  // A skin and background are on show and the window is not at the background's size.
  std::function<bool()> window_size_differs;
};

// `show_menu_opt` is the setting show_adapter_menu taken as a truth value.
MenuStructure build_menu_structure(const MenuSnapshot& snap, bool show_menu_opt, const MenuServices& svc);

// The settings key whose value a menu item's check mark shows, or nothing.
std::optional<std::string> _settings_key_for(const std::string& label);

}  // namespace tavrel
