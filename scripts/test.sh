#!/usr/bin/env bash
# Sets up what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test; then builds the threaded tests with ThreadSanitizer and runs them again; then
# builds what scripts/run.sh ships (Release, with its own allocator), checks that it starts, and
# makes and checks its Debian package (lintian, an unpacked run); then builds the core for Windows
# and runs its tests under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${KESTRUNE_JOBS:-$(nproc)}

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# How long each stage took, said at the end (and where a stage failed, up to it).
stage_start=$SECONDS
stage_times=""
stage_done() {
    stage_times+="$1 $((SECONDS - stage_start)) s, "
    stage_start=$SECONDS
}
trap 'echo "Stages: ${stage_times}total ${SECONDS} s"' EXIT

"$top/scripts/bootstrap.sh" "$top/build/asan" -DCMAKE_BUILD_TYPE=Debug \
    -DKESTRUNE_SANITIZE=address,undefined -DKESTRUNE_WERROR=ON
ctest --test-dir "$top/build/asan" -j "$jobs" --output-on-failure --timeout 600
stage_done ASan

"$top/scripts/bootstrap.sh" "$top/build/tsan" -DCMAKE_BUILD_TYPE=Debug \
    -DKESTRUNE_SANITIZE=thread -DKESTRUNE_GUI=OFF -DKESTRUNE_WERROR=ON
ctest --test-dir "$top/build/tsan" -L 'tsan|install' -j "$jobs" --output-on-failure --timeout 600
stage_done TSan

"$top/scripts/bootstrap.sh" "$top/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DKESTRUNE_ISAL=ON -DKESTRUNE_TCMALLOC=ON -DKESTRUNE_TIFF=ON
"$top/build/release/cli/kestrune-fetch" --version
plan=$(mktemp -d)
"$top/build/release/cli/kestrune-fetch" --list --type=srtm1,ned1 --south=36 --north=38 \
    --west=-106 --east=-104 --output="$plan" >/dev/null
rm -rf "$plan"
"$top/scripts/check-package.sh" "$top/build/release"
stage_done "Release and package"

"$top/scripts/cross-windows.sh" "$top/build/windows"
stage_done Windows
