// The settings dialog: presets, opener, layout, per-frame drawing.

#include "ui/dialogs/setting_dialog.h"

#include <algorithm>
#include <memory>

#include "app/constants.h"
#include "app/settings.h"
#include "render/text.h"
#include "ui/modal.h"
#include "ui/ui_context.h"

namespace tavrel {

namespace {

constexpr Rgb TEXT_ON{210, 224, 240}, TEXT_OFF{120, 130, 145};
constexpr Rgb STEP_NORMAL{90, 90, 90}, STEP_HOVER{125, 125, 125}, STEP_TEXT{210, 224, 240},
    STEP_DISABLED{55, 55, 55};
constexpr Rgb OK_NORMAL{70, 110, 180}, OK_HOVER{100, 140, 210};

// Where the enabled functions of the rows live in the dialog state (JSON cannot hold them).
constexpr const char* ENABLED_FNS = "enabled_fns";
using EnabledFns = std::vector<std::function<bool()>>;

// Builds a combo row: its switch key turns it on, and its number steps by 1 within 0..127.
SettingRow combo(std::string label, std::string toggle_key, std::string value_key) {
  SettingRow r;
  r.kind = "combo";
  r.label = std::move(label);
  r.toggle_key = std::move(toggle_key);
  r.value_key = std::move(value_key);
  r.min = 0;
  r.max = 127;
  r.step = 1;
  return r;
}

// Builds a toggle row. An empty enabled function leaves the row always enabled when it is drawn.
SettingRow toggle(std::string label, std::string key, bool invert = false, std::function<bool()> enabled = {}) {
  SettingRow r;
  r.kind = "toggle";
  r.label = std::move(label);
  r.key = std::move(key);
  r.invert = invert;
  r.enabled_fn = std::move(enabled);
  return r;
}

// A key that is missing or not a string reads as empty. The int reader below returns 0 in the same
// cases.
std::string text_of(const Json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}
int int_of(const Json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_number() ? it->get<int>() : 0;
}
// A combo's key of one part, falling back to "key" when absent or empty.
std::string key_or_fallback(const Json& row, const char* key) {
  std::string k = text_of(row, key);
  return k.empty() ? text_of(row, "key") : k;
}

void draw_text(UiContext& ui, SDL_Surface* panel, const std::string& text, const Rgb& col, int x, int y_row,
               bool centre_x = false) {
  auto s = render_text(ui._mb_font, text, col);
  if (!s) return;
  const int x0 = centre_x ? x - s->w / 2 : x;
  // The text is centred vertically in a band one button high. A 14-pixel surface sits (20-14)/2 =
  // 3 below y_row.
  blit_at(s.get(), panel, x0, y_row + (SETTING_BTN_H - s->h) / 2);
}

}  // namespace

std::map<std::string, SettingPreset> setting_presets(const SettingConditions& c) {
  std::map<std::string, SettingPreset> out;
  out["deadzones"] = SettingPreset{"Deadzone Settings",
                                   {combo("N64 Stick", "n64_dz_en", "n64_dz"),
                                    combo("GameCube Stick", "gc_dz_en", "gc_dz"),
                                    combo("GameCube C-Stick", "gc_c_dz_en", "gc_c_dz")}};
  // The port state is copied by value, so the two rows that depend on it keep the state from when
  // the dialog opened, even if the port opens or closes later.
  const bool port_closed = !c.port_open_at_open;
  std::vector<SettingRow> adv;
  adv.push_back(toggle("Show Device Menu", "show_adapter_menu"));
  // A missing skin_has_counters function counts as no counters.
  adv.push_back(toggle("Show Counters", "show_counters", false, [f = c.skin_has_counters] { return f && f(); }));
  adv.push_back(toggle("Force Legacy Mode", "force_legacy_mode", false, [port_closed] { return port_closed; }));
  if (c.baud_negotiation)
    adv.push_back(toggle("Force Low Baud", "force_low_baud", false,
                         [port_closed, f = c.legacy_forced] { return port_closed && !(f && f()); }));
  // These switches are inverted: they show ON while the stored disable_* value is false.
  adv.push_back(toggle("App Update Check", "disable_update_check", true));
  adv.push_back(toggle("Firmware Update Check", "disable_fw_update_check", true));
  out["advanced"] = SettingPreset{"Advanced Settings", std::move(adv)};
  return out;
}

Json setting_row_json(const SettingRow& row) {
  Json j{{"kind", row.kind}, {"label", row.label}};
  // A combo record carries its two keys and its range; a toggle record carries its key and invert.
  // enabled_fn cannot go into JSON and is stored separately.
  if (row.kind == "combo") {
    j["toggle_key"] = row.toggle_key;
    j["value_key"] = row.value_key;
    j["min"] = row.min;
    j["max"] = row.max;
    j["step"] = row.step;
  } else {
    j["key"] = row.key;
    j["invert"] = row.invert;
  }
  return j;
}

int setting_natural_height(std::size_t rows) {
  // For example, the 3 deadzone rows give _TITLE_H + 14 + 90 + 50. The result never falls below
  // SETTING_MIN_H.
  const int needed = _TITLE_H + 14 + SETTING_ROW_H * static_cast<int>(rows) + 50;
  return std::max(SETTING_MIN_H, needed);
}

SettingLayout setting_layout(int panel_w, int panel_h) {
  SettingLayout l;
  // The columns split the panel at 42% and 68%. At 440 wide this gives col2_x=184, col3_x=299,
  // col2_w=107 and col3_w=131.
  l.col2_x = static_cast<int>(0.42 * panel_w);
  l.col3_x = static_cast<int>(0.68 * panel_w);
  l.col2_w = l.col3_x - l.col2_x - 8;
  l.col3_w = panel_w - l.col3_x - 10;
  l.first_row_y = _TITLE_H + 10;
  // The OK button is 84 wide, ends 12 from the right edge and sits 32 above the bottom.
  l.done_r = SDL_Rect{panel_w - 96, panel_h - 32, 84, SETTING_BTN_H};
  return l;
}

SettingRowRects setting_row_rects(const SettingLayout& l, int y) {
  SettingRowRects r;
  r.toggle = SDL_Rect{l.col2_x, y, l.col2_w, SETTING_BTN_H};
  r.minus = SDL_Rect{l.col3_x, y, SETTING_STEP_W, SETTING_BTN_H};
  r.plus = SDL_Rect{l.col3_x + l.col3_w - SETTING_STEP_W, y, SETTING_STEP_W, SETTING_BTN_H};
  const int minus_right = r.minus.x + r.minus.w;
  // The number is centred in the gap between minus and plus. With col3_x=299 and col3_w=131, minus
  // ends at 321 and plus starts at 408, so the centre is 321 + 43 = 364.
  r.val_cx = minus_right + (r.plus.x - minus_right) / 2;
  return r;
}

void _open_setting_modal(UiContext& ui, const std::string& kind) {
  // port_open is read once, under the shared-state lock.
  const bool port_open = ui._shared.with_lock([](SharedState& s) { return s.port_open; });
  SettingConditions c;
  c.port_open_at_open = port_open;
  // These lambdas hold ui by reference and are called on every frame while the dialog is open.
  c.skin_has_counters = [&ui] { return ui._skin && ui._skin->hasCounters(); };
  c.legacy_forced = [&ui] { return ui._settings.get_bool("force_legacy_mode"); };
  c.baud_negotiation = ENABLE_BAUD_NEGOTIATION;
  auto presets = setting_presets(c);
  auto it = presets.find(kind);
  // An unknown kind opens no dialog.
  if (it == presets.end()) return;

  Json rows = Json::array();
  EnabledFns fns;
  for (const auto& row : it->second.rows) {
    rows.push_back(setting_row_json(row));
    // fns stays index-aligned with rows, empty functions included, so the draw pass can pair each
    // function with its row by position.
    fns.push_back(row.enabled_fn);
  }
  Json state{{"kind", kind}, {"title", it->second.title}, {"rows", rows}};
  auto modal = _make_modal("setting", state, [&ui](ModalState& m) { _draw_setting_modal(ui, m); });
  // The functions are kept as std::any, so the draw pass must cast back to exactly EnabledFns.
  modal->state->objects[ENABLED_FNS] = std::move(fns);
  ui._open_modal(modal);
}

void _draw_setting_modal(UiContext& ui, ModalState& m) {
  Json rows = m.get("rows", Json::array());
  if (!rows.is_array()) rows = Json::array();
  const EnabledFns* fns = nullptr;
  // If the entry is missing or holds another type, fns stays null and every row is drawn enabled.
  if (auto it = m.objects.find(ENABLED_FNS); it != m.objects.end()) fns = std::any_cast<EnabledFns>(&it->second);

  const int natural_h = setting_natural_height(rows.size());
  const Json title_v = m.get("title", "Settings");
  const std::string title = title_v.is_string() ? title_v.get<std::string>() : "Settings";
  ModalFrame f = begin_modal_frame(ui, m, SETTING_W, SETTING_W, natural_h, natural_h, title);
  const SettingLayout l = setting_layout(f.panel_w, f.panel_h);

  int y = l.first_row_y;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Json& row = rows[i];
    bool enabled = true;
    // An index past the end of fns, or an empty function, also means the row is enabled.
    if (fns && i < fns->size() && (*fns)[i]) enabled = (*fns)[i]();
    draw_text(ui, f.panel, text_of(row, "label"), enabled ? TEXT_ON : TEXT_OFF, l.col1_x, y);
    const SettingRowRects r = setting_row_rects(l, y);

    if (text_of(row, "kind") == "combo") {
      // When toggle_key or value_key is empty, the row's plain key is used instead.
      const std::string tkey = key_or_fallback(row, "toggle_key");
      const std::string vkey = key_or_fallback(row, "value_key");
      const bool on = ui._settings.get_bool(tkey);
      f.ui->emplace<ToggleButtonWidget>(r.toggle, on, enabled, WidgetAction{"setting_toggle", tkey});
      // The steppers work only while the switch is on and the row is enabled. Otherwise the number
      // is drawn dimmed.
      const bool step_enabled = on && enabled;
      // The step action carries key, step, min and max. A field missing from the record is sent as
      // 0.
      const Json step_args = Json::array({vkey, int_of(row, "step"), int_of(row, "min"), int_of(row, "max")});
      f.ui->emplace<ButtonWidget>(r.minus, "\u2212", STEP_NORMAL, STEP_HOVER, STEP_TEXT, STEP_DISABLED,
                                  step_enabled, WidgetAction{"setting_dec", step_args});
      f.ui->emplace<ButtonWidget>(r.plus, "+", STEP_NORMAL, STEP_HOVER, STEP_TEXT, STEP_DISABLED, step_enabled,
                                  WidgetAction{"setting_inc", step_args});
      draw_text(ui, f.panel, std::to_string(ui._settings.get_int(vkey)), step_enabled ? TEXT_ON : TEXT_OFF,
                r.val_cx, y, true);
    } else {
      const std::string key = text_of(row, "key");
      const bool invert = row.value("invert", false);
      // XOR with invert: an inverted row shows ON while the stored value is false, and it sends
      // the inverted toggle action.
      const bool on = ui._settings.get_bool(key) != invert;
      f.ui->emplace<ToggleButtonWidget>(r.toggle, on, enabled,
                                        WidgetAction{invert ? "setting_toggle_inv" : "setting_toggle", key});
    }
    y += SETTING_ROW_H;
  }

  f.ui->emplace<ButtonWidget>(l.done_r, "OK", OK_NORMAL, OK_HOVER, Rgb{255, 255, 255}, Rgb{65, 65, 65}, true,
                              WidgetAction{"close_modal"});
  end_modal_frame(ui, m, f);
}

}  // namespace tavrel
