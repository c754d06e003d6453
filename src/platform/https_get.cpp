#include "platform/https_get.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/https_transfer.h"
#include "platform/loaded_module.h"

namespace tavrel {

namespace {

struct CaFile {
  std::mutex m;
  std::string path;
};
CaFile& ca_file_setting() {
  static CaFile c;
  return c;
}

// The network module, loaded with the first request.
struct Module {
  HttpsTransferFn* transfer = nullptr;
  std::string error;
};
const Module& network_module() {
  static const Module m = [] {
    const ModuleEntry entry = load_module_entry(HTTPS_MODULE_FILE, HTTPS_TRANSFER_ENTRY);
    Module out;
    out.transfer = reinterpret_cast<HttpsTransferFn*>(entry.address);
    if (out.transfer == nullptr) out.error = "cannot load the network client (" + entry.error + ")";
    return out;
  }();
  return m;
}

HttpsResult run(const HttpsRequest& request, const HttpsTarget& target) {
  const Module& module = network_module();
  HttpsResult res;
  if (module.transfer == nullptr) {
    res.error = module.error;
    return res;
  }
  HttpsRequest req = request;
  if (req.ca_file.empty()) req.ca_file = https_default_ca_file();
  module.transfer(req, target, res);
  return res;
}

}  // namespace

void set_https_default_ca_file(const std::string& path) {
  CaFile& c = ca_file_setting();
  std::lock_guard<std::mutex> g(c.m);
  c.path = path;
}

std::string https_default_ca_file() {
  CaFile& c = ca_file_setting();
  std::lock_guard<std::mutex> g(c.m);
  return c.path;
}

HttpsResult https_get_to_memory(const HttpsRequest& request) {
  std::string body;
  HttpsResult res = run(request, HttpsTarget{&body, -1});
  if (res.ok) res.body = std::move(body);
  return res;
}

HttpsResult https_get_to_file(const HttpsRequest& request, const std::string& path) {
  namespace fs = std::filesystem;
  HttpsResult res;
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  static std::atomic<unsigned> counter{0};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = (dir / ("." + target.filename().string() + ".part-" + std::to_string(::getpid()) + "-" +
                  std::to_string(counter.fetch_add(1))))
              .string();
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    res.error = dir.string() + ": " + std::strerror(errno);
    return res;
  }
  res = run(request, HttpsTarget{nullptr, fd});
  if (res.ok && ::fsync(fd) != 0) {
    res.ok = false;
    res.error = tmp + ": " + std::strerror(errno);
  }
  if (::close(fd) != 0 && res.ok) {
    res.ok = false;
    res.error = tmp + ": " + std::strerror(errno);
  }
  if (res.ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    res.ok = false;
    res.error = path + ": " + std::strerror(errno);
  }
  if (!res.ok) ::unlink(tmp.c_str());
  return res;
}

}  // namespace tavrel
