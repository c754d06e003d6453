// Tavrel's entry point: reads the command line, loads the settings and skins, starts the
// serial, render and logic threads in their fixed order, serves native dialogs on the
// main thread until the window closes, then shuts the threads down with bounded waits
// and ends the process itself.

#include <CLI/CLI.hpp>
#include <SDL_image.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/constants.h"
#include "app/dialog_service.h"
#include "app/gtk_on_demand.h"
#include "app/migration.h"
#include "app/paths.h"
#include "app/settings.h"
#include "app/shared_state.h"
#include "link/packet_buffer.h"
#include "link/serial_thread.h"
#include "logic/logic_thread.h"
#include "logic/update_check.h"
#include "platform/clock.h"
#include "platform/gtk_dialogs.h"
#include "platform/port_list.h"
#include "platform/program_dir.h"
#include "platform/sync.h"
#include "platform/x11_threads.h"
#include "render/render_debug.h"
#include "render/render_thread.h"
#include "ui/window_ui.h"
#include "skins/catalog.h"
#include "skins/font_lock.h"
#include "skins/skin_values.h"

namespace tavrel {
namespace {

using entry::_dbg;

constexpr double RENDER_READY_WAIT_S = 5.0;
constexpr std::int64_t PORT_CLOSE_WAIT_NS = 1'000'000'000;
constexpr double JOIN_WAIT_S = 0.5;
constexpr Rgb STATUS_FAILURE{220, 80, 80};
constexpr Rgb STATUS_NOTICE{220, 200, 120};

// Save failures before the logic thread exists wait here until it can show them.
class EarlySaveErrors {
 public:
  void note(const std::string& reason) {
    std::lock_guard<std::mutex> g(_m);
    _reason = reason;
  }
  std::optional<std::string> take() {
    std::lock_guard<std::mutex> g(_m);
    return std::exchange(_reason, std::nullopt);
  }

 private:
  std::mutex _m;
  std::optional<std::string> _reason;
};

// Ends the process at once: the daemon threads are abandoned, no static destructor runs
// under their feet.
[[noreturn]] void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "Tavrel: %s\n", what);
  end_process(1);
}

// Once threads run that use run()'s locals, an error must end the process where it is
// raised: unwinding would free the shared state, the queues and the thread objects under
// the threads that still use them.
template <typename Fn>
void or_exit(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("unknown error");
  }
}

void set_debug_switches(bool on) {
  entry::_debug = on;
  render_module::_debug = on;
  serial_thread::_debug = on;
  settings_module::_debug = on;
  skins::_debug = on;
}

// Puts the program's own "skins" folder at the head of the skin folder list when it
// exists and no entry names it yet, in any spelling.
void register_default_skins_dir(Settings& settings, const std::string& base_dir) {
  const std::string skins_default_abs = join_path(base_dir, "skins");
  std::error_code ec;
  if (!std::filesystem::is_directory(skins_default_abs, ec)) return;
  std::vector<std::string> dirs = settings.get_text_list("skins_dirs");
  std::unordered_set<std::string> normed;
  for (const std::string& d : dirs) normed.insert(path_fold_key(join_path(base_dir, d)));
  if (normed.count(path_fold_key(skins_default_abs)) != 0) return;
  dirs.insert(dirs.begin(), "skins");
  settings.set_no_save("skins_dirs", dirs);
  settings.save();
  _dbg("[Main] Auto-registered default \"skins\" directory");
}

int run(int argc, char** argv) {
  // 1. Command line.
  bool debug = false;
  CLI::App cli{"", "Tavrel " + std::string(VERSION)};
  cli.add_flag("-d,--debug", debug, "Enable debug output");
  cli.failure_message(CLI::FailureMessage::help);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    cli.exit(e);
    return 2;
  }

  // 2. Debug switches, before any other thread exists.
  set_debug_switches(debug);
  // Termination signals go to the render thread alone (it unblocks them): there they end
  // its sleep and become the window's close request. Threads started from here inherit
  // the block.
  sigset_t quit_signals;
  sigemptyset(&quit_signals);
  sigaddset(&quit_signals, SIGINT);
  sigaddset(&quit_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &quit_signals, nullptr);

  // 3. Xlib must know about threads before GTK or SDL opens a display connection, and
  // the toolkit's environment is set before any other thread reads the environment.
  if (!x11_init_threads()) throw std::runtime_error("XInitThreads failed");
  // The user's locale, before any thread reads it: SDL converts window titles to the
  // locale's character set and drops a title it cannot convert, so the plain C locale
  // (ASCII) gives way to its UTF-8 form. Numbers keep the C locale's form ("115.2", not
  // "115,2"). GTK, which starts later and beside other threads, leaves the locale alone.
  std::setlocale(LC_ALL, "");
  if (const char* ctype = std::setlocale(LC_CTYPE, nullptr);
      ctype == nullptr || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  std::setlocale(LC_NUMERIC, "C");
  gtkui::prepare();
  // Skins are decoded here and, on a refresh, on the logic thread, while the render
  // thread decodes its own pictures; the image library's start-up is not safe to run on
  // two threads at once.
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG | IMG_INIT_WEBP);

  // 4. Settings, with the one-time migration of the version-1 file.
  const std::string base_dir = app_base_dir();
  const std::string settings_path = join_path(base_dir, "settings.json");
  std::error_code ec;
  const bool settings_exists = std::filesystem::exists(std::filesystem::symlink_status(settings_path, ec));
  EarlySaveErrors early_save_errors;
  Settings settings(settings_path, [&early_save_errors](const std::string& reason) { early_save_errors.note(reason); });
  if (!settings_exists) _migrate_v1_settings_if_needed(settings, base_dir);

  // 5. The program's own skins folder.
  register_default_skins_dir(settings, base_dir);

  // 6. Shared objects.
  SharedState shared;
  PacketBuffer rx_pkt_buf(16);
  Queue<Bytes> tx_queue;
  Queue<UiEvent> ui_event_queue;
  Queue<UiMainOp> ui_main_queue;

  // 7. The render thread opens the window first; the skins load here after that, and the
  // render thread takes them once they are loaded. Nothing else runs while SDL starts:
  // without a session bus, SDL's start forks a helper, and a child forked while another
  // thread holds a lock (the allocator's, say) can hang before it runs the helper. The
  // render thread sets window_event also when it fails, so this wait ends.
  RenderThread render_th(shared, settings, ui_event_queue, {}, debug, std::string(VERSION));
  render_th.set_ui(std::make_unique<WindowUi>(render_th.ui_view()));
  render_th.expect_skins();
  or_exit([&] { render_th.start(); });
  render_th.window_event().wait();
  // The render thread has said why on standard error.
  if (render_th.failed()) fail("cannot open the window");

  // 8. Skins. SDL2_ttf is shared by the skin loader and the render thread; either may
  // start it.
  _dbg("[Main] Loading skins\u2026");
  or_exit([] {
    if (!ensure_ttf_init()) throw std::runtime_error("cannot start SDL_ttf");
  });
  SkinList all_skins = load_skins(_dedupe_skin_dirs_for_use(settings.get_text_list("skins_dirs")), base_dir);
  _dbg("[Main] Loaded " + std::to_string(all_skins.size()) + " skins");
  render_th.deliver_skins(std::move(all_skins));

  // 9. The dialog toolkit and its hidden root window start with the first dialog.

  // 10. Serial thread, running with no port selected.
  SerialThread serial_th(shared, rx_pkt_buf, tx_queue);
  or_exit([&] {
    serial_th.start();

    // 11. The saved port, when it is present now.
    const std::string saved_port = settings.get_text("port");
    shared.with_lock([](SharedState& s) { s.port_name.clear(); });
    if (!saved_port.empty()) {
      const std::vector<std::string> available_ports = list_serial_ports();
      bool present = false;
      for (const std::string& p : available_ports) present = present || p == saved_port;
      if (present) {
        _dbg("[Main] Auto-connecting to saved port: " + saved_port);
        serial_th.set_port(saved_port);
        shared.with_lock([&saved_port](SharedState& s) { s.port_name = saved_port; });
      } else {
        _dbg("[Main] Saved port " + saved_port + " not available, staying disconnected");
      }
    }

    render_th.ready_event().wait(RENDER_READY_WAIT_S);

    // 12. Program update check.
    _start_update_check(shared, settings);
  });

  // 13. Logic thread.
  LogicThread logic_th(shared, serial_th, rx_pkt_buf, ui_event_queue, settings, render_th, ui_main_queue);
  or_exit([&] {
    settings.set_save_error_hook([&logic_th](const std::string& reason) {
      logic_th._set_status("Could not save settings: " + reason, STATUS_FAILURE);
    });
    if (auto reason = early_save_errors.take())
      logic_th._set_status("Could not save settings: " + *reason, STATUS_FAILURE);
    logic_th.start();
  });

  // 14. Serve dialog requests until the window closes: one request per pass, then the
  // toolkit's pending work, then a wait until the next post or the quit (in the toolkit,
  // once a dialog has started it).
  GtkOnDemandBackend backend;
  DialogService dialogs(backend, ui_event_queue, base_dir, render_th.quit_event(),
                        [&logic_th](const std::string& text) { logic_th._set_status(text, STATUS_NOTICE, 2.0); });
  dialogs.serve(ui_main_queue);

  // 15. Shutdown: the dialog root (and a form still open) goes first.
  try {
    dialogs.close_forms();
    backend.close_windows();
  } catch (...) {
  }
  or_exit([&] {
    // 16-18. Stop the logic thread and deselect the port.
    logic_th.stop();
    serial_th.set_port("");
    shared.with_lock([](SharedState& s) { s.port_name.clear(); });
    // 19. Give the serial thread up to 1 s to close the port.
    const std::int64_t t0_ns = monotonic_ns();
    while (shared.with_lock([](SharedState& s) { return s.port_open; }) &&
           monotonic_ns() - t0_ns < PORT_CLOSE_WAIT_NS)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // 20.
    render_th.quit_event().set();
  });
  // 21-22.
  try {
    render_th.join(JOIN_WAIT_S);
  } catch (...) {
  }
  try {
    logic_th.join(JOIN_WAIT_S);
  } catch (...) {
  }
  // 23-24. Whatever still runs is abandoned with the process.
  end_process(0);
}

}  // namespace
}  // namespace tavrel

int main(int argc, char** argv) {
  try {
    int status = tavrel::run(argc, argv);
    // Only the command line's help and errors return here, before any thread exists.
    std::fflush(stdout);
    return status;
  } catch (const std::exception& e) {
    tavrel::fail(e.what());
  } catch (...) {
    tavrel::fail("unknown error");
  }
}
