/*
 * Turns the update manifest into program and firmware update offers. _fetch_latest_json downloads
 * the text from manifest_url (the test override, else _LATEST_JSON_URL). parse_manifest_text
 * repairs invalid UTF-8 and keeps only an object. _find_app_update and _find_fw_update then take a
 * product's versions object, keep the entries newer than the local version using
 * _parse_version_tuple and compare_version_keys, and build the offer from the newest entry. The
 * only shared state is the mutex-guarded URL override; every other function depends only on its
 * arguments.
 */
#include "logic/update_manifest.h"

#include <algorithm>
#include <mutex>

#include "app/constants.h"
#include "app/json_limits.h"
#include "logic/update_check.h"
#include "platform/https_get.h"

namespace tavrel {

namespace {

// Reached through a function so that a test's static initializer may set it before
// this file's own statics exist.
struct UrlOverride {
  // Guards url, which manifest_url reads on each fetch while set_manifest_url_for_tests may write
  // it from another thread.
  std::mutex m;
  std::string url;
};
UrlOverride& url_override() {
  static UrlOverride o;
  return o;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string strip_blanks(const std::string& s) {
  // Blanks are the space and the control characters 9 to 13 (tab, newline, vertical tab, form
  // feed, carriage return).
  const auto blank = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && blank(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// A member of an object, or null when the value is no object or lacks it.
const OrderedJson& member(const OrderedJson& obj, const char* key) {
  // A default-constructed ordered_json is null; returning a reference to this one lets callers
  // chain member(member(...)) without copies or checks in between.
  static const OrderedJson null_value;
  if (!obj.is_object()) return null_value;
  const auto it = obj.find(key);
  return it == obj.end() ? null_value : *it;
}

// A text setting of the manifest: false, zero, null and empty lists or objects count as
// missing; numbers read in their decimal form; texts as they are.
std::string text_member(const OrderedJson& obj, const char* key) {
  const OrderedJson& v = member(obj, key);
  if (v.is_string()) return v.get<std::string>();
  // Any numeric zero (0, 0.0 or unsigned 0) counts as missing; 12 becomes "12".
  if (v.is_number()) return v == 0 ? std::string() : v.dump();
  if (v.is_boolean()) return v.get<bool>() ? "true" : std::string();
  return {};
}

// Every `from` replaced by `to` in one pass; nothing once the result would pass
// MAX_ADDRESS_BYTES.
std::optional<std::string> replace_all(const std::string& s, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = s.find(from, pos);
    // Copies the stretch before the hit, or the rest of s when there is no further hit.
    out.append(s, pos, hit == std::string::npos ? std::string::npos : hit - pos);
    // Checked after each copied stretch, which also covers the `to` appended in the pass before,
    // so an oversized result is abandoned as soon as it passes the cap.
    if (out.size() > MAX_ADDRESS_BYTES) return std::nullopt;
    if (hit == std::string::npos) return out;
    out += to;
    pos = hit + from.size();
  }
}

// base, one "/" and the file name; the empty text when there is no name or the address
// would be too long.
std::string join_address(const std::string& base, const std::optional<std::string>& name) {
  // A nullopt name, such as an overflowed replace_all result, yields the empty text.
  if (!name || base.size() + 1 + name->size() > MAX_ADDRESS_BYTES) return {};
  return base + "/" + *name;
}

std::string strip_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The change lines of one version entry; anything but a list of texts counts as absent.
Json change_lines(const OrderedJson& entry) {
  // Non-text lines are dropped, e.g. ["a", 3, "b"] gives ["a", "b"].
  Json lines = Json::array();
  const OrderedJson& cl = member(entry, "changelog");
  if (!cl.is_array()) return lines;
  for (const auto& line : cl)
    if (line.is_string()) lines.push_back(line.get<std::string>());
  return lines;
}

// A `versions` object that holds at least one entry, or nothing.
const OrderedJson* versions_of(const OrderedJson& product) {
  const OrderedJson& v = member(product, "versions");
  // An empty object also counts as absent, so callers stop before comparing anything.
  if (!v.is_object() || v.empty()) return nullptr;
  return &v;
}

}  // namespace

// ---------------------------------------------------------------- versions

VersionKey _parse_version_tuple(const std::string& ver_str) {
  // Example: " v01.2b.x3" strips to "v01.2b.x3". The loop skips every leading v or V, reads "01"
  // as "1" and "2b" as "2", then stops at "x3", giving ["1","2"].
  std::string s = strip_blanks(ver_str);
  std::size_t start = 0;
  while (start < s.size() && (s[start] == 'v' || s[start] == 'V')) ++start;
  VersionKey key;
  std::size_t pos = start;
  for (;;) {
    const std::size_t dot = s.find('.', pos);
    const std::size_t end = dot == std::string::npos ? s.size() : dot;
    std::size_t d = pos;
    while (d < end && is_digit(s[d])) ++d;
    // A segment without a leading digit ends the key, and later segments are ignored. A text with
    // no digits gives an empty key.
    if (d == pos) break;
    std::size_t nz = pos;
    while (nz + 1 < d && s[nz] == '0') ++nz;
    key.push_back(s.substr(nz, d - nz));
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return key;
}

// Example: ["1","10"] against ["1","9"] differ in length at index 1, so the result is 1. ["1","2"]
// against ["1","2","0"] gives -1 because the shorter key is a prefix.
int compare_version_keys(const VersionKey& a, const VersionKey& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Runs without leading zeros: the longer is the larger, equal lengths compare as text.
    if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
    const int c = a[i].compare(b[i]);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// ---------------------------------------------------------------- fetching

std::string replace_invalid_utf8(const std::string& in) {
  static const std::string REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    std::size_t len = 0;
    // lo and hi bound only the second byte; every later byte must be 0x80 to 0xBF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      // E0 needs A0 or above, which rejects overlong forms; F0 needs 90 or above, and F4 stops at
      // 8F so code points stay at or below U+10FFFF.
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      // C0, C1, F5 to FF and stray continuation bytes each become one replacement character.
      out += REPLACEMENT;
      ++i;
      continue;
    }
    // The longest valid beginning of a sequence becomes one replacement character.
    std::size_t k = 1;
    while (k < len && i + k < n) {
      const unsigned char cc = p[i + k];
      const unsigned char l = (k == 1) ? lo : 0x80;
      const unsigned char h = (k == 1) ? hi : 0xBF;
      if (cc < l || cc > h) break;
      ++k;
    }
    if (k == len) {
      out.append(in, i, len);
    } else {
      out += REPLACEMENT;
    }
    // Advances only past the valid prefix, so the byte that broke it is examined again as a new
    // start.
    i += k;
  }
  return out;
}

std::optional<OrderedJson> parse_manifest_text(const std::string& body) {
  try {
    // The false turns off parse exceptions, so malformed text yields a discarded value. Only
    // JsonTooDeep escaping the parse needs the catch.
    OrderedJson doc = OrderedJson::parse(replace_invalid_utf8(body), refuse_deep_json, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    return doc;
  } catch (const JsonTooDeep&) {
    return std::nullopt;
  }
}

void set_manifest_url_for_tests(const std::string& url) {
  UrlOverride& o = url_override();
  std::lock_guard<std::mutex> g(o.m);
  o.url = url;
}

std::string manifest_url() {
  UrlOverride& o = url_override();
  std::lock_guard<std::mutex> g(o.m);
  // An empty override selects the built-in address.
  return o.url.empty() ? std::string(_LATEST_JSON_URL) : o.url;
}

std::optional<OrderedJson> _fetch_latest_json(double timeout) {
  try {
    HttpsRequest req;
    req.url = manifest_url();
    req.user_agent = "Tavrel/" + std::string(VERSION);
    req.max_bytes = MANIFEST_MAX_BYTES;
    req.connect_timeout_s = timeout;
    req.low_speed_time_s = timeout;
    // With the default 8.0 the request gets 8 s to connect, 8 s of low speed and a 32 s overall
    // deadline.
    req.deadline_s = 4 * timeout;
    req.cancel = update_workers_cancel_flag();
    const HttpsResult res = https_get_to_memory(req);
    if (!res.ok) return std::nullopt;
    return parse_manifest_text(res.body);
  } catch (...) {
    return std::nullopt;
  }
}

// ---------------------------------------------------------------- offers

Json _newer_version_changelogs(const OrderedJson& versions_dict, const VersionKey& local_tup) {
  struct Entry {
    VersionKey key;
    std::string text;
    Json lines;
  };
  std::vector<Entry> kept;
  if (versions_dict.is_object()) {
    for (const auto& [text, value] : versions_dict.items()) {
      VersionKey key = _parse_version_tuple(text);
      // Equal or older entries are skipped. A text without digits, such as "beta", gives an empty
      // key, which is never newer than any local key.
      if (compare_version_keys(key, local_tup) <= 0) continue;
      kept.push_back(Entry{std::move(key), text, change_lines(value)});
    }
  }
  // Stable, so "1.2" and "v1.02", which share the key ["1","2"], keep document order.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Entry& a, const Entry& b) { return compare_version_keys(a.key, b.key) < 0; });
  Json out = Json::array();
  for (auto& e : kept) out.push_back(Json::array({e.text, std::move(e.lines)}));
  return out;
}

std::optional<Json> _find_app_update(const std::optional<OrderedJson>& json_data) {
  if (!json_data || !json_data->is_object()) return std::nullopt;
  const OrderedJson& app = member(member(*json_data, "apps"), "tavrel");
  const OrderedJson* versions = versions_of(app);
  if (!versions) return std::nullopt;
  Json changelog = _newer_version_changelogs(*versions, _parse_version_tuple(std::string(VERSION)));
  if (changelog.empty()) return std::nullopt;
  // The last element is the newest. Its original text is used, e.g. local "1.2" with entries
  // "1.1", "1.3" and "1.10" keeps "1.3" and "1.10", and latest is "1.10".
  const std::string latest = changelog.back()[0].get<std::string>();
  const std::string page = text_member(app, "page_url");
  const std::string base = strip_trailing_slashes(text_member(app, "download_base_url"));
  const std::string pattern = text_member(app, "filename_format");
  std::string download_url;
  if (!base.empty() && !pattern.empty()) download_url = join_address(base, replace_all(pattern, "{version}", latest));
  return Json{{"version", latest}, {"url", page}, {"download_url", download_url}, {"changelog", std::move(changelog)}};
}

std::optional<Json> _find_fw_update(const std::optional<OrderedJson>& json_data, const std::string& device_name,
                                    const std::string& device_ver_str) {
  if (!json_data || !json_data->is_object() || device_name.empty() || device_ver_str.empty()) return std::nullopt;
  const OrderedJson& devices = member(*json_data, "devices");
  const OrderedJson& families = member(*json_data, "firmware_families");
  if (!devices.is_object() || !families.is_object()) return std::nullopt;
  const OrderedJson* device = nullptr;
  std::string device_id;
  // The first device whose name matches exactly wins, and its object key becomes device_id.
  for (const auto& [id, entry] : devices.items()) {
    const OrderedJson& name = member(entry, "name");
    if (entry.is_object() && name.is_string() && name.get<std::string>() == device_name) {
      device = &entry;
      device_id = id;
      break;
    }
  }
  if (!device) return std::nullopt;
  // Read with text_member, so a numeric family id 7 is looked up under the key "7".
  const std::string family_id = text_member(*device, "family_id");
  const auto fam_it = families.find(family_id);
  if (fam_it == families.end() || !fam_it->is_object()) return std::nullopt;
  const OrderedJson& family = *fam_it;
  const OrderedJson* versions = versions_of(family);
  if (!versions) return std::nullopt;
  Json changelog = _newer_version_changelogs(*versions, _parse_version_tuple(device_ver_str));
  if (changelog.empty()) return std::nullopt;
  const std::string latest = changelog.back()[0].get<std::string>();
  const std::string page = text_member(family, "page_url");
  const std::string base = strip_trailing_slashes(text_member(family, "download_base_url"));
  const std::string pattern = text_member(family, "filename_format");
  std::string url;
  if (!base.empty() && !pattern.empty() && !device_id.empty()) {
    std::optional<std::string> name = replace_all(pattern, "{version}", latest);
    if (name) name = replace_all(*name, "{family_id}", family_id);
    if (name) name = replace_all(*name, "{device_id}", device_id);
    // Strips leading slashes so the join has one slash. For a name made only of slashes,
    // find_first_not_of gives npos and min clamps the erase to the whole name.
    if (name) name->erase(0, std::min(name->find_first_not_of('/'), name->size()));
    url = join_address(base, name);
  }
  // Unlike the program offer, url here holds the download address and page_url holds the page.
  return Json{{"device", device_name},
              {"version", latest},
              {"url", url},
              {"page_url", page},
              {"changelog", std::move(changelog)}};
}

}  // namespace tavrel
