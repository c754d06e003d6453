#pragma once
// The tests' reach into the render thread's private state, under the members' own names:
// probe(*rt)._display. Tests take what the window's interface sees through its context
// (ctx()) and the core's operations through the public functions; this is for the rest:
// the caches, the toast, the counters of the frame loop, and values a test sets itself.
// A friend of RenderThread; the program never uses it.

#include <SDL.h>
#include <SDL_ttf.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "render/render_thread.h"

namespace tavrel {

class RenderThreadProbe {
  RenderThread& rt_;  // first: the references below are bound through it

 public:
  explicit RenderThreadProbe(RenderThread& rt) : rt_(rt) {}

  // ---- Window and layers ----
  WindowPtr& _window = rt_._window;
  int& _win_w = rt_._win_w;
  int& _win_h = rt_._win_h;
  SDL_Surface*& _display = rt_._display;
  SurfacePtr& _gui_surf = rt_._gui_surf;
  SDL_Surface*& _gui_target = rt_._gui_target;
  int& _gui_w = rt_._gui_w;
  int& _gui_h = rt_._gui_h;
  double& _gui_scale = rt_._gui_scale;

  // ---- Fonts ----
  TTF_Font*& _mb_font = rt_._mb_font;
  TTF_Font*& _toast_font = rt_._toast_font;
  TTF_Font*& _prog_font = rt_._prog_font;
  TTF_Font*& _prog_warn = rt_._prog_warn;
  TTF_Font*& _dlg_title_font = rt_._dlg_title_font;

  // ---- Skin on show and its caches ----
  std::string& _last_ctrl_type = rt_._last_ctrl_type;
  std::int64_t& _last_ctrl_ts = rt_._last_ctrl_ts;
  SurfacePtr& _skin_surface = rt_._skin_surface;
  SurfacePtr& _skin_scaled_surface = rt_._skin_scaled_surface;
  std::optional<std::pair<int, int>>& _skin_scaled_size = rt_._skin_scaled_size;
  std::optional<SkinRenderSig>& _skin_render_sig = rt_._skin_render_sig;

  // ---- Mirror and terminal ----
  SurfacePtr& _ssd_surf = rt_._ssd_surf;
  SDL_Rect& _ssd_render_rect = rt_._ssd_render_rect;
  std::unique_ptr<TextTerminal>& _terminal = rt_._terminal;
  FontPtr& _term_font = rt_._term_font;
  int& _term_font_size = rt_._term_font_size;

  // ---- Toast and update offers ----
  std::string& _status_msg = rt_._status_msg;
  Rgb& _status_color = rt_._status_color;
  std::int64_t& _status_until_ns = rt_._status_until_ns;
  std::optional<Json>& _pending_update_info = rt_._pending_update_info;
  std::optional<Json>& _pending_fw_update_info = rt_._pending_fw_update_info;

  // ---- Dialog, link flags, cursor ----
  std::shared_ptr<LegacyModal>& _modal = rt_._modal;
  bool& _snap_connected = rt_._snap_connected;
  bool& _snap_port_open = rt_._snap_port_open;
  bool& _want_hand_cursor = rt_._want_hand_cursor;

  // ---- Redraw tracking ----
  bool& _skin_picture_changed = rt_._skin_picture_changed;
  std::atomic<std::uint64_t>& _frames_presented = rt_._frames_presented;
  std::uint64_t& _frames_patched = rt_._frames_patched;
  std::atomic<std::uint64_t>& _passes = rt_._passes;
  std::unique_ptr<std::FILE, FileClose>& _trace_file = rt_._trace_file;
};

inline RenderThreadProbe probe(RenderThread& rt) { return RenderThreadProbe(rt); }

}  // namespace tavrel
