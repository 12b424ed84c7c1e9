#!/usr/bin/env bash
# Set-up, build, then run every test through CTest (headless).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
TUNEBRIDGE_WERROR=ON "$here/scripts/setup.sh"
jobs=$(nproc 2>/dev/null || echo 2)
cd "${BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs"
