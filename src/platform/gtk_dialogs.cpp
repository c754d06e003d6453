/*
 * Wraps GTK 3 in blocking helpers for the main thread. init() creates one hidden root window that
 * message boxes and file choosers use as parent, and windows created here for the colour chooser
 * and the skin folder form are tracked in g_windows so destroy_root() can take them down as well.
 * Each dialog watches its own "destroy" signal through a flag, so the code skips destroying a
 * dialog that is already gone. The skin folder form does not block: it takes an input grab once
 * shown, hands the grab to any folder chooser it opens, and passes its buttons and edits to the
 * caller's callbacks.
 */
#include "platform/gtk_dialogs.h"

// Sections: root window and icon, event pumping, message boxes, file choosers, colour
// chooser, skin folder form.

#include <gtk/gtk.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "platform/program_dir.h"

namespace tavrel::gtkui {

namespace {

// Null before init() and after destroy_root(); root_window() then gives null and dialogs open
// without a parent.
GtkWidget* g_root = nullptr;
// Every window of ours that is still open, so that destroy_root() can remove them too.
std::set<GtkWidget*> g_windows;

// The program's icon for one window: "icon.ico" when it loads, else "images/icon.png";
// a missing or unusable file leaves GTK's default icon.
void _apply_tk_window_icon(GtkWidget* window) {
  if (window == nullptr) return;
  std::error_code ec;
  // Candidates are tried in order; a file that exists but fails to load frees GTK's error and
  // falls through to the next one.
  for (const char* rel : {"icon.ico", "images/icon.png"}) {
    std::string path = resource_path(rel);
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    GError* err = nullptr;
    if (gtk_window_set_icon_from_file(GTK_WINDOW(window), path.c_str(), &err)) return;
    if (err) g_error_free(err);
  }
}

GtkWindow* root_window() { return g_root ? GTK_WINDOW(g_root) : nullptr; }

struct GFreeString {
  void operator()(gchar* p) const { g_free(p); }
};

std::string take_filename(GtkFileChooser* chooser) {
  // GTK returns a newly allocated name, or null when nothing is chosen; the unique_ptr frees it
  // with g_free.
  std::unique_ptr<gchar, GFreeString> name(gtk_file_chooser_get_filename(chooser));
  return name ? std::string(name.get()) : std::string();
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileTypeFilter>& types) {
  for (const FileTypeFilter& t : types) {
    // The chooser takes over each new filter; a filter holds exactly one glob, shown under its
    // label.
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, t.label.c_str());
    gtk_file_filter_add_pattern(f, t.pattern.c_str());
    gtk_file_chooser_add_filter(chooser, f);
  }
}

// Destroys a dialog unless it is gone already (its owner may have taken it along).
void destroy_if_alive(GtkWidget* w, bool alive) {
  if (alive && w != nullptr) gtk_widget_destroy(w);
}

}  // namespace

// ---- Root window and event pumping ----

void init() {
  // A second call does nothing while the root window exists; after destroy_root() it starts over.
  if (g_root != nullptr) return;
  prepare();
  // SDL draws through X11 too; one display system for both keeps XInitThreads meaningful.
  gdk_set_allowed_backends("x11");
  // GTK starts while other threads run, and changing the locale then is not safe: the
  // program sets it before its threads start.
  static bool setlocale_disabled = false;
  // gtk_disable_setlocale has to precede gtk_init_check; the static flag limits it to one call
  // when init() runs again after destroy_root().
  if (!setlocale_disabled) gtk_disable_setlocale();
  setlocale_disabled = true;
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot start GTK (no X display?)");
  // The root stays hidden: it only parents dialogs and carries the icon.
  g_root = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (g_root == nullptr) throw std::runtime_error("cannot create the dialog root window");
  gtk_widget_hide(g_root);
  _apply_tk_window_icon(g_root);
}

void destroy_root() {
  // Iterates over a copy because each tracked window's destroy handler erases itself from
  // g_windows during the loop.
  std::set<GtkWidget*> open = g_windows;
  for (GtkWidget* w : open) gtk_widget_destroy(w);
  g_windows.clear();
  if (g_root != nullptr) {
    gtk_widget_destroy(g_root);
    g_root = nullptr;
  }
  // Runs the events these destructions queued, so the windows are gone from the screen before
  // returning.
  process_pending();
}

void process_pending() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void wait_events() { gtk_main_iteration_do(TRUE); }

void wakeup() { g_main_context_wakeup(nullptr); }

// ---- Message boxes ----

namespace {

// Runs a modal message box over the root window and gives the button pressed.
gint run_message_box(GtkMessageType type, GtkButtonsType buttons, const std::string& title,
                     const std::string& text) {
  // The text goes through "%s", so a '%' in a message is shown as written instead of being read as
  // a format.
  GtkWidget* d = gtk_message_dialog_new(root_window(), GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(d), title.c_str());
  gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
  _apply_tk_window_icon(d);
  bool alive = true;
  // The flag drops to false if the dialog is destroyed while it runs; gtk_dialog_run then returns
  // and destroy_if_alive leaves it alone.
  g_signal_connect(d, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { *static_cast<bool*>(p) = false; }),
                   &alive);
  gint r = gtk_dialog_run(GTK_DIALOG(d));
  destroy_if_alive(d, alive);
  return r;
}

}  // namespace

void show_info(const std::string& title, const std::string& message) {
  run_message_box(GTK_MESSAGE_INFO, GTK_BUTTONS_OK, title, message);
}

bool ask_yes_no(const std::string& title, const std::string& question) {
  // Any other response, including closing the box from its title bar, counts as no.
  return run_message_box(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, title, question) == GTK_RESPONSE_YES;
}

// ---- File choosers ----

namespace {

std::string run_chooser(GtkWindow* parent, GtkFileChooserAction action, const std::string& title,
                        const char* accept_label, const std::vector<FileTypeFilter>& types,
                        const std::string& initial_dir, const std::string& default_ext) {
  GtkWidget* d = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                             accept_label, GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
  _apply_tk_window_icon(d);
  // Only local files are offered, since callers receive a plain path.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!initial_dir.empty()) gtk_file_chooser_set_current_folder(chooser, initial_dir.c_str());
  add_filters(chooser, types);
  bool alive = true;
  g_signal_connect(d, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { *static_cast<bool*>(p) = false; }),
                   &alive);

  std::string result;
  // Loops so that a refused replacement or an empty pick reopens the chooser; Cancel, closing or
  // destruction ends the loop with an empty result.
  while (alive && gtk_dialog_run(GTK_DIALOG(d)) == GTK_RESPONSE_ACCEPT) {
    std::string name = take_filename(chooser);
    if (name.empty()) continue;
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE && !default_ext.empty()) {
      std::filesystem::path p(name);
      // With default_ext ".bin", "notes" becomes "notes.bin" while "notes.txt" keeps its own
      // extension.
      if (!p.has_extension()) {
        name += default_ext;
        // GTK asked about the name as typed; the name with its extension may exist too.
        std::error_code ec;
        if (std::filesystem::exists(name, ec)) {
          std::string base = std::filesystem::path(name).filename().string();
          // Answering no reopens the chooser instead of cancelling the save.
          if (!ask_yes_no(title, "A file named \u201c" + base + "\u201d already exists. Do you want to replace it?"))
            continue;
        }
      }
    }
    result = name;
    break;
  }
  destroy_if_alive(d, alive);
  return result;
}

}  // namespace

std::string open_file(const std::string& title, const std::vector<FileTypeFilter>& types) {
  return run_chooser(root_window(), GTK_FILE_CHOOSER_ACTION_OPEN, title, "_Open", types, "", "");
}

std::string save_file(const std::string& title, const std::string& default_ext,
                      const std::vector<FileTypeFilter>& types) {
  return run_chooser(root_window(), GTK_FILE_CHOOSER_ACTION_SAVE, title, "_Save", types, "", default_ext);
}

// ---- Colour chooser ----

namespace {

// State shared by choose_colour, its timer and its destroy handlers; it lives on choose_colour's
// stack, so the timer must be gone before that function returns.
struct ColourWatch {
  GtkWidget* owner = nullptr;
  bool owner_alive = true;
  bool dialog_alive = true;
  guint timer = 0;
  const std::function<bool()>* quit_requested = nullptr;
};

// Polls every 150 ms while the chooser runs. On a quit request it destroys the owner, which takes
// the chooser along through destroy-with-parent and ends gtk_dialog_run. An exception from the
// callback only stops the polling. Setting timer to 0 tells choose_colour the source has already
// removed itself.
gboolean colour_watch_tick(gpointer p) {
  auto* w = static_cast<ColourWatch*>(p);
  try {
    if ((*w->quit_requested)()) {
      w->timer = 0;
      if (w->owner_alive) gtk_widget_destroy(w->owner);
      return G_SOURCE_REMOVE;
    }
  } catch (...) {
    w->timer = 0;
    return G_SOURCE_REMOVE;
  }
  if (!w->owner_alive) {
    w->timer = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::optional<std::array<double, 3>> choose_colour(const std::string& title, const std::array<int, 3>& initial,
                                                   const std::function<bool()>& quit_requested) {
  ColourWatch watch;
  watch.quit_requested = &quit_requested;
  // A hidden owner between root and chooser lets the timer close the chooser by destroying the
  // owner, without touching the root.
  watch.owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_hide(watch.owner);
  gtk_window_set_title(GTK_WINDOW(watch.owner), title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(watch.owner), FALSE);
  gtk_window_set_transient_for(GTK_WINDOW(watch.owner), root_window());
  _apply_tk_window_icon(watch.owner);
  // Tracked so destroy_root() can remove it; its destroy handler untracks it and records that it
  // is gone.
  g_windows.insert(watch.owner);
  g_signal_connect(watch.owner, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer p) {
                     static_cast<ColourWatch*>(p)->owner_alive = false;
                     g_windows.erase(w);
                   }),
                   &watch);

  GtkWidget* d = gtk_color_chooser_dialog_new(title.c_str(), GTK_WINDOW(watch.owner));
  gtk_window_set_destroy_with_parent(GTK_WINDOW(d), TRUE);
  gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
  _apply_tk_window_icon(d);
  g_signal_connect(d, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer p) { static_cast<ColourWatch*>(p)->dialog_alive = false; }),
                   &watch);
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(d), FALSE);
  // Components 0..255 become GTK's 0..1 range with full opacity: 255, 128, 0 gives 1.0, about
  // 0.502 and 0.0.
  GdkRGBA init{initial[0] / 255.0, initial[1] / 255.0, initial[2] / 255.0, 1.0};
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(d), &init);

  watch.timer = g_timeout_add(150, colour_watch_tick, &watch);
  gint r = gtk_dialog_run(GTK_DIALOG(d));
  std::optional<std::array<double, 3>> picked;
  if (watch.dialog_alive && r == GTK_RESPONSE_OK) {
    GdkRGBA c{};
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(d), &c);
    // Scaled back to 0..255 but kept as doubles, so a component may be fractional.
    picked = std::array<double, 3>{c.red * 255.0, c.green * 255.0, c.blue * 255.0};
  }
  // timer is still set unless the tick removed its own source; removing it here keeps the tick
  // from reading watch after it goes out of scope.
  if (watch.timer != 0) g_source_remove(watch.timer);
  destroy_if_alive(d, watch.dialog_alive);
  // The owner goes after the chooser; its destroy handler also erases it from g_windows.
  destroy_if_alive(watch.owner, watch.owner_alive);
  return picked;
}

// ---- Skin folder form ----

struct SkinDirForm::Impl {
  GtkWidget* window = nullptr;
  GtkWidget* entry = nullptr;
  GtkWidget* ok = nullptr;
  GtkWidget* cancel = nullptr;
  Callbacks cb;
  // Set once by close(); after that every accessor does nothing and text() gives the empty text.
  bool closed = false;
  bool destroyed = false;  // GTK destroyed the window (root destroyed at shutdown)

  // Copies the callback before running it: it may close and free this form.
  static void run(const std::function<void()>& fn) {
    if (!fn) return;
    std::function<void()> copy = fn;
    copy();
  }
};

namespace {

GtkWidget* sized_button(const std::string& label) {
  GtkWidget* b = gtk_button_new_with_label(label.c_str());
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(b));
  // A minimum width of 10 characters gives the short labels buttons of one size.
  if (GTK_IS_LABEL(child)) gtk_label_set_width_chars(GTK_LABEL(child), 10);
  return b;
}

// Runs once at idle after the form is first shown: drops keep-above, focuses the entry and takes
// the input grab. It holds its own reference to the window, so it may run after close(), and the
// "tavrel-closed" mark makes it do nothing then.
gboolean form_after_show(gpointer p) {
  auto* window = static_cast<GtkWidget*>(p);
  if (g_object_get_data(G_OBJECT(window), "tavrel-closed") != nullptr) return G_SOURCE_REMOVE;
  gtk_window_set_keep_above(GTK_WINDOW(window), FALSE);
  if (auto* entry = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), "tavrel-entry")))
    gtk_widget_grab_focus(entry);
  gtk_grab_add(window);
  return G_SOURCE_REMOVE;
}

}  // namespace

SkinDirForm::SkinDirForm(const Texts& texts, Callbacks callbacks) : _impl(std::make_unique<Impl>()) {
  Impl& m = *_impl;
  m.cb = std::move(callbacks);
  m.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (m.window == nullptr) throw std::runtime_error("cannot create the form window");
  // The extra reference keeps the window object valid after GTK destroys it, so close() and the
  // destructor can still use the pointer; the destructor drops it.
  g_object_ref(m.window);
  g_windows.insert(m.window);
  GtkWindow* win = GTK_WINDOW(m.window);
  gtk_window_set_title(win, texts.title.c_str());
  gtk_window_set_resizable(win, FALSE);
  gtk_window_set_transient_for(win, root_window());
  gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  // Kept above only until form_after_show runs, so the new form first appears over other windows.
  gtk_window_set_keep_above(win, TRUE);
  _apply_tk_window_icon(m.window);

  GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_set_border_width(GTK_CONTAINER(outer), 12);
  gtk_container_add(GTK_CONTAINER(m.window), outer);

  GtkWidget* label = gtk_label_new(texts.label.c_str());
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(outer), label, FALSE, FALSE, 0);

  m.entry = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(m.entry), 64);
  gtk_entry_set_text(GTK_ENTRY(m.entry), texts.initial.c_str());
  gtk_widget_set_margin_top(m.entry, 6);
  gtk_widget_set_margin_bottom(m.entry, 10);
  gtk_box_pack_start(GTK_BOX(outer), m.entry, FALSE, TRUE, 0);
  // Stored on the window because form_after_show receives only the window.
  g_object_set_data(G_OBJECT(m.window), "tavrel-entry", m.entry);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(outer), row, FALSE, TRUE, 0);
  GtkWidget* browse = sized_button(texts.browse);
  gtk_box_pack_start(GTK_BOX(row), browse, FALSE, FALSE, 0);
  GtkWidget* right = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_pack_end(GTK_BOX(row), right, FALSE, FALSE, 0);
  m.ok = sized_button(texts.ok);
  GtkWidget* cancel = sized_button(texts.cancel);
  m.cancel = cancel;
  // pack_end places from the right, so packing Cancel before OK puts OK to its left.
  gtk_box_pack_end(GTK_BOX(right), cancel, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(right), m.ok, FALSE, FALSE, 0);

  // Every handler gets the Impl, whose address stays fixed while _impl owns it; close()
  // disconnects the handlers by this same pointer.
  Impl* self = &m;
  g_signal_connect(m.entry, "changed",
                   G_CALLBACK(+[](GtkEditable*, gpointer p) { Impl::run(static_cast<Impl*>(p)->cb.on_changed); }),
                   self);
  g_signal_connect(browse, "clicked",
                   G_CALLBACK(+[](GtkButton*, gpointer p) { Impl::run(static_cast<Impl*>(p)->cb.on_browse); }), self);
  g_signal_connect(m.ok, "clicked",
                   G_CALLBACK(+[](GtkButton*, gpointer p) { Impl::run(static_cast<Impl*>(p)->cb.on_ok); }), self);
  g_signal_connect(cancel, "clicked",
                   G_CALLBACK(+[](GtkButton*, gpointer p) { Impl::run(static_cast<Impl*>(p)->cb.on_cancel); }),
                   self);
  // The title bar's close runs on_cancel and returns TRUE, so GTK does not destroy the window.
  g_signal_connect(m.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) -> gboolean {
                     Impl::run(static_cast<Impl*>(p)->cb.on_cancel);
                     return TRUE;  // the handler closes the form itself
                   }),
                   self);
  // Destruction from outside, as by destroy_root(), marks the form so later calls leave its
  // widgets alone.
  g_signal_connect(m.window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer p) {
                     static_cast<Impl*>(p)->destroyed = true;
                     g_windows.erase(w);
                   }),
                   self);

  gtk_widget_show_all(m.window);
  gtk_window_present(win);
  // The idle source holds its own reference to the window, dropped by g_object_unref when the
  // source is removed.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, form_after_show, g_object_ref(m.window), g_object_unref);
}

SkinDirForm::~SkinDirForm() {
  close();
  // The window's signal handlers point at _impl; none can run once it is destroyed.
  if (_impl->window != nullptr) g_object_unref(_impl->window);
}

std::string SkinDirForm::text() const {
  if (_impl->closed || _impl->destroyed) return "";
  const gchar* t = gtk_entry_get_text(GTK_ENTRY(_impl->entry));
  return t ? std::string(t) : std::string();
}

void SkinDirForm::set_text(const std::string& text) {
  if (!_impl->closed && !_impl->destroyed) gtk_entry_set_text(GTK_ENTRY(_impl->entry), text.c_str());
}

void SkinDirForm::set_ok_enabled(bool enabled) {
  if (!_impl->closed && !_impl->destroyed) gtk_widget_set_sensitive(_impl->ok, enabled ? TRUE : FALSE);
}

std::string SkinDirForm::choose_folder(const std::string& title, const std::string& initial_dir) {
  if (_impl->closed || _impl->destroyed) return "";
  // The form holds the input grab; the chooser must receive input while it is open.
  gtk_grab_remove(_impl->window);
  // A folder chooser gets no filters; the result is empty when cancelled.
  std::string picked = run_chooser(GTK_WINDOW(_impl->window), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, "_Select",
                                   {}, initial_dir, "");
  // The grab is taken back only if the form is still open when the chooser returns.
  if (!_impl->closed && !_impl->destroyed) gtk_grab_add(_impl->window);
  return picked;
}

void SkinDirForm::close() {
  Impl& m = *_impl;
  if (m.closed) return;
  m.closed = true;
  // The mark makes a form_after_show still pending do nothing.
  g_object_set_data(G_OBJECT(m.window), "tavrel-closed", GINT_TO_POINTER(1));
  if (!m.destroyed) {
    gtk_grab_remove(m.window);
    // Disconnect ours first: the callbacks must not run for a form that is going away.
    g_signal_handlers_disconnect_matched(m.entry, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &m);
    g_signal_handlers_disconnect_matched(m.window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &m);
    g_windows.erase(m.window);
    // Set here by hand because the form's own destroy handler was disconnected just above.
    m.destroyed = true;
    gtk_widget_destroy(m.window);
  }
}

bool SkinDirForm::ok_enabled_for_tests() const {
  return !_impl->closed && !_impl->destroyed && gtk_widget_get_sensitive(_impl->ok);
}

bool SkinDirForm::is_open_for_tests() const { return !_impl->closed && !_impl->destroyed; }

void SkinDirForm::click_ok_for_tests() {
  // Goes through GTK's clicked signal, so the same handler and callback run as for a real click.
  if (is_open_for_tests()) gtk_button_clicked(GTK_BUTTON(_impl->ok));
}

void SkinDirForm::click_cancel_for_tests() {
  if (is_open_for_tests()) gtk_button_clicked(GTK_BUTTON(_impl->cancel));
}

void SkinDirForm::close_from_title_bar_for_tests() {
  // gtk_window_close sends delete-event as the title bar does, so on_cancel runs and the window
  // stays until that callback closes it.
  if (is_open_for_tests()) gtk_window_close(GTK_WINDOW(_impl->window));
}

}  // namespace tavrel::gtkui
