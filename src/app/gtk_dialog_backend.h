/*
 * Adapts the GTK 3 helpers of platform/gtk_dialogs to the DialogBackend and SkinDirFormView
 * interfaces, with every method a direct forward. GtkFormView holds its gtkui::SkinDirForm by
 * value, so the form object lasts exactly as long as the view that the service keeps in its Form
 * record.
 */
#pragma once
// The dialog service's toolkit: GTK 3 through platform/gtk_dialogs. The program loads it
// as a module with its first dialog (app/gtk_on_demand.h); tests link it in.

#include "app/dialog_service.h"
#include "platform/gtk_dialogs.h"

namespace tavrel {

// The skin directory form as a GTK window.
class GtkFormView : public SkinDirFormView {
 public:
  GtkFormView(const SkinDirFormSpec& spec, SkinDirFormCallbacks cb);
  std::string text() const override { return _form.text(); }
  void set_text(const std::string& text) override { _form.set_text(text); }
  void set_ok_enabled(bool enabled) override { _form.set_ok_enabled(enabled); }
  std::string choose_folder(const std::string& title, const std::string& initial_dir) override {
    return _form.choose_folder(title, initial_dir);
  }
  void close() override { _form.close(); }
  // Exposes the wrapped gtkui form itself, outside the SkinDirFormView interface.
  gtkui::SkinDirForm& form() { return _form; }

 private:
  gtkui::SkinDirForm _form;
};

class GtkDialogBackend : public DialogBackend {
 public:
  void show_info(const std::string& title, const std::string& message) override;
  bool ask_yes_no(const std::string& title, const std::string& question) override;
  std::string open_file(const std::string& title, const std::vector<FileType>& types) override;
  std::string save_file(const std::string& title, const std::string& default_ext,
                        const std::vector<FileType>& types) override;
  std::optional<std::array<double, 3>> choose_colour(const std::string& title, const Rgb& initial,
                                                     const std::function<bool()>& quit_requested) override;
  std::shared_ptr<SkinDirFormView> open_skin_dir_form(const SkinDirFormSpec& spec,
                                                      SkinDirFormCallbacks callbacks) override;
  void process_pending() override { gtkui::process_pending(); }
  void wait_events() override { gtkui::wait_events(); }
  // gtkui::wakeup must meet the interface's rule: it may be called from any thread, and a wake
  // given before a wait starts ends that wait at once.
  void wake() override { gtkui::wakeup(); }
  // Destroying the gtkui root is the shutdown step that removes every window still shown.
  void close_windows() override { gtkui::destroy_root(); }
};

}  // namespace tavrel
