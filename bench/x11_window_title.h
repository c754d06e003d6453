#pragma once
// The benchmarks that start the real program find its window by its title.

#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include <string>

// The UTF-8 title (_NET_WM_NAME), else WM_NAME.
inline std::string x11_window_title(Display* dpy, Window w) {
  std::string out;
  const Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, net_name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
      data) {
    out.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
  }
  if (out.empty()) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
      out = name;
      XFree(name);
    }
  }
  return out;
}
