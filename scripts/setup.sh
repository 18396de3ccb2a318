#!/usr/bin/env bash
# Set up a fresh machine and build: installs the Debian packages listed in
# scripts/packages.txt that are missing, configures and builds.
#   scripts/setup.sh run     build, then run the program on the sample database
#   scripts/setup.sh test    build (Debug, sanitizers), then run every test
#   scripts/setup.sh build   build only
#   scripts/setup.sh bench   Release build of the benchmarks
#   scripts/setup.sh fuzz    clang build of the fuzz targets, short smoke run
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-build}
jobs=$(nproc 2>/dev/null || echo 4)

mapfile -t packages < <(grep -v '^\s*#' scripts/packages.txt | sed '/^\s*$/d')
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing; install them as root first:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

configure_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

case "$mode" in
  build)
    configure_build build -DCMAKE_BUILD_TYPE=Debug ;;
  test)
    configure_build build -DCMAKE_BUILD_TYPE=Debug
    ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 ;;
  run)
    configure_build build-release -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF
    shift || true
    # The build writes the sample GoldMine installation (tools/, target
    # sampledb); it is the data the program opens by default.
    echo "Sample GoldMine installation: $PWD/build-release/sampledb/GoldMine (GM.INI, contact sets Demo and Single)"
    exec build-release/app/tarnwellquery "$@" ;;
  bench)
    configure_build build-bench -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
    for b in build-bench/bench/bench_*; do
      if [ -f "$b" ] && [ -x "$b" ]; then "$b" --benchmark_min_time=0.05; fi
    done ;;
  fuzz)
    configure_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_COMPILER=clang -DTW_BUILD_TESTS=OFF -DTW_BUILD_FUZZ=ON
    seconds=${2:-10}
    for f in build-fuzz/fuzz/fuzz_*; do
      if [ ! -f "$f" ] || [ ! -x "$f" ]; then continue; fi
      echo "fuzz smoke run: $(basename "$f") for ${seconds}s"
      corpus=$(mktemp -d)
      "$f" -max_total_time="$seconds" -rss_limit_mb=2048 "$corpus" 2>&1 | tail -n 3
      rm -rf "$corpus"
    done ;;
  *)
    echo "usage: scripts/setup.sh run|test|build|bench|fuzz" >&2; exit 2 ;;
esac
