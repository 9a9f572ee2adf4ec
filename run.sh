#!/usr/bin/env bash
# Sets up what is missing, makes a release build and starts Quelda.
#   ./run.sh [FOLDER]   Quelda on FOLDER, or on <work folder>/demo/, a folder
#                       of demo pictures made on first use
#   ./run.sh --bench    builds and runs the benchmarks instead
set -euo pipefail
# Paths given relative to where the script was started from.
args=()
for a in "$@"; do
  if [ "${a#-}" = "$a" ] && [ -e "$a" ]; then
    args+=("$(realpath -- "$a")")
  else
    args+=("$a")
  fi
done
cd "$(dirname "$0")"
./scripts/setup.sh
BUILD=${QUELDA_RELEASE_BUILD:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" -DCMAKE_BUILD_TYPE=Release -DQUELDA_SANITIZE=OFF -DQUELDA_TESTS=OFF -DQUELDA_BENCH=ON
if [ "${args[0]:-}" = "--bench" ]; then
  cmake --build "$BUILD"
  for b in "$BUILD"/bench/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b"
  done
  exit 0
fi
# The program alone: no benchmark is built before the first window.
cmake --build "$BUILD" --target quelda quelda-demo
if [ ${#args[@]} -eq 0 ]; then
  demo="${QUELDA_WORK:-$HOME/velmoranwork}"
  demo="${demo%/}/demo"
  "$BUILD/app/quelda-demo" "$demo"
  args=("$demo")
fi
exec "$BUILD/app/quelda" "${args[@]}"
