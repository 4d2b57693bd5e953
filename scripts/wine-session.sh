# Sourced by the Windows scripts: runs Windows programs under Wine, headless, in a prefix of
# its own that goes when the script ends: no window, no dialog offering to install Mono or
# Gecko, no debug chatter.
#   wine_session_start DEPS_PREFIX    the DLLs the programs link are found in DEPS_PREFIX/bin
#   windows_path PATH                 the name a Windows program gives a file of this machine

wineserver=/usr/lib/wine/wineserver
command -v wineserver >/dev/null && wineserver=$(command -v wineserver)
wine=/usr/lib/wine/wine64
command -v wine64 >/dev/null && wine=$(command -v wine64)

windows_path() {
    local path
    path=$(realpath -m "$1")
    echo "Z:${path//\//\\}"
}

wine_session_start() {
    export WINEPREFIX
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-wine-XXXXXX")
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
    unset DISPLAY WAYLAND_DISPLAY
    # Wine hands the machine's environment to Windows programs: the tests name their own
    # authorities, and the machine's (its paths mean nothing to Windows) must not leak in.
    unset CURL_CA_BUNDLE SSL_CERT_FILE SSL_CERT_DIR
    export WINEPATH PROJ_DATA
    WINEPATH=$(windows_path "$1/bin")
    PROJ_DATA=$(windows_path "$1/share/proj")
    trap wine_session_end EXIT
    "$wineserver" -p # one server for every program, started once
    "$wine" wineboot --init >/dev/null 2>&1
    # The window tests make real windows: Wine's null display driver gives them a desktop
    # without X.
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    # The desktop that wineboot started knows no driver yet: the session starts again with it.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w
    "$wineserver" -p
    # Temporary files on the machine's own disk (Z:), where its programs (the test servers,
    # Python's fixture makers) see them under the same names, and where a name without a drive
    # ("/work/...") lies too.
    mkdir -p "$WINEPREFIX/temp"
    for name in TEMP TMP; do
        "$wine" reg add 'HKCU\Environment' /v "$name" /d "$(windows_path "$WINEPREFIX/temp")" /f \
            >/dev/null 2>&1
    done
}

wine_session_end() {
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
