// Key routing: the two dialogs that use keys, the Escape chain that closes the topmost
// layer, and the navigation keys that become the adapter's menu commands.

#include "app/json_value.h"
#include "ui/input_routing.h"

namespace tavrel {

namespace {

// Keys of the adapter's menu; keypad Enter belongs to the guide only.
const char* key_command(SDL_Keycode k) {
  // Space and Return both become MenuSelect. Any other key, keypad Enter included, gives nullptr,
  // which _handle_key takes as "post nothing".
  switch (k) {
    case SDLK_UP:        return "MenuUp";
    case SDLK_DOWN:      return "MenuDown";
    case SDLK_LEFT:      return "MenuLeft";
    case SDLK_RIGHT:     return "MenuRight";
    case SDLK_SPACE:     return "MenuSelect";
    case SDLK_BACKSPACE: return "MenuBack";
    case SDLK_RETURN:    return "MenuSelect";
    default:             return nullptr;
  }
}

}  // namespace

std::pair<bool, bool> InputRouting::_cmd_flags() {
  return ui_._shared.with_lock([](SharedState& s) { return std::make_pair(s.normal_mode, s.device_supports_cmds); });
}

// Keys go by precedence. The two key-using dialogs take every key and return. Escape then closes
// only the topmost layer. Navigation keys reach the adapter last, and only with nothing open.
void InputRouting::_handle_key(const SDL_Event& event) {
  const SDL_Keycode key = event.key.keysym.sym;
  const auto [normal, dev_cmd] = _cmd_flags();
  const std::string type = ui_._modal_type();

  if (type == "skin_dirs") {
    if (key == SDLK_ESCAPE) ui_._close_modal();
    return;
  }
  if (type == "startup_help") {
    LegacyModal& m = *ui_._modal;
    // A missing idx counts as page 0, and a pages value that is not an array counts as 0 pages.
    // With 3 pages at idx 2, Right dismisses instead of advancing; with 0 pages, Right dismisses
    // at once.
    const std::int64_t idx = json_int(m.get("idx", 0), 0);
    const Json pages = m.get("pages", Json::array());
    const std::int64_t count = pages.is_array() ? static_cast<std::int64_t>(pages.size()) : 0;
    if (key == SDLK_LEFT) {
      if (idx > 0) m["idx"] = idx - 1;
    } else if (key == SDLK_RIGHT || key == SDLK_RETURN || key == SDLK_KP_ENTER) {
      if (idx < count - 1)
        m["idx"] = idx + 1;
      else if (dialogs_.dismiss_startup_help)
        dialogs_.dismiss_startup_help();
    } else if (key == SDLK_ESCAPE) {
      if (dialogs_.dismiss_startup_help) dialogs_.dismiss_startup_help();
    }
    return;
  }
  if (key == SDLK_ESCAPE) {
    if (ui_._modal) {
      // A forced dialog ignores Escape, and the key goes no further down the chain.
      if (!json_truthy(ui_._modal->get("forced", false))) ui_._close_modal();
    } else if (badge_.is_open()) {
      badge_.close();
    } else if (ports_.is_open()) {
      ports_.close();
    } else if (bar_.is_open()) {
      bar_.close();
    } else if (normal) {
      // Unlike the navigation keys below, this needs normal mode alone, not device_supports_cmds.
      _post(UiEvent{"cmd", Json::array({"MenuBack"})});
    }
    return;
  }
  if (ui_._modal) return;
  if (bar_.panel_open()) return;
  if (!(normal && dev_cmd)) return;
  if (const char* word = key_command(key)) _post(UiEvent{"cmd", Json::array({word})});
}

}  // namespace tavrel
