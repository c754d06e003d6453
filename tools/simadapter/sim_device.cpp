/*
 * Models the adapter's firmware on top of a SimAdapter: each command packet from the reader thread
 * is split into a command word and its parameters, logged, and answered from the DeviceConfig,
 * from per-word reply rules, or from two pak images and a flash image. Pak chunks travel with a
 * CRC-8 and firmware pages are acknowledged with a CRC-16, and per-address or per-page faults can
 * silence a reply or corrupt its CRC. A separate thread streams at a set rate, V2 stream packets
 * once the program switches the device to V2 and legacy controller frames otherwise, nothing while
 * in the bootloader. Device state sits under m_, stream settings under stream_m_, and a gate lets
 * the destructor detach without racing a command being handled.
 */
#include "simadapter/sim_device.h"

#include <chrono>

namespace tavrel::sim {

namespace {

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes prefixed(std::string_view prefix, std::string_view word) {
  Bytes out = text_bytes(prefix);
  out.insert(out.end(), word.begin(), word.end());
  return out;
}

// The Controller Pak's CRC-8: polynomial 0x85, initial 0, MSB first, no final XOR.
std::uint8_t pak_crc8(const std::uint8_t* data, std::size_t n) {
  std::uint8_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // The shift happens in int and the cast drops bit 8; the single byte 0x01 reaches 0x80 after
    // seven shifts and the eighth gives 0x85.
    for (int b = 0; b < 8; ++b) crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x85 : crc << 1);
  }
  return crc;
}

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no final XOR.
std::uint16_t page_crc16(const std::uint8_t* data, std::size_t n) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    // Each byte enters the high half of the register, as the MSB-first form requires.
    crc ^= static_cast<std::uint16_t>(data[i] << 8);
    for (int b = 0; b < 8; ++b) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

}  // namespace

// self is set before the handler is installed, so the first packet already finds the device. The
// handler reaches the device only through the gate, holding gate->m for the whole call and
// skipping it once self is null.
SimDevice::SimDevice(SimAdapter& adapter, DeviceConfig config) : adapter_(adapter), config_(std::move(config)) {
  stream_thread_ = std::thread([this] { stream_loop(); });
  gate_->self = this;
  adapter_.set_command_handler([gate = gate_](const protocol::Packet& p) {
    std::lock_guard<std::mutex> g(gate->m);
    if (gate->self) gate->self->on_packet(p);
  });
}

// Clearing the handler stops new packets, but one already copied by the reader may still run;
// taking gate->m waits for it, and a null self turns away any later one. The stream thread is
// stopped last.
SimDevice::~SimDevice() {
  adapter_.set_command_handler({});
  {
    std::lock_guard<std::mutex> g(gate_->m);  // waits for a command being handled now
    gate_->self = nullptr;
  }
  {
    std::lock_guard<std::mutex> g(stream_m_);
    stream_stop_ = true;
  }
  stream_cv_.notify_all();
  if (stream_thread_.joinable()) stream_thread_.join();
}

void SimDevice::set_config(const DeviceConfig& config) {
  std::lock_guard<std::mutex> g(m_);
  config_ = config;
}

DeviceConfig SimDevice::config() const {
  std::lock_guard<std::mutex> g(m_);
  return config_;
}

void SimDevice::set_rule(std::string_view word, ReplyRule rule) {
  std::lock_guard<std::mutex> g(m_);
  rules_[std::string(word)] = std::move(rule);
}

void SimDevice::clear_rules() {
  std::lock_guard<std::mutex> g(m_);
  rules_.clear();
}

void SimDevice::set_observer(std::function<void(const ReceivedCommand&)> observer) {
  std::lock_guard<std::mutex> g(m_);
  observer_ = std::move(observer);
}

void SimDevice::set_mute(bool mute) {
  std::lock_guard<std::mutex> g(m_);
  mute_ = mute;
}

void SimDevice::restart() {
  std::lock_guard<std::mutex> g(m_);
  v2_ = false;
}

bool SimDevice::v2_mode() const {
  std::lock_guard<std::mutex> g(m_);
  return v2_;
}

// A payload of "MenuScroll" followed by one byte gives the word "MenuScroll" and that byte as
// params; no known word as prefix gives no value.
std::optional<ReceivedCommand> SimDevice::split_command(const protocol::Packet& packet) {
  const std::string_view payload(reinterpret_cast<const char*>(packet.payload.data()), packet.payload.size());
  // Longest word first, so that a word that begins another never takes its payload.
  std::string_view best;
  for (std::string_view w : protocol::COMMAND_WORDS)
    if (payload.starts_with(w) && w.size() > best.size()) best = w;
  // Words the link's table does not list (menu scrolling by one signed step).
  for (std::string_view w : {std::string_view("MenuScroll")})
    if (payload.starts_with(w) && w.size() > best.size()) best = w;
  if (best.empty()) return std::nullopt;
  ReceivedCommand cmd;
  cmd.word = std::string(best);
  cmd.params.assign(packet.payload.begin() + static_cast<std::ptrdiff_t>(best.size()), packet.payload.end());
  cmd.seq_id = packet.seq_id;
  return cmd;
}

// The exact words are tested before the "Menu" prefix test, so a word that is tested earlier keeps
// its own reply; any word not handled gets the "?:" refusal.
std::optional<Bytes> SimDevice::configured_reply(const ReceivedCommand& cmd) {
  // Called with m_ held.
  const std::string& w = cmd.word;
  const Bytes ack = prefixed("OK:", w);
  const Bytes refusal = prefixed("?:", w);
  const DeviceConfig& c = config_;
  if (w == protocol::CMD_SET_STREAM_V2) {
    v2_ = true;
    return ack;
  }
  if (w == protocol::CMD_SET_STREAM_V1) {
    v2_ = false;
    return ack;
  }
  if (w == protocol::CMD_GET_DEVICE) return text_bytes(c.device_name);
  if (w == protocol::CMD_GET_VERSION) return text_bytes(c.version);
  if (w == protocol::CMD_GET_OUTPUT_TYPES) return text_bytes(c.output_types);
  if (w == protocol::CMD_GET_INPUT_TYPES) return text_bytes(c.input_types);
  if (w == protocol::CMD_GET_SCREEN_W) return text_bytes(c.screen_w);
  if (w == protocol::CMD_GET_SCREEN_H) return text_bytes(c.screen_h);
  if (w == protocol::CMD_HAS_MENU) return c.has_menu ? ack : refusal;
  if (w == protocol::CMD_HAS_VPAK) return c.has_vpak ? ack : refusal;
  if (w == protocol::CMD_HAS_N64PAK) return c.has_n64pak ? ack : refusal;
  if (w == protocol::CMD_GET_MENU_COMBO) return c.has_menu ? text_bytes(c.menu_combo) : refusal;
  if (w == protocol::CMD_SET_MENU_COMBO) {
    // The parameters become the combo that later GET_MENU_COMBO replies return; the set is
    // acknowledged even when has_menu is false. set_config replaces menu_combo but leaves
    // stored_combo_ as it is.
    stored_combo_.assign(cmd.params.begin(), cmd.params.end());
    config_.menu_combo = stored_combo_;
    return ack;
  }
  if (w == protocol::CMD_SET_BAUD) return c.accept_set_baud ? ack : refusal;
  if (w == protocol::CMD_GET_CONNECTED) return ack;
  if (w.starts_with("Menu")) return c.has_menu ? ack : refusal;
  if (w == protocol::CMD_READ_N64PAK) return pak_reply(cmd, Pak::physical, false);
  if (w == protocol::CMD_WRITE_N64PAK) return pak_reply(cmd, Pak::physical, true);
  if (w == protocol::CMD_READ_VPAK) return pak_reply(cmd, Pak::virtual_pak, false);
  if (w == protocol::CMD_WRITE_VPAK) return pak_reply(cmd, Pak::virtual_pak, true);
  if (w == protocol::CMD_GET_N64PAK_TYPE) return text_bytes(c.pak_type);
  if (w == protocol::CMD_GET_FWFN) return c.fwfn;
  if (w == protocol::CMD_REQUEST_BOOT) {
    // A muted boot request gets no reply and leaves the device out of the bootloader.
    if (boot_mute_) return std::nullopt;
    in_bootloader_ = true;
    return ack;
  }
  if (w == protocol::CMD_FLASH_UPDATE) return flash_reply(cmd);
  return refusal;
}

// A positive count runs down by one per hit and removes the fault at zero, so times 2 fires twice;
// a count of 0 never runs out.
std::optional<FaultKind> SimDevice::take_fault(std::map<std::size_t, Fault>& faults, std::size_t key) {
  const auto it = faults.find(key);
  if (it == faults.end()) return std::nullopt;
  const FaultKind kind = it->second.kind;
  if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
  return kind;
}

// Params are a big-endian address, bytes 0x01 0x20 giving 288, followed for a write by one chunk
// of data. The fault is taken only after the request is valid, so malformed requests never use one
// up.
std::optional<Bytes> SimDevice::pak_reply(const ReceivedCommand& cmd, Pak pak, bool write) {
  // Called with m_ held.
  const std::size_t want = write ? 2 + PAK_CHUNK : 2;
  if (cmd.params.size() != want) return prefixed("?:", cmd.word);
  const std::size_t address = (static_cast<std::size_t>(cmd.params[0]) << 8) | cmd.params[1];
  if (address % PAK_CHUNK != 0 || address + PAK_CHUNK > PAK_SIZE) return prefixed("?:", cmd.word);
  Bytes& image = paks_[pak == Pak::physical ? 0 : 1];
  const auto fault = take_fault(chunk_faults_, address);
  if (fault == FaultKind::silent) return std::nullopt;
  if (write) {
    const std::uint8_t* data = cmd.params.data() + 2;
    const std::uint8_t crc = pak_crc8(data, PAK_CHUNK);
    // A corrupted write leaves the image untouched; a corrupted read still returns the true data
    // with a wrong CRC.
    if (fault == FaultKind::bad_crc) return Bytes{static_cast<std::uint8_t>(crc ^ 0x5A)};
    std::copy(data, data + PAK_CHUNK, image.begin() + static_cast<std::ptrdiff_t>(address));
    return Bytes{crc};
  }
  Bytes reply(image.begin() + static_cast<std::ptrdiff_t>(address),
              image.begin() + static_cast<std::ptrdiff_t>(address + PAK_CHUNK));
  std::uint8_t crc = pak_crc8(reply.data(), PAK_CHUNK);
  if (fault == FaultKind::bad_crc) crc ^= 0x5A;
  reply.push_back(crc);
  return reply;
}

// Valid only in the bootloader, with a big-endian page number and one full page. The reply is the
// CRC big-endian, 0xBEEF giving 0xBE, 0xEF.
std::optional<Bytes> SimDevice::flash_reply(const ReceivedCommand& cmd) {
  // Called with m_ held.
  if (!in_bootloader_ || cmd.params.size() != 2 + FW_PAGE) return prefixed("?:", cmd.word);
  const std::size_t page = (static_cast<std::size_t>(cmd.params[0]) << 8) | cmd.params[1];
  if (page >= FW_PAGES) return prefixed("?:", cmd.word);
  const auto fault = take_fault(page_faults_, page);
  if (fault == FaultKind::silent) return std::nullopt;
  const std::uint8_t* data = cmd.params.data() + 2;
  std::uint16_t crc = page_crc16(data, FW_PAGE);
  // A corrupted page is neither stored nor recorded; stored pages are logged in order, repeats
  // included.
  if (fault == FaultKind::bad_crc) {
    crc ^= 0x1234;
  } else {
    std::copy(data, data + FW_PAGE, flashed_.begin() + static_cast<std::ptrdiff_t>(page * FW_PAGE));
    pages_written_.push_back(page);
    // Page 0 completes the image: the adapter starts the new firmware, which begins in
    // legacy streaming like any power-up.
    if (page == 0) {
      in_bootloader_ = false;
      v2_ = false;
    }
  }
  return Bytes{static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc & 0xFF)};
}

Bytes SimDevice::pak_image(Pak pak) const {
  std::lock_guard<std::mutex> g(m_);
  return paks_[pak == Pak::physical ? 0 : 1];
}

void SimDevice::set_pak_image(Pak pak, const Bytes& image) {
  std::lock_guard<std::mutex> g(m_);
  Bytes& p = paks_[pak == Pak::physical ? 0 : 1];
  p = image;
  // The image is padded with zeros or cut so it always holds exactly PAK_SIZE bytes.
  p.resize(PAK_SIZE, 0);
}

void SimDevice::set_chunk_fault(std::size_t address, Fault fault) {
  std::lock_guard<std::mutex> g(m_);
  chunk_faults_[address] = fault;
}

void SimDevice::clear_chunk_faults() {
  std::lock_guard<std::mutex> g(m_);
  chunk_faults_.clear();
}

void SimDevice::set_page_fault(std::size_t page, Fault fault) {
  std::lock_guard<std::mutex> g(m_);
  page_faults_[page] = fault;
}

void SimDevice::set_bootloader_mute(bool mute) {
  std::lock_guard<std::mutex> g(m_);
  boot_mute_ = mute;
}

std::vector<std::size_t> SimDevice::pages_written() const {
  std::lock_guard<std::mutex> g(m_);
  return pages_written_;
}

Bytes SimDevice::flashed_image() const {
  std::lock_guard<std::mutex> g(m_);
  return flashed_;
}

void SimDevice::on_packet(const protocol::Packet& packet) {
  // Only commands are handled; other packet types are neither logged nor answered.
  if (packet.pkt_type != protocol::PKT_CMD) return;
  const auto cmd = split_command(packet);
  const ReceivedCommand received =
      cmd ? *cmd : ReceivedCommand{std::string(packet.payload.begin(), packet.payload.end()), {}, packet.seq_id};
  std::optional<Bytes> reply;
  std::function<void(const ReceivedCommand&)> observer;
  {
    std::lock_guard<std::mutex> g(m_);
    received_.push_back(received);
    observer = observer_;
    if (!mute_) {
      if (!cmd) {
        reply = prefixed("?:", received_.back().word);
      } else {
        auto it = rules_.find(cmd->word);
        if (it != rules_.end()) {
          // The rule is copied before its count runs down, so the use that erases it still
          // applies. While muted, commands are logged but nothing is sent.
          ReplyRule rule = it->second;
          if (it->second.times > 0 && --it->second.times == 0) rules_.erase(it);
          switch (rule.kind) {
            case ReplyKind::answer: reply = configured_reply(*cmd); break;
            case ReplyKind::refuse: reply = prefixed("?:", cmd->word); break;
            case ReplyKind::not_ready: reply = prefixed("NR:", cmd->word); break;
            case ReplyKind::silent: break;
            case ReplyKind::payload: reply = rule.payload; break;
          }
        } else {
          reply = configured_reply(*cmd);
        }
      }
    }
  }
  // Observer and reply run after m_ is released, so the observer may query the device.
  cv_.notify_all();
  if (observer) observer(received);
  if (reply) adapter_.send_reply(packet.seq_id, *reply);
}

void SimDevice::start_stream(double rate_hz, Bytes payload, Bytes legacy_data) {
  {
    std::lock_guard<std::mutex> g(stream_m_);
    // A rate of zero or less stops streaming, but the payloads are still stored for the next
    // start.
    stream_on_ = rate_hz > 0;
    rate_hz_ = rate_hz;
    stream_payload_ = std::move(payload);
    legacy_data_ = std::move(legacy_data);
  }
  stream_cv_.notify_all();
}

void SimDevice::stop_stream() {
  {
    std::lock_guard<std::mutex> g(stream_m_);
    stream_on_ = false;
  }
  stream_cv_.notify_all();
}

void SimDevice::stream_loop() {
  using clock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> l(stream_m_);
  auto next = clock::now();
  for (;;) {
    stream_cv_.wait(l, [&] { return stream_stop_ || stream_on_; });
    if (stream_stop_) return;
    const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / rate_hz_));
    // Taking the later of the planned time and now keeps a stall or a pause from causing a burst:
    // at 50 Hz the period is 20 ms, and after a pause the first frame goes out at once and then
    // every 20 ms.
    next = std::max(next + period, clock::now());
    // True means stop was asked or streaming was turned off, so the frame is dropped and the loop
    // goes back to waiting.
    if (stream_cv_.wait_until(l, next, [&] { return stream_stop_ || !stream_on_; })) continue;
    const Bytes payload = stream_payload_;
    const Bytes legacy = legacy_data_;
    // The settings are copied and stream_m_ released before sending, since a write can stall up to
    // two seconds and start_stream or stop_stream would otherwise block.
    l.unlock();
    bool v2 = false, booting = false;
    {
      std::lock_guard<std::mutex> g(m_);
      v2 = v2_;
      booting = in_bootloader_;
    }
    if (booting) {
      // The bootloader streams nothing.
    } else if (v2)
      adapter_.send_stream(payload);
    else if (!legacy.empty())
      adapter_.send_legacy_ctrl(SimAdapter::legacy_ctrl_frame(legacy));
    l.lock();
  }
}

std::vector<ReceivedCommand> SimDevice::commands() const {
  std::lock_guard<std::mutex> g(m_);
  return received_;
}

std::vector<std::string> SimDevice::words() const {
  std::lock_guard<std::mutex> g(m_);
  std::vector<std::string> out;
  for (const auto& c : received_) out.push_back(c.word);
  return out;
}

int SimDevice::count(std::string_view word) const {
  std::lock_guard<std::mutex> g(m_);
  int n = 0;
  for (const auto& c : received_) n += (c.word == word);
  return n;
}

void SimDevice::clear_commands() {
  std::lock_guard<std::mutex> g(m_);
  received_.clear();
}

bool SimDevice::wait_for(std::string_view word, int n, double timeout_s) const {
  std::unique_lock<std::mutex> l(m_);
  // Counts every logged command with the word, including those before the call, until
  // clear_commands; false means the timeout passed first.
  return cv_.wait_for(l, std::chrono::duration<double>(timeout_s), [&] {
    int k = 0;
    for (const auto& c : received_) k += (c.word == word);
    return k >= n;
  });
}

std::string SimDevice::stored_menu_combo() const {
  std::lock_guard<std::mutex> g(m_);
  return stored_combo_;
}

}  // namespace tavrel::sim
