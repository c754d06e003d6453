/*
 * Forwards each dialog call to a backend that a factory function, loaded from a shared module,
 * builds on the first dialog. _gtk() resolves the factory once, keeps the backend in _started and
 * hands it to every later call; a load or start failure is printed to stderr and rethrown, leaving
 * _started empty so the next dialog tries again. Until a backend exists, wait_events() and wake()
 * meet on _woken and _wake_cv under _lock; afterwards they go to the started backend, and
 * process_pending() and close_windows() do nothing before it.
 */
#include "app/gtk_on_demand.h"

#include <cstdio>
#include <stdexcept>

#include "platform/loaded_module.h"

namespace tavrel {

namespace {

using BackendFactory = DialogBackend*();

BackendFactory* load_factory() {
  const ModuleEntry entry = load_module_entry(GTK_MODULE_FILE, GTK_BACKEND_ENTRY);
  if (entry.address == nullptr) throw std::runtime_error("cannot load the dialogs (" + entry.error + ")");
  return reinterpret_cast<BackendFactory*>(entry.address);
}

}  // namespace

DialogBackend& GtkOnDemandBackend::_gtk() {
  if (_started) return *_started;
  std::unique_ptr<DialogBackend> backend;
  try {
    // A function-local static is set only when load_factory() returns, so a throw here leaves it
    // uninitialised and the next call loads the module again.
    static BackendFactory* const factory = load_factory();
    backend.reset(factory());
  } catch (const std::exception& e) {
    // The dialog is answered as cancelled; say why where the program's errors go.
    std::fprintf(stderr, "%s\n", e.what());
    throw;
  }
  // Only the assignment is locked, so started() on another thread reads the pointer under the same
  // lock.
  std::lock_guard<std::mutex> g(_lock);
  _started = std::move(backend);
  return *_started;
}

bool GtkOnDemandBackend::started() const {
  std::lock_guard<std::mutex> g(_lock);
  return _started != nullptr;
}

void GtkOnDemandBackend::show_info(const std::string& title, const std::string& message) {
  _gtk().show_info(title, message);
}

bool GtkOnDemandBackend::ask_yes_no(const std::string& title, const std::string& question) {
  return _gtk().ask_yes_no(title, question);
}

std::string GtkOnDemandBackend::open_file(const std::string& title, const std::vector<FileType>& types) {
  return _gtk().open_file(title, types);
}

std::string GtkOnDemandBackend::save_file(const std::string& title, const std::string& default_ext,
                                          const std::vector<FileType>& types) {
  return _gtk().save_file(title, default_ext, types);
}

std::optional<std::array<double, 3>> GtkOnDemandBackend::choose_colour(const std::string& title, const Rgb& initial,
                                                                       const std::function<bool()>& quit_requested) {
  return _gtk().choose_colour(title, initial, quit_requested);
}

std::shared_ptr<SkinDirFormView> GtkOnDemandBackend::open_skin_dir_form(const SkinDirFormSpec& spec,
                                                                        SkinDirFormCallbacks callbacks) {
  return _gtk().open_skin_dir_form(spec, std::move(callbacks));
}

void GtkOnDemandBackend::process_pending() {
  if (_started) _started->process_pending();
}

void GtkOnDemandBackend::wait_events() {
  if (_started) {
    _started->wait_events();
    return;
  }
  std::unique_lock<std::mutex> g(_lock);
  // The predicate returns at once for a wake() that came before this wait, and it ignores spurious
  // wake-ups.
  _wake_cv.wait(g, [this] { return _woken; });
  // Consumed here, so one wake() ends one wait.
  _woken = false;
}

void GtkOnDemandBackend::wake() {
  // A wake-up is kept until a wait takes it, in the toolkit once it runs.
  std::lock_guard<std::mutex> g(_lock);
  // Checked under _lock, the lock that also guards setting _started, so the wake goes either to
  // the started toolkit or to _woken.
  if (_started) {
    _started->wake();
    return;
  }
  _woken = true;
  _wake_cv.notify_one();
}

void GtkOnDemandBackend::close_windows() {
  if (_started) _started->close_windows();
}

}  // namespace tavrel
