#pragma once
// The program's dialog toolkit: GTK, loaded and started with the first dialog. GTK and the
// libraries it brings are a hundred shared objects that took a good part of the start-up,
// and a started GTK holds about 10 MB; most sessions open no dialog. Until then the main
// thread waits on a condition of its own, which posts and the quit end.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/dialog_service.h"

namespace tavrel {

// The module beside the executable and its one entry point, which starts GTK and gives
// the backend (throwing when GTK cannot start):
//   extern "C" DialogBackend* tavrel_gtk_backend_new();
// Program and module come from one build.
inline constexpr char GTK_MODULE_FILE[] = "libtavrel_gtk.so";
inline constexpr char GTK_BACKEND_ENTRY[] = "tavrel_gtk_backend_new";

class GtkOnDemandBackend : public DialogBackend {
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
  void close_windows() override;

  // Whether a dialog has started GTK. Any thread.
  bool started() const;

 private:
  // Loads the module and starts GTK unless it runs; throws when either fails.
  DialogBackend& _gtk();

  mutable std::mutex _lock;
  std::condition_variable _wake_cv;
  bool _woken = false;  // a wake() that no wait has taken yet (before GTK runs)
  // Set on the main thread, under _lock; never unloaded, like the module.
  std::unique_ptr<DialogBackend> _started;
};

}  // namespace tavrel
