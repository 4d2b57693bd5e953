#!/usr/bin/env python3
"""Many small tiles and one: kestrune-fetch against curl on Copernicus GLO-90 tiles of the
published size, side by side in one run; tiles.sh builds what it needs and calls it."""

import argparse
import concurrent.futures
import os
import shutil
import sys

from bench_download import measure, plan, run, with_server

# Boxes of whole degrees below 50 degrees, where a GLO-90 tile is 1200 x 1200 cells; the
# smaller boxes lie inside the largest, so that one set of files serves every count.
BOXES = {1: (30, 31, -110, -109), 64: (30, 38, -110, -102), 256: (30, 46, -110, -94)}


def median(values):
    return sorted(values)[len(values) // 2]


def fetch_command(fetch, box, source, ca):
    south, north, west, east = box
    return ("%s --south=%d --north=%d --west=%d --east=%d --type=cop90 --source=%s "
            "--ca-file=%s --no-proxy --no-cache --quiet --output=. > /dev/null" %
            (fetch, south, north, west, east, source, ca))


def curl_command(tiles, ca, config):
    """What a user would type for the same files: one curl, five connections at once."""
    if len(tiles) == 1:
        _, url, name = tiles[0]
        return "curl --http1.1 --cacert %s -sS --fail -o %s %s" % (ca, name, url)
    with open(config, "w") as f:
        for _, url, name in tiles:
            f.write('url = "%s"\noutput = "%s"\n' % (url, name))
    return ("curl --parallel --parallel-max 5 --http1.1 --cacert %s -sS --no-progress-meter "
            "--fail -K %s" % (ca, config))


def two_curls_command(tiles, ca, config):
    """The same files through two curls side by side, each with half of them on three
    connections: whether a second network thread (its own TLS on its own core) would move small
    tiles faster than one thread with five connections."""
    halves = (tiles[0::2], tiles[1::2])
    commands = []
    for index, half in enumerate(halves):
        path = "%s.%d" % (config, index)
        with open(path, "w") as f:
            for _, url, name in half:
                f.write('url = "%s"\noutput = "%s"\n' % (url, name))
        commands.append("curl --parallel --parallel-max 3 --http1.1 --cacert %s -sS "
                        "--no-progress-meter --fail -K %s" % (ca, path))
    return "( %s ) & first=$!; ( %s ) && wait $first" % (commands[0], commands[1])


def count_files(folder):
    total = 0
    for _, _, names in os.walk(folder):
        total += sum(1 for name in names if name.endswith(".tif"))
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--before", help="another kestrune-fetch to time beside this one")
    parser.add_argument("--counts", default="1,64,256", help="tile counts, of 1, 64 and 256")
    parser.add_argument("--rounds", type=int, default=7,
                        help="interleaved rounds of the tile sets; one tile gets three times as many")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("--two-curls", action="store_true",
                        help="also time two curls side by side, each with half the tiles")
    args = parser.parse_args()
    counts = [int(c) for c in args.counts.split(",")]
    if any(c not in BOXES for c in counts):
        sys.exit("counts are 1, 64 or 256")

    build = os.path.abspath(args.build)
    fetch = os.path.join(build, "kestrune", "cli", "kestrune-fetch")
    maker = os.path.join(build, "make_bench_tile")
    with_server("kestrune-bench-tiles-", 4 * 1000 * 1000, args.keep,
                lambda scratch, www, env, ca, nginx:
                report(args, counts, fetch, maker, scratch, www, env, ca, nginx))


def report(args, counts, fetch, maker, scratch, www, env, ca, nginx):
    source = "https://127.0.0.1:%d/" % nginx.fast
    sets = {}
    for count in counts:
        south, north, west, east = BOXES[count]
        sets[count] = plan(fetch, (str(south), str(north), str(west), str(east)), "cop90", source,
                           env)
        if len(sets[count]) != count:
            sys.exit("the plan of %d tiles has %d" % (count, len(sets[count])))
    every = {url: code for tiles in sets.values() for code, url, _ in tiles}
    print("Making %d GLO-90 tiles ..." % len(every), flush=True)
    jobs = []
    for url, code in every.items():
        path = os.path.join(www, url[len(source):])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        # N30_00_W110_00: the south-west corner
        south = int(code[1:3]) * (1 if code[0] == "N" else -1)
        west = int(code[8:11]) * (-1 if code[7] == "W" else 1)
        jobs.append([maker, "cop90", path, str(south), str(west)])
    # Half the cores: the machine is shared.
    with concurrent.futures.ThreadPoolExecutor(max(1, os.cpu_count() // 2)) as pool:
        list(pool.map(lambda job: run(job), jobs))
    sizes = [os.path.getsize(os.path.join(www, url[len(source):])) for url in every]
    print("Tiles of %.2f to %.2f MB" % (min(sizes) / 1e6, max(sizes) / 1e6))
    print("Load average before: %.1f %.1f %.1f" % os.getloadavg(), flush=True)

    for count in counts:
        tiles = sets[count]
        total = sum(os.path.getsize(os.path.join(www, url[len(source):])) for _, url, _ in tiles)
        commands = {"kestrune-fetch": fetch_command(fetch, BOXES[count], source, ca)}
        if args.before:
            commands["kestrune-fetch before"] = fetch_command(args.before, BOXES[count], source,
                                                              ca)
        peer = "curl" if count == 1 else "curl --parallel-max 5"
        commands[peer] = curl_command(tiles, ca, os.path.join(scratch, "urls-%d.cfg" % count))
        if args.two_curls and count > 1:
            commands["two curls, 3 each"] = two_curls_command(
                tiles, ca, os.path.join(scratch, "urls-%d.cfg" % count))
        names = list(commands)
        rounds = {name: [] for name in names}
        count_rounds = args.rounds * 3 if count == 1 else args.rounds
        for r in range(count_rounds):
            for name in names if r % 2 == 0 else names[::-1]:
                out = os.path.join(scratch, "out")
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                rounds[name].append(measure(commands[name], out, env))
                if count_files(out) != count:
                    sys.exit("%s left %d tiles of %d" % (name, count_files(out), count))
        print("\n%d GLO-90 tiles (%.1f MB), %d rounds, medians; load average now %.1f" %
              (count, total / 1e6, count_rounds, os.getloadavg()[0]))
        print("  %-24s %9s %9s %10s %12s" % ("", "wall s", "CPU s", "peak MB", "/ curl"))
        for name in names:
            wall, cpu, peak = (median([m[i] for m in rounds[name]]) for i in range(3))
            ratio = median([k[0] / c[0] for k, c in zip(rounds[name], rounds[peer])])
            spread = sorted(k[0] / c[0] for k, c in zip(rounds[name], rounds[peer]))
            print("  %-24s %9.3f %9.2f %10.1f %6.2f (%.2f-%.2f)" %
                  (name, wall, cpu, peak, ratio, spread[0], spread[-1]))
        aim = 2.0 if count == 1 else 0.9
        print("  aim: kestrune-fetch / curl <= %.1f, peak <= 100 MB" % aim)


if __name__ == "__main__":
    main()
