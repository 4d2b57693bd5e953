#!/usr/bin/env python3
"""Runs tinyproxy for Kestrune's tests on 127.0.0.1 and a free port, in the foreground.

Writes its configuration, log and the chosen port (file "port", complete at once) into
--state-dir and runs tinyproxy until it is told to stop (SIGTERM) or the test that started it
is gone, even if that test crashed. The port is found by binding port 0 and releasing it; if
tinyproxy then loses the race for it, the test's start-up wait reports the proxy as not started.
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state-dir", required=True)
    args = parser.parse_args()
    parent = os.getppid()
    state = os.path.abspath(args.state_dir)
    port = free_port()
    config = os.path.join(state, "tinyproxy.conf")
    log = os.path.join(state, "tinyproxy.log")
    with open(config, "w") as f:
        f.write("Port %d\nListen 127.0.0.1\nBind 127.0.0.1\nAllow 127.0.0.1\n"
                "Timeout 60\nMaxClients 50\nLogFile \"%s\"\nLogLevel Info\n" % (port, log))
        if os.geteuid() == 0:
            # As root tinyproxy would switch to its own user, which may not exist here.
            f.write("User root\nGroup root\n")
    open(log, "w").close()
    with open(os.path.join(state, "port.tmp"), "w") as f:
        f.write(str(port))
    os.rename(os.path.join(state, "port.tmp"), os.path.join(state, "port"))

    binary = shutil.which("tinyproxy") or "/usr/bin/tinyproxy"
    proxy = subprocess.Popen([binary, "-d", "-c", config])
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    while not stop and os.getppid() == parent and proxy.poll() is None:
        time.sleep(0.2)
    proxy.terminate()
    proxy.wait()


if __name__ == "__main__":
    main()
