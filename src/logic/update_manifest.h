#pragma once
// The update manifest "tavrel_latest.json": fetching it over HTTPS and turning it into a
// program update offer and a firmware update offer. Everything here is a free function
// without state; the manifest is fetched afresh for every check.
//
// The manifest is untrusted input: it is read after invalid UTF-8 is replaced, in
// document order, and a member of an unexpected type counts as absent. Version numbers
// are compared digit run by digit run as text, so no segment can overflow.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/types.h"

namespace tavrel {

using OrderedJson = nlohmann::ordered_json;

inline constexpr std::uint64_t MANIFEST_MAX_BYTES = 1024 * 1024;
// A download address that the manifest's file name pattern would make longer than this
// counts as absent: a pattern full of placeholders must not make texts far larger than
// the manifest itself, and no web server takes a request line that long.
inline constexpr std::size_t MAX_ADDRESS_BYTES = 8 * 1024;

// A version key: the leading digit run of each segment, without leading zeros ("0" for
// zero). Keys compare element by element; a key that begins another is the older.
using VersionKey = std::vector<std::string>;

VersionKey _parse_version_tuple(const std::string& ver_str);
// <0 when a is older than b, 0 when equal, >0 when newer.
int compare_version_keys(const VersionKey& a, const VersionKey& b);

// Each invalid UTF-8 sequence becomes U+FFFD.
std::string replace_invalid_utf8(const std::string& bytes);
// The manifest's object, or nothing when the text is not JSON or not an object.
std::optional<OrderedJson> parse_manifest_text(const std::string& body);

// The manifest from _LATEST_JSON_URL (or the test address), or nothing on any failure.
std::optional<OrderedJson> _fetch_latest_json(double timeout = 8.0);
void set_manifest_url_for_tests(const std::string& url);  // empty: the built-in address
std::string manifest_url();

// [[version text, [change lines...]], ...] of the versions newer than local_tup, oldest
// first; equal keys keep document order.
Json _newer_version_changelogs(const OrderedJson& versions_dict, const VersionKey& local_tup);

// {version, url, download_url, changelog} or nothing.
std::optional<Json> _find_app_update(const std::optional<OrderedJson>& json_data);
// {device, version, url, page_url, changelog} or nothing.
std::optional<Json> _find_fw_update(const std::optional<OrderedJson>& json_data, const std::string& device_name,
                                    const std::string& device_ver_str);

}  // namespace tavrel
