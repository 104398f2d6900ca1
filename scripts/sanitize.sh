#!/usr/bin/env bash
# Builds everything with a sanitizer in its own folder and runs the whole test suite under it.
#   scripts/sanitize.sh thread    ThreadSanitizer, in build-tsan/
#   scripts/sanitize.sh address   AddressSanitizer and UBSan, in build-asan/
# Extra arguments go to ctest (for example -R Popup). Any report outside the suppressions in
# tests/sanitizers/ fails the test that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-}
shift || true
case "$kind" in
  thread) build_dir=${BREVONIX_BUILD_DIR:-build-tsan} ;;
  address) build_dir=${BREVONIX_BUILD_DIR:-build-asan} ;;
  *) echo "usage: $0 thread|address [ctest arguments]" >&2; exit 2 ;;
esac
jobs=${BREVONIX_JOBS:-3}
supp=$PWD/tests/sanitizers

generator=()
if [ ! -f "$build_dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
# A report makes the process exit non-zero, so the test that caused it fails. The build runs
# sanitized tools too (the factory sound set), so they see the same settings.
export TSAN_OPTIONS="suppressions=$supp/tsan.supp second_deadlock_stack=1 history_size=4 exitcode=66 ${TSAN_OPTIONS:-}"
export ASAN_OPTIONS="detect_leaks=1 detect_stack_use_after_return=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"

cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBREVONIX_SANITIZE="$kind"
cmake --build "$build_dir" --parallel "$jobs"

xvfb-run -a -s "-screen 0 1600x1200x24" \
  ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 1800 "$@"
