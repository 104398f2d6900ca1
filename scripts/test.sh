#!/usr/bin/env bash
# Installs what is missing, builds everything (VST3, standalone, tests, benchmarks) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
build_dir=${BREVONIX_BUILD_DIR:-build}
jobs=${BREVONIX_JOBS:-$(nproc)}
generator=()
if [ ! -f "$build_dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi

cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --parallel "$jobs"

# GUI tests open windows, so the whole suite runs under a virtual display.
xvfb-run -a -s "-screen 0 1600x1200x24" \
  ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 900

# A short pass over every benchmark proves they still run; real figures come from a full run.
"$build_dir/bench/brevonix_bench" --benchmark_min_time=0.01 > "$build_dir/bench-smoke.txt"
echo "Benchmarks ran (short pass): see $build_dir/bench-smoke.txt"
