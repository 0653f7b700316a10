// Holds the system-tray selection of screen 0 the way a tray manager does,
// so that a tray icon can be made under a bare X server.
#ifndef QEL_TESTS_SUPPORT_FAKE_TRAY_MANAGER_H_
#define QEL_TESTS_SUPPORT_FAKE_TRAY_MANAGER_H_

// Last in the includer: Xlib defines macros (None, Bool, Status) that other
// headers use as names.
#include <X11/Xlib.h>

class FakeTrayManager {
 public:
  FakeTrayManager() : display_(XOpenDisplay(nullptr)) {
    if (!display_)
      return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    Atom selection = XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False);
    XSetSelectionOwner(display_, selection, window_, CurrentTime);
    XSync(display_, False);
  }
  ~FakeTrayManager() {
    if (!display_)
      return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  FakeTrayManager(const FakeTrayManager&) = delete;
  FakeTrayManager& operator=(const FakeTrayManager&) = delete;
  bool ok() const { return display_ != nullptr; }

 private:
  Display* display_;
  Window window_ = 0;
};

#endif  // QEL_TESTS_SUPPORT_FAKE_TRAY_MANAGER_H_
