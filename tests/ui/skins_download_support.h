#pragma once
// Pieces of the example-skins download tests: a temporary folder, a certificate authority
// and a server certificate made at test time with the openssl command, the loopback HTTPS
// server (tools/https_test/skins_server.py) as a child process, and ZIP archives built
// with libzip, hostile ones included.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tavrel::test {

namespace fs = std::filesystem;

class DlTempDir {
 public:
  DlTempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("tavrel-dl-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~DlTempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline int run_quiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// A CA and a certificate for 127.0.0.1/localhost signed by it, in dir.
inline void make_test_ca(const fs::path& dir) {
  std::string d = dir.string();
  std::ofstream(dir / "ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
  ASSERT_EQ(run_quiet("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d +
                      "/ca.key -out " + d + "/ca.pem -days 2 -subj /CN=TavrelTestCA"),
            0);
  ASSERT_EQ(run_quiet("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d +
                      "/srv.key -out " + d + "/srv.csr -subj /CN=localhost"),
            0);
  ASSERT_EQ(run_quiet("openssl x509 -req -in " + d + "/srv.csr -CA " + d + "/ca.pem -CAkey " + d +
                      "/ca.key -CAcreateserial -out " + d + "/srv.pem -days 2 -extfile " + d + "/ext.cnf"),
            0);
}

// The server as a child process; it ends when its standard input closes.
class SkinsServer {
 public:
  SkinsServer(const fs::path& cert_dir, const fs::path& root) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      std::string py = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
      std::string script = std::string(TAVREL_SOURCE_DIR) + "/tools/https_test/skins_server.py";
      std::string cert = (cert_dir / "srv.pem").string(), key = (cert_dir / "srv.key").string();
      std::string r = root.string();
      execlp(py.c_str(), py.c_str(), script.c_str(), cert.c_str(), key.c_str(), r.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_fd_ = in[1];
    FILE* f = fdopen(out[0], "r");
    if (f && std::fscanf(f, "%d", &port_) != 1) port_ = 0;
    if (f) std::fclose(f);
  }
  ~SkinsServer() {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    if (pid_ > 0) {
      for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + "/" + path; }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

struct ZipEntry {
  std::string name;
  std::string data;
  bool symlink = false;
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
    if (e.symlink)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
  }
  EXPECT_EQ(zip_close(z), 0);
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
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
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return cond();
}

}  // namespace tavrel::test
