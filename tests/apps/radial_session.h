// The opening of a radial line-of-sight session on the shared DTED cell, for the session tests
// that drive the run.
#pragma once

#include <string>

namespace velk::test {

// The host's map with Corvane registered, Tarvos on and the extension that enables the command,
// the cell added and in view; the coordinate tool picked and the dialog open with its Start
// button pressed, ready for a map click.
inline std::string RadialSessionStart(const std::string& extension) {
  return "host map\nregister {lib}\nextension Tarvos on\nextension " + extension + R"S( on
map-reference 4326
add-raster {dted} cell
map-extent 5.5 0 6.5 1
click velkTarvosUI.CoordTool
click velkTarvosUI.RadialLOS
dialog 3064
check 3011
)S";
}

}  // namespace velk::test
