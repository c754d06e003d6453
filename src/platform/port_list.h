#pragma once
// The serial ports present now, by device name: what libserialport finds plus the stable
// links under /dev/serial/by-id/, sorted, without duplicates.

#include <string>
#include <vector>

namespace tavrel {

inline constexpr const char* SERIAL_BY_ID_DIR = "/dev/serial/by-id";

std::vector<std::string> list_serial_ports();
// The same with the folder of stable links given (tests point it at a temporary folder).
std::vector<std::string> list_serial_ports(const std::string& by_id_dir);

}  // namespace tavrel
