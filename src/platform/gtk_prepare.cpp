#include <glib.h>

#include "platform/gtk_dialogs.h"

namespace tavrel::gtkui {

void prepare() {
  // Nothing here draws with OpenGL; left alone, GTK loads the system's GL driver.
  g_setenv("GDK_GL", "disable", FALSE);
}

}  // namespace tavrel::gtkui
