#pragma once
// Fetching a whole archive over HTTPS into memory (the example skins). Outside input, so
// the transfer is strict: https:// only, also for every redirect (at most 5); certificate
// and host name always verified; HTTP/1.1, so an error status brings its reason phrase; a
// size cap counted as the body arrives; a connect time-out, a stall time-out and an
// overall deadline; a cancel flag that aborts the transfer within a fraction of a second.

#include <cstdint>
#include <functional>
#include <string>

namespace tavrel {

struct ArchiveFetchRequest {
  std::string url;
  std::string user_agent;
  std::uint64_t max_bytes = 64ull * 1024 * 1024;
  double connect_timeout_s = 30.0;
  double stall_timeout_s = 30.0;  // no byte for this long fails
  double deadline_s = 600.0;      // the whole transfer
  std::string ca_file;            // empty: the system's trusted certificates
  // Polled during the transfer (also while nothing arrives); true aborts it.
  std::function<bool()> cancelled;
  // After each chunk of at most chunk_bytes: bytes so far and the announced length (0
  // when unknown).
  std::size_t chunk_bytes = 131072;
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

struct ArchiveFetchResult {
  bool ok = false;
  bool cancelled = false;
  long status = 0;
  std::string error;
  std::string body;
};

ArchiveFetchResult fetch_archive(const ArchiveFetchRequest& req);

}  // namespace tavrel
