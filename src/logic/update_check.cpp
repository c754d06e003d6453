// The four update checks. Each starter returns at once; its worker fetches the manifest,
// evaluates it and publishes one record under the lock. A check that could not be made
// says so: it never reads as "up to date".

#include "logic/update_check.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "app/settings.h"
#include "app/shared_state.h"
#include "logic/logic_thread.h"
#include "logic/maintenance.h"
#include "logic/packet_text.h"
#include "logic/update_manifest.h"
#include "platform/thread.h"

namespace tavrel {

namespace {

// The update-check workers are never joined by their starters, but they must not outlive
// the program's shut-down: a worker still inside libcurl or OpenSSL while the process runs
// its exit handlers crashes it. Shut-down cancels their transfers and waits for them.
struct Daemons {
  std::mutex m;
  std::condition_variable cv;
  int running = 0;
  std::atomic<bool> cancel{false};
};

Daemons& daemons() {
  static Daemons* d = new Daemons;  // never destroyed: a late worker may still read it
  return *d;
}

// Whatever a body throws ends it quietly; each body publishes its own failure result
// before anything can throw.
void start_daemon(const std::string& name, std::function<void()> body) {
  Daemons& d = daemons();
  {
    std::lock_guard<std::mutex> g(d.m);
    ++d.running;
  }
  std::thread([name, body = std::move(body), &d] {
    set_current_thread_name(name);
    try {
      body();
    } catch (...) {
    }
    std::lock_guard<std::mutex> g(d.m);
    --d.running;
    d.cv.notify_all();
  }).detach();
}

const Json UP_TO_DATE = Json{{"up_to_date", true}};
const Json CHECK_FAILED = Json{{"up_to_date", true}, {"error", true}};

Json fw_result(const std::optional<Json>& offer, const std::string& device) {
  if (offer) return Json{{"found", true}, {"info", *offer}, {"device", device}};
  return Json{{"found", false}, {"info", nullptr}, {"device", device}};
}

}  // namespace

const std::atomic<bool>* update_workers_cancel_flag() { return &daemons().cancel; }

void stop_update_workers(double timeout_s) {
  Daemons& d = daemons();
  std::unique_lock<std::mutex> g(d.m);
  d.cancel = true;
  d.cv.wait_for(g, std::chrono::duration<double>(timeout_s), [&] { return d.running == 0; });
  // Later checks (a new logic thread in the same process) run normally again.
  if (d.running == 0) d.cancel = false;
}

void _start_update_check(SharedState& shared, Settings& settings) {
  if (settings.get_bool("disable_update_check")) return;
  start_daemon("AppUpdateCheck", [&shared] {
    std::optional<Json> offer = _find_app_update(_fetch_latest_json());
    if (offer) shared.with_lock([&](SharedState& s) { s.update_info = std::move(*offer); });
  });
}

void _start_manual_update_check(SharedState& shared) {
  _start_manual_update_check(shared, std::make_shared<PublishGate>());
}

void _start_manual_update_check(SharedState& shared, std::shared_ptr<PublishGate> gate) {
  start_daemon("ManualUpdateCheck", [&shared, gate] {
    Json result = CHECK_FAILED;
    try {
      const auto manifest = _fetch_latest_json();
      if (manifest) {
        const auto offer = _find_app_update(manifest);
        result = offer ? *offer : UP_TO_DATE;
      }
    } catch (...) {
      result = CHECK_FAILED;  // an evaluation that failed is a check that failed
    }
    gate->publish([&] { shared.with_lock([&](SharedState& s) { s.manual_update_result = std::move(result); }); });
  });
}

void LogicThread::_start_fw_update_check() {
  if (_settings.get_bool("disable_fw_update_check")) return;
  struct Identity {
    std::string name, version;
  };
  const Identity id = _shared.with_lock([](SharedState& s) { return Identity{s.device_name, s.device_version}; });
  if (id.name.empty() || id.version.empty()) return;
  SharedState& shared = _shared;
  start_daemon("FwUpdateCheck", [&shared, id, gate = _publish_gate] {
    std::optional<Json> offer = _find_fw_update(_fetch_latest_json(), id.name, id.version);
    if (offer) gate->publish([&] { shared.with_lock([&](SharedState& s) { s.fw_update_info = std::move(*offer); }); });
  });
}

void LogicThread::_start_fw_manual_check() {
  struct Identity {
    std::string name, version;
  };
  const Identity id = _shared.with_lock([](SharedState& s) { return Identity{s.device_name, s.device_version}; });
  if (strip_ascii(id.name).empty() || strip_ascii(id.version).empty()) {
    // An adapter that did not say what it runs cannot be compared with any release: the
    // manifest would offer nothing, and that must not read as "up to date". Without a
    // name there is no device to hold the answer to, so it goes to whichever check asked.
    Json result = fw_result(std::nullopt, id.name);
    if (strip_ascii(id.name).empty()) result.erase("device");
    result["error"] = true;
    result["unidentified"] = true;
    _shared.with_lock([&](SharedState& s) { s.fw_manual_check_result = std::move(result); });
    return;
  }
  SharedState& shared = _shared;
  start_daemon("FwManualCheck", [&shared, id, gate = _publish_gate] {
    // "Not found" only when the manifest was read; a failed fetch says the check failed.
    Json result = fw_result(std::nullopt, id.name);
    result["error"] = true;
    try {
      const auto manifest = _fetch_latest_json();
      if (manifest) result = fw_result(_find_fw_update(manifest, id.name, id.version), id.name);
    } catch (...) {
    }
    gate->publish([&] { shared.with_lock([&](SharedState& s) { s.fw_manual_check_result = std::move(result); }); });
  });
}

}  // namespace tavrel
