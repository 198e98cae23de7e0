#!/usr/bin/python3
"""Peak memory of Korvane for large settings files, against its idle size in the same run.

Usage: bench/settings_memory.py [--sizes 10,50,100] [build folder]
       (default build/release, else build/dev)

Each run copies the executable into a fresh temporary folder with a settings file beside it
whose payload text makes the file S megabytes (10^6 bytes), with file logging on so that the
log file's "Application started" tells when the window is up. The program runs under Qt's
offscreen platform; once it has started it is ended by SIGTERM, which closes the main window as
its close box does, so the peak includes the writing of the file at the close. The peak is the
process's maximum resident set size (getrusage of the ended child). The idle size is the same
run with the default payload. Printed per size: the peak, (peak - idle) / S and peak / idle.
The goal is a peak under 4 x S + idle. Nothing is sent anywhere.
"""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MB = 1000 * 1000


def settings_document(payload_bytes):
    line = "0123456789ABCDEF" * 3 + "0123"  # 52 hex digits, as the payload memo shows lines
    udp = {"address": "127.0.0.1", "port": 4242, "autoSend": False}
    if payload_bytes > 0:
        lines = max(1, payload_bytes // (len(line) + 2))  # "\n" takes two bytes in JSON
        udp["dataText"] = "\n".join([line] * lines)
    return json.dumps({"Logging": {"LogToFile": True}, "udpClient": udp}, indent=3)


def peak_kib(executable, payload_bytes, timeout):
    folder = tempfile.mkdtemp(prefix="korvane-mem-")
    try:
        program = os.path.join(folder, "korvane")
        shutil.copy2(executable, program)
        with open(program + ".json", "w") as f:
            f.write(settings_document(payload_bytes))
        size = os.path.getsize(program + ".json")
        env = dict(os.environ, HOME=folder, XDG_RUNTIME_DIR=folder, QT_QPA_PLATFORM="offscreen")
        child = subprocess.Popen([program], env=env, cwd=folder, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        log = program + ".log"
        deadline = time.monotonic() + timeout
        while True:
            if child.poll() is not None:
                sys.exit("korvane ended before it started (exit %d)" % child.returncode)
            if os.path.exists(log) and b"Application started" in open(log, "rb").read():
                break
            if time.monotonic() > deadline:
                child.kill()
                sys.exit("korvane did not start within %d s" % timeout)
            time.sleep(0.05)
        child.send_signal(signal.SIGTERM)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            sys.exit("korvane ended with %d" % child.returncode)
        return size, usage.ru_maxrss
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="10,50,100", help="settings file sizes in MB")
    parser.add_argument("--timeout", type=int, default=120)
    parser.add_argument("build", nargs="?")
    args = parser.parse_args()
    builds = [args.build] if args.build else [os.path.join(ROOT, "build", "release"),
                                              os.path.join(ROOT, "build", "dev")]
    executable = next((os.path.join(b, "src", "app", "korvane") for b in builds
                       if os.path.exists(os.path.join(b, "src", "app", "korvane"))), None)
    if executable is None:
        sys.exit("no built korvane in " + ", ".join(builds))

    _, idle = peak_kib(executable, 0, args.timeout)
    print("idle peak: %.1f MiB" % (idle / 1024))
    print("%8s %12s %16s %12s %8s" % ("S (MB)", "peak (MiB)", "(peak-idle)/S", "peak/idle", "goal"))
    for mb in (int(s) for s in args.sizes.split(",")):
        size, peak = peak_kib(executable, mb * MB, args.timeout)
        extra = (peak - idle) * 1024 / size
        print("%8d %12.1f %16.2f %12.2f %8s" % (size // MB, peak / 1024, extra, peak / idle,
                                                "met" if extra < 4 else "MISSED"))


if __name__ == "__main__":
    main()
