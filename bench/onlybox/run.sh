#!/usr/bin/env bash
# Compares the raster of a small box made with --only-box against gdal_translate -projwin over
# /vsicurl/ of the same tiles and against the whole-tile fetch (--mosaic alone): bytes moved
# and wall time, on a link throttled to 100 Mbit/s per connection (nginx on 127.0.0.1), for a
# 0.1 x 0.1 degree box in a NED 1/3" tile and a 0.5 x 0.5 degree box across 4 GLO-30 tiles.
# Prints the ratios from one run.
#
# Run by hand: bench/onlybox/run.sh [--rate BYTES_PER_SECOND] [--keep]
# Needs Debian packages only: those of bench/download/run.sh (the same build and tile maker).
# Scratch space: about 1.5 GB.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/bench-download"
cmake -S "$top/bench/download" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target make_bench_tile kestrune-fetch -j 4 >/dev/null
exec python3 "$here/bench_onlybox.py" --build "$build" "$@"
