#pragma once
// The render thread: owns the one window and draws it up to 60 times a second.
//
// Other threads use only what RenderLink offers (ready_event, quit_event,
// request_catalog_refresh, request_reset_counters, skin_on_show) plus start/join.
// The frame steps and the services of the window's own interface run on the render
// thread alone. The state is private: the window's own interface sees it through UiView
// (render/ui_view.h), and the entry point waits on window_event(). This header is the
// render core's own: the ui layer's include path does not reach it (src/CMakeLists.txt).

#include <SDL.h>
#include <SDL_ttf.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/shared_state.h"
#include "app/types.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "logic/render_link.h"
#include "render/legacy_modal.h"
#include "render/modal_font_scaler.h"
#include "render/render_constants.h"
#include "render/render_ui.h"
#include "render/sdl_util.h"
#include "render/terminal_renderer.h"
#include "render/ui_view.h"
#include "skins/catalog.h"
#include "skins/skin.h"

namespace tavrel {

class Settings;

// The settings and fill colour a cached skin image was rendered with.
struct SkinRenderSig {
  bool show_counters = true;
  bool n64_dz_en = false;
  int n64_dz = 8;
  bool gc_dz_en = false;
  int gc_dz = 10;
  bool gc_c_dz_en = false;
  int gc_c_dz = 10;
  Rgb fill{0, 0, 0};
  bool operator==(const SkinRenderSig&) const = default;
};

// What the menu bar shows of the link and the device; copied by the intake every frame.
struct MenuBarView {
  std::string port_name;
  bool port_open = false;
  bool connected = false;
  bool connecting = false;
  int baud_rate = 0;
  bool normal_mode = false;
  std::string device_name;
  std::string device_version;
  bool operator==(const MenuBarView&) const = default;
};

// Everything a composed frame depends on that can change without the render thread being
// told: a frame whose key equals the one last presented, with no redraw asked for, shows
// nothing new and is not composed again.
struct FrameKey {
  bool progress = false;  // the progress overlay is on show: its end is a change
  bool modal_open = false;
  bool mb_vis = false;
  bool mirror = false;    // the mirror view is chosen
  bool terminal = false;  // the terminal view is chosen
  bool show_menu = false;
  int win_w = 0, win_h = 0, gui_w = 0, gui_h = 0;
  double gui_scale = 1.0;
  std::string toast;  // the text of the toast on show, empty when none is due
  Rgb toast_color{0, 0, 0};
  std::optional<SkinRenderSig> skin_sig;  // with the skin view only
  std::int64_t term_font_size = 0;        // with the terminal view only
  MenuBarView bar;                        // while the menu bar shows only
  int fps = 0;                            // while the frame-rate label is switched on only
  bool operator==(const FrameKey&) const = default;
};

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Paces a loop to at most `fps` passes a second; time lost in a slow pass is not made up.
class FrameClock {
 public:
  void tick(int fps);

 private:
  std::int64_t last_ns_ = 0;
};

class RenderThread : public Thread, public RenderLink {
 public:
  RenderThread(SharedState& shared, Settings& settings, Queue<UiEvent>& ui_event_queue,
               SkinList all_skins, bool debug = false, std::string version = "");
  ~RenderThread() override;

  // ---- Start-up, frame loop, shut-down (render thread) ----
  // Algorithm of the thread body, split so that tests can drive single frames.
  void _startup();     // SDL, fonts, window, members, first skin, first dialog
  void _frame_loop();  // until quit_event
  void _shutdown();    // closes the window and shuts SDL down
  void _choose_first_skin();
  // The entry point opens the window while its own thread still loads the skins: it
  // calls expect_skins() before start() and hands the list over with deliver_skins().
  // _startup then waits for them once the window is on screen, before the first skin.
  void expect_skins();
  void deliver_skins(SkinList skins);
  // Set once the window is on screen while the skins are expected, and when the thread
  // ends (also when it could not open a window).
  const Event& window_event() const { return _window_event; }
  // Whether the thread ended with an error; may be read once window_event is set.
  bool failed() const { return _failed.load(); }
  double _compute_gui_scale() const;
  std::pair<int, int> _to_gui_pos(double x, double y) const;

  // ---- Frame steps ----
  void _apply_shared_state();
  void _handle_events();
  void _draw_frame();
  void _draw_rate_counters();

  // ---- Redraw tracking ----
  // The loop runs 60 times a second, but a frame is composed and presented only when
  // something it shows has changed. The core marks its own changes (skin picture, view
  // surfaces, window size, events) and compares the rest through FrameKey; frames with a
  // dialog, an open menu or panel, or the progress overlay are always composed, since
  // those animate or follow the clock. When only the picture of the skin or the mirror
  // changed and no GUI element lies over it, only the part that changed is drawn and
  // presented. GUI code that changes what it draws without an
  // input event, outside those cases, asks for a redraw. Any thread may call it.
  void _request_redraw() {
    _redraw_requested.store(true, std::memory_order_relaxed);
    if (std::this_thread::get_id() != _render_thread_id.load()) _wake();
  }

  // ---- Sleeping between passes (render_wait.cpp) ----
  // Ends the loop's sleep so that the next pass looks at what changed. Any thread.
  void _wake();
  // After the pass: the plain 60 Hz tick while something on screen moves, else a sleep
  // until an SDL event, a wake-up or the earliest deadline on screen; then no present
  // sooner than one frame interval after the last one.
  void _wait_for_work();

  // ---- Skin selection, application, view ----
  void _apply_catalog_refresh(const SkinList& skins, const std::string& active_ctrl);
  void _auto_select_skin(const std::string& ctrl_type);
  void _auto_apply_default_skins(const SkinList& skins);
  void _clear_skin_selection();
  void _apply_skin(const std::shared_ptr<Skin>& skin, const Background* bg);
  // The user put a skin of ctrl_type on show (the skin picker); see UiView.
  void _skin_picked_for_type(const std::string& ctrl_type);
  void _reset_window_size();
  std::string _skin_caption() const;
  // Draws the skin view; with changes_only, only what changed since the last draw (the
  // window still shows the rest). Returns the window area drawn, if any.
  std::vector<SDL_Rect> _draw_skin(bool changes_only = false);
  void _draw_skin_info_overlay();
  void _clear_skin_caches();
  std::optional<Rgb> _skin_under_color() const;
  // The setting skin_backgrounds as a map of texts (entries that are no texts left out).
  std::map<std::string, std::string> _skin_backgrounds_map() const;

  // ---- Device screen mirror, terminal, progress, toast ----
  void _build_ssd_surf(const Bytes& raw_pixels);
  // Draws the mirror view, or with changes_only what changed of the screen's picture
  // since the last draw. Returns the window areas drawn.
  std::vector<SDL_Rect> _draw_ssd1306(bool changes_only = false);
  void _draw_ascii_terminal();
  void _draw_progress(const ProgressInfo& snap_prog);
  void _draw_toast();

  // ---- Window ----
  // Gives the window a new size (resizable) and takes its new surface.
  void _set_window_size(int w, int h);
  void _set_window_title(const std::string& title);

  // Window events that the core acts on: a close request (refused while a Controller
  // Pak or firmware operation runs) and a resize to w by h.
  void _request_close();
  void _on_window_resized(int w, int h);

  // ---- Services of the window's own interface (dialogs, menu bar, input) ----
  // They forward to the RenderUi installed by set_ui; without one (tests of the core), the
  // event pump takes only the window events and no dialog or menu bar exists.
  void set_ui(std::unique_ptr<RenderUi> ui) { _ui = std::move(ui); }
  RenderUi* ui() const { return _ui.get(); }
  // What the window's own interface may see of the core (see ui_view.h).
  UiView ui_view() { return UiView(*this); }
  // Shows text in the toast for duration_ns.
  void _show_toast(const std::string& text, Rgb color, std::int64_t duration_ns);
  // The window events the core acts on itself: quit and close requests, resizes and the
  // pointer position. Returns whether the event was one of them.
  bool _core_window_event(const SDL_Event& ev);
  void _draw_modal();
  bool _mb_should_show();
  void _draw_menubar();
  void _open_port_error_modal(const std::string& port, const std::string& error);
  bool _needs_first_run_skins_wizard();
  void _open_first_run_skins_modal();
  void _open_startup_help_modal();
  bool _is_skipped_app_update(const Json& info);
  bool _is_skipped_fw_update(const Json& info);
  void _open_update_modal(const Json& info);
  void _open_fw_update_modal(const Json& info);
  // The type word of the open dialog, or empty when none is open.
  std::string _modal_type() const;

  // Tests: the monotonic clock the toast, frame rate and deadlines read.
  void set_clock(Clock& clock) { _mono = &clock; }
  std::int64_t _now_ns() const { return _mono->now_ns(); }

 protected:
  void run() override;
  void _request_posted() override { _wake(); }

 private:
  friend class UiView;
  friend class ModalFontScaler;  // sets the five fonts
  // The tests' window on the state below (tests/render/render_thread_probe.h).
  friend class RenderThreadProbe;

  // ---- Redraw tracking ----
  // What a frame has to do: nothing, draw again only the changed part of the view's
  // picture (nothing else changed and nothing lies over the view), or compose it all.
  enum class FrameWork { none, view_only, full };
  // Decides it, once per ordinary or progress frame.
  FrameWork _frame_work(bool ascii_live, bool progress, bool mb_vis);
  FrameKey _frame_key(bool ascii_live, bool progress, bool mb_vis) const;
  // A deferred update offer would open in this frame.
  bool _offer_due() const;

  // ---- Sleeping between passes (render_wait.cpp) ----
  bool _keeps_frame_tick();
  // The earliest time (monotonic ns) at which what the window shows changes by itself.
  std::optional<std::int64_t> _next_deadline_ns();
  // Taken before a pass looks at anything: a moment that falls between the pass's look
  // and the wait after it is no longer "to come" by the time of the wait, yet the pass
  // showed what was before it.
  std::optional<std::int64_t> _pass_deadline_ns;
  // What the window shows of the shared record, as one number; and the watcher that wakes
  // the loop when another thread changes it.
  static std::size_t _shown_digest(const SharedState& s);
  void _watch_shared(const SharedState& s);
  void _start_waking();
  void _stop_waking();
  // SDL's event watch: a window event asks for a redraw.
  static int SDLCALL _note_window_event(void* userdata, SDL_Event* event);

  // ---- Skin selection, application, view ----
  void _set_skin(std::shared_ptr<Skin> skin, const Background* bg);
  // _draw_skin, into parts; when the skin cannot be drawn (its background image was
  // removed or changed since the skins were loaded, or a surface for a huge background
  // cannot be made on a machine short of memory), drops that skin with a status toast,
  // shows the next choice from the next frame on, and returns false: the program goes on
  // without it.
  bool _draw_skin_or_drop(bool changes_only = false, std::vector<SDL_Rect>* parts = nullptr);
  void _drop_skin_on_show(const SkinImageFault& fault);
  // The largest size up to w by h, aspect kept, that the screen of the window can show.
  std::pair<int, int> _fit_to_screen(int w, int h) const;
  // The render signature of the skin on show under the current settings, and the
  // under-colour it is rendered with.
  std::pair<SkinRenderSig, std::optional<Rgb>> _skin_render_inputs() const;

  // ---- Window ----
  // The window title without a skin.
  std::string _plain_caption() const { return "Tavrel " + _version; }

  // ---- Constructor arguments ----
  SharedState& _shared;
  Settings& _settings;
  Queue<UiEvent>& _ui_q;
  SkinList _all_skins;
  bool _skins_expected = false;
  std::mutex _delivery_lock;
  std::optional<SkinList> _delivered_skins;  // under _delivery_lock
  Event _skins_delivered;
  Event _window_event;  // see window_event()
  bool _debug = false;
  std::string _version;

  // ---- The window's own interface (the destructor lets it go first: its view refers to the rest) ----
  std::unique_ptr<RenderUi> _ui;

  // ---- Window and layers ----
  WindowPtr _window;
  std::unique_ptr<ModalFontScaler> _modal_font_scaler;
  int _win_w = 0, _win_h = 0;
  SDL_Surface* _display = nullptr;  // the window surface (owned by the window)
  SurfacePtr _gui_surf;
  SDL_Surface* _gui_target = nullptr;
  int _gui_w = 0, _gui_h = 0;
  double _gui_scale = 1.0;
  FrameClock _clock;
  Clock* _mono = &steady_clock();
  int _fps_display = 0, _rate_frames = 0;
  std::int64_t _rate_last_t_ns = 0;
  bool _sdl_started = false;

  // ---- Fonts (owned by the font scaler) ----
  TTF_Font* _mb_font = nullptr;
  TTF_Font* _toast_font = nullptr;
  TTF_Font* _prog_font = nullptr;
  TTF_Font* _prog_warn = nullptr;
  TTF_Font* _dlg_title_font = nullptr;

  // ---- Skin on show and its caches ----
  std::shared_ptr<Skin> _skin;
  const Background* _bg = nullptr;  // one of _skin's backgrounds
  std::string _last_ctrl_type;
  std::int64_t _last_ctrl_ts = 0;
  // The time stamp of the controller report on record when the user last picked a skin:
  // the pick answers that report, so that the intake does not take the choice back to the
  // report's type until a newer report comes.
  std::optional<std::int64_t> _pick_answered_ts;
  SurfacePtr _skin_surface;
  SurfacePtr _skin_scaled_surface;
  std::optional<std::pair<int, int>> _skin_scaled_size;
  std::optional<SkinRenderSig> _skin_render_sig;
  // The report the skin on show took last, while the caches show its effect.
  std::shared_ptr<const CtrlBits> _skin_fed_pkt;
  // The picture and fitted copy last drawn, set aside by a cache clear until the next draw.
  SurfacePtr _skin_prev_surface;
  SurfacePtr _skin_prev_scaled;
  SurfacePtr _skin_spare_surface;  // an older picture's surface, to render the next one on
  // What the skin drew into _skin_surface, and for which skin and background, so that the
  // next picture redraws only what changed.
  std::vector<SkinDrawItem> _skin_draw_items;
  std::pair<const void*, const void*> _skin_items_of{nullptr, nullptr};

  // ---- Mirror and terminal ----
  SurfacePtr _ssd_surf;
  SurfacePtr _ssd_prev_surf;  // the picture last drawn, while a newer one waits for its draw
  SDL_Rect _ssd_render_rect{0, 0, 0, 0};
  Bytes _ssd_last_raw;  // the frame and geometry _ssd_surf was built from
  int _ssd_last_w = 0, _ssd_last_h = 0;
  std::unique_ptr<TextTerminal> _terminal;
  FontPtr _term_font;  // the terminal's font, kept while its point size stays
  int _term_font_size = 0;
  GlyphCache _term_glyphs;

  // ---- Toast and update offers ----
  std::string _status_msg;
  Rgb _status_color{255, 255, 255};
  std::int64_t _status_until_ns = 0;
  std::optional<Json> _pending_update_info;
  std::optional<Json> _pending_fw_update_info;

  // ---- Dialog, pointer, link flags ----
  std::shared_ptr<LegacyModal> _modal;
  std::pair<int, int> _main_mouse_pos{DEFAULT_WIN_W / 2, DEFAULT_WIN_H / 2};
  bool _snap_connected = true;
  bool _snap_port_open = true;
  MenuBarView _snap_bar;

  // ---- Redraw tracking ----
  std::atomic<bool> _redraw_requested{true};
  // The picture of the skin or of the mirror changed; the rest of the window may not have.
  bool _skin_picture_changed = false;
  bool _ssd_picture_changed = false;
  std::optional<FrameKey> _last_frame_key;
  std::atomic<std::uint64_t> _frames_presented{0};
  std::uint64_t _frames_patched = 0;  // of them, frames that drew only what changed of the view
  std::int64_t _last_present_ns = 0;   // monotonic time of the last present
  std::atomic<std::uint64_t> _passes{0};  // passes of the frame loop
  std::atomic<bool> _failed{false};
  bool _last_frame_live = false;        // the last frame showed something that moves
  // Wake-ups: the SDL event type pushed to end the loop's wait (0 while there is no
  // window), whether one is in flight, and the digest of what the window shows of the
  // shared record (guarded by the SharedState lock).
  std::atomic<std::uint32_t> _wake_event_type{0};
  std::atomic<bool> _wake_pending{false};
  std::mutex _wake_lock;  // orders pushes against SDL's shut-down
  std::atomic<std::thread::id> _render_thread_id{};
  std::size_t _shared_digest = 0;
  bool _event_watch_added = false;
  // Timing trace (off unless TAVREL_TRACE_PRESENT names a file at start-up): one line per
  // presented frame with the controller report it shows and when it was presented.
  std::unique_ptr<std::FILE, FileClose> _trace_file;
  std::shared_ptr<const CtrlBits> _trace_ctrl_pkt;
  void _trace_present();

  // ---- The pointer's cursor: the interface asks for the hand, the frame shows it ----
  bool _cursor_is_hand = false;
  bool _want_hand_cursor = false;
  CursorPtr _hand_cursor, _arrow_cursor;
};

}  // namespace tavrel
