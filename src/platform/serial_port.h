#pragma once
// Serial ports behind a small interface, so that the serial thread drives a USB CDC
// device, a pseudo-terminal or a scripted test port the same way. The real port is POSIX
// termios in raw mode with non-blocking reads; it takes an exclusive claim on the device
// so that a second program is told the port is in use.
//
// Every operation returns its result or a PortError: nothing throws.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavrel {

enum class PortErrorKind {
  missing,     // no such device, or the device went away (unplugged, hung up)
  busy,        // another program holds the port
  permission,  // the user may not open the device
  other,
};

// One failure of a port operation: its kind, the OS error number (0 when none) and a
// readable text that includes the OS's own words.
struct PortError {
  PortErrorKind kind = PortErrorKind::other;
  int os_errno = 0;
  std::string text;
};

// A write or a wait for output that makes no progress for this long means the other end
// stopped taking data: a port error, instead of a wait that never ends.
inline constexpr double PORT_WRITE_STALL_S = 10.0;

// What the program suggests when a port is refused for lack of access rights.
inline constexpr std::string_view PORT_PERMISSION_HINT =
    "Add your user to the dialout group, then log in again.";
// Whether a port error's text says the system refused access: it holds "permission",
// "access denied", "access is denied" or "errno 13", in any case. Only the text reaches
// the window, so the rule reads the text rather than the error's kind.
bool is_port_permission_error(std::string_view error);

// A value or a PortError.
template <typename T>
class PortResult {
 public:
  PortResult(T value) : v_(std::move(value)) {}  // NOLINT: implicit on purpose
  PortResult(PortError error) : v_(std::move(error)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const PortError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, PortError> v_;
};

// No value on success.
using PortStatus = std::optional<PortError>;

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // The device name given at open, exactly as given.
  virtual const std::string& name() const = 0;
  // True from a successful open until close().
  virtual bool is_open() const = 0;
  // Input bytes waiting to be read.
  virtual PortResult<std::size_t> bytes_waiting() = 0;
  // Up to `max_bytes` bytes, returning at once with what is there (maybe nothing).
  virtual PortResult<std::vector<std::uint8_t>> read(std::size_t max_bytes) = 0;
  // Writes all of `data` (waiting for room as needed).
  virtual PortStatus write(std::span<const std::uint8_t> data) = 0;
  // Waits for input at most `timeout_s` (for ever when negative), or until `wake_fd` (an
  // eventfd or pipe end, -1 for none) turns readable: true when input may be waiting, false
  // after a quiet time-out or a wake-up (the wake-up is left for its owner to drain); a
  // hang-up is reported as an error. Unlike the other operations it may run while another
  // thread uses the port (not while it closes it).
  virtual PortResult<bool> wait_readable(double timeout_s, int wake_fd = -1) = 0;
  // Bytes written that have not left the port yet.
  virtual PortResult<std::size_t> output_waiting() = 0;
  virtual PortStatus set_baud(int baud) = 0;
  // Drops input received and not yet read.
  virtual PortStatus discard_input() = 0;
  // Drops output written and not yet sent, so that a close does not wait for a device
  // that takes no data.
  virtual PortStatus discard_output() = 0;
  // Releases the port; safe to call twice.
  virtual void close() = 0;
};

// Opens `name` (a /dev path) in raw mode at `baud`, 8 data bits, no parity, one stop bit,
// no flow control, non-blocking reads, and claims it exclusively.
PortResult<std::unique_ptr<SerialPort>> open_serial_port(const std::string& name, int baud);

// Kind and text of an OS error number, as the port functions report it.
PortError port_error_from_errno(int err, std::string_view what = {});

}  // namespace tavrel
