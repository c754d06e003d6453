// The device badge in the menu bar and its "Connected Device Details" panel.

#include "ui/device_badge.h"

#include <algorithm>
#include <cctype>

#include "render/render_math.h"
#include "app/text_util.h"
#include "platform/program_dir.h"
#include "render/text.h"
#include "ui/menu_bar.h"
#include "ui/pointer_input.h"

namespace tavrel {

namespace {

// A copy of the shared device fields, so drawing can use them after the lock is released.
struct DeviceView {
  bool normal_mode = false;
  std::string name, version, input_types, output_types, ctrl_type;
  int baud_rate = 0;
  std::int64_t connected_since_ns = 0, last_stream_pkt_ns = 0;
};

// Copies the fields under the shared lock and trims every string, so a name made only of blanks
// counts as empty below.
DeviceView copy_device(SharedState& shared) {
  return shared.with_lock([](SharedState& s) {
    return DeviceView{s.normal_mode,         trim_copy(s.device_name), trim_copy(s.device_version),
                      trim_copy(s.input_types), trim_copy(s.output_types), trim_copy(s.ctrl_type),
                      s.baud_rate,            s.connected_since_ns,   s.last_stream_pkt_ns};
  });
}

// The full controller icon group. _scaled_size_for_group receives the whole list, and the panel
// measures each path in it to find one tile size.
const std::vector<std::string>& controller_paths() {
  static const std::vector<std::string> p{"images/controllers/GC.png", "images/controllers/N64.png",
                                          "images/controllers/WCC.png", "images/controllers/NES.png",
                                          "images/controllers/SNES.png"};
  return p;
}

const std::vector<std::string>& console_paths() {
  static const std::vector<std::string> p{"images/consoles/GC.png", "images/consoles/N64.png",
                                          "images/consoles/Wii.png"};
  return p;
}

// Returns nullptr for any key not listed, and then device_panel_content sets no tooltip for that
// controller.
const char* controller_tooltip(const std::string& key) {
  // key     tooltip
  static const std::pair<const char*, const char*> kTips[] = {
      {"N64",  "Nintendo 64 Controller"},
      {"GC",   "GameCube Controller"},
      {"WCC",  "Wii Classic Controller"},
      {"NES",  "NES Controller"},
      {"SNES", "SNES Controller"},
  };
  for (const auto& [k, t] : kTips)
    if (key == k) return t;
  return nullptr;
}

constexpr Rgb BADGE_NAME{232, 241, 255};
constexpr Rgb BADGE_SEP{130, 145, 165};
constexpr Rgb BADGE_FW{165, 185, 205};

}  // namespace

// Registers close() with panels_ for the device-panel layer. icons_ resolves icon paths through
// resource_path and fetches the menu-bar font from ui when called.
DeviceBadge::DeviceBadge(UiContext& ui, OpenPanel& panels)
    : ui_(ui),
      panels_(panels),
      icons_([](const std::string& rel) { return resource_path(rel); }, [&ui] { return ui._mb_font; }) {
  panels_.on_close(OpenPanel::Layer::device_panel, [this] { close(); });
}

// On every open, panels_.opening is called before the flag is set.
void DeviceBadge::toggle_panel() {
  if (_dev_info_open) {
    close();
    return;
  }
  panels_.opening(OpenPanel::Layer::device_panel);
  _dev_info_open = true;
}

void DeviceBadge::_draw_device_info_badge(SDL_Surface* tgt, const std::vector<SDL_Rect>& tab_rects, int gui_w) {
  const DeviceView d = copy_device(ui_._shared);
  // Cleared on every call, so when the badge is not drawn, nothing hit-tests against last frame's
  // rectangle, and the panel draw then closes itself.
  _dev_badge_rect.reset();
  if (!d.normal_mode || (d.name.empty() && d.version.empty())) return;
  // The space runs from 10 px past the last tab (or 8 px from the left edge when there are no
  // tabs) to the port area on the right. Under 80 px, no badge is drawn.
  const int left_limit = tab_rects.empty() ? 8 : tab_rects.back().x + tab_rects.back().w + 10;
  const int right_limit = gui_w - PORT_W - MB_TAB_PAD_X - 8;
  if (right_limit - left_limit < 80) return;

  TTF_Font* font = ui_._mb_font;
  std::string name = d.name.empty() ? "Adapter" : d.name;
  std::optional<std::string> fw;
  if (!d.version.empty()) fw = "FW " + d.version;
  const std::string sep = "  |  ";
  // Twelve pixels go to padding, 6 on each side. If the separator and firmware would leave the
  // name under 40 px, the firmware is dropped. E.g. with 188 px inner and 160 px taken by
  // separator and firmware, the name would get 28 px, so it gets all 188 instead.
  const int inner_budget = right_limit - left_limit - 12;
  int name_budget = inner_budget;
  if (fw) name_budget -= text_size(font, sep).first + text_size(font, *fw).first;
  if (name_budget < 40 && fw) {
    fw.reset();
    name_budget = inner_budget;
  }
  name = _ellipsize(font, name, name_budget);

  std::vector<SurfacePtr> parts;
  parts.push_back(render_text(font, name, BADGE_NAME));
  if (fw) {
    parts.push_back(render_text(font, sep, BADGE_SEP));
    parts.push_back(render_text(font, *fw, BADGE_FW));
  }
  int inner_w = 0;
  for (const SurfacePtr& p : parts) inner_w += p ? p->w : 0;
  // Right-aligned to right_limit, 2 px below the top of the bar and 4 px shorter than it.
  const int bw = inner_w + 12, bh = MB_H - 4, by = 2, bx = right_limit - bw;
  const SDL_Rect badge{bx, by, bw, bh};
  const auto [mx, my] = ui_._to_gui_pos(ui_._main_mouse_pos.first, ui_._main_mouse_pos.second);
  Rgba fill{32, 40, 54, 255}, edge{58, 74, 98, 255};
  // The open state takes precedence over hover for the colours.
  if (_dev_info_open) {
    fill = {24, 31, 42, 255};
    edge = {74, 96, 122, 255};
  } else if (rect_contains(badge, mx, my)) {
    fill = {42, 52, 70, 255};
    edge = {86, 112, 146, 255};
  }
  draw_rounded_rect(tgt, badge, fill, 4, 0);
  draw_rounded_rect(tgt, badge, edge, 4, 1);
  int x = bx + 6;
  for (const SurfacePtr& p : parts) {
    if (!p) continue;
    blit_at(p.get(), tgt, x, by + floor_div(bh - p->h, 2));
    x += p->w;
  }
  // Set only once the badge is drawn. The panel draw uses it as its anchor and as the sign that
  // the badge is showing.
  _dev_badge_rect = badge;
}

// Reads the badge rectangle that _draw_device_info_badge set, so it must run after that call in
// the same frame. With no badge, or outside normal mode, the panel closes.
void DeviceBadge::_draw_device_info_panel(SDL_Surface* tgt, int gui_w) {
  const DeviceView d = copy_device(ui_._shared);
  if (!d.normal_mode || !_dev_badge_rect) {
    _dev_info_rect.reset();
    _dev_info_open = false;
    return;
  }
  if (!_dev_info_open) {
    _dev_info_rect.reset();
    return;
  }
  TTF_Font* font = ui_._mb_font;
  const int panel_w = std::min(620, gui_w - 18);
  if (panel_w <= 0) return;
  const SDL_Rect& badge = *_dev_badge_rect;
  // The panel's right edge is aligned to the badge's, then clamped 9 px inside both window edges.
  // With gui_w 800 and panel_w 620, a badge ending at 700 gives px 80. One ending at 900 gives
  // 280, which is clamped to 171.
  const int px = std::min(std::max(9, badge.x + badge.w - panel_w), gui_w - panel_w - 9);
  const int py = MB_H + 6;
  const auto [mx, my] = ui_._to_gui_pos(ui_._main_mouse_pos.first, ui_._main_mouse_pos.second);
  // The mouse in panel coordinates, which the strips and tooltip use for hover tests.
  const std::pair<int, int> hover_local{mx - px, my - py};
  const int half = floor_div(panel_w, 2);

  const DevicePanelContent c = device_panel_content(DevicePanelFacts{
      d.name, d.version, d.input_types, d.output_types, d.ctrl_type, d.connected_since_ns, d.last_stream_pkt_ns,
      ui_._now_ns()});

  // One tile size for both strips, whichever types are shown.
  int max_icon_side = 1;
  for (const std::string& p : controller_paths()) {
    const auto [w, h] = icons_._scaled_size_for_group(p, "controllers", controller_paths(), 42);
    max_icon_side = std::max({max_icon_side, w, h});
  }
  for (const std::string& p : console_paths()) {
    const auto [w, h] = icons_._scaled_size_for_group(p, "consoles", console_paths(), 42);
    max_icon_side = std::max({max_icon_side, w, h});
  }
  const int tile_size = max_icon_side + 8;
  const int strip_w = half - 24;

  // The panel is as tall as what it holds: a strip that wraps makes it grow. The strips
  // are drawn once on a scratch surface of the greatest possible height to learn where
  // they end, then the panel is cut to that height.
  const int base_h = ENABLE_BAUD_NEGOTIATION ? 220 : 198;
  const int max_rows = std::max<int>(c.controllers.size(), c.consoles.size());
  // Allows one row per entry of the longer list, 20 px between rows and three 22 px text lines,
  // and is never below base_h.
  const int tall_h = std::max(base_h, 80 + std::max(1, max_rows) * (tile_size + 20) + 2 + 22 * 3);
  SurfacePtr panel = make_alpha_surface(panel_w, tall_h);
  fill_surface(panel.get(), Rgba{22, 28, 38, 238});

  auto text_at = [&](TTF_Font* f, const std::string& t, Rgb col, int x, int y) {
    if (SurfacePtr s = render_text(f, t, col)) blit_at(s.get(), panel.get(), x, y);
  };
  text_at(ui_._dlg_title_font, "Connected Device Details", Rgb{255, 215, 80}, 12, 8);
  const std::string hint = "click outside this panel to close";
  text_at(font, hint, Rgb{140, 156, 178}, panel_w - 12 - text_size(font, hint).first, 12);
  draw_line(panel.get(), 10, 34, panel_w - 10, 34, Rgba{68, 84, 108, 255});
  const std::string label = "Device:";
  text_at(font, label, Rgb{188, 204, 224}, 14, 40);
  text_at(font, c.device_name, Rgb{232, 241, 255}, 14 + text_size(font, label).first + 8, 40);
  text_at(font, c.firmware, Rgb{165, 185, 205}, panel_w - 14 - text_size(font, c.firmware).first, 40);
  text_at(font, "Supported Controllers", Rgb{188, 204, 224}, 14, 64);
  text_at(font, "Supported Consoles", Rgb{188, 204, 224}, half + 6, 64);

  const auto [ctrl_end, ctrl_tip] = icons_._draw_icon_strip(panel.get(), 14, 80, c.controllers, "controllers",
                                                            controller_paths(), 42, tile_size, strip_w, hover_local,
                                                            &c.controller_tips);
  const auto [cons_end, cons_tip] = icons_._draw_icon_strip(panel.get(), half + 6, 80, c.consoles, "consoles",
                                                            console_paths(), 42, tile_size, strip_w, hover_local,
                                                            &c.console_tips);
  // Text rows start 2 px below whichever strip ends lower.
  const int row_y = std::max(ctrl_end, cons_end) + 2;
  const int line_h = font_height(font);
  // Final height: the text row (plus 22 px for the baud line when shown) and a 6 px margin, never
  // less than base_h.
  const int panel_h = std::max(base_h, row_y + (ENABLE_BAUD_NEGOTIATION ? 22 : 0) + line_h + 6);
  // When both strips report a tooltip, the controller one is shown.
  icons_._draw_panel_tooltip(panel.get(), ctrl_tip ? ctrl_tip : cons_tip, hover_local, panel_w, panel_h);

  text_at(font, c.current_input, Rgb{210, 224, 240}, 14, row_y);
  int time_y = row_y;
  if (ENABLE_BAUD_NEGOTIATION) {
    text_at(font, "Baud: " + std::to_string(d.baud_rate), Rgb{218, 228, 240}, half + 4, row_y);
    time_y += 22;
  }
  text_at(font, c.connected_for, Rgb{210, 224, 240}, half + 4, time_y);

  // Cut to the panel's height; the outline goes round the final rectangle.
  SurfacePtr out = make_alpha_surface(panel_w, panel_h);
  // With blend mode NONE, the panel's pixels, alpha included, are copied into the new surface
  // rather than blended over it, so the background's alpha of 238 is kept.
  SDL_SetSurfaceBlendMode(panel.get(), SDL_BLENDMODE_NONE);
  SDL_Rect src{0, 0, panel_w, panel_h};
  SDL_BlitSurface(panel.get(), &src, out.get(), nullptr);
  draw_rounded_rect(out.get(), SDL_Rect{0, 0, panel_w, panel_h}, Rgba{72, 92, 122, 255}, 8, 1);
  blit_at(out.get(), tgt, px, py);
  _dev_info_rect = SDL_Rect{px, py, panel_w, panel_h};
}

// save_hits and restore_hits move the two hit rectangles and the open flag together.
DeviceBadgeHits DeviceBadge::save_hits() const {
  return DeviceBadgeHits{_dev_badge_rect, _dev_info_rect, _dev_info_open};
}

void DeviceBadge::restore_hits(const DeviceBadgeHits& h) {
  _dev_badge_rect = h.dev_badge_rect;
  _dev_info_rect = h.dev_info_rect;
  _dev_info_open = h.dev_info_open;
}

DevicePanelContent device_panel_content(const DevicePanelFacts& f) {
  DevicePanelContent c;
  c.device_name = f.name.empty() ? "Unknown Adapter" : f.name;
  c.firmware = f.version.empty() ? "FW ?" : "FW " + f.version;

  // The tile of the controller that streams now is highlighted; a stream silent for 2 s
  // counts as none.
  const bool stream_alive = f.last_stream_pkt_ns > 0 && f.now_ns - f.last_stream_pkt_ns < 2'000'000'000LL;
  c.active_input_key = stream_alive ? _ctrl_type_to_key(f.ctrl_type) : std::string();
  c.current_input = "Current Input: " + (c.active_input_key.empty() ? std::string("---") : c.active_input_key);
  // Zero when no connection time is set, and clamped at zero if now is earlier than the connection
  // time.
  const std::int64_t elapsed =
      f.connected_since_ns ? std::max<std::int64_t>(0, f.now_ns - f.connected_since_ns) : 0;
  c.connected_for = "Connected For: " + _format_duration(elapsed);

  // Types with no icon path are skipped. The active type is highlighted, and its tooltip gets "
  // (Connected)".
  for (const auto& [key, count] : _parse_type_counts(f.input_types)) {
    const auto path = _ctrl_icon_path(key);
    if (!path) continue;
    c.controllers.push_back(IconStripEntry{*path, count, key == c.active_input_key});
    if (const char* tip = controller_tooltip(key)) {
      c.controller_tips[*path] = tip;
      if (key == c.active_input_key) c.controller_tips[*path] += " (Connected)";
    }
  }

  const TypeCounts outs = _parse_type_counts(f.output_types);
  // Returns the count of the first entry with that key, or 0 when the key is absent.
  auto out_count = [&outs](const char* key) {
    for (const auto& [k, n] : outs)
      if (k == key) return n;
    return 0;
  };
  const bool gc_out = out_count("GC") > 0, wcc_out = out_count("WCC") > 0;
  // A GC output also adds the Wii, so GC and WCC together would list it twice. The check below
  // keeps one tile per image, each with count 1, in the order N64, GC, Wii.
  std::vector<std::string> console_imgs;
  if (out_count("N64") > 0) console_imgs.push_back("images/consoles/N64.png");
  if (gc_out) {
    console_imgs.push_back("images/consoles/GC.png");
    console_imgs.push_back("images/consoles/Wii.png");
  }
  if (wcc_out) console_imgs.push_back("images/consoles/Wii.png");
  for (const std::string& img : console_imgs) {
    const bool seen = std::any_of(c.consoles.begin(), c.consoles.end(),
                                  [&](const IconStripEntry& e) { return e.rel_path == img; });
    if (!seen) c.consoles.push_back(IconStripEntry{img, 1, false});
  }
  // Tips for N64 and GC are set even when those consoles are not shown. The Wii tip names the
  // plugs that reach it.
  c.console_tips = {{"images/consoles/N64.png", "Nintendo 64"}, {"images/consoles/GC.png", "Nintendo GameCube"}};
  if (gc_out && wcc_out)
    c.console_tips["images/consoles/Wii.png"] = "Nintendo Wii (via GC plug / WCC plug)";
  else if (gc_out)
    c.console_tips["images/consoles/Wii.png"] = "Nintendo Wii (via GC plug)";
  else if (wcc_out)
    c.console_tips["images/consoles/Wii.png"] = "Nintendo Wii (via WCC plug)";
  return c;
}

}  // namespace tavrel
