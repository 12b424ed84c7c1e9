#!/usr/bin/env bash
# Builds Tunebridge, writes a fresh demo library and takes the pictures of
# the windows into docs/screenshots/ (or the folder given), under Xvfb: on a
# large screen, then on a 1024x700 one.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/docs/screenshots}
"$here/scripts/setup.sh"
build=${BUILD_DIR:-build}
[[ "$build" = /* ]] || build="$here/$build"
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d /tmp/tunebridge-shots.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/tools/tunebridge-demo-library" "$work/TunebridgeDemo" >/dev/null
# The settings file goes into the working directory and the recent folders
# into the config folder: keep both in the scratch folder.
cd "$work"
export XDG_CONFIG_HOME="$work/config"
xvfb-run -a -s "-screen 0 1400x900x24" "$build/tools/tunebridge-screenshots" "$work/TunebridgeDemo" "$out"
# The window as it opens on a small screen, in a fresh working directory.
mkdir "$work/small"
cd "$work/small"
export XDG_CONFIG_HOME="$work/small/config"
xvfb-run -a -s "-screen 0 1024x700x24" "$build/tools/tunebridge-screenshots" "$work/TunebridgeDemo" "$out" --small
