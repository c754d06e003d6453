// Port enumeration: libserialport knows the kernel's serial devices; the by-id links are
// added because they keep their name when a USB adapter is plugged into another socket.

#include "platform/port_list.h"

#include <libserialport.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tavrel {

namespace {

void add_libserialport_ports(std::vector<std::string>& out) {
  sp_port** ports = nullptr;
  if (sp_list_ports(&ports) != SP_OK || ports == nullptr) return;
  for (sp_port** p = ports; *p != nullptr; ++p) {
    if (const char* name = sp_get_port_name(*p)) out.emplace_back(name);
  }
  sp_free_port_list(ports);
}

void add_links(const std::string& dir, std::vector<std::string>& out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // Dangling links name devices that are gone.
    if (!fs::exists(it->path(), type_ec)) continue;
    out.push_back(it->path().string());
  }
}

}  // namespace

std::vector<std::string> list_serial_ports(const std::string& by_id_dir) {
  std::vector<std::string> out;
  add_libserialport_ports(out);
  add_links(by_id_dir, out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> list_serial_ports() { return list_serial_ports(SERIAL_BY_ID_DIR); }

}  // namespace tavrel
