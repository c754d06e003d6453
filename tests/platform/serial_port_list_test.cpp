// The port list: kernel serial devices plus the stable by-id links, sorted, no duplicates.

#include "platform/port_list.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

TEST(PortList, AddsLiveByIdLinksSortedWithoutDuplicates) {
  char dir_template[] = "/tmp/tavrel-byid-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const fs::path dir = dir_template;
  const fs::path target = dir / "device";
  std::ofstream(target) << "";
  fs::create_symlink(target, dir / "usb-Tavrel_B-if00");
  fs::create_symlink(target, dir / "usb-Tavrel_A-if00");
  fs::create_symlink(dir / "unplugged", dir / "usb-Gone-if00");  // dangling: the device is gone

  const auto ports = list_serial_ports(dir.string());
  EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
  EXPECT_EQ(std::adjacent_find(ports.begin(), ports.end()), ports.end());
  auto has = [&](const fs::path& p) { return std::find(ports.begin(), ports.end(), p.string()) != ports.end(); };
  EXPECT_TRUE(has(dir / "usb-Tavrel_A-if00"));
  EXPECT_TRUE(has(dir / "usb-Tavrel_B-if00"));
  EXPECT_FALSE(has(dir / "usb-Gone-if00"));
  fs::remove_all(dir);
}

TEST(PortList, AMissingLinkFolderAddsNothing) {
  const auto ports = list_serial_ports("/nonexistent/tavrel/by-id");
  EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
  for (const auto& p : ports) EXPECT_EQ(p.rfind("/nonexistent", 0), std::string::npos);
  // The default form looks in /dev/serial/by-id and never fails either.
  const auto system_ports = list_serial_ports();
  EXPECT_TRUE(std::is_sorted(system_ports.begin(), system_ports.end()));
}

}  // namespace
}  // namespace tavrel
