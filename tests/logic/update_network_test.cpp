// The firmware download and the update checks against a loopback HTTPS server with a
// certificate authority made at test time: results land in the shared state exactly as
// the dialogs read them, and no failure leaves a file behind.

#include <fstream>

#include "https_test_server.h"
#include "logic/logic_test_support.h"
#include "logic/maintenance.h"
#include "logic/update_check.h"
#include "logic/update_manifest.h"
#include "platform/https_get.h"

namespace tavrel::testing {
namespace {

// The base fixture provides logic, dir and shared. The previous manifest address is saved before
// the constructor points it at the server, and the destructor puts it back and clears the CA file,
// so later tests reach neither this server nor its certificate.
class UpdateNetwork : public LogicFixture {
 public:
  UpdateNetwork() : previous_manifest_url(manifest_url()) {
    set_https_default_ca_file(server.ca_file());
    set_manifest_url_for_tests(server.url("/tavrel_latest.json"));
    logic->_firmware_dir = (dir.path() / "firmware").string();
  }
  ~UpdateNetwork() override {
    set_https_default_ca_file("");
    set_manifest_url_for_tests(previous_manifest_url);
  }
  // Using the error_code form means a firmware folder that was never made lists as empty instead
  // of throwing, which happens after a failed download.
  std::vector<std::string> firmware_files() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "firmware", ec))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string status_text() {
    const auto s = status();
    return s ? s->text : std::string();
  }
  std::string previous_manifest_url;
  HttpsTestServer server;
};

TEST_F(UpdateNetwork, FirmwareDownloadsAsOneTable) {
  // Firmware must be exactly this size. The 12-byte body fails as an unexpected size, and the
  // unannounced 200000-byte body is stopped as larger than 125008 bytes.
  const std::string release(125008, 'r');
  const auto file = server.dir() / "release.bin";
  std::ofstream(file, std::ios::binary) << release;
  server.set_routes({
      {"/fw/GCN-1.12.0.bin", {{"file", file.string()}}},
      {"/fw/latest/", {{"file", file.string()}}},
      {"/short.bin", {{"body", "not firmware"}}},
      {"/plain", {{"status", 302}, {"location", "http://127.0.0.1:" + std::to_string(server.port()) + "/fw/GCN-1.12.0.bin"}}},
      {"/cut.bin", {{"file", file.string()}, {"cut", 60000}}},
      {"/huge.bin", {{"body", std::string(200000, 'h')}, {"unannounced", true}}},
  });
  const struct {
    std::string path;
    std::string stored;        // file name, empty when the download must fail
    std::string status_start;  // for failures
  } cases[] = {
      {"/fw/GCN-1.12.0.bin?token=abc", "GCN-1.12.0.bin", ""},
      {"/fw/latest/", "latest.bin", ""},
      {"/short.bin", "", "Firmware download failed: unexpected size 12 B"},
      {"/missing.bin", "", "Firmware download failed: HTTP Error 404: Not Found"},
      {"/plain", "", "Firmware download failed: "},
      {"/cut.bin", "", "Firmware download failed: "},
      {"/huge.bin", "", "Firmware download failed: the download is larger than 125008 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::error_code ec;
    // Each case starts without a firmware folder, so the file check sees only what this download
    // left.
    std::filesystem::remove_all(dir.path() / "firmware", ec);
    // A query string is left out of the stored name. The plain-http redirect and the cut transfer
    // only need the "Firmware download failed: " prefix.
    const std::string path = logic->_download_firmware(server.url(c.path));
    if (c.stored.empty()) {
      EXPECT_EQ(path, "");
      EXPECT_TRUE(status_text().starts_with(c.status_start)) << status_text();
      EXPECT_TRUE(firmware_files().empty());
      continue;
    }
    EXPECT_EQ(path, (dir.path() / "firmware" / c.stored).string());
    // On success the status still shows the progress text; only failures replace it.
    EXPECT_EQ(status_text(), "Downloading firmware\u2026");
    EXPECT_EQ(firmware_files(), std::vector<std::string>{c.stored});
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), release);
  }
  // Every request, including failed ones and the redirect, carries this User-Agent.
  for (const auto& r : server.requests()) EXPECT_EQ(r["user_agent"], "Tavrel/V2.0.0");
}

// The name is the last path segment, with the query ignored and backslashes counted as separators.
// ".", "..", and "c:evil" fall back to "firmware.bin", and an empty path uses the host ("h.bin").
// A name without a dot, or one starting with a dot, gets ".bin" added, while "name." and
// "image.hex" stay as they are. Percent escapes are not decoded.
TEST(FirmwareFileName, FromTheAddress) {
  const struct {
    std::string url, name;
  } cases[] = {
      {"https://h/fw/GCN-1.12.0.bin?x=/evil.bin", "GCN-1.12.0.bin"},
      {"https://h/fw/latest//", "latest.bin"},
      {"https://h/fw/image.hex", "image.hex"},
      {"https://h/fw/name.", "name."},
      {"https://h/fw/.hidden", ".hidden.bin"},
      {"https://h/fw/..", "firmware.bin"},
      {"https://h/fw/.", "firmware.bin"},
      {"https://h/", "h.bin"},
      {"https://h/dir\\..\\x.bin", "x.bin"},
      {"https://h/c:evil", "firmware.bin"},
      {"https://h/a%2Fb", "a%2Fb.bin"},
      {"", "firmware.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(firmware_file_name_from_url(c.url), c.name);
  }
}

// The program's 2.0.0 is listed but is not newer, so only 2.1.0 is offered. The firmware address
// is built from the device id "sim".
const char* MANIFEST = R"({
  "apps": {"tavrel": {"versions": {"2.1.0": {"changelog": ["Faster"]}, "2.0.0": {}},
                       "page_url": "https://example.invalid/tavrel"}},
  "devices": {"sim": {"name": "Tavrel Test Adapter", "family_id": "gc"}},
  "firmware_families": {"gc": {"versions": {"1.12.0": {"changelog": ["Fix"]}},
                               "download_base_url": "https://example.invalid/fw",
                               "filename_format": "{device_id}-{version}.bin"}}
})";

// The check on request writes only manual_update_result and the start-up check only update_info.
// Both run on worker threads, so eventually polls for the answer.
TEST_F(UpdateNetwork, ProgramChecksOnRequestAndAtStartUp) {
  server.set_routes({{"/tavrel_latest.json", {{"body", MANIFEST}}}});
  _start_manual_update_check(shared, logic->_publish_gate);
  ASSERT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.manual_update_result.has_value(); }); }));
  const Json offer = locked([](SharedState& s) { return *s.manual_update_result; });
  EXPECT_EQ(offer["version"], "2.1.0");
  EXPECT_EQ(offer["url"], "https://example.invalid/tavrel");
  EXPECT_EQ(offer["changelog"], Json::array({Json::array({"2.1.0", {"Faster"}})}));
  EXPECT_FALSE(locked([](SharedState& s) { return s.update_info.has_value(); }));

  _start_update_check(shared, *settings);
  ASSERT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.update_info.has_value(); }); }));
  EXPECT_EQ(locked([](SharedState& s) { return *s.update_info; }), offer);

  // Up to date, and a manifest that cannot be read: never the same answer.
  server.set_routes({{"/tavrel_latest.json", {{"body", R"({"apps":{"tavrel":{"versions":{"2.0.0":{}}}}})"}}}});
  // The old answer is cleared before each rerun, so eventually waits for the new one instead of
  // seeing the last.
  locked([](SharedState& s) { s.manual_update_result.reset(); return 0; });
  _start_manual_update_check(shared, logic->_publish_gate);
  ASSERT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.manual_update_result.has_value(); }); }));
  EXPECT_EQ(locked([](SharedState& s) { return *s.manual_update_result; }), (Json{{"up_to_date", true}}));
  for (const std::string body : {"{not json", "[]"}) {
    server.set_routes({{"/tavrel_latest.json", {{"body", body}}}});
    locked([](SharedState& s) { s.manual_update_result.reset(); return 0; });
    _start_manual_update_check(shared, logic->_publish_gate);
    ASSERT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.manual_update_result.has_value(); }); }));
    // An unreadable manifest adds "error": true, so the dialog can tell it apart from a real "up
    // to date".
    EXPECT_EQ(locked([](SharedState& s) { return *s.manual_update_result; }), (Json{{"up_to_date", true}, {"error", true}}));
  }

  // Switched off at start-up: no request at all.
  const auto before = server.requests().size();
  settings->set("disable_update_check", true);
  locked([](SharedState& s) { s.update_info.reset(); return 0; });
  locked([](SharedState& s) { s.manual_update_result.reset(); return 0; });
  _start_update_check(shared, *settings);
  _start_manual_update_check(shared, logic->_publish_gate);  // the check on request still runs
  ASSERT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.manual_update_result.has_value(); }); }));
  // Only the check on request reached the server; the disabled start-up check sent nothing and
  // left update_info empty.
  EXPECT_EQ(server.requests().size(), before + 1);
  EXPECT_FALSE(locked([](SharedState& s) { return s.update_info.has_value(); }));
}

// Firmware checks read the adapter's name and version from the shared state set just before.
TEST_F(UpdateNetwork, FirmwareChecks) {
  server.set_routes({{"/tavrel_latest.json", {{"body", MANIFEST}}}});
  locked([](SharedState& s) {
    s.device_name = "Tavrel Test Adapter";
    s.device_version = "1.10.0";
    return 0;
  });
  logic->_start_fw_manual_check();
  ASSERT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.fw_manual_check_result.has_value(); }); }));
  Json r = locked([](SharedState& s) { return *s.fw_manual_check_result; });
  EXPECT_EQ(r["found"], true);
  EXPECT_EQ(r["device"], "Tavrel Test Adapter");
  // The address is the family base, "/", and "sim-1.12.0.bin" from the device id and version.
  EXPECT_EQ(r["info"]["url"], "https://example.invalid/fw/sim-1.12.0.bin");
  EXPECT_EQ(r["info"]["version"], "1.12.0");

  logic->_start_fw_update_check();
  ASSERT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.fw_update_info.has_value(); }); }));
  // The check on connection stores only the offer itself, the same object the check on request
  // puts under "info".
  EXPECT_EQ(locked([](SharedState& s) { return *s.fw_update_info; }), r["info"]);

  // The manifest cannot be fetched: not found, and marked as a failed check.
  server.set_routes(Json::object());
  locked([](SharedState& s) { s.fw_manual_check_result.reset(); return 0; });
  logic->_start_fw_manual_check();
  ASSERT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.fw_manual_check_result.has_value(); }); }));
  r = locked([](SharedState& s) { return *s.fw_manual_check_result; });
  EXPECT_EQ(r["found"], false);
  EXPECT_EQ(r["error"], true);
  EXPECT_TRUE(r["info"].is_null());

  // An adapter that did not report its name or its version is not compared with the
  // manifest at all: the check on request says it could not identify the firmware,
  // never "up to date".
  server.set_routes({{"/tavrel_latest.json", {{"body", MANIFEST}}}});
  const struct {
    const char* name;
    const char* version;
  } unknown[] = {{"Tavrel Test Adapter", ""}, {"", "1.10.0"}, {"", ""}};
  for (const auto& u : unknown) {
    SCOPED_TRACE(std::string(u.name) + "/" + u.version);
    const auto asked_before = server.requests().size();
    locked([&](SharedState& s) {
      s.device_name = u.name;
      s.device_version = u.version;
      s.fw_manual_check_result.reset();
      return 0;
    });
    logic->_start_fw_manual_check();
    ASSERT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.fw_manual_check_result.has_value(); }); }));
    r = locked([](SharedState& s) { return *s.fw_manual_check_result; });
    EXPECT_EQ(r["found"], false);
    EXPECT_EQ(r["error"], true);
    EXPECT_EQ(r["unidentified"], true);
    EXPECT_TRUE(r["info"].is_null());
    // Without a name there is no device to tie the answer to.
    EXPECT_EQ(r.contains("device"), *u.name != '\0');
    // An unidentified adapter is answered without fetching the manifest at all.
    EXPECT_EQ(server.requests().size(), asked_before);
  }
  locked([](SharedState& s) {
    s.device_name = "Tavrel Test Adapter";
    return 0;
  });

  // An adapter without a version is not checked on connection.
  const auto before = server.requests().size();
  // The first call has no version, so it is not made; the second has a version but is switched
  // off. Neither may reach the server.
  locked([](SharedState& s) { s.device_version.clear(); return 0; });
  logic->_start_fw_update_check();
  settings->set("disable_fw_update_check", true);
  locked([](SharedState& s) { s.device_version = "1.0"; return 0; });
  logic->_start_fw_update_check();
  // Workers would have asked by the time a manual check comes back.
  locked([](SharedState& s) { s.fw_manual_check_result.reset(); return 0; });
  logic->_start_fw_manual_check();
  ASSERT_TRUE(eventually([&] { return locked([](SharedState& s) { return s.fw_manual_check_result.has_value(); }); }));
  EXPECT_EQ(server.requests().size(), before + 1);
}

}  // namespace
}  // namespace tavrel::testing
