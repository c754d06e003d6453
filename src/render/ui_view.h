#pragma once
// The window's own interface (src/ui) sees the render core through this view and nothing
// else: the GUI layer it draws on, the fonts, the settings, the shared record, the UI event
// queue, the clock, the dialog slot, the pointer, what the dialogs ask of the skins, the
// update offers waiting for an answer, and the toast.
//
// What the core keeps, the view shows read-only; the interface changes it only through the
// calls beside it, so that the core's own bookkeeping (which dialog is open, which offer
// waits, which controller type the intake acted on) stays the core's. The shared services
// (settings, shared record, event queue) are the program's and stay writable.
//
// The render thread hands it out (RenderThread::ui_view) before its loop starts; the
// references stay valid for the thread's life and are used on the render thread only.
// Values such as the GUI size change between frames: read them when needed, do not copy
// them.

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/shared_state.h"
#include "app/types.h"
#include "platform/sync.h"
#include "render/legacy_modal.h"
#include "render/sdl_util.h"
#include "skins/catalog.h"
#include "skins/skin.h"

namespace tavrel {

class RenderThread;
class Settings;

class UiView {
 public:
  explicit UiView(RenderThread& rt);

  // ---- The GUI layer: the interface draws on _gui_target, _gui_w by _gui_h pixels,
  // shown at _gui_scale over a window of _win_w by _win_h ----
  SDL_Surface* const& _gui_target;
  const int& _gui_w;
  const int& _gui_h;
  const double& _gui_scale;
  const int& _win_w;
  const int& _win_h;
  const WindowPtr& _window;
  // Window coordinates to GUI coordinates.
  std::pair<int, int> _to_gui_pos(double x, double y) const;
  // A scene of its own (the Quick Start Guide) takes the GUI layer's place for the length
  // of a draw: this puts `layer` in its place and answers the one it replaced.
  struct GuiLayer {
    SDL_Surface* target = nullptr;
    int w = 0, h = 0;
    double scale = 1.0;
  };
  GuiLayer _swap_gui_layer(const GuiLayer& layer);

  // ---- Fonts (they change with the GUI scale) ----
  TTF_Font* const& _mb_font;
  TTF_Font* const& _prog_font;
  TTF_Font* const& _dlg_title_font;

  // ---- What the program shares ----
  Settings& _settings;
  SharedState& _shared;
  Queue<UiEvent>& _ui_q;
  const std::string& _version;
  // Set when the program is asked to end.
  const Event& quit_event;
  // The link as the last frame saw it.
  const bool& _snap_connected;
  const bool& _snap_port_open;
  // The monotonic clock the toast, animations and deadlines read.
  std::int64_t _now_ns() const;

  // ---- The dialog slot: the open dialog, or none ----
  // The core draws it, and its intake opens dialogs and answers them too. The dialog object
  // itself (its state map and callbacks) is the interface's to change.
  const std::shared_ptr<LegacyModal>& _modal;
  // The type word of the open dialog, or empty when none is open.
  std::string _modal_type() const;
  // Puts `modal` in the slot in place of any open dialog.
  void _open_modal(std::shared_ptr<LegacyModal> modal);
  // Empties the slot.
  void _close_modal();
  // Update offers wait in the core for a frame without a dialog; an answer to an offer's
  // dialog drops the one of its kind that waits.
  void _drop_pending_update_info();
  void _drop_pending_fw_update_info();

  // ---- The pointer (window coordinates) and the cursor the next frame shows ----
  const std::pair<int, int>& _main_mouse_pos;
  // The input routing reports where the pointer is.
  void _set_main_mouse_pos(int x, int y);
  // The next frame shows the hand cursor (asked again for every frame that wants it).
  void _ask_hand_cursor();

  // ---- Skins ----
  const std::shared_ptr<Skin>& _skin;
  const Background* const& _bg;
  // The controller type whose skin is on show; empty for none.
  const std::string& _last_ctrl_type;
  const SkinList& _all_skins;
  void _apply_skin(const std::shared_ptr<Skin>& skin, const Background* bg);
  // The user put a skin of ctrl_type on show (the skin picker): it is the type on show now,
  // and only a controller reported after the pick takes the choice back to its own type.
  void _skin_picked_for_type(const std::string& ctrl_type);
  void _reset_window_size();
  // The setting skin_backgrounds as a map of texts.
  std::map<std::string, std::string> _skin_backgrounds_map() const;

  // ---- The mirror view: where the adapter's screen is drawn, and whether it is ----
  const SurfacePtr& _ssd_surf;
  const SDL_Rect& _ssd_render_rect;

  // ---- The window's own events ----
  // A close request (refused while a Controller Pak or firmware operation runs).
  void _request_close();
  void _on_window_resized(int w, int h);

  // ---- The toast ----
  void _show_toast(const std::string& text, Rgb color, std::int64_t duration_ns);

 private:
  RenderThread* rt_;
};

}  // namespace tavrel
