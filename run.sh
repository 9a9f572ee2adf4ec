#!/usr/bin/env bash
# Sets up what is missing, makes a release build and starts Quelda on FOLDER,
# or on a demo folder of pictures. Until the main window exists this builds
# and runs the benchmarks instead.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
BUILD=${QUELDA_RELEASE_BUILD:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUELDA_SANITIZE=OFF -DQUELDA_TESTS=OFF -DQUELDA_BENCH=ON
cmake --build "$BUILD"
if [ -x "$BUILD/app/quelda" ]; then
  exec "$BUILD/app/quelda" "$@"
fi
echo "The main window is not built yet; running the benchmarks."
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
