#!/usr/bin/env bash
# Makes the Windows installer and the portable .zip of a Windows build (cpack) and tries the
# installer as a user would, under Wine: installs it silently, checks the window's program and
# its Start-menu entry, runs the installed kestrune-fetch.exe (its version; a small fetch from a test server on 127.0.0.1, with the raster
# of the box, so the DLLs, the raster module and PROJ's database are all found where the
# installer put them), then uninstalls it and checks that nothing of it is left.
#   scripts/check-windows-installer.sh BUILD_DIR
# Run by scripts/cross-windows.sh, in its Wine session; alone it starts one of its own.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build_dir=$(realpath "${1:?usage: check-windows-installer.sh BUILD_DIR}")
deps=$(sed -n 's/^KESTRUNE_WINDOWS_DEPS:PATH=//p' "$build_dir/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
source "$here/wine-session.sh"
[ -n "${WINEPREFIX:-}" ] || wine_session_start "$deps"

(cd "$build_dir" && cpack -G "NSIS;ZIP" >"$build_dir.cpack.log") ||
    { cat "$build_dir.cpack.log"; exit 1; }
installer=$build_dir/kestrune-$version-win64.exe
portable=$build_dir/kestrune-$version-win64.zip
ls -l "$installer" "$portable"
unzip -l "$portable" | grep -q "bin/kestrune-fetch.exe"
unzip -l "$portable" | grep -q "bin/kestrune.exe"

scratch=$(mktemp -d)
server=""
finish() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$scratch"
}
trap 'finish; declare -F wine_session_end >/dev/null && wine_session_end' EXIT

# Installed as a user would have it: no build folders on the way to the DLLs or PROJ's data.
(unset WINEPATH PROJ_DATA; "$wine" "$installer" /S)
installed="$WINEPREFIX/drive_c/Program Files/Kestrune"
for file in bin/kestrune.exe bin/kestrune-fetch.exe bin/kestrune-raster.dll share/proj/proj.db \
            share/doc/kestrune/LICENSE Uninstall.exe; do
    [ -f "$installed/$file" ] || { echo "the installer left out $file" >&2; exit 1; }
done
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kestrune"
for entry in "Kestrune.lnk" "Kestrune command line.lnk"; do
    [ -f "$menu/$entry" ] || { echo "no Start-menu entry $entry in $menu" >&2; exit 1; }
done

fetch() { (unset WINEPATH PROJ_DATA; "$wine" "$installed/bin/kestrune-fetch.exe" "$@"); }
fetch --version | grep -q "kestrune-fetch (Kestrune) $version"
# The window's program answers on standard output without opening its window.
(unset WINEPATH PROJ_DATA; "$wine" "$installed/bin/kestrune.exe" --version) |
    grep -q "kestrune (Kestrune) $version"

# One SRTM and one NED tile from the test server, and the raster of each box: made by the
# installed Windows program and by the Linux one, they must be the same bytes.
mkdir -p "$scratch/root/1/TIFF/current/n39w105" "$scratch/state"
env -u PROJ_DATA /usr/bin/python3 - "$scratch/root" <<'PY' # the system's, with GDAL's bindings
import math, struct, sys, zipfile
from osgeo import gdal, osr
side = 1201
row = b"".join(struct.pack(">h", 1000 + x % 500) for x in range(side))
with zipfile.ZipFile(sys.argv[1] + "/N38W105.SRTMGL1.hgt.zip", "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("N38W105.hgt", row * side)
cells = 360 # the whole tile at 10"
tile = gdal.GetDriverByName("GTiff").Create(
    sys.argv[1] + "/1/TIFF/current/n39w105/USGS_1_n39w105.tif", cells, cells, 1, gdal.GDT_Float32,
    ["COMPRESS=DEFLATE", "TILED=YES"])
tile.SetGeoTransform([-105.0, 1 / cells, 0, 39.0, 0, -1 / cells])
nad83 = osr.SpatialReference()
nad83.ImportFromEPSG(4269)
tile.SetProjection(nad83.ExportToWkt())
band = tile.GetRasterBand(1)
band.SetNoDataValue(-999999)
band.WriteRaster(0, 0, cells, cells, b"".join(
    struct.pack("<f", 1500 + 300 * math.sin(x * 0.05) * math.cos(y * 0.03))
    for y in range(cells) for x in range(cells)))
tile = None
PY
python3 "$top/tests/support/servers/https_server.py" --root "$scratch/root" \
    --state-dir "$scratch/state" --parent $$ >"$scratch/server.log" 2>&1 &
server=$!
until [ -s "$scratch/state/port" ]; do
    kill -0 "$server" 2>/dev/null || { cat "$scratch/server.log"; exit 1; }
    sleep 0.1
done
source_url="https://127.0.0.1:$(cat "$scratch/state/port")/"
fetch_both() { # TYPE SOUTH NORTH WEST EAST
    local box=(--south "$2" --north "$3" --west "$4" --east "$5" --type "$1" --source "$source_url")
    mkdir -p "$scratch/windows" "$scratch/linux"
    fetch "${box[@]}" --ca-file "$(windows_path "$scratch/state/ca.pem")" -q \
        --output "$(windows_path "$scratch/windows")" --mosaic "$(windows_path "$scratch/windows/$1.tif")"
    if [ -n "$linux_fetch" ]; then
        env -u PROJ_DATA -u WINEPATH XDG_CACHE_HOME="$scratch/linux-cache" "$linux_fetch" "${box[@]}" \
            --ca-file "$scratch/state/ca.pem" -q \
            --output "$scratch/linux" --mosaic "$scratch/linux/$1.tif"
    fi
}
linux_fetch=${KESTRUNE_LINUX_FETCH:-}
for candidate in "$top/build/release/cli/kestrune-fetch" "$top/build/asan/cli/kestrune-fetch"; do
    [ -n "$linux_fetch" ] || { [ -x "$candidate" ] && linux_fetch=$candidate; } || true
done
fetch_both srtm1 38 39 -105 -104
fetch_both ned1 38 39 -105 -104
for file in SRTM/N38W105.hgt srtm1.tif NED_1/USGS_1_n39w105/USGS_1_n39w105.flt \
            NED_1/USGS_1_n39w105/USGS_1_n39w105.hdr ned1.tif; do
    [ -s "$scratch/windows/$file" ] || { echo "the Windows fetch made no $file" >&2; exit 1; }
done
env -u PROJ_DATA gdalinfo "$scratch/windows/srtm1.tif" | grep -q "EGM96" ||
    { env -u PROJ_DATA gdalinfo "$scratch/windows/srtm1.tif"; exit 1; }
if [ -n "$linux_fetch" ]; then
    # Every tile and raster alike, the VRTs included (they name their files relative to themselves).
    diff -r "$scratch/linux" "$scratch/windows"
    echo "Tiles, GridFloat and rasters of the box made under Wine are byte-equal to Linux's"
else
    echo "NOT COMPARED with Linux's outputs: no Linux kestrune-fetch (build/release or build/asan)"
fi

# The uninstaller hands over to a copy of itself (NSIS names it Au_.exe) and ends at once: that
# copy's end is its end. It removes the program's folder before the Start-menu folder, so both
# must be gone as well.
(unset WINEPATH PROJ_DATA; "$wine" "$installed/Uninstall.exe" /S)
for _ in $(seq 600); do
    if ! pgrep -f 'Au_\.exe' >/dev/null && [ ! -e "$installed" ] && [ ! -e "$menu" ]; then
        break
    fi
    sleep 0.2
done
left=$(find "$installed" "$menu" 2>/dev/null || true)
if [ -n "$left" ] || "$wine" reg query \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrune' >/dev/null 2>&1; then
    echo "the uninstaller left behind: ${left:-its registry key}" >&2
    exit 1
fi
echo "Installer $(du -h "$installer" | cut -f1), portable .zip $(du -h "$portable" | cut -f1):" \
    "installed, fetched, made the raster of the box and uninstalled under Wine"
