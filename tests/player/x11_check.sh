#!/usr/bin/env bash
# Runs on an X display of its own (tests/support/xvfb_run.sh): shows CLIP as wallpaper with the
# child program, then records what the X server says about its window and what the root window shows.
# With COVER=1 the child pauses the video, and the root window is recorded after another window
# has covered a part of the wallpaper and gone (covered.png while it was there).
# Usage: x11_check.sh CHILD CLIP OUTDIR
set -u
child=$1 clip=$2 out=$3
export QT_QPA_PLATFORM=xcb
mkfifo "$out/stdin"
"$child" "$clip" ${COVER:+paused} <"$out/stdin" >"$out/child.txt" 2>"$out/child.err" &
pid=$!
exec 3>"$out/stdin"   # keeps the child's stdin open until we are done
for _ in $(seq 1 200); do
    grep -q '^ready' "$out/child.txt" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
wid=$(awk '/^ready/ {print $2}' "$out/child.txt")
if [[ -n "$wid" ]]; then
    xprop -id "$wid" _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_DESKTOP >"$out/xprop.txt" 2>&1
    xwininfo -id "$wid" >"$out/xwininfo.txt" 2>&1
    xwininfo -children -id "$wid" >"$out/children.txt" 2>&1
    import -window root "$out/root.png" 2>"$out/import.err"
    if [[ -n ${COVER:-} ]]; then
        xmessage -geometry 200x100+40+40 -name cover covered 2>/dev/null &
        cover=$!
        for _ in $(seq 1 100); do
            xwininfo -name cover >/dev/null 2>&1 && break
            sleep 0.1
        done
        import -window root "$out/covered.png" 2>>"$out/import.err"
        kill "$cover"
        wait "$cover" 2>/dev/null
        # The wallpaper draws the uncovered part again on its exposure, not on a frame (paused).
        pixel() { convert "$1" -format '%[pixel:p{140,90}]' info:; }
        for _ in $(seq 1 30); do
            import -window root "$out/root.png" 2>>"$out/import.err"
            [[ $(pixel "$out/root.png") != "$(pixel "$out/covered.png")" ]] && break
            sleep 0.1
        done
    fi
fi
exec 3>&-
wait "$pid"
