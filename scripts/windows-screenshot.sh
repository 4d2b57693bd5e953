#!/usr/bin/env bash
# Shows a Windows program's main window under Wine on a virtual X screen of 1920x1080, at 100 %
# and at 150 % scaling, takes a screenshot of the whole screen each time, and checks it at the
# pixels named: the map's land colour there, and the box's line at its edge.
#   scripts/windows-screenshot.sh PROGRAM.exe OUT_DIR [DRIVER.exe]
# Without DRIVER, PROGRAM writes "land X Y", "box X Y" (screen pixels) to the file named by its
# one argument once its window is on the screen. With DRIVER, PROGRAM (the program itself) starts
# as a user starts it, in an empty folder of its own, and DRIVER, started beside it, acts on its
# window and writes that file. Leaves OUT_DIR/window-100.png and window-150.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "${1:?usage: windows-screenshot.sh PROGRAM.exe OUT_DIR}")
out=$(realpath -m "${2:?usage: windows-screenshot.sh PROGRAM.exe OUT_DIR}")
driver=""
[ -n "${3:-}" ] && driver=$(realpath "$3")
mkdir -p "$out"

wine=/usr/lib/wine/wine64
command -v wine64 >/dev/null && wine=$(command -v wine64)
wineserver=/usr/lib/wine/wineserver
command -v wineserver >/dev/null && wineserver=$(command -v wineserver)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-shot-XXXXXX")
xvfb_pid=""
cleanup() {
    for prefix in "$work"/prefix-*; do
        [ -d "$prefix" ] && WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
    done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A screen of our own: Xvfb names its display on a pipe once it is ready.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 -u "$displayfd" display || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$display"

status=0
for scale in 100 150; do
    export WINEPREFIX="$work/prefix-$scale"
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    dpi=$((96 * scale / 100))
    "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    "$wine" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    "$wineserver" -w
    points="$work/points-$scale.txt"
    points_name=$(WINEPREFIX=$WINEPREFIX "$wine" winepath -w "$points" 2>/dev/null)
    if [ -n "$driver" ]; then
        mkdir -p "$work/folder-$scale"
        (cd "$work/folder-$scale" && exec "$wine" "$program") >"$work/program-$scale.log" 2>&1 &
        "$wine" "$driver" "$points_name" >"$work/driver-$scale.log" 2>&1 &
    else
        "$wine" "$program" "$points_name" >"$work/program-$scale.log" 2>&1 &
    fi
    watcher=$!
    # The points are written once the window is drawn; a driver that gives up says why.
    for _ in $(seq 1800); do
        [ -s "$points" ] && break
        kill -0 "$watcher" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$points" ]; then
        echo "$scale %: the window never came"
        cat "$work/program-$scale.log" "$work/driver-$scale.log" 2>/dev/null
        exit 1
    fi
    shot="$out/window-$scale.png"
    import -window root "$shot"
    convert "$shot" "$work/shot-$scale.ppm"
    echo "$scale % ($dpi dpi): $shot"
    python3 "$here/check-window-shot.py" "$work/shot-$scale.ppm" "$points" || status=1
    "$wineserver" -k 2>/dev/null || true
done
exit $status
