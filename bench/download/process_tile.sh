#!/usr/bin/env bash
# What a user would script to post-process one downloaded tile: unzip an SRTM archive into SRTM/,
# translate a NED GeoTIFF to GridFloat in its own folder, then delete the download.
set -euo pipefail
file=$1
name=$(basename "$file")
case "$name" in
*.zip)
    # Ten of these run at once: unzip's own mkdir of SRTM loses the race to another's.
    mkdir -p SRTM
    unzip -o -q "$file" -d SRTM
    ;;
*.tif)
    base=${name%.tif}
    mkdir -p "NED_1/$base"
    gdal_translate -q -of EHdr "$file" "NED_1/$base/$base.flt"
    ;;
esac
rm -f "$file"
