#!/usr/bin/env bash
# The window's longest block and the wallpaper's longest still stretch (the player's drawing
# thread's longest wait) during a pause, a play, a choice in the list and an import of three
# clips, with the data folder on a FUSE pass-through that waits a given time on every call, at
# each delay of SLOW_DISK_DELAYS_MS (default "0 100 250 1000"), against the same steps on the
# plain disk in the same run.
# Needs the right to mount FUSE (root, or fusermount) and python3-fusepy.
# Usage: slow_disk.sh BUILD_DIR
set -uo pipefail
BUILD=$(cd "${1:?usage: slow_disk.sh BUILD_DIR}" && pwd)
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
DELAYS=${SLOW_DISK_DELAYS_MS:-${SLOW_DISK_DELAY_MS:-0 100 250 1000}}
export QT_QPA_PLATFORM=offscreen
TMP=$(mktemp -d)
fs_pid= mounted=
unmount() {
  [[ -n $fs_pid ]] || return 0
  umount -l "$mounted" 2>/dev/null
  kill "$fs_pid" 2>/dev/null
  wait "$fs_pid" 2>/dev/null
  fs_pid=
}
cleanup() {
  unmount
  rm -rf "$TMP"
}
trap cleanup EXIT

round() {  # round NAME STEP_MS: one run of the bench in $TMP/NAME, prints its "step" lines
  local dir=$TMP/$1
  mkdir -p "$dir"/{data,config,cache,runtime,plain} && chmod 700 "$dir/runtime"
  XDG_DATA_HOME=$dir/data XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache XDG_RUNTIME_DIR=$dir/runtime \
    TAVVEL_BENCH_PLAIN_DIR=$dir/plain TAVVEL_BENCH_STEP_MS=$2 \
    dbus-run-session -- "$BUILD/bench/settings/slow_disk_bench" 2>"$dir/stderr" | grep '^step '
  [[ ${PIPESTATUS[0]} == 0 ]] || { echo "slow disk: round $1 failed:" >&2; tail -5 "$dir/stderr" >&2; }
}

report() {  # report DELAY PLAIN_LINES SLOW_LINES
  for name in pause play choice import; do
    read -r _ _ pw pp pd _ < <(grep "^step $name " <<<"$2")
    read -r _ _ sw sp sd su < <(grep "^step $name " <<<"$3")
    for side in window player; do
      if [[ $side == window ]]; then s=$sw p=$pw what=longest_block; else s=$sp p=$pp what=longest_still; fi
      awk -v n="$name" -v side="$side" -v what="$what" -v s="${s:-0}" -v p="${p:-0}" -v d="$1" -v u="${su:-}" 'BEGIN {
        printf "slow_disk_%s_%s_%s: %d ms at %d ms per call (%.1fx the %d ms on the plain disk)%s\n",
          side, what, n, s, d, (p > 0 ? s / p : 0), p, (u != "" ? " (step unfinished)" : "") }'
    done
    echo "slow_disk_${name}_done_after: ${sd:-0} ms at $1 ms per call (plain disk ${pd:-0} ms)"
  done
}

plain=$(round plain 3000)
for delay in $DELAYS; do
  mounted=$TMP/slow$delay/data
  mkdir -p "$mounted" "$TMP/slow$delay-backing"
  /usr/bin/python3 "$ROOT/tests/support/slowfs.py" "$TMP/slow$delay-backing" "$mounted" "$delay" &
  fs_pid=$!
  for _ in $(seq 100); do mountpoint -q "$mounted" && break; sleep 0.1; done
  mountpoint -q "$mounted" || { echo "slow disk: no FUSE mount here"; exit 0; }
  # Pause and play get long enough for the player's next read of the settings.
  slow=$(round "slow$delay" $((3000 + delay * 40)))
  unmount
  report "$delay" "$plain" "$slow"
done
