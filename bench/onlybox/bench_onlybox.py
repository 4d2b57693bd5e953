#!/usr/bin/env python3
"""The only-the-box benchmark's driver; run.sh builds what it needs and calls it. The server,
its authority and the tile maker are the download benchmark's."""

import argparse
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "download"))
from bench_download import plan, run, with_server  # noqa: E402

# south, north, west, east
NED13_BOX = ("38.45", "38.55", "-104.75", "-104.65")
COP30_BOX = ("45.75", "46.25", "5.75", "6.25")  # the corner of four tiles


def make_tiles(maker, www, tiles, kind, scratch):
    """Puts a realistic tile at each planned URL path: the NED 1" maker's terrain, brought to
    the product's grid and blocks with gdal_translate (1/3": 512-cell blocks; GLO-30 as the
    published COGs, 1024-cell blocks)."""
    seed = os.path.join(scratch, "seed.tif")
    for code, url, _ in tiles:
        path = os.path.join(www, url.split("/", 3)[3])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        lat, lon = tile_corner(kind, code)
        run([maker, "ned", seed, str(lat + 1), str(lon)])
        common = ["gdal_translate", "-q", "-co", "TILED=YES", "-co", "COMPRESS=DEFLATE",
                  "-co", "PREDICTOR=3"]
        if kind == "ned13":
            cell = 1.0 / 10800
            run(common + ["-co", "BLOCKXSIZE=512", "-co", "BLOCKYSIZE=512", "-outsize", "10812",
                          "10812", "-r", "cubic", "-a_ullr", str(lon - 6 * cell),
                          str(lat + 1 + 6 * cell), str(lon + 1 + 6 * cell), str(lat - 6 * cell),
                          seed, path])
        else:
            run(common + ["-co", "BLOCKXSIZE=1024", "-co", "BLOCKYSIZE=1024", "-srcwin", "6", "6",
                          "3600", "3600", "-a_srs", "EPSG:4326", "-a_ullr", str(lon),
                          str(lat + 1), str(lon + 1), str(lat), seed, path])
        os.remove(seed)


def tile_corner(kind, code):
    """South-west corner of a tile from its code (NED names the north-west one)."""
    if kind == "ned13":
        lat = int(code[1:3]) * (1 if code[0] == "n" else -1) - 1
        lon = int(code[4:7]) * (-1 if code[3] == "w" else 1)
        return lat, lon
    parts = code.split("_")  # N46_00_E006_00
    lat = int(parts[0][1:]) * (1 if parts[0][0] == "N" else -1)
    lon = int(parts[2][1:]) * (1 if parts[2][0] == "E" else -1)
    return lat, lon


def kestrune(fetch, box, kind, source, ca, folder, more, env):
    """Wall seconds and bytes of one kestrune-fetch run (the bytes from its own report)."""
    south, north, west, east = box
    report = os.path.join(folder, "report.json")
    start = time.monotonic()
    run([fetch, "--south=" + south, "--north=" + north, "--west=" + west, "--east=" + east,
         "--type=" + kind, "--source=" + source, "--ca-file=" + ca, "--quiet",
         "--output=" + os.path.join(folder, "out"), "--report=" + report,
         "--mosaic=" + os.path.join(folder, "box.tif")] + more, env=env, stdout=subprocess.DEVNULL)
    wall = time.monotonic() - start
    with open(report) as f:
        totals = json.load(f)["totals"]
    return wall, totals["bytes"]


def gdal(box, urls, ca, folder):
    """Wall seconds and bytes of gdalbuildvrt + gdal_translate -projwin over /vsicurl/, the
    bytes from GDAL's own network statistics."""
    south, north, west, east = box
    env = dict(os.environ, SSL_CERT_FILE=ca, GDAL_DISABLE_READDIR_ON_OPEN="EMPTY_DIR",
               CPL_VSIL_NETWORK_STATS_ENABLED="YES", CPL_VSIL_SHOW_NETWORK_STATS="YES")
    vrt, out = os.path.join(folder, "tiles.vrt"), os.path.join(folder, "gdal.tif")
    start = time.monotonic()
    listing = subprocess.run(["gdalbuildvrt", "-q", vrt] + ["/vsicurl/" + u for u in urls],
                             check=True, env=env, capture_output=True, text=True).stdout
    listing += subprocess.run(["gdal_translate", "-q", "-projwin", west, north, east, south,
                               "-co", "COMPRESS=DEFLATE", vrt, out], check=True, env=env,
                              capture_output=True, text=True).stdout
    wall = time.monotonic() - start
    return wall, network_bytes(listing)


def network_bytes(text):
    """The downloaded bytes in the network statistics GDAL prints as it ends (one JSON document
    per program)."""
    total, decoder, at = 0, json.JSONDecoder(), 0
    while True:
        at = text.find("{", at)
        if at < 0:
            return total
        try:
            document, end = decoder.raw_decode(text, at)
        except ValueError:
            at += 1
            continue
        for method in document.get("methods", {}).values():
            total += method.get("downloaded_bytes", 0)
        at = end


def compare(args, fetch, maker, scratch, www, env, ca, nginx):
    source = "https://127.0.0.1:%d/" % nginx.slow
    print("Link: %.1f MB/s per connection" % (args.rate / 1e6))
    for name, kind, box in (("0.1 x 0.1 degree, NED 1/3\"", "ned13", NED13_BOX),
                            ("0.5 x 0.5 degree, 4 GLO-30 tiles", "cop30", COP30_BOX)):
        tiles = plan(fetch, box, kind, source, env)
        make_tiles(maker, www, tiles, kind, scratch)
        figures = {}
        for label, more in (("only-box", ["--only-box"]), ("whole", [])):
            folder = os.path.join(scratch, kind + "-" + label)
            os.makedirs(folder)
            figures[label] = kestrune(fetch, box, kind, source, ca, folder, more, env)
        folder = os.path.join(scratch, kind + "-gdal")
        os.makedirs(folder)
        figures["gdal"] = gdal(box, [url for _, url, _ in tiles], ca, folder)
        print("\n%s (%d tiles)" % (name, len(tiles)))
        for label in ("only-box", "gdal", "whole"):
            wall, moved = figures[label]
            print("  %-9s %8.2f s %10.2f MB" % (label, wall, moved / 1e6))
        (w, b), (gw, gb), (fw, fb) = (figures["only-box"], figures["gdal"],
                                      figures["whole"])
        print("  only-box / gdal: bytes %.2fx (aim <= 1.5), time %.2fx (aim <= 1.0)" %
              (b / gb if gb else float("nan"), w / gw))
        print("  only-box / whole: time %.3fx (aim <= 0.1), bytes %.4fx" %
              (w / fw, b / fb if fb else float("nan")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--rate", type=int, default=12500000,
                        help="bytes per second per connection (12500000: 100 Mbit/s)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()
    fetch = os.path.join(args.build, "kestrune", "cli", "kestrune-fetch")
    maker = os.path.join(args.build, "make_bench_tile")
    with_server("kestrune-bench-onlybox-", args.rate, args.keep,
                lambda scratch, www, env, ca, nginx:
                compare(args, fetch, maker, scratch, www, env, ca, nginx))


if __name__ == "__main__":
    main()
