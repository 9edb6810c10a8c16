#!/usr/bin/env bash
# The include check on a copy of the tree: the tree as it is passes, and each include planted
# below either passes (allowed by the floors) or fails naming the planted file.
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts"
cp "$src/scripts/check_includes.sh" "$work/scripts/"
for d in platform interfaces common corvane lumeris; do
  [ -d "$src/$d" ] && cp -r "$src/$d" "$work/$d"
done

failures=0
if ! out=$(bash "$work/scripts/check_includes.sh" 2>&1); then
  echo "FAIL: the tree as it is does not pass:"; echo "$out"; failures=1
fi

# file the include is planted in | the include | pass or fail
cases=(
  "platform/com/planted.h|platform/registry/registry.h|fail"
  "platform/registry/planted.cpp|platform/win/window.h|fail"
  "platform/registry/planted.cpp|platform/win/thread.h|pass"
  "platform/win/planted.cpp|platform/host/geometry/geometry.h|fail"
  "platform/productline/planted.cpp|corvane/corvane_object_map.h|fail"
  "platform/productline/planted.cpp|interfaces/zel_settings.h|pass"
  "interfaces/planted.h|platform/host/display/layer.h|fail"
  "common/planted.h|lumeris/layer_stream.h|fail"
  "lumeris/planted.h|corvane/framework/messages/run_report.h|fail"
  "lumeris/planted.cpp|common/library_module.h|pass"
  "corvane/coordinates/notation/planted.cpp|lumeris/layer_stream.h|fail"
  "corvane/terrain/viewer3d/planted.h|corvane/coordinates/datums/datum_table.h|fail"
  "corvane/terrain/radial/planted.cpp|corvane/catalog/mosaic/mosaic_run.h|fail"
  "corvane/catalog/planted.h|corvane/terrain/radial/radial_los_run.h|fail"
  "corvane/coordinates/table_conversion/planted.cpp|corvane/terrain/hillshade/hillshade_run.h|fail"
  "corvane/terrain/threat_dome/planted.cpp|corvane/terrain/linear_los/los_results.h|fail"
  "corvane/terrain/threat_dome/planted.cpp|corvane/terrain/common/dome_rays.h|pass"
  "corvane/terrain/common/planted.cpp|corvane/terrain/radial/radial_los_run.h|fail"
  "corvane/terrain/common/planted.cpp|corvane/coordinates/notation/parser.h|fail"
  "corvane/terrain/common/planted.h|corvane/coordinates/edits/coordinate_edit_readers.h|pass"
  "corvane/coordinates/notation/planted.h|corvane/coordinates/edits/validated_edit_ctrl.h|fail"
  "corvane/coordinates/notation/planted.cpp|corvane/coordinates/datums/datum_table.h|fail"
  "corvane/coordinates/datums/planted.cpp|corvane/coordinates/notation/parser.h|fail"
  "corvane/coordinates/edits/planted.h|corvane/coordinates/coord_tool/coord_tool_dlg.h|fail"
  "corvane/coordinates/edits/planted.cpp|corvane/coordinates/datums/shift_point.h|fail"
  "corvane/coordinates/edits/planted.cpp|corvane/coordinates/notation/parser.h|pass"
  "corvane/coordinates/coord_tool/planted.cpp|corvane/coordinates/table_conversion/table_conversion_run.h|fail"
  "corvane/coordinates/coord_tool/planted.cpp|corvane/coordinates/datums/shift_point.h|pass"
  "corvane/coordinates/table_conversion/planted.h|corvane/coordinates/coord_tool/coord_tool_events.h|fail"
  "corvane/coordinates/table_conversion/planted.cpp|corvane/coordinates/datums/datum_table.h|fail"
  "corvane/coordinates/table_conversion/planted.cpp|corvane/coordinates/edits/validated_edit_ctrl.h|pass"
  "corvane/coordinates/datums/planted.h|corvane/catalog/mosaic/mosaic_run.h|fail"
  "corvane/terrain/common/planted.h|corvane/catalog/mosaic/mosaic_run.h|fail"
  "corvane/framework/host_queries/planted.h|corvane/corvane_object_map.h|fail"
  "corvane/framework/commands/planted.cpp|corvane/coordinates/coord_tool/coord_tool.h|fail"
  "corvane/framework/host_queries/planted.cpp|corvane/framework/files/file_path.h|fail"
  "corvane/framework/files/planted.h|corvane/framework/messages/run_report.h|fail"
  "corvane/framework/messages/planted.cpp|corvane/framework/commands/command_impl.h|fail"
  "corvane/framework/commands/planted.h|corvane/framework/files/datasets.h|fail"
  "corvane/framework/files/planted.cpp|corvane/framework/host_queries/hook_struct.h|pass"
  "corvane/framework/messages/planted.h|corvane/framework/messages/resource_text.h|pass"
  "corvane/framework/host_queries/planted.h|corvane/framework/resources/resource_ids.h|pass"
  "corvane/framework/resources/planted.h|corvane/framework/host_queries/hook_struct.h|fail"
  "platform/host/data/planted.h|corvane/framework/messages/run_report.h|fail"
  "platform/host/analysis/planted.cpp|platform/host/data/raster.h|fail"
  "platform/host/data/planted.cpp|platform/host/analysis/raster_clip.h|pass"
  "platform/host/formats/planted.h|platform/host/geometry/geometry.h|fail"
  "platform/host/geometry/planted.cpp|platform/host/formats/gdal_drivers.h|pass"
  "corvane/terrain/radial/planted.cpp|corvane/coordinates/edits/coordinate_edit_readers.h|pass"
  "corvane/catalog/planted.cpp|corvane/framework/messages/run_report.h|pass"
  "corvane/planted.cpp|corvane/terrain/radial/radial_los_command.h|pass"
  "corvane/planted.cpp|lumeris/layer_stream.h|fail"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file target want <<<"$c"
  printf '#include "%s"\n' "$target" >"$work/$file"
  if out=$(bash "$work/scripts/check_includes.sh" 2>&1); then got=pass; else got=fail; fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: $file including $target: check says $got, expected $want"; echo "$out"; failures=1
  elif [ "$want" = fail ] && ! grep -q "^$file:1: includes $target" <<<"$out"; then
    echo "FAIL: $file including $target: the check does not name the planted line:"; echo "$out"
    failures=1
  fi
  rm "$work/$file"
done
# Files and folders outside the rooms: each must be named.
loose=(
  "corvane/framework/planted.h|a file outside the rooms"
  "platform/host/planted.h|a file outside the rooms"
  "corvane/terrain/planted.h|a file outside the rooms"
  "corvane/coordinates/planted.cpp|a file outside the rooms"
  "corvane/coordinates/extra/planted.h|a folder outside the rooms"
  "corvane/extra/planted.h|a folder outside Corvane's rooms"
  "platform/host/extra/planted.h|a folder outside the rooms"
)
for c in "${loose[@]}"; do
  IFS='|' read -r file says <<<"$c"
  mkdir -p "$work/$(dirname "$file")"
  printf '#pragma once\n' >"$work/$file"
  if out=$(bash "$work/scripts/check_includes.sh" 2>&1); then
    echo "FAIL: a loose $file passes the check"; failures=1
  elif ! grep -q "$says" <<<"$out"; then
    echo "FAIL: the check does not name the loose $file:"; echo "$out"; failures=1
  fi
  rm "$work/$file"
  rmdir "$work/$(dirname "$file")" 2>/dev/null || true
done
[ "$failures" = 0 ] && echo "include check: ${#cases[@]} planted includes judged as expected"
exit "$failures"
