// Type lists, durations, controller keys and the device icons of the details panel.

#include "ui/device_icons.h"

#include <SDL_image.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cctype>

#include "app/text_util.h"
#include "render/render_math.h"
#include "render/text.h"

namespace tavrel {

namespace {

std::string upper(std::string s) {
  // Each byte goes through unsigned char because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lower(std::string s) {
  // Same cast as in upper, for std::tolower.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A decimal integer with an optional sign; no value for anything else or on overflow.
std::optional<long long> parse_count(const std::string& t) {
  std::size_t i = 0;
  bool neg = false;
  // At most one leading sign is taken; "+" or "-" alone leaves nothing after it and gives no
  // value.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  if (i == t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    // Overflow is checked before the step: v * 10 + d fits only when v <= (LLONG_MAX - d) / 10, so
    // a digit that would pass LLONG_MAX is refused instead of wrapping.
    if (v > (LLONG_MAX - (t[i] - '0')) / 10) return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  return neg ? -v : v;
}

// One controller kind: the lowercase ctrl_type word that _ctrl_type_to_key matches, the key it
// returns, the uppercase keys that _ctrl_icon_path accepts, and the icon's resource path.
struct CtrlRow {
  const char* word;
  const char* key;
  std::vector<const char*> synonyms;
  const char* icon;
};

// Built on first call as a function-local static and shared by both lookups; each word and synonym
// appears in only one row, so row order decides nothing.
const std::vector<CtrlRow>& ctrl_rows() {
  // ctrl_type word        key     keys accepted for the icon              icon path
  static const std::vector<CtrlRow> rows{
      {"gamecube",          "GC",   {"GC", "GAMECUBE"},                    "images/controllers/GC.png"},
      {"n64",               "N64",  {"N64"},                               "images/controllers/N64.png"},
      {"classiccontroller", "WCC",  {"WCC", "WII", "CLASSICCONTROLLER"},   "images/controllers/WCC.png"},
      {"nes",               "NES",  {"NES"},                               "images/controllers/NES.png"},
      {"snes",              "SNES", {"SNES"},                              "images/controllers/SNES.png"},
  };
  return rows;
}

constexpr Rgb STRIP_COUNT_COL{210, 224, 240};
constexpr Rgb STRIP_EMPTY_COL{150, 160, 175};
constexpr Rgba TILE_HI_FILL{56, 82, 62, 255};
constexpr Rgba TILE_HI_EDGE{124, 196, 138, 255};
constexpr Rgba TILE_FILL{34, 42, 56, 255};
constexpr Rgba TILE_EDGE{62, 76, 98, 255};
constexpr Rgb TIP_TEXT{230, 236, 246};
constexpr Rgba TIP_FILL{14, 18, 26, 255};
constexpr Rgba TIP_EDGE{92, 112, 142, 255};

}  // namespace

TypeCounts _parse_type_counts(const std::optional<std::string>& text) {
  // Totals per uppercase key. This is a std::map, so the keys left after the three fixed ones come
  // out in ascending byte order.
  std::map<std::string, long long> totals;
  const std::string all = text.value_or("");
  std::size_t start = 0;
  // Splits on commas; the <= lets the piece after the last comma be read. Empty text gives one
  // empty piece and ends, so the result is empty.
  while (start <= all.size()) {
    std::size_t comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    const std::string piece = trim_copy(all.substr(start, comma - start));
    start = comma + 1;
    // Blank pieces, such as from ",," or a trailing comma, are skipped.
    if (piece.empty()) continue;
    std::string key;
    long long count = 1;
    if (const auto colon = piece.find(':'); colon != std::string::npos) {
      key = upper(trim_copy(piece.substr(0, colon)));
      const std::string c = trim_copy(piece.substr(colon + 1));
      // A count that is blank or not a plain integer falls back to 1: "GC:" and "GC:x" both count
      // 1, while "GC:0" and "GC:-2" are dropped below.
      if (!c.empty()) count = parse_count(c).value_or(1);
    } else {
      key = upper(piece);
    }
    if (key.empty() || count <= 0) continue;
    long long& t = totals[key];
    // Each count and each running total is held at INT_MAX, so the later cast to int cannot
    // overflow. For example, "gc:2, n64, GC" gives GC 3 and N64 1, emitted as (N64, 1), (GC, 3).
    t = std::min<long long>(t + std::min<long long>(count, INT_MAX), INT_MAX);
  }
  TypeCounts out;
  // N64, GC and WCC go first in this fixed order when present; erasing them keeps them out of the
  // loop below.
  for (const char* first : {"N64", "GC", "WCC"}) {
    if (auto it = totals.find(first); it != totals.end()) {
      out.emplace_back(it->first, static_cast<int>(it->second));
      totals.erase(it);
    }
  }
  for (const auto& [k, v] : totals) out.emplace_back(k, static_cast<int>(v));  // std::map: code order
  return out;
}

std::string _format_duration(std::int64_t ns) {
  // Zero, negative and under-a-second values all read "0s".
  if (ns <= 0) return "0s";
  // Only whole seconds count. 90061 s gives "1d 1h 1m 1s"; 3600 s gives "1h 0s", because zero days
  // and minutes are left out but seconds never are.
  std::int64_t secs = ns / 1'000'000'000LL;
  const std::int64_t days = secs / 86400;
  secs %= 86400;
  const std::int64_t hours = secs / 3600;
  secs %= 3600;
  const std::int64_t mins = secs / 60;
  secs %= 60;
  std::string out;
  if (days) out += std::to_string(days) + "d ";
  if (hours) out += std::to_string(hours) + "h ";
  if (mins) out += std::to_string(mins) + "m ";
  return out + std::to_string(secs) + "s";
}

std::string _ctrl_type_to_key(const std::optional<std::string>& ctrl_type) {
  // Surrounding space and case are ignored, so " GameCube" becomes "gamecube" and gives "GC"; an
  // absent value matches no row.
  const std::string w = lower(trim_copy(ctrl_type.value_or("")));
  for (const CtrlRow& r : ctrl_rows())
    if (w == r.word) return r.key;
  return "";
}

std::optional<std::string> _ctrl_icon_path(const std::optional<std::string>& ctrl_key) {
  // Matched uppercase against every row's synonyms, so "wii" and "Classiccontroller" both give the
  // WCC icon.
  const std::string k = upper(trim_copy(ctrl_key.value_or("")));
  for (const CtrlRow& r : ctrl_rows())
    for (const char* s : r.synonyms)
      if (k == s) return std::string(r.icon);
  return std::nullopt;
}

std::optional<std::pair<int, int>> DeviceIcons::_get_dev_icon_source_size(const std::string& rel_path) {
  // Sizes are cached per relative path, so a file that loaded is read only once for its size.
  if (auto it = _dev_icon_size_cache.find(rel_path); it != _dev_icon_size_cache.end()) return it->second;
  SurfacePtr img{IMG_Load(resource_path_(rel_path).c_str())};
  if (!img) return std::nullopt;  // not stored: the next call tries again
  // Dimensions are raised to at least 1, so the scale in _scaled_size_for_group never divides by
  // zero.
  std::pair<int, int> size{std::max(1, img->w), std::max(1, img->h)};
  _dev_icon_size_cache[rel_path] = size;
  return size;
}

int DeviceIcons::_get_group_tallest(const std::string& group, const std::vector<std::string>& rel_paths) {
  // The cache key is the group name and the sorted paths joined by "|": group "g" with paths b and
  // a gives "g:a|b", so any order of the same paths shares one entry.
  std::vector<std::string> sorted = rel_paths;
  std::sort(sorted.begin(), sorted.end());
  std::string key = group + ":";
  for (std::size_t i = 0; i < sorted.size(); ++i) key += (i ? "|" : "") + sorted[i];
  if (auto it = _dev_group_tallest_cache.find(key); it != _dev_group_tallest_cache.end()) return it->second;
  // Starts at 1 and skips icons that cannot be read, so a group with no readable icon yields 1;
  // the result is stored either way.
  int tallest = 1;
  for (const std::string& p : rel_paths)
    if (auto size = _get_dev_icon_source_size(p)) tallest = std::max(tallest, size->second);
  _dev_group_tallest_cache[key] = tallest;
  return tallest;
}

std::pair<int, int> DeviceIcons::_scaled_size_for_group(const std::string& rel_path, const std::string& group,
                                                        const std::vector<std::string>& group_paths,
                                                        int target_max_h) {
  const auto native = _get_dev_icon_source_size(rel_path);
  // An unreadable icon gets a square of the target height.
  if (!native) return {target_max_h, target_max_h};
  // One scale serves the whole group: the tallest icon maps to target_max_h and the rest keep
  // their proportion. With tallest 120 and target 40, a 90 by 60 icon scales by 1/3 to 30 by 20.
  const double scale = static_cast<double>(target_max_h) / std::max(1, _get_group_tallest(group, group_paths));
  const int w = std::max(1, static_cast<int>(std::nearbyint(native->first * scale)));
  const int h = std::max(1, static_cast<int>(std::nearbyint(native->second * scale)));
  return {w, h};
}

SDL_Surface* DeviceIcons::_load_dev_icon(const std::string& rel_path, int w, int h) {
  // Keyed by path and exact size, so one file can be cached at several sizes.
  const auto key = std::make_tuple(rel_path, w, h);
  if (auto it = _dev_icon_cache.find(key); it != _dev_icon_cache.end()) return it->second.get();
  SurfacePtr out;
  // Sizes below 1 skip loading and store a null entry.
  if (w >= 1 && h >= 1) {
    if (SurfacePtr img{IMG_Load(resource_path_(rel_path).c_str())}) {
      // Converted to ARGB8888 with blending, so the icon keeps per-pixel alpha when blitted onto
      // its tile.
      if (SurfacePtr conv{SDL_ConvertSurfaceFormat(img.get(), SDL_PIXELFORMAT_ARGB8888, 0)}) {
        SDL_SetSurfaceBlendMode(conv.get(), SDL_BLENDMODE_BLEND);
        try {
          // A throw from scale_smooth is caught and leaves a null result, which is cached like any
          // other failure.
          out = scale_smooth(conv.get(), w, h);
        } catch (...) {
          out.reset();
        }
        if (out) SDL_SetSurfaceBlendMode(out.get(), SDL_BLENDMODE_BLEND);
      }
    }
  }
  // The key was not found above, so emplace inserts. A failure's null entry is stored too, so
  // later calls at this size return null without reading the file.
  return _dev_icon_cache.emplace(key, std::move(out)).first->second.get();
}

std::pair<int, std::optional<std::string>> DeviceIcons::_draw_icon_strip(
    SDL_Surface* panel, int x, int y, const std::vector<IconStripEntry>& entries, const std::string& group,
    const std::vector<std::string>& group_paths, int target_max_h, int tile_size, int max_w,
    std::optional<std::pair<int, int>> hover_local, const TooltipMap* tooltip_map) {
  TTF_Font* font = font_();
  // Each row reserves 20 pixels under the tiles for the "xN" count text.
  const int row_h = tile_size + 20;
  int cx = x, cy = y, drawn = 0;
  std::optional<std::string> tip;
  for (const IconStripEntry& e : entries) {
    const auto [iw, ih] = _scaled_size_for_group(e.rel_path, group, group_paths, target_max_h);
    SDL_Surface* icon = _load_dev_icon(e.rel_path, iw, ih);
    // Entries whose icon cannot be loaded take no tile and are not counted in drawn.
    if (!icon) continue;
    // Wraps before drawing: a tile that would end past x + max_w starts a new row at x.
    if (cx + tile_size > x + max_w) {
      cx = x;
      cy += row_h;
    }
    // The hit test covers only the tile's square, not the count text below it. A hovered tile with
    // no map entry clears the tip rather than keeping one from an earlier tile.
    if (hover_local && cx <= hover_local->first && hover_local->first < cx + tile_size &&
        cy <= hover_local->second && hover_local->second < cy + tile_size) {
      tip.reset();
      if (tooltip_map)
        if (auto it = tooltip_map->find(e.rel_path); it != tooltip_map->end()) tip = it->second;
    }
    const SDL_Rect tile{cx, cy, tile_size, tile_size};
    draw_rounded_rect(panel, tile, e.highlighted ? TILE_HI_FILL : TILE_FILL, 6, 0);
    draw_rounded_rect(panel, tile, e.highlighted ? TILE_HI_EDGE : TILE_EDGE, 6, 1);
    // The icon is centred in its tile.
    blit_at(icon, panel, cx + floor_div(tile_size - icon->w, 2), cy + floor_div(tile_size - icon->h, 2));
    // A count of 1 shows no text.
    if (e.count > 1) {
      if (SurfacePtr t = render_text(font, "x" + std::to_string(e.count), STRIP_COUNT_COL))
        blit_at(t.get(), panel, cx + floor_div(tile_size - t->w, 2), cy + tile_size + 1);
    }
    cx += tile_size + 10;
    ++drawn;
  }
  // When no tile was drawn, "N/A" is shown at the strip's start, centred in the target icon
  // height.
  if (drawn == 0) {
    if (SurfacePtr t = render_text(font, "N/A", STRIP_EMPTY_COL))
      blit_at(t.get(), panel, x, y + floor_div(target_max_h - t->h, 2));
  }
  // The next free y below the strip, counting the count-text room of the last row.
  return {cy + row_h, tip};
}

void DeviceIcons::_draw_panel_tooltip(SDL_Surface* panel, const std::optional<std::string>& text,
                                      std::optional<std::pair<int, int>> hover_local, int panel_w, int panel_h) {
  // Nothing is drawn without a non-empty text and a pointer position.
  if (!text || text->empty() || !hover_local) return;
  SurfacePtr t = render_text(font_(), *text, TIP_TEXT);
  if (!t) return;
  const int bw = t->w + 16, bh = t->h + 10;
  const auto [px, py] = *hover_local;
  // The box sits 12 right of the pointer, moved left to stay 8 inside the right edge and never
  // left of 8. With panel_w 300, box width 100 and pointer x 250, min(262, 192) = 192.
  const int bx = std::min(std::max(8, px + 12), std::max(8, panel_w - bw - 8));
  int by = py - bh - 10;
  // The box goes 10 above the pointer unless its top would be above y 38. In that case it goes 12
  // below, pulled up to stay 8 above the panel's bottom.
  if (by < 38) by = std::min(panel_h - bh - 8, py + 12);
  const SDL_Rect box{bx, by, bw, bh};
  draw_rounded_rect(panel, box, TIP_FILL, 5, 0);
  draw_rounded_rect(panel, box, TIP_EDGE, 5, 1);
  blit_at(t.get(), panel, bx + 8, by + 5);
}

}  // namespace tavrel
