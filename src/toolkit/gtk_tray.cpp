// The notification-area icon: an app indicator where the desktop runs a
// StatusNotifier host, else a system-tray icon where an X11 tray manager
// owns its selection. Neither exists on a bare X server, and then the icon
// is refused instead of being left invisible.
#include "toolkit/gtk_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>

#include "foundation/file_util.h"
#include "foundation/log.h"
#include "platform/file_io.h"
#include "platform/session_dir.h"
#include "toolkit/message_loop.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

// Key under which each menu item carries the command id that OnMenuItem posts back.
constexpr char kCommandKey[] = "qel-command";

// Reports true only when the session bus can be reached and the watcher name has an owner. A
// missing bus, a failed call or the one-second timeout all count as no host.
bool HasStatusNotifierHost() {
  // Without an address GIO would launch a session bus of its own.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
    return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
  g_object_unref(bus);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  return owned;
}

bool HasXEmbedTray() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display))
    return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  GdkScreen* screen = gdk_display_get_default_screen(display);
  char name[40];
  // The selection is per X screen, for example "_NET_SYSTEM_TRAY_S0" on screen 0.
  snprintf(name, sizeof(name), "_NET_SYSTEM_TRAY_S%d", gdk_x11_screen_get_screen_number(screen));
  // A tray exists only while some client owns that selection.
  return XGetSelectionOwner(x, XInternAtom(x, name, False)) != None;
}

// Decodes the PNG bytes synchronously, so the stream can borrow the string's data without copying
// it. The result is null if the bytes do not decode.
GdkPixbuf* PixbufOf(const std::string& png) {
  GInputStream* stream = g_memory_input_stream_new_from_data(png.data(), png.size(), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  return pixbuf;
}

// Shows a tray icon through one of two back ends, chosen once in Add(). Clicks and menu choices
// are posted to the owner as messages, never handled here.
class GtkTrayIcon : public NativeTrayIcon {
 public:
  explicit GtkTrayIcon(const TrayIconSetup& setup) : setup_(setup) {
    menu_ = gtk_menu_new();
    // Sinks the floating reference so the menu belongs to this object even while no indicator
    // holds it; the destructor destroys it and then drops this reference.
    g_object_ref_sink(menu_);
    for (const TrayMenuItem& entry : setup.menu) {
      GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
      // The command id rides on the item itself, so one shared handler serves every item.
      g_object_set_data(G_OBJECT(item), kCommandKey, GUINT_TO_POINTER(entry.command));
      g_signal_connect(item, "activate", G_CALLBACK(OnMenuItem), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    }
    gtk_widget_show_all(menu_);
  }

  ~GtkTrayIcon() override {
    if (indicator_) {
      // Set passive first so the host removes the icon even if something else still holds the
      // indicator.
      app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(indicator_);
    }
    if (status_icon_) {
      g_signal_handlers_disconnect_by_data(status_icon_, this);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_status_icon_set_visible(status_icon_, FALSE);
      G_GNUC_END_IGNORE_DEPRECATIONS
      g_object_unref(status_icon_);
    }
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    // Removes the PNG file that AddIndicator wrote for the indicator.
    if (!icon_path_.empty())
      DeleteFile(icon_path_);
  }

  // Prefers the indicator when both hosts exist; returns false, and shows nothing, when neither
  // exists. A balloon text is only logged.
  bool Add() {
    if (HasStatusNotifierHost())
      AddIndicator();
    else if (HasXEmbedTray())
      AddStatusIcon();
    else
      return false;
    if (!setup_.balloon_text.empty())
      LOG_INFO("[INFO] tray balloon not shown, no notification service: %s",
               setup_.balloon_text.c_str());
    return true;
  }

  void SetTip(const std::string& tip) override {
    // Stored so the setup always holds the current tip, whichever back end is active.
    setup_.tip = tip;
    if (indicator_)
      app_indicator_set_title(indicator_, tip.c_str());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (status_icon_)
      gtk_status_icon_set_tooltip_text(status_icon_, tip.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

  void PopupMenu() override {
    // An indicator's host shows the menu by itself.
    if (!status_icon_)
      return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_menu_popup(GTK_MENU(menu_), nullptr, nullptr, gtk_status_icon_position_menu, status_icon_,
                   popup_button_, popup_time_);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

 private:
  // The indicator takes an icon by name or file, not by bytes.
  void AddIndicator() {
    // The file name is derived from the owner handle, for example owner 0x1a gives "tray-1a.png",
    // so each owner has its own file.
    std::string folder = SessionDir();
    if (!folder.empty()) {
      char name[48];
      snprintf(name, sizeof(name), "tray-%llx.png", static_cast<unsigned long long>(setup_.owner));
      // If there is no session folder or the write fails, icon_path_ stays empty and a stock icon
      // name is used instead.
      if (ReplaceFile(folder + name, setup_.icon_png, 0600) == 0)
        icon_path_ = folder + name;
    }
    const char* icon = icon_path_.empty() ? "application-x-executable" : icon_path_.c_str();
    char id[48];
    snprintf(id, sizeof(id), "qel-%llx", static_cast<unsigned long long>(setup_.owner));
    indicator_ = app_indicator_new(id, icon, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    // The menu is shared, not copied, so later changes to its items show in the indicator.
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    // A middle click runs the first item, the way a left click does elsewhere.
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu_));
    if (items)
      app_indicator_set_secondary_activate_target(indicator_, GTK_WIDGET(items->data));
    g_list_free(items);
    app_indicator_set_title(indicator_, setup_.tip.c_str());
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }

  void AddStatusIcon() {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkPixbuf* pixbuf = PixbufOf(setup_.icon_png);
    // Falls back to a stock icon when the PNG does not decode; the status icon keeps its own
    // reference to the pixbuf.
    status_icon_ = pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf)
                          : gtk_status_icon_new_from_icon_name("application-x-executable");
    if (pixbuf)
      g_object_unref(pixbuf);
    gtk_status_icon_set_tooltip_text(status_icon_, setup_.tip.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect(status_icon_, "activate", G_CALLBACK(OnActivate), this);
    g_signal_connect(status_icon_, "popup-menu", G_CALLBACK(OnPopupMenu), this);
  }

  // Posts the configured callback message with the icon id as wParam and the mouse message as
  // lParam, in the owner's message queue.
  void Report(LPARAM mouse_message) const {
    PostMessage(setup_.owner, setup_.callback_message, setup_.id, mouse_message);
  }

  static void OnActivate(GtkStatusIcon*, gpointer data) {
    static_cast<GtkTrayIcon*>(data)->Report(WM_LBUTTONUP);
  }

  // Saves the button and time for a later PopupMenu() before telling the owner.
  static void OnPopupMenu(GtkStatusIcon*, guint button, guint time, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    self->popup_button_ = button;
    self->popup_time_ = time;
    self->Report(WM_RBUTTONUP);
  }

  static void OnMenuItem(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<GtkTrayIcon*>(data);
    UINT command = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kCommandKey));
    // The command goes out as wParam of WM_COMMAND with lParam 0.
    PostMessage(self->setup_.owner, WM_COMMAND, command, 0);
  }

  TrayIconSetup setup_;
  GtkWidget* menu_ = nullptr;
  AppIndicator* indicator_ = nullptr;
  GtkStatusIcon* status_icon_ = nullptr;
  std::string icon_path_;
  guint popup_button_ = 3;
  guint popup_time_ = GDK_CURRENT_TIME;
};

}  // namespace

// If Add() fails, the half-built icon is destroyed when the unique_ptr goes out of scope, and the
// caller gets null.
std::unique_ptr<NativeTrayIcon> CreateGtkTrayIcon(const TrayIconSetup& setup) {
  auto icon = std::make_unique<GtkTrayIcon>(setup);
  if (!icon->Add()) {
    LOG_WARN("[WARN] AddTrayIcon, the desktop has no notification area");
    return nullptr;
  }
  return icon;
}
