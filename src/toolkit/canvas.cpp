/*
 * Draws the controls' pixels with Cairo and lays out their text with Pango. Images come from
 * ImageCache, which decodes PNG bytes from the skin archive or from resources once per key and
 * also remembers missing ones as null. DrawImage then cuts a surface into nine pieces and
 * stretches each one through Blit. Text goes through MakeLayout, which builds a Pango layout on
 * one shared context with fixed settings and, when rich text is on, turns the brace tags into
 * Pango attributes through ParseRichText. DrawText, MeasureText and PlainText all rely on that
 * parser.
 */
#include "toolkit/canvas.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/log.h"
#include "toolkit/skin_archive.h"

namespace {

// Splits a packed 0xAARRGGBB value into Cairo's 0–1 channels; 0x80FF0000 gives red 1.0, green and
// blue 0, and alpha 128/255, about 0.50.
void SetSource(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

// Cursor over the PNG bytes for cairo's stream reader; `bytes` must outlive the decode call.
struct PngReader {
  const std::string* bytes;
  size_t pos;
};

// Cairo's read callback copies the next `length` bytes, or fails the whole decode when fewer
// remain. Since pos only grows after a passing check, pos never exceeds size and the subtraction
// cannot wrap.
cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->bytes->size() - reader->pos < length)
    return CAIRO_STATUS_READ_ERROR;
  memcpy(data, reader->bytes->data() + reader->pos, length);
  reader->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// One stretch of a nine-grid: source rectangle to destination rectangle.
void Blit(cairo_t* cr,
          cairo_surface_t* image,
          double sx,
          double sy,
          double sw,
          double sh,
          double dx,
          double dy,
          double dw,
          double dh) {
  // Zero-sized pieces occur whenever a corner is 0 or equals half a side; skipping them avoids a
  // division by zero in the scale.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
    return;
  // Save and restore keep the clip, transform and source set here from leaking into the next
  // piece.
  cairo_save(cr);
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  // After translating and scaling, source point (sx, sy) lands on (dx, dy) and sw×sh source pixels
  // fill dw×dh; stretching 12 source pixels over 92 scales x by about 7.67.
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, dw / sw, dh / sh);
  cairo_set_source_surface(cr, image, -sx, -sy);
  // PAD repeats the outermost pixels beyond the surface edge, so filtering at the image border
  // does not blend in transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  // Also what scales the pixels up on a HiDPI surface.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Font families tried in order: the markup's name, then free fonts that
// cover Latin, Cyrillic, Greek and Arabic (DejaVu) and CJK (WenQuanYi).
std::string FamilyList(const std::string& name) {
  // One comma-separated string, which Pango reads as a fallback list.
  return name + ",DejaVu Sans,WenQuanYi Micro Hei";
}

// Returns a new description that the caller owns. The size is absolute, in pixels times
// PANGO_SCALE, so it does not depend on the resolution.
PangoFontDescription* Describe(const FontSpec& font) {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, FamilyList(font.name).c_str());
  pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return desc;
}

// Rendering settings fixed so that pictures come out the same on every
// machine with the same fonts: grey antialiasing, no hinting.
PangoContext* SharedContext() {
  // Built once on first use, never freed, and shared by every layout; resolution is fixed at 96
  // DPI.
  static PangoContext* context = [] {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* created = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(created, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(created, 96);
    return created;
  }();
  return context;
}

// Pango colours use 16 bits per channel; multiplying by 257 maps 0–255 exactly onto 0–65535 (255 ×
// 257 = 65535). Any alpha byte in `rgb` is ignored.
void AddColor(PangoAttrList* list, uint32_t rgb, guint start, guint end) {
  PangoAttribute* fg = pango_attr_foreground_new(((rgb >> 16) & 0xFF) * 257,
                                                 ((rgb >> 8) & 0xFF) * 257, (rgb & 0xFF) * 257);
  // Indices are byte offsets into the plain text that goes to the layout.
  fg->start_index = start;
  fg->end_index = end;
  pango_attr_list_insert(list, fg);
}

void AddUnderline(PangoAttrList* list, guint start, guint end) {
  PangoAttribute* u = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
  u->start_index = start;
  u->end_index = end;
  pango_attr_list_insert(list, u);
}

// A tag still waiting for its close: its letter, the text after "{k " and the plain-text byte
// offset where its span starts.
struct OpenTag {
  char kind;
  std::string arg;
  size_t start;
};

// Parses the rich-text tags into plain text and attributes (null `list`
// only strips them).
std::string ParseRichText(const std::string& text, const FontTable* fonts, PangoAttrList* list) {
  std::string plain;
  std::vector<OpenTag> open;
  size_t i = 0;
  while (i < text.size()) {
    // A tag is "{k}", "{k arg}" or "{/k}" with k one of f, c, u or l; anything else, including a
    // brace with no later '}', is copied to the plain text one byte at a time. The kind != 0 test
    // is needed because strchr also matches the string's terminating zero.
    size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
    bool closing = close != std::string::npos && i + 1 < close && text[i + 1] == '/';
    char kind = close == std::string::npos ? 0 : text[i + (closing ? 2 : 1)];
    // Accepts the bare forms "{k}" and "{/k}" by where the '}' sits, or an opening tag whose
    // letter is followed by a space, such as "{c #FF0000}"; "{cx}" fails both tests and stays as
    // text.
    bool known = close != std::string::npos && strchr("fcul", kind) && kind != 0 &&
                 (close == i + (closing ? 3 : 2) || text[i + 2] == ' ');
    if (!known) {
      plain.push_back(text[i++]);
      continue;
    }
    if (!closing) {
      // Example: "{c #FF0000}red{/c}" pushes c with arg "#FF0000" at offset 0; "red" grows plain
      // to 3 bytes; the close then colours bytes 0–3.
      std::string arg = close > i + 3 ? text.substr(i + 3, close - i - 3) : std::string();
      open.push_back(OpenTag{kind, arg, plain.size()});
    } else {
      // Searches from the newest open tag, so a close pairs with the innermost open tag of the
      // same letter. A close with no match is dropped, and tags that are never closed leave no
      // attribute.
      for (size_t k = open.size(); k-- > 0;) {
        if (open[k].kind != kind)
          continue;
        guint start = static_cast<guint>(open[k].start);
        guint end = static_cast<guint>(plain.size());
        // Empty spans, where open and close are adjacent, get no attribute; a null list only
        // strips.
        if (list && start < end) {
          uint32_t argb = 0;
          // A colour that ParseColor rejects gives the span no colour.
          if (kind == 'c' && ParseColor(open[k].arg, &argb)) {
            AddColor(list, argb, start, end);
          } else if (kind == 'u') {
            AddUnderline(list, start, end);
          } else if (kind == 'l') {
            AddColor(list, 0x0000FF, start, end);
            AddUnderline(list, start, end);
          } else if (kind == 'f' && fonts) {
            // The tag's argument is a font index; unparsable text gives -1.
            const FontSpec& font = fonts->Get(ParseInt(open[k].arg, -1));
            PangoAttribute* attr = pango_attr_font_desc_new(Describe(font));
            attr->start_index = start;
            attr->end_index = end;
            pango_attr_list_insert(list, attr);
            if (font.underline)
              AddUnderline(list, start, end);
          }
        }
        // The matched tag is removed even when no attribute was added.
        open.erase(open.begin() + static_cast<long>(k));
        break;
      }
    }
    // Resume just past the '}'.
    i = close + 1;
  }
  return plain;
}

PangoLayout* MakeLayout(const std::string& text, const TextStyle& style, int width) {
  // Stands in when the style has no font table, so fonts.Get always has a table to read.
  static FontTable empty;
  const FontTable& fonts = style.fonts ? *style.fonts : empty;
  const FontSpec& font = fonts.Get(style.font);
  PangoLayout* layout = pango_layout_new(SharedContext());
  PangoFontDescription* desc = Describe(font);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  PangoAttrList* list = pango_attr_list_new();
  // Without showhtml the tags stay in the text as written.
  std::string plain = style.showhtml ? ParseRichText(text, &fonts, list) : text;
  // Added after the tag attributes and covers the whole text's byte range.
  if (font.underline)
    AddUnderline(list, 0, static_cast<guint>(plain.size()));
  pango_layout_set_text(layout, plain.c_str(), static_cast<int>(plain.size()));
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);
  // Wrapping needs a positive width. Pango aligns wrapped lines itself, while DrawText places
  // unwrapped text.
  if (style.wordbreak && width > 0) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, style.align == TextAlign::kCenter  ? PANGO_ALIGN_CENTER
                                       : style.align == TextAlign::kRight ? PANGO_ALIGN_RIGHT
                                                                          : PANGO_ALIGN_LEFT);
  } else {
    // Without wordbreak, single-paragraph mode keeps newlines from starting new lines; with
    // wordbreak but no width, lines break only at newlines.
    pango_layout_set_single_paragraph_mode(layout, !style.wordbreak);
  }
  return layout;
}

}  // namespace

cairo_surface_t* DecodePng(const std::string& bytes, const std::string& name) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Checked here so that a non-PNG is logged separately from a damaged PNG.
  if (bytes.size() < 8 || memcmp(bytes.data(), kSignature, 8) != 0) {
    LOG_ERROR("[ERROR] DecodePng, not a PNG image=[%s]", name.c_str());
    return nullptr;
  }
  PngReader reader{&bytes, 0};
  // Reads synchronously through `reader`, which lives on this stack frame only for the call.
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  // On failure cairo returns an error surface rather than null, and it still has to be destroyed.
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    LOG_ERROR("[ERROR] DecodePng, damaged PNG image=[%s]", name.c_str());
    cairo_surface_destroy(image);
    return nullptr;
  }
  return image;
}

ImageCache::~ImageCache() {
  Clear();
}

void ImageCache::Clear() {
  // Surfaces that Get handed out earlier are destroyed here, so callers must not keep them. Null
  // entries for missing images are skipped.
  for (auto& [key, image] : images_)
    if (image)
      cairo_surface_destroy(image);
  images_.clear();
}

cairo_surface_t* ImageCache::Get(const ImageSpec& spec, double scale) {
  if (spec.empty())
    return nullptr;
  // Only archive files have doubled variants; when there is none, the plain image below is used
  // and scaled by the target surface.
  if (scale >= 2 && spec.res.empty()) {
    if (cairo_surface_t* doubled = GetDoubled(spec.file))
      return doubled;
  }
  // The result is cached, null included, so a missing image is read and logged only once.
  std::string key = spec.key();
  auto it = images_.find(key);
  if (it != images_.end())
    return it->second;
  std::string bytes;
  bool found = spec.res.empty() ? ReadSkinFile(spec.file, &bytes)
                                : ReadResource(spec.restype, spec.res, &bytes);
  cairo_surface_t* image = nullptr;
  if (found)
    image = DecodePng(bytes, key);
  else
    LOG_WARN("[WARN] ImageCache, image not found=[%s]", key.c_str());
  images_[key] = image;
  return image;
}

cairo_surface_t* ImageCache::GetDoubled(const std::string& file) {
  // Apart from the plain images: a markup may name an "@2x" file itself.
  std::string key = "2x:" + file;
  // Cached under a "2x:" prefix so it never collides with the plain image's key.
  auto it = images_.find(key);
  if (it != images_.end())
    return it->second;
  std::string name = DoubleScaleName(file);
  std::string bytes;
  cairo_surface_t* image = nullptr;
  // Most images have no such variant; its absence is no fault.
  const SkinArchive* skin = CurrentSkin();
  // Contains is checked first, so an absent variant is never read.
  if (skin && skin->Contains(name) && ReadSkinFile(name, &bytes))
    image = DecodePng(bytes, name);
  if (image)
    cairo_surface_set_device_scale(image, 2, 2);
  images_[key] = image;
  return image;
}

std::string DoubleScaleName(const std::string& file) {
  size_t slash = file.rfind('/');
  size_t dot = file.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return file + "@2x";
  return file.substr(0, dot) + "@2x" + file.substr(dot);
}

double DeviceScale(cairo_t* cr) {
  double x = 1, y = 1;
  // Reads the group target so the scale is that of whatever is drawn into, a pushed group
  // included; only the x scale is returned.
  cairo_surface_get_device_scale(cairo_get_group_target(cr), &x, &y);
  return x;
}

void FillRect(cairo_t* cr, const RECT& rect, uint32_t argb) {
  // Alpha 0 or an empty rectangle draws nothing.
  if ((argb >> 24) == 0 || rect.empty())
    return;
  cairo_save(cr);
  SetSource(cr, argb);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  cairo_fill(cr);
  cairo_restore(cr);
}

void DrawBorder(cairo_t* cr, const RECT& rect, int size, uint32_t argb) {
  if (size <= 0 || (argb >> 24) == 0 || rect.empty())
    return;
  cairo_save(cr);
  SetSource(cr, argb);
  // An even-odd fill of the outer rectangle and of an inner one inset by `size` on each side
  // paints only the ring; a 10×10 rect with size 1 paints its 36 edge pixels.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  cairo_rectangle(cr, rect.left + size, rect.top + size, rect.width() - 2 * size,
                  rect.height() - 2 * size);
  cairo_fill(cr);
  cairo_restore(cr);
}

void DrawFocusMark(cairo_t* cr, const RECT& rect) {
  if (rect.width() < 3 || rect.height() < 3)
    return;
  cairo_save(cr);
  // The light frame is drawn first at alpha 0xE6, and the dark dots below are painted over every
  // other pixel of it.
  DrawBorder(cr, rect, 1, 0xE6FFFFFF);
  // Whole pixels, not a dashed stroke: dashes would fall between pixels and
  // blur into grey.
  for (int x = rect.left; x < rect.right; x += 2) {
    cairo_rectangle(cr, x, rect.top, 1, 1);
    cairo_rectangle(cr, x, rect.bottom - 1, 1, 1);
  }
  for (int y = rect.top + 2; y < rect.bottom - 1; y += 2) {
    cairo_rectangle(cr, rect.left, y, 1, 1);
    cairo_rectangle(cr, rect.right - 1, y, 1, 1);
  }
  // One fill covers all the dot rectangles collected above.
  SetSource(cr, 0xFF202020);
  cairo_fill(cr);
  cairo_restore(cr);
}

void DrawImage(cairo_t* cr, cairo_surface_t* image, const RECT& control, const ImageSpec& spec) {
  if (!image)
    return;
  // Sources, corners and destinations are in the image's logical pixels.
  double scale_x = 1, scale_y = 1;
  // Example: a doubled 200×100 surface with scale 2 gives a src of 100×50 logical pixels.
  cairo_surface_get_device_scale(image, &scale_x, &scale_y);
  RECT src{0, 0, static_cast<int>(cairo_image_surface_get_width(image) / scale_x),
           static_cast<int>(cairo_image_surface_get_height(image) / scale_y)};
  if (spec.has_source)
    src = spec.source;
  RECT dst = control;
  // dest is relative to the control's top-left: control left/top 50,50 and dest {0,0,16,16} draw
  // at 50,50–66,66.
  if (spec.has_dest)
    dst = RECT{control.left + spec.dest.left, control.top + spec.dest.top,
               control.left + spec.dest.right, control.top + spec.dest.bottom};
  if (dst.empty() || src.empty())
    return;
  const RECT& c = spec.corner;
  // Corners never exceed half of either side.
  int l = std::min(c.left, std::min(src.width(), dst.width()) / 2);
  int r = std::min(c.right, std::min(src.width(), dst.width()) / 2);
  int t = std::min(c.top, std::min(src.height(), dst.height()) / 2);
  int b = std::min(c.bottom, std::min(src.height(), dst.height()) / 2);
  double sx[4] = {double(src.left), double(src.left + l), double(src.right - r), double(src.right)};
  double sy[4] = {double(src.top), double(src.top + t), double(src.bottom - b), double(src.bottom)};
  double dx[4] = {double(dst.left), double(dst.left + l), double(dst.right - r), double(dst.right)};
  double dy[4] = {double(dst.top), double(dst.top + t), double(dst.bottom - b), double(dst.bottom)};
  // Nine Blits run row by row and column by column; Blit skips cells of zero size.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      Blit(cr, image, sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row], dx[col],
           dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
}

int DrawText(cairo_t* cr, const RECT& rect, const std::string& text, const TextStyle& style) {
  if (text.empty() || rect.empty())
    return 0;
  // The rect width goes to MakeLayout, which uses it only when wordbreak is set.
  PangoLayout* layout = MakeLayout(text, style, rect.width());
  int width, height;
  pango_layout_get_pixel_size(layout, &width, &height);
  double x = rect.left;
  // Unwrapped text is placed here. A layout wider than rect gives a negative offset, and the clip
  // below cuts the overflow.
  if (!style.wordbreak) {
    if (style.align == TextAlign::kCenter)
      x += (rect.width() - width) / 2.0;
    else if (style.align == TextAlign::kRight)
      x += rect.width() - width;
  }
  double y = rect.top;
  // vcenter applies only to unwrapped text; a rect 30 high with text 16 high gives y += 7.
  if (style.vcenter && !style.wordbreak)
    y += (rect.height() - height) / 2.0;
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
  cairo_clip(cr);
  // Text colours are opaque whatever their alpha digits say, as the skins
  // were drawn with text that ignores alpha ("#00FFFFFF" is white).
  SetSource(cr, style.color | 0xFF000000u);
  cairo_move_to(cr, x, y);
  // The shared context behind the layout is updated to cr's transform, and the layout is told it
  // changed, before drawing.
  pango_cairo_update_context(cr, pango_layout_get_context(layout));
  pango_layout_context_changed(layout);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  // Read before the layout is released.
  int unknown = pango_layout_get_unknown_glyphs_count(layout);
  g_object_unref(layout);
  return unknown;
}

SIZE MeasureText(const std::string& text, const TextStyle& style, int max_width) {
  if (text.empty())
    return SIZE{0, 0};
  // The default max_width of -1 gives no wrapping width, so with wordbreak only newlines break
  // lines.
  PangoLayout* layout = MakeLayout(text, style, max_width);
  int width, height;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  return SIZE{width, height};
}

std::string PlainText(const std::string& text) {
  // With no font table and no attribute list, the tags are only removed.
  return ParseRichText(text, nullptr, nullptr);
}
