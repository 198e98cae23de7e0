#!/usr/bin/python3
"""What the statistics window costs while Korvane sends 1,000,000 datagrams a second.

Usage: bench/statistics_cost.py [--runs N] [--seconds S] [--rate R] [build folder]
       (default build/release, else build/dev; needs bench/korvane_rate, bench/bench_send_rate_bare
       and src/app/korvane-plot.so there)

Inside a private network namespace made here, as bench/send_rate.py does: Korvane at a steady
rate of R datagrams of 266 B a second (default 1,000,000) to a draining receiver on 127.0.0.1,
once with View > Statistics open (its plot module beside the executable, so the plot is drawn)
and once with no statistics window, interleaved, N runs. For each: the rate that reached the
receiving end over the requested one, and the cores the process kept busy over S seconds after a
warm-up. The window's cost is the difference of the medians, in per cent of one core, with its
range over the runs. Nothing leaves this machine.
"""

import argparse
import os
import statistics
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

import send_rate  # noqa: E402
from korvane_e2e.script import run_isolated  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--rate", type=int, default=1000000)
    args = parser.parse_args()
    build = send_rate.find_build(args.build)
    korvane = os.path.join(build, "bench", "korvane_rate")
    bare = os.path.join(build, "bench", "bench_send_rate_bare")
    plot = os.path.join(build, "src", "app", "korvane-plot.so")
    for tool in (korvane, bare, plot):
        if not os.path.exists(tool):
            print("no %s: build first" % tool)
            return 1
    row = ("steady rate", 1, 1, send_rate.RATE_SIZE, False, False, False)
    port = 40000
    results = {"closed": [], "open": []}
    for run in range(args.runs):
        for label, extra in (("closed", []), ("open", ["--statistics-window"])):
            drain = send_rate.Drain(bare, port)
            try:
                rate, cores = send_rate.run_korvane(korvane, row, port, args.seconds,
                                                    steady_rate=args.rate, extra_args=extra,
                                                    beside=[plot])
            finally:
                drain.stop()
            results[label].append((rate, cores))
            print("run %d  window %-6s %9.0f/s (%.3f of requested)  %.3f cores" % (
                run + 1, label, rate, rate / args.rate, cores), flush=True)

    print("\n%d runs of %.0f s at %d/s requested, medians (min-max)" % (
        args.runs, args.seconds, args.rate))
    print("| Statistics window | Achieved / requested | Cores busy | CPU per datagram |")
    print("|---|---|---|---|")
    for label in ("closed", "open"):
        rates = [r / args.rate for r, _ in results[label]]
        cores = [c for _, c in results[label]]
        per = [send_rate.per_datagram_us(m) for m in results[label]]
        print("| %s | %.3f (%.3f-%.3f) | %.3f (%.3f-%.3f) | %.3f us (%.3f-%.3f) |" % (
            label, statistics.median(rates), min(rates), max(rates), statistics.median(cores),
            min(cores), max(cores), statistics.median(per), min(per), max(per)))
    closed = statistics.median(c for _, c in results["closed"])
    opened = statistics.median(c for _, c in results["open"])
    pairs = [o[1] - c[1] for c, o in zip(results["closed"], results["open"])]
    print("\nThe open window's cost: %.1f %% of a core (pairs %.1f to %.1f %%)" % (
        (opened - closed) * 100, min(pairs) * 100, max(pairs) * 100))
    # Where the sending takes a whole core the rate, not the cores, gives: the extra CPU per
    # datagram at the requested rate says what the window would take.
    per_closed = statistics.median(send_rate.per_datagram_us(m) for m in results["closed"])
    per_open = statistics.median(send_rate.per_datagram_us(m) for m in results["open"])
    print("At the requested rate, from the CPU per datagram: %.1f %% of a core" % (
        (per_open - per_closed) * args.rate / 1e4))
    return 0


if __name__ == "__main__":
    run_isolated(main, accessibility=False)
