// The HTTPS client against a loopback server with a certificate authority made at test
// time: what it refuses, what it caps, and that a stored body lands whole or not at all.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "https_test_server.h"
#include "platform/https_get.h"

namespace tavrel::testing {
namespace {

class HttpsGet : public ::testing::Test {
 public:
  HttpsRequest request(const std::string& path, std::uint64_t cap = 4096) {
    HttpsRequest r;
    r.url = server.url(path);
    r.user_agent = "Tavrel/test";
    r.max_bytes = cap;
    r.connect_timeout_s = 10;
    r.low_speed_time_s = 10;
    r.deadline_s = 30;
    r.ca_file = server.ca_file();
    return r;
  }
  std::vector<std::string> files_in(const std::filesystem::path& d) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(d)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  HttpsTestServer server;
};

TEST_F(HttpsGet, AnswersAndRefusalsAsOneTable) {
  const std::string body(3000, 'b');
  std::filesystem::create_directories(server.dir() / "out");
  server.set_routes({
      {"/ok", {{"body", body}}},
      {"/moved", {{"status", 302}, {"location", server.url("/ok")}}},
      {"/to-http", {{"status", 302}, {"location", "http://127.0.0.1:" + std::to_string(server.port()) + "/ok"}}},
      {"/loop", {{"status", 302}, {"location", server.url("/loop")}}},
      {"/teapot", {{"status", 418}, {"body", "no"}}},
      {"/cut", {{"body", body}, {"cut", 1000}}},
      {"/big", {{"body", std::string(5000, 'x')}}},
      {"/big-unannounced", {{"body", std::string(5000, 'x')}, {"unannounced", true}}},
      {"/small-unannounced", {{"body", "hello"}, {"unannounced", true}}},
      // Error pages over the cap: the status is the answer, not the size.
      {"/big-error", {{"status", 500}, {"body", std::string(5000, 'e')}}},
      {"/big-error-unannounced", {{"status", 404}, {"body", std::string(5000, 'e')}, {"unannounced", true}}},
      {"/moved-to-big-error", {{"status", 302}, {"location", server.url("/big-error")}}},
  });
  const struct {
    std::string path;
    bool ok;
    std::string error_start;
    std::string body;
  } cases[] = {
      {"/ok", true, "", body},
      {"/moved", true, "", body},
      {"/small-unannounced", true, "", "hello"},
      {"/to-http", false, "", ""},
      {"/loop", false, "", ""},
      {"/missing", false, "HTTP Error 404: Not Found", ""},
      {"/teapot", false, "HTTP Error 418: I'm a Teapot", ""},
      {"/cut", false, "", ""},
      {"/big", false, "the download is larger than 4096 bytes", ""},
      {"/big-unannounced", false, "the download is larger than 4096 bytes", ""},
      {"/big-error", false, "HTTP Error 500: Internal Server Error", ""},
      {"/big-error-unannounced", false, "HTTP Error 404: Not Found", ""},
      {"/moved-to-big-error", false, "HTTP Error 500: Internal Server Error", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpsResult mem = https_get_to_memory(request(c.path));
    EXPECT_EQ(mem.ok, c.ok) << mem.error;
    EXPECT_TRUE(mem.error.starts_with(c.error_start)) << mem.error;
    EXPECT_EQ(mem.body, c.body);
    if (!c.ok) {
      EXPECT_FALSE(mem.error.empty());
    }

    // Into a file: the old file stays unless the whole body arrived, and nothing else
    // is left beside it.
    const auto target = server.dir() / "out" / "target.bin";
    std::ofstream(target) << "old";
    const HttpsResult file = https_get_to_file(request(c.path), target.string());
    EXPECT_EQ(file.ok, c.ok) << file.error;
    std::ifstream in(target, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, c.ok ? c.body : std::string("old"));
    EXPECT_EQ(files_in(server.dir() / "out"), std::vector<std::string>{"target.bin"});
  }
  // Only https:// addresses are fetched at all.
  HttpsRequest plain = request("/ok");
  plain.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/ok";
  EXPECT_FALSE(https_get_to_memory(plain).ok);
  // Every request carried the User-Agent.
  for (const auto& r : server.requests()) EXPECT_EQ(r["user_agent"], "Tavrel/test");
}

TEST_F(HttpsGet, ExactSizeCancelAndUntrustedServer) {
  server.set_routes({{"/f", {{"body", std::string(100, 'f')}}}, {"/slow", {{"body", "x"}, {"stall", 30}}}});
  HttpsRequest r = request("/f");
  r.exact_bytes = 100;
  EXPECT_TRUE(https_get_to_memory(r).ok);
  r.exact_bytes = 101;
  const auto wrong = https_get_to_memory(r);
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.error, "unexpected size 100 B (expected 101 B)");

  // A cancel flag set from another thread ends a stalled transfer.
  std::atomic<bool> cancel{false};
  HttpsRequest slow = request("/slow");
  slow.cancel = &cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  const auto cancelled = https_get_to_memory(slow);
  canceller.join();
  EXPECT_FALSE(cancelled.ok);
  EXPECT_TRUE(cancelled.cancelled);

  // The progress callback sees the bytes and can cancel too.
  std::uint64_t seen = 0;
  HttpsRequest p = request("/f");
  p.progress = [&](std::uint64_t done, std::uint64_t) {
    seen = std::max(seen, done);
    return true;
  };
  EXPECT_TRUE(https_get_to_memory(p).ok);
  EXPECT_EQ(seen, 100u);

  // Without the test CA the server's certificate is not trusted.
  HttpsRequest untrusted = request("/f");
  untrusted.ca_file = "/nonexistent-ca.pem";
  EXPECT_FALSE(https_get_to_memory(untrusted).ok);
  HttpsRequest system_store = request("/f");
  system_store.ca_file.clear();
  EXPECT_FALSE(https_get_to_memory(system_store).ok);
}

}  // namespace
}  // namespace tavrel::testing
