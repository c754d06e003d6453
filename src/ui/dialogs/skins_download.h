#pragma once
// The example-skins download ("SkinsDownload"): one worker per attempt fetches the archive
// over HTTPS into memory, unpacks it into the "skins" folder beside the program (through a
// temporary folder, so a failed or cancelled attempt leaves nothing), adds "skins" to the
// skin folder list and asks the logic thread to reload the catalogue.
//
// The worker writes only into a SkinsDownloadSink: the wizard's state, shared-owned (the
// worker may outlive the wizard) and guarded by the state's own mutex. Each attempt has its
// own cancel event, which is also its identity: a worker publishes only while its event is
// unset and still the state's current one, and stops at its next check otherwise.

#include <memory>
#include <optional>
#include <string>

#include "app/types.h"
#include "platform/sync.h"
#include "platform/zip_unpack.h"

namespace tavrel {

class Settings;

// The three fields the wizard draws.
struct SkinsDownloadView {
  std::optional<std::string> download_state;  // none, "downloading", "extracting", "done", "error"
  double download_progress = 0.0;             // 0.0..1.0 of the current phase
  std::string download_error;
};

class SkinsDownloadSink {
 public:
  virtual ~SkinsDownloadSink() = default;
  // Under the state's mutex: when `attempt` is the current cancel event and unset, stores
  // the fields (all three, or with only_progress the progress alone) and returns true.
  virtual bool publish(const Event& attempt, const SkinsDownloadView& v, bool only_progress) = 0;
  // The attempt was cancelled or replaced by a newer one.
  virtual bool stopped(const Event& attempt) const = 0;
};

// Where the archive comes from and how it is checked; tests point it at a loopback server.
struct SkinsDownloadConfig {
  std::string url;
  std::string ca_file;  // empty: the system's certificates
  std::uint64_t max_bytes = 64ull * 1024 * 1024;
  ZipLimits limits;
  std::string target_folder;  // empty: "skins" in the program's directory
};
SkinsDownloadConfig& skins_download_config();

// Starts the daemon worker "SkinsDownload" for one attempt and returns at once.
void start_skins_download_worker(std::shared_ptr<SkinsDownloadSink> sink, std::shared_ptr<Event> attempt,
                                 std::string target_folder, Settings& settings, Queue<UiEvent>& ui_q);
// Workers that have not ended yet (tests wait on it).
int skins_download_workers_running();

// The worker's body.
void _skins_download_do(SkinsDownloadSink& sink, const Event& attempt, const std::string& target_folder,
                        Settings& settings, Queue<UiEvent>& ui_q);

}  // namespace tavrel
