// The example-skins download end to end: a loopback HTTPS server with a certificate
// authority made by the test serves a ZIP of the program's own shipped skins (and broken
// or hostile variants); the worker fetches and unpacks it beside a temporary "program".

#include <gtest/gtest.h>

#include <algorithm>

#include "app/settings.h"
#include "platform/zip_unpack.h"
#include "skins/catalog.h"
#include "skins_download_support.h"
#include "ui/dialogs/first_run_need.h"
#include "ui/dialogs/skins_download.h"

namespace tavrel::test {
namespace {

TEST(ZipEntryTarget, NamesThatMayBeWrittenAndNamesThatMayNot) {
  struct Case {
    const char* name;
    const char* want;  // nullptr: skipped
  } cases[] = {
      {"a/b/c.png", "a/b/c.png"},   {"a\\b\\c.png", "a/b/c.png"}, {"./a//b.png", "a/b.png"},
      {"a/../b.png", "b.png"},      {"../x.png", nullptr},        {"..\\x.png", nullptr},
      {"a/../../x.png", nullptr},   {"a\\..\\..\\x.png", nullptr}, {"/x.png", nullptr},
      {"\\x.png", nullptr},         {"D:/x.png", nullptr},        {"D:x.png", nullptr},
      {"C:\\x.png", nullptr},       {"a/C:/x.png", nullptr},      {"", nullptr},
      {"..", nullptr},              {"a/..", nullptr},
  };
  for (const auto& c : cases) {
    auto got = zip_entry_target(c.name);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(*got, c.want) << c.name;
    } else {
      EXPECT_FALSE(got.has_value()) << c.name << " -> " << got.value_or("");
    }
  }
}

// The folder that holds "skins" must hold nothing else afterwards but what the test put.
std::vector<std::string> siblings(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ZipUnpack, HostileEntriesAreSkippedWithoutWritingOutsideTheFolder) {
  TempDir tmp;
  fs::path app = tmp.path() / "app";
  fs::create_directories(app);
  std::string zip = build_zip(tmp.path() / "hostile.zip",
                              {{"good/skin.xml", "<skin/>"},
                               {"../escape.png", "x"},
                               {"..\\escape2.png", "x"},
                               {"a/../../escape3.png", "x"},
                               {"/tmp/abs-escape.png", "x"},
                               {"C:/drive.png", "x"},
                               {"D:\\drive2.png", "x"},
                               {"good/link", "/etc/passwd", true},
                               {"dir/", ""},
                               {"good/deep/b.png", "bb"}});
  std::vector<double> progress;
  ZipUnpackResult r = unpack_zip_to_folder(zip, (app / "skins").string(), {}, nullptr,
                                           [&](int done, int count) { progress.push_back(double(done) / count); });
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.files_written, 2);
  EXPECT_EQ(r.entries_skipped, 7);
  EXPECT_EQ(tree(app / "skins"), (std::vector<std::string>{"good", "good/deep", "good/deep/b.png", "good/skin.xml"}));
  EXPECT_EQ(siblings(app), std::vector<std::string>{"skins"});
  EXPECT_EQ(siblings(tmp.path()), (std::vector<std::string>{"app", "hostile.zip"}));
  EXPECT_FALSE(fs::exists("/tmp/abs-escape.png"));
  ASSERT_FALSE(progress.empty());
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST(ZipUnpack, ArchivesPastTheCapsAreRefusedAndLeaveNoFolder) {
  TempDir tmp;
  struct Case {
    const char* what;
    ZipLimits limits;
    std::vector<ZipEntry> entries;
  } cases[] = {
      {"one entry unpacks past the size cap", {1000, 10000}, {{"a.png", std::string(500, 'a')}, {"b.png", std::string(2000, 'b')}}},
      {"entries together pass the size cap", {1000, 10000}, {{"a.png", std::string(600, 'a')}, {"b.png", std::string(600, 'b')}}},
      {"too many entries", {1u << 20, 2}, {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
  };
  for (const auto& c : cases) {
    fs::path app = tmp.path() / "app";
    fs::remove_all(app);
    fs::create_directories(app);
    std::string zip = build_zip(tmp.path() / "cap.zip", c.entries);
    ZipUnpackResult r = unpack_zip_to_folder(zip, (app / "skins").string(), c.limits);
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
    EXPECT_TRUE(siblings(app).empty()) << c.what;
  }
}

TEST(ZipUnpack, IntoAnExistingFolderReplacesNamedFilesAndKeepsTheOthers) {
  TempDir tmp;
  fs::path skins = tmp.path() / "skins";
  fs::create_directories(skins / "a");
  std::ofstream(skins / "a" / "old.png") << "old";
  std::ofstream(skins / "a" / "keep.png") << "keep";
  std::string zip = build_zip(tmp.path() / "z.zip", {{"a/old.png", "new"}, {"b/c.png", "c"}});
  ASSERT_TRUE(unpack_zip_to_folder(zip, skins.string()).ok);
  EXPECT_EQ(tree(skins), (std::vector<std::string>{"a", "a/keep.png", "a/old.png", "b", "b/c.png"}));
  std::ifstream in(skins / "a" / "old.png");
  std::string s;
  in >> s;
  EXPECT_EQ(s, "new");
}

TEST(ZipUnpack, TextThatIsNoArchiveFails) {
  TempDir tmp;
  ZipUnpackResult r = unpack_zip_to_folder("<html>nope</html>", (tmp.path() / "skins").string());
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(fs::exists(tmp.path() / "skins"));
}

// ---- End to end over HTTPS ----

class SkinsDownloadE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(www);
    fs::create_directories(app);
    shipped = fs::path(TAVREL_BIN_DIR) / "skins";
    ASSERT_TRUE(fs::is_directory(shipped)) << shipped;
    build_zip(www / "skins.zip", folder_entries(shipped));
    build_zip(www / "hostile.zip", {{"ok/skin.txt", "fine"}, {"../../evil.txt", "x"}, {"ok/l", "/etc", true}});
    nlohmann::json routes = {{"/to-http", {{"status", 302}, {"location", "http://127.0.0.1:9/skins.zip"}}}};
    add_archive_routes(routes, www / "skins.zip");
    add_archive_routes(routes, www / "hostile.zip");
    server.set_routes(routes);
    saved = skins_download_config();
    skins_download_config().ca_file = server.ca_file();
    settings = std::make_unique<Settings>((app / "settings.json").string());
  }
  void TearDown() override {
    wait_until([] { return skins_download_workers_running() == 0; });
    skins_download_config() = saved;
  }

  // Runs one attempt against path and waits for its last word.
  SkinsDownloadView run(const std::string& path) {
    skins_download_config().url = server.url(path);
    EXPECT_TRUE(st->start((app / "skins").string(), *settings, queue, false));
    EXPECT_TRUE(wait_until([&] {
      auto s = st->view().download_state;
      return s == "done" || s == "error";
    }));
    EXPECT_TRUE(wait_until([] { return skins_download_workers_running() == 0; }));
    return st->view();
  }

  void expect_nothing_left() {
    EXPECT_EQ(siblings(app), std::vector<std::string>{"settings.json"});
    EXPECT_TRUE(settings->get_text_list("skins_dirs").empty());
    EXPECT_TRUE(queue.empty());
  }

  TempDir tmp;
  fs::path www = tmp.path() / "www";
  fs::path app = tmp.path() / "app";
  fs::path shipped;
  tavrel::testing::HttpsTestServer server;
  SkinsDownloadConfig saved;
  std::unique_ptr<Settings> settings;
  Queue<UiEvent> queue;
  std::shared_ptr<SkinsDownloadState> st = std::make_shared<SkinsDownloadState>();
};

TEST_F(SkinsDownloadE2E, TheShippedSkinsArriveAreListedAndLoad) {
  SkinsDownloadView v = run("/skins.zip");
  ASSERT_EQ(v.download_state, "done") << v.download_error;
  EXPECT_EQ(tree(app / "skins"), tree(shipped));
  EXPECT_EQ(settings->get_text_list("skins_dirs"), std::vector<std::string>{"skins"});
  auto ev = queue.try_get();
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->kind, "skin_dirs_refresh");
  SkinList skins = load_skins({"skins"}, app.string());
  EXPECT_EQ(skins.size(), load_skins({shipped.string()}, "/").size());
  EXPECT_GE(skins.size(), 5u);
  // No temporary folder remains beside it.
  EXPECT_EQ(siblings(app), (std::vector<std::string>{"settings.json", "skins"}));

  // A second attempt leaves the list as it is and still asks for the refresh.
  v = run("/skins.zip");
  EXPECT_EQ(v.download_state, "done");
  EXPECT_EQ(settings->get_text_list("skins_dirs"), std::vector<std::string>{"skins"});
  EXPECT_TRUE(queue.try_get().has_value());
}

TEST_F(SkinsDownloadE2E, FailuresShowTheirTextAndLeaveNothing) {
  struct Case {
    const char* path;
    const char* in_error;
  } cases[] = {
      {"/missing.zip", "404"},
      {"/cut/skins.zip", ""},
      {"/to-http", ""},
  };
  for (const auto& c : cases) {
    SkinsDownloadView v = run(c.path);
    EXPECT_EQ(v.download_state, "error") << c.path;
    EXPECT_FALSE(v.download_error.empty()) << c.path;
    EXPECT_NE(v.download_error.find(c.in_error), std::string::npos) << c.path << ": " << v.download_error;
    expect_nothing_left();
  }
  // The 404 names its reason phrase.
  EXPECT_NE(run("/missing.zip").download_error.find("Not Found"), std::string::npos);
}

TEST_F(SkinsDownloadE2E, AnUntrustedCertificateFails) {
  skins_download_config().ca_file.clear();  // the system's authorities do not know the test CA
  SkinsDownloadView v = run("/skins.zip");
  EXPECT_EQ(v.download_state, "error");
  expect_nothing_left();
}

TEST_F(SkinsDownloadE2E, CancelMidDownloadStopsPromptlyAndLeavesNothing) {
  skins_download_config().url = server.url("/slow/skins.zip");
  ASSERT_TRUE(st->start((app / "skins").string(), *settings, queue, false));
  // A second click while it runs starts nothing.
  EXPECT_FALSE(st->start((app / "skins").string(), *settings, queue, false));
  ASSERT_TRUE(wait_until([&] { return st->view().download_progress > 0.0; }));
  EXPECT_EQ(st->view().download_state, "downloading");
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(st->cancel());
  EXPECT_FALSE(st->view().download_state.has_value());
  ASSERT_TRUE(wait_until([] { return skins_download_workers_running() == 0; }, 10.0));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_FALSE(st->view().download_state.has_value());  // the cancelled worker published nothing
  expect_nothing_left();
  // Download again at once: the new attempt runs undisturbed.
  SkinsDownloadView v = run("/skins.zip");
  EXPECT_EQ(v.download_state, "done") << v.download_error;
}

TEST_F(SkinsDownloadE2E, AHostileArchiveWritesOnlyInsideTheFolder) {
  SkinsDownloadView v = run("/hostile.zip");
  ASSERT_EQ(v.download_state, "done") << v.download_error;
  EXPECT_EQ(tree(app / "skins"), (std::vector<std::string>{"ok", "ok/skin.txt"}));
  EXPECT_EQ(siblings(tmp.path()), (std::vector<std::string>{"app", "www"}));
}

TEST_F(SkinsDownloadE2E, TryAgainActsOnlyAfterAFailure) {
  EXPECT_FALSE(st->start((app / "skins").string(), *settings, queue, true));
  run("/missing.zip");
  skins_download_config().url = server.url("/skins.zip");
  EXPECT_TRUE(st->start((app / "skins").string(), *settings, queue, true));
  EXPECT_TRUE(wait_until([&] { return st->view().download_state == "done"; }));
}

}  // namespace
}  // namespace tavrel::test

namespace tavrel::test {
namespace {

TEST(FirstRunNeed, OnTemporaryFolders) {
  TempDir tmp;
  fs::path base = tmp.path();
  using V = std::vector<std::string>;
  EXPECT_TRUE(first_run_skins_needed(base.string(), {}));
  EXPECT_TRUE(first_run_skins_needed(base.string(), V{"", "   "}));
  EXPECT_FALSE(first_run_skins_needed(base.string(), V{"/no/such/folder"}));
  std::ofstream(base / "skins") << "a file, not a folder";
  EXPECT_TRUE(first_run_skins_needed(base.string(), {}));
  fs::remove(base / "skins");
  fs::create_directories(base / "skins");  // empty, but a folder
  EXPECT_FALSE(first_run_skins_needed(base.string(), {}));
}

}  // namespace
}  // namespace tavrel::test
