// The render thread's life: construction, start-up (SDL, fonts, window, the first skin
// and the first dialog), the frame loop, shut-down, and the window helpers the other
// render files share.

#include "render/render_thread.h"

#include <SDL_image.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <thread>

#include "app/settings.h"
#include "platform/program_dir.h"
#include "platform/quiet_stderr.h"
#include "render/overlays.h"
#include "render/render_debug.h"
#include "render/terminal_renderer.h"
#include "skins/font_lock.h"

namespace tavrel {

// Every event SDL queues for the window (input, expose, resize, focus...) may change what
// the window has to show, or has lost what it showed; the next frame is composed anew.
// SDL queues a sentinel of its own on every poll, which changes nothing.
// The loop's own wake-up is no window event: what woke it decides what is drawn.
int SDLCALL RenderThread::_note_window_event(void* userdata, SDL_Event* event) {
  auto* rt = static_cast<RenderThread*>(userdata);
  if (event->type != SDL_POLLSENTINEL && event->type != rt->_wake_event_type.load()) rt->_request_redraw();
  return 0;
}

void FrameClock::tick(int fps) {
  const std::int64_t period = 1'000'000'000LL / std::max(fps, 1);
  std::int64_t now = monotonic_ns();
  if (last_ns_ != 0) {
    std::int64_t wait = last_ns_ + period - now;
    if (wait > 0) {
      std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
      now = monotonic_ns();
    }
  }
  last_ns_ = now;
}

RenderThread::RenderThread(SharedState& shared, Settings& settings, Queue<UiEvent>& ui_event_queue,
                           SkinList all_skins, bool debug, std::string version)
    : Thread("RenderThread"),
      _shared(shared),
      _settings(settings),
      _ui_q(ui_event_queue),
      _all_skins(std::move(all_skins)),
      _debug(debug),
      _version(std::move(version)) {
  // Other threads change what the window shows through the shared record and the
  // settings; either wakes the loop's sleep.
  _shared.set_watcher(this, [this](const SharedState& s) { _watch_shared(s); });
  _settings.set_change_hook(this, [this] {
    if (std::this_thread::get_id() != _render_thread_id.load()) _wake();
  });
  quit_event().add_notify(this, [this] { _wake(); });
}

void RenderThread::expect_skins() { _skins_expected = true; }

void RenderThread::deliver_skins(SkinList skins) {
  {
    std::lock_guard<std::mutex> g(_delivery_lock);
    _delivered_skins = std::move(skins);
  }
  _skins_delivered.set();
}

RenderThread::~RenderThread() {
  // The interface's view refers to the members below; the interface goes while they live.
  _ui.reset();
  _shared.clear_watcher(this);
  _settings.clear_change_hook(this);
  quit_event().remove_notify(this);
}

void RenderThread::run() {
  // A termination signal is SDL's quit request, taken when SDL pumps events: it must land
  // on this thread, whose wait for events it ends (the entry point blocks it elsewhere).
  sigset_t quit_signals;
  sigemptyset(&quit_signals);
  sigaddset(&quit_signals, SIGINT);
  sigaddset(&quit_signals, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &quit_signals, nullptr);
  try {
    _startup();
    ready_event().set();
    _frame_loop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "RenderThread: %s\n", e.what());
    _failed.store(true);
    quit_event().set();
  } catch (...) {
    std::fprintf(stderr, "RenderThread: unknown error\n");
    _failed.store(true);
    quit_event().set();
  }
  // Whoever waits for the window must not wait for one that will never come.
  _window_event.set();
  try {
    _shutdown();
  } catch (...) {
  }
}

void RenderThread::_startup() {
  // SDL prints its own start-up chatter on standard error; none of it reaches the user.
  bool sdl_ok = false, ttf_ok = false;
  {
    StderrSilencer quiet;
    // A hint, not the environment, which the entry point's thread may be reading; the
    // user's own environment variable still wins over it.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Every frame is composed in software on the window surface. Left to itself, SDL
    // would present that surface through an OpenGL texture, which on a machine without
    // a GPU driver spins up a software rasteriser and its threads for a plain copy.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The dialogs are X11 windows, and without a display SDL would fall back to drawing
    // off screen, for no one to see.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    sdl_ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (sdl_ok) ttf_ok = ensure_ttf_init();
  }
  if (!sdl_ok) throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
  _sdl_started = true;
  if (!ttf_ok) throw std::runtime_error(std::string("cannot start SDL_ttf: ") + TTF_GetError());
  SDL_AddEventWatch(_note_window_event, this);
  _event_watch_added = true;
  _start_waking();
  if (const char* trace = std::getenv("TAVREL_TRACE_PRESENT"); trace && *trace)
    _trace_file.reset(std::fopen(trace, "w"));

  _win_w = DEFAULT_WIN_W;
  _win_h = DEFAULT_WIN_H;
  _window.reset(SDL_CreateWindow(_plain_caption().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 _win_w, _win_h, SDL_WINDOW_RESIZABLE));
  if (!_window) throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
  if (SurfacePtr icon{IMG_Load(resource_path("images/icon.png").c_str())}) SDL_SetWindowIcon(_window.get(), icon.get());
  _display = SDL_GetWindowSurface(_window.get());
  if (!_display) throw std::runtime_error(std::string("cannot get the window surface: ") + SDL_GetError());
  _set_window_title(_plain_caption());
  // The fonts after the window: nothing shows text before the first frame.
  _modal_font_scaler = std::make_unique<ModalFontScaler>(resource_path("font.ttf"));
  _modal_font_scaler->reset(*this);
  if (_skins_expected) {
    // Something plain to show while the skins still load elsewhere.
    SDL_FillRect(_display, nullptr, SDL_MapRGB(_display->format, 0, 0, 0));
    SDL_UpdateWindowSurface(_window.get());
    _window_event.set();
    _skins_delivered.wait();
    std::lock_guard<std::mutex> g(_delivery_lock);
    _all_skins = std::move(*_delivered_skins);
    _delivered_skins.reset();
  }

  _gui_surf.reset();
  _gui_target = _display;
  _gui_w = _win_w;
  _gui_h = _win_h;
  _gui_scale = 1.0;
  _fps_display = 0;
  _rate_frames = 0;
  _rate_last_t_ns = _now_ns();
  _set_skin(nullptr, nullptr);
  _last_ctrl_type.clear();
  _last_ctrl_ts = 0;
  _pick_answered_ts.reset();
  _clear_skin_caches();
  _skin_render_sig.reset();
  _ssd_surf.reset();
  _ssd_render_rect = SDL_Rect{0, 0, 0, 0};
  _terminal = std::make_unique<TextTerminal>(80, 24);
  _terminal->screen.reset();
  _status_msg.clear();
  _status_color = Rgb{255, 255, 255};
  _status_until_ns = 0;
  _modal.reset();
  _main_mouse_pos = {_win_w / 2, _win_h / 2};
  if (_ui) _ui->window_opened();
  _hand_cursor.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND));
  _arrow_cursor.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));

  _choose_first_skin();

  _pending_update_info.reset();
  _pending_fw_update_info.reset();

  if (_needs_first_run_skins_wizard())
    _open_first_run_skins_modal();
  else if (_settings.get_bool("show_startup_help", true))
    _open_startup_help_modal();
  render_module::_dbg("[Render] window ready", _win_w, _win_h);
}

void RenderThread::_frame_loop() {
  while (!quit_event().is_set()) {
    // Wake-ups from here on belong to the next pass.
    _wake_pending.store(false);
    ++_passes;
    _pass_deadline_ns = _next_deadline_ns();
    _apply_shared_state();
    _handle_events();
    _draw_frame();
    _wait_for_work();
  }
}

void RenderThread::_shutdown() {
  _gui_surf.reset();
  _skin_surface.reset();
  _skin_scaled_surface.reset();
  _skin_prev_surface.reset();
  _skin_prev_scaled.reset();
  _skin_spare_surface.reset();
  _ssd_surf.reset();
  _ssd_prev_surf.reset();
  if (_ui) _ui->forget_drawings();
  _term_glyphs.clear();
  _term_font.reset();
  _hand_cursor.reset();
  _arrow_cursor.reset();
  _display = nullptr;
  _gui_target = nullptr;
  _window.reset();
  if (_event_watch_added) {
    SDL_DelEventWatch(_note_window_event, this);
    _event_watch_added = false;
  }
  _trace_file.reset();
  _stop_waking();
  if (_sdl_started) {
    // Fonts stay usable for the other threads: SDL_ttf is shut down with the process.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    _sdl_started = false;
  }
}

void RenderThread::_choose_first_skin() {
  std::string t = _settings.get_text("last_controller_type");
  if (t.empty()) {
    for (const char* type : {"classiccontroller", "gamecube", "n64", "snes", "nes"}) {
      if (!_settings.get_text(std::string("skin_") + type).empty()) {
        t = type;
        break;
      }
    }
  }
  if (!t.empty()) {
    _last_ctrl_type = t;
    _auto_select_skin(t);
  }
  if (!_skin && !_all_skins.empty()) {
    const std::shared_ptr<Skin>& s = _all_skins.front();
    if (s && !s->backgrounds.empty()) {
      const Background& b = preferred_background(*s, _skin_backgrounds_map());
      _apply_skin(s, &b);
      _last_ctrl_type = s->type;
    }
  }
}

double RenderThread::_compute_gui_scale() const {
  return std::min({1.0, static_cast<double>(_win_w) / GUI_MIN_W, static_cast<double>(_win_h) / GUI_MIN_H});
}

std::pair<int, int> RenderThread::_to_gui_pos(double x, double y) const {
  if (_gui_scale >= 1.0 || _gui_scale <= 0.0) return {static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y))};
  return {static_cast<int>(std::trunc(x / _gui_scale)), static_cast<int>(std::trunc(y / _gui_scale))};
}

void RenderThread::_set_window_size(int w, int h) {
  // A window needs at least one pixel each way.
  _win_w = std::clamp(w, 1, MAX_WINDOW_SIDE);
  _win_h = std::clamp(h, 1, MAX_WINDOW_SIDE);
  _request_redraw();
  if (!_window) return;
  SDL_SetWindowResizable(_window.get(), SDL_TRUE);
  SDL_SetWindowSize(_window.get(), _win_w, _win_h);
  _display = SDL_GetWindowSurface(_window.get());
  if (!_display) throw std::runtime_error(std::string("cannot get the window surface: ") + SDL_GetError());
}

void RenderThread::_set_window_title(const std::string& title) {
  if (_window) SDL_SetWindowTitle(_window.get(), title.c_str());
}

void RenderThread::_set_skin(std::shared_ptr<Skin> skin, const Background* bg) {
  // The skin that goes off show lets go of its pixels: no frame draws it any more (the
  // pictures kept aside are copies), and drawing decodes them again if it comes back. A
  // catalogue may still hold it, and so may a dialog; neither draws it.
  if (_skin && _skin != skin) _skin->release_images();
  _skin = std::move(skin);
  _bg = _skin ? bg : nullptr;
  _skin_fed_pkt.reset();
  // A new skin may live where an old one did: its picture starts afresh.
  _skin_items_of = {nullptr, nullptr};
  _request_redraw();
  _publish_skin_on_show(_skin);
}

void RenderThread::_request_close() {
  std::optional<ProgressInfo> prog = _shared.with_lock([](SharedState& s) { return s.progress; });
  if (!prog) {
    quit_event().set();
    return;
  }
  // Closing in the middle of a flash could leave the adapter without firmware, and a
  // half-written Controller Pak loses its saves.
  _show_toast(is_firmware_operation(prog->label) ? "Firmware update in progress - close is temporarily disabled."
                                                : "Controller Pak transfer in progress - close is temporarily disabled.",
              Rgb{235, 120, 120}, 2'000'000'000LL);
}

void RenderThread::_show_toast(const std::string& text, Rgb color, std::int64_t duration_ns) {
  _status_msg = text;
  _status_color = color;
  _status_until_ns = _now_ns() + duration_ns;
}

void RenderThread::_on_window_resized(int w, int h) {
  if (w <= 0 || h <= 0) return;
  _set_window_size(w, h);
  _skin_scaled_surface.reset();
  _skin_scaled_size.reset();
  _gui_surf.reset();
  if (_skin && _bg) {
    _set_window_title(_skin_caption());
    SettingsValue sizes = _settings.get("skin_window_sizes", SettingsValue::object());
    if (!sizes.is_object()) sizes = SettingsValue::object();
    sizes[background_setting_key(*_skin, *_bg)] = SettingsValue::array({_win_w, _win_h});
    _settings.set("skin_window_sizes", sizes);
  }
  if (_ui) _ui->forget_drawings();
}

}  // namespace tavrel
