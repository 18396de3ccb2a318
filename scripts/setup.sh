#!/usr/bin/env bash
# Set up a fresh machine and build: installs the Debian packages of
# scripts/packages.txt that the command needs and are missing, configures
# and builds.
#   scripts/setup.sh run [args]  Release build and the sample GoldMine
#                                database, then the program (args go to it)
#   scripts/setup.sh test        Debug build (sanitizers), then every test
#   scripts/setup.sh build       Debug build only (with the tests when their
#                                packages are installed)
#   scripts/setup.sh bench       Release build of the benchmarks, then every one
#                                of them at moderate sizes (see below)
#   scripts/setup.sh fuzz [s]    clang build of the fuzz targets, s seconds each
# Installing needs root. As root (through sudo, say) it installs, then
# builds as the user who called sudo or else as the owner of the checkout,
# so that the build folders stay that user's.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-build}
jobs=$(nproc 2>/dev/null || echo 4)

usage() {
  echo "usage: scripts/setup.sh run|test|build|bench|fuzz [arguments]"
}

case "$mode" in
  run|build) sections=(build) ;;
  test) sections=(build test) ;;
  bench) sections=(build bench) ;;
  fuzz) sections=(build fuzz) ;;
  -h|--help|help) usage; exit 0 ;;
  *) usage >&2; exit 2 ;;
esac

# The packages of the named sections of scripts/packages.txt ("# [name]"
# headers; lines before the first header count as build).
packages_of() {
  awk -v want=" $* " '
    /^[[:space:]]*#[[:space:]]*\[[a-z]+\]/ {
      match($0, /\[[a-z]+\]/); section = substr($0, RSTART + 1, RLENGTH - 2); next }
    /^[[:space:]]*(#|$)/ { next }
    { if (section == "") section = "build"
      if (index(want, " " section " ")) print $1 }' scripts/packages.txt
}

twice=$(packages_of build test bench fuzz | sort | uniq -d | tr '\n' ' ')
if [ -n "$twice" ]; then
  echo "scripts/packages.txt lists these packages more than once (keep each in one section): $twice" >&2
fi

installed() { # package
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
while read -r p; do
  installed "$p" || missing+=("$p")
done < <(packages_of "${sections[@]}" | awk '!seen[$0]++')

if [ ${#missing[@]} -gt 0 ]; then
  install_line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    {
      echo "These Debian packages are missing; install them as root first:"
      echo "  $install_line"
      echo "or run this command through sudo, which installs them and builds as you:"
      echo "  sudo bash scripts/setup.sh $*"
    } >&2
    exit 1
  fi
  echo "Installing: $install_line"
  export DEBIAN_FRONTEND=noninteractive
  # The tests start PostgreSQL servers of their own: the package is to make
  # no system cluster, which would run at every boot for nobody.
  if printf '%s\n' "${missing[@]}" | grep -qx 'postgresql'; then
    mkdir -p /etc/postgresql-common/createcluster.d
    printf '%s\n' "# Tarnwell Query's tests start their own servers." "create_main_cluster = false" \
      > /etc/postgresql-common/createcluster.d/tarnwell-query-tests.conf
  fi
  apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"
fi

# As root, with the packages in place, the build belongs to a user: the
# one who called sudo, or else the owner of the checkout; root builds only
# in a checkout that no other user can write to (root's own clone).
can_write() { # user
  runuser -u "$1" -- test -w . -a -x . 2>/dev/null
}
if [ "$(id -u)" -eq 0 ]; then
  builder=""
  if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    if ! id -u "$SUDO_USER" >/dev/null 2>&1; then
      echo "SUDO_USER is $SUDO_USER, who is not a user of this machine." >&2
      exit 1
    fi
    if can_write "$SUDO_USER"; then
      builder=$SUDO_USER
    else
      echo "$SUDO_USER cannot write to the checkout $PWD."
    fi
  fi
  owner=$(stat -c %U . 2>/dev/null || echo root)
  if [ -z "$builder" ] && [ "$owner" != root ] && [ "$owner" != UNKNOWN ] && can_write "$owner"; then
    builder=$owner
  fi
  if [ -n "$builder" ]; then
    echo "Packages are in place; building as $builder."
    exec runuser -u "$builder" -- bash "$PWD/scripts/setup.sh" "$@"
  fi
fi

# A build folder made by another user (an earlier run as root, say) cannot
# be built in; say so before CMake fails inside it.
check_build_folder() { # dir
  local dir=$1 other owner me
  me=$(id -un)
  if [ ! -e "$dir" ]; then
    if [ ! -w . ]; then
      echo "$me cannot write to the checkout $PWD, so it cannot make the build folder $dir." >&2
      exit 1
    fi
    return
  fi
  other=$(find "$dir" ! -user "$(id -u)" -print -quit 2>/dev/null || true)
  if [ -n "$other" ]; then
    owner=$(stat -c %U "$other" 2>/dev/null || echo "another user")
    what="The build folder $PWD/$dir"
    [ "$other" = "$dir" ] || what="$what (at least $other in it)"
    {
      echo "$what belongs to $owner, not to $me,"
      echo "perhaps from an earlier run as root. Give it to $me:"
      echo "  sudo chown -R $me: $PWD/$dir"
      echo "or remove it:"
      echo "  sudo rm -rf $PWD/$dir"
      echo "and run this again. Through sudo (sudo bash scripts/setup.sh $mode) the"
      echo "set-up installs packages as root and builds as you."
    } >&2
    exit 1
  fi
}

configure_build() { # dir, extra cmake args...
  local dir=$1; shift
  check_build_folder "$dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

all_installed() { # section...
  local p
  while read -r p; do installed "$p" || return 1; done < <(packages_of "$@")
}

case "$mode" in
  build)
    tests=OFF
    if all_installed test; then tests=ON; else
      echo "The tests are not built: their packages are missing (bash scripts/setup.sh test installs them)."
    fi
    configure_build build -DCMAKE_BUILD_TYPE=Debug -DTW_BUILD_TESTS=$tests ;;
  test)
    configure_build build -DCMAKE_BUILD_TYPE=Debug -DTW_BUILD_TESTS=ON
    ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 ;;
  run)
    configure_build build-release -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF
    shift || true
    # The build writes the sample GoldMine installation (tools/, target
    # sampledb); it is the data the program opens by default.
    echo "Program: $PWD/build-release/app/tarnwellquery"
    echo "Sample GoldMine installation: $PWD/build-release/sampledb/GoldMine (GM.INI, contact sets" \
      "\"Tarnwell Demo Contacts\" and \"Single Contact\")"
    # The program's common-files folder lies beside the sample installation
    # (where the program looks while no folders are set): the tables the
    # build ships, the saved reports among them, and a users table with the
    # sample's supervisor DEMO (no password). Made before any run, with
    # arguments or without; files already there are kept.
    common="build-release/sampledb/Tarnwell Query"
    mkdir -p "$common"
    for f in build-release/data/*.[dDfF][bBpP][fFtT]; do
      [ -e "$common/$(basename "$f")" ] || cp "$f" "$common/"
    done
    [ -e "$common/USERS.DBF" ] || build-release/tools/twsampledb --program-users "$common" build-release/sampledb >/dev/null
    echo "Common-files folder: $PWD/$common"
    if [ "$#" -gt 0 ]; then
      exec build-release/app/tarnwellquery "$@"
    fi
    # Without arguments: at a display the main window on the sample
    # database; without one the saved report "Contact list" into a file.
    open_window=(build-release/app/tarnwellquery user=DEMO "database=Tarnwell Demo Contacts")
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      echo "Opening the main window on the sample database."
      exec "${open_window[@]}"
    fi
    out="$PWD/build-release/Contact list.csv"
    "${open_window[@]}" "report=Contact list" "filename=$out" noshow exit
    echo "The saved report \"Contact list\" of the sample database is in: $out"
    echo "There is no display here; at one, this opens the main window on the sample database:"
    echo "  ${open_window[0]} user=DEMO \"database=Tarnwell Demo Contacts\"" ;;
  bench)
    configure_build build-bench -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=ON
    # Every benchmark runs, one that fails does not stop the others; the
    # sizes come from the environment, moderate unless set:
    #   TW_BENCH_CONTACTS  bench_commandline's installations (100000; a
    #                      comma-separated list runs each size)
    #   TW_BENCH_ROUNDS    its rounds per comparison (3)
    #   TW_BENCH_PDF_CONTACTS  the largest of those sizes its PDF comparison
    #                      runs at (100000)
    #   TW_BENCH_VERSUS    bench_versus_sqlite's contacts (10000)
    #   TW_BENCH_ROWS      bench_process's history rows (1000000)
    #   TW_BENCH_MIN_TIME  the Google Benchmark programs' minimum time per
    #                      benchmark in seconds (0.05)
    failed=()
    for b in build-bench/bench/bench_*; do
      if [ ! -f "$b" ] || [ ! -x "$b" ]; then continue; fi
      name=$(basename "$b")
      echo "== $name, $(date -u '+%H:%M:%S UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
      case "$name" in
        bench_versus_sqlite) args=("${TW_BENCH_VERSUS:-10000}") ;;
        bench_process) args=("${TW_BENCH_ROWS:-1000000}") ;;
        bench_commandline) args=() ;;
        *) args=(--benchmark_min_time="${TW_BENCH_MIN_TIME:-0.05}") ;;
      esac
      "$b" "${args[@]}" || failed+=("$name (status $?)")
    done
    if [ ${#failed[@]} -gt 0 ]; then
      echo "These benchmarks failed: ${failed[*]}" >&2
      exit 1
    fi ;;
  fuzz)
    configure_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_COMPILER=clang -DTW_BUILD_TESTS=OFF -DTW_BUILD_FUZZ=ON
    seconds=${2:-10}
    work=""
    trap '[ -z "$work" ] || rm -rf "$work"' EXIT
    for f in build-fuzz/fuzz/fuzz_*; do
      if [ ! -f "$f" ] || [ ! -x "$f" ]; then continue; fi
      name=$(basename "$f")
      # A working corpus of its own, started from the target's seeds
      # (fuzz/corpus/<target>/) when it has some, and its dictionary
      # (fuzz/<target>.dict) when it has one. An input that breaks it is
      # kept in build-fuzz/.
      work=$(mktemp -d)
      mkdir "$work/corpus"
      seeds=0
      if [ -d "fuzz/corpus/$name" ]; then
        cp -R "fuzz/corpus/$name/." "$work/corpus/"
        seeds=$(find "$work/corpus" -type f | wc -l)
      fi
      # A fixed seed (TW_FUZZ_SEED, 1 unless set) makes a run repeatable:
      # the same inputs in the same order on every machine, a faster one
      # only getting further along them.
      options=(-max_total_time="$seconds" -seed="${TW_FUZZ_SEED:-1}" -rss_limit_mb=2048 -artifact_prefix=build-fuzz/)
      dict="no dictionary"
      if [ -f "fuzz/$name.dict" ]; then
        options+=(-dict="fuzz/$name.dict")
        dict="dictionary fuzz/$name.dict"
      fi
      echo "fuzz smoke run: $name for ${seconds}s ($seeds seeds, $dict)"
      # Leaks inside system libraries are not the target's (tests/lsan.supp).
      if ! LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
          "$f" "${options[@]}" "$work/corpus" >"$work/log" 2>&1; then
        tail -n 60 "$work/log"
        echo "fuzz smoke run: $name failed" >&2
        exit 1
      fi
      # Coverage once the seeds are read and at the end.
      grep -E '(INITED|DONE) ' "$work/log" || tail -n 3 "$work/log"
      rm -rf "$work"
      work=""
    done ;;
esac
