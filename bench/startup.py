#!/usr/bin/python3
"""Start-up time and idle memory of the built Korvane executable, under Xvfb.

Usage: bench/startup.py [--runs N] [build folder]   (default build/release, else build/dev)

Each run copies the executable into a fresh temporary folder with a settings file beside it
(destination 127.0.0.1, automatic sending off), starts it, and measures:
  start-up   from starting the process to its main window being mapped and viewable;
  idle RSS   VmRSS from /proc one second after the window is up.
Then it closes the window as the close box does (WM_DELETE_WINDOW). The same is measured for
bench_startup_baseline (a minimal Qt Widgets main window with a menu bar, line edits, two lists of
128 items, a check box, a text editor, a button and a status bar) and for bench_startup_baseline --empty (an empty main window) in the same run; the
medians are printed with their ratio to the first baseline. Nothing is sent anywhere.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, Xatom, display as xdisplay, protocol

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                               "1280x1024x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 15
    while not number.endswith(b"\n"):
        if time.monotonic() > deadline:
            sys.exit("Xvfb did not report its display")
        chunk = os.read(read_end, 16)
        if not chunk:
            sys.exit("Xvfb ended at start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def viewable_window(conn, title):
    """The top-level window with this title once it is mapped and viewable (no window manager:
    top-level windows are children of the root)."""
    for window in conn.screen().root.query_tree().children:
        try:
            name = window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
            if name is not None and name.value == title.encode() and \
                    window.get_attributes().map_state == X.IsViewable:
                return window
        except Exception:  # the window went away meanwhile
            pass
    return None


def close_window(conn, window):
    protocols = conn.intern_atom("WM_PROTOCOLS")
    delete = conn.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event)
    conn.flush()


def vm_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def measure(executable, args, title, env, conn):
    folder = tempfile.mkdtemp(prefix="korvane-bench-")
    try:
        copy = os.path.join(folder, os.path.basename(executable))
        shutil.copy2(executable, copy)
        settings = {"udpClient": {"address": "127.0.0.1", "port": 9, "autoSend": False}}
        with open(os.path.join(folder, "korvane.json"), "w") as f:
            json.dump(settings, f)
        started = time.perf_counter()
        app = subprocess.Popen([copy] + args, cwd=folder, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        window = None
        while window is None:
            if time.monotonic() > deadline or app.poll() is not None:
                app.kill()
                sys.exit("%s: no window within 30 s" % executable)
            window = viewable_window(conn, title)
            if window is None:
                time.sleep(0.002)
        startup_ms = (time.perf_counter() - started) * 1000
        time.sleep(1.0)
        rss = vm_rss_kib(app.pid)
        close_window(conn, window)
        try:
            app.wait(15)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        return startup_ms, rss
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", help="build folder (default build/release or build/dev)")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    build = args.build
    if build is None:
        candidates = [os.path.join(ROOT, "build", b) for b in ("release", "dev")]
        build = next((c for c in candidates
                      if os.path.exists(os.path.join(c, "src", "app", "korvane"))),
                     candidates[0])
    korvane = os.path.join(build, "src", "app", "korvane")
    baseline = os.path.join(build, "bench", "bench_startup_baseline")
    if not os.access(korvane, os.X_OK):
        sys.exit("no executable at %s: build first" % korvane)

    server, name = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=name, QT_QPA_PLATFORM="xcb")
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        conn = xdisplay.Display(name)
        subjects = [("korvane", korvane, [], "Korvane")]
        if os.access(baseline, os.X_OK):
            subjects.insert(0, ("empty Qt window", baseline, ["--empty"],
                                "Korvane empty baseline"))
            subjects.insert(0, ("baseline (menu, edits, lists)", baseline, [],
                                "Korvane baseline"))
        results = {}
        for _ in range(args.runs):  # interleaved, so drifts hit all alike
            for label, executable, extra, title in subjects:
                results.setdefault(label, []).append(
                    measure(executable, extra, title, env, conn))
    finally:
        server.terminate()
        server.wait()

    print("%d runs each, medians (%s)" % (args.runs, korvane))
    base = None
    for label, executable, extra, title in subjects:
        times = [r[0] for r in results[label]]
        rss = [r[1] for r in results[label]]
        line = "  %-30s start-up %7.1f ms   idle RSS %7.1f MiB" % (
            label, statistics.median(times), statistics.median(rss) / 1024)
        if base is None and len(subjects) > 1:
            base = (statistics.median(times), statistics.median(rss))
        elif base is not None:
            line += "   (x%.2f time, x%.2f memory of the baseline)" % (
                statistics.median(times) / base[0], statistics.median(rss) / base[1])
        print(line)
        print("  %-30s start-up runs: %s" % ("", ", ".join("%.0f" % t for t in times)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
