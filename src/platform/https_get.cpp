/*
 * Front end of the HTTPS client. Each request goes through run(), which loads the network module
 * on first use and hands the transfer to it. Before that hand-off, run() fills an empty ca_file
 * from the process-wide setting. That setting sits in a mutex-guarded static, so it can change
 * while requests run. Memory requests keep the body only on success, and file requests commit
 * their AtomicFile only after a successful transfer.
 */
#include "platform/https_get.h"

#include <mutex>

#include "platform/atomic_file.h"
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
  // A local static runs this at most once. A failed load is kept, so every later request returns
  // the same error without trying to load again.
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
  // The body goes into a local string first, so a failed transfer leaves res.body empty.
  HttpsResult res = run(request, HttpsTarget{&body, -1});
  if (res.ok) res.body = std::move(body);
  return res;
}

HttpsResult https_get_to_file(const HttpsRequest& request, const std::string& path) {
  HttpsResult res;
  AtomicFile file;
  if (auto error = file.open(path)) {
    res.error = *error;
    return res;
  }
  res = run(request, HttpsTarget{nullptr, file.fd()});
  if (!res.ok) return res;  // the temporary file goes with `file`
  if (auto error = file.commit()) {
    res.ok = false;
    res.error = *error;
  }
  return res;
}

}  // namespace tavrel
