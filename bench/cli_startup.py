#!/usr/bin/python3
"""Start-up of korvane-cli for one datagram, against socat doing the same, side by side.

Usage: bench/cli_startup.py [--runs N] [build folder]   (default build/release, else build/dev)

Runs `korvane-cli send --address 127.0.0.1 --port 9 --count 1` and
`socat -u OPEN:/dev/null UDP-SENDTO:127.0.0.1:9` in turn, A B A B ..., each timed as a whole
process from start to exit, and prints both medians, the ratio of the medians and the median of
the pairwise ratios. The one datagram goes to the discard port of 127.0.0.1.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def find_cli(build):
    for folder in ([build] if build else [os.path.join(ROOT, "build", "release"),
                                          os.path.join(ROOT, "build", "dev")]):
        path = os.path.join(folder, "src", "cli", "korvane-cli")
        if os.access(path, os.X_OK):
            return path
    sys.exit("no korvane-cli built; build it first (or name the build folder)")


def timed(args):
    start = time.perf_counter()
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("build", nargs="?")
    options = parser.parse_args()
    socat = shutil.which("socat")
    if socat is None:
        sys.exit("socat is not installed")
    cli = [find_cli(options.build), "send", "--address", "127.0.0.1", "--port", "9",
           "--count", "1", "--quiet"]
    baseline = [socat, "-u", "OPEN:/dev/null", "UDP-SENDTO:127.0.0.1:9"]
    for _ in range(5):  # warm the page cache and the dynamic loader's
        timed(cli)
        timed(baseline)
    a, b = [], []
    for _ in range(options.runs):
        a.append(timed(cli))
        b.append(timed(baseline))
    ratios = [x / y for x, y in zip(a, b)]
    print("runs %d each, alternating" % options.runs)
    print("korvane-cli send (one datagram)   median %.3f ms" % (statistics.median(a) * 1e3))
    print("socat (baseline)                  median %.3f ms" % (statistics.median(b) * 1e3))
    print("ratio of medians %.2f, median of paired ratios %.2f"
          % (statistics.median(a) / statistics.median(b), statistics.median(ratios)))


if __name__ == "__main__":
    main()
