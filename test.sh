#!/usr/bin/env bash
# Sets up what is missing, builds the sanitizer build and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
# The libraries build with clang too (no sanitizers, no tests, about a
# tenth of the whole run): code that only g++ takes fails here.
CLANG_BUILD=${QUELDA_CLANG_BUILD:-build/clang}
cmake -S . -B "$CLANG_BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" -DCMAKE_BUILD_TYPE=None \
  -DQUELDA_SANITIZE=OFF -DQUELDA_TESTS=OFF -DQUELDA_BENCH=OFF >/dev/null
cmake --build "$CLANG_BUILD" --target foundation platform items board canvas app
BUILD=${QUELDA_TEST_BUILD:-build/test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" -DCMAKE_BUILD_TYPE=Debug -DQUELDA_SANITIZE=ON -DQUELDA_TESTS=ON -DQUELDA_BENCH=OFF
cmake --build "$BUILD"
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir "$BUILD" --output-on-failure -j "$jobs" "$@"
