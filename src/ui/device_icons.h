#pragma once
// The device details panel's helpers: the adapter's type lists as (key, count) pairs, a
// connection time as a short text, controller type words to device keys and icon files,
// and the icons themselves, scaled so that every icon of a group shares one scale, drawn
// as wrapping strips of tiles with counts, a highlight and a tooltip.

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "render/sdl_util.h"

namespace tavrel {

using TypeCounts = std::vector<std::pair<std::string, int>>;

// "N64:2,GC,WCC:1" -> (N64, 2), (GC, 1), (WCC, 1): N64, GC and WCC first, then the other
// keys in text order; repeated keys sum; counts below 1 and empty keys are dropped.
TypeCounts _parse_type_counts(const std::optional<std::string>& text);
// Nanoseconds as "1d 1h 1m 1s"; seconds always shown, other zero parts left out.
std::string _format_duration(std::int64_t ns);
// "gamecube" -> "GC" ...; "" for a word that names no controller.
std::string _ctrl_type_to_key(const std::optional<std::string>& ctrl_type);
// "GC"/"GAMECUBE" -> "images/controllers/GC.png" ...; nothing for other keys.
std::optional<std::string> _ctrl_icon_path(const std::optional<std::string>& ctrl_key);

// One tile of an icon strip: the icon's resource path, the count shown under it, and
// whether it is drawn highlighted.
struct IconStripEntry {
  std::string rel_path;
  int count = 1;
  bool highlighted = false;
};
using TooltipMap = std::map<std::string, std::string>;

// The icon caches and the drawing that uses them. Render thread only.
class DeviceIcons {
 public:
  // `resource_path` turns a relative icon path into a file path; `font` is the menu font,
  // asked for at every draw (the font scaler may change it).
  DeviceIcons(std::function<std::string(const std::string&)> resource_path, std::function<TTF_Font*()> font)
      : resource_path_(std::move(resource_path)), font_(std::move(font)) {}

  std::optional<std::pair<int, int>> _get_dev_icon_source_size(const std::string& rel_path);
  int _get_group_tallest(const std::string& group, const std::vector<std::string>& rel_paths);
  std::pair<int, int> _scaled_size_for_group(const std::string& rel_path, const std::string& group,
                                             const std::vector<std::string>& group_paths, int target_max_h);
  // Exactly w by h with per-pixel alpha, or null when the file cannot be loaded (failures
  // are remembered per size).
  SDL_Surface* _load_dev_icon(const std::string& rel_path, int w, int h);

  // Returns the top of the last row plus the row height, and the tooltip of the tile under
  // the pointer.
  std::pair<int, std::optional<std::string>> _draw_icon_strip(
      SDL_Surface* panel, int x, int y, const std::vector<IconStripEntry>& entries, const std::string& group,
      const std::vector<std::string>& group_paths, int target_max_h, int tile_size, int max_w,
      std::optional<std::pair<int, int>> hover_local, const TooltipMap* tooltip_map);
  void _draw_panel_tooltip(SDL_Surface* panel, const std::optional<std::string>& text,
                           std::optional<std::pair<int, int>> hover_local, int panel_w, int panel_h);

 private:
  std::function<std::string(const std::string&)> resource_path_;
  std::function<TTF_Font*()> font_;
  std::map<std::tuple<std::string, int, int>, SurfacePtr> _dev_icon_cache;
  std::map<std::string, std::pair<int, int>> _dev_icon_size_cache;
  std::map<std::string, int> _dev_group_tallest_cache;
};

}  // namespace tavrel
