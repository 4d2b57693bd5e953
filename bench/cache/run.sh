#!/usr/bin/env bash
# Times a second project's fetch of ten NED 1" tiles the tile cache holds against the conversions
# of the same ten tiles alone (Kestrune's worker, ten at once, no network and no cache), and
# against the first project's fetch that filled the cache, in interleaved rounds.
# Run by hand: bench/cache/run.sh [--rounds R]
# Needs only Debian packages: those of bench/postprocess/run.sh, python3 and openssl (the test
# suite's HTTPS server serves the tiles on 127.0.0.1).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="$top/build/bench-postprocess"
cmake -S "$top/bench/postprocess" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_postprocess kestrune-fetch kestrune_raster \
    -j "${KESTRUNE_JOBS:-$(nproc)}" >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-bench-cache-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
python3 "$here/bench_cache.py" --scratch "$scratch" \
    --fetch "$(find "$build" -name kestrune-fetch -type f -perm -u+x | head -1)" \
    --postprocess "$build/bench_postprocess" \
    --server "$top/tests/support/servers/https_server.py" "$@"
