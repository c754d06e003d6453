#pragma once
// The dialog service's toolkit for the program: GTK 3 through platform/gtk_dialogs.

#include <condition_variable>
#include <mutex>

#include "app/dialog_service.h"
#include "platform/gtk_dialogs.h"

namespace tavrel {

// The skin directory form as a GTK window.
class GtkFormView : public SkinDirFormView {
 public:
  GtkFormView(const SkinDirFormSpec& spec, SkinDirFormCallbacks cb);
  std::string text() const override { return _form.text(); }
  void set_text(const std::string& text) override { _form.set_text(text); }
  void set_ok_enabled(bool enabled) override { _form.set_ok_enabled(enabled); }
  std::string choose_folder(const std::string& title, const std::string& initial_dir) override {
    return _form.choose_folder(title, initial_dir);
  }
  void close() override { _form.close(); }
  gtkui::SkinDirForm& form() { return _form; }

 private:
  gtkui::SkinDirForm _form;
};

// GTK starts with the first dialog, on the main thread: until then the main thread waits
// on a condition of its own. Most sessions open no dialog, and a started toolkit holds
// about 10 MB.
class GtkDialogBackend : public DialogBackend {
 public:
  void show_info(const std::string& title, const std::string& message) override;
  bool ask_yes_no(const std::string& title, const std::string& question) override;
  std::string open_file(const std::string& title, const std::vector<FileType>& types) override;
  std::string save_file(const std::string& title, const std::string& default_ext,
                        const std::vector<FileType>& types) override;
  std::optional<std::array<double, 3>> choose_colour(const std::string& title, const Rgb& initial,
                                                     const std::function<bool()>& quit_requested) override;
  std::shared_ptr<SkinDirFormView> open_skin_dir_form(const SkinDirFormSpec& spec,
                                                      SkinDirFormCallbacks callbacks) override;
  void process_pending() override;
  void wait_events() override;
  void wake() override;

  // Whether a dialog has started GTK. Any thread.
  bool started() const;
  // Destroys every window of ours, the root too, if GTK was started (shutdown).
  void close_windows();

 private:
  // Starts GTK unless it runs; throws when it cannot start.
  void _start();

  mutable std::mutex _lock;
  std::condition_variable _wake_cv;
  bool _woken = false;    // a wake() that no wait has taken yet (before GTK runs)
  bool _started = false;  // written on the main thread, under _lock
};

}  // namespace tavrel
