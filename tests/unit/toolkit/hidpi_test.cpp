// Windows on a HiDPI desktop: twice the pixels for the same logical layout,
// and a skin's "@2x" images where it has them.
#include <gtest/gtest.h>

#include "toolkit/canvas.h"
#include "toolkit_test_util.h"

namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A PNG of `size` × `size` pixels in one colour.
std::string SolidPng(int size, uint32_t argb) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(image);
  FillRect(cr, RECT{0, 0, size, size}, argb);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(image, AppendBytes, &png);
  cairo_surface_destroy(image);
  return png;
}

uint32_t PixelAt(cairo_surface_t* image, int x, int y) {
  cairo_surface_flush(image);
  return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image) +
                                           y * cairo_image_surface_get_stride(image))[x];
}

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// "twin" has a double-resolution variant in its own colour; "plain" has none.
const char kIcons[] = R"(<Window size="40,20">
  <HorizontalLayout bkcolor="#FFFFFFFF">
    <Label name="twin" float="true" pos="0,0,20,20" bkimage="icons/twin.png"/>
    <Label name="plain" float="true" pos="20,0,40,20" bkimage="plain.png"/>
  </HorizontalLayout>
</Window>)";

}  // namespace

TEST(HiDpi, DoubleResolutionImagesStandInOnlyOnDoubledSurfaces) {
  InitMessageLoop();
  ASSERT_TRUE(LoadSkin(MakeZip({{"icons.xml", kIcons},
                                {"icons/twin.png", SolidPng(4, kRed)},
                                {"icons/twin@2x.png", SolidPng(8, kBlue)},
                                {"plain.png", SolidPng(4, kGreen)}})));
  TestWindow window("icons.xml");
  ASSERT_TRUE(window.Create(0, "w", WS_POPUP, 0));
  window.ShowWindow(true, false);
  struct Case {
    int scale;
    uint32_t twin;
  } cases[] = {{1, kRed}, {2, kBlue}, {3, kBlue}};
  for (const Case& c : cases) {
    window.offscreen()->SetScale(c.scale);
    cairo_surface_t* image = window.offscreen()->Render();
    // The same logical 40 × 20, in scale² as many pixels, each image
    // filling its whole control.
    ASSERT_EQ(cairo_image_surface_get_width(image), 40 * c.scale);
    ASSERT_EQ(cairo_image_surface_get_height(image), 20 * c.scale);
    for (int at : {0, 10 * c.scale, 20 * c.scale - 1}) {
      EXPECT_EQ(PixelAt(image, at, at), c.twin) << "scale " << c.scale << " at " << at;
      EXPECT_EQ(PixelAt(image, 20 * c.scale + at, at), kGreen) << "scale " << c.scale;
    }
    cairo_surface_destroy(image);
  }
}

TEST(HiDpi, DoubleResolutionNames) {
  struct Case {
    const char* file;
    const char* doubled;
  } cases[] = {
      {"btn.png", "btn@2x.png"},
      {"skin/btn_hot.png", "skin/btn_hot@2x.png"},
      {"skin.v2/banner", "skin.v2/banner@2x"},
      {"icon", "icon@2x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DoubleScaleName(c.file), c.doubled);
}

TEST(HiDpi, ShapesLandOnTheDoubledGridWithSharpEdges) {
  InitMessageLoop();
  ASSERT_TRUE(LoadSkin(MakeZip({{"form.xml", R"(<Window size="200,100">
      <VerticalLayout bkcolor="#FFFFFFFF">
        <Button name="ok" float="true" pos="120,60,190,90" bkcolor="#FF0000FF"/>
      </VerticalLayout>
    </Window>)"}})));
  TestWindow window("form.xml");
  ASSERT_TRUE(window.Create(0, "w", WS_POPUP, 0));
  window.ShowWindow();
  window.offscreen()->SetScale(2);
  // The layout keeps its logical place; the pixels are at twice it,
  // (240,120)-(380,180), with no blurred edge.
  cairo_surface_t* image = window.offscreen()->Render();
  EXPECT_EQ(PixelAt(image, 240, 120), kBlue);
  EXPECT_EQ(PixelAt(image, 379, 179), kBlue);
  EXPECT_EQ(PixelAt(image, 239, 120), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(image, 380, 179), 0xFFFFFFFFu);
  cairo_surface_destroy(image);
}
