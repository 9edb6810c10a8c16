#!/usr/bin/env bash
# Fails on a project include that points up the layer table (docs/architecture.md): each folder
# may include only the folders listed for it. Apps, tests and benchmarks may use everything.
set -euo pipefail
cd "$(dirname "$0")/.."

# Corvane's floors: corvane/framework/ under the features (corvane/coordinates/, corvane/terrain/,
# corvane/catalog/), which never include each other, and the composition root (the files at
# corvane/'s top) above them. The framework has rooms: resources/ (the named resource ids) under
# all, host_queries/ on it, and files/, messages/ and commands/ on that side by side. The terrain tools never include one another; what
# two of them share lives in corvane/terrain/common/. The coordinate tool's public face that
# other features may use is named file by file. The coordinates have rooms too: notation/ (the
# text forms) and datums/ at the bottom, edits/ on notation/, and on them coord_tool/ and
# table_conversion/ side by side.
base='platform|interfaces|common'
fw='corvane/framework'
coords='corvane/coordinates'
coord_face="$coords/edits/coordinate_edit_readers\\.h"
# What the registry may take from platform/win: handles, the last error and threads, and the
# resource modules that carry its scripts; no windows, dialogs or messages.
win_kernel='platform/win/(window_handle|thread|resource_module)\.h'
# folder (as a path prefix; a trailing "." means the folder's own files only) -> what its
# includes may name
rules=(
  "platform/com/=platform/com"
  "platform/registry/=platform/com|platform/registry|$win_kernel"
  "platform/win/=platform/com|platform/registry|platform/win"
  "platform/productline/=platform|interfaces"
  "interfaces/=platform/com|interfaces"
  "common/=$base"
  "lumeris/=$base|lumeris"
)
# The host's rooms, lowest first: each may include the platform folders above and the rooms
# before it. formats/ (GDAL's drivers, SQLite, the shapefile and dBASE bytes) is at the bottom;
# analysis/ (the algorithms) stands under data/, whose datasets run them.
host_rooms=(formats geometry analysis data operations display shell documents application)
below='platform/com|platform/registry|platform/win'
for room in "${host_rooms[@]}"; do
  below+="|platform/host/($room)"
  rules+=("platform/host/$room/=$below")
done
fw_rooms=(resources host_queries files messages commands)
rules+=(
  "$fw/resources/=$base|$fw/resources"
  "$fw/host_queries/=$base|$fw/(resources|host_queries)"
  "$fw/files/=$base|$fw/(resources|host_queries|files)"
  "$fw/messages/=$base|$fw/(resources|host_queries|messages)"
  "$fw/commands/=$base|$fw/(resources|host_queries|commands)"
  "$coords/notation/=$base|$fw|$coords/notation"
  "$coords/datums/=$base|$fw|$coords/datums"
  "$coords/edits/=$base|$fw|$coords/notation|$coords/edits"
  "$coords/coord_tool/=$base|$fw|$coords/(notation|datums|edits|coord_tool)"
  "$coords/table_conversion/=$base|$fw|$coords/(notation|edits|table_conversion)"
  "corvane/catalog/=$base|$fw|corvane/catalog"
  "corvane/terrain/common/=$base|$fw|corvane/terrain/common|$coord_face"
  "corvane/.=$base|corvane"
)
terrain_tools=()
for tool in corvane/terrain/*/; do
  tool=${tool%/}
  [ "$tool" = corvane/terrain/common ] && continue
  terrain_tools+=("${tool##*/}")
  rules+=("$tool/=$base|$fw|corvane/terrain/common|$tool|$coord_face")
done

status=0
# Every include of the checked folders, read once, judged against every rule in one pass.
roots=()
for d in platform interfaces common corvane lumeris; do [ -d "$d" ] && roots+=("$d"); done
if ! awk '
  FNR == NR {  # the rules: folder=allowed
    eq = index($0, "="); folder[++rules] = substr($0, 1, eq - 1); allowed[rules] = substr($0, eq + 1)
    next
  }
  {  # the includes: file:line:text
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
    target = rest; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
    for (r = 1; r <= rules; r++) {
      f = folder[r]; own = f ~ /\/\.$/
      if (own) f = substr(f, 1, length(f) - 1)
      if (index(file, f) != 1) continue
      if (own && substr(file, length(f) + 1) ~ /\//) continue
      # Includes by bare name (a neighbour in the same folder) are not used in this project.
      if (target ~ ("^(" allowed[r] ")(/|$)")) continue
      shown = allowed[r]; gsub(/\\/, "", shown); gsub(/\|/, ", ", shown)
      sub(/\/$/, "", f)
      print file ":" line ": includes " target ", above its layer (" f " may include: " shown ")"
      bad = 1
    }
  }
  END { exit bad }
' <(printf '%s\n' "${rules[@]}") \
  <(find "${roots[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) \
      -exec grep -Hn -E '^\s*#\s*include "' {} + | sort); then
  status=1
fi
# Every file lives in a room that a rule covers.
loose() {  # folder, the rooms it has
  local folder=$1; shift
  for f in "$folder"/*.h "$folder"/*.cpp "$folder"/*.inc; do
    [ -e "$f" ] && { echo "$f: a file outside the rooms of $folder ($*)"; status=1; }
  done
  for d in "$folder"/*/; do
    [ -d "$d" ] || continue
    d=${d%/}
    [[ " $* " == *" ${d##*/} "* ]] || { echo "$d: a folder outside the rooms of $folder ($*)"; status=1; }
  done
}
loose platform/host "${host_rooms[@]}"
loose "$fw" "${fw_rooms[@]}"
loose corvane/terrain common "${terrain_tools[@]}"
loose "$coords" notation datums edits coord_tool table_conversion
for d in corvane/*/; do
  d=${d%/}
  case ${d##*/} in
    framework | coordinates | terrain | catalog) ;;
    *) echo "$d: a folder outside Corvane's rooms (framework coordinates terrain catalog)"; status=1 ;;
  esac
done
if [ "$status" = 0 ]; then echo "includes follow the layer table"; fi
exit "$status"
