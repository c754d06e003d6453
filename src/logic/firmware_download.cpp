// The firmware download of an accepted offer, run on the "FwDownload" worker: the file
// lands in the "firmware" folder beside the program, complete or not at all, under a
// plain name taken from the address.

#include <filesystem>

#include "app/constants.h"
#include "app/shared_state.h"
#include "logic/firmware_file.h"
#include "logic/logic_thread.h"
#include "logic/maintenance.h"
#include "platform/atomic_file.h"
#include "platform/https_get.h"
#include "platform/program_dir.h"

namespace tavrel {

namespace {

constexpr double DOWNLOAD_WAIT_S = 30.0;      // connecting, and each wait for data
constexpr double DOWNLOAD_DEADLINE_S = 120.0;  // the whole transfer
constexpr Rgb WORKING_COLOR{180, 220, 255};
constexpr Rgb FAIL_COLOR{220, 80, 80};

}  // namespace

std::string firmware_file_name_from_url(const std::string& url) {
  static const std::string FALLBACK = "firmware.bin";
  std::string s = url.substr(0, url.find('?'));
  while (!s.empty() && s.back() == '/') s.pop_back();
  s = s.substr(s.find_last_of('/') == std::string::npos ? 0 : s.find_last_of('/') + 1);
  const auto backslash = s.find_last_of('\\');
  if (backslash != std::string::npos) s = s.substr(backslash + 1);
  if (s.empty() || s == "." || s == ".." || s.find(':') != std::string::npos) return FALLBACK;
  // An extension needs something other than a dot before the last dot.
  const auto dot = s.find_last_of('.');
  const bool has_ext = dot != std::string::npos && s.find_first_not_of('.') < dot;
  if (!has_ext) s += ".bin";
  // Linux reserves no file names for devices; the name is a plain one in the folder.
  return s;
}

std::string LogicThread::_download_firmware(const std::string& url) {
  _set_status("Downloading firmware\u2026", WORKING_COLOR, 60.0);
  try {
    namespace fs = std::filesystem;
    const fs::path folder = _firmware_dir.empty() ? fs::path(app_base_dir()) / "firmware" : fs::path(_firmware_dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      _set_status("Firmware download failed: " + folder.string() + ": " + ec.message(), FAIL_COLOR, 6.0);
      return {};
    }
    // What a crash in an earlier download left would keep the folder from ever counting
    // as empty after an update. Downloads leave files only: a folder here is the user's.
    remove_temp_leftovers(folder.string(), Sweep::files);
    const fs::path target = folder / firmware_file_name_from_url(url);
    HttpsRequest req;
    req.url = url;
    req.user_agent = "Tavrel/" + std::string(VERSION);
    // A release file has one size: anything else is no firmware and is not kept.
    req.max_bytes = protocol::FW_FILE_FOOTER_SIZE;
    req.exact_bytes = protocol::FW_FILE_FOOTER_SIZE;
    req.connect_timeout_s = DOWNLOAD_WAIT_S;
    req.low_speed_time_s = DOWNLOAD_WAIT_S;
    req.deadline_s = DOWNLOAD_DEADLINE_S;
    const HttpsResult res = https_get_to_file(req, target.string());
    if (!res.ok) {
      _set_status("Firmware download failed: " + res.error, FAIL_COLOR, 6.0);
      return {};
    }
    return target.string();
  } catch (const std::exception& e) {
    _set_status(std::string("Firmware download failed: ") + e.what(), FAIL_COLOR, 6.0);
    return {};
  }
}

}  // namespace tavrel
