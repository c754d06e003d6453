#pragma once
// Constants of the entry module and its debug switch. The logic thread prints its
// "[Logic] ", "[Stream] " and "[Logic FW] " lines through this module's _dbg as well.

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "build_config.h"
#include "platform/debug.h"

namespace tavrel {

// The program's version: window caption, About box, User-Agent, update comparison.
inline constexpr std::string_view VERSION = "V2.0.0";

// Connection logic.
inline constexpr bool PRINT_STREAM_SUMMARY = true;
inline constexpr bool ENABLE_BAUD_NEGOTIATION = false;
inline constexpr std::array<std::string_view, 21> _ALL_BUTTON_NAMES = {
    "C-left", "C-down", "C-right", "C-up", "D-left", "D-down", "D-right",
    "D-up",   "Minus",  "Home",    "Start", "Zl",     "Zr",     "A",
    "B",      "X",      "Y",       "Z",     "L",      "R",      "Plus"};
inline constexpr double _TIMEOUT_CMD = 0.3;  // seconds
inline constexpr int _RETRIES_INIT = 3;
inline constexpr int _RETRIES_SETBAUD = 3;
inline constexpr std::int64_t STREAM_SUMMARY_MAX_SAMPLES = 65536;

// Device maintenance and update checks.
inline constexpr int _MEMPAK_RETRIES = 3;
inline constexpr int _MEMPAK_CHUNK = 32;     // bytes
inline constexpr int _MEMPAK_TOTAL = 32768;  // bytes
inline constexpr int _FW_RETRIES = 5;
// Firmware 1.10.0 with the FWFN tag "QKGCN"; the set of FWFNs it stands in for
// (MIGRATION_FWFNS) lives with the firmware update.
inline constexpr std::array<std::uint8_t, 8> MIGRATION_PRETEND_FWFN = {0x01, 0x0A, 0x00, 'Q',
                                                                       'K',  'G',  'C',  'N'};
inline constexpr std::string_view _LATEST_JSON_URL = TAVREL_UPDATE_MANIFEST_URL;

// The entry module's debug switch and print. Start-up sets the switch once, from -d,
// before any other thread runs.
namespace entry {
inline std::atomic<bool> _debug{false};

template <typename... Args>
void _dbg(const Args&... args) {
  if (_debug.load(std::memory_order_relaxed)) write_debug_line(debug_join(args...));
}
}  // namespace entry

}  // namespace tavrel
