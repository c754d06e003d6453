// Real GTK file choosers in a real X display, opened through the platform layer and
// through the dialog service's GTK backend, and ended as a user ends them: the Cancel
// button, the Escape key, the window's close button, or a typed name and Save. Every end
// but the last must come back as "no file"; the typed name as the chosen path.
//
// GTK stays on the thread that started it (the test's main thread): the chooser runs its
// own loop there, and a timer of that loop finds the chooser among the top-level windows
// once it is on screen and acts on it.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/dialog_service.h"
#include "app/gtk_dialog_backend.h"
#include "app/test_util.h"
#include "platform/gtk_dialogs.h"

namespace tavrel {
namespace {

namespace fs = std::filesystem;

enum class End { cancel_button, escape_key, close_button, type_name_and_save };

// What the timer saw of the chooser and what it is to do.
struct Driver {
  End end = End::cancel_button;
  std::string folder, name;  // for type_name_and_save
  bool typed = false;
  bool acted = false;
  std::string title;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::vector<std::string> filters;
};

GtkWidget* shown_file_chooser() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l != nullptr; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(w) && gtk_widget_get_mapped(w)) found = w;
  }
  g_list_free(tops);
  return found;
}

// A key press and release as the X server would deliver them to the focused window.
void press_key(GtkWidget* window, guint keyval) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  GdkKeymapKey* keys = nullptr;
  gint n_keys = 0;
  guint16 keycode = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n_keys) && n_keys > 0)
    keycode = static_cast<guint16>(keys[0].keycode);
  g_free(keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* ev = gdk_event_new(type);
    ev->key.window = GDK_WINDOW(g_object_ref(gdk_window));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    ev->key.hardware_keycode = keycode;
    gdk_event_set_device(ev, keyboard);
    gtk_main_do_event(ev);
    gdk_event_free(ev);
  }
}

gboolean drive_chooser(gpointer p) {
  auto* d = static_cast<Driver*>(p);
  GtkWidget* w = shown_file_chooser();
  if (w == nullptr) return G_SOURCE_CONTINUE;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(w);
  if (d->title.empty()) {
    d->title = gtk_window_get_title(GTK_WINDOW(w));
    d->action = gtk_file_chooser_get_action(chooser);
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* l = filters; l != nullptr; l = l->next)
      d->filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(l->data)));
    g_slist_free(filters);
  }
  switch (d->end) {
    case End::cancel_button:
      gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL)));
      break;
    case End::escape_key:
      press_key(w, GDK_KEY_Escape);
      break;
    case End::close_button:
      gtk_window_close(GTK_WINDOW(w));  // the delete request a window manager sends
      break;
    case End::type_name_and_save: {
      // As a user would: go to the folder, type the name, and press Save once the
      // chooser shows that folder (it changes folders in the background).
      if (!d->typed) {
        gtk_file_chooser_set_current_folder(chooser, d->folder.c_str());
        gtk_file_chooser_set_current_name(chooser, d->name.c_str());
        d->typed = true;
        return G_SOURCE_CONTINUE;
      }
      gchar* shown = gtk_file_chooser_get_filename(chooser);
      const bool ready = shown != nullptr && fs::path(shown).parent_path() == fs::path(d->folder);
      g_free(shown);
      if (!ready) return G_SOURCE_CONTINUE;
      gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT)));
      break;
    }
  }
  d->acted = true;
  return G_SOURCE_REMOVE;
}

class GtkFileChooser : public testing::Test {
 protected:
  void SetUp() override {
    const char* d = std::getenv("DISPLAY");
    if (d == nullptr || *d == '\0') GTEST_SKIP() << "needs an X display (run under scripts/with-display)";
    gtkui::init();
  }

  // Runs open (which shows one chooser and returns its result) while the timer drives the
  // chooser; a chooser that never closes aborts the test instead of hanging it.
  std::string run_driven(Driver& driver, const std::function<std::string()>& open) {
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!done) std::abort();
    });
    const guint timer = g_timeout_add(50, drive_chooser, &driver);
    std::string result = open();
    done = true;
    watchdog.join();
    if (!driver.acted) g_source_remove(timer);
    for (int i = 0; i < 5; ++i) gtkui::process_pending();
    return result;
  }

  test::TempDir dir;
};

struct EndCase {
  const char* name;
  End end;
};

class GtkFileChooserEnds : public GtkFileChooser, public testing::WithParamInterface<EndCase> {};

TEST_P(GtkFileChooserEnds, OpenAndSaveReportNoFile) {
  const std::vector<gtkui::FileTypeFilter> types{{"Firmware binary", "*.bin"}, {"All files", "*"}};
  struct Chooser {
    const char* title;
    GtkFileChooserAction action;
    std::function<std::string()> open;
  };
  const Chooser choosers[] = {
      {"Pick a file", GTK_FILE_CHOOSER_ACTION_OPEN, [&] { return gtkui::open_file("Pick a file", types); }},
      {"Save a file", GTK_FILE_CHOOSER_ACTION_SAVE, [&] { return gtkui::save_file("Save a file", ".bin", types); }},
  };
  for (const Chooser& c : choosers) {
    SCOPED_TRACE(c.title);
    Driver driver;
    driver.end = GetParam().end;
    EXPECT_EQ(run_driven(driver, c.open), "");
    ASSERT_TRUE(driver.acted) << "the chooser was never shown";
    EXPECT_EQ(driver.title, c.title);
    EXPECT_EQ(driver.action, c.action);
    EXPECT_EQ(driver.filters, (std::vector<std::string>{"Firmware binary", "All files"}));
    EXPECT_EQ(shown_file_chooser(), nullptr) << "the chooser stayed on screen";
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, GtkFileChooserEnds,
                         testing::Values(EndCase{"cancel_button", End::cancel_button},
                                         EndCase{"escape_key", End::escape_key},
                                         EndCase{"close_button", End::close_button}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GtkFileChooser, TypedNameGetsTheDefaultExtension) {
  // The counterpart of the cancel cases: the same driver gets a path back when a file is
  // chosen, so an empty result above really is the cancel.
  Driver driver;
  driver.end = End::type_name_and_save;
  driver.folder = dir.path().string();
  driver.name = "backup";
  const std::string got =
      run_driven(driver, [] { return gtkui::save_file("Save MemPak Dump", ".mpk", {{"N64 Memory Pak", "*.mpk"}}); });
  EXPECT_TRUE(driver.acted);
  EXPECT_EQ(got, (dir.path() / "backup.mpk").string());
}

// The dialog service with the program's GTK backend: a cancelled chooser is answered with
// an empty path, and a cancelled pak file never leads to the overwrite question.
TEST_F(GtkFileChooser, ServiceAnswersCancelledChoosersWithAnEmptyPath) {
  struct ServiceCase {
    const char* name;
    UiMainOp request;
    const char* title;
    GtkFileChooserAction action;
    Json answer;
  };
  const ServiceCase cases[] = {
      {"pick_fw", UiMainOp{"pick_fw", std::nullopt}, "Select firmware .bin file", GTK_FILE_CHOOSER_ACTION_OPEN,
       Json::parse(R"(["fw_dialog_result", ""])")},
      {"pick_pak read", UiMainOp{"pick_pak", Json::parse(R"({"cmd_prefix": "MPR", "mode": "read"})")},
       "Save MemPak Dump", GTK_FILE_CHOOSER_ACTION_SAVE, Json::parse(R"(["pak_dialog_result", "MPR", "read", ""])")},
      {"pick_pak write", UiMainOp{"pick_pak", Json::parse(R"({"cmd_prefix": "MPW", "mode": "write"})")},
       "Select MemPak File", GTK_FILE_CHOOSER_ACTION_OPEN, Json::parse(R"(["pak_dialog_result", "MPW", "write", ""])")},
  };
  GtkDialogBackend backend;
  Queue<UiEvent> events;
  Event quit;
  DialogService service{backend, events, dir.path().string(), quit};
  for (const ServiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Driver driver;
    driver.end = End::cancel_button;
    run_driven(driver, [&] {
      service.perform(c.request);
      return std::string();
    });
    ASSERT_TRUE(driver.acted) << "the chooser was never shown";
    EXPECT_EQ(driver.title, c.title);
    EXPECT_EQ(driver.action, c.action);
    auto ev = events.try_get();
    ASSERT_TRUE(ev);
    Json got = Json::array({ev->kind});
    for (const auto& a : ev->args) got.push_back(a);
    EXPECT_EQ(got, c.answer);
    EXPECT_TRUE(events.empty());
  }
}

}  // namespace
}  // namespace tavrel
