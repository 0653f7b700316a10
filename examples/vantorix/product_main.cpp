// The demo product: records its start, then shows a window naming itself
// and its version until it is closed or killed.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/file_util.h"
#include "platform/sysroot.h"
#include "start_record.h"
#include "this_product.h"

int main(int argc, char** argv) {
  // First of all, so that a start shows even when no window can open.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (int error = RecordStart(kThisProduct.starts_log, args)) {
    fprintf(stderr, "%s: cannot record the start in %s: %s\n", kThisProduct.name,
            UnderSysroot(kThisProduct.starts_log).c_str(), ErrnoText(error).c_str());
  }
  std::string title = std::string(kThisProduct.name) + " " + QEL_PRODUCT_VERSION;
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "%s: no display to open a window on (DISPLAY or WAYLAND_DISPLAY)\n",
            title.c_str());
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), 420, 200);
  GtkWidget* label = gtk_label_new(title.c_str());
  gtk_container_add(GTK_CONTAINER(window), label);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
