// Tests never reach a host outside the machine: every update check of this test program
// that does not name its own server asks a loopback port where nothing listens, and
// fails at once.

#include "logic/update_manifest.h"

namespace {
const bool kLoopbackManifest = [] {
  tavrel::set_manifest_url_for_tests("https://127.0.0.1:1/tavrel_latest.json");
  return true;
}();
}  // namespace
