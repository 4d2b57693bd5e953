#!/usr/bin/env bash
# Makes the Windows installer and the portable .zip of a Windows build (cpack) and tries the
# installer as a user would, under Wine: installs it silently, runs the installed
# kestrune-fetch.exe (its version; a small fetch from a test server on 127.0.0.1, with the raster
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
if [ -z "${WINEPREFIX:-}" ]; then
    source "$here/wine-session.sh"
    wine_session_start "$deps"
fi

(cd "$build_dir" && cpack -G "NSIS;ZIP" >"$build_dir.cpack.log") ||
    { cat "$build_dir.cpack.log"; exit 1; }
installer=$build_dir/kestrune-$version-win64.exe
portable=$build_dir/kestrune-$version-win64.zip
ls -l "$installer" "$portable"
unzip -l "$portable" | grep -q "bin/kestrune-fetch.exe"

scratch=$(mktemp -d)
server=""
finish() {
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$scratch"
}
trap 'finish; declare -F wine_session_end >/dev/null && wine_session_end' EXIT

# Installed as a user would have it: no build folders on the way to the DLLs or PROJ's data.
(unset WINEPATH PROJ_DATA; "$wine" "$installer" /S; "$wineserver" -w)
installed="$WINEPREFIX/drive_c/Program Files/Kestrune"
for file in bin/kestrune-fetch.exe bin/kestrune-raster.dll share/proj/proj.db \
            share/doc/kestrune/LICENSE Uninstall.exe; do
    [ -f "$installed/$file" ] || { echo "the installer left out $file" >&2; exit 1; }
done
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kestrune"
[ -f "$menu/Kestrune command line.lnk" ] || { echo "no Start-menu entry in $menu" >&2; exit 1; }

fetch() { (unset WINEPATH PROJ_DATA; "$wine" "$installed/bin/kestrune-fetch.exe" "$@"); }
fetch --version | grep -q "kestrune-fetch (Kestrune) $version"

# One SRTM tile from the test server, and the raster of its box.
mkdir -p "$scratch/root" "$scratch/state" "$scratch/out"
python3 - "$scratch/root/N38W105.SRTMGL1.hgt.zip" <<'PY'
import struct, sys, zipfile
side = 3601
row = b"".join(struct.pack(">h", 1000 + x % 500) for x in range(side))
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("N38W105.hgt", row * side)
PY
python3 "$top/tests/support/servers/https_server.py" --root "$scratch/root" \
    --state-dir "$scratch/state" --parent $$ >"$scratch/server.log" 2>&1 &
server=$!
until [ -s "$scratch/state/port" ]; do
    kill -0 "$server" 2>/dev/null || { cat "$scratch/server.log"; exit 1; }
    sleep 0.1
done
port=$(cat "$scratch/state/port")
fetch --south 38 --north 39 --west -105 --east -104 --type srtm1 \
    --source "https://127.0.0.1:$port/" --ca-file "$(windows_path "$scratch/state/ca.pem")" \
    --output "$(windows_path "$scratch/out")" --mosaic "$(windows_path "$scratch/out/box")"
[ -s "$scratch/out/SRTM/N38W105.hgt" ] && [ -s "$scratch/out/box.tif" ]
gdalinfo "$scratch/out/box.tif" | grep -q "Vertical" || { gdalinfo "$scratch/out/box.tif"; exit 1; }

(unset WINEPATH PROJ_DATA; "$wine" "$installed/Uninstall.exe" /S; "$wineserver" -w)
left=$(find "$installed" "$menu" 2>/dev/null || true)
if [ -n "$left" ] || "$wine" reg query \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrune' >/dev/null 2>&1; then
    echo "the uninstaller left behind: ${left:-its registry key}" >&2
    exit 1
fi
echo "Installer $(du -h "$installer" | cut -f1), portable .zip $(du -h "$portable" | cut -f1):" \
    "installed, fetched, made the raster of the box and uninstalled under Wine"
