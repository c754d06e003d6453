#include "app/gtk_dialog_backend.h"

#include <cstdio>
#include <exception>

#include "platform/gtk_dialogs.h"

namespace tavrel {

namespace {

std::vector<gtkui::FileTypeFilter> filters(const std::vector<FileType>& types) {
  std::vector<gtkui::FileTypeFilter> out;
  for (const FileType& t : types) out.push_back({t.label, t.pattern});
  return out;
}

}  // namespace

GtkFormView::GtkFormView(const SkinDirFormSpec& spec, SkinDirFormCallbacks cb)
    : _form(gtkui::SkinDirForm::Texts{spec.title, spec.label, spec.browse, spec.ok, spec.cancel, spec.initial},
            gtkui::SkinDirForm::Callbacks{std::move(cb.on_changed), std::move(cb.on_browse), std::move(cb.on_ok),
                                          std::move(cb.on_cancel)}) {}

void GtkDialogBackend::show_info(const std::string& title, const std::string& message) {
  _start();
  gtkui::show_info(title, message);
}

bool GtkDialogBackend::ask_yes_no(const std::string& title, const std::string& question) {
  _start();
  return gtkui::ask_yes_no(title, question);
}

std::string GtkDialogBackend::open_file(const std::string& title, const std::vector<FileType>& types) {
  _start();
  return gtkui::open_file(title, filters(types));
}

std::string GtkDialogBackend::save_file(const std::string& title, const std::string& default_ext,
                                        const std::vector<FileType>& types) {
  _start();
  return gtkui::save_file(title, default_ext, filters(types));
}

std::optional<std::array<double, 3>> GtkDialogBackend::choose_colour(const std::string& title, const Rgb& initial,
                                                                     const std::function<bool()>& quit_requested) {
  _start();
  return gtkui::choose_colour(title, initial, quit_requested);
}

std::shared_ptr<SkinDirFormView> GtkDialogBackend::open_skin_dir_form(const SkinDirFormSpec& spec,
                                                                      SkinDirFormCallbacks callbacks) {
  _start();
  return std::make_shared<GtkFormView>(spec, std::move(callbacks));
}

void GtkDialogBackend::_start() {
  if (_started) return;
  try {
    gtkui::init();
  } catch (const std::exception& e) {
    // The dialog is answered as cancelled; say why where the program's errors go.
    std::fprintf(stderr, "%s\n", e.what());
    throw;
  }
  std::lock_guard<std::mutex> g(_lock);
  _started = true;
}

bool GtkDialogBackend::started() const {
  std::lock_guard<std::mutex> g(_lock);
  return _started;
}

void GtkDialogBackend::process_pending() {
  if (_started) gtkui::process_pending();
}

void GtkDialogBackend::wait_events() {
  if (_started) {
    gtkui::wait_events();
    return;
  }
  std::unique_lock<std::mutex> g(_lock);
  _wake_cv.wait(g, [this] { return _woken; });
  _woken = false;
}

void GtkDialogBackend::wake() {
  // A wake-up is kept until a wait takes it, in the toolkit once it runs.
  std::lock_guard<std::mutex> g(_lock);
  if (_started) {
    gtkui::wakeup();
    return;
  }
  _woken = true;
  _wake_cv.notify_one();
}

void GtkDialogBackend::close_windows() {
  if (_started) gtkui::destroy_root();
}

}  // namespace tavrel
