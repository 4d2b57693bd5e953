#!/usr/bin/env bash
# Times a whole fetch by kestrune-fetch against what a user would script instead (curl
# --parallel, then xargs over unzip and gdal_translate; and the same with each file processed
# as it lands), on a realistic set of 40 SRTM archives and 10 NED 1" GeoTIFFs served by nginx on
# 127.0.0.1, at full loopback speed and on a throttled link. Prints wall time, CPU time and peak
# memory of each, the ratios and the physical limit, from one run.
#
# kestrune-fetch fetches both products in one run (--type srtm1,ned1), and also a run per
# product for comparison; --ned 0 or --srtm 0 compares one product alone. Run it on an otherwise
# idle machine: builds or tests beside it skew the ratios.
#
# Run by hand: bench/download/run.sh [--srtm N] [--ned N] [--box S,N,W,E] [--disk-rate]
#                                    [--rate BYTES_PER_SECOND]
#                                    [--rounds R] [--links both|fast|throttled] [--keep]
# Needs Debian packages only: cmake g++ libgdal-dev libcurl4-openssl-dev libminizip-dev libisal-dev libtiff-dev libgoogle-perftools-dev
# zlib1g-dev libgtest-dev nginx curl zip unzip gdal-bin openssl python3 time coreutils.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/bench-download"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target make_bench_tile kestrune-fetch -j "${JOBS:-4}" >/dev/null
exec python3 "$here/bench_download.py" --build "$build" "$@"
