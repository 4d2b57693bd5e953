#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what a system installation carries: both
# man pages, the completion, the licences; with the window its desktop entry, icons (PNG and
# SVG) and AppStream metadata (validated); without it none of those.
#   scripts/check-install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check-install.sh BUILD_DIR}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr" >/dev/null
share=$root/usr/share
failed=0
need() { [ -e "$share/$1" ] || { echo "check-install: missing $1" >&2; failed=1; }; }
never() { [ ! -e "$share/$1" ] || { echo "check-install: $1 installed without the window" >&2; failed=1; }; }

need man/man1/kestrune-fetch.1.gz
need bash-completion/completions/kestrune-fetch
need doc/kestrune/LICENSE
need doc/kestrune/THIRD-PARTY
if [ -x "$root/usr/bin/kestrune" ]; then
    need man/man1/kestrune.1.gz
    need applications/kestrune.desktop
    for size in 16 32 48; do need "icons/hicolor/${size}x${size}/apps/kestrune.png"; done
    need icons/hicolor/scalable/apps/kestrune.svg
    need metainfo/org.kestrune.Kestrune.metainfo.xml
    appstreamcli validate --no-net "$share/metainfo/org.kestrune.Kestrune.metainfo.xml" >/dev/null
else
    never man/man1/kestrune.1.gz
    never applications
    never icons
    never metainfo
fi
"$root/usr/bin/kestrune-fetch" --version >/dev/null
exit $failed
