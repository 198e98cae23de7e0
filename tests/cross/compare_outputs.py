#!/usr/bin/env python3
"""Runs the Linux and the Windows build of korvane_same_output (the latter under wine64) on the
same settings file and compares what each sent and wrote: the datagrams must be the same bytes in
the same order, the rewritten settings file and the log file the same bytes, and nothing else
may be left in the folder. Sends only to 127.0.0.1."""
import argparse
import shutil
import socket
import subprocess
import sys
import tempfile
from pathlib import Path


def run(command, folder, seed):
    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiver.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 * 1024 * 1024)
    receiver.bind(("127.0.0.1", 0))
    port = receiver.getsockname()[1]
    done = subprocess.run(command + [str(folder), str(port), str(seed)], timeout=120,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{command[-1]} failed ({done.returncode}): {done.stderr}")
    datagrams = []
    receiver.settimeout(1.0)
    try:
        while True:
            datagrams.append(receiver.recv(65536))
    except socket.timeout:
        pass
    receiver.close()
    files = {p.name: p.read_bytes() for p in sorted(folder.iterdir())}
    return datagrams, files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--wine", required=True, help="the wine runner script")
    parser.add_argument("--settings", required=True)
    args = parser.parse_args()

    failures = 0
    with tempfile.TemporaryDirectory() as top:
        for seed in (1, 20260102):
            results = []
            for name, command in (("linux", [args.linux]),
                                  ("windows", [args.wine, args.windows])):
                folder = Path(top) / f"{name}-{seed}"
                folder.mkdir()
                shutil.copyfile(args.settings, folder / "korvane.json")
                results.append(run(command, folder, seed))
            (linux_datagrams, linux_files), (windows_datagrams, windows_files) = results
            if not linux_datagrams:
                print(f"seed {seed}: no datagram arrived")
                failures += 1
            if linux_datagrams != windows_datagrams:
                print(f"seed {seed}: datagrams differ: {len(linux_datagrams)} from Linux, "
                      f"{len(windows_datagrams)} from Windows")
                failures += 1
            if sorted(linux_files) != sorted(windows_files):
                print(f"seed {seed}: files differ: {sorted(linux_files)} / {sorted(windows_files)}")
                failures += 1
            for name in sorted(set(linux_files) & set(windows_files)):
                if linux_files[name] != windows_files[name]:
                    print(f"seed {seed}: {name} differs:\n{linux_files[name]!r}\n"
                          f"{windows_files[name]!r}")
                    failures += 1
            print(f"seed {seed}: {len(linux_datagrams)} datagrams "
                  f"({sum(map(len, linux_datagrams))} bytes), files {sorted(linux_files)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
