#!/usr/bin/env bash
# Times Kestrune's raster of a 2 x 2-degree NED 1" box warped to UTM against the pipeline a
# user would script (gdalbuildvrt, then gdalwarp -multi -wo NUM_THREADS=ALL_CPUS to a COG with
# the same creation options), and prints the ratio.
# Run by hand: bench/warp/run.sh [--rounds R] [--tr METRES]
# Needs only Debian packages: cmake g++ libgdal-dev libproj-dev libminizip-dev libisal-dev
# libgoogle-perftools-dev zlib1g-dev libgtest-dev gdal-bin. Scratch space: about 1 GB.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build="$here/../../build/bench-warp"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_warp -j 4 >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$build/bench_warp" --scratch "$scratch" "$@"
