#pragma once
// Pieces of the example-skins download tests: the routes that serve an archive from the
// loopback HTTPS server (https_test_server.h), and ZIP archives built with libzip, hostile
// ones included.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "https_test_server.h"
#include "temp_dir.h"
#include "test_files.h"
#include "wait_until.h"

namespace tavrel::test {

namespace fs = std::filesystem;

// Routes that serve an archive as /NAME, and two that misbehave with it on purpose:
// /cut/NAME announces its full length, sends half and closes the connection;
// /slow/NAME sends half, then nothing more until the client leaves.
inline void add_archive_routes(nlohmann::json& routes, const fs::path& file) {
  const std::string name = file.filename().string();
  const auto half = static_cast<std::uint64_t>(fs::file_size(file) / 2);
  routes["/" + name] = {{"file", file.string()}};
  routes["/cut/" + name] = {{"file", file.string()}, {"cut", half}};
  routes["/slow/" + name] = {{"file", file.string()}, {"stall_at", half}, {"stall", 120}};
}

struct ZipEntry {
  std::string name;
  std::string data;
  bool symlink = false;
  bool stored = false;  // uncompressed, so that its bytes can be found in the archive
};

// Writes a ZIP archive of the entries (names stored exactly as given) and returns its bytes.
inline std::string build_zip(const fs::path& file, const std::vector<ZipEntry>& entries) {
  int err = 0;
  zip_t* z = zip_open(file.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  if (!z) return "";
  for (const auto& e : entries) {
    zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
    zip_int64_t idx = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    EXPECT_GE(idx, 0) << e.name;
    if (e.stored) {
      EXPECT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0), 0);
    }
    if (e.symlink)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  EXPECT_EQ(zip_close(z), 0);
  return read_file(file);
}

// An archive of the entries whose stored entry `bad` has one byte of its data changed on
// disk: its headers still promise the old CRC-32. Returns the archive's bytes.
inline std::string build_zip_with_bad_crc(const fs::path& file, std::vector<ZipEntry> entries,
                                          const std::string& bad) {
  std::string data;
  for (auto& e : entries)
    if (e.name == bad) {
      e.stored = true;
      data = e.data;
    }
  EXPECT_FALSE(data.empty()) << bad;
  std::string bytes = build_zip(file, entries);
  const std::size_t at = bytes.find(data);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return bytes;
  bytes[at + data.size() / 2] ^= 0x20;
  write_file(file, bytes);
  return bytes;
}

// Every file of a folder tree as ZIP entries, names relative to the folder.
inline std::vector<ZipEntry> folder_entries(const fs::path& root) {
  std::vector<ZipEntry> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    out.push_back({fs::relative(e.path(), root).generic_string(), ss.str()});
  }
  return out;
}

// Every path below a folder, relative, sorted.
inline std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) out.push_back(fs::relative(e.path(), root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

inline bool wait_until(const std::function<bool()>& cond, double timeout_s = 30.0) {
  return poll_until(cond, timeout_s, std::chrono::milliseconds(10));
}

}  // namespace tavrel::test
