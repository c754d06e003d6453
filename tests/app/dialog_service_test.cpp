// The main thread's dialog service against a scripted toolkit: what each request shows,
// what it answers, the skin directory form's rules and the colour conversions.

#include "app/dialog_service.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/constants.h"
#include "app/fake_dialog_backend.h"
#include "app/test_util.h"
#include "wait_until.h"
#include "build_config.h"

namespace tavrel {
namespace {

using test::FakeDialogBackend;
using test::TempDir;

// Each test builds a fresh harness, so the fake toolkit's recorded calls, the answer queue and the
// refusal list all start empty. The service gets the temporary folder as its base directory, the
// quit event, and a callback that records every refusal message.
struct Harness {
  FakeDialogBackend backend;
  Queue<UiEvent> events;
  Event quit;
  std::vector<std::string> refusals;
  TempDir base;
  // Declared last because its initialiser refers to backend, events, base, quit and refusals.
  // Those are built first because they are declared earlier.
  DialogService service{backend, events, base.str(), quit,
                        [this](const std::string& s) { refusals.push_back(s); }};

  // With no payload given, the op runs on its defaults, which several tests check.
  void perform(const std::string& op, std::optional<Json> payload = std::nullopt) {
    service.perform(UiMainOp{op, std::move(payload)});
  }
  // The one answer expected, as [kind, args...].
  Json answer() { return test::take_answer(events); }
};

// Hands poll_until a limit of 10.0, the same figure the event waits use, and a 10 ms step. A
// predicate that never holds returns false, so ASSERT_TRUE fails instead of hanging.
template <typename Pred>
bool wait_until(Pred pred) {
  return test::poll_until(pred, 10.0, std::chrono::milliseconds(10));
}

// The main thread sleeps in the toolkit with no time limit: each post and the quit wake
// it, so that a request is served at once and the loop ends when the window closes. The
// fake toolkit's wait ends on a wake-up alone.
TEST(DialogService, ServeSleepsUntilAPostOrTheQuitWakesIt) {
  Harness h;
  Queue<UiMainOp> main_q;
  std::thread main_thread([&] { h.service.serve(main_q); });
  // Round i waits until wait_count exceeds i, that is, until the loop's (i+1)th sleep. The post
  // then lands while the loop is asleep, and only a wake-up can get it served.
  for (int i = 0; i < 3; ++i) {
    // Each time, the loop is asleep in the toolkit before the post.
    ASSERT_TRUE(wait_until([&] { return h.backend.wait_count() > i; })) << i;
    // A distinct file per round makes each answer belong to its own post.
    h.backend.files = {"/home/u/fw" + std::to_string(i) + ".bin"};
    main_q.put(UiMainOp{"pick_fw", std::nullopt});
    auto answer = h.events.get(10.0);
    ASSERT_TRUE(answer.has_value()) << "post " << i << " was not served";
    EXPECT_EQ(answer->kind, "fw_dialog_result");
  }
  // A fourth sleep shows the loop went back into the toolkit after the last answer, before the
  // quit is set.
  ASSERT_TRUE(wait_until([&] { return h.backend.wait_count() > 3; }));
  h.quit.set();
  main_thread.join();  // returns only if the quit woke the wait
  // Three posts made exactly three toolkit calls: the wake-ups themselves performed nothing.
  EXPECT_EQ(h.backend.calls.size(), 3u);
  // Requests still queued when the quit is seen are not performed.
  main_q.put(UiMainOp{"pick_fw", std::nullopt});
  // The quit is still set, so this serve returns without performing the queued request and without
  // blocking.
  h.service.serve(main_q);
  EXPECT_EQ(h.backend.calls.size(), 3u);
}

TEST(DialogService, PickFirmwareFile) {
  Harness h;
  h.backend.files = {"/home/u/fw.bin"};
  h.perform("pick_fw");
  EXPECT_EQ(h.answer(), Json::parse(R"(["fw_dialog_result", "/home/u/fw.bin"])"));
  ASSERT_EQ(h.backend.calls.size(), 1u);
  EXPECT_EQ(h.backend.calls[0].what, "open");
  EXPECT_EQ(h.backend.calls[0].title, "Select firmware .bin file");
  ASSERT_EQ(h.backend.calls[0].types.size(), 2u);
  EXPECT_EQ(h.backend.calls[0].types[0].label, "Firmware binary");
  EXPECT_EQ(h.backend.calls[0].types[0].pattern, "*.bin");
  EXPECT_EQ(h.backend.calls[0].types[1].label, "All files");
  EXPECT_EQ(h.backend.calls[0].types[1].pattern, "*");

  // A payload the op does not use changes nothing. The cancelled pick answers the empty path.
  h.perform("pick_fw", Json::object({{"ignored", 1}}));  // cancelled
  EXPECT_EQ(h.answer(), Json::parse(R"(["fw_dialog_result", ""])"));
  // A toolkit failure also answers the empty path instead of nothing, so the requester always gets
  // its answer.
  h.backend.throw_next = true;
  h.perform("pick_fw");
  EXPECT_EQ(h.answer(), Json::parse(R"(["fw_dialog_result", ""])"));
  // Each of the three requests produced exactly one answer.
  EXPECT_TRUE(h.events.empty());
}

TEST(DialogService, PickPakForWriteAsksBeforeUsingTheFile) {
  struct Case {
    std::vector<std::string> files;
    std::vector<bool> yes_no;
    const char* expected_path;
    bool asked;
  };
  // Three cases. A file and yes gives the path. Declining the confirmation gives an empty path. No
  // file picked means the question is never asked.
  const Case cases[] = {
      {{"/p/a.mpk"}, {true}, "/p/a.mpk", true},
      {{"/p/a.mpk"}, {false}, "", true},
      {{}, {true}, "", false},
  };
  for (const Case& c : cases) {
    Harness h;
    h.backend.files.assign(c.files.begin(), c.files.end());
    h.backend.yes_no.assign(c.yes_no.begin(), c.yes_no.end());
    h.perform("pick_pak", Json::parse(R"({"mode": "write", "cmd_prefix": "MemPakWrite"})"));
    // The answer echoes the payload's cmd_prefix and mode ahead of the path.
    EXPECT_EQ(h.answer(), Json::array({"pak_dialog_result", "MemPakWrite", "write", c.expected_path}));
    EXPECT_EQ(h.backend.calls[0].title, "Select MemPak File");
    EXPECT_EQ(h.backend.calls[0].types[0].pattern, "*.mpk");
    EXPECT_EQ(h.backend.calls[0].types[1].pattern, "*");
    EXPECT_EQ(h.backend.calls.size(), c.asked ? 2u : 1u);
    if (c.asked) {
      EXPECT_EQ(h.backend.calls[1].title, "Confirm Write");
      EXPECT_EQ(h.backend.calls[1].text, "This will overwrite the MemPak contents.\n\nContinue?");
    }
  }
}

TEST(DialogService, PickPakForReadShowsTheSaveDialog) {
  // Every mode except write takes the save dialog, and "other" is echoed as given. A list payload
  // or no payload falls back to an empty prefix and "read". An empty map yields null for both.
  const std::pair<std::optional<Json>, Json> cases[] = {
      {Json::parse(R"({"mode": "read", "cmd_prefix": "MemPakRead"})"),
       Json::parse(R"(["pak_dialog_result", "MemPakRead", "read", "/p/dump.mpk"])")},
      {Json::parse(R"({"mode": "other", "cmd_prefix": "X"})"),
       Json::parse(R"(["pak_dialog_result", "X", "other", "/p/dump.mpk"])")},
      {Json::array({1, 2}), Json::parse(R"(["pak_dialog_result", "", "read", "/p/dump.mpk"])")},
      {std::nullopt, Json::parse(R"(["pak_dialog_result", "", "read", "/p/dump.mpk"])")},
      // A map without the keys passes no value back.
      {Json::object(), Json::parse(R"(["pak_dialog_result", null, null, "/p/dump.mpk"])")},
  };
  for (const auto& [payload, expected] : cases) {
    Harness h;
    h.backend.files = {"/p/dump.mpk"};
    h.perform("pick_pak", payload);
    EXPECT_EQ(h.answer(), expected);
    ASSERT_EQ(h.backend.calls.size(), 1u);
    EXPECT_EQ(h.backend.calls[0].what, "save");
    EXPECT_EQ(h.backend.calls[0].title, "Save MemPak Dump");
    // The save call's recorded text is ".mpk".
    EXPECT_EQ(h.backend.calls[0].text, ".mpk");
    ASSERT_EQ(h.backend.calls[0].types.size(), 1u);
    EXPECT_EQ(h.backend.calls[0].types[0].label, "N64 Memory Pak");
  }
  // A toolkit failure during a write pick still answers, keeping the payload's prefix and mode
  // with an empty path.
  Harness h;
  h.backend.throw_next = true;
  h.perform("pick_pak", Json::parse(R"({"mode": "write", "cmd_prefix": "P"})"));
  EXPECT_EQ(h.answer(), Json::parse(R"(["pak_dialog_result", "P", "write", ""])"));
}

TEST(DialogService, AboutBoxHasNoAnswerAndUnknownOpsAreDropped) {
  Harness h;
  h.perform("show_about");
  ASSERT_EQ(h.backend.calls.size(), 1u);
  EXPECT_EQ(h.backend.calls[0].what, "info");
  EXPECT_EQ(h.backend.calls[0].title, "About Tavrel");
  // The expected text is built from the build-config constants, so it follows them.
  EXPECT_EQ(h.backend.calls[0].text, std::string("Tavrel V2.0.0\n\nDeveloped by Ostrane\n") + TAVREL_WEB_PAGE_URL +
                                         "\n\nPlease report issues to: " + TAVREL_SUPPORT_ADDRESS);
  // An unknown op gets neither a toolkit call nor an answer.
  h.perform("no_such_op", Json::object());
  h.backend.throw_next = true;
  // A failing About box is recorded as a call, which is why the count is 2, and is swallowed
  // without an answer.
  h.perform("show_about");
  EXPECT_TRUE(h.events.empty());
  EXPECT_EQ(h.backend.calls.size(), 2u);
}

TEST(DialogService, SkinDirFormEnablesOkOnlyForNonBlankText) {
  Harness h;
  // The initial text is only blanks, so OK starts disabled. After each change, OK is enabled
  // exactly when the trimmed text is not empty.
  h.perform("edit_skin_dir", Json::parse(R"({"mode": "edit", "idx": 2, "initial": "   "})"));
  ASSERT_TRUE(h.backend.form);
  auto& form = *h.backend.form;
  EXPECT_EQ(form.spec.title, "Skin Search Directory");
  EXPECT_EQ(form.spec.label, "Directory path:");
  EXPECT_EQ(form.spec.browse + form.spec.ok + form.spec.cancel, "BrowseOKCancel");
  // The form does not block: perform returns before any answer exists.
  EXPECT_TRUE(h.events.empty());  // the form does not hold the loop
  EXPECT_FALSE(form.ok_enabled);
  form.type("skins");
  EXPECT_TRUE(form.ok_enabled);
  form.type(" \t");
  EXPECT_FALSE(form.ok_enabled);
  // Pressing OK while it is disabled sends nothing.
  form.press_ok();  // ignored while blank
  EXPECT_TRUE(h.events.empty());
  form.type("  my skins  ");
  form.press_ok();
  // The answer trims the surrounding spaces and echoes the mode and idx.
  EXPECT_EQ(h.answer(), Json::parse(R"(["skin_dir_dialog_result", "edit", 2, "my skins"])"));
  EXPECT_EQ(form.closes, 1);
  // Once answered, the form closes once and the service no longer counts it as open.
  EXPECT_FALSE(h.service.form_open());
  form.press_ok();  // a late click answers nothing more
  EXPECT_TRUE(h.events.empty());
}

TEST(DialogService, SkinDirFormCancelAndCloseAnswerEmpty) {
  // Two identical rounds, since Cancel and the title bar's close button take one path.
  for (int variant = 0; variant < 2; ++variant) {
    Harness h;
    h.perform("edit_skin_dir", Json::parse(R"({"mode": "add", "idx": -1, "initial": "x"})"));
    EXPECT_TRUE(h.backend.form->ok_enabled);
    h.backend.form->press_cancel();  // Cancel and the title bar's close button share the path
    EXPECT_EQ(h.answer(), Json::parse(R"(["skin_dir_dialog_result", "add", -1, ""])"));
  }
  Harness h;
  // No payload gives mode "add" and idx -1.
  h.perform("edit_skin_dir", std::nullopt);  // defaults
  h.backend.form->press_cancel();
  EXPECT_EQ(h.answer(), Json::parse(R"(["skin_dir_dialog_result", "add", -1, ""])"));
}

TEST(DialogService, SkinDirFormBrowseStartsInTheFolderTyped) {
  Harness h;
  // Creating base/skins lets the typed " skins ", once trimmed, resolve against the base folder.
  std::filesystem::create_directory(h.base / "skins");
  h.perform("edit_skin_dir", Json::parse(R"({"mode": "add", "idx": -1, "initial": " skins "})"));
  auto& form = *h.backend.form;
  h.backend.folders = {"/picked/dir"};
  form.press_browse();
  EXPECT_EQ(h.backend.calls.back().what, "folder");
  EXPECT_EQ(h.backend.calls.back().title, "Select skins search directory");
  EXPECT_EQ(h.backend.calls.back().text, (h.base / "skins").string());
  // The folder picked replaces the typed text.
  EXPECT_EQ(form.text(), "/picked/dir");

  // Empty text and a folder that does not exist both start browsing in the base folder. An
  // existing absolute folder starts there. The fake has no folders left, so each browse is
  // cancelled.
  const std::string others[] = {"", "no-such-folder", (h.base / "skins").string()};
  const std::string expected[] = {h.base.str(), h.base.str(), (h.base / "skins").string()};
  for (int i = 0; i < 3; ++i) {
    form.type(others[i]);
    form.press_browse();  // cancelled: the text stays
    EXPECT_EQ(h.backend.calls.back().text, expected[i]);
    EXPECT_EQ(form.text(), others[i]);
  }
}

// A form that cannot be built answers the empty path at once and leaves no form open, so later
// requests are not refused.
TEST(DialogService, SkinDirFormThatCannotBeBuiltAnswersAtOnce) {
  Harness h;
  h.backend.throw_next = true;
  h.perform("edit_skin_dir", Json::parse(R"({"mode": "edit", "idx": 0, "initial": "a"})"));
  EXPECT_EQ(h.answer(), Json::parse(R"(["skin_dir_dialog_result", "edit", 0, ""])"));
  EXPECT_FALSE(h.service.form_open());
}

TEST(DialogService, OneDialogAtATime) {
  Harness h;
  h.perform("edit_skin_dir", Json::parse(R"({"mode": "add", "idx": -1, "initial": "a"})"));
  auto first = h.backend.form;
  h.perform("pick_fw");
  h.perform("pick_pak", Json::parse(R"({"mode": "read", "cmd_prefix": "R"})"));
  h.perform("edit_skin_dir", Json::parse(R"({"mode": "edit", "idx": 3, "initial": "b"})"));
  h.perform("pick_skin_bg_color", Json::parse(R"({"combo_key": "k", "init_rgb": [1, 2, 3], "default_rgb": null})"));
  h.perform("show_about");  // wants no answer: shown over the form
  // The four requests that want an answer are refused while the form is open. Each refusal goes
  // through the callback and still answers with its empty or null result. show_about wants no
  // answer and is shown.
  EXPECT_EQ(h.refusals, std::vector<std::string>(4, "A dialog is already open."));
  EXPECT_EQ(h.answer(), Json::parse(R"(["fw_dialog_result", ""])"));
  EXPECT_EQ(h.answer(), Json::parse(R"(["pak_dialog_result", "R", "read", ""])"));
  EXPECT_EQ(h.answer(), Json::parse(R"(["skin_dir_dialog_result", "edit", 3, ""])"));
  EXPECT_EQ(h.answer(), Json::parse(R"(["skin_bg_color_result", "k", null, null])"));
  EXPECT_TRUE(h.events.empty());
  ASSERT_EQ(h.backend.calls.size(), 2u);  // the form and the About box, nothing else
  EXPECT_EQ(h.backend.calls[1].what, "info");
  // The same form object remains, so the refused edit built no second form.
  EXPECT_EQ(h.backend.form, first);
  EXPECT_TRUE(h.service.form_open());

  // OK on the first form frees the service. The next pick is served without a refusal, and its
  // empty path only means the fake has no file.
  first->press_ok();
  EXPECT_EQ(h.answer(), Json::parse(R"(["skin_dir_dialog_result", "add", -1, "a"])"));
  h.perform("pick_fw");  // free again
  EXPECT_EQ(h.answer(), Json::parse(R"(["fw_dialog_result", ""])"));
  EXPECT_EQ(h.refusals.size(), 4u);
}

TEST(DialogService, ShutdownClosesAnOpenFormWithoutAnswer) {
  Harness h;
  h.perform("edit_skin_dir", Json::parse(R"({"mode": "add", "idx": -1, "initial": "a"})"));
  // Shutdown closes the form once and, unlike Cancel, sends no answer.
  h.service.close_forms();
  EXPECT_EQ(h.backend.form->closes, 1);
  EXPECT_TRUE(h.events.empty());
}

TEST(DialogService, InitialColourConversion) {
  // Each of the three channels is clamped to 0..255. Fractions are dropped (7.9 gives 7), a padded
  // numeric string parses (" 12 " gives 12), and true counts as 1. A non-list, fewer than three
  // items, or any item that cannot be read gives black. Items past the third are ignored.
  const std::pair<const char*, Rgb> cases[] = {
      {"[300, -5, 7.9]", {255, 0, 7}},   {"[1, 2]", {0, 0, 0}},        {"[1, \"x\", 3]", {0, 0, 0}},
      {"[\" 12 \", true, 4]", {12, 1, 4}}, {"null", {0, 0, 0}},         {"[1, 2, null]", {0, 0, 0}},
      {"[10, 20, 30, 40]", {10, 20, 30}}, {"\"red\"", {0, 0, 0}},
      // Beyond any 64-bit number: the nearest end of the range.
      {"[1e30, -1e30, 18446744073709551615]", {255, 0, 255}}, {"[\"99999999999999999999\", 0, 0]", {255, 0, 0}},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DialogService::initial_colour(Json::parse(in)), out) << in;
}

TEST(DialogService, ColourRoundsHalfToEven) {
  // Halves go to the even neighbour: 127.5 and 128.5 both give 128, and 0.5 gives 0.
  EXPECT_EQ(DialogService::round_colour({127.5, 128.5, 0.5}), Json::parse("[128, 128, 0]"));
  // 254.5 gives 254 and 1.5 gives 2; 2.4999 is below the half and gives 2.
  EXPECT_EQ(DialogService::round_colour({254.5, 1.5, 2.4999}), Json::parse("[254, 2, 2]"));
  EXPECT_EQ(DialogService::round_colour({255.0, 0.0, 99.51}), Json::parse("[255, 0, 100]"));
}

TEST(DialogService, PickSkinBackgroundColour) {
  Harness h;
  h.backend.colours = {std::array<double, 3>{12.5, 13.5, 200.2}};
  h.perform("pick_skin_bg_color",
            Json::parse(R"({"combo_key": "skins/a:bg.png", "init_rgb": [300, -5, 7.9], "default_rgb": [1, 2, 3]})"));
  // The chosen colour is rounded half to even (12.5 gives 12, 13.5 gives 14, 200.2 gives 200), and
  // the default is echoed unchanged.
  EXPECT_EQ(h.answer(), Json::parse(R"(["skin_bg_color_result", "skins/a:bg.png", [12, 14, 200], [1, 2, 3]])"));
  EXPECT_EQ(h.backend.calls[0].title, "Background Color");
  // The chooser opens on the converted initial colour, not on the raw list.
  EXPECT_EQ(h.backend.calls[0].initial, (Rgb{255, 0, 7}));

  h.perform("pick_skin_bg_color", Json::parse(R"({"combo_key": "k", "init_rgb": [1, 2], "default_rgb": null})"));
  // With the fake's one colour already taken, the chooser returns none: the answer holds null and
  // echoes the null default.
  EXPECT_EQ(h.answer(), Json::parse(R"(["skin_bg_color_result", "k", null, null])"));
  EXPECT_EQ(h.backend.calls[1].initial, (Rgb{0, 0, 0}));

  // A missing default_rgb is answered as null, not left out.
  h.perform("pick_skin_bg_color", Json::parse(R"({"combo_key": "k"})"));  // no default_rgb: no value
  EXPECT_EQ(h.answer(), Json::parse(R"(["skin_bg_color_result", "k", null, null])"));

  h.backend.throw_next = true;
  h.perform("pick_skin_bg_color", Json::parse(R"({"combo_key": "k", "default_rgb": [1, 2, 3]})"));
  // On a toolkit failure the answer has only the key and a null colour, with no default entry.
  EXPECT_EQ(h.answer(), Json::parse(R"(["skin_bg_color_result", "k", null])"));

  // A payload that is not a map gives an empty key and nulls.
  h.perform("pick_skin_bg_color", Json("not a map"));
  EXPECT_EQ(h.answer(), Json::parse(R"(["skin_bg_color_result", "", null, null])"));
}

TEST(DialogService, ColourChooserEndsWhenTheProgramQuits) {
  Harness h;
  // The quit is set before the request. The chooser then ends with no colour even though one was
  // scripted, and the fake records that it saw the quit.
  h.quit.set();
  h.backend.colours = {std::array<double, 3>{1, 2, 3}};
  h.perform("pick_skin_bg_color", Json::parse(R"({"combo_key": "k", "init_rgb": [1, 2, 3], "default_rgb": null})"));
  EXPECT_TRUE(h.backend.quit_seen);
  EXPECT_EQ(h.answer(), Json::parse(R"(["skin_bg_color_result", "k", null, null])"));
}

}  // namespace
}  // namespace tavrel
