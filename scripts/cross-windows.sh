#!/usr/bin/env bash
# Builds the parts of Kestrune that need neither Qt, libcurl nor GDAL for 64-bit Windows with
# Debian's mingw-w64, and runs their tests (the same tables as on Linux) under Wine, headless;
# the main window's screenshots are taken on a virtual X screen of their own (Xvfb).
#   scripts/cross-windows.sh [BUILD_DIR]      (default build/windows)
# Installs the cross compiler, zlib for mingw and Wine when missing; builds minizip from zlib's
# own sources (contrib/minizip), fetched with apt-get source, and GoogleTest from Debian's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
# apt-get below reads its own lists from here: a relative path would be taken from /etc/apt.
build_dir=$(realpath -m "${1:-$top/build/windows}")
jobs=${KESTRUNE_JOBS:-$(nproc)}
started=$SECONDS

"$here/install-packages.sh" g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 googletest \
    cmake dpkg-dev xvfb imagemagick

# zlib's sources, for contrib/minizip: Debian's source package, through a source list of our
# own, so the machine's apt set-up is left as it is.
sources="$build_dir/zlib-source"
minizip=$(find "$sources" -maxdepth 3 -path '*/contrib/minizip' -type d 2>/dev/null | head -n 1 || true)
if [ -z "$minizip" ]; then
    rm -rf "$sources"
    mkdir -p "$sources/apt/lists/partial" "$sources/apt/cache/archives/partial" "$sources/apt/parts"
    # The Debian archives this machine already uses, asked for sources instead of packages.
    python3 "$here/source-lists.py" "$sources/apt"
    apt_own=(-o "Dir::Etc::SourceList=$sources/apt/sources.list"
             -o "Dir::Etc::SourceParts=$sources/apt/parts"
             -o "Dir::State::Lists=$sources/apt/lists" -o "Dir::Cache=$sources/apt/cache"
             -o "APT::Sandbox::User=root")
    apt-get "${apt_own[@]}" update -qq
    # The version of the zlib installed here, whose mirrors surely hold it; the newest otherwise.
    installed=$(dpkg-query -W -f='${source:Version}' zlib1g 2>/dev/null || true)
    (cd "$sources" && { apt-get "${apt_own[@]}" source -qq "zlib${installed:+=$installed}" ||
        apt-get "${apt_own[@]}" source -qq zlib; } >/dev/null)
    minizip=$(find "$sources" -maxdepth 3 -path '*/contrib/minizip' -type d | head -n 1)
fi

cmake -S "$top" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_CORE_ONLY=ON -DKESTRUNE_WERROR=ON \
    -DKESTRUNE_ISAL=OFF -DKESTRUNE_TCMALLOC=OFF \
    -DKESTRUNE_MINIZIP_SOURCE_DIR="$minizip" -DKESTRUNE_GTEST_SOURCE_DIR=/usr/src/googletest \
    >"$build_dir.configure.log" || { cat "$build_dir.configure.log"; exit 1; }
built=$SECONDS

# Wine without a display, in a prefix of its own that goes at the end: no window, no dialog
# offering to install Mono or Gecko, no debug chatter.
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-wine-XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
wineserver=/usr/lib/wine/wineserver
command -v wineserver >/dev/null && wineserver=$(command -v wineserver)
stop_wine() {
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT
"$wineserver" -p # one server for every test program, started once
wine=/usr/lib/wine/wine64
command -v wine64 >/dev/null && wine=$(command -v wine64)
"$wine" wineboot --init >/dev/null 2>&1
# The window tests make real windows: Wine's null display driver gives them a desktop without X.
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wine_ready=$SECONDS

# The build runs each test program once to list its cases, so it needs Wine already.
cmake --build "$build_dir" -j "$jobs" >"$build_dir.build.log" || { tail -n 60 "$build_dir.build.log"; exit 1; }
compiled=$SECONDS
ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --timeout 300
echo "Windows build: configure $((built - started)) s, Wine's first start" \
    "$((wine_ready - built)) s, build $((compiled - wine_ready)) s, tests $((SECONDS - compiled)) s"
