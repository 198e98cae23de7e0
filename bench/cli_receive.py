#!/usr/bin/python3
"""Whether korvane-cli receive keeps up with 1,000,000 datagrams of 266 bytes a second.

Usage: bench/cli_receive.py [--seconds S] [--rate N] [--fields] [build folder]
       (default build/release, else build/dev; 5 s at 1,000,000/s)

The feed is the bare segmented loop of send_rate_bare (UDP_SEGMENT sends, nothing of Korvane's)
to 127.0.0.1. It is received once by `korvane-cli receive` and once by the bare recvmmsg drain
of send_rate_bare, in turn, in the same run; each prints the
fraction of the sent datagrams it counted, and korvane-cli's fraction is also given as a ratio
to the drain's. The datagrams stay on 127.0.0.1.
"""

import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build_folder(build):
    for folder in ([build] if build else [os.path.join(ROOT, "build", "release"),
                                          os.path.join(ROOT, "build", "dev")]):
        if os.access(os.path.join(folder, "src", "cli", "korvane-cli"), os.X_OK):
            return folder
    sys.exit("no korvane-cli built; build it first (or name the build folder)")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def bound(port):
    for table in ("/proc/net/udp", "/proc/net/udp6"):
        with open(table) as f:
            next(f)
            if any(int(line.split()[1].rsplit(":", 1)[1], 16) == port for line in f):
                return True
    return False


def feed(bare, port, seconds, rate):
    result = subprocess.run([bare, "segmented", "1", str(rate // 1000), "266", str(seconds),
                             str(port)], stdout=subprocess.PIPE, text=True, check=True)
    return int(result.stdout.split()[1])


def run(receiver, port, bare, seconds, rate):
    process = subprocess.Popen(receiver, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    deadline = time.monotonic() + 10
    while not bound(port):
        if time.monotonic() > deadline or process.poll() is not None:
            process.kill()
            sys.exit("the receiver did not start: %s" % (process.communicate(),))
        time.sleep(0.01)
    sent = feed(bare, port, seconds, rate)
    time.sleep(0.5)  # what is still queued is read
    process.send_signal(signal.SIGINT)
    out, err = process.communicate(timeout=30)
    return sent, out, err


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--rate", type=int, default=1000000)
    parser.add_argument("--fields", action="store_true",
                        help="read a sequence number and a send time in each datagram too (the "
                        "feed carries none: they count as duplicates, the cost is the same)")
    parser.add_argument("build", nargs="?")
    options = parser.parse_args()
    folder = build_folder(options.build)
    cli = os.path.join(folder, "src", "cli", "korvane-cli")
    bare = os.path.join(folder, "bench", "bench_send_rate_bare")

    port = free_port()
    fields = ["--sequence", "0:8", "--timestamp", "8"] if options.fields else []
    sent, out, err = run([cli, "receive", "--address", "127.0.0.1", "--port", str(port),
                          "--json"] + fields, port, bare, options.seconds, options.rate)
    counted = json.loads(out)["datagrams"]
    if err.strip():
        print("korvane-cli said: %s" % err.strip())
    port = free_port()
    bare_sent, bare_out, _ = run([bare, "drain", str(port)], port, bare, options.seconds,
                                 options.rate)
    bare_counted = int(bare_out.split()[-1])

    ours = counted / sent if sent else 0.0
    theirs = bare_counted / bare_sent if bare_sent else 0.0
    print("feed: %d datagrams of 266 B a second for %.1f s (bare segmented loop)"
          % (options.rate, options.seconds))
    print("sent: %.0f/s to korvane-cli, %.0f/s to the drain (a loaded machine sends fewer)"
          % (sent / options.seconds, bare_sent / options.seconds))
    print("korvane-cli receive  counted %d of %d: %.5f" % (counted, sent, ours))
    print("bare recvmmsg drain  counted %d of %d: %.5f" % (bare_counted, bare_sent, theirs))
    print("ratio to the drain %.4f" % (ours / theirs if theirs else 0.0))


if __name__ == "__main__":
    main()
