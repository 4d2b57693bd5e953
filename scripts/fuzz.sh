#!/usr/bin/env bash
# Fuzzes the response-header parsers with libFuzzer for the seconds given (default 20), in a
# clang build of its own (build/fuzz) with AddressSanitizer and UndefinedBehaviorSanitizer.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=$top/build/fuzz
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_GUI=OFF \
    -DKESTRUNE_FUZZ=ON -DKESTRUNE_SANITIZE=address,undefined >/dev/null
cmake --build "$build" --target header_parsers_libfuzzer -j "${FUZZ_JOBS:-4}" >/dev/null
mkdir -p "$build/corpus"
cd "$build"
./tests/fuzz/header_parsers_libfuzzer -max_total_time="$seconds" -max_len=512 corpus
