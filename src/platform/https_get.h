#pragma once
// HTTPS GET on libcurl, for everything the program fetches from the network (the update
// manifest, firmware files, the example-skins archive). Everything that arrives is
// untrusted, so the client is strict by construction:
//   - https:// only, for the first address and for every redirect (at most 5);
//   - the server's certificate and host name are always verified;
//   - HTTP/1.1, so that an error status comes with its reason phrase;
//   - a size cap counted as the body arrives (the transfer stops at the cap), a
//     connect time-out, a low-speed time-out and an overall deadline;
//   - a body stored in a file lands there only complete, through AtomicFile
//     (atomic_file.h); any failure leaves no partial file.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavrel {

struct HttpsRequest {
  std::string url;
  std::string user_agent;
  std::uint64_t max_bytes = 0;                // cap on the body; a longer body fails
  std::optional<std::uint64_t> exact_bytes;   // when set, any other length fails
  double connect_timeout_s = 15.0;
  double low_speed_time_s = 30.0;             // fails after this long below 1 byte/s
  double deadline_s = 120.0;                  // the whole transfer
  // Called as the body arrives (total 0 while unknown); returning false cancels.
  std::function<bool(std::uint64_t done, std::uint64_t total)> progress;
  const std::atomic<bool>* cancel = nullptr;  // set to cancel from another thread
  std::string ca_file;                        // empty: https_default_ca_file(), then the system's
};

struct HttpsResult {
  bool ok = false;
  long status = 0;        // HTTP status, 0 when none arrived
  std::string error;      // for the user: "HTTP Error 404: Not Found", curl's text, ...
  bool cancelled = false;
  std::string body;       // https_get_to_memory only
  std::uint64_t bytes = 0;
};

// The whole body in memory.
HttpsResult https_get_to_memory(const HttpsRequest& request);
// The whole body into the file at path (replaced only on success).
HttpsResult https_get_to_file(const HttpsRequest& request, const std::string& path);

// A certificate-authority file used by requests that name none (tests point it at a CA
// made at test time); empty restores the system's store.
void set_https_default_ca_file(const std::string& path);
std::string https_default_ca_file();

}  // namespace tavrel
