#pragma once
// The dialog service's toolkit for the program: GTK 3 through platform/gtk_dialogs.

#include "app/dialog_service.h"

namespace tavrel {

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
};

}  // namespace tavrel
