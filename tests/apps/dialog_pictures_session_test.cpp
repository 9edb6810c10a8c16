// The dialog pictures a user saves (`save-dialog`) compared with what the dialogs hold: each
// caption is looked for whole in the picture, as cairo draws it alone in the dialog font, and
// the browse picture (bitmap 3005, read by GDAL) is looked for where its buttons show it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gdal_priv.h>

#include "tests/fixtures/rgb_picture.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

constexpr std::uint32_t kFace = 0xF0F0F0;  // the button face the dialogs show

// The caption in black on the button face, in the dialog font (DejaVu Sans Condensed, 11
// pixels, the baseline 10 below the top of a 13-pixel line), smoothed as a desktop draws text.
RgbPicture Caption(const std::string& text) {
  cairo_surface_t* measure = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* m = cairo_create(measure);
  cairo_select_font_face(m, "DejaVu Sans Condensed", CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(m, 11);
  cairo_text_extents_t e;
  cairo_text_extents(m, text.c_str(), &e);
  cairo_destroy(m);
  cairo_surface_destroy(measure);
  RgbPicture out;
  out.width = static_cast<int>(std::ceil(e.x_advance)) + 1;
  out.height = 13;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, out.width, out.height);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 240 / 255.0, 240 / 255.0, 240 / 255.0);
  cairo_paint(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_select_font_face(cr, "DejaVu Sans Condensed", CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, 0, 10);
  cairo_show_text(cr, text.c_str());
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.rgb.push_back(*reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x) &
                        0xFFFFFF);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

// How many places of the picture show the pattern: each pixel of it that is not the button
// face (with `faceToo`, every pixel) within 24 of the picture's in red, green and blue.
int Occurrences(const RgbPicture& picture, const RgbPicture& pattern, bool faceToo) {
  std::vector<std::pair<int, int>> ink;
  for (int y = 0; y < pattern.height; ++y)
    for (int x = 0; x < pattern.width; ++x)
      if (faceToo || pattern.At(x, y) != kFace) ink.emplace_back(x, y);
  if (ink.empty()) return 0;
  auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
          24)
        return false;
    return true;
  };
  int found = 0;
  for (int y = 0; y + pattern.height <= picture.height; ++y)
    for (int x = 0; x + pattern.width <= picture.width; ++x) {
      bool all = true;
      for (auto [i, j] : ink)
        if (!near(picture.At(x + i, y + j), pattern.At(i, j))) {
          all = false;
          break;
        }
      found += all;
    }
  return found;
}

// The browse bitmap as the dialogs load it (transparent on the 3-D face): its first pixel's
// colour becomes the button face.
RgbPicture BrowseBitmap() {
  RgbPicture b = ReadRgbPicture(std::string(VELK_SOURCE_DIR) + "/resources/corvane/bitmaps/3005.bmp");
  if (b.rgb.empty()) return b;
  const std::uint32_t corner = b.rgb[0];
  for (std::uint32_t& p : b.rgb)
    if (p == corner) p = kFace;
  return b;
}

void ExpectCaptions(const RgbPicture& picture, const std::vector<std::string>& captions,
                    const std::string& what) {
  for (const std::string& caption : captions)
    EXPECT_GE(Occurrences(picture, Caption(caption), false), 1)
        << what << ": \"" << caption << "\" is not drawn whole";
}

TEST(DialogPictures, MosaicAndVpfExportShowTheirCaptionsAndBrowsePictures) {
  TempRoot root;
  ScratchDir dir;
  const std::string script = R"(host map
register {lumeris}
register {corvane}
extension Tarvos on
click velkTarvosUI.Mosaic
save-dialog mosaic.png
press Cancel
click velkTarvosUI.VpfExport
save-dialog vpf.png
press Cancel
click velkTarvosUI.VpfExportDatasets
save-dialog datasets.png
press Cancel
)";
  CommandResult r = RunSession(root, dir.path(), "pictures.session", script);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const RgbPicture browse = BrowseBitmap();
  ASSERT_EQ(browse.width, 16);
  struct Case {
    const char* png;
    int images;  // buttons that show the browse picture
    std::vector<std::string> captions;
  };
  const Case cases[] = {
      {"mosaic.png",
       2,
       {"Specify the input Zel layer:", "Specify the output raster dataset:", "Mosaic:", "OK",
        "Cancel"}},
      {"vpf.png", 1, {"Specify output location:", "Cancel"}},
      {"datasets.png",
       2,
       {"Specify the folder containing input VPF datasets:", "Specify the output geodatabase:",
        "OK", "Cancel"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.png);
    const RgbPicture picture = ReadRgbPicture(dir / k.png);
    ASSERT_GT(picture.width, 0);
    EXPECT_EQ(Occurrences(picture, browse, true), k.images);
    ExpectCaptions(picture, k.captions, k.png);
  }
}

// The options sheet: every tab's caption drawn whole in its rows, a click on a tab opens its
// page, and the pages' labels are not cut.
TEST(DialogPictures, OptionsSheetShowsEveryTabAndAClickOpensOne) {
  TempRoot root;
  ScratchDir dir;
  const std::string script = R"(host map
register {corvane}
click velkTarvosUI.Options2
save-dialog general.png
tab 12320 4
save-dialog terrain.png
tab 12320 6
print 12320
save-dialog last.png
press Cancel
)";
  CommandResult r = RunSession(root, dir.path(), "options.session", script);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("12320 tabs count 7 selected 6"), std::string::npos) << r.out;
  const std::vector<std::string> tabs = {"General",         "Coordinate Tool",  "Geodesy Tools",
                                         "Data Management", "Terrain Analysis", "3D",
                                         "Conversion"};
  const RgbPicture general = ReadRgbPicture(dir / "general.png");
  ASSERT_GT(general.width, 0);
  ExpectCaptions(general, tabs, "general.png");
  ExpectCaptions(general, {"OK", "Cancel"}, "general.png");
  const RgbPicture terrain = ReadRgbPicture(dir / "terrain.png");
  ExpectCaptions(terrain, {"Refraction Co-efficient:"}, "terrain.png");
  ExpectCaptions(ReadRgbPicture(dir / "last.png"), tabs, "last.png");
}

}  // namespace
}  // namespace velk::test
