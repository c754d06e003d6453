#pragma once
// Readable forms of adapter replies for the debug lines, and the text decodings the
// initialisation applies to their payloads.

#include <optional>
#include <string>

#include "app/types.h"
#include "link/protocol.h"

namespace tavrel {

// b'...' with printable ASCII as it is and everything else escaped (\n, \xNN, ...).
std::string bytes_literal(const Bytes& bytes);
// "Packet(pkt_type=1, seq_id=7, payload=b'OK:HasMenu')", or "None".
std::string packet_repr(const std::optional<protocol::Packet>& pkt);

// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string decode_utf8_lenient(const Bytes& bytes);
// No value when the bytes are not valid UTF-8.
std::optional<std::string> decode_utf8_strict(const Bytes& bytes);
// Without leading and trailing ASCII white space.
std::string strip_ascii(const std::string& text);

}  // namespace tavrel
