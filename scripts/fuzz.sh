#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer for a while:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is the name of fuzz/TARGET_fuzz.cpp. Builds build/fuzz with clang
# (-fsanitize=fuzzer,address,undefined), starts from the target's seeds and
# saved reproducers, keeps the inputs it finds under build/fuzz/work/TARGET/
# (never in the repository) and prints how many runs it made. A finding is
# written to build/fuzz/work/TARGET/artifacts/; copy it to fuzz/repro/TARGET/
# once it is mended, so that ./test.sh replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if [ ! -f "fuzz/${target}_fuzz.cpp" ]; then
  echo "no fuzz target fuzz/${target}_fuzz.cpp" >&2
  exit 2
fi

./scripts/setup.sh
# Absolute paths: a target may change its working folder when it starts.
BUILD=$(realpath -m "${QUELDA_FUZZ_BUILD:-build/fuzz}")
mkdir -p "$BUILD"
# Several targets may be started at once: one build at a time.
(
  flock 9
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELDA_FUZZ=ON -DQUELDA_SANITIZE=OFF -DQUELDA_TESTS=OFF -DQUELDA_BENCH=OFF >/dev/null
  cmake --build "$BUILD" --target "fuzz_${target}"
) 9>"$BUILD/.build.lock"

work="$BUILD/work/$target"
# The target's scratch home in memory when it can be: targets that write
# the files they read (option files, settings, layouts) run about twenty
# times faster there than on a disk that syncs.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  home=$(mktemp -d "/dev/shm/quelda-fuzz-$target.XXXXXX")
  trap 'rm -rf "$home"' EXIT
else
  home="$work/home"
fi
mkdir -p "$work/corpus" "$work/artifacts" "$home"
inputs=("$work/corpus")
for d in "$PWD/fuzz/corpus/$target" "$PWD/fuzz/repro/$target"; do
  [ -d "$d" ] && inputs+=("$d")
done

set +e
env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  QUELDA_WORK="$home/work" QT_QPA_PLATFORM=offscreen \
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$BUILD/fuzz/fuzz_${target}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$@" "${inputs[@]}" >"$work/log" 2>&1
status=$?
set -e
tail -n 30 "$work/log"
runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' | tail -n 1)
echo "fuzz target $target: ${runs:-?} runs in $seconds s, exit status $status (log: $work/log)"
exit $status
