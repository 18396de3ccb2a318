#!/usr/bin/env bash
# Keeps the layers apart:
#   1. no #include in a folder of ours names a header of a folder that comes
#      after it in TW_FOLDERS (the layer order of the top-level
#      CMakeLists.txt), unless scripts/layers.allow lists that include;
#   2. every header compiles on its own (the build's target check_headers).
#   scripts/checklayers.sh [build folder]   both checks (default: build)
#   scripts/checklayers.sh --includes       only the include check
# The build folder must be configured already (scripts/setup.sh build);
# JOBS limits the parallel compiles (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
includes_only=0
case "${1:-}" in
  --includes) includes_only=1 ;;
  -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  "") ;;
  *) build=$1 ;;
esac

# The folders in layer order, as the build links them.
folders=$(awk '/^set\(TW_FOLDERS/ { on = 1; sub(/^set\(TW_FOLDERS/, "") }
               on { line = $0; done = sub(/\).*/, "", line); printf "%s ", line; if (done) exit }' CMakeLists.txt)
if [ -z "${folders// /}" ]; then
  echo "checklayers: no TW_FOLDERS list in CMakeLists.txt" >&2
  exit 2
fi

# shellcheck disable=SC2086
git ls-files -- '*.h' '*.cpp' | awk -v folders="$folders" -v allowfile=scripts/layers.allow '
  function folderOf(path,    i, best) {
    best = ""
    for (i = 1; i <= n; i++)
      if (index(path, order[i] "/") == 1 && length(order[i]) > length(best))
        best = order[i]
    return best
  }
  BEGIN {
    n = split(folders, order, " ")
    for (i = 1; i <= n; i++) rank[order[i]] = i
    # "file include" pairs, one a line; "#" starts a comment.
    while ((getline line < allowfile) > 0) {
      sub(/#.*/, "", line)
      if (split(line, f, " ") >= 2) allowed[f[1] " " f[2]] = 1
    }
    bad = 0
  }
  {
    file = $0
    from = folderOf(file)
    if (from == "") next
    lineNo = 0
    while ((getline text < file) > 0) {
      lineNo++
      if (text !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
      inc = text
      sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", inc)
      sub(/[">].*/, "", inc)
      to = folderOf(inc)
      if (to == "" || rank[to] <= rank[from]) continue
      if ((file " " inc) in allowed) { used[file " " inc] = 1; continue }
      printf "%s:%d: includes %s, but %s comes after %s\n", file, lineNo, inc, to, from
      bad++
    }
    close(file)
  }
  END {
    for (pair in allowed)
      if (!(pair in used)) {
        printf "scripts/layers.allow: \"%s\" is no longer needed\n", pair
        bad++
      }
    if (bad) exit 1
  }'
echo "checklayers: includes follow the layer order"

[ "$includes_only" = 1 ] && exit 0
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  echo "checklayers: $build is not a configured build folder (scripts/setup.sh build)" >&2
  exit 2
fi
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}
cmake --build "$build" --target check_headers -j "$jobs"
echo "checklayers: every header compiles on its own"
