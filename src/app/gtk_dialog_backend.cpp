/*
 * Implements DialogBackend by forwarding each call to the gtkui helpers. FileType lists are
 * converted to gtkui filters, and the skin directory form is wrapped in a GtkFormView.
 */
#include "app/gtk_dialog_backend.h"

#include "platform/gtk_dialogs.h"

namespace tavrel {

namespace {

// A field-for-field copy that keeps the order of the list.
std::vector<gtkui::FileTypeFilter> filters(const std::vector<FileType>& types) {
  std::vector<gtkui::FileTypeFilter> out;
  for (const FileType& t : types) out.push_back({t.label, t.pattern});
  return out;
}

}  // namespace

// The spec's texts are passed in their declared order, and each callback is moved into the gtkui
// form's callback set.
GtkFormView::GtkFormView(const SkinDirFormSpec& spec, SkinDirFormCallbacks cb)
    : _form(gtkui::SkinDirForm::Texts{spec.title, spec.label, spec.browse, spec.ok, spec.cancel, spec.initial},
            gtkui::SkinDirForm::Callbacks{std::move(cb.on_changed), std::move(cb.on_browse), std::move(cb.on_ok),
                                          std::move(cb.on_cancel)}) {}

void GtkDialogBackend::show_info(const std::string& title, const std::string& message) {
  gtkui::show_info(title, message);
}

bool GtkDialogBackend::ask_yes_no(const std::string& title, const std::string& question) {
  return gtkui::ask_yes_no(title, question);
}

std::string GtkDialogBackend::open_file(const std::string& title, const std::vector<FileType>& types) {
  return gtkui::open_file(title, filters(types));
}

std::string GtkDialogBackend::save_file(const std::string& title, const std::string& default_ext,
                                        const std::vector<FileType>& types) {
  return gtkui::save_file(title, default_ext, filters(types));
}

// quit_requested goes through by reference, so it must stay alive until the chooser returns.
std::optional<std::array<double, 3>> GtkDialogBackend::choose_colour(const std::string& title, const Rgb& initial,
                                                                     const std::function<bool()>& quit_requested) {
  return gtkui::choose_colour(title, initial, quit_requested);
}

std::shared_ptr<SkinDirFormView> GtkDialogBackend::open_skin_dir_form(const SkinDirFormSpec& spec,
                                                                      SkinDirFormCallbacks callbacks) {
  // The returned pointer becomes the service's Form::view, which owns the view from then on.
  return std::make_shared<GtkFormView>(spec, std::move(callbacks));
}

}  // namespace tavrel
