// The example-skins download worker.

#include "ui/dialogs/skins_download.h"

#include <atomic>
#include <exception>
#include <thread>

#include "app/settings.h"
#include "build_config.h"
#include "platform/https_get.h"
#include "platform/thread.h"

namespace tavrel {

SkinsDownloadConfig& skins_download_config() {
  static SkinsDownloadConfig cfg{TAVREL_SKINS_ARCHIVE_URL, "", 64ull * 1024 * 1024, {}, ""};
  return cfg;
}

static std::atomic<int> g_workers{0};
static constexpr std::uint64_t CHUNK_BYTES = 131072;

int skins_download_workers_running() { return g_workers.load(); }

void start_skins_download_worker(std::shared_ptr<SkinsDownloadSink> sink, std::shared_ptr<Event> attempt,
                                 std::string target_folder, Settings& settings, Queue<UiEvent>& ui_q) {
  ++g_workers;
  // A daemon worker: nothing joins it. It holds the state and its attempt by shared
  // ownership; the settings store and the event queue live as long as the process.
  std::thread([sink, attempt, target_folder, &settings, &ui_q] {
    set_current_thread_name("SkinsDownload");
    _skins_download_do(*sink, *attempt, target_folder, settings, ui_q);
    --g_workers;
  }).detach();
}

void _skins_download_do(SkinsDownloadSink& sink, const Event& attempt, const std::string& target_folder,
                        Settings& settings, Queue<UiEvent>& ui_q) {
  double last_progress = 0.0;
  auto progress = [&](double p) {
    last_progress = p;
    sink.publish(attempt, SkinsDownloadView{std::nullopt, p, ""}, true);
  };
  auto fail = [&](const std::string& error) {
    sink.publish(attempt, SkinsDownloadView{std::string("error"), last_progress, error}, false);
  };
  auto stopped = [&] { return sink.stopped(attempt); };
  try {
    const SkinsDownloadConfig cfg = skins_download_config();
    if (!sink.publish(attempt, SkinsDownloadView{std::string("downloading"), 0.0, ""}, false)) return;

    HttpsRequest req;
    req.url = cfg.url;
    req.user_agent = "Tavrel/skins-setup";
    req.max_bytes = cfg.max_bytes;
    req.connect_timeout_s = 30.0;
    req.low_speed_time_s = 30.0;  // no data for 30 seconds fails the attempt
    req.deadline_s = 600.0;
    req.ca_file = cfg.ca_file;
    // Called as the body arrives and about once a second while nothing does, so a cancel
    // stops even a silent transfer promptly. Progress is published once per 128 KiB.
    std::uint64_t published = 0;
    req.progress = [&](std::uint64_t done, std::uint64_t total) {
      if (stopped()) return false;
      if (total > 0 && (done - published >= CHUNK_BYTES || (done == total && done != published))) {
        published = done;
        progress(static_cast<double>(done) / static_cast<double>(total));
      }
      return true;
    };
    HttpsResult got = https_get_to_memory(req);
    if (got.cancelled || stopped()) return;
    if (!got.ok) return fail(got.error);

    last_progress = 0.0;
    if (!sink.publish(attempt, SkinsDownloadView{std::string("extracting"), 0.0, ""}, false)) return;
    ZipUnpackResult un = unpack_zip_to_folder(got.body, target_folder, cfg.limits, stopped, [&](int done, int count) {
      progress(static_cast<double>(done) / count);
    });
    if (un.cancelled || stopped()) return;
    if (!un.ok) return fail(un.error);

    // Compared as written: another spelling of the same folder does not count.
    // Under the store's lock, so that a folder added meanwhile from elsewhere is kept.
    settings.update("skins_dirs", [](SettingsValue& list) {
      if (!list.is_array()) list = SettingsValue::array();
      for (const auto& d : list)
        if (d.is_string() && d.get<std::string>() == "skins") return false;
      list.push_back("skins");
      return true;
    });
    ui_q.put(UiEvent{"skin_dirs_refresh", Json::array()});
    sink.publish(attempt, SkinsDownloadView{std::string("done"), last_progress, ""}, false);
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("Unexpected error");
  }
}

}  // namespace tavrel
