#!/usr/bin/env python3
"""The tile cache benchmark's driver; run.sh builds what it needs and calls it.

Each round converts the ten tiles alone (bench_postprocess, one round, Kestrune's side only),
then fetches them into a first project with an empty cache (network, conversions, filling the
cache), into a second project from the cache, and into the second once more (every tile present:
what a run costs besides its tiles), and notes each one's wall time and peak resident size,
and the second fetch's own seconds from its report (the run inside the program, without its
start and end, as the conversions' figure is taken inside theirs). Which of "conversions alone"
and the fetches goes first alternates between rounds. Every run starts with what the runs before
it wrote on the disk. The second project's files are checked to be those of the first, byte for
byte, and the server's log to hold no request of the second fetch."""

import argparse
import filecmp
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

BOX = ["--south=30", "--north=31", "--west=-109", "--east=-99", "--type=ned1"]


def timed(args, **kw):
    """Wall seconds and peak resident KiB of one run of a program. What earlier runs wrote is
    put on the disk first, so that no run pays for another's writes."""
    os.sync()
    start = time.monotonic()
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.monotonic() - start
    out, err = process.communicate()
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("%s failed (%d): %s%s" % (args[0], process.returncode, out.decode(), err.decode()))
    return seconds, usage.ru_maxrss, out.decode()


def start_server(script, root, state):
    os.makedirs(state, exist_ok=True)
    server = subprocess.Popen([sys.executable, script, "--root", root, "--state-dir", state,
                               "--parent", str(os.getpid())])
    port_file = os.path.join(state, "port")
    for _ in range(3000):
        if os.path.exists(port_file):
            with open(port_file) as f:
                return server, int(f.read())
        time.sleep(0.01)
    sys.exit("the test server did not start")


def same_tree(a, b):
    compared = filecmp.dircmp(a, b)
    if compared.left_only or compared.right_only or compared.diff_files or compared.funny_files:
        return False
    return all(same_tree(os.path.join(a, d), os.path.join(b, d)) for d in compared.common_dirs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--fetch", required=True)
    parser.add_argument("--postprocess", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()
    scratch = options.scratch

    # The ten downloads the conversion bench makes (3612 x 3612 Float32, LZW, as USGS sends)
    # are the tiles the server sends.
    subprocess.run([options.postprocess, "--scratch", scratch, "--kind", "ned-lzw", "--tiles",
                    "10", "--workers", "10", "--rounds", "1", "--memory-only", "1",
                    "--keep-downloads", "1"], check=True, stdout=subprocess.DEVNULL)
    downloads = os.path.join(scratch, "downloads-ned-lzw")
    www = os.path.join(scratch, "www")
    server, port = start_server(options.server, www, os.path.join(scratch, "server"))
    source = "https://127.0.0.1:%d/" % port
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               XDG_CACHE_HOME=os.path.join(scratch, "cache-home"))
    common = BOX + ["--source=" + source, "--ca-file=" + os.path.join(scratch, "server", "ca.pem"),
                    "--quiet"]
    _, _, plan = timed([options.fetch, *common, "--list"], env=env, cwd=scratch)
    for line in plan.splitlines():
        fields = line.split("\t")
        if len(fields) >= 3 and fields[1].startswith(source):
            path = os.path.join(www, fields[1][len(source):])
            os.makedirs(os.path.dirname(path), exist_ok=True)
            os.link(os.path.join(downloads, fields[2]), path)

    alone, removed, first, second, again, inside = [], [], [], [], [], []
    first_rss, second_rss = [], []
    log = os.path.join(scratch, "server", "requests.log")
    for round_ in range(options.rounds):
        for side in ((0, 1) if round_ % 2 == 0 else (1, 0)):
            if side == 0:
                # The results kept, as a fetch keeps them; and removed as each is made, which
                # spares the disk and the page cache what a fetch cannot.
                for keep, figures in (("1", alone), ("0", removed)):
                    _, _, out = timed([options.postprocess, "--scratch", scratch, "--kind",
                                       "ned-lzw", "--tiles", "10", "--workers", "10", "--rounds",
                                       "1", "--memory-only", "1", "--keep-downloads", "1",
                                       "--keep-results", keep])
                    row = [l for l in out.splitlines() if l.startswith("ned-lzw")][0]
                    figures.append(float(row.split()[1]))
                continue
            cache = os.path.join(scratch, "cache")
            shutil.rmtree(cache, ignore_errors=True)
            projects = [os.path.join(scratch, p) for p in ("first", "second")]
            for project in projects:
                shutil.rmtree(project, ignore_errors=True)
            seconds, rss, _ = timed([options.fetch, *common, "--output=" + projects[0],
                                     "--cache-dir=" + cache], env=env, cwd=scratch)
            first.append(seconds)
            first_rss.append(rss)
            requests = os.path.getsize(log)
            report = os.path.join(scratch, "second.json")
            seconds, rss, _ = timed([options.fetch, *common, "--output=" + projects[1],
                                     "--cache-dir=" + cache, "--report=" + report],
                                    env=env, cwd=scratch)
            second.append(seconds)
            with open(report) as f:
                inside.append(json.load(f)["seconds"])
            second_rss.append(rss)
            if os.path.getsize(log) != requests:
                sys.exit("the second project's fetch asked the server")
            if not same_tree(projects[0], projects[1]):
                sys.exit("the second project's files differ from the first's")
            # The same fetch once more, every tile present: what a run costs besides its tiles.
            seconds, _, _ = timed([options.fetch, *common, "--output=" + projects[1],
                                   "--cache-dir=" + cache], env=env, cwd=scratch)
            again.append(seconds)
    server.terminate()

    median = statistics.median
    print("ten NED 1\" tiles (3612 x 3612, LZW), median of %d interleaved rounds" % options.rounds)
    print("%-34s %8s %12s" % ("", "wall s", "peak RSS MB"))
    print("%-34s %8.3f %12s" % ("conversions alone (10 workers)", median(alone), "-"))
    print("%-34s %8.3f %12s" % ("  each result removed as made", median(removed), "-"))
    print("%-34s %8.3f %12.0f" % ("first project (network, fills)", median(first),
                                  max(first_rss) / 1024))
    print("%-34s %8.3f %12.0f" % ("second project (from the cache)", median(second),
                                  max(second_rss) / 1024))
    print("%-34s %8.3f %12s" % ("second again (every tile present)", median(again), "-"))
    print("second / conversions alone: %.2f" % (median(second) / median(alone)))
    print("  by round: %s" % " ".join("%.2f" % (s / a) for s, a in zip(second, alone)))
    print("second inside the run (its report's seconds) / conversions alone: %.2f" %
          (median(inside) / median(alone)))
    print("  by round: %s" % " ".join("%.2f" % (s / a) for s, a in zip(inside, alone)))
    print("(second - run without tiles) / conversions alone: %.2f" %
          ((median(second) - median(again)) / median(alone)))
    print("second / conversions removing their results: %.2f" %
          (median(second) / median(removed)))
    print("second / first:             %.2f" % (median(second) / median(first)))


if __name__ == "__main__":
    main()
