#!/usr/bin/env bash
# Times Kestrune's mosaic of a box against gdalbuildvrt + gdal_translate -of COG with the same
# creation options over the same converted NED 1" tiles, and prints the ratios.
# Run by hand: bench/mosaic/run.sh [--side N] [--rounds R]
# Needs only Debian packages: cmake g++ libgdal-dev libminizip-dev libisal-dev libgoogle-perftools-dev zlib1g-dev gdal-bin python3
# libgtest-dev (the fixture makers build with the tests). Scratch space: about 2 GB for 4 x 4.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/bench-mosaic"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_mosaic -j 4 >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$build/bench_mosaic" --scratch "$scratch" "$@"
