#!/usr/bin/env bash
# Many small tiles and one: kestrune-fetch against curl on Copernicus GLO-90 tiles of the
# published size (1200 x 1200 Float32, about 3.5 MB, made here with GDAL), served by nginx over
# HTTPS on 127.0.0.1. 64 and 256 tiles go against `curl --parallel --parallel-max 5 --http1.1`,
# one tile against one curl; rounds interleave, who goes first turning round, and the figures
# are medians with peak resident memory. --before PROGRAM times another kestrune-fetch (an
# older build) in the same rounds.
#
# Run by hand: bench/download/tiles.sh [--counts 1,64,256] [--rounds R] [--before PROGRAM]
#                                      [--keep]
# Needs the Debian packages of run.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/bench-download"
jobs=${JOBS:-4}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target make_bench_tile kestrune-fetch -j "$jobs" >/dev/null
exec python3 "$here/bench_tiles.py" --build "$build" "$@"
