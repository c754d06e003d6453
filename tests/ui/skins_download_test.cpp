// The example-skins download: the ZIP reader on archives built on disk (hostile, broken,
// cancelled), and end to end through the first-run wizard: a loopback HTTPS server with a
// certificate authority made by the test serves a ZIP of the program's own shipped skins
// (and broken or hostile variants); the worker fetches and unpacks it beside a temporary
// "program".

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "app/settings.h"
#include "platform/zip_unpack.h"
#include "skins/catalog.h"
#include "skins_download_support.h"
#include "ui/dialogs/first_run_need.h"
#include "render/render_test_support.h"
#include "ui/dialogs/first_run_skins_dialog.h"
#include "ui/dialogs/skins_download.h"
#include "ui/modal.h"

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

// A name of `depth` segments below the folder `top`.
std::string name_of_depth(const std::string& top, std::size_t depth) {
  std::string name = top;
  for (std::size_t i = 1; i < depth; ++i) name += "/d";
  return name;
}

// A name of `bytes` bytes below the folder `top`, in segments short enough for any file
// system.
std::string name_of_length(const std::string& top, std::size_t bytes) {
  std::string name = top;
  while (name.size() + 201 < bytes) name += "/" + std::string(200, 'n');
  return name + "/" + std::string(bytes - name.size() - 1, 'f');
}

TEST(ZipEntryTarget, NamesUpToTheLengthAndDepthBoundsOnly) {
  const struct Case {
    std::string name;
    bool written;
  } cases[] = {
      {name_of_depth("a", ZIP_MAX_DEPTH), true},
      {name_of_depth("a", ZIP_MAX_DEPTH + 1), false},
      {name_of_depth("a", ZIP_MAX_DEPTH + 1) + "/..", true},  // lands 32 deep
      {name_of_length("a", ZIP_MAX_NAME_BYTES), true},
      {name_of_length("a", ZIP_MAX_NAME_BYTES + 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.name.size()) + " bytes: " + c.name.substr(0, 80));
    EXPECT_EQ(zip_entry_target(c.name).has_value(), c.written);
  }
  EXPECT_EQ(ZIP_MAX_DEPTH, 32u);
  EXPECT_EQ(ZIP_MAX_NAME_BYTES, 1024u);
}

// The folder that holds "skins" must hold nothing else afterwards but what the test put:
// names_in(app) says what it holds.

// Neither cap counts the folders that entry paths make: a name too deep or too long is
// skipped like any other name that must not be written, before a folder of it is made.
TEST(ZipUnpack, NamesTooDeepOrTooLongAreSkippedAndMakeNoFolder) {
  TempDir tmp;
  fs::path app = tmp.path() / "app";
  fs::create_directories(app);
  const std::string deep = name_of_depth("deep", ZIP_MAX_DEPTH);
  const std::string too_deep = name_of_depth("too_deep", ZIP_MAX_DEPTH + 1);
  const std::string long_name = name_of_length("long", ZIP_MAX_NAME_BYTES);
  const std::string too_long = name_of_length("too_long", ZIP_MAX_NAME_BYTES + 1);
  ASSERT_EQ(long_name.size(), 1024u);
  ASSERT_EQ(too_long.size(), 1025u);
  std::string zip = build_zip(tmp.path() / "deep.zip", {{too_deep, "x"},
                                                        {deep, "deep"},
                                                        {too_long, "x"},
                                                        {long_name, "long"},
                                                        {"s/skin.xml", "<skin/>"}});
  ZipUnpackResult r = unpack_zip_to_folder(zip, (app / "skins").string());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.files_written, 3);
  EXPECT_EQ(r.entries_skipped, 2);
  const fs::path skins = app / "skins";
  EXPECT_EQ(read_file(skins / deep), "deep");
  EXPECT_EQ(read_file(skins / long_name), "long");
  EXPECT_EQ(names_in(skins), (std::vector<std::string>{"deep", "long", "s"}));
  EXPECT_EQ(names_in(app), std::vector<std::string>{"skins"});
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
  EXPECT_EQ(names_in(app), std::vector<std::string>{"skins"});
  EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"app", "hostile.zip"}));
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
    EXPECT_TRUE(names_in(app).empty()) << c.what;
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

TEST(ZipUnpack, CancelMidwayLeavesNoFolder) {
  TempDir tmp;
  fs::path app = tmp.path() / "app";
  fs::create_directories(app);
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 6; ++i) entries.push_back({"s/" + std::to_string(i) + ".png", std::string(100, 'a' + i)});
  std::string zip = build_zip(tmp.path() / "six.zip", entries);
  int done = 0;
  ZipUnpackResult r = unpack_zip_to_folder(
      zip, (app / "skins").string(), {}, [&] { return done >= 3; }, [&](int d, int) { done = d; });
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(done, 3);  // stopped at the next entry
  EXPECT_TRUE(names_in(app).empty());  // neither "skins" nor the temporary folder
}

TEST(ZipUnpack, ATruncatedArchiveFailsCleanly) {
  TempDir tmp;
  fs::path app = tmp.path() / "app";
  const fs::path whole = tmp.path() / "whole.zip";
  const std::string bytes = build_zip(whole, {{"s/skin.xml", "<skin/>"},
                                              {"s/a.png", std::string(5000, 'a')},
                                              {"s/b.png", std::string(3000, 'b')}});
  ASSERT_GT(bytes.size(), 100u);
  const struct Case {
    const char* what;
    std::size_t size;
  } cases[] = {
      {"cut in half", bytes.size() / 2},
      {"the last byte missing", bytes.size() - 1},
      {"the end record missing", bytes.size() - 22},
      {"only the first entry's header", 30},
      {"nothing", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(app);
    fs::create_directories(app);
    const fs::path cut = tmp.path() / "cut.zip";
    write_file(cut, bytes.substr(0, c.size));
    ASSERT_EQ(fs::file_size(cut), c.size);
    ZipUnpackResult r = unpack_zip_to_folder(read_file(cut), (app / "skins").string());
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.error.rfind("Not a readable ZIP archive", 0), 0u) << r.error;
    EXPECT_EQ(r.files_written, 0);
    EXPECT_TRUE(names_in(app).empty());
  }
}

TEST(ZipUnpack, AnEntryFailingItsCrcFailsCleanly) {
  TempDir tmp;
  fs::path app = tmp.path() / "app";
  fs::create_directories(app);
  const std::string zip = build_zip_with_bad_crc(tmp.path() / "crc.zip",
                                                 {{"s/first.png", std::string(2000, 'f')},
                                                  {"s/bad.png", "0123456789abcdefghijklmnopqrstuvwxyz"},
                                                  {"s/last.png", std::string(2000, 'l')}},
                                                 "s/bad.png");
  EXPECT_EQ(read_file(tmp.path() / "crc.zip"), zip);
  ZipUnpackResult r = unpack_zip_to_folder(zip, (app / "skins").string());
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.cancelled);
  EXPECT_NE(r.error.find("s/bad.png"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("CRC"), std::string::npos) << r.error;
  EXPECT_EQ(r.files_written, 1);  // the entry before it, into the temporary folder only
  EXPECT_TRUE(names_in(app).empty());
}

// ---- End to end over HTTPS ----

// The first-run wizard in a render thread that runs no frames: its actions start, cancel
// and retry the download worker, which publishes into the wizard's state.
class SkinsDownloadE2E : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    fs::create_directories(www);
    fs::create_directories(app);
    shipped = fs::path(TAVREL_BIN_DIR) / "skins";
    ASSERT_TRUE(fs::is_directory(shipped)) << shipped;
    build_zip(www / "skins.zip", folder_entries(shipped));
    build_zip(www / "hostile.zip", {{"ok/skin.txt", "fine"}, {"../../evil.txt", "x"}, {"ok/l", "/etc", true}});
    // Broken archives that arrive whole: only the ZIP reader can tell.
    const std::string whole = build_zip(www / "whole.zip", folder_entries(shipped));
    write_file(www / "truncated.zip", whole.substr(0, whole.size() / 2));
    build_zip_with_bad_crc(www / "crc.zip", {{"ok/skin.xml", "<skin/>"}, {"ok/bad.png", "0123456789abcdefghij"}},
                           "ok/bad.png");
    nlohmann::json routes = {{"/to-http", {{"status", 302}, {"location", "http://127.0.0.1:9/skins.zip"}}},
                             {"/truncated.zip", {{"file", (www / "truncated.zip").string()}}},
                             {"/crc.zip", {{"file", (www / "crc.zip").string()}}}};
    add_archive_routes(routes, www / "skins.zip");
    add_archive_routes(routes, www / "hostile.zip");
    server.set_routes(routes);
    saved = skins_download_config();
    skins_download_config().ca_file = server.ca_file();
    skins_download_config().target_folder = (app / "skins").string();
    start();
    while (ui_q.try_get()) {
    }
    _open_first_run_skins_modal(ctx());
    ASSERT_EQ(rt->_modal_type(), "first_run_skins");
    wizard = ctx()._modal->state;
  }
  void TearDown() override {
    wait_until([] { return skins_download_workers_running() == 0; });
    skins_download_config() = saved;
    RenderFixture::TearDown();
  }

  // One of the wizard's fields, read under its lock (the worker writes them).
  Json field(const char* key) {
    auto g = wizard->lock();
    return wizard->get(key);
  }
  bool act(const char* name) { return _handle_modal_widget_action(ctx(), *wizard, WidgetAction{name}); }

  // Runs one attempt against path and waits for its last word.
  void run(const std::string& path, const char* action = "first_run_download") {
    skins_download_config().url = server.url(path);
    EXPECT_TRUE(act(action));
    EXPECT_TRUE(wait_until([&] { return field("download_state") == "done" || field("download_state") == "error"; }));
    EXPECT_TRUE(wait_until([] { return skins_download_workers_running() == 0; }));
  }
  std::string error() { return field("download_error").get<std::string>(); }

  void expect_nothing_left() {
    EXPECT_TRUE(names_in(app).empty());
    EXPECT_TRUE(settings->get_text_list("skins_dirs").empty());
    EXPECT_TRUE(ui_q.empty());
  }

  fs::path www = tmp.path() / "www";
  fs::path app = tmp.path() / "app";
  fs::path shipped;
  tavrel::testing::HttpsTestServer server;
  SkinsDownloadConfig saved;
  std::shared_ptr<ModalState> wizard;
};

TEST_F(SkinsDownloadE2E, TheShippedSkinsArriveAreListedAndLoad) {
  run("/skins.zip");
  ASSERT_EQ(field("download_state"), "done") << error();
  EXPECT_EQ(tree(app / "skins"), tree(shipped));
  EXPECT_EQ(settings->get_text_list("skins_dirs"), std::vector<std::string>{"skins"});
  auto ev = ui_q.try_get();
  ASSERT_TRUE(ev.has_value());
  EXPECT_EQ(ev->kind, "skin_dirs_refresh");
  SkinList skins = load_skins({(app / "skins").string()}, "/");
  EXPECT_EQ(skins.size(), load_skins({shipped.string()}, "/").size());
  EXPECT_GE(skins.size(), 5u);
  // No temporary folder remains beside it.
  EXPECT_EQ(names_in(app), std::vector<std::string>{"skins"});

  // A second attempt leaves the list as it is and still asks for the refresh.
  run("/skins.zip");
  EXPECT_EQ(field("download_state"), "done");
  EXPECT_EQ(settings->get_text_list("skins_dirs"), std::vector<std::string>{"skins"});
  EXPECT_TRUE(ui_q.try_get().has_value());
}

TEST_F(SkinsDownloadE2E, FailuresShowTheirTextAndLeaveNothing) {
  struct Case {
    const char* path;
    const char* in_error;
  } cases[] = {
      {"/missing.zip", "404"},
      {"/cut/skins.zip", ""},
      {"/to-http", ""},
      // Archives that download whole and fail in the ZIP reader.
      {"/truncated.zip", "Not a readable ZIP archive"},
      {"/crc.zip", "ok/bad.png: CRC"},
  };
  for (const auto& c : cases) {
    run(c.path);
    EXPECT_EQ(field("download_state"), "error") << c.path;
    EXPECT_FALSE(error().empty()) << c.path;
    EXPECT_NE(error().find(c.in_error), std::string::npos) << c.path << ": " << error();
    expect_nothing_left();
  }
  // The 404 names its reason phrase.
  run("/missing.zip");
  EXPECT_NE(error().find("Not Found"), std::string::npos);
}

TEST_F(SkinsDownloadE2E, AnUntrustedCertificateFails) {
  skins_download_config().ca_file.clear();  // the system's authorities do not know the test CA
  run("/skins.zip");
  EXPECT_EQ(field("download_state"), "error");
  expect_nothing_left();
}

TEST_F(SkinsDownloadE2E, CancelMidDownloadStopsPromptlyAndLeavesNothing) {
  skins_download_config().url = server.url("/slow/skins.zip");
  ASSERT_TRUE(act("first_run_download"));
  // A second click while it runs starts nothing.
  EXPECT_FALSE(act("first_run_download"));
  ASSERT_TRUE(wait_until([&] { return field("download_progress").get<double>() > 0.0; }));
  EXPECT_EQ(field("download_state"), "downloading");
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(act("first_run_cancel"));
  EXPECT_TRUE(field("download_state").is_null());
  // The server holds the rest back for two minutes: the worker ends only if the cancel
  // stops the transfer.
  ASSERT_TRUE(wait_until([] { return skins_download_workers_running() == 0; }, 10.0));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_TRUE(field("download_state").is_null());  // the cancelled worker published nothing
  expect_nothing_left();
  // Download again at once: the new attempt runs undisturbed.
  run("/skins.zip");
  EXPECT_EQ(field("download_state"), "done") << error();
}

// The worker's body against a recording sink that cancels as soon as the unpacking has
// made progress: the attempt ends without a word and leaves nothing behind.
TEST_F(SkinsDownloadE2E, CancelWhileUnpackingLeavesNothing) {
  class CancellingSink : public SkinsDownloadSink {
   public:
    explicit CancellingSink(std::shared_ptr<Event> attempt) : attempt_(std::move(attempt)) {}
    bool publish(const Event& attempt, const SkinsDownloadView& v, bool only_progress) override {
      if (stopped(attempt)) return false;
      if (!only_progress) states.push_back(v.download_state.value_or("none"));
      if (only_progress && states.back() == "extracting" && v.download_progress > 0.0) {
        unpack_progress = v.download_progress;
        attempt_->set();  // as the wizard's Cancel does
      }
      return true;
    }
    bool stopped(const Event& attempt) const override { return &attempt != attempt_.get() || attempt.is_set(); }
    std::vector<std::string> states;
    double unpack_progress = 0.0;

   private:
    std::shared_ptr<Event> attempt_;
  };
  skins_download_config().url = server.url("/skins.zip");
  auto attempt = std::make_shared<Event>();
  CancellingSink sink(attempt);
  _skins_download_do(sink, *attempt, (app / "skins").string(), *settings, ui_q);
  EXPECT_EQ(sink.states, (std::vector<std::string>{"downloading", "extracting"}));
  EXPECT_GT(sink.unpack_progress, 0.0);
  EXPECT_LT(sink.unpack_progress, 1.0);  // stopped part-way
  expect_nothing_left();
}

TEST_F(SkinsDownloadE2E, AHostileArchiveWritesOnlyInsideTheFolder) {
  run("/hostile.zip");
  ASSERT_EQ(field("download_state"), "done") << error();
  EXPECT_EQ(tree(app / "skins"), (std::vector<std::string>{"ok", "ok/skin.txt"}));
  EXPECT_EQ(names_in(app), std::vector<std::string>{"skins"});
  EXPECT_FALSE(fs::exists(tmp.path() / "evil.txt"));
  EXPECT_FALSE(fs::exists(tmp.path().parent_path() / "evil.txt"));
}

TEST_F(SkinsDownloadE2E, TryAgainActsOnlyAfterAFailure) {
  EXPECT_FALSE(act("first_run_retry"));
  run("/missing.zip");
  ASSERT_EQ(field("download_state"), "error");
  run("/skins.zip", "first_run_retry");
  EXPECT_EQ(field("download_state"), "done") << error();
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
