// Which skin and background are on show: the choice per controller type, the catalogue
// hand-over from the logic thread with its default skins, clearing the choice, and
// making a pair current with the window size remembered for it and the window title.

#include <cmath>
#include <set>

#include "app/settings.h"
#include "render/render_debug.h"
#include "render/render_thread.h"

namespace tavrel {

namespace {

// A remembered window size counts only as two positive whole numbers that a window can have.
std::optional<std::pair<int, int>> window_size_of(const SettingsValue& entry) {
  if (!entry.is_array() || entry.size() != 2) return std::nullopt;
  std::array<int, 2> out{};
  for (std::size_t i = 0; i < 2; ++i) {
    const SettingsValue& v = entry[i];
    double d = 0;
    if (v.is_number_integer() || v.is_number_unsigned())
      d = static_cast<double>(v.get<std::int64_t>());
    else if (v.is_number_float())
      d = v.get<double>();
    else
      return std::nullopt;
    if (!std::isfinite(d) || d != std::trunc(d) || d < 1 || d > MAX_WINDOW_SIDE) return std::nullopt;
    out[i] = static_cast<int>(d);
  }
  return std::make_pair(out[0], out[1]);
}

bool is_ctrl_type(const std::string& t) {
  return std::find(CTRL_TYPES.begin(), CTRL_TYPES.end(), t) != CTRL_TYPES.end();
}

}  // namespace

std::map<std::string, std::string> RenderThread::_skin_backgrounds_map() const {
  std::map<std::string, std::string> out;
  SettingsValue v = _settings.get("skin_backgrounds", SettingsValue::object());
  if (!v.is_object()) return out;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it.value().is_string()) out[it.key()] = it.value().get<std::string>();
  return out;
}

void RenderThread::_apply_catalog_refresh(const SkinList& skins, const std::string& active_ctrl) {
  _all_skins = skins;
  _auto_apply_default_skins(skins);

  std::set<std::string> dirs;
  for (const auto& s : skins)
    if (s) dirs.insert(skin_setting_dir(*s));
  const bool active_skin_valid = _skin && dirs.count(skin_setting_dir(*_skin)) > 0;

  std::string display_ctrl = active_ctrl;
  if (display_ctrl.empty()) display_ctrl = active_skin_valid ? "" : "gamecube";

  std::shared_ptr<Skin> chosen;
  if (!display_ctrl.empty()) {
    std::string preferred;
    if (is_ctrl_type(display_ctrl)) preferred = _settings.get_text("skin_" + display_ctrl);
    if (!preferred.empty()) chosen = find_skin(skins, preferred);
    if (!chosen) {
      SkinList typed = skins_for_type(skins, display_ctrl);
      if (!typed.empty()) chosen = typed.front();
    }
  }

  if (chosen && !chosen->backgrounds.empty()) {
    const Background& bg = preferred_background(*chosen, _skin_backgrounds_map());
    _apply_skin(chosen, &bg);
    _last_ctrl_type = chosen->type;
    _pick_answered_ts.reset();
  } else if (!active_skin_valid) {
    _clear_skin_selection();
  }

  if (_modal && _modal_type() == "first_run_skins" && !_all_skins.empty()) {
    _modal.reset();
    if (_settings.get_bool("show_startup_help", true)) _open_startup_help_modal();
  }
  render_module::_dbg("[Render] catalogue applied:", skins.size(), "skins, type", active_ctrl);
}

void RenderThread::_auto_apply_default_skins(const SkinList& skins) {
  SettingsValue bg_map = _settings.get("skin_backgrounds", SettingsValue::object());
  if (!bg_map.is_object()) bg_map = SettingsValue::object();
  bool changed = false;
  for (const CtrlDefaultSkin& row : _CTRL_DEFAULT_SKINS) {
    const std::string key = "skin_" + std::string(row.ctrl_type);
    const std::string cur_dir = _settings.get_text(key);
    SkinList typed = skins_for_type(skins, row.ctrl_type);
    if (typed.empty()) continue;
    if (!cur_dir.empty() && find_skin(typed, cur_dir)) continue;

    std::shared_ptr<Skin> skin = typed.front();
    for (const auto& s : typed) {
      if (s && s->name == row.skin_name) {
        skin = s;
        break;
      }
    }
    if (!skin) continue;
    const Background* bg = skin->backgrounds.empty() ? nullptr : &skin->backgrounds.front();
    for (const Background& b : skin->backgrounds) {
      if (b.name == row.background_name) {
        bg = &b;
        break;
      }
    }
    _settings.set_no_save(key, skin->rel_dir);
    // The id behind the combo key's colon; taken directly, so that a folder name with a
    // colon of its own cannot cut it in the wrong place. Keyed as the store keys it, so
    // that it replaces the entry the store holds for the folder.
    if (bg) bg_map[skin_setting_dir(*skin)] = background_id(*bg);
    changed = true;
  }
  if (changed) {
    _settings.set_no_save("skin_backgrounds", bg_map);
    _settings.save();
  }
}

void RenderThread::_auto_select_skin(const std::string& ctrl_type) {
  const std::string saved = _settings.get_text("skin_" + ctrl_type);
  SkinList candidates = skins_for_type(_all_skins, ctrl_type);
  if (candidates.empty()) return;
  std::shared_ptr<Skin> skin;
  if (!saved.empty()) skin = find_skin(candidates, saved);
  if (!skin) skin = candidates.front();
  if (!skin || skin->backgrounds.empty()) return;
  const Background& bg = preferred_background(*skin, _skin_backgrounds_map());
  _apply_skin(skin, &bg);
  _settings.set_no_save("last_controller_type", ctrl_type);
  _settings.save();
}

void RenderThread::_skin_picked_for_type(const std::string& ctrl_type) {
  // Closing the port leaves the last controller's type in the shared record. Were the pick
  // no more than a new type on show, the next frame would take that old report for a new
  // controller and put its skin back over the pick.
  _last_ctrl_type = ctrl_type;
  _pick_answered_ts = _last_ctrl_ts;
}

void RenderThread::_clear_skin_selection() {
  _set_skin(nullptr, nullptr);
  // No picture is held with no skin on show: what the skin let go of goes back now.
  trim_if_shrunk(0);
  _clear_skin_caches();
  _skin_render_sig.reset();
  if (_ui) _ui->forget_drawings();
  _set_window_size(DEFAULT_WIN_W, DEFAULT_WIN_H);
  _gui_surf.reset();
  _set_window_title(_plain_caption());
}

void RenderThread::_apply_skin(const std::shared_ptr<Skin>& skin, const Background* bg) {
  if (!skin || !bg) return;
  _set_skin(skin, bg);
  _clear_skin_caches();
  _skin_render_sig.reset();

  const std::string key = background_setting_key(*skin, *bg);
  const std::string legacy_key = background_setting_key(skin->rel_dir, bg->rel_image);
  SettingsValue sizes = _settings.get("skin_window_sizes", SettingsValue::object());
  std::optional<std::pair<int, int>> saved;
  if (sizes.is_object()) {
    for (const std::string& k : {key, legacy_key}) {
      auto it = sizes.find(k);
      if (it == sizes.end()) continue;
      saved = window_size_of(*it);
      if (saved) break;
    }
  }
  const auto [want_w, want_h] = saved.value_or(std::make_pair(bg->width, bg->height));
  const auto [tw, th] = _fit_to_screen(want_w, want_h);
  if (tw != _win_w || th != _win_h) _set_window_size(tw, th);
  _set_window_title(_skin_caption());
}

void RenderThread::_reset_window_size() {
  if (!_skin || !_bg) return;
  const std::string key = background_setting_key(*_skin, *_bg);
  SettingsValue sizes = _settings.get("skin_window_sizes", SettingsValue::object());
  if (sizes.is_object() && sizes.contains(key)) {
    sizes.erase(key);
    _settings.set("skin_window_sizes", sizes);
  }
  const auto [w, h] = _fit_to_screen(_bg->width, _bg->height);
  _set_window_size(w, h);
  _gui_surf.reset();
  _skin_scaled_surface.reset();
  _skin_scaled_size.reset();
  if (_ui) _ui->forget_drawings();
  _set_window_title(_skin_caption());
}

std::pair<int, int> RenderThread::_fit_to_screen(int w, int h) const {
  if (!_window || w <= 0 || h <= 0) return {w, h};
  const int display = SDL_GetWindowDisplayIndex(_window.get());
  SDL_Rect usable{0, 0, 0, 0};
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
    return {w, h};
  if (w <= usable.w && h <= usable.h) return {w, h};
  const double scale = std::min(static_cast<double>(usable.w) / w, static_cast<double>(usable.h) / h);
  return {std::max(1, static_cast<int>(w * scale)), std::max(1, static_cast<int>(h * scale))};
}

std::string RenderThread::_skin_caption() const {
  if (!_skin) return _plain_caption();
  std::string t = "Tavrel " + _version + " \u2014 " + _skin->name;
  if (_bg) t += " \u00b7 " + _bg->name;
  if (!_skin->author.empty()) t += " \u00b7 " + _skin->author;
  t += " (" + std::to_string(_win_w) + "\u00d7" + std::to_string(_win_h) + ")";
  return t;
}

}  // namespace tavrel
