#!/usr/bin/env bash
# Set-up, build, then start Tunebridge in the current folder (settings.json lives in the working directory).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
app="$here/${BUILD_DIR:-build}/Tunebridge"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY is not set). Start Tunebridge on a desktop, or without one: xvfb-run -a $app"
  exit 1
fi
exec "$app" "$@"
