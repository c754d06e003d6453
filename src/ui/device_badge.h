#pragma once
// The device badge in the menu bar and its "Connected Device Details" panel. It owns where
// the badge and the panel were drawn last, whether the panel is open, and the device icons
// the panel shows. The panel opens through toggle_panel, which closes the open menu and the
// port list (OpenPanel).
//
// What the panel says about the adapter is worked out apart from any drawing, from the
// shared state's fields (device_panel_content): the texts of its lines and the tiles of
// its two icon strips with their tooltips. The panel's drawing lays them out.

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/device_icons.h"
#include "ui/open_panel.h"
#include "ui/ui_context.h"

namespace tavrel {

// The shared state's fields the panel reads, texts trimmed, and the clock reading of the
// frame.
struct DevicePanelFacts {
  std::string name, version, input_types, output_types, ctrl_type;
  std::int64_t connected_since_ns = 0;  // 0: not connected
  std::int64_t last_stream_pkt_ns = 0;  // 0: never
  std::int64_t now_ns = 0;
};

struct DevicePanelContent {
  std::string device_name;    // the name, or "Unknown Adapter"
  std::string firmware;       // "FW " and the version, or "FW ?"
  std::string current_input;  // "Current Input: " and the streaming controller's key, or "---"
  std::string connected_for;  // "Connected For: " and the time since the connection
  std::string active_input_key;  // "" while nothing streams
  std::vector<IconStripEntry> controllers;
  TooltipMap controller_tips;
  std::vector<IconStripEntry> consoles;
  TooltipMap console_tips;
};

DevicePanelContent device_panel_content(const DevicePanelFacts& facts);

// The badge's part of what the Quick Start Guide's own drawing of the bar saves and
// restores (see MenuBarHits).
struct DeviceBadgeHits {
  std::optional<SDL_Rect> dev_badge_rect, dev_info_rect;
  bool dev_info_open = false;
};

class DeviceBadge {
 public:
  DeviceBadge(UiContext& ui, OpenPanel& panels);

  // The badge goes between the last tab (tab_rects) and the port selector; it is not
  // drawn when there is no room or nothing to name.
  void _draw_device_info_badge(SDL_Surface* tgt, const std::vector<SDL_Rect>& tab_rects, int gui_w);
  // Drawn below the badge while open; closes itself when normal mode has ended or the
  // badge is gone.
  void _draw_device_info_panel(SDL_Surface* tgt, int gui_w);
  DeviceBadgeHits save_hits() const;
  void restore_hits(const DeviceBadgeHits& hits);

  // The details panel is open; opening it in place of any other layer, or closing it.
  bool is_open() const { return _dev_info_open; }
  void toggle_panel();
  void close() { _dev_info_open = false; }

  // Where the badge and the panel were drawn last; nothing when they were not. The panel's
  // rectangle counts for clicks only while the panel is open.
  const std::optional<SDL_Rect>& badge_rect() const { return _dev_badge_rect; }
  const std::optional<SDL_Rect>& panel_rect() const { return _dev_info_rect; }

 private:
  UiContext& ui_;
  OpenPanel& panels_;
  DeviceIcons icons_;

  std::optional<SDL_Rect> _dev_badge_rect, _dev_info_rect;
  bool _dev_info_open = false;
};

}  // namespace tavrel
