// The dialog service with the real GTK toolkit, in a real X display (Xvfb in CI): the
// skin directory form's widgets, its answers, and the colour chooser that closes itself
// when the program quits.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/dialog_service.h"
#include "app/gtk_dialog_backend.h"
#include "app/gtk_on_demand.h"
#include "app/test_util.h"
#include "platform/gtk_dialogs.h"

#include <gtk/gtk.h>

namespace tavrel {
namespace {

// Remembers the form it built so that the test can act on its widgets.
class RecordingGtkBackend : public GtkDialogBackend {
 public:
  std::shared_ptr<SkinDirFormView> open_skin_dir_form(const SkinDirFormSpec& spec,
                                                      SkinDirFormCallbacks cb) override {
    auto view = GtkDialogBackend::open_skin_dir_form(spec, std::move(cb));
    last = std::static_pointer_cast<GtkFormView>(view);
    return view;
  }
  std::shared_ptr<GtkFormView> last;
};

class GtkDialogs : public testing::Test {
 protected:
  void SetUp() override {
    const char* d = std::getenv("DISPLAY");
    if (d == nullptr || *d == '\0') GTEST_SKIP() << "needs an X display (run under scripts/with-display)";
    gtkui::init();
  }
  void pump() {
    for (int i = 0; i < 5; ++i) gtkui::process_pending();
  }
  Json answer() { return test::take_answer(events); }

  RecordingGtkBackend backend;
  Queue<UiEvent> events;
  Event quit;
  DialogService service{backend, events, "/tmp", quit};
};

TEST_F(GtkDialogs, FormTracksOkAndAnswersTheTrimmedText) {
  service.perform(UiMainOp{"edit_skin_dir", Json::parse(R"({"mode": "edit", "idx": 1, "initial": "  "})")});
  pump();
  ASSERT_TRUE(backend.last);
  gtkui::SkinDirForm& form = backend.last->form();
  EXPECT_TRUE(form.is_open_for_tests());
  EXPECT_FALSE(form.ok_enabled_for_tests());
  backend.last->set_text("  skins/extra  ");  // the entry's change signal re-checks OK
  EXPECT_TRUE(form.ok_enabled_for_tests());
  backend.last->set_text(" ");
  EXPECT_FALSE(form.ok_enabled_for_tests());
  backend.last->set_text("  skins/extra  ");
  pump();
  EXPECT_TRUE(events.empty());

  auto keep = backend.last;  // the service drops its form once it has answered
  form.click_ok_for_tests();
  pump();
  EXPECT_EQ(answer(), Json::parse(R"(["skin_dir_dialog_result", "edit", 1, "skins/extra"])"));
  EXPECT_FALSE(keep->form().is_open_for_tests());
  EXPECT_FALSE(service.form_open());
}

TEST_F(GtkDialogs, FormClosedFromTheTitleBarOrCancelAnswersEmpty) {
  for (int variant = 0; variant < 2; ++variant) {
    service.perform(UiMainOp{"edit_skin_dir", Json::parse(R"({"mode": "add", "idx": -1, "initial": "x"})")});
    pump();
    auto keep = backend.last;
    if (variant == 0)
      keep->form().close_from_title_bar_for_tests();
    else
      keep->form().click_cancel_for_tests();
    pump();
    EXPECT_EQ(answer(), Json::parse(R"(["skin_dir_dialog_result", "add", -1, ""])")) << variant;
    EXPECT_FALSE(keep->form().is_open_for_tests());
  }
}

TEST_F(GtkDialogs, DestroyingTheRootRemovesAnOpenFormWithoutAnswer) {
  service.perform(UiMainOp{"edit_skin_dir", Json::parse(R"({"mode": "add", "idx": -1, "initial": "x"})")});
  pump();
  auto keep = backend.last;
  gtkui::destroy_root();
  EXPECT_FALSE(keep->form().is_open_for_tests());
  service.close_forms();  // after the root went, closing again is harmless
  EXPECT_TRUE(events.empty());
}

TEST_F(GtkDialogs, AboutBoxOverAnOpenFormLeavesTheFormUsable) {
  service.perform(UiMainOp{"edit_skin_dir", Json::parse(R"({"mode": "add", "idx": -1, "initial": "x"})")});
  pump();
  auto keep = backend.last;
  // Presses OK in the About box once it shows, as a user would.
  g_timeout_add(
      100, +[](gpointer) -> gboolean {
        GList* tops = gtk_window_list_toplevels();
        bool pressed = false;
        for (GList* l = tops; l != nullptr; l = l->next)
          if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_OK);
            pressed = true;
          }
        g_list_free(tops);
        return pressed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      nullptr);
  service.perform(UiMainOp{"show_about", std::nullopt});
  pump();
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(keep->form().is_open_for_tests());
  keep->form().click_ok_for_tests();
  pump();
  EXPECT_EQ(answer(), Json::parse(R"(["skin_dir_dialog_result", "add", -1, "x"])"));
}

TEST_F(GtkDialogs, ColourChooserClosesItselfWhenTheProgramQuits) {
  // A watchdog instead of a hang should the chooser never close.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) std::abort();
  });
  std::thread quitter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    quit.set();
  });
  service.perform(UiMainOp{"pick_skin_bg_color",
                           Json::parse(R"({"combo_key": "k", "init_rgb": [10, 20, 30], "default_rgb": [1, 2, 3]})")});
  done = true;
  quitter.join();
  watchdog.join();
  Json a = answer();
  ASSERT_TRUE(a.is_array());
  EXPECT_EQ(a[0], "skin_bg_color_result");
  EXPECT_EQ(a[1], "k");
  EXPECT_TRUE(a[2].is_null());
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace tavrel

namespace tavrel {
namespace {

template <typename Pred>
bool within_seconds(double s, Pred pred) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(s);
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred();
}

// The program's dialog loop loads GTK with its first dialog, from the module beside the
// executable; before and after that, a post and the quit end its wait.
TEST(GtkDialogsStart, TheFirstDialogStartsGtkAndPostsWakeTheLoopBeforeAndAfter) {
  const char* d = std::getenv("DISPLAY");
  if (d == nullptr || *d == '\0') GTEST_SKIP() << "needs an X display (run under scripts/with-display)";
  GtkOnDemandBackend backend;
  Queue<UiEvent> events;
  Event quit;
  Queue<UiMainOp> ops;
  DialogService service{backend, events, "/tmp", quit};
  std::atomic<bool> taken_without_gtk{false}, form_started_gtk{false}, taken_with_gtk{false};
  std::thread poster([&] {
    // Time for the loop to go to sleep first; the post must end that sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ops.put(UiMainOp{"no_such_request", std::nullopt});  // dropped without a dialog
    taken_without_gtk = within_seconds(10, [&] { return ops.empty(); }) && !backend.started();
    ops.put(UiMainOp{"edit_skin_dir", Json::parse(R"({"mode": "add", "idx": -1, "initial": ""})")});
    form_started_gtk = within_seconds(10, [&] { return ops.empty() && backend.started(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ops.put(UiMainOp{"no_such_request", std::nullopt});
    taken_with_gtk = within_seconds(10, [&] { return ops.empty(); });
    quit.set();
  });
  service.serve(ops);
  poster.join();
  EXPECT_TRUE(taken_without_gtk);
  EXPECT_TRUE(form_started_gtk);
  EXPECT_TRUE(taken_with_gtk);
  EXPECT_TRUE(service.form_open());
  service.close_forms();
  backend.close_windows();
}

}  // namespace
}  // namespace tavrel
