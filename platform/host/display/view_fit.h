// The one geometry of a map view and of its saved picture: an extent shown in a frame of pixels
// keeps one scale for both axes, the extent centred and grown on one axis to the frame's shape,
// so a square area stays square and a pixel of the view is the same place as that pixel of a
// picture of the same size.
#pragma once

#include <algorithm>

namespace velk::host {

struct MapBounds {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// The bounds grown about their centre to width by height pixels; as given when either the
// bounds or the frame is empty.
inline MapBounds FitBoundsToFrame(const MapBounds& bounds, double width, double height) {
  const double w = bounds.xmax - bounds.xmin, h = bounds.ymax - bounds.ymin;
  if (!(w > 0) || !(h > 0) || !(width > 0) || !(height > 0)) return bounds;
  // Map units a pixel: the larger of the two, so the whole extent shows.
  const double unit = std::max(w / width, h / height);
  const double cx = (bounds.xmin + bounds.xmax) / 2, cy = (bounds.ymin + bounds.ymax) / 2;
  return {cx - unit * width / 2, cy - unit * height / 2, cx + unit * width / 2,
          cy + unit * height / 2};
}

}  // namespace velk::host
