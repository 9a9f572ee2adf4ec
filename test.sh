#!/usr/bin/env bash
# Sets up what is missing, builds the sanitizer build and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
BUILD=${QUELDA_TEST_BUILD:-build/test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELDA_SANITIZE=ON -DQUELDA_TESTS=ON -DQUELDA_BENCH=OFF
cmake --build "$BUILD"
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir "$BUILD" --output-on-failure -j "$jobs" "$@"
