/*
 * Hosts one native GTK widget (a single-line entry, a multi-line text view or a WebKit view)
 * inside a caller's GtkFixed at a fixed origin, and exposes it through the NativeChild interface.
 * The caller positions it with SetBounds and cuts rectangles out of it with SetHoles. Both end in
 * Shape(), which is also re-run on realize because a shape needs the widget's window to exist.
 * Text, read-only state and a per-widget CSS provider are applied only while the widget is still
 * alive. Weak pointers null widget_ and fixed_ when GTK destroys them first, which is why most
 * methods check them.
 */
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "toolkit/gtk_backend.h"
#include "toolkit/gtk_web_view.h"

namespace {

// Turns 0xAARRGGBB into a CSS rgba() value with alpha scaled to 0..1; for example 0x80FF0000 gives
// "rgba(255,0,0,0.502)", since 128/255 rounds to 0.502.
std::string Rgba(uint32_t argb) {
  char text[64];
  snprintf(text, sizeof(text), "rgba(%u,%u,%u,%.3f)", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF,
           argb & 0xFF, ((argb >> 24) & 0xFF) / 255.0);
  return text;
}

// Owns its widget and CSS provider but not the GtkFixed; the callbacks std::function members are
// optional and are checked before each call.
class GtkChild : public NativeChild {
 public:
  GtkChild(NativeChildKind kind, GtkFixed* fixed, POINT origin)
      : kind_(kind), fixed_(fixed), origin_(origin) {
    // If the container is destroyed first, GLib sets fixed_ to null, and Place() then stops moving
    // the widget.
    g_object_add_weak_pointer(G_OBJECT(fixed_), reinterpret_cast<gpointer*>(&fixed_));
    if (kind == NativeChildKind::kEntry) {
      widget_ = gtk_entry_new();
      gtk_entry_set_has_frame(GTK_ENTRY(widget_), FALSE);
      g_signal_connect(widget_, "changed", G_CALLBACK(OnChanged), this);
      g_signal_connect(widget_, "activate", G_CALLBACK(OnActivate), this);
    } else if (kind == NativeChildKind::kTextView) {
      widget_ = gtk_text_view_new();
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget_), GTK_WRAP_WORD_CHAR);
      // A text view reports edits through its buffer, not through the widget, so the destructor
      // has to disconnect the buffer separately.
      g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget_)), "changed",
                       G_CALLBACK(OnChanged), this);
    } else {
      widget_ = NewWebKitWidget();
    }
    g_signal_connect(widget_, "focus-out-event", G_CALLBACK(OnFocusOut), this);
    // Connected after the default handler so the GdkWindow already exists when Shape() runs.
    g_signal_connect_after(widget_, "realize", G_CALLBACK(OnRealize), this);
    if (kind == NativeChildKind::kWebView)
      g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
    // Lets every method detect a widget that GTK destroyed on its own, for instance along with its
    // toplevel.
    g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
    css_ = gtk_css_provider_new();
    // Application priority lets SetStyle override the theme's font, colours, padding and border
    // for this one widget.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget_), GTK_STYLE_PROVIDER(css_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The widget starts at the origin itself; SetBounds later offsets it by the bounds' top-left
    // corner.
    gtk_fixed_put(fixed_, widget_, origin.x, origin.y);
  }

  ~GtkChild() override {
    if (widget_) {
      g_signal_handlers_disconnect_by_data(widget_, this);
      if (kind_ == NativeChildKind::kTextView)
        g_signal_handlers_disconnect_by_data(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget_)),
                                             this);
      // The pointer is copied so the weak pointer can be dropped before destroy; the widget's
      // finalization then no longer writes into this object.
      GtkWidget* widget = widget_;
      g_object_remove_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
      gtk_widget_destroy(widget);
    }
    if (fixed_)
      g_object_remove_weak_pointer(G_OBJECT(fixed_), reinterpret_cast<gpointer*>(&fixed_));
    // The provider was created here and only lent to the style context, so this reference is
    // released in every case.
    g_object_unref(css_);
  }

  NativeChildKind kind() const override { return kind_; }

  void SetBounds(const RECT& rect) override {
    bounds_ = rect;
    Place();
  }

  void SetHoles(const std::vector<RECT>& holes) override {
    holes_ = holes;
    Shape();
  }

  void SetVisible(bool visible) override {
    if (widget_)
      gtk_widget_set_visible(widget_, visible);
  }

  void Focus() override {
    if (widget_)
      gtk_widget_grab_focus(widget_);
  }

  // Kinds without text, such as the web view, ignore the call; the text view is given an explicit
  // byte length.
  void SetText(const std::string& text) override {
    if (!widget_)
      return;
    if (kind_ == NativeChildKind::kEntry)
      gtk_entry_set_text(GTK_ENTRY(widget_), text.c_str());
    else if (kind_ == NativeChildKind::kTextView)
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget_)), text.c_str(),
                               static_cast<int>(text.size()));
  }

  // The text view's text is copied out of its g_malloc'd buffer and freed; kinds without text
  // return an empty string.
  std::string GetText() const override {
    if (!widget_)
      return {};
    if (kind_ == NativeChildKind::kEntry)
      return gtk_entry_get_text(GTK_ENTRY(widget_));
    if (kind_ != NativeChildKind::kTextView)
      return {};
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget_));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
  }

  void SetReadOnly(bool read_only) override {
    if (!widget_)
      return;
    if (kind_ == NativeChildKind::kEntry)
      gtk_editable_set_editable(GTK_EDITABLE(widget_), !read_only);
    else if (kind_ == NativeChildKind::kTextView)
      gtk_text_view_set_editable(GTK_TEXT_VIEW(widget_), !read_only);
  }

  // Replaces the whole rule set on each call, so only the most recent style applies; parse errors
  // are not reported because a null GError is passed.
  void SetStyle(const FontSpec& font, uint32_t text_argb, uint32_t back_argb) override {
    std::string css =
        "* { font-family: \"" + font.name +
        "\", \"DejaVu Sans\", \"WenQuanYi Micro Hei\"; font-size: " + std::to_string(font.size) +
        "px; font-weight: " + (font.bold ? "bold" : "normal") + "; color: " + Rgba(text_argb) +
        "; background-color: " + Rgba(back_argb) +
        "; padding: 0; border: none; box-shadow: none; }";
    gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
  }

  void* widget() override { return widget_; }

 private:
  // Bounds are relative to origin_, so bounds {10,20,…} with origin (5,5) put the widget at
  // (15,25). The size request is clamped to at least 1×1, so a zero-width rect still gets a
  // 1-pixel widget.
  void Place() {
    if (!widget_ || !fixed_)
      return;
    gtk_fixed_move(fixed_, widget_, origin_.x + bounds_.left, origin_.y + bounds_.top);
    gtk_widget_set_size_request(widget_, std::max(1, bounds_.width()),
                                std::max(1, bounds_.height()));
    // A new size changes the full rectangle that the holes are cut from, so the shape is rebuilt.
    Shape();
  }

  // The holes leave the child's window through the X server's shape,
  // which needs no compositor. GDK's own child windows only route input
  // by their shape and are drawn whole, so a shaped child gets a window of
  // the server's own.
  void Shape() {
    // Widgets without their own GdkWindow cannot be shaped and are skipped.
    if (!widget_ || !gtk_widget_get_has_window(widget_))
      return;
    if (!holes_.empty() && gtk_widget_get_realized(widget_))
      gdk_window_ensure_native(gtk_widget_get_window(widget_));
    if (holes_.empty()) {
      // The shape is cleared only if one was set, so unshaped widgets are left untouched.
      if (shaped_) {
        gtk_widget_shape_combine_region(widget_, nullptr);
        gtk_widget_input_shape_combine_region(widget_, nullptr);
        shaped_ = false;
      }
      return;
    }
    // Holes use the same coordinates as bounds. With bounds left 100, top 50, 200×100 and a hole
    // at left 120, top 60, 30×20, the cut is {20,10,30,20} inside the full {0,0,200,100}.
    cairo_rectangle_int_t whole{0, 0, std::max(1, bounds_.width()), std::max(1, bounds_.height())};
    cairo_region_t* region = cairo_region_create_rectangle(&whole);
    for (const RECT& hole : holes_) {
      cairo_rectangle_int_t cut{hole.left - bounds_.left, hole.top - bounds_.top, hole.width(),
                                hole.height()};
      // Empty or inverted holes are skipped.
      if (cut.width > 0 && cut.height > 0)
        cairo_region_subtract_rectangle(region, &cut);
    }
    gtk_widget_shape_combine_region(widget_, region);
    // The input shape matches the visible shape, so clicks in a hole reach what lies beneath.
    gtk_widget_input_shape_combine_region(widget_, region);
    cairo_region_destroy(region);
    shaped_ = true;
  }

  static void OnChanged(gpointer, gpointer self) {
    auto* child = static_cast<GtkChild*>(self);
    if (child->on_text_changed)
      child->on_text_changed();
  }
  static void OnActivate(GtkEntry*, gpointer self) {
    auto* child = static_cast<GtkChild*>(self);
    if (child->on_activate)
      child->on_activate();
  }
  static void OnRealize(GtkWidget*, gpointer self) { static_cast<GtkChild*>(self)->Shape(); }
  // GTK hands a windowed child the frame of the window it lies in as well
  // as its own, and the web view draws its page into both. In the parent's
  // frame the page would cover what the window paints in the holes.
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    auto* child = static_cast<GtkChild*>(self);
    // Returning TRUE stops the draw emission. That happens only while shaped and only for the
    // parent window's frame, so the view still paints its own window.
    return child->shaped_ && !gtk_cairo_should_draw_window(cr, gtk_widget_get_window(widget));
  }
  static gboolean OnFocusOut(GtkWidget*, GdkEvent*, gpointer self) {
    auto* child = static_cast<GtkChild*>(self);
    if (child->on_focus_out)
      child->on_focus_out();
    // FALSE lets GTK's own focus-out handling continue.
    return FALSE;
  }

  NativeChildKind kind_;
  GtkFixed* fixed_;
  GtkWidget* widget_ = nullptr;
  GtkCssProvider* css_ = nullptr;
  POINT origin_;
  RECT bounds_;
  std::vector<RECT> holes_;
  // True while a shape region is set; Shape() and OnDraw read it.
  bool shaped_ = false;
};

}  // namespace

// Returns null when no container is given; a web view child is wrapped by the WebKit layer before
// it is returned.
std::unique_ptr<NativeChild> CreateGtkChild(NativeChildKind kind, void* fixed, POINT origin) {
  if (!fixed)
    return nullptr;
  auto child = std::make_unique<GtkChild>(kind, GTK_FIXED(fixed), origin);
  if (kind == NativeChildKind::kWebView)
    return WrapGtkWebView(std::move(child));
  return child;
}
