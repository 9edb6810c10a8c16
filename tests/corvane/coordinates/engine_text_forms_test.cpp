// The texts the coordinate engine writes pass the coordinate parsers unchanged, and the parsed
// texts lead the engine back to the same place.
#include <gtest/gtest.h>
#include <GeographicLib/Geodesic.hpp>

#include <random>
#include <string>

#include "platform/productline/coordinate_engine.h"
#include "tests/corvane/coordinates/coordinate_test_support.h"

namespace velk::corvane {
namespace {

using productline::ConvertedLocation;
using productline::CoordinateEngine;
using productline::GeoPoint;

TEST(EngineTextForms, ParsersAcceptTheEngineTextsAsTheyAre) {
  testing::DmsParser dms;
  testing::UtmParser utm;
  testing::MgrsParser mgrs;
  CoordinateEngine engine;
  // The fixed seed makes the same 300 points per datum come back on every run.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), lon(-180.0, 180.0);
  // Each datum index is given as both the source and the target of the conversion.
  const int datums[] = {0, 1, 107, 204 - 1};
  for (int d : datums) {
    for (int i = 0; i < 300; ++i) {
      // The arcsine of a uniform value in [-1, 1] spreads latitudes evenly over the sphere's area
      // instead of crowding the poles.
      GeoPoint p{lon(rng), std::asin(unit(rng)) * 180.0 / M_PI};
      // Every tenth point is put near a pole, alternating north and south: i = 0 gives 85 and i =
      // 10 gives -85.
      if (i % 10 == 0) p.lat = (i % 20 == 0 ? 1 : -1) * (85.0 + i % 5);  // polar
      ConvertedLocation r;
      ASSERT_EQ(engine.ConvertPoint(p, d, d, &r), S_OK);
      struct {
        std::wstring text;
        std::wstring parsed;
        bool valid;
        int format;
      } forms[3];
      forms[0].text = r.dms;
      forms[0].parsed = dms.Parse(r.dms, forms[0].valid);
      // These format numbers tell ConvertText which notation the text is in: 2 for DMS, 3 for UTM,
      // 4 for MGRS.
      forms[0].format = 2;
      forms[1].text = r.utm;
      forms[1].parsed = utm.Parse(r.utm, forms[1].valid);
      forms[1].format = 3;
      forms[2].text = r.mgrs;
      forms[2].parsed = mgrs.Parse(r.mgrs, forms[2].valid);
      forms[2].format = 4;
      for (const auto& f : forms) {
        ASSERT_TRUE(f.valid) << std::string(f.text.begin(), f.text.end());
        if (f.format != 4) {
          EXPECT_EQ(f.parsed, f.text);  // MGRS gains its display spaces
        }
        ConvertedLocation again;
        // The parsed text, not the engine's own text, is converted, so the test shows that what
        // the parsers hand on is usable.
        ASSERT_EQ(engine.ConvertText(f.parsed, f.format, d, d, &again), S_OK)
            << std::string(f.parsed.begin(), f.parsed.end());
        double metres = 0;
        // The WGS 84 geodesic distance between the start point and the point read back must stay
        // under a metre, which allows for the rounding of each text form.
        GeographicLib::Geodesic::WGS84().Inverse(p.lat, p.lon, again.datum.lat, again.datum.lon,
                                                 metres);
        EXPECT_LT(metres, 1.0) << std::string(f.parsed.begin(), f.parsed.end());
      }
    }
  }
}

}  // namespace
}  // namespace velk::corvane
