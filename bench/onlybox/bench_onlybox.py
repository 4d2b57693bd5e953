#!/usr/bin/env python3
"""The only-the-box benchmark's driver; run.sh builds what it needs and calls it. The server,
its authority and the tile maker are the download benchmark's."""

import argparse
import json
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "download"))
from bench_download import plan, run, with_server  # noqa: E402
from shared_link import SharedLink  # noqa: E402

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


def tiff_block_bytes(path):
    """The full-resolution image's block layout of a GeoTIFF, read from its first directory:
    (blocks across, block width, block height, the byte count of each block in file order)."""
    with open(path, "rb") as f:
        data = f.read(1 << 20)
        order = "<" if data[:2] == b"II" else ">"
        big = struct.unpack(order + "H", data[2:4])[0] == 43
        if big:
            offset = struct.unpack(order + "Q", data[8:16])[0]
        else:
            offset = struct.unpack(order + "I", data[4:8])[0]
        f.seek(offset)
        head = f.read(8 if big else 2)
        count = struct.unpack(order + ("Q" if big else "H"), head)[0]
        entry = 20 if big else 12
        entries = f.read(count * entry)
        sizes = {1: 1, 3: 2, 4: 4, 16: 8}
        tags = {}
        for i in range(count):
            e = entries[i * entry:(i + 1) * entry]
            if big:
                tag, kind, n = struct.unpack(order + "HHQ", e[:12])
                inline, field = 8, e[12:20]
            else:
                tag, kind, n = struct.unpack(order + "HHI", e[:8])
                inline, field = 4, e[8:12]
            width = sizes.get(kind, 4)
            fmt = {1: "B", 2: "H", 4: "I", 8: "Q"}[width]
            if n * width <= inline:
                raw = field[:n * width]
            else:
                f.seek(struct.unpack(order + ("Q" if big else "I"), field)[0])
                raw = f.read(n * width)
            tags[tag] = struct.unpack(order + fmt * n, raw)
    image_width, tile_width, tile_height = tags[256][0], tags[322][0], tags[323][0]
    across = (image_width + tile_width - 1) // tile_width
    return across, tile_width, tile_height, tags[325]


def floor_bytes(paths, box):
    """The bytes of the blocks that hold the box's cells (cell centres within the box), summed
    over the tiles: what any reader of the blocks must move."""
    south, north, west, east = (float(v) for v in box)
    total = 0
    for path in paths:
        info = json.loads(subprocess.run(["gdalinfo", "-json", path], check=True,
                                         capture_output=True, text=True).stdout)
        x0, dx, _, y0, _, dy = info["geoTransform"]
        width, height = info["size"]
        first_column = max(0, math.ceil((west - x0) / dx - 0.5))
        last_column = min(width - 1, math.floor((east - x0) / dx - 0.5))
        first_row = max(0, math.ceil((north - y0) / dy - 0.5))
        last_row = min(height - 1, math.floor((south - y0) / dy - 0.5))
        if first_column > last_column or first_row > last_row:
            continue
        across, tile_width, tile_height, counts = tiff_block_bytes(path)
        for row in range(first_row // tile_height, last_row // tile_height + 1):
            for column in range(first_column // tile_width, last_column // tile_width + 1):
                total += counts[row * across + column]
    return total


class PerConnection:
    """nginx's own limit on each connection."""

    def __init__(self, nginx, rate):
        self.port, self.text = nginx.slow, "%.1f MB/s per connection (nginx's limit_rate)" % (
            rate / 1e6)

    def stop(self):
        pass


class Shared:
    """One budget for every connection together: a relay in front of nginx's full-speed port."""

    def __init__(self, nginx, rate):
        self.link = SharedLink(nginx.fast, rate)
        self.port = self.link.port
        self.text = "%.1f MB/s shared by all connections (a relay in front of nginx)" % (
            rate / 1e6)

    def stop(self):
        self.link.stop()


def before_fetch(args):
    return os.path.join(args.before, "kestrune", "cli", "kestrune-fetch")


def median(values):
    return statistics.median(values)


def compare(args, fetch, maker, scratch, www, env, ca, nginx):
    link = (Shared if args.link == "shared" else PerConnection)(nginx, args.rate)
    try:
        compare_on(args, fetch, maker, scratch, www, env, ca, link)
    finally:
        link.stop()


def compare_on(args, fetch, maker, scratch, www, env, ca, link):
    source = "https://127.0.0.1:%d/" % link.port
    print("Link: %s; %d interleaved rounds, medians" % (link.text, args.rounds))
    print("Load average before: %s" % " ".join("%.2f" % v for v in os.getloadavg()))
    for name, kind, box in (("0.1 x 0.1 degree, NED 1/3\"", "ned13", NED13_BOX),
                            ("0.5 x 0.5 degree, 4 GLO-30 tiles", "cop30", COP30_BOX)):
        if args.only and kind not in args.only.split(","):
            continue
        tiles = plan(fetch, box, kind, source, env)
        make_tiles(maker, www, tiles, kind, scratch)
        paths = [os.path.join(www, url.split("/", 3)[3]) for _, url, _ in tiles]
        whole_bytes = sum(os.path.getsize(p) for p in paths)
        floor = floor_bytes(paths, box)
        labels = ("only-box", "before") if args.before else ("only-box", "gdal", "whole")
        figures = {label: [] for label in labels}
        for round_number in range(args.rounds):
            for label in labels:
                folder = os.path.join(scratch, "%s-%s-%d" % (kind, label, round_number))
                os.makedirs(folder)
                if label == "gdal":
                    figures[label].append(gdal(box, [url for _, url, _ in tiles], ca, folder))
                else:
                    program = before_fetch(args) if label == "before" else fetch
                    more = ["--only-box"] if label in ("only-box", "before") else []
                    figures[label].append(kestrune(program, box, kind, source, ca, folder, more,
                                                   env))
                shutil.rmtree(folder)
        print("\n%s (%d tiles)" % (name, len(tiles)))
        if args.before:
            for label in labels:
                print("  %-9s %8.2f s %10.2f MB   (rounds: %s s)" % (
                    label, median([w for w, _ in figures[label]]),
                    median([b for _, b in figures[label]]) / 1e6,
                    " ".join("%.2f" % w for w, _ in figures[label])))
            w, b = (median([v[i] for v in figures["only-box"]]) for i in (0, 1))
            bw, bb = (median([v[i] for v in figures["before"]]) for i in (0, 1))
            print("  only-box / before: bytes %.3fx, time %.3fx" % (b / bb, w / bw))
            continue
        walls, moved = {}, {}
        for label in ("only-box", "gdal", "whole"):
            walls[label] = median([w for w, _ in figures[label]])
            moved[label] = median([b for _, b in figures[label]])
            print("  %-9s %8.2f s %10.2f MB   (rounds: %s s)" % (
                label, walls[label], moved[label] / 1e6,
                " ".join("%.2f" % w for w, _ in figures[label])))
        w, b = walls["only-box"], moved["only-box"]
        gw, gb, fw, fb = walls["gdal"], moved["gdal"], walls["whole"], moved["whole"]
        print("  only-box / gdal: bytes %.2fx (aim <= 1.5), time %.2fx (aim <= 1.0)" %
              (b / gb if gb else float("nan"), w / gw))
        print("  only-box / whole: time %.3fx (aim <= 0.1), bytes %.4fx" %
              (w / fw, b / fb if fb else float("nan")))
        print("  floor of the block layout: the blocks under the box %.2f MB of the tiles' "
              "%.2f MB = %.3fx" % (floor / 1e6, whole_bytes / 1e6, floor / whole_bytes))
        print("  gdal / whole: time %.3fx" % (gw / fw))
        if args.link == "shared":
            print("  the floor's blocks alone on the link: %.2f s, %.3fx of the whole tiles' time"
                  % (floor / args.rate, floor / args.rate / fw))
    print("\nLoad average after: %s" % " ".join("%.2f" % v for v in os.getloadavg()))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--rate", type=int, default=12500000,
                        help="bytes per second of the link (12500000: 100 Mbit/s)")
    parser.add_argument("--link", choices=("shared", "per-connection"), default="shared",
                        help="one budget for all connections together (a real link), or "
                        "nginx's limit on each connection")
    parser.add_argument("--rounds", type=int, default=3,
                        help="interleaved rounds; the figures are medians")
    parser.add_argument("--only", help="ned13, cop30 or both (default: both)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--before", help="another build of this benchmark (an earlier commit's "
                        "build/bench-download): its --only-box runs in the same interleaved "
                        "rounds instead of gdal and the whole tiles")
    args = parser.parse_args()
    fetch = os.path.join(args.build, "kestrune", "cli", "kestrune-fetch")
    maker = os.path.join(args.build, "make_bench_tile")
    with_server("kestrune-bench-onlybox-", args.rate, args.keep,
                lambda scratch, www, env, ca, nginx:
                compare(args, fetch, maker, scratch, www, env, ca, nginx))


if __name__ == "__main__":
    main()
