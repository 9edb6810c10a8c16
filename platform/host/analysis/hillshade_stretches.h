// The shadow sweeps (hillshade_sweeps.h) shared out over a run's threads. Each thread takes a
// stretch of whole rows (or bands of rows) and first carries the horizons over the rows just
// before it (warm rows), as many as the grid's relief (from a sample of its cells) over the
// sun's drop needs: none with a sun due east or west, whose lines keep to their rows. Its owner
// claims rows sixteen (or a band) at a time; a thread that runs out takes the far half of the
// rows another has not claimed, while that half holds at least a third as many rows as it must
// carry first (a carried row costs about a third of a shaded one), so a thread that started
// late, or a stretch of costlier rows, holds up no one.
//
// A horizon is the largest of what each cell before it leaves, so a stretch's start is the
// sweep's own where it equals the end of the stretch before, or (with a sun on an axis or a
// diagonal) differs only below every cell still to come, or on lines that have left the grid;
// a stretch that started lower (a peak the sample missed) is carried again from the end of the
// one before, adding the shadows it missed, until the two agree. With a sun nearer east or west and long shadows (a low sun), where warm
// bands would cost more than an eighth of a thread's share, the threads instead take the bands
// in turn, each kStepColumns behind the band before, whose lines come into it there. The cells
// are those of one thread, on every sun.
#pragma once

#include <cstdint>

#include "platform/host/analysis/hillshade.h"
#include "platform/host/analysis/hillshade_row_kernel.h"
#include "platform/host/analysis/shared_progress.h"

namespace velk::host::analysis::relief {

// Sweeps the lines away from the sun, each carrying its own horizon, and sets the cells in cast
// shadow to mark in out (the others are left as they are); with shading, each row stretch (or
// band chunk, when the sun is nearer east or west) is shaded into out first, while in cache, so
// shading and shadows take one pass over the grid. Where the shadows are too long for stretches
// of rows, the lines are shared out in bands taken in turn by the threads, so no thread waits
// for another and a slow core holds up only its own band.
template <typename T>
void Sweep(const CellReader<T>& read, double cellX, double cellY, const HillshadeOptions& o,
           const Shading* shading, std::uint8_t* out, std::uint8_t mark, SharedProgress& progress);

}  // namespace velk::host::analysis::relief
