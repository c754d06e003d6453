/*
 * Wraps XInitThreads, turning its zero-on-failure status into a boolean.
 */
#include "platform/x11_threads.h"

#include <X11/Xlib.h>

namespace tavrel {

bool x11_init_threads() { return XInitThreads() != 0; }

}  // namespace tavrel
