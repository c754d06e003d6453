// The update manifest as the network hands it over: arbitrary bytes are read as the
// manifest's body, evaluated into the program offer and, for every adapter name the
// manifest lists, into firmware offers; each offer's change list then goes through the
// changelog box's line builder and the rules that decide whether an offer is shown.
//
// The manifest comes from a server: nothing in it may throw out of the evaluation (a
// worker would end without its result), an offer always has the promised shape, and no
// text of an offer grows much beyond the manifest that it came from.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/constants.h"
#include "app/text_util.h"
#include "logic/maintenance.h"
#include "logic/update_manifest.h"
#include "ui/dialogs/dialog_text.h"
#include "ui/dialogs/text_wrap.h"
#include "ui/dialogs/update_rules.h"
#include "fuzz_check.h"

using namespace tavrel;

namespace {

// Whatever a version key holds: digit runs without leading zeros ("0" for zero).
void check_key(const VersionKey& key) {
  for (const std::string& run : key) {
    CHECK(!run.empty());
    CHECK(run.find_first_not_of("0123456789") == std::string::npos);
    CHECK(run.size() == 1 || run[0] != '0');
  }
  CHECK(compare_version_keys(key, key) == 0);
}

int sign(int v) { return (v > 0) - (v < 0); }

// A change list newer than `local`, oldest first; returns the newest version's text.
std::string check_changelog(const Json& cl, const VersionKey& local) {
  CHECK(cl.is_array() && !cl.empty());
  VersionKey previous;
  for (std::size_t i = 0; i < cl.size(); ++i) {
    const Json& pair = cl[i];
    CHECK(pair.is_array() && pair.size() == 2);
    CHECK(pair[0].is_string() && pair[1].is_array());
    for (const Json& line : pair[1]) CHECK(line.is_string());
    const VersionKey key = _parse_version_tuple(pair[0].get<std::string>());
    check_key(key);
    CHECK(compare_version_keys(key, local) > 0);
    if (i > 0) CHECK(compare_version_keys(previous, key) <= 0);
    previous = key;
  }
  return cl.back()[0].get<std::string>();
}

// The changelog box measured with a fixed advance per code point: every word of every
// item reaches the box, headings and spacers frame each version, and only a line of one
// word may be wider than the box.
void check_changelog_box(const Json& cl) {
  const TextWidthFn width = [](const std::string& s) { return static_cast<int>(utf8_length(s)) * 7; };
  for (const int text_w : {-40, 8, 300}) {
    const std::vector<ChangelogLine> lines = _build_changelog_lines(cl, width, text_w);
    std::size_t at = 0;
    for (const Json& pair : cl) {
      CHECK(at < lines.size());
      CHECK(lines[at].text == "Version " + pair[0].get<std::string>() && lines[at].color == CL_VERSION_COL);
      ++at;
      for (const Json& item : pair[1]) {
        std::string joined;
        const std::string bulleted = "\u2022 " + item.get<std::string>();
        const std::size_t item_lines = wrap_words(width, bulleted, text_w - 8).size();
        for (std::size_t k = 0; k < item_lines; ++k, ++at) {
          CHECK(at < lines.size() && lines[at].color == CL_ITEM_COL);
          const std::string& l = lines[at].text;
          CHECK(width(l) <= text_w - 8 || l.find(' ') == std::string::npos);
          joined += (joined.empty() ? "" : " ") + l;
        }
        // Nothing of the item is lost or added: the same words, blanks collapsed.
        std::string words;
        for (const std::string& w : wrap_words([](const std::string&) { return 1 << 30; }, bulleted, 0))
          words += (words.empty() ? "" : " ") + w;
        CHECK(joined == words);
      }
      CHECK(at < lines.size() && lines[at].text.empty());
      ++at;
    }
    CHECK(at == lines.size());

    // The box's arithmetic at every size a dialog may give it.
    const int n = static_cast<int>(lines.size());
    for (const int budget : {-5, 0, 19, 1000}) {
      const int vis = changelog_visible_lines(n, budget, 19);
      CHECK(vis >= 0 && vis <= n);
      CHECK(changelog_extra_height(n, 19) >= 0);
      for (const long long scroll : {-1LL, 0LL, 3LL, 1LL << 40}) {
        const int s = changelog_clamp_scroll(scroll, n, vis);
        CHECK(s >= 0 && s <= std::max(0, n - vis));
        const SDL_Rect box{16, 40, 300, vis * 19 + 8};
        if (auto bar = changelog_scrollbar(box, n, vis, s)) {
          CHECK(bar->thumb.y >= bar->track.y);
          CHECK(bar->thumb.y + bar->thumb.h <= bar->track.y + std::max(bar->track.h, 16));
        }
      }
    }
  }
}

// No text of an offer may be much longer than the body it came from: each invalid byte
// may become a three-byte replacement character, nothing more. Download addresses filled
// in from a pattern have a length cap of their own.
void check_text_bound(const std::string& text, std::size_t body_size) { CHECK(text.size() <= 3 * body_size + 16); }
void check_address(const std::string& text) { CHECK(text.size() <= MAX_ADDRESS_BYTES); }

void check_app_offer(const Json& offer, std::size_t body_size) {
  CHECK(offer.is_object() && offer.size() == 4);
  for (const char* key : {"version", "url", "download_url"}) CHECK(offer.contains(key) && offer[key].is_string());
  check_text_bound(offer["version"].get<std::string>(), body_size);
  check_text_bound(offer["url"].get<std::string>(), body_size);
  check_address(offer["download_url"].get<std::string>());
  const std::string latest = check_changelog(offer["changelog"], _parse_version_tuple(std::string(VERSION)));
  CHECK(offer["version"] == latest);
  check_changelog_box(offer["changelog"]);
  CHECK(app_update_skipped(offer, latest));
  CHECK(!app_update_skipped(offer, latest + "x"));
}

void check_fw_offer(const Json& offer, const std::string& name, const std::string& version, std::size_t body_size) {
  CHECK(offer.is_object() && offer.size() == 5);
  for (const char* key : {"device", "version", "url", "page_url"}) CHECK(offer.contains(key) && offer[key].is_string());
  check_text_bound(offer["version"].get<std::string>(), body_size);
  check_text_bound(offer["page_url"].get<std::string>(), body_size);
  check_address(offer["url"].get<std::string>());
  CHECK(offer["device"] == name);
  const std::string latest = check_changelog(offer["changelog"], _parse_version_tuple(version));
  CHECK(offer["version"] == latest);
  check_changelog_box(offer["changelog"]);
  CHECK(fw_update_skipped(offer, version, Json{{name, latest}}) == (trim_copy(version) != FORCED_FW_VERSION));
  // The file the download would write: a plain name inside the "firmware" folder.
  const std::string file = firmware_file_name_from_url(offer["url"].get<std::string>());
  CHECK(!file.empty() && file != "." && file != "..");
  CHECK(file.find_first_of("/\\:") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);

  const std::string clean = replace_invalid_utf8(body);
  CHECK(is_valid_utf8(clean));
  CHECK(clean.size() <= 3 * body.size());
  if (is_valid_utf8(body)) CHECK(clean == body);
  CHECK(replace_invalid_utf8(clean) == clean);

  // Version texts: each line of the body read as one.
  std::size_t start = 0;
  VersionKey previous;
  for (int line = 0; line < 16 && start <= body.size(); ++line) {
    std::size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    const VersionKey key = _parse_version_tuple(body.substr(start, end - start));
    check_key(key);
    CHECK(sign(compare_version_keys(key, previous)) == -sign(compare_version_keys(previous, key)));
    previous = key;
    start = end + 1;
  }

  const std::optional<OrderedJson> doc = parse_manifest_text(body);
  CHECK(!_find_app_update(std::nullopt) && !_find_fw_update(std::nullopt, "a", "1"));
  if (!doc) return 0;
  CHECK(doc->is_object());

  if (const auto app = _find_app_update(doc)) check_app_offer(*app, size);

  // Every adapter name that the manifest lists (and a few it may not), against reported
  // versions older than, equal to and without any number.
  std::vector<std::string> names{"", "Tavrel Adapter"};
  std::vector<std::string> versions{"", "V1.0.0", "1.10.0", "V1.10.0", "beta", "v99999999999999999999"};
  const auto devices = doc->find("devices");
  if (devices != doc->end() && devices->is_object()) {
    for (const auto& [id, entry] : devices->items()) {
      if (names.size() >= 8) break;
      const auto nm = entry.is_object() ? entry.find("name") : entry.end();
      if (entry.is_object() && nm != entry.end() && nm->is_string()) names.push_back(nm->get<std::string>());
    }
  }
  const auto families = doc->find("firmware_families");
  if (families != doc->end() && families->is_object()) {
    for (const auto& [id, family] : families->items()) {
      const auto vs = family.is_object() ? family.find("versions") : family.end();
      if (!family.is_object() || vs == family.end() || !vs->is_object()) continue;
      for (const auto& [text, entry] : vs->items()) {
        if (versions.size() >= 10) break;
        versions.push_back(text);
      }
    }
  }
  for (const std::string& name : names) {
    for (const std::string& version : versions) {
      const auto fw = _find_fw_update(doc, name, version);
      if (name.empty() || version.empty()) CHECK(!fw);
      if (fw) check_fw_offer(*fw, name, version, size);
    }
  }
  return 0;
}
