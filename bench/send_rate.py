#!/usr/bin/python3
"""Automatic sending against the bare timerfd + sendto loop, in one run.

Usage: bench/send_rate.py [--runs N] [--seconds S] [--rows ROWS] [--rate-rows ROWS]
       [build folder]
       (default build/release, else build/dev; needs bench/korvane_rate and
       bench/bench_send_rate_bare there)

Inside a private network namespace made here (loopback only; multicast and broadcast routed onto
it) and under its own Xvfb, for each row of work (interval x datagrams per tick x payload size):

  bare     bench_send_rate_bare: a periodic timerfd at the interval, at every read the same
           number of sendto calls of the same size (or, for random fragments, of random leading
           parts of it), from one socket: one system call per datagram;
  korvane  the application (bench/korvane_rate, which is korvane's start-up) with a settings
           file that sends automatically to 127.0.0.1; the row "log open" opens View > Log, the
           row "both stamps" puts a sequence number and the send time into every datagram.

The steady-rate rows (--rate-rows) run Korvane with sendMode 1 at 1,000, 10,000, 100,000 and
1,000,000 datagrams of 266 B a second against bench_send_rate_bare's paced loop at the same rate
(a 1 ms timerfd, the rate's share of datagrams per read in UDP_SEGMENT sends of up to 64): the
achieved rate over the requested one for both, Korvane's CPU per datagram over that of the bare
loop sending flat out (UDP_SEGMENT sends back to back, no timer), and the evenness: the largest
and smallest count in a 10 ms window of the measured seconds, over the mean, as the receiver
counts them (its own jitter shows in the bare loop's figure).

Both send to a draining receiver on 127.0.0.1 (recvmmsg, in a process of its own). The rate is
the namespace's UDP datagrams that reached the receiving end (InDatagrams + RcvbufErrors) over S
seconds after a warm-up, so it counts what the sender put out; the CPU per datagram is the sender's user and system time over the same S
seconds divided by the datagrams it sent. Runs are interleaved; medians with min-max and the
ratios of the medians (Korvane / bare), plus each ratio's range over the runs, are printed.
Nothing leaves this machine.
"""

import argparse
import json
import os
import signal
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from korvane_e2e.display import Xvfb  # noqa: E402
from korvane_e2e.processes import die_with_parent  # noqa: E402
from korvane_e2e.script import run_isolated  # noqa: E402
from korvane_e2e.waiting import wait_until  # noqa: E402

ROWS = [  # label, interval ms, datagrams per tick, payload bytes, log window open, fragments,
    # stamps (Korvane writes a 4-byte sequence number at byte 0 and the send time at byte 8; the
    # bare loop sends the payload as it is)
    ("1 ms x 128 x 266 B", 1, 128, 266, False, False, False),
    ("same, log window open", 1, 128, 266, True, False, False),
    ("1 ms x 1 x 266 B", 1, 1, 266, False, False, False),
    ("1 ms x 128 x 65,507 B", 1, 128, 65507, False, False, False),
    ("1 ms x 128 fragments of 266 B", 1, 128, 266, False, True, False),
    ("1 ms x 128 x 266 B, both stamps", 1, 128, 266, False, False, True),
]
WARM_UP = 1.0
RATE_ROWS = [1000, 10000, 100000, 1000000]  # datagrams of 266 B a second
RATE_SIZE = 266


def out_datagrams():
    """Datagrams that reached the receiving end, delivered or dropped for want of room. The
    sending side's OutDatagrams counts one for a whole segmented send; the receiving side counts
    each datagram of it."""
    with open("/proc/net/snmp") as f:
        lines = [line.split() for line in f if line.startswith("Udp:")]
    return sum(int(lines[1][lines[0].index(name)]) for name in ("InDatagrams", "RcvbufErrors"))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def per_datagram_us(measured):
    """CPU microseconds per datagram sent, from (datagrams per second, cores busy)."""
    rate, cores = measured
    return cores / rate * 1e6 if rate else 0.0


def data_text(size):
    digits = ("%02x" % (i % 251) for i in range(size))
    text = "".join(digits)
    return "\n".join(text[i:i + 64] for i in range(0, len(text), 64))


class Drain:
    def __init__(self, tool, port, windows=False):
        self.process = subprocess.Popen([tool, "drain", str(port)] + (["windows"] if windows
                                                                       else []),
                                        stdout=subprocess.PIPE, text=True,
                                        preexec_fn=die_with_parent)
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError("the receiver did not start")
        self.windows = []

    def count_windows(self, on):
        """Counts per 10 ms window from now (on) until told to stop (off)."""
        self.process.send_signal(signal.SIGUSR1 if on else signal.SIGUSR2)

    def stop(self):
        self.process.terminate()
        out = self.process.communicate(10)[0]
        received = 0
        for line in out.splitlines():
            words = line.split()
            if words and words[0] == "received":
                received = int(words[1])
            elif words and words[0] == "windows":
                self.windows = [int(w) for w in words[1:]]
        return received


def evenness(windows):
    """The largest and smallest 10 ms count over the mean, without the first and last window
    (cut by the start and stop of the count)."""
    steady = windows[1:-1]
    if len(steady) < 10:
        return 0.0, 0.0
    mean = sum(steady) / len(steady)
    return (max(steady) / mean, min(steady) / mean) if mean else (0.0, 0.0)


def measure(proc_pid, seconds, drain=None):
    """The namespace's received datagrams a second and the sender's cores busy over `seconds`,
    after the warm-up."""
    time.sleep(WARM_UP)
    first = out_datagrams()
    cpu0 = cpu_seconds(proc_pid)
    t0 = time.monotonic()
    if drain is not None:
        drain.count_windows(True)
    time.sleep(seconds)
    if drain is not None:
        drain.count_windows(False)
    last = out_datagrams()
    cpu1 = cpu_seconds(proc_pid)
    t1 = time.monotonic()
    return (last - first) / (t1 - t0), (cpu1 - cpu0) / (t1 - t0)


def run_bare_rate(tool, rate, port, seconds, drain):
    per_ms = max(rate // 1000, 1)
    proc = subprocess.Popen([tool, "segmented", "1", str(per_ms), str(RATE_SIZE),
                             str(WARM_UP + seconds + 0.5), str(port)], stdout=subprocess.PIPE,
                            text=True, preexec_fn=die_with_parent)
    try:
        return measure(proc.pid, seconds, drain)
    finally:
        proc.communicate(30)


def run_bare_flat(tool, port, seconds):
    proc = subprocess.Popen([tool, "flat", str(RATE_SIZE), str(WARM_UP + seconds + 0.5),
                             str(port)], stdout=subprocess.PIPE, text=True,
                            preexec_fn=die_with_parent)
    try:
        return measure(proc.pid, seconds)
    finally:
        proc.communicate(30)


def run_bare(tool, row, port, seconds):
    _, interval, per_tick, size, _, fragments, _ = row
    proc = subprocess.Popen([tool, "bare", str(interval), str(per_tick), str(size),
                             str(WARM_UP + seconds), str(port)] +
                            (["fragments"] if fragments else []), stdout=subprocess.PIPE,
                            text=True, preexec_fn=die_with_parent)
    time.sleep(WARM_UP)
    first = out_datagrams()
    cpu0 = cpu_seconds(proc.pid)
    t0 = time.monotonic()
    time.sleep(seconds)
    last = out_datagrams()
    cpu1 = cpu_seconds(proc.pid)
    t1 = time.monotonic()
    proc.communicate(30)
    return (last - first) / (t1 - t0), (cpu1 - cpu0) / (t1 - t0)


def run_korvane(executable, row, port, seconds, steady_rate=None, drain=None, extra_args=(),
                beside=()):
    """`extra_args` go to the executable; the files `beside` are copied into its folder."""
    _, interval, per_tick, size, log_open, fragments, stamps = row
    folder = tempfile.mkdtemp(prefix="korvane-rate-")
    # An X server of its own for each run: one that has outlived killed clients has been seen
    # to stop answering new connections.
    display = Xvfb().start()
    env = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
    env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    try:
        copy = os.path.join(folder, "korvane")
        shutil.copy2(executable, copy)
        for f in beside:
            shutil.copy2(f, folder)
        settings = {"udpClient": {
            "address": "127.0.0.1", "port": port, "autoSend": True,
            "sendIntervalMin": interval, "sendIntervalMax": interval,
            "datagramsPerTickMin": per_tick, "datagramsPerTickMax": per_tick,
            "sendType": 1 if fragments else 0, "dataText": data_text(size)}}
        if stamps:
            settings["udpClient"].update(sequenceOffset=0, sequenceBytes=4, timestampOffset=8)
        if steady_rate is not None:
            settings["udpClient"].update(sendMode=1, rate=steady_rate)
        with open(os.path.join(folder, "korvane.json"), "w") as f:
            json.dump(settings, f)
        args = [copy] + (["--log-window"] if log_open else []) + list(extra_args)
        app = subprocess.Popen(args, cwd=folder, env=env, stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(folder, "output.txt"), "w"),
                               preexec_fn=die_with_parent)
        try:
            start = out_datagrams()
            try:
                wait_until(lambda: out_datagrams() > start + 10 or app.poll() is not None, 30,
                           "the application to start sending")
            except AssertionError:
                with open(os.path.join(folder, "output.txt")) as f:
                    print(f.read())
                if app.poll() is None:
                    subprocess.run(["gdb", "-p", str(app.pid), "-batch", "-ex",
                                    "thread apply all bt 12"], check=False)
                raise
            if app.poll() is not None:
                raise AssertionError("the application ended (code %s)" % app.returncode)
            return measure(app.pid, seconds, drain)
        finally:
            app.kill()
            app.wait()
    finally:
        display.stop()
        shutil.rmtree(folder, ignore_errors=True)


def find_build(build):
    if build is None:
        candidates = [os.path.join(ROOT, "build", b) for b in ("release", "dev")]
        build = next((c for c in candidates
                      if os.access(os.path.join(c, "bench", "korvane_rate"), os.X_OK)),
                     candidates[0])
    return os.path.abspath(build)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--rows", default="0,1,2,3,4,5",
                        help="which rows, by number (default all; none: \"\")")
    parser.add_argument("--rate-rows", default="0,1,2,3",
                        help="which steady-rate rows, by number (default all; none: \"\")")
    args = parser.parse_args()
    build = find_build(args.build)
    korvane = os.path.join(build, "bench", "korvane_rate")
    bare = os.path.join(build, "bench", "bench_send_rate_bare")
    for tool in (korvane, bare):
        if not os.access(tool, os.X_OK):
            print("no %s: build first" % tool)
            return 1
    rows = [ROWS[int(i)] for i in args.rows.split(",") if i]
    rate_rows = [RATE_ROWS[int(i)] for i in args.rate_rows.split(",") if i]

    port = 40000
    results = {}
    for run in range(args.runs):
        for row in rows:
            drain = Drain(bare, port)
            try:
                b = run_bare(bare, row, port, args.seconds)
                k = run_korvane(korvane, row, port, args.seconds)
            finally:
                drain.stop()
            results.setdefault(row[0], []).append((b, k))
            print("run %d  %-30s bare %9.0f/s %5.2f us  korvane %9.0f/s %5.2f us  (%.2f, cpu %.2f)"
                  % (run + 1, row[0], b[0], per_datagram_us(b), k[0], per_datagram_us(k),
                     k[0] / b[0] if b[0] else 0,
                     per_datagram_us(k) / per_datagram_us(b) if per_datagram_us(b) else 0),
                  flush=True)

    rate_results = {}
    steady_row = ("steady rate", 1, 1, RATE_SIZE, False, False, False)
    for run in range(args.runs):
        for rate in rate_rows:
            drain = Drain(bare, port, windows=True)
            try:
                b = run_bare_rate(bare, rate, port, args.seconds, drain)
            finally:
                drain.stop()
            bare_windows = drain.windows
            drain = Drain(bare, port, windows=True)
            try:
                k = run_korvane(korvane, steady_row, port, args.seconds, steady_rate=rate,
                                drain=drain)
            finally:
                drain.stop()
            korvane_windows = drain.windows
            flat = None
            if rate == max(rate_rows):
                drain = Drain(bare, port)
                try:
                    flat = run_bare_flat(bare, port, args.seconds)
                finally:
                    drain.stop()
            rate_results.setdefault(rate, []).append(
                (b, k, flat, evenness(bare_windows), evenness(korvane_windows)))
            print("run %d  %9d/s  bare %9.0f/s  korvane %9.0f/s %5.2f us  evenness bare %.2f-%.2f "
                  "korvane %.2f-%.2f%s" % (
                      run + 1, rate, b[0], k[0], per_datagram_us(k),
                      evenness(bare_windows)[1], evenness(bare_windows)[0],
                      evenness(korvane_windows)[1], evenness(korvane_windows)[0],
                      "  flat out %.0f/s %.2f us" % (flat[0], per_datagram_us(flat))
                      if flat else ""), flush=True)

    print("\n%d runs of %.0f s each, medians (min-max)" % (args.runs, args.seconds))
    print("| Work | Bare loop | Korvane | Rate ratio | Korvane / requested "
          "| CPU per datagram, bare / Korvane | CPU ratio | Core, bare / Korvane |")
    print("|---|---|---|---|---|---|---|---|")
    for row in rows:
        pairs = results[row[0]]
        bares = [b[0] for b, _ in pairs]
        kors = [k[0] for _, k in pairs]
        cpus = [k[1] for _, k in pairs]
        bare_cpus = [b[1] for b, _ in pairs]
        ratios = [k[0] / b[0] for b, k in pairs if b[0]]
        bare_us = [per_datagram_us(b) for b, _ in pairs]
        kor_us = [per_datagram_us(k) for _, k in pairs]
        cpu_ratios = [per_datagram_us(k) / per_datagram_us(b) for b, k in pairs
                      if per_datagram_us(b)]
        requested = row[2] * 1000.0 / row[1]
        print("| %s | %.1fk/s | %.1fk/s (%.1f-%.1fk) | %.2f (%.2f-%.2f) | %.2f | %.2f / %.2f us "
              "| %.2f (%.2f-%.2f) | %.2f / %.2f |" % (
                  row[0], statistics.median(bares) / 1000, statistics.median(kors) / 1000,
                  min(kors) / 1000, max(kors) / 1000,
                  statistics.median(kors) / statistics.median(bares), min(ratios), max(ratios),
                  statistics.median(kors) / requested,
                  statistics.median(bare_us), statistics.median(kor_us),
                  statistics.median(kor_us) / statistics.median(bare_us), min(cpu_ratios),
                  max(cpu_ratios), statistics.median(bare_cpus), statistics.median(cpus)))
    if rate_rows:
        print("\n| Steady rate, 266 B | Bare paced / requested | Korvane / requested "
              "| Korvane / bare | Evenness in 10 ms, bare (min-max / mean) | Evenness, Korvane "
              "| CPU per datagram, Korvane / bare paced | CPU per datagram, Korvane / bare flat out |")
        print("|---|---|---|---|---|---|---|---|")
    for rate in rate_rows:
        runs = rate_results[rate]
        bare_ratio = statistics.median(b[0] for b, _, _, _, _ in runs) / rate
        kor = [k[0] / rate for _, k, _, _, _ in runs]
        versus = [k[0] / b[0] for b, k, _, _, _ in runs if b[0]]
        even_b = [e for _, _, _, e, _ in runs]
        even_k = [e for _, _, _, _, e in runs]
        flats = [(k, f) for _, k, f, _, _ in runs if f]
        cpu = ""
        if flats:
            cpu_ratios = [per_datagram_us(k) / per_datagram_us(f) for k, f in flats
                          if per_datagram_us(f)]
            cpu = "%.2f / %.2f us = %.2f (%.2f-%.2f); flat out %.0fk/s" % (
                statistics.median(per_datagram_us(k) for k, _ in flats),
                statistics.median(per_datagram_us(f) for _, f in flats),
                statistics.median(cpu_ratios), min(cpu_ratios), max(cpu_ratios),
                statistics.median(f[0] for _, f in flats) / 1000)
        paced = [per_datagram_us(k) / per_datagram_us(b) for b, k, _, _, _ in runs
                 if per_datagram_us(b)]
        print("| %d/s | %.3f | %.3f (%.3f-%.3f) | %.3f | %.2f-%.2f | %.2f-%.2f (worst %.2f-%.2f) "
              "| %.2f (%.2f-%.2f) | %s |" % (
                  rate, bare_ratio, statistics.median(kor), min(kor), max(kor),
                  statistics.median(versus) if versus else 0,
                  statistics.median(e[1] for e in even_b), statistics.median(e[0] for e in even_b),
                  statistics.median(e[1] for e in even_k), statistics.median(e[0] for e in even_k),
                  min(e[1] for e in even_k), max(e[0] for e in even_k),
                  statistics.median(paced) if paced else 0, min(paced) if paced else 0,
                  max(paced) if paced else 0, cpu))
    return 0


if __name__ == "__main__":
    run_isolated(main, accessibility=False)
