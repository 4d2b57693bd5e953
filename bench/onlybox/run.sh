#!/usr/bin/env bash
# Compares the raster of a small box made with --only-box against gdal_translate -projwin over
# /vsicurl/ of the same tiles and against the whole-tile fetch (--mosaic alone): bytes moved
# and wall time, on a 100 Mbit/s link that all connections share (a relay on 127.0.0.1 with one
# budget, in front of nginx; --link per-connection limits each connection instead), for a
# 0.1 x 0.1 degree box in a NED 1/3" tile and a 0.5 x 0.5 degree box across 4 GLO-30 tiles.
# Prints the medians of interleaved rounds, their ratios, and the floor the tiles' block layout
# puts on the bytes (the blocks under the box over the whole tiles).
#
# Run by hand: bench/onlybox/run.sh [--rate BYTES_PER_SECOND] [--link shared|per-connection]
#              [--rounds N] [--only ned13|cop30] [--keep] [--before OTHER_BUILD]
# Needs Debian packages only: those of bench/download/run.sh (the same build and tile maker).
# Scratch space: about 1.5 GB.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/bench-download"
cmake -S "$top/bench/download" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target make_bench_tile kestrune-fetch -j 4 >/dev/null
exec python3 "$here/bench_onlybox.py" --build "$build" "$@"
