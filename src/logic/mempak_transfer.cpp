// Controller Pak backup and restore: the request on the logic thread (with the physical
// pak's type check), and the transfer worker that moves the 32768-byte image in 1024
// chunks of 32 bytes, each guarded by the CRC-8 that the adapter computes the same way.
//
// Chunk commands (address: byte offset in the pak, unsigned 16-bit big-endian):
//   read:  word, address            -> reply of 33 bytes: 32 data bytes, CRC-8 of them
//   write: word, address, 32 bytes  -> reply of 1 byte: CRC-8 of the 32 bytes received

#include <cstdio>

#include "app/shared_state.h"
#include "link/protocol.h"
#include "logic/logic_thread.h"
#include "logic/mempak_crc.h"
#include "logic/packet_text.h"
#include "platform/atomic_file.h"
#include "platform/file_io.h"

namespace tavrel {

namespace {

constexpr double PAK_REPLY_TIMEOUT_S = 0.5;
constexpr double PAK_FAIL_SHOW_S = 2.0;      // the failed chunk stays on show this long
constexpr int PAK_TYPE_TRIES = 3;
constexpr double PAK_TYPE_UNKNOWN_PAUSE_S = 0.1;
constexpr Rgb FAIL_COLOR{220, 80, 80};
constexpr Rgb DONE_COLOR{80, 220, 80};

// The pak type check's answers that stop a transfer before it starts.
struct PakRefusal {
  std::string_view answer;
  std::string_view message;
};
constexpr PakRefusal PAK_REFUSALS[] = {
    {"",        "No N64 controller connected."},
    {"None",    "No MemPak found \u2014 the controller has no pak inserted."},
    {"Rumble",  "A Rumble Pak is inserted, not a MemPak."},
    {"Unknown", "Could not identify the pak \u2014 re-seat it and try again."},
};

Bytes address_bytes(int address) {
  return Bytes{static_cast<std::uint8_t>((address >> 8) & 0xFF), static_cast<std::uint8_t>(address & 0xFF)};
}

std::string hex_address(int address) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04x", address & 0xFFFF);
  return buf;
}

// ASCII with undecodable bytes replaced, then blanks trimmed at both ends.
std::string pak_type_text(const Bytes& payload) {
  std::string s;
  for (const std::uint8_t c : payload) {
    if (c < 0x80)
      s.push_back(static_cast<char>(c));
    else
      s += "\xEF\xBF\xBD";
  }
  return strip_ascii(s);
}

}  // namespace

void LogicThread::_ui_open_pak_dialog(const std::string& cmd_prefix_str, const std::string& mode) {
  if (_refuse_if_dialog_open() || _refuse_if_maintenance_busy()) return;
  if (cmd_prefix_str == protocol::CMD_READ_N64PAK || cmd_prefix_str == protocol::CMD_WRITE_N64PAK) {
    const auto [ok, message] = _check_physical_mempak();
    if (!ok) {
      _set_status(message, FAIL_COLOR, 5.0);
      return;
    }
  }
  _dialog_open = true;
  _ui_post_main("pick_pak", Json{{"cmd_prefix", cmd_prefix_str}, {"mode", mode}});
}

std::pair<bool, std::string> LogicThread::_check_physical_mempak() {
  std::string answer;
  for (int n = 0; n < PAK_TYPE_TRIES; ++n) {
    const auto reply = _send_await(protocol::CMD_GET_N64PAK_TYPE, {}, PAK_REPLY_TIMEOUT_S);
    // Firmware that does not know the command refuses it; the transfer then goes ahead
    // and fails on its own terms when there is no pak.
    if (!reply || protocol::is_nack(*reply)) return {true, ""};
    answer = pak_type_text(reply->payload);
    if (answer != "Unknown") break;
    _clock.sleep_s(PAK_TYPE_UNKNOWN_PAUSE_S);
  }
  for (const PakRefusal& r : PAK_REFUSALS)
    if (answer == r.answer) return {false, std::string(r.message)};
  return {true, ""};
}

void LogicThread::_do_pak_op(const std::string& path, const Bytes& cmd_prefix, const std::string& mode) {
  const std::string word(cmd_prefix.begin(), cmd_prefix.end());
  const auto set_progress = [this](std::optional<ProgressInfo> p) {
    _shared.with_lock([&p](SharedState& s) { s.progress = std::move(p); });
  };
  // A chunk that failed every try: its label on show for a while, then the status.
  const auto fail_at = [&](const std::string& what, int address, const std::string& status) {
    set_progress(ProgressInfo{what + hex_address(address), address, _MEMPAK_TOTAL, true});
    _clock.sleep_s(PAK_FAIL_SHOW_S);
    set_progress(std::nullopt);
    _set_status(status, FAIL_COLOR, 4.0);
  };

  if (mode == "read") {
    Bytes image;
    image.reserve(_MEMPAK_TOTAL);
    set_progress(ProgressInfo{"Reading", 0, _MEMPAK_TOTAL, false});
    for (int address = 0; address < _MEMPAK_TOTAL; address += _MEMPAK_CHUNK) {
      bool ok = false;
      for (int n = 0; n < _MEMPAK_RETRIES && !ok; ++n) {
        const auto reply = _send_await(word, address_bytes(address), PAK_REPLY_TIMEOUT_S);
        if (!reply || reply->payload.size() != static_cast<std::size_t>(_MEMPAK_CHUNK) + 1) continue;
        const std::span<const std::uint8_t> data(reply->payload.data(), _MEMPAK_CHUNK);
        if (protocol::mempak_crc(data) != reply->payload.back()) continue;
        image.insert(image.end(), data.begin(), data.end());
        ok = true;
      }
      if (!ok) {
        fail_at("Read failed at ", address, "MemPak read failed.");
        return;
      }
      set_progress(ProgressInfo{"Reading", address + _MEMPAK_CHUNK, _MEMPAK_TOTAL, false});
    }
    // The dump replaces the file only complete: a failed write leaves the old one.
    const auto error = write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    if (error)
      _set_status("Save failed: " + *error, FAIL_COLOR, 4.0);
    else
      _set_status("MemPak read complete!", DONE_COLOR, 4.0);
    set_progress(std::nullopt);
    return;
  }

  if (mode == "write") {
    const FileRead file = read_file_capped(path, _MEMPAK_TOTAL);
    if (!file.error.empty()) {
      _set_status("Cannot open file: " + file.error, FAIL_COLOR, 4.0);
      return;
    }
    if (file.size != static_cast<std::uintmax_t>(_MEMPAK_TOTAL)) {
      _set_status("Wrong file size: " + std::to_string(file.size) + " bytes", FAIL_COLOR, 4.0);
      return;
    }
    set_progress(ProgressInfo{"Writing", 0, _MEMPAK_TOTAL, false});
    for (int address = 0; address < _MEMPAK_TOTAL; address += _MEMPAK_CHUNK) {
      const std::span<const std::uint8_t> chunk(file.data.data() + address, _MEMPAK_CHUNK);
      const int crc = protocol::mempak_crc(chunk);
      Bytes params = address_bytes(address);
      params.insert(params.end(), chunk.begin(), chunk.end());
      bool ok = false;
      for (int n = 0; n < _MEMPAK_RETRIES && !ok; ++n) {
        const auto reply = _send_await(word, params, PAK_REPLY_TIMEOUT_S);
        ok = reply && reply->payload.size() == 1 && reply->payload[0] == crc;
      }
      if (!ok) {
        // The chunks before this one are on the pak now: the lasting status says where
        // the restore stopped, not only the short-lived progress label.
        fail_at("Write failed at ", address, "MemPak write failed. Stopped at " + hex_address(address) + ".");
        return;
      }
      set_progress(ProgressInfo{"Writing", address + _MEMPAK_CHUNK, _MEMPAK_TOTAL, false});
    }
    _set_status("MemPak write complete!", DONE_COLOR, 4.0);
    set_progress(std::nullopt);
    return;
  }

  set_progress(std::nullopt);
}

}  // namespace tavrel
