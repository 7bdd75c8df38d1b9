#!/usr/bin/env bash
# Two programs on one settings file on a full 64 KiB tmpfs: one meets the full disk, the space
# comes back, the other makes three choices. Prints the tries while full, the writes after, the
# other program's choices kept and when the refused change landed, for this build's settings
# child and, given one, a baseline's (build `settings_child` at the baseline commit and pass its
# path); then how long a change stays unwritten on a plain disk. Needs root (mount).
# Usage: full_disk.sh BUILD_DIR [BASELINE_SETTINGS_CHILD]
set -euo pipefail
BUILD=$(cd "${1:?usage: full_disk.sh BUILD_DIR [BASELINE_SETTINGS_CHILD]}" && pwd)
export QT_QPA_PLATFORM=offscreen
"$(dirname "$0")/../with_temp_xdg.sh" "$BUILD/bench/settings/full_disk_bench" \
  "$BUILD/tests/settings/settings_child" ${2:+"$2"}
