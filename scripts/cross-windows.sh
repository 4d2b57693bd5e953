#!/usr/bin/env bash
# Builds Kestrune for 64-bit Windows with Debian's mingw-w64 (everything but the Qt window),
# runs its tests under Wine, headless, against the same test servers on 127.0.0.1 as on Linux
# (the main window's screenshots on a virtual X screen of their own, Xvfb), then makes the
# installer and the portable .zip and tries the installer under Wine.
#   scripts/cross-windows.sh [BUILD_DIR]      (default build/windows)
# The libraries come from scripts/windows-deps.sh (built once into a cache outside the clone);
# GoogleTest from Debian's sources.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build_dir=$(realpath -m "${1:-$top/build/windows}")
jobs=${KESTRUNE_JOBS:-$(nproc)}
started=$SECONDS

"$here/install-packages.sh" g++-mingw-w64-x86-64-posix wine64 googletest cmake ninja-build \
    ccache nsis zip python3 openssl gdal-bin python3-gdal xvfb imagemagick procps
deps=$("$here/windows-deps.sh")
deps_ready=$SECONDS

mkdir -p "$build_dir"
# Libraries of other versions or options than the build was configured with: configured anew
# (ccache keeps the compiling short).
if [ -f "$build_dir/CMakeCache.txt" ] &&
    ! grep -qx "KESTRUNE_WINDOWS_DEPS:PATH=$deps" "$build_dir/CMakeCache.txt"; then
    rm -f "$build_dir/CMakeCache.txt"
fi
cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DKESTRUNE_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_WERROR=ON \
    -DKESTRUNE_GUI=OFF -DKESTRUNE_ISAL=OFF -DKESTRUNE_TCMALLOC=OFF -DKESTRUNE_TIFF=ON \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DKESTRUNE_GTEST_SOURCE_DIR=/usr/src/googletest \
    >"$build_dir.configure.log" || { cat "$build_dir.configure.log"; exit 1; }
configured=$SECONDS

# Wine without a display, in a prefix of its own that goes at the end: no window, no dialog
# offering to install Mono or Gecko, no debug chatter.
source "$here/wine-session.sh"
wine_session_start "$deps"
wine_ready=$SECONDS

# The build runs each test program once to list its cases, so it needs Wine already.
cmake --build "$build_dir" -j "$jobs" >"$build_dir.build.log" || { tail -n 60 "$build_dir.build.log"; exit 1; }
compiled=$SECONDS
echo "Test programs not built for Windows, and why:"
sed 's/^/  /' "$build_dir/windows-tests-not-run.txt"
ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --timeout 600
tested=$SECONDS

"$here/check-windows-installer.sh" "$build_dir"
echo "Windows build: libraries $((deps_ready - started)) s, configure $((configured - deps_ready)) s," \
    "Wine's first start $((wine_ready - configured)) s, build $((compiled - wine_ready)) s," \
    "tests $((tested - compiled)) s, installer $((SECONDS - tested)) s"
