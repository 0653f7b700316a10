// The GTK backend's web view: WebKit in a native child of the window.
#ifndef QEL_TOOLKIT_GTK_WEB_VIEW_H_
#define QEL_TOOLKIT_GTK_WEB_VIEW_H_

#include <gtk/gtk.h>

#include <memory>

#include "toolkit/native_child.h"

// A WebKit view that keeps nothing on disk (no cache, cookies or storage).
GtkWidget* NewWebKitWidget();

// The web view over `child`, a native child whose widget came from
// NewWebKitWidget; the child keeps placing and showing it.
std::unique_ptr<NativeChild> WrapGtkWebView(std::unique_ptr<NativeChild> child);

#endif  // QEL_TOOLKIT_GTK_WEB_VIEW_H_
