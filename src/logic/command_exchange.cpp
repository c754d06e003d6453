// Sending commands to the adapter and waiting for the reply that carries the same id.

#include <sstream>

#include "app/shared_state.h"
#include "link/packet_buffer.h"
#include "link/protocol.h"
#include "logic/logic_thread.h"
#include "logic/packet_text.h"

namespace tavrel {

std::uint16_t LogicThread::_next_seq() {
  // The Controller Pak worker draws from the same counter, so each id is handed out once.
  std::lock_guard<std::mutex> g(seq_lock_);
  _seq_id = static_cast<std::uint16_t>((_seq_id + 1) & 0xFFFF);
  return _seq_id;
}

std::uint16_t LogicThread::_send(std::string_view cmd, const Bytes& params) {
  const std::uint16_t sid = _next_seq();
  _serial.send_raw(protocol::build_cmd_frame(sid, cmd, params));
  _shared.with_lock([](SharedState& s) { ++s.dbg_cmd_sent; });
  return sid;
}

std::optional<protocol::Packet> LogicThread::_send_await(std::string_view cmd, const Bytes& params,
                                                         double timeout) {
  const std::uint16_t sid = _send(cmd, params);
  _dbg("Awaiting response for cmd " + std::string(cmd) + " (seq_id=" + std::to_string(sid) + ")");
  std::optional<protocol::Packet> reply = _rx.pop_by_seq_id(sid, timeout);
  _dbg("Got response for cmd " + std::string(cmd) + ": " + packet_repr(reply));
  return reply;
}

bool LogicThread::_is_ack(const std::optional<protocol::Packet>& pkt, std::string_view cmd) const {
  return pkt.has_value() && protocol::is_ack(*pkt, cmd);
}

void LogicThread::_record_ack() {
  _shared.with_lock([](SharedState& s) { s.dbg_consec_nacks = 0; });
}

std::int64_t LogicThread::_record_nack() {
  return _shared.with_lock([](SharedState& s) { return ++s.dbg_consec_nacks; });
}

}  // namespace tavrel
