// The INIT state: put the adapter into the stream mode the settings ask for and, in V2
// mode, learn its identity, type lists, screen size, capabilities and menu combination.
// One command at a time; a missing answer never ends the sequence early.

#include <charconv>

#include "app/settings.h"
#include "app/shared_state.h"
#include "link/protocol.h"
#include "logic/device_text.h"
#include "logic/logic_thread.h"
#include "logic/packet_text.h"

namespace tavrel {

namespace {

using protocol::Packet;

// Screen sizes outside this range are treated as absent: they would size the mirror's
// buffers from untrusted input.
constexpr int MIN_SCREEN_SIDE = 1;
constexpr int MAX_SCREEN_SIDE = 1024;

// An answer the initialisation may store: a response that is not a refusal. A refusal
// ("?:" / "NR:") is no answer here, so it never becomes a device name or type list.
bool is_usable_answer(const std::optional<Packet>& pkt) {
  return pkt && pkt->pkt_type == protocol::PKT_RESP && !protocol::is_nack(*pkt);
}

std::optional<int> parse_screen_side(const Bytes& payload) {
  const auto text = decode_utf8_strict(payload);
  if (!text) return std::nullopt;
  std::string s = strip_ascii(*text);
  if (!s.empty() && s.front() == '+') s.erase(0, 1);
  if (s.empty()) return std::nullopt;
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (v < MIN_SCREEN_SIDE || v > MAX_SCREEN_SIDE) return std::nullopt;
  return v;
}

const char* python_bool(bool b) { return b ? "True" : "False"; }

// The failure's description for the debug line.
std::string utf8_error_text(const Bytes& payload) { return "invalid UTF-8 in " + bytes_literal(payload); }

}  // namespace

bool LogicThread::_run_init_sequence() {
  const bool legacy = _settings.get_bool("force_legacy_mode");
  const std::string_view mode_cmd = legacy ? protocol::CMD_SET_STREAM_V1 : protocol::CMD_SET_STREAM_V2;

  // Step 1: stream mode, up to three tries, no pause between them.
  bool acked = false;
  for (int n = 1; n <= _RETRIES_INIT && !acked; ++n) {
    _set_neg_state("INIT_SET_STREAM_" + std::to_string(n));
    acked = _is_ack(_send_await(mode_cmd, {}, _TIMEOUT_CMD), mode_cmd);
  }
  if (legacy) {
    if (acked) _dbg("[Logic] SetStreamModeV1 ACK \u2013 device acknowledged legacy mode");
    return false;
  }
  if (!acked) {
    _dbg("[Logic] SetStreamModeV2 timed out \u2013 falling back to legacy mode");
    return false;
  }
  _dbg("[Logic] SetStreamModeV2 ACK \u2013 entering V2 stream mode");
  _shared.with_lock([](SharedState& s) { s.normal_mode = true; });

  // Steps 2 and 3: identity.
  _set_neg_state("INIT_GET_DEVICE");
  if (auto r = _send_await(protocol::CMD_GET_DEVICE); is_usable_answer(r)) {
    const std::string name = strip_ascii(decode_utf8_lenient(r->payload));
    _shared.with_lock([&](SharedState& s) { s.device_name = name; });
    _dbg("[Logic] Device: " + name);
    _record_ack();
  }
  if (auto r = _send_await(protocol::CMD_GET_VERSION); is_usable_answer(r)) {
    const std::string version = strip_ascii(decode_utf8_lenient(r->payload));
    _shared.with_lock([&](SharedState& s) { s.device_version = version; });
    _dbg("[Logic] Version: " + version);
  }

  // Steps 4 and 5: type lists, stored in their normalised form.
  struct TypeQuery {
    std::string_view cmd;
    std::string SharedState::*field;
    const char* label;
  };
  static const TypeQuery kTypeQueries[] = {
      {protocol::CMD_GET_OUTPUT_TYPES, &SharedState::output_types, "[Logic] Output types: "},
      {protocol::CMD_GET_INPUT_TYPES, &SharedState::input_types, "[Logic] Input types: "},
  };
  for (const auto& q : kTypeQueries) {
    auto r = _send_await(q.cmd);
    if (!is_usable_answer(r)) continue;
    const std::string text = strip_ascii(decode_utf8_lenient(r->payload));
    const std::string normalised = _format_type_counts(_parse_type_counts(text));
    _shared.with_lock([&](SharedState& s) { s.*(q.field) = normalised; });
    _dbg(q.label + (normalised.empty() ? text : normalised));
  }

  // Steps 6 and 7: screen size; anything unreadable leaves the field as it was.
  struct SizeQuery {
    std::string_view cmd;
    int SharedState::*field;
  };
  static const SizeQuery kSizeQueries[] = {
      {protocol::CMD_GET_SCREEN_W, &SharedState::screen_w},
      {protocol::CMD_GET_SCREEN_H, &SharedState::screen_h},
  };
  for (const auto& q : kSizeQueries) {
    auto r = _send_await(q.cmd);
    if (!is_usable_answer(r)) continue;
    if (const auto v = parse_screen_side(r->payload))
      _shared.with_lock([&](SharedState& s) { s.*(q.field) = *v; });
  }

  // Steps 8 to 10: capabilities count only acknowledgements.
  struct CapQuery {
    std::string_view cmd;
    bool SharedState::*field;
  };
  static const CapQuery kCapQueries[] = {
      {protocol::CMD_HAS_MENU, &SharedState::cap_has_menu},
      {protocol::CMD_HAS_VPAK, &SharedState::cap_has_vpak},
      {protocol::CMD_HAS_N64PAK, &SharedState::cap_has_n64pak},
  };
  for (const auto& q : kCapQueries) {
    const bool has = _is_ack(_send_await(q.cmd), q.cmd);
    _shared.with_lock([&](SharedState& s) { s.*(q.field) = has; });
    _dbg("[Logic] " + std::string(q.cmd) + ": " + python_bool(has));
  }

  // Step 11: the menu button combination, only for an adapter with a menu.
  if (_shared.with_lock([](SharedState& s) { return s.cap_has_menu; })) {
    auto r = _send_await(protocol::CMD_GET_MENU_COMBO);
    auto no_combo = [this] { _shared.with_lock([](SharedState& s) { s.cap_has_menu_combo = false; }); };
    if (!r) {
      no_combo();
      _dbg("[Logic] GetMenuCombo: no response (timeout)");
    } else if (r->pkt_type != protocol::PKT_RESP || protocol::is_nack(*r)) {
      no_combo();
      _dbg("[Logic] GetMenuCombo: NACK/invalid resp type=" + std::to_string(r->pkt_type) +
           " payload=" + bytes_literal(r->payload));
    } else if (const auto text = decode_utf8_strict(r->payload); !text) {
      no_combo();
      _dbg("[Logic] GetMenuCombo error: " + utf8_error_text(r->payload));
    } else if (auto combo = _parse_menu_combo_payload(*text); !combo) {
      no_combo();
      _dbg("[Logic] GetMenuCombo: parse error");
    } else {
      const std::string shown = menu_combo_to_json(*combo).dump();
      auto value = std::make_shared<const MenuCombo>(std::move(*combo));
      _shared.with_lock([&](SharedState& s) {
        s.menu_combo = value;
        s.cap_has_menu_combo = true;
      });
      _dbg("[Logic] GetMenuCombo: " + shown);
    }
  }

  _shared.with_lock([](SharedState& s) { s.device_supports_cmds = true; });
  return true;
}

}  // namespace tavrel
