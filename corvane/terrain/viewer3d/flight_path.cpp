/*
 * Plain geometry for the viewer's flights, with no host objects. LookAroundCircle makes a closed
 * ring of points round an observer, and StepLookAround walks it back and forth. MakeLinePath
 * densifies a polyline and adds one point just past each end, and StepLinePath uses those points
 * as the neighbour at the two ends. Each walk keeps its place in a PathWalk that the caller holds
 * between timer ticks and passes back on every call, so one PathWalk must not be shared by two
 * flights.
 */
#include "corvane/terrain/viewer3d/flight_path.h"

#include <algorithm>
#include <cmath>

namespace velk::corvane {

std::vector<FlightPoint> LookAroundCircle(const FlightPoint& centre,
                                          const LookAroundOptions& options) {
  std::vector<FlightPoint> points;
  // The negated comparisons also reject NaN. An infinite step is not caught here: full / step is
  // then 0, which gives one point plus the closing copy.
  if (!(options.radius > 0) || !(options.stepRadians > 0) || !std::isfinite(options.radius))
    return points;
  const double full = 2 * 3.14159265358979323846;
  // The 1e-9 stops a step that divides the circle evenly from gaining an extra point through
  // rounding, so 5 degrees gives 72 steps. The points are spaced full / steps apart, not exactly
  // stepRadians: 7 degrees gives ceil(51.43) = 52 steps of about 6.92 degrees.
  const int steps = std::max(1, static_cast<int>(std::ceil(full / options.stepRadians - 1e-9)));
  for (int i = 0; i < steps; ++i) {
    const double a = full * i / steps;
    points.push_back({centre.x + options.radius * std::cos(a),
                      centre.y + options.radius * std::sin(a), centre.z});
  }
  // This closes the ring, so 5 degrees yields 73 points.
  points.push_back(points.front());
  return points;
}

// The index is moved first and then pulled back, so each end comes back twice in a row. With count
// 73 and index 71 going forward, the next call reaches 72, is set back to 71, turns and returns 71
// again. An index left out of range, for example after count shrank, is pulled to the nearest end.
int StepLookAround(PathWalk& walk, int count) {
  if (count < 2) return -1;
  walk.index += walk.direction > 0 ? 1 : -1;
  if (walk.index > count - 2) {
    walk.direction = -1;
    walk.index = count - 2;
  }
  if (walk.index < 0) {
    walk.index = 0;
    walk.direction = 1;
  }
  return walk.index;
}

bool MakeLinePath(const std::vector<FlightPoint>& vertices, const LinePathOptions& options,
                  LinePath* path, std::string* why) {
  auto refuse = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  if (vertices.size() < 2) return refuse("the flight path has fewer than two points");
  // The length is measured in x and y only; z plays no part in the spacing.
  double length = 0;
  for (std::size_t i = 1; i < vertices.size(); ++i)
    length += std::hypot(vertices[i].x - vertices[i - 1].x, vertices[i].y - vertices[i - 1].y);
  // This rejects a zero, NaN or infinite length, such as a path whose vertices all coincide.
  if (!(length > 0) || !std::isfinite(length)) return refuse("the flight path has no length");
  // n is the vertex count capped by maxSegments, and at least 1 even for a maxSegments of 0 or
  // less. For example, 3 vertices with segments of 300 and 100 give a length of 400, n = 3 and a
  // segment of about 133.3.
  const int n = std::max(1, std::min(static_cast<int>(vertices.size()), options.maxSegments));
  const double segment = length / n;
  LinePath made;
  made.points.push_back(vertices.front());
  for (std::size_t i = 1; i < vertices.size(); ++i) {
    const FlightPoint& a = vertices[i - 1];
    const FlightPoint& b = vertices[i];
    const double d = std::hypot(b.x - a.x, b.y - a.y);
    // Continuing the example, the 300 segment gets ceil(2.25) = 3 pieces of 100 and the 100
    // segment gets 1, so the path has 5 points. A zero-length segment still gets one piece, which
    // repeats its point.
    const int pieces = std::max(1, static_cast<int>(std::ceil(d / segment - 1e-9)));
    for (int k = 1; k <= pieces; ++k) {
      const double t = static_cast<double>(k) / pieces;
      made.points.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
    }
  }
  auto out = [&](const FlightPoint& from, const FlightPoint& toward) {
    const double d = std::hypot(toward.x - from.x, toward.y - from.y);
    // The point lies length * endRatio away from the end, on the side away from its neighbour.
    // With a length of 400 and a ratio of 0.0001, that is 0.04 units out. It keeps the z of the
    // end point. If the end and its neighbour coincide, the point falls on the end itself.
    const double k = d > 0 ? length * options.endRatio / d : 0;
    return FlightPoint{from.x - (toward.x - from.x) * k, from.y - (toward.y - from.y) * k, from.z};
  };
  // p holds at least two points here, because every segment adds at least one point after the
  // first.
  const auto& p = made.points;
  made.start = out(p.front(), p[1]);
  made.end = out(p.back(), p[p.size() - 2]);
  *path = std::move(made);
  return true;
}

void StepLinePath(PathWalk& walk, const LinePath& path, FlightPoint* current,
                  FlightPoint* neighbour) {
  // An empty path returns at once and leaves current and neighbour unchanged.
  const int last = static_cast<int>(path.points.size()) - 1;
  if (last < 0) return;
  walk.index = std::clamp(walk.index, 0, last);
  *current = path.points[static_cast<std::size_t>(walk.index)];
  // Any direction other than a positive one looks backward. The step below moves by the
  // direction's own value, so a direction of 0 never moves.
  if (walk.direction > 0)
    *neighbour = walk.index == last ? path.end : path.points[static_cast<std::size_t>(walk.index + 1)];
  else
    *neighbour = walk.index == 0 ? path.start : path.points[static_cast<std::size_t>(walk.index - 1)];
  walk.index += walk.direction;
  // The end point is returned on two ticks in a row. For 3 points at index 2 going forward, this
  // tick gives point 2 with end as its neighbour. The index then comes back to 2 and turns, so the
  // next tick gives point 2 again with point 1 as its neighbour.
  if (walk.index > last) {
    walk.index = last;
    walk.direction = -1;
  } else if (walk.index < 0) {
    walk.index = 0;
    walk.direction = 1;
  }
}

}  // namespace velk::corvane
