#!/usr/bin/env bash
# Installs the Debian 12 packages Tunebridge needs (only those missing) and
# builds it in Release under build/. Safe to run again: quick when nothing changed.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make ninja-build pkg-config qt6-base-dev libqt6sql6-sqlite qt6-tools-dev qt6-tools-dev-tools
          qt6-l10n-tools qt6-translations-l10n libtag1-dev libsqlite3-dev libicu-dev xvfb xauth
          fonts-wqy-microhei # the window starts in Chinese: without a CJK font it is empty boxes
          # the tests mount the device file systems people plug in, through FUSE
          fuse3 libfuse3-dev fusefat exfat-fuse ntfs-3g dosfstools exfatprogs
          # songs converted for devices (the ffmpeg command only checks them in tests and the benchmark)
          libavformat-dev libavcodec-dev libswresample-dev libavutil-dev libmp3lame-dev libopus-dev ffmpeg)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build_dir=${BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
# Only a caller that asks sets the warning switch, so that the run and the
# test command share one build without reconfiguring it each time.
options=(-DCMAKE_BUILD_TYPE=Release)
# Ninja schedules the two cores better than make; a build folder made
# before keeps the generator it was made with.
[ -f "$build_dir/CMakeCache.txt" ] || options+=(-G Ninja)
[ -z "${TUNEBRIDGE_WERROR:-}" ] || options+=(-DTUNEBRIDGE_WERROR="$TUNEBRIDGE_WERROR")
cmake -S . -B "$build_dir" "${options[@]}" ${CMAKE_EXTRA_ARGS:-} >/dev/null
cmake --build "$build_dir" -j"$jobs"
