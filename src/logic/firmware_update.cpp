// The firmware update over the adapter's bootloader, run on the logic thread (its loop
// waits until the update ends): file checks, the device check against the adapter's
// FWFN, the bootloader request phase, and the page upload, last page first.
//
// Page command: "FlashUpdate", page index (unsigned 16-bit big-endian), the 1024 page
// bytes. The adapter answers with 2 bytes: the CRC-16/CCITT-FALSE of what it received,
// big-endian.

#include <algorithm>
#include <cstdio>
#include <set>

#include "app/shared_state.h"
#include "link/packet_buffer.h"
#include "link/protocol.h"
#include "logic/firmware_file.h"
#include "logic/logic_thread.h"
#include "platform/file_io.h"

namespace tavrel {

namespace {

constexpr double FWFN_TIMEOUT_S = 1.0;
constexpr double BOOT_DEADLINE_S = 5.0;
constexpr double BOOT_INTERVAL_S = 0.02;
constexpr double BOOT_POLL_S = 0.001;
constexpr int BOOT_BAUD = 115200;
constexpr double AFTER_BAUD_PAUSE_S = 0.1;
constexpr double PAGE_TIMEOUT_S = 0.5;
// Page 0 is written last and takes longest: the bootloader finishes the image with it.
constexpr double PAGE0_TIMEOUT_S = 3.0;
constexpr double PAGE_FAIL_SHOW_S = 2.0;
constexpr Rgb FAIL_COLOR{220, 80, 80};
constexpr Rgb DONE_COLOR{80, 220, 80};

constexpr auto IMAGE_SIZE = static_cast<std::int64_t>(protocol::FW_TOTAL_SIZE);

// The last component of the path; "firmware.bin" when there is none.
std::string fw_name_of(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  return name.empty() ? "firmware.bin" : name;
}

std::string fixed1(double v, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*.1f", width, v);
  return buf;
}

}  // namespace

void LogicThread::_ui_open_fw_dialog() {
  if (_refuse_if_dialog_open() || _refuse_if_maintenance_busy()) return;
  _dialog_open = true;
  _ui_post_main("pick_fw");
}

std::optional<Bytes> LogicThread::_query_device_fwfn() {
  const auto reply = _send_await(protocol::CMD_GET_FWFN, {}, FWFN_TIMEOUT_S);
  if (!reply || reply->pkt_type != protocol::PKT_RESP || reply->payload.size() != protocol::FW_FOOTER_FWFN_LEN)
    return std::nullopt;
  return reply->payload;
}

bool LogicThread::_fwfn_tag_ok(const std::optional<Bytes>& fwfn) {
  if (!fwfn || fwfn->size() != protocol::FW_FOOTER_FWFN_LEN) return false;
  return std::all_of(fwfn->begin() + 3, fwfn->end(),
                     [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

void LogicThread::_do_fw_update(const std::string& path) {
  const std::string fw_name = fw_name_of(path);
  const auto set_progress = [this](std::optional<ProgressInfo> p) {
    _shared.with_lock([&p](SharedState& s) { s.progress = std::move(p); });
  };

  // 1. The file: read whole (never more than one release file's size), size and CRC.
  const FileRead file = read_file_capped(path, protocol::FW_FILE_FOOTER_SIZE);
  if (!file.error.empty()) {
    _set_status("Cannot open firmware: " + file.error, FAIL_COLOR, 4.0);
    return;
  }
  const auto footer = file.size == protocol::FW_FILE_FOOTER_SIZE ? protocol::parse_fw_footer(file.data) : std::nullopt;
  if (!footer) {
    _set_status("Invalid firmware file (unexpected size " + std::to_string(file.size) + " B).", FAIL_COLOR, 8.0);
    return;
  }
  if (!footer->crc_ok) {
    _set_status("Invalid firmware file (CRC check failed).", FAIL_COLOR, 8.0);
    return;
  }

  // 2. The device check: only the family tags count, never the versions.
  std::optional<Bytes> device = _query_device_fwfn();
  if (device) {
    for (const protocol::Fwfn& m : _migration_fwfns) {
      if (std::equal(m.begin(), m.end(), device->begin(), device->end())) {
        device = Bytes(MIGRATION_PRETEND_FWFN.begin(), MIGRATION_PRETEND_FWFN.end());
        break;
      }
    }
  }
  if (!_fwfn_tag_ok(device) || !std::equal(device->begin() + 3, device->end(), footer->fwfn.begin() + 3)) {
    _set_status("Wrong firmware type for device.", FAIL_COLOR, 10.0);
    return;
  }

  const std::string target_ver = protocol::fwfn_version_text(footer->fwfn);
  const Bytes target_ver_bytes(target_ver.begin(), target_ver.end());
  set_progress(ProgressInfo{"Flashing " + target_ver + " - preparing bootloader\u2026", 0, IMAGE_SIZE, false});

  // 3. Bootloader requests go out every 20 ms without waiting; a reply to any of them
  // counts, so every pending id is polled about once a millisecond.
  _dbg("[Logic FW] Sending RequestBootloader commands until ACK or " + fixed1(BOOT_DEADLINE_S, 0) + "s deadline");
  const std::int64_t deadline = _clock.now_ns() + static_cast<std::int64_t>(BOOT_DEADLINE_S * 1e9);
  std::set<std::uint16_t> pending;
  bool acked = false;
  const auto poll = [&] {
    for (const std::uint16_t id : std::set<std::uint16_t>(pending)) {
      const auto reply = _rx.pop_by_seq_id(id, 0.0);
      if (_is_ack(reply, protocol::CMD_REQUEST_BOOT)) return true;
    }
    return false;
  };
  while (!acked && _clock.now_ns() < deadline) {
    if ((acked = poll())) break;
    pending.insert(_send(protocol::CMD_REQUEST_BOOT, target_ver_bytes));
    const std::int64_t interval_end = _clock.now_ns() + static_cast<std::int64_t>(BOOT_INTERVAL_S * 1e9);
    while (!(acked = poll()) && _clock.now_ns() < interval_end) _clock.sleep_s(BOOT_POLL_S);
  }
  if (!acked) {
    _dbg("[Logic FW] RequestBootloader not ACKed after " + fixed1(BOOT_DEADLINE_S, 0) + "s");
    set_progress(std::nullopt);
    _set_status("Firmware update failed: device did not respond to bootloader request.", FAIL_COLOR, 4.0);
    return;
  }
  _dbg("[Logic FW] RequestBootloader ACKed, proceeding with flash update");
  _serial.set_baud(BOOT_BAUD);
  _shared.with_lock([](SharedState& s) { s.baud_rate = BOOT_BAUD; });
  _dbg("[Logic FW] Set baud rate to 115200 for bootloader communication");
  _clock.sleep_s(AFTER_BAUD_PAUSE_S);

  // 4. Pages 121 down to 1, then 0, each confirmed by the CRC-16 of what arrived.
  for (std::size_t i = 0; i < protocol::FW_TOTAL_PAGES; ++i) {
    const std::size_t page = protocol::FW_TOTAL_PAGES - 1 - i;
    const std::span<const std::uint8_t> bytes(file.data.data() + page * protocol::FW_PAGE_SIZE, protocol::FW_PAGE_SIZE);
    Bytes params{static_cast<std::uint8_t>(page >> 8), static_cast<std::uint8_t>(page & 0xFF)};
    params.insert(params.end(), bytes.begin(), bytes.end());
    const std::uint16_t want = protocol::crc16_ccitt(bytes);
    const double timeout = page == 0 ? PAGE0_TIMEOUT_S : PAGE_TIMEOUT_S;
    bool ok = false;
    for (int n = 1; n <= _FW_RETRIES && !ok; ++n) {
      _dbg("[Logic FW] Flashing page " + std::to_string(page) + ", attempt " + std::to_string(n) + "/" +
           std::to_string(_FW_RETRIES) + ", timeout=" + fixed1(timeout, 0) + "s");
      const auto reply = _send_await(protocol::CMD_FLASH_UPDATE, params, timeout);
      ok = reply && reply->pkt_type == protocol::PKT_RESP && reply->payload.size() == 2 &&
           ((reply->payload[0] << 8) | reply->payload[1]) == want;
    }
    const auto done = static_cast<std::int64_t>(i * protocol::FW_PAGE_SIZE);
    if (!ok) {
      set_progress(ProgressInfo{"Flashing " + fw_name, done, IMAGE_SIZE, true});
      _clock.sleep_s(PAGE_FAIL_SHOW_S);
      set_progress(std::nullopt);
      _set_status("Firmware update failed (page " + std::to_string(page) + ").", FAIL_COLOR, 4.0);
      return;
    }
    set_progress(ProgressInfo{"Flashing " + fw_name, done + static_cast<std::int64_t>(protocol::FW_PAGE_SIZE),
                              IMAGE_SIZE, false});
    char pct[48];
    std::snprintf(pct, sizeof pct, "[Logic FW] [%5.1f%%] page %3zu", 100.0 * static_cast<double>(i + 1) / 122.0, page);
    _dbg(pct);
  }
  set_progress(std::nullopt);
  _set_status("Firmware update complete!  Reconnecting\u2026", DONE_COLOR, 8.0);
}

}  // namespace tavrel
