#!/usr/bin/env bash
# Times Kestrune's post-processing against the tools a user would script instead (Info-ZIP unzip,
# gdal_translate -of EHdr), with the same parallelism, on realistic tiles, and prints the ratios.
# Run by hand: bench/postprocess/run.sh [--tiles N] [--workers P] [--rounds R] [--kind K]
# Needs only Debian packages: cmake g++ libgdal-dev libminizip-dev libisal-dev libgoogle-perftools-dev zlib1g-dev zip unzip gdal-bin
# python3 libgtest-dev (the fixture makers build with the tests).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/bench-postprocess"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_postprocess -j "$(nproc)" >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$build/bench_postprocess" --scratch "$scratch" "$@"
