#pragma once
// A loopback HTTPS server for tests, with a certificate authority made at test time: the
// openssl command makes a CA and a server certificate for 127.0.0.1 in a temporary
// folder, and tools/https_server/https_test_server.py serves the routes that the test
// sets (see that script for the route fields). Hand ca_file() to the HTTPS client; no
// test reaches outside the machine.
//
//   HttpsTestServer server;
//   server.set_routes({{"/fw.bin", {{"file", path}}}, {"/moved", {{"status", 302}, {"location", "http://..."}}}});
//   https_get_to_memory({.url = server.url("/fw.bin"), ..., .ca_file = server.ca_file()});

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace tavrel::testing {

class HttpsTestServer {
 public:
  HttpsTestServer() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("tavrel-https-" + std::to_string(rd()) + "-" +
                                                     std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    make_certificates();
    set_routes(nlohmann::json::object());
    start();
  }
  ~HttpsTestServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int st = 0;
      ::waitpid(pid_, &st, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  // Replaces the routes; the server reads them at every request.
  void set_routes(const nlohmann::json& routes) {
    const auto tmp = dir_ / "routes.json.tmp";
    std::ofstream(tmp) << routes.dump();
    std::filesystem::rename(tmp, dir_ / "routes.json");
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }
  std::string ca_file() const { return (dir_ / "ca.pem").string(); }
  // A folder for files the routes serve; removed with the server.
  const std::filesystem::path& dir() const { return dir_; }
  // The requests so far: one JSON object per request ({path, user_agent}).
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir_ / "requests.log");
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
  }

 private:
  static void run(const std::vector<std::string>& argv, pid_t* out_pid = nullptr) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
    if (out_pid) {
      *out_pid = pid;
      return;
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) throw std::runtime_error(argv[0] + " " + argv[1] + " failed");
  }

  void make_certificates() {
    const auto p = [&](const char* name) { return (dir_ / name).string(); };
    std::ofstream(p("ext.cnf")) << "basicConstraints=CA:FALSE\n"
                                   "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                   "extendedKeyUsage=serverAuth\n"
                                   "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", p("ca.key"), "-out", p("ca.pem"), "-days", "2", "-subj", "/CN=Tavrel Test CA", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         p("server.key"), "-out", p("server.csr"), "-subj", "/CN=127.0.0.1"});
    run({"openssl", "x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
         "-CAcreateserial", "-out", p("server.pem"), "-days", "2", "-extfile", p("ext.cnf")});
  }

  void start() {
    const std::string script = std::string(TAVREL_SOURCE_DIR) + "/tools/https_server/https_test_server.py";
    const auto port_file = dir_ / "port";
    run({"python3", script, "--cert", (dir_ / "server.pem").string(), "--key", (dir_ / "server.key").string(),
         "--routes", (dir_ / "routes.json").string(), "--port-file", port_file.string(), "--log",
         (dir_ / "requests.log").string()},
        &pid_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(port_file);
      if (in >> port_ && port_ > 0) return;
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("the test HTTPS server ended at start");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the test HTTPS server did not start");
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace tavrel::testing
