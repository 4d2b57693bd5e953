#!/usr/bin/env bash
# Makes resources/land/land-50m.txt, the land outlines the tile map draws, from Natural Earth's
# 1:50m land polygons as the npm package world-atlas carries them (TopoJSON). Run by hand when
# the outlines should change; the result is committed, so builds need neither npm nor GDAL.
#   scripts/make-land-outlines.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
version=2.0.2
out="$top/resources/land/land-50m.txt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A throw-away folder: node_modules never comes near the repository.
(cd "$work" && npm install --silent --no-save --no-audit --no-fund "world-atlas@$version")
source_file="$work/node_modules/world-atlas/land-50m.json"
# GDAL reads TopoJSON; plain GeoJSON is what Python can then read without extra modules.
# Simplified by 0.02 degree: coasts stay true at the zooms a box of tiles is seen at.
ogr2ogr -f GeoJSON -simplify 0.02 "$work/land.geojson" "$source_file" land

python3 - "$work/land.geojson" "$out" "$version" <<'PY'
import json, sys
source, out, version = sys.argv[1:4]
with open(source) as f:
    collection = json.load(f)
def unwrap(ring):
    # Rings that cross the antimeridian jump from 180 to -180; made continuous (longitudes past
    # 180 or -180) they fill as one piece, and the map draws the land again 360 degrees east and
    # west. A ring left open by that goes round a pole, and is closed through it. An edge along
    # the pole itself is no crossing.
    out = [ring[0]]
    offset = 0.0
    for (lon0, lat0), (lon, lat) in zip(ring, ring[1:]):
        step = lon - lon0
        if abs(step) > 180 and not (abs(lat) == 90 and abs(lat0) == 90):
            offset -= 360 if step > 0 else -360
        out.append((lon + offset, lat))
    if offset != 0:
        pole = -90 if sum(lat for _, lat in ring) < 0 else 90
        out += [(out[-1][0], pole), (out[0][0], pole), out[0]]
    return out

rings = []
for feature in collection["features"]:
    geometry = feature["geometry"]
    polygons = geometry["coordinates"]
    if geometry["type"] == "Polygon":
        polygons = [polygons]
    for polygon in polygons:
        for ring in polygon:
            points = []
            for lon, lat in unwrap(ring):
                point = (round(lon, 2), round(lat, 2))
                if not points or points[-1] != point:
                    points.append(point)
            if len(points) >= 4:
                rings.append(points)
with open(out, "w") as f:
    f.write("# Land outlines: Natural Earth 1:50m land (public domain), version 4.1.0, from the\n")
    f.write(f"# npm package world-atlas {version}, file land-50m.json, object \"land\".\n")
    f.write("# Simplified by 0.02 degree with ogr2ogr by scripts/make-land-outlines.sh.\n")
    f.write("# One closed ring a line: lon,lat pairs in degrees, separated by spaces; a ring that\n")
    f.write("# crosses the antimeridian runs on past 180 or -180 degrees.\n")
    for points in rings:
        f.write(" ".join(f"{lon:g},{lat:g}" for lon, lat in points) + "\n")
print(f"{len(rings)} rings, {sum(map(len, rings))} points -> {out}")
PY
