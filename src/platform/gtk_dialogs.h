#pragma once
// The native dialogs of the main thread, on GTK 3: a hidden root window, message and
// question boxes, file and folder choosers, the colour chooser and the small skin folder
// form. Only the main thread may call anything here, and only after gtkui::init().
// The program has all of it but prepare() in a module it loads with the first dialog.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::gtkui {

struct FileTypeFilter {
  std::string label;
  std::string pattern;  // a glob such as "*.bin"
};

// Starts GTK on X11 and creates the hidden root window with the program's icon. Throws
// std::runtime_error when GTK cannot start (no display). GTK leaves the locale as the
// program set it. GTK's OpenGL support stays off unless the user's environment sets
// GDK_GL: nothing here draws with it, and the system's GL driver would take tens of
// megabytes.
void init();
// The part of init() that changes the process environment. The entry point calls it
// before it starts other threads, so that init() itself can run beside them: changing
// the environment while another thread reads it is not safe. Needs no GTK.
void prepare();
// Destroys the root window and every window of ours still open.
void destroy_root();

// Runs the idle tasks and every pending event, without waiting.
void process_pending();
// Blocks until an event arrives or another thread calls wakeup(); no time limit.
void wait_events();
// Ends a wait_events() in progress, or the next one. Any thread.
void wakeup();

void show_info(const std::string& title, const std::string& message);
bool ask_yes_no(const std::string& title, const std::string& question);
// The chosen file, or the empty text when cancelled.
std::string open_file(const std::string& title, const std::vector<FileTypeFilter>& types);
// Asks before replacing an existing file. A name without an extension gets default_ext.
std::string save_file(const std::string& title, const std::string& default_ext,
                      const std::vector<FileTypeFilter>& types);
// Colour chooser over a hidden owner window titled `title`; components 0..255. Polls
// quit_requested every 150 ms and, once it answers true, destroys the owner window, which
// ends the chooser with no colour.
std::optional<std::array<double, 3>> choose_colour(const std::string& title, const std::array<int, 3>& initial,
                                                   const std::function<bool()>& quit_requested);

// The non-blocking skin folder form: label, entry field and Browse / OK / Cancel buttons.
class SkinDirForm {
 public:
  struct Texts {
    std::string title, label, browse, ok, cancel, initial;
  };
  struct Callbacks {
    std::function<void()> on_changed, on_browse, on_ok, on_cancel;
  };
  // Builds and shows the form; throws std::runtime_error when it cannot.
  SkinDirForm(const Texts& texts, Callbacks callbacks);
  ~SkinDirForm();
  SkinDirForm(const SkinDirForm&) = delete;
  SkinDirForm& operator=(const SkinDirForm&) = delete;

  std::string text() const;
  void set_text(const std::string& text);
  void set_ok_enabled(bool enabled);
  std::string choose_folder(const std::string& title, const std::string& initial_dir);
  void close();

  // Test seams: what a user would see and do.
  bool ok_enabled_for_tests() const;
  bool is_open_for_tests() const;
  void click_ok_for_tests();
  void click_cancel_for_tests();
  void close_from_title_bar_for_tests();

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace tavrel::gtkui
