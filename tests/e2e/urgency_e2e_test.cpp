// The urgency hint of a real GTK window (Xvfb in CI), read back from the X
// server the way a task bar reads it: the urgency bit of WM_HINTS.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"
#include "toolkit/gtk_backend.h"
#include "toolkit/message_loop.h"
#include "toolkit/window.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class PlainWindow : public CWindowWnd {
 public:
  const char* GetWindowClassName() const override { return "UrgencyE2E"; }
};

// The top-level X window titled `title`, or 0.
Window FindByTitle(Display* display, const std::string& title) {
  Window root = 0, parent = 0, found = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name)
        found = children[i];
      XFree(name);
    }
  }
  if (children)
    XFree(children);
  return found;
}

bool HasUrgencyHint(Display* display, Window window) {
  XWMHints* hints = XGetWMHints(display, window);
  bool urgent = hints && (hints->flags & XUrgencyHint);
  if (hints)
    XFree(hints);
  return urgent;
}

// Runs the toolkit's and GTK's pending work until the window is on the
// server and its hint reads `urgent`; false when that does not happen within
// a generous bound.
bool WaitForHint(Display* display, const std::string& title, bool urgent) {
  gint64 deadline = g_get_monotonic_time() + 20 * G_TIME_SPAN_SECOND;
  while (g_get_monotonic_time() < deadline) {
    PumpPendingMessages();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    Window window = FindByTitle(display, title);
    if (window && HasUrgencyHint(display, window) == urgent)
      return true;
    g_usleep(10 * 1000);
  }
  return false;
}

}  // namespace

TEST(UrgencyE2E, HintIsSetAndClearedOnTheXWindow) {
  if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
    GTEST_SKIP() << "no display (scripts/test runs this under xvfb-run)";
  TempDir runtime;
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.path().c_str());
  ASSERT_TRUE(UseGtkBackend());
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);

  const std::string title = "urgency-e2e";
  PlainWindow window;
  ASSERT_TRUE(window.Create(0, title.c_str(), WS_POPUP, 0, 100, 100, 200, 120));
  window.ShowWindow(true);
  // Shown without the hint first, so that the hint below is the call's doing.
  ASSERT_TRUE(WaitForHint(display, title, false));

  window.SetUrgent(true);
  EXPECT_TRUE(WaitForHint(display, title, true));
  window.SetUrgent(false);
  EXPECT_TRUE(WaitForHint(display, title, false));

  window.DestroyWindow();
  XCloseDisplay(display);
}
