#!/usr/bin/env bash
# Installs the Debian packages Kestrune needs that are missing, then configures and builds.
#   scripts/bootstrap.sh BUILD_DIR [cmake options...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build_dir=${1:?usage: bootstrap.sh BUILD_DIR [cmake options...]}
shift

mapfile -t wanted < <(grep -v '^#' "$here/debian-packages.txt" | grep -v '^$')
"$here/install-packages.sh" "${wanted[@]}"

cmake -S "$top" -B "$build_dir" "$@"
cmake --build "$build_dir" -j "${KESTRUNE_JOBS:-$(nproc)}"
