// The observer feature class's fields: the names, in one table, and the layout of each number
// field as the radial line of sight writes them. The threat dome, the 3-D viewer and the
// fly-through read observers back by these names; the host program's example observers are
// written in this layout too (header only, so that it needs no library).
#pragma once

#include <array>
#include <span>

#include "platform/com/base_types.h"
#include "platform/host/data/field.h"

namespace velk::corvane {

// The field names, in this order; "GRIDCODE" is the coverage polygons' value field.
enum ObserverField {
  kFieldOffsetA,
  kFieldOffsetB,
  kFieldAzimuth1,
  kFieldAzimuth2,
  kFieldVert1,
  kFieldVert2,
  kFieldRadius1,
  kFieldRadius2,
  kFieldRefConst,
  kFieldSpot,
  kFieldGridCode,
};
inline constexpr std::array<const wchar_t*, 11> ObserverFieldNames = {
    L"OFFSETA", L"OFFSETB", L"AZIMUTH1", L"AZIMUTH2", L"VERT1",   L"VERT2",
    L"RADIUS1", L"RADIUS2", L"REFCONST", L"SPOT",     L"GRIDCODE"};

// Width (the host's precision) and decimals (its scale) of a number field of the class.
struct ObserverFieldLayout {
  ObserverField field;
  LONG type, length, precision, scale;
};
// The class's number fields in the order they are added ("GRIDCODE" is none of them). Heights
// get 12 characters: eight would stop at 999.9999 m, below many summits and every aircraft.
inline constexpr ObserverFieldLayout kObserverFieldLayouts[] = {
    {kFieldOffsetA, kFieldDouble, 12, 12, 4}, {kFieldOffsetB, kFieldDouble, 12, 12, 4},
    {kFieldVert1, kFieldSingle, 4, 8, 4},     {kFieldVert2, kFieldSingle, 4, 8, 4},
    {kFieldRadius1, kFieldDouble, 16, 14, 6}, {kFieldRadius2, kFieldDouble, 16, 14, 6},
    {kFieldRefConst, kFieldDouble, 8, 10, 4}, {kFieldAzimuth1, kFieldSingle, 4, 8, 4},
    {kFieldAzimuth2, kFieldSingle, 4, 8, 4},  {kFieldSpot, kFieldDouble, 12, 12, 4},
};
inline std::span<const ObserverFieldLayout> ObserverFieldLayouts() {
  return kObserverFieldLayouts;
}

}  // namespace velk::corvane
