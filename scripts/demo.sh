#!/usr/bin/env bash
# Builds Tunebridge and writes a demo music library (Local and Device folders
# with small tagged songs) to the folder given, or ~/TunebridgeDemo.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-$HOME/TunebridgeDemo}
"$here/scripts/setup.sh"
build=${BUILD_DIR:-build}
[[ "$build" = /* ]] || build="$here/$build"
"$build/tools/tunebridge-demo-library" "$target"
target=$(cd "$target" && pwd)
cat <<TEXT

To try it:
  cd "$target" && "$here/scripts/run.sh"
    (settings.json is kept in the folder you start Tunebridge from)
  Menu 文件 (File) > 打开文件夹 (Open folder) > 本地文件夹 (Local folder): choose $target/Local
  Menu 文件 (File) > 打开文件夹 (Open folder) > 设备文件夹 (Device folder): choose $target/Device
  Select songs in the local table and press 复制选中的音乐到设备 (Copy the selected music to the device).
  Menu 音乐 (Music) > 扫描重复音乐 (Scan for duplicate music) > 本地 (Local) lists the songs found twice.
  Menu 文件 (File) > 设置 (Settings) switches the language to English.
TEXT
