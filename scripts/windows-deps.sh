#!/usr/bin/env bash
# Cross-builds, for 64-bit Windows with Debian's mingw-w64, the libraries Kestrune links, from
# Debian's own source packages at the versions installed on this machine: zlib, minizip,
# OpenSSL, libcurl, sqlite3, expat, libxml2, libdeflate, libtiff, GEOS, PROJ (with proj.db and
# egm96_15.gtx) and GDAL with only the drivers Kestrune reads and writes. DEFLATE is
# libdeflate's, as in Debian's own libtiff and GDAL, so that a raster written on Windows is the
# same bytes as on Linux.
#   scripts/windows-deps.sh            builds them when needed; prints the prefix they are in
# The prefix is ${KESTRUNE_CACHE_DIR:-/var/cache/kestrune}/windows-deps/<key>, the key naming
# the versions and this script (its build options): a second run finds it and takes a moment.
# Give the prefix to CMake as CMAKE_PREFIX_PATH (scripts/cross-windows.sh does); its bin/
# holds the DLLs the programs need beside them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=${KESTRUNE_JOBS:-$(nproc)}
triplet=x86_64-w64-mingw32

"$here/install-packages.sh" g++-mingw-w64-x86-64-posix cmake ninja-build dpkg-dev perl tcl \
    sqlite3 proj-data nlohmann-json3-dev >&2

# Source package and the binary package whose installed version it is taken at.
packages=(zlib:zlib1g openssl:libssl3 curl:libcurl4 sqlite3:libsqlite3-0 expat:libexpat1
          libdeflate:libdeflate0 tiff:libtiff6 geos:libgeos-c1v5 proj:libproj25 gdal:libgdal32
          libxml2:libxml2)
declare -A version
for entry in "${packages[@]}"; do
    version[${entry%%:*}]=$(dpkg-query -W -f='${source:Version}' "${entry#*:}")
done

cache=${KESTRUNE_CACHE_DIR:-/var/cache/kestrune}/windows-deps
key=$({
    for entry in "${packages[@]}"; do echo "${entry%%:*} ${version[${entry%%:*}]}"; done
    dpkg-query -W -f='${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    cat "$0"
} | sha256sum | cut -c1-16)
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
# Two builds on one machine (two CI runs) wait for each other rather than build twice.
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
started=$SECONDS
work=$cache/build-$key
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"/{bin,lib,include}
log=$work/log
echo "Building the Windows libraries into $prefix (log: $log)" >&2
step() { echo "  $1 ($((SECONDS - started)) s)" >&2; }
fail() {
    tail -n 80 "$log" >&2
    echo "Building the Windows libraries failed at: $1 (whole log: $log)" >&2
    exit 1
}

# The sources: Debian's source packages, through source lists of our own so the machine's apt
# set-up is left as it is; kept beside the builds so another key need not fetch them again.
sources=$cache/sources
mkdir -p "$sources/apt/lists/partial" "$sources/apt/cache/archives/partial"
python3 "$here/source-lists.py" "$sources/apt"
apt_own=(-o "Dir::Etc::SourceList=$sources/apt/sources.list"
         -o "Dir::Etc::SourceParts=$sources/apt/parts"
         -o "Dir::State::Lists=$sources/apt/lists" -o "Dir::Cache=$sources/apt/cache"
         -o "APT::Sandbox::User=root")
updated=""
declare -A src
for entry in "${packages[@]}"; do
    name=${entry%%:*}
    folder=$sources/$name-${version[$name]//:/_}
    if [ ! -f "$folder/.unpacked" ]; then
        if [ -z "$updated" ]; then
            apt-get "${apt_own[@]}" update -qq >>"$log" 2>&1 || fail "apt-get update"
            updated=yes
        fi
        step "fetching $name ${version[$name]}"
        rm -rf "$folder" && mkdir -p "$folder"
        # The installed version, or the archive's newest when it has moved on (a security
        # update published after this machine was set up).
        (cd "$folder" && { apt-get "${apt_own[@]}" source -qq "$name=${version[$name]}" ||
            apt-get "${apt_own[@]}" source -qq "$name"; }) >>"$log" 2>&1 ||
            fail "apt-get source $name"
        rm -f "$folder"/*.tar.* "$folder"/*.dsc
        touch "$folder/.unpacked"
    fi
    src[$name]=$(find "$folder" -mindepth 1 -maxdepth 1 -type d | head -n 1)
done

export CCACHE_DIR=${CCACHE_DIR:-$cache/ccache}
cc=$triplet-gcc-posix
cxx=$triplet-g++-posix
command -v ccache >/dev/null && { cc="ccache $cc"; cxx="ccache $cxx"; }
# Every DLL carries the GCC run-times in itself and exports none of them: PROJ re-exporting
# libgcc's _Unwind_Resume would clash with GDAL's own copy. winpthread stays a DLL, shipped.
dll_flags="-static-libgcc -static-libstdc++ -Wl,--exclude-libs,libgcc.a:libgcc_eh.a:libstdc++.a:libwinpthread.a"
cmake_common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
              -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF
              -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
              -DCMAKE_SHARED_LINKER_FLAGS="$dll_flags" -DCMAKE_EXE_LINKER_FLAGS="$dll_flags")
cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH $prefix /usr/$triplet)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} $prefix/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
EOF
cmake_package() { # NAME SOURCE_DIR [CMAKE OPTIONS...]
    local name=$1 source=$2
    shift 2
    step "building $name"
    cmake -S "$source" -B "$work/$name" "${cmake_common[@]}" "$@" >>"$log" 2>&1 ||
        fail "configuring $name"
    if [ "$name" = expat ]; then
        # Debian's fixes test "#if XML_DTD == 1", as its autotools build defines it; expat's
        # CMake defines it empty.
        sed -i -E 's/^#define (XML_DTD|XML_NS|XML_GE)$/#define \1 1/' "$work/expat/expat_config.h"
    fi
    cmake --build "$work/$name" -j "$jobs" >>"$log" 2>&1 || fail "building $name"
    cmake --install "$work/$name" >>"$log" 2>&1 || fail "installing $name"
}

# zlib by hand: Debian's source leaves out win32/ (its resource file), which its CMake needs.
step "building zlib"
mkdir -p "$work/zlib"
for part in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
            inftrees trees uncompr zutil; do
    $cc -O2 -w -c "${src[zlib]}/$part.c" -o "$work/zlib/$part.o" >>"$log" 2>&1 || fail "building zlib"
done
$cc -shared "$work/zlib"/*.o -o "$prefix/bin/zlib1.dll" -Wl,--out-implib,"$prefix/lib/libz.dll.a" \
    $dll_flags >>"$log" 2>&1 || fail "linking zlib"
cp "${src[zlib]}/zlib.h" "$prefix/include/"
cp "${src[zlib]}/zconf.h.in" "$prefix/include/zconf.h"
mkdir -p "$prefix/lib/pkgconfig"
cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
Name: zlib
Description: zlib compression library
Version: ${version[zlib]#*:}
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
EOF

# minizip's reader from zlib's contrib/minizip, a static library with the system's header path.
step "building minizip"
minizip=${src[zlib]}/contrib/minizip
mkdir -p "$work/minizip" "$prefix/include/minizip"
for part in unzip ioapi; do
    $cc -O2 -w -I"$prefix/include" -c "$minizip/$part.c" -o "$work/minizip/$part.o" >>"$log" 2>&1 ||
        fail "building minizip"
    cp "$minizip/$part.h" "$prefix/include/minizip/"
done
$triplet-ar rcs "$prefix/lib/libminizip.a" "$work/minizip"/*.o
cat >"$prefix/lib/pkgconfig/minizip.pc" <<EOF
prefix=$prefix
Name: minizip
Description: zlib's minizip (unzip and ioapi)
Version: ${version[zlib]}
Requires: zlib
Libs: -L\${prefix}/lib -lminizip
Cflags: -I\${prefix}/include/minizip -I\${prefix}/include
EOF

step "building openssl"
cp -a "${src[openssl]}" "$work/openssl"
(cd "$work/openssl" &&
    CC="$cc" AR=$triplet-ar RANLIB=$triplet-ranlib RC=$triplet-windres \
    ./Configure mingw64 shared no-tests --prefix="$prefix" --libdir=lib &&
    make -j "$jobs" build_libs && make install_dev install_runtime_libs) >>"$log" 2>&1 ||
    fail "building openssl"

# Built from the release's amalgamation, made on this machine by the package's own tools.
step "building sqlite3"
amalgamation=$(find "${src[sqlite3]}" -maxdepth 2 -name sqlite3.c | head -n 1)
if [ -z "$amalgamation" ]; then
    mkdir -p "$work/sqlite3"
    (cd "$work/sqlite3" && "${src[sqlite3]}/configure" --disable-tcl >/dev/null &&
        make sqlite3.c) >>"$log" 2>&1 || fail "making sqlite3's amalgamation"
    amalgamation=$work/sqlite3/sqlite3.c
fi
sqlite_dir=$(dirname "$amalgamation")
$cc -O2 -shared -DSQLITE_ENABLE_RTREE=1 -DSQLITE_ENABLE_COLUMN_METADATA=1 -DSQLITE_THREADSAFE=1 \
    "$amalgamation" -o "$prefix/bin/libsqlite3-0.dll" -Wl,--out-implib,"$prefix/lib/libsqlite3.dll.a" \
    $dll_flags >>"$log" 2>&1 || fail "building sqlite3"
cp "$sqlite_dir/sqlite3.h" "$sqlite_dir/sqlite3ext.h" "$prefix/include/"
sqlite_version=$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$sqlite_dir/sqlite3.h")
cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
Name: SQLite
Description: SQL database engine
Version: $sqlite_version
Libs: -L\${prefix}/lib -lsqlite3
Cflags: -I\${prefix}/include
EOF

cmake_package curl "${src[curl]}" -DOPENSSL_ROOT_DIR="$prefix" -DCURL_USE_OPENSSL=ON -DCURL_ZLIB=ON -DBUILD_CURL_EXE=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBSSH2=OFF \
    -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF \
    -DENABLE_UNIX_SOCKETS=OFF

expat=${src[expat]}
[ -f "$expat/CMakeLists.txt" ] || expat=$expat/expat
cmake_package expat "$expat" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF

# A coverage service's XML; the encodings libxml2 knows itself (no iconv on Windows).
cmake_package libxml2 "${src[libxml2]}" -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_LZMA=OFF \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_PROGRAMS=OFF \
    -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_HTTP=OFF \
    -DLIBXML2_WITH_FTP=OFF

# libdeflate's own Makefile (it has no CMake before 1.15) knows a mingw target.
step "building libdeflate"
cp -a "${src[libdeflate]}" "$work/libdeflate"
make -C "$work/libdeflate" -j "$jobs" CC="$cc" AR=$triplet-ar LDFLAGS="$dll_flags" \
    libdeflate.dll >>"$log" 2>&1 || fail "building libdeflate"
cp "$work/libdeflate/libdeflate.dll" "$prefix/bin/"
cp "$work/libdeflate/libdeflate.lib" "$prefix/lib/libdeflate.dll.a"
cp "$work/libdeflate/libdeflate.h" "$prefix/include/"

cmake_package tiff "${src[tiff]}" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF \
    -Dtiff-docs=OFF -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF \
    -Dwebp=OFF -Dlibdeflate=ON -Dpixarlog=OFF -Dcxx=OFF -Dzlib=ON

# GDAL's OGR_G_Contains (the area's cells) is GEOS's.
cmake_package geos "${src[geos]}" -DBUILD_BENCHMARKS=OFF -DBUILD_DOCUMENTATION=OFF \
    -DBUILD_GEOSOP=OFF -DBUILD_ASTYLE=OFF

# proj.db is made by the host's sqlite3 from the package's SQL.
cmake_package proj "${src[proj]}" -DENABLE_TIFF=OFF -DENABLE_CURL=OFF -DBUILD_APPS=OFF \
    -DBUILD_CCT=OFF -DBUILD_CS2CS=OFF -DBUILD_GEOD=OFF -DBUILD_GIE=OFF -DBUILD_PROJ=OFF \
    -DBUILD_PROJINFO=OFF -DBUILD_PROJSYNC=OFF -DEXE_SQLITE3=/usr/bin/sqlite3 \
    -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.dll.a"
cp /usr/share/proj/egm96_15.gtx "$prefix/share/proj/"

# The raster drivers the tiles and rasters need; the vector ones the area files come in, and
# FlatGeobuf, in which an area in its own CRS is handed to the cut.
gdal_drivers=()
for driver in GDAL_ENABLE_DRIVER_{GTIFF,COG,VRT,MEM,RAW,SRTMHGT} \
              OGR_ENABLE_DRIVER_{GEOJSON,SHAPE,GPKG,SQLITE,KML,MEM,VRT,FLATGEOBUF}; do
    gdal_drivers+=("-D$driver=ON")
done
cmake_package gdal "${src[gdal]}" -DGDAL_BUILD_OPTIONAL_DRIVERS=OFF \
    -DOGR_BUILD_OPTIONAL_DRIVERS=OFF "${gdal_drivers[@]}" \
    -DGDAL_USE_EXTERNAL_LIBS=OFF -DGDAL_USE_INTERNAL_LIBS=ON \
    -DGDAL_USE_ZLIB=ON -DGDAL_USE_ZLIB_INTERNAL=OFF -DGDAL_USE_TIFF=ON \
    -DGDAL_USE_TIFF_INTERNAL=OFF -DGDAL_USE_SQLITE3=ON -DGDAL_USE_EXPAT=ON -DGDAL_USE_GEOS=ON \
    -DGDAL_USE_GEOTIFF_INTERNAL=ON -DGDAL_USE_JSONC_INTERNAL=ON \
    -DGDAL_USE_DEFLATE=ON \
    -DBUILD_APPS=OFF -DBUILD_DOCS=OFF -DBUILD_PYTHON_BINDINGS=OFF -DBUILD_JAVA_BINDINGS=OFF \
    -DBUILD_CSHARP_BINDINGS=OFF -DGDAL_ENABLE_PLUGINS=OFF \
    -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.dll.a"

# nlohmann-json is headers only: the installed package's, as they are.
step "adding nlohmann-json"
cp -r /usr/include/nlohmann "$prefix/include/"
mkdir -p "$prefix/share/cmake"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
cp /usr/$triplet/lib/libwinpthread-1.dll "$prefix/bin/"

for entry in "${packages[@]}"; do
    echo "${entry%%:*} $(cd "${src[${entry%%:*}]}" && dpkg-parsechangelog -S Version)"
done >"$prefix/versions.txt"
touch "$prefix/.complete"
rm -rf "$work"
echo "Built the Windows libraries in $((SECONDS - started)) s" >&2
echo "$prefix"
