#!/usr/bin/env bash
# Set-up, build, then run every test through CTest (headless); then build the
# whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug, in build-asan) and run it there too.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
TUNEBRIDGE_WERROR=ON "$here/scripts/setup.sh"
jobs=$(nproc 2>/dev/null || echo 2)
(cd "${BUILD_DIR:-build}" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

asan_dir=${ASAN_BUILD_DIR:-build-asan}
generator=()
[ -f "$asan_dir/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S . -B "$asan_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DTUNEBRIDGE_SANITIZE=ON -DTUNEBRIDGE_BENCH=OFF \
      -DTUNEBRIDGE_WERROR=ON >/dev/null
cmake --build "$asan_dir" -j"$jobs"
# verify_asan_link_order=0: one copy-engine test preloads a small shim into a
# sanitized child, which puts the shim ahead of the sanitizer's runtime.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:print_stacktrace=1:verify_asan_link_order=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$here/tests/lsan.supp:print_suppressions=0
cd "$asan_dir"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs"
