#pragma once
// The main thread's dialog service: performs the logic thread's requests for native
// dialogs (ui_main_queue) and answers them on ui_event_queue.
//
// Everything toolkit-specific sits behind DialogBackend (GTK for the program, a scripted
// fake in tests); this file holds the rules: how payloads are read, which dialog each
// request shows with which texts, what is answered, how colours are converted, and when
// OK of the skin directory form may be pressed.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/types.h"
#include "platform/sync.h"

namespace tavrel {

struct FileType {
  std::string label;
  std::string pattern;  // "*.bin"; "*" matches every file
};

// The texts of the skin directory form.
struct SkinDirFormSpec {
  std::string title;
  std::string label;
  std::string browse;
  std::string ok;
  std::string cancel;
  std::string initial;  // text of the entry field at the start
};

// What the form's widgets report to the service; run from the toolkit's event processing.
struct SkinDirFormCallbacks {
  std::function<void()> on_changed;  // the entry's text changed (also when set_text ran)
  std::function<void()> on_browse;
  std::function<void()> on_ok;
  std::function<void()> on_cancel;  // Cancel or the title bar's close button
};

// One open skin directory form, as the backend shows it.
class SkinDirFormView {
 public:
  virtual ~SkinDirFormView() = default;
  virtual std::string text() const = 0;
  virtual void set_text(const std::string& text) = 0;
  virtual void set_ok_enabled(bool enabled) = 0;
  // Blocking directory chooser over the form; the empty text when none was chosen.
  virtual std::string choose_folder(const std::string& title, const std::string& initial_dir) = 0;
  // Releases the input grab and destroys the window; later calls do nothing.
  virtual void close() = 0;
};

// The native dialog toolkit, used on the main thread only. Every method may throw; the
// service then answers the request as cancelled.
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  virtual void show_info(const std::string& title, const std::string& message) = 0;
  virtual bool ask_yes_no(const std::string& title, const std::string& question) = 0;
  // The chosen file, or the empty text.
  virtual std::string open_file(const std::string& title, const std::vector<FileType>& types) = 0;
  // The file name given (with default_ext appended when it has no extension), or empty.
  virtual std::string save_file(const std::string& title, const std::string& default_ext,
                                const std::vector<FileType>& types) = 0;
  // Shows the colour chooser over a hidden owner window titled `title`. Components come
  // back in 0..255, possibly fractional; nullopt when cancelled. `quit_requested` is
  // polled about every 150 ms while the chooser is open; once it gives true the owner is
  // destroyed, which ends the chooser with no colour.
  virtual std::optional<std::array<double, 3>> choose_colour(const std::string& title, const Rgb& initial,
                                                             const std::function<bool()>& quit_requested) = 0;
  // Builds and shows the non-blocking skin directory form.
  virtual std::shared_ptr<SkinDirFormView> open_skin_dir_form(const SkinDirFormSpec& spec,
                                                              SkinDirFormCallbacks callbacks) = 0;

  // The toolkit's own work between requests: run what is pending without waiting; wait,
  // with no time limit, until the toolkit has an event or wake() is called; wake() may be
  // called from any thread, also before the wait starts (the wait then ends at once).
  virtual void process_pending() {}
  virtual void wait_events() {}
  virtual void wake() {}
  // Destroys every window the toolkit still shows (shutdown).
  virtual void close_windows() {}
};

class DialogService {
 public:
  // quit_event: the render thread's, watched while the colour chooser is open.
  // on_refused: shows a status text when a request arrives while a dialog is open.
  DialogService(DialogBackend& backend, Queue<UiEvent>& ui_event_queue, std::string base_dir,
                Event& quit_event, std::function<void(const std::string&)> on_refused = {});
  ~DialogService();
  DialogService(const DialogService&) = delete;
  DialogService& operator=(const DialogService&) = delete;

  // Performs one request: returns when its blocking dialog has closed, or, for the skin
  // directory form, once the form is built. Unknown operations are dropped silently.
  void perform(const UiMainOp& op);

  // The main thread's loop: performs the requests of `ui_main_queue` one per pass, in
  // order, with the toolkit's pending work after each, and otherwise sleeps in the
  // toolkit until a request is posted, quit_event is set or the toolkit has an event.
  // Returns once quit_event is found set; requests still queued then are not performed.
  void serve(Queue<UiMainOp>& ui_main_queue);

  // Closes an open skin directory form without an answer (shutdown).
  void close_forms();
  bool form_open() const { return _form != nullptr; }

  // ---- Rules, public for tests ----
  // The About box's six lines.
  static std::string about_message();
  // elements 0..2 of init_rgb as integers clamped to 0..255; any unreadable one gives black.
  static Rgb initial_colour(const Json& init_rgb);
  // Each component rounded to the nearest integer, a half to the even neighbour.
  static Json round_colour(const std::array<double, 3>& picked);

 private:
  struct Form;
  void _pick_fw();
  void _pick_pak(const std::optional<Json>& payload);
  void _edit_skin_dir(const std::optional<Json>& payload);
  void _pick_skin_bg_color(const std::optional<Json>& payload);
  void _answer(const std::string& kind, Json args);

  DialogBackend& _backend;
  Queue<UiEvent>& _ui_event_queue;
  std::string _base_dir;
  Event& _quit_event;
  std::function<void(const std::string&)> _on_refused;
  std::shared_ptr<Form> _form;  // the open skin directory form, if any
};

}  // namespace tavrel
