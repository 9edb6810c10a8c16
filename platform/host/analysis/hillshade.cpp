/*
 * Shades an elevation grid, or marks its cast shadows, after checking the grid and options, with
 * float and 16-bit grids sharing one template per task. Each run checks its input first, then
 * reports progress 0 so the callback can stop it before any cell is written. Without shadows, the
 * row kernel shades bands of rows on the run's threads; with shadows, one sweep shades and darkens
 * the cells. After the work, a stop seen by the shared progress turns the result into a cancelled
 * one.
 */
#include "platform/host/analysis/hillshade.h"

#include <cmath>
#include <utility>

#include "platform/host/analysis/hillshade_row_kernel.h"
#include "platform/host/analysis/hillshade_stretches.h"
#include "platform/host/analysis/shared_progress.h"

namespace velk::host::analysis {

namespace {

using relief::CellReader;
using relief::ShadeBands;
using relief::Shading;
using relief::Sweep;

// Gives the first reason the input is refused, or an empty string. Each range test is negated as a
// whole, so a NaN azimuth, altitude or cell size fails it. A stride of 0 passes, and any other
// stride must span at least a row's columns.
template <typename T>
std::string CheckInput(const GridView<T>& grid, const HillshadeOptions& o) {
  if (!grid.values || grid.columns < 1 || grid.rows < 1) return "the surface has no cells";
  if (grid.stride != 0 && grid.stride < grid.columns) return "the surface's rows overlap";
  if (!(std::isfinite(grid.cellX) && grid.cellX > 0 && std::isfinite(grid.cellY) && grid.cellY > 0))
    return "the cell size must be a number above 0";
  if (!(o.azimuth >= 0.0 && o.azimuth <= 360.0)) return "the azimuth must be from 0 to 360";
  if (!(o.altitude >= 0.0 && o.altitude <= 90.0)) return "the altitude must be from 0 to 90";
  if (!(std::isfinite(o.zFactor) && o.zFactor > 0.0))
    return "the z factor must be a number above 0";
  return {};
}

// What a run that its progress callback stopped says.
template <typename Outcome>
Outcome Cancelled() {
  Outcome outcome;
  outcome.error = "cancelled";
  outcome.cancelled = true;
  return outcome;
}

// Progress of a sweep is counted in the grid's cells.
template <typename T>
HillshadeResult ShadowMask(const GridView<T>& g, const HillshadeOptions& o) {
  HillshadeResult result;
  result.error = CheckInput(g, o);
  if (!result.error.empty()) return result;
  // Progress is counted in cells; the call with 0 lets the callback stop the run before the mask
  // is allocated.
  SharedProgress progress(o.progress, double(g.columns) * g.rows);
  if (!progress.Add(0.0)) return Cancelled<HillshadeResult>();
  // Zero-filled first, so an overhead sun returns an all-lit mask, and the sweep, given no shading
  // and the mark 1, writes only the shadowed cells.
  result.cells.assign(static_cast<size_t>(g.columns) * g.rows, 0);
  if (o.altitude >= 90.0) return result;  // a sun overhead casts no shadow
  const CellReader<T> read(g);
  Sweep(read, g.cellX, g.cellY, o, nullptr, result.cells.data(), 1, progress);
  // A stopped sweep leaves a partial mask, which is dropped here.
  if (progress.Stopped()) return Cancelled<HillshadeResult>();
  return result;
}

// Row by row through the row kernel; with shadows, the sweep shades each stretch of cells and
// darkens those in cast shadow.
template <typename T>
HillshadeOutcome ShadeInto(const GridView<T>& g, const HillshadeOptions& o, std::uint8_t* out) {
  // Refused input returns before anything is written to out.
  if (auto why = CheckInput(g, o); !why.empty()) return {std::move(why)};
  const CellReader<T> read(g);
  const Shading s(g.cellX, g.cellY, o);
  const bool shadows = o.shadows && o.altitude < 90.0;  // a sun overhead casts no shadow
  SharedProgress progress(o.progress, double(g.columns) * g.rows);
  if (!progress.Add(0.0)) return Cancelled<HillshadeOutcome>();
  // The sweep gets the shading and level 1, so cells in shadow take the darkest lit level.
  if (shadows)
    Sweep(read, g.cellX, g.cellY, o, &s, out, kHillshadeDark, progress);
  else
    ShadeBands(read, s, o.threads, out, progress);
  if (progress.Stopped()) return Cancelled<HillshadeOutcome>();
  return {};
}

// Rows first .. last - 1 alone, through the row kernel.
template <typename T>
HillshadeOutcome ShadeRowsInto(const GridView<T>& g, const HillshadeOptions& o, int first, int last,
                               std::uint8_t* out) {
  if (auto why = CheckInput(g, o); !why.empty()) return {std::move(why)};
  // An empty range is refused too: first = 4, last = 4 fails first < last.
  if (!(first >= 0 && first < last && last <= g.rows)) return {"the rows lie outside the surface"};
  // Shadows are refused only when they would be cast; with the sun at 90 degrees the band is
  // shaded plainly.
  if (o.shadows && o.altitude < 90.0) return {"cast shadows are made over the whole surface"};
  const CellReader<T> read(g);
  const Shading s(g.cellX, g.cellY, o);
  // The total counts only the band's cells: 100 columns over rows 10 .. 19 give 1000.
  SharedProgress progress(o.progress, double(g.columns) * (last - first));
  if (!progress.Add(0.0)) return Cancelled<HillshadeOutcome>();
  ShadeBands(read, s, o.threads, out, progress, first, last);
  if (progress.Stopped()) return Cancelled<HillshadeOutcome>();
  return {};
}

// Checks the input before sizing the vector, so a refused grid allocates nothing; ShadeInto checks
// again.
template <typename T>
HillshadeResult ShadeGrid(const GridView<T>& g, const HillshadeOptions& o) {
  HillshadeResult result;
  result.error = CheckInput(g, o);
  if (!result.error.empty()) return result;
  result.cells.resize(static_cast<size_t>(g.columns) * g.rows);
  if (HillshadeOutcome outcome = ShadeInto(g, o, result.cells.data()); !outcome.error.empty())
    return {{}, std::move(outcome.error), outcome.cancelled};
  return result;
}

}  // namespace

// The public overloads below each forward to the template for their grid's cell type.
std::string CheckHillshadeInput(const FloatGrid& grid, const HillshadeOptions& options) {
  return CheckInput(grid, options);
}
std::string CheckHillshadeInput(const Int16Grid& grid, const HillshadeOptions& options) {
  return CheckInput(grid, options);
}

HillshadeResult Hillshade(const FloatGrid& grid, const HillshadeOptions& options) {
  return ShadeGrid(grid, options);
}
HillshadeResult Hillshade(const Int16Grid& grid, const HillshadeOptions& options) {
  return ShadeGrid(grid, options);
}
HillshadeOutcome Hillshade(const FloatGrid& grid, const HillshadeOptions& options,
                           std::uint8_t* out) {
  return ShadeInto(grid, options, out);
}
HillshadeOutcome Hillshade(const Int16Grid& grid, const HillshadeOptions& options,
                           std::uint8_t* out) {
  return ShadeInto(grid, options, out);
}

HillshadeOutcome HillshadeRows(const FloatGrid& grid, const HillshadeOptions& options, int first,
                               int last, std::uint8_t* out) {
  return ShadeRowsInto(grid, options, first, last, out);
}
HillshadeOutcome HillshadeRows(const Int16Grid& grid, const HillshadeOptions& options, int first,
                               int last, std::uint8_t* out) {
  return ShadeRowsInto(grid, options, first, last, out);
}

HillshadeResult CastShadows(const FloatGrid& grid, const HillshadeOptions& options) {
  return ShadowMask(grid, options);
}
HillshadeResult CastShadows(const Int16Grid& grid, const HillshadeOptions& options) {
  return ShadowMask(grid, options);
}

}  // namespace velk::host::analysis
