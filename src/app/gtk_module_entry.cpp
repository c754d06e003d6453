// The entry point of the dialog module (see app/gtk_on_demand.h).

#include "app/gtk_dialog_backend.h"
#include "app/gtk_on_demand.h"
#include "platform/gtk_dialogs.h"

extern "C" __attribute__((visibility("default"))) tavrel::DialogBackend* tavrel_gtk_backend_new() {
  tavrel::gtkui::init();
  return new tavrel::GtkDialogBackend;
}
