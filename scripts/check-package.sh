#!/usr/bin/env bash
# Builds the Debian package of a Release build, has lintian judge it (no error allowed), then
# unpacks it into an empty root and runs what it installed: --version and a --list.
#   scripts/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: check-package.sh BUILD_DIR}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
package=$build/kestrune_${version}_amd64.deb
rm -f "$package"
log=$(cd "$build" && cpack -G DEB 2>&1) || { echo "$log" >&2; exit 1; }
[ -f "$package" ] || { echo "check-package: no $package" >&2; exit 1; }
# Warnings are shown; an error fails. Root runs (CI) are fine: lintian's remark on them is no
# finding.
if ! findings=$(lintian --fail-on error "$package" 2>&1); then
    echo "$findings" >&2
    echo "check-package: lintian found errors" >&2
    exit 1
fi
grep -v 'running with root privileges' <<<"$findings" || true

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$package" "$root"
dpkg-deb -f "$package" Depends | grep -q libgdal || { echo "check-package: no GDAL in Depends" >&2; exit 1; }
# Stripped: no symbol table left in the programs or the module.
for file in "$root/usr/bin/kestrune-fetch" "$root/usr/lib/kestrune/kestrune-raster.so"; do
    if readelf -S "$file" | grep -q '\.symtab'; then
        echo "check-package: $file is not stripped" >&2
        exit 1
    fi
done
export XDG_CONFIG_HOME=$root/config HOME=$root
"$root/usr/bin/kestrune-fetch" --version | grep -qx "kestrune-fetch (Kestrune) $version"
"$root/usr/bin/kestrune-fetch" --list --type=ned1 --south=38 --north=39 --west=-106 \
    --east=-105 --output="$root/tiles" | tail -n 1 | grep -q '^1 tile planned'
echo "check-package: $(basename "$package") is fine"
