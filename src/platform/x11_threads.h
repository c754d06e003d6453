#pragma once
// Xlib must be told before any other call that several threads will use it: the main
// thread's GTK dialogs and the render thread's SDL window share one X server connection
// set-up in one process.

namespace tavrel {

// Calls XInitThreads(); must run before GTK and SDL start. Returns false when Xlib
// refused, which leaves the program single-threaded on X and unsafe to continue.
bool x11_init_threads();

}  // namespace tavrel
