#!/usr/bin/env python3
"""The download benchmark's driver; run.sh builds what it needs and calls it."""

import argparse
import concurrent.futures
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SRTM_BOX = ("36", "41", "-110", "-102")  # south, north, west, east: 5 x 8 = 40 tiles
# NED takes the first tiles of the same box (two columns of five), so that one run of
# --type srtm1,ned1 over the box fetches the whole set; its other NED tiles answer 404.


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(args, **kw):
    return subprocess.run(args, check=True, **kw)


def make_ca(folder):
    ca_key, ca = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr = os.path.join(folder, "server.key"), os.path.join(folder, "server.csr")
    cert, ext = os.path.join(folder, "server.pem"), os.path.join(folder, "server.ext")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    quiet = dict(capture_output=True)
    run(["openssl", "req", "-x509", *ec, "-keyout", ca_key, "-out", ca, "-days", "2", "-subj",
         "/CN=Kestrune Bench CA", "-addext", "basicConstraints=critical,CA:TRUE"], **quiet)
    run(["openssl", "req", "-new", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"],
        **quiet)
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    run(["openssl", "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
         "-out", cert, "-days", "2", "-extfile", ext], **quiet)
    return ca, cert, key


class Nginx:
    """nginx on 127.0.0.1: one port at full speed, one limited per connection."""

    def __init__(self, scratch, www, cert, key, rate):
        self.prefix = os.path.join(scratch, "nginx")
        os.makedirs(os.path.join(self.prefix, "logs"), exist_ok=True)
        self.fast, self.slow = free_port(), free_port()
        user = "user root root;\n" if os.geteuid() == 0 else ""
        server = """
    server {
        listen 127.0.0.1:%d ssl;
        ssl_certificate %s;
        ssl_certificate_key %s;
        root %s;
        keepalive_requests 10000;
        %s
    }"""
        temp = "".join("%s_temp_path %s/%s;\n" % (t, self.prefix, t)
                       for t in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        conf = ("%sworker_processes 4;\npid %s/nginx.pid;\nerror_log %s/logs/error.log warn;\n"
                "events { worker_connections 512; }\n"
                "http {\n access_log off;\n default_type application/octet-stream;\n%s%s%s\n}\n"
                % (user, self.prefix, self.prefix, temp,
                   server % (self.fast, cert, key, www, ""),
                   server % (self.slow, cert, key, www, "limit_rate %d;" % rate)))
        self.conf = os.path.join(self.prefix, "nginx.conf")
        with open(self.conf, "w") as f:
            f.write(conf)
        self.process = subprocess.Popen(["nginx", "-p", self.prefix, "-c", self.conf, "-g",
                                         "daemon off;"])
        for port in (self.fast, self.slow):
            for _ in range(500):
                try:
                    socket.create_connection(("127.0.0.1", port), 0.2).close()
                    break
                except OSError:
                    time.sleep(0.02)

    def stop(self):
        self.process.send_signal(signal.SIGQUIT)
        self.process.wait()


def plan(fetch, box, kind, source, env):
    """The tiles kestrune-fetch would fetch: (code, url, file name), from its own --list."""
    south, north, west, east = box
    out = run([fetch, "--south=" + south, "--north=" + north, "--west=" + west, "--east=" + east,
               "--type=" + kind, "--source=" + source, "--list", "--output=" + env["PLAN_DIR"]],
              capture_output=True, text=True, env=env).stdout
    return [line.split("\t")[:3] for line in out.splitlines() if "\t" in line]


def measure(command, cwd, env):
    """Wall seconds, CPU seconds (user + system) and peak resident MB of a shell command."""
    report = os.path.join(cwd, "..", "time-%d.txt" % os.getpid())
    start = time.monotonic()
    run(["/usr/bin/time", "-f", "%U %S %M", "-o", report, "bash", "-c", command], cwd=cwd,
        env=env)
    wall = time.monotonic() - start
    user, system, peak_kb = open(report).read().split()[-3:]
    return wall, float(user) + float(system), int(peak_kb) / 1024.0


def single_connection_rate(urls, total_bytes, ca, scratch):
    """Bytes per second of the whole set brought by one HTTPS connection, one file after the
    other into /dev/null: the best of three."""
    config = os.path.join(scratch, "single-connection.cfg")
    with open(config, "w") as f:
        for url in urls:
            f.write('url = "%s"\noutput = "/dev/null"\n' % url)
    best = None
    for _ in range(3):
        start = time.monotonic()
        run(["curl", "--http1.1", "--cacert", ca, "-sS", "--fail", "-K", config])
        seconds = time.monotonic() - start
        best = seconds if best is None else min(best, seconds)
    return total_bytes / best


def check_outputs(folder, srtm, ned):
    hgt = len(os.listdir(os.path.join(folder, "SRTM"))) if srtm else 0
    flt = len(os.listdir(os.path.join(folder, "NED_1"))) if ned else 0
    left = [n for n in os.listdir(folder) if n.endswith((".zip", ".tif"))]
    if hgt != srtm or flt != ned or left:
        sys.exit("incomplete output in %s: %d hgt, %d NED folders, left %s" %
                 (folder, hgt, flt, left))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--srtm", type=int, default=40)
    parser.add_argument("--box", default=",".join(SRTM_BOX),
                        help="SOUTH,NORTH,WEST,EAST of the set (16 x 16 = 256 tiles: 30,46,-110,-94)")
    parser.add_argument("--disk-rate", action="store_true",
                        help="also time writing as many bytes as the fetch writes, with dd")
    parser.add_argument("--ned", type=int, default=10)
    parser.add_argument("--rate", type=int, default=4 * 1000 * 1000,
                        help="bytes per second per connection on the throttled link")
    parser.add_argument("--rounds", type=int, default=5,
                        help="interleaved rounds; figures are medians of per-round ratios")
    parser.add_argument("--links", choices=("both", "fast", "throttled"), default="both",
                        help="time at full loopback speed, on the throttled link or both")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    fetch = os.path.join(build, "kestrune", "cli", "kestrune-fetch")
    maker = os.path.join(build, "make_bench_tile")
    with_server("kestrune-bench-download-", args.rate, args.keep,
                lambda scratch, www, env, ca, nginx:
                report(args, fetch, maker, scratch, www, env, ca, nginx))


def with_server(prefix, rate, keep, body):
    """Runs body(scratch, www, env, ca, nginx) with a scratch folder, a certificate authority
    and nginx serving the folder's www/; removes the folder afterwards unless `keep`."""
    scratch = tempfile.mkdtemp(prefix=prefix)
    www = os.path.join(scratch, "www")
    os.makedirs(www)
    # The tile cache's folder is the scratch folder's too: a round never reads or fills the
    # user's own cache, and the fetches below ask none (--no-cache), so every round downloads.
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               XDG_CACHE_HOME=os.path.join(scratch, "cache"),
               PLAN_DIR=os.path.join(scratch, "plan"))
    try:
        ca, cert, key = make_ca(scratch)
        nginx = Nginx(scratch, www, cert, key, rate)
        try:
            body(scratch, www, env, ca, nginx)
        finally:
            nginx.stop()
    finally:
        if keep:
            print("scratch kept in", scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


def report(args, fetch, maker, scratch, www, env, ca, nginx):
    fast = "https://127.0.0.1:%d/" % nginx.fast
    box = tuple(args.box.split(","))
    srtm = plan(fetch, box, "srtm1", fast, env)[:args.srtm]
    ned = plan(fetch, box, "ned1", fast, env)[:args.ned]
    print("Making %d SRTM archives and %d NED 1\" GeoTIFFs ..." % (len(srtm), len(ned)),
          flush=True)
    jobs = []
    for code, url, _ in srtm:
        jobs.append([maker, "srtm", os.path.join(www, url[len(fast):]), code])
    for code, url, _ in ned:
        path = os.path.join(www, url[len(fast):])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        north, west = int(code[1:3]) * (1 if code[0] == "n" else -1), \
            int(code[4:7]) * (-1 if code[3] == "w" else 1)
        jobs.append([maker, "ned", path, str(north), str(west)])
    with concurrent.futures.ThreadPoolExecutor(max(1, os.cpu_count() // 2)) as pool:
        list(pool.map(lambda job: run(job), jobs))
    total_bytes = sum(os.path.getsize(os.path.join(www, url[len(fast):]))
                      for _, url, _ in srtm + ned)
    biggest = max((u for _, u, _ in srtm + ned), key=lambda u: os.path.getsize(
        os.path.join(www, u[len(fast):])))[len(fast):]
    print("Set: %d files, %.1f MB" % (len(srtm) + len(ned), total_bytes / 1e6), flush=True)

    # The boxes cut down to the set's tiles, so that every planned tile is served.
    srtm_box = bounding_box(srtm, "srtm") if srtm else None
    ned_box = bounding_box(ned, "ned") if ned else None

    # One tile's processing, for the aims: the largest item of the set, the best of three runs
    # (the first pays for loading GDAL from a cold cache).
    one = os.path.join(scratch, "one")
    os.makedirs(one)
    one_tile = None
    for _ in range(3):
        shutil.copy(os.path.join(www, biggest), one)
        seconds, _, _ = measure(os.path.join(HERE, "process_tile.sh") + " " +
                                os.path.basename(biggest), one, env)
        one_tile = seconds if one_tile is None else min(one_tile, seconds)

    links = [("full-speed loopback", nginx.fast),
             ("throttled to %.1f MB/s per connection" % (args.rate / 1e6), nginx.slow)]
    links = [links[i] for i in {"both": (0, 1), "fast": (0,), "throttled": (1,)}[args.links]]
    full_peak = None
    for link, port in links:
        source = "https://127.0.0.1:%d/" % port
        # The throttled link's rate is nginx's own limit; one connection would take minutes.
        rate = (single_connection_rate([source + url[len(fast):] for _, url, _ in srtm + ned],
                                       total_bytes, ca, scratch)
                if port == nginx.fast else args.rate)
        limit = total_bytes / rate
        urls = os.path.join(scratch, "urls-%d.cfg" % port)
        with open(urls, "w") as f:
            for _, url, name in srtm + ned:
                f.write('url = "%s"\noutput = "%s"\n' % (source + url[len(fast):], name))
        curl = ("curl --parallel --parallel-max 5 --http1.1 --cacert %s -sS --no-progress-meter --fail -K %s" %
                (ca, urls))
        process = os.path.join(HERE, "process_tile.sh")
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "kestrune"), exist_ok=True)
        with open(os.path.join(env["XDG_CONFIG_HOME"], "kestrune", "settings.conf"), "w") as f:
            f.write("[Software\\\\Kestrune]\nSRTM source=%s\nUSGS source=%s\n" % (source, source))
        one_run = [kind for kind, n in (("srtm1", len(srtm)), ("ned1", len(ned))) if n]
        commands = {
            "kestrune-fetch": kestrune(fetch, srtm_box or ned_box, ",".join(one_run), None, ca),
            "kestrune-fetch, a run per product": " && ".join(
                kestrune(fetch, box, kind, source, ca) for box, kind, n in
                ((srtm_box, "srtm1", len(srtm)), (ned_box, "ned1", len(ned))) if n),
            "(a) curl, then xargs -P 10": "%s && ls | grep -E '[.](zip|tif)$' | "
                                          "xargs -P 10 -n 1 %s" % (curl, process),
            "(b) curl piped into xargs -P 10": "stdbuf -oL %s -w '%%{filename_effective}\\n' | "
                                               "xargs -P 10 -n 1 %s" % (curl, process),
            # The bytes alone, nothing prepared: the floor a fetch that prepares its tiles is
            # held to.
            "(c) curl alone, download only": curl,
        }
        # Interleaved rounds, who goes first turning round; medians of per-round figures.
        rounds = {name: [] for name in commands}
        names = list(commands)
        # A throttled round takes about a minute a command: one is enough to see the drain.
        count = args.rounds if port == nginx.fast else 1
        for r in range(count):
            order = names if r % 2 == 0 else names[::-1]
            for name in order:
                out = os.path.join(scratch, "out")
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                rounds[name].append(measure(commands[name], out, env))
                if not name.startswith("(c)"):
                    check_outputs(out, len(srtm), len(ned))
        median = lambda values: sorted(values)[len(values) // 2]
        results = {name: tuple(median([m[i] for m in rounds[name]]) for i in range(3))
                   for name in names}
        b_name = "(b) curl piped into xargs -P 10"
        ratio = median([k[0] / b[0] for k, b in zip(rounds["kestrune-fetch"], rounds[b_name])])
        print("\n%s: single-connection rate %.1f MB/s, the set through it %.2f s, %d rounds" %
              (link, rate / 1e6, limit, count))
        print("  %-34s %9s %9s %10s %8s" % ("", "wall s", "CPU s", "peak MB", "wall/k"))
        k_wall = results["kestrune-fetch"][0]
        if port == nginx.fast:
            full_peak = results["kestrune-fetch"][2]
        for name, (wall, cpu, peak) in results.items():
            print("  %-34s %9.2f %9.2f %10.1f %8.2f" % (name, wall, cpu, peak, wall / k_wall))
        b_wall = results[b_name][0]
        if port == nginx.fast:
            print("  kestrune / (b) wall, median of rounds: %.2f (aim <= 0.75 a product, 0.80 "
                  "both)" % ratio)
            c_ratios = sorted(k[0] / c[0] for k, c in
                              zip(rounds["kestrune-fetch"], rounds["(c) curl alone, download only"]))
            print("  kestrune / (c) curl alone, per round: median %.2f, range %.2f-%.2f "
                  "(load %s)" % (median(c_ratios), c_ratios[0], c_ratios[-1],
                                 open("/proc/loadavg").read().split()[0]))
            print("  bytes / single-connection rate + one tile's processing (%.2f s) = %.2f s; "
                  "kestrune / that: %.2f (aim <= 1.0)" % (one_tile, limit + one_tile,
                                                          k_wall / (limit + one_tile)))
        else:
            aim = total_bytes / (5 * args.rate) + one_tile
            print("  bytes / (5 x rate) + one tile's processing (%.2f s) = %.2f s; kestrune / "
                  "that: %.3f (aim <= 1.03)" % (one_tile, aim, k_wall / aim))

    if args.disk_rate:
        disk_rate(scratch, len(srtm) * 3601 * 3601 * 2 + total_bytes)
    if full_peak is None:
        return
    # Peak memory against the number of tiles: half the set (by whole columns), full speed.
    source = "https://127.0.0.1:%d/" % nginx.fast
    half_srtm, half_ned = half_of(srtm, "srtm"), half_of(ned, "ned")
    out = os.path.join(scratch, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    command = " && ".join(kestrune(fetch, bounding_box(tiles, kind), option, source, ca)
                          for tiles, kind, option in ((half_srtm, "srtm", "srtm1"),
                                                      (half_ned, "ned", "ned1")) if tiles)
    _, _, half_peak = measure(command, out, env)
    print("\nkestrune-fetch peak memory: %.1f MB for %d files, %.1f MB for %d files" %
          (half_peak, len(half_srtm) + len(half_ned), full_peak, len(srtm) + len(ned)))


def disk_rate(scratch, size):
    """The disk's own rate for what a fetch writes (the downloads and the tiles), as a fetch
    writes it: through the page cache, then once more flushed to the disk."""
    target = os.path.join(scratch, "out", "disk-rate.bin")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    count = max(1, size // (1 << 20))
    for label, flags in (("through the page cache", []), ("flushed", ["conv=fdatasync"])):
        start = time.monotonic()
        run(["dd", "if=/dev/zero", "of=" + target, "bs=1M", "count=%d" % count, *flags],
            capture_output=True)
        seconds = time.monotonic() - start
        os.remove(target)
        print("disk: %d MB written %s in %.2f s, %.0f MB/s" %
              (count, label, seconds, count * 1.048576 / seconds))


def half_of(tiles, kind):
    """The first half of the plan's columns (the plan runs column by column)."""
    rows = len({code[:3] for code, _, _ in tiles}) or 1
    columns = len(tiles) // rows
    return tiles[:max(1, columns // 2) * rows] if tiles else []


def kestrune(fetch, box, kind, source, ca):
    """One kestrune-fetch run; without a source, the products' sources from the settings."""
    south, north, west, east = box
    return ("%s --south=%s --north=%s --west=%s --east=%s --type=%s %s--ca-file=%s "
            "--no-proxy --no-cache --quiet --output=. > /dev/null" %
            (fetch, south, north, west, east, kind,
             "--source=%s " % source if source else "", ca))


def bounding_box(tiles, kind):
    """The box of whole degrees that holds exactly these tiles (a full rectangle of them)."""
    lats, lons = [], []
    for code, _, _ in tiles:
        if kind == "srtm":  # N38W105: the south-west corner
            lat = int(code[1:3]) * (1 if code[0] == "N" else -1)
        else:  # n39w105: the north-west corner
            lat = int(code[1:3]) * (1 if code[0] == "n" else -1) - 1
        lon = int(code[4:7]) * (-1 if code[3] in "wW" else 1)
        lats.append(lat)
        lons.append(lon)
    if len(set(lats)) * len(set(lons)) != len(tiles):
        sys.exit("the %s tiles do not fill a box; choose a count that does" % kind)
    return (str(min(lats)), str(max(lats) + 1), str(min(lons)), str(max(lons) + 1))


if __name__ == "__main__":
    main()
