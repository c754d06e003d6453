#pragma once
// A simulated adapter on a pseudo-terminal: the program opens port_path() like a real
// USB serial device. The simulator writes V2 packets and legacy frames to the line, and
// its reader thread cuts what the program writes at 0x0A and decodes the V2 commands.
// A device model (command replies) sits on top through set_command_handler.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/types.h"
#include "link/protocol.h"

namespace tavrel::sim {

class SimAdapter {
 public:
  SimAdapter();   // opens a pseudo-terminal pair in raw mode; throws std::runtime_error on failure
  ~SimAdapter();  // stops its reader thread, closes the pty, removes a published link
  SimAdapter(const SimAdapter&) = delete;
  SimAdapter& operator=(const SimAdapter&) = delete;

  // The slave side, e.g. /dev/pts/7: give this to the program.
  const std::string& port_path() const;
  // Symlinks /dev/serial/by-id/<name> to the port (when permitted); removed by the destructor.
  bool publish_by_id(const std::string& name);
  // The same in another folder (tests use a temporary one); the folder is created.
  bool publish_link(const std::string& dir, const std::string& name);

  // Splits every later write into chunks of 1..max_chunk bytes with short pauses between
  // them, so the program's reads see frames cut at arbitrary places. 0 turns it off.
  void set_chunking(std::uint32_t seed, std::size_t max_chunk);

  // Writes the bytes as they are (split by the chunking rule). Writes from several threads
  // never interleave. Nothing is written after hang_up().
  void write_raw(const Bytes& bytes);
  // A framed V2 packet followed by 0x0A.
  void send_v2(std::uint8_t pkt_type, std::uint16_t seq_id, const Bytes& payload);
  // A PKT_STREAM packet with the simulator's own running sequence id (starting at 0).
  void send_stream(const Bytes& payload);
  // A PKT_RESP packet answering `seq_id`.
  void send_reply(std::uint16_t seq_id, const Bytes& payload);
  void send_legacy_ctrl(const Bytes& frame);       // legacy controller frame + 0x0A
  void send_legacy_wii(const Bytes& frame);        // legacy Wii envelope + 0x0A
  void send_legacy_text(const std::string& text);  // legacy text frame + 0x0A

  // The next V2 packet decoded from what the program wrote, in order (commands, in
  // practice); no value when none arrives within `timeout_s`.
  std::optional<protocol::Packet> next_command(double timeout_s);
  // When set, decoded packets go to `handler` on the reader thread instead of the queue.
  // The handler may call the send functions. An empty function restores the queue.
  void set_command_handler(std::function<void(const protocol::Packet&)> handler);
  // Every non-empty frame received (bytes before each 0x0A), decodable or not, in order.
  std::vector<Bytes> raw_frames_received();
  // Every byte received so far, delimiters included.
  Bytes raw_bytes_received();

  // Closes the master side: the program sees the device vanish. Irreversible.
  void hang_up();
  bool hung_up() const { return hung_up_.load(); }

  // Helpers for building legacy frames.
  static Bytes legacy_ctrl_frame(const Bytes& data);  // one 0x31/0x00 byte per data bit
  // A legacy Wii envelope of `type` (1, 2: 46 bytes; 3: 50 bytes unless `long_form`
  // says otherwise) carrying `report` as decoded bytes 16 onwards.
  static Bytes legacy_wii_envelope(std::uint8_t type, const Bytes& report, bool long_form);

 private:
  void reader_loop();
  void handle_incoming(const std::uint8_t* data, std::size_t n);
  void write_all(const std::uint8_t* data, std::size_t n);

  int master_fd_ = -1;
  std::string port_path_;
  std::vector<std::string> links_;

  std::mutex write_lock_;
  std::mt19937 rng_;
  std::size_t max_chunk_ = 0;
  std::uint16_t stream_seq_ = 0;

  std::mutex rx_lock_;
  std::condition_variable rx_cv_;
  Bytes rx_partial_;
  Bytes rx_all_;
  std::vector<Bytes> rx_frames_;
  std::deque<protocol::Packet> commands_;
  std::function<void(const protocol::Packet&)> handler_;

  std::atomic<bool> stop_{false};
  std::atomic<bool> hung_up_{false};
  std::thread reader_;
};

}  // namespace tavrel::sim
