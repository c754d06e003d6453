/*
 * Gives the interface a view of the render thread. The constructor binds each reference member to
 * the matching RenderThread member, so every read sees the current value, and each method forwards
 * to the thread through rt_. Calls that change the core's state go through these methods, because
 * the references only read.
 */
#include "render/ui_view.h"

#include "render/render_thread.h"

namespace tavrel {

UiView::UiView(RenderThread& rt)
    : _gui_target(rt._gui_target),
      _gui_w(rt._gui_w),
      _gui_h(rt._gui_h),
      _gui_scale(rt._gui_scale),
      _win_w(rt._win_w),
      _win_h(rt._win_h),
      _window(rt._window),
      _mb_font(rt._mb_font),
      _prog_font(rt._prog_font),
      _dlg_title_font(rt._dlg_title_font),
      _settings(rt._settings),
      _shared(rt._shared),
      _ui_q(rt._ui_q),
      _version(rt._version),
      quit_event(rt.quit_event()),
      _snap_connected(rt._snap_connected),
      _snap_port_open(rt._snap_port_open),
      _modal(rt._modal),
      _main_mouse_pos(rt._main_mouse_pos),
      _skin(rt._skin),
      _bg(rt._bg),
      _last_ctrl_type(rt._last_ctrl_type),
      _all_skins(rt._all_skins),
      _ssd_surf(rt._ssd_surf),
      _ssd_render_rect(rt._ssd_render_rect),
      rt_(&rt) {}

std::pair<int, int> UiView::_to_gui_pos(double x, double y) const { return rt_->_to_gui_pos(x, y); }

UiView::GuiLayer UiView::_swap_gui_layer(const GuiLayer& layer) {
  // The current four values are saved before the new ones go in. Calling again with the returned
  // layer restores them once the scene is drawn.
  GuiLayer kept{rt_->_gui_target, rt_->_gui_w, rt_->_gui_h, rt_->_gui_scale};
  rt_->_gui_target = layer.target;
  rt_->_gui_w = layer.w;
  rt_->_gui_h = layer.h;
  rt_->_gui_scale = layer.scale;
  return kept;
}

std::int64_t UiView::_now_ns() const { return rt_->_now_ns(); }

std::string UiView::_modal_type() const { return rt_->_modal_type(); }

// Replacing the slot's pointer lets go of the dialog that was open, unless something else still
// holds it.
void UiView::_open_modal(std::shared_ptr<LegacyModal> modal) { rt_->_modal = std::move(modal); }

void UiView::_close_modal() { rt_->_modal.reset(); }

void UiView::_drop_pending_update_info() { rt_->_pending_update_info.reset(); }

void UiView::_drop_pending_fw_update_info() { rt_->_pending_fw_update_info.reset(); }

void UiView::_set_main_mouse_pos(int x, int y) { rt_->_main_mouse_pos = {x, y}; }

// Only sets the thread's flag; nothing here clears it.
void UiView::_ask_hand_cursor() { rt_->_want_hand_cursor = true; }

void UiView::_skin_picked_for_type(const std::string& ctrl_type) { rt_->_skin_picked_for_type(ctrl_type); }

void UiView::_apply_skin(const std::shared_ptr<Skin>& skin, const Background* bg) { rt_->_apply_skin(skin, bg); }

void UiView::_reset_window_size() { rt_->_reset_window_size(); }

std::map<std::string, std::string> UiView::_skin_backgrounds_map() const { return rt_->_skin_backgrounds_map(); }

void UiView::_request_close() { rt_->_request_close(); }

void UiView::_on_window_resized(int w, int h) { rt_->_on_window_resized(w, h); }

void UiView::_show_toast(const std::string& text, Rgb color, std::int64_t duration_ns) {
  rt_->_show_toast(text, color, duration_ns);
}

}  // namespace tavrel
