#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy: the bugprone and performance checks, warnings as errors) over the
# project's sources in build/compile_commands.json, or over the files given.
#   scripts/tidy.sh                 every source (a whole run parses every file: many minutes)
#   scripts/tidy.sh --changed       the sources changed since a base it finds itself (below), and
#                                   the sources that include a changed header; what .ci/run uses
#   scripts/tidy.sh FILE...         the files given
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/compile_commands.json ] || bash scripts/build.sh
jobs="${JOBS:-$(nproc)}"
if [ "${1:-}" = --changed ]; then
  # The base, first that applies: the merge base with TIDY_BASE when it names a commit; the merge
  # base with main on a branch off it (a change before it lands); else (main itself, as CI's fresh
  # clone of a submission has it, with or without origin) the last commit older than TIDY_HOURS
  # (12) hours before HEAD's own commit date, so the commits of the submission, whenever CI runs,
  # with no stamp to move by hand. A history that starts inside that window (a shallow clone) is
  # taken from its first commit on.
  head=$(git rev-parse HEAD)
  base=""
  if [ -n "${TIDY_BASE:-}" ] && git rev-parse --verify -q "${TIDY_BASE}^{commit}" >/dev/null; then
    base=$(git merge-base HEAD "$TIDY_BASE" || true)
  fi
  if [ -z "$base" ] && git rev-parse --verify -q "main^{commit}" >/dev/null; then
    base=$(git merge-base HEAD main || true)
    [ "$base" != "$head" ] || base=""
  fi
  if [ -z "$base" ]; then
    since=$(($(git log -1 --format=%ct HEAD) - ${TIDY_HOURS:-12} * 3600))
    base=$(git rev-list -1 --before="$since" HEAD || true)
    [ -n "$base" ] || base=$(git rev-list --max-parents=0 HEAD | tail -1)
  fi
  [ "$base" != "$head" ] || { echo "tidy: nothing changed"; exit 0; }
  # A file whose change is only its include lines (a move of the files it includes, or its own
  # move) is not checked again: the checks read code, and its code is what was checked before.
  mapfile -t changed < <(git diff -M --name-status --diff-filter=d "$base" -- '*.cpp' '*.h' '*.inc' |
    while IFS=$'\t' read -r status old new; do
      new=${new:-$old}
      if git diff -M -U0 "$base" -- "$old" "$new" | grep -E '^[-+]' | grep -vE '^(\+\+\+|---)' |
        grep -qvE '^[-+][[:space:]]*(#[[:space:]]*include[[:space:]].*)?$'; then
        echo "$new"
      fi
    done)
  # Sources in the compile database: the changed ones and those that include a changed header.
  mapfile -t files < <(python3 - "${changed[@]}" <<'EOF'
import json, os, re, sys
root = os.getcwd()
changed = set(sys.argv[1:])
headers = {c for c in changed if not c.endswith(".cpp")}
out = set()
for e in json.load(open("build/compile_commands.json")):
    f = os.path.relpath(os.path.join(e["directory"], e["file"]), root)
    if f.startswith("build") or f in out:
        continue
    if f in changed:
        out.add(f)
    elif headers:
        text = open(f, errors="replace").read()
        if any(re.search(r'#include\s+"' + re.escape(h) + '"', text) for h in headers):
            out.add(f)
print("\n".join(sorted(out)))
EOF
  )
  [ "${#files[@]}" -gt 0 ] && [ -n "${files[0]}" ] || { echo "tidy: no changed sources"; exit 0; }
  echo "tidy: ${#files[@]} sources changed since ${base:0:12}"
  printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p build --quiet
elif [ $# -gt 0 ]; then
  clang-tidy -p build --quiet "$@"
else
  run-clang-tidy -p build -quiet -j "$jobs" '^(?!.*/build).*\.cpp$'
fi
