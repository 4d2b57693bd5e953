#!/usr/bin/env bash
# Sets up what is missing, builds Kestrune and starts the window.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/bootstrap.sh" "$top/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DKESTRUNE_ISAL=ON -DKESTRUNE_TCMALLOC=ON -DKESTRUNE_TIFF=ON
exec "$top/build/release/app/kestrune" "$@"
