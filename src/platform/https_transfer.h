#pragma once
// The seam between the program and its network client. libcurl and the TLS libraries it
// brings along are dozens of shared libraries, and loading them took a good part of the
// program's start-up, so the client lives in a module of its own beside the executable
// and is loaded with the first request. Program and module come from one build.

#include "platform/https_get.h"

namespace tavrel {

// Where a transfer writes the body: memory, or an open file.
struct HttpsTarget {
  std::string* memory = nullptr;
  int fd = -1;
};

// The module's file name and its one entry point:
//   extern "C" void tavrel_https_transfer(const HttpsRequest&, const HttpsTarget&, HttpsResult&);
// It performs the request with the certificate authorities of request.ca_file (empty:
// the system's) and fills in the result.
inline constexpr char HTTPS_MODULE_FILE[] = "libtavrel_https.so";
inline constexpr char HTTPS_TRANSFER_ENTRY[] = "tavrel_https_transfer";
using HttpsTransferFn = void(const HttpsRequest&, const HttpsTarget&, HttpsResult&);

}  // namespace tavrel
