#!/usr/bin/env python3
"""korvane-cli.exe under wine64 against Linux peers on 127.0.0.1 only: it sends to a receiver on
the host (payload from the command line, from standard input at full datagram size, from a file
with a UTF-8 name; back to back, at an interval and at a steady rate), and it receives, with
sequence numbers, from a sender on the host."""
import argparse
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile
import time

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def receiver():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 * 1024 * 1024)
    s.bind(("127.0.0.1", 0))
    s.settimeout(1.0)
    return s


def drain(s):
    got = []
    try:
        while True:
            got.append(s.recv(65536))
    except socket.timeout:
        pass
    return got


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--wine", required=True)
    args = parser.parse_args()
    cli = [args.wine, args.cli]

    def run(words, **kw):
        return subprocess.run(cli + words, capture_output=True, timeout=120, **kw)

    done = run(["--version"], text=True)
    check(done.returncode == 0 and done.stdout.startswith("korvane-cli "), "--version")

    r = receiver()
    port = str(r.getsockname()[1])
    done = run(["send", "--address", "127.0.0.1", "--port", port, "--hex", "0x0a 0b,0c",
                "--count", "3"])
    check(done.returncode == 0, f"send from the command line exits 0 ({done.stderr!r})")
    check(drain(r) == [b"\x0a\x0b\x0c"] * 3, "three datagrams of the given bytes arrive")

    # A full IPv4 datagram's payload, 131,014 hex digits, is longer than a Windows command line.
    payload = bytes((i * 7 + 3) & 0xFF for i in range(65507))
    done = run(["send", "--address", "127.0.0.1", "--port", port, "--payload-file", "-"],
               input=payload)
    check(done.returncode == 0, f"send from standard input exits 0 ({done.stderr!r})")
    check(drain(r) == [payload], "a 65,507-byte payload from standard input arrives whole")

    with tempfile.TemporaryDirectory() as folder:
        name = os.path.join(folder, "Nutzlast größe 日本.bin")
        with open(name, "wb") as f:
            f.write(b"\x00\xff\r\n\x1a")
        # wine maps the host's / to its Z: drive.
        done = run(["send", "--address", "127.0.0.1", "--port", port,
                    "--payload-file", "Z:" + name.replace("/", "\\")])
        check(done.returncode == 0, f"send from a file with a UTF-8 name exits 0 ({done.stderr!r})")
        check(drain(r) == [b"\x00\xff\r\n\x1a"], "its bytes arrive unchanged")

    # Paced by the waitable timer: ticks of an interval, and a steady rate's deadlines.
    done = run(["send", "--address", "127.0.0.1", "--port", port, "--hex", "01",
                "--interval", "50", "--count", "4"], text=True)
    check(done.returncode == 0 and done.stdout.startswith("Sent 4 datagrams"),
          f"send at an interval ({done.stdout!r})")
    check(len(drain(r)) == 4, "four arrive")
    done = run(["send", "--address", "127.0.0.1", "--port", port, "--hex", "02",
                "--rate", "100", "--seconds", "1"], text=True)
    # A machine busy with other work may pause the sender past 10 ms: what fell due meanwhile is
    # counted as behind, never sent late, so the schedule of a hundred is what adds up.
    figures = re.match(r"Sent (\d+) datagrams, .*; (\d+) behind schedule", done.stdout)
    sent = int(figures.group(1)) if figures else -1
    check(done.returncode == 0 and figures and sent + int(figures.group(2)) == 100,
          f"send at a steady rate for a second ({done.stdout!r})")
    check(len(drain(r)) == sent, "what was sent arrives")

    done = run(["send", "--address", "127.0.0.1", "--port", port, "--bind", "192.0.2.7"],
               text=True)
    check(done.returncode == 1 and "UDP client: Failed to bind to 192.0.2.7 address" in done.stderr,
          f"a refused bind is told with the system's message ({done.stderr!r})")
    check(drain(r) == [], "and nothing is sent")
    r.close()

    # Receiving from a sender on the host: sequence numbers at offset 0.
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    process = subprocess.Popen(cli + ["receive", "--address", "127.0.0.1", "--port", str(port),
                                      "--count", "5", "--sequence", "0"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    number = 0
    deadline = time.monotonic() + 60
    # Until it is bound, what is sent is lost: numbers go on, so the receiver counts those as lost
    # before its first; it counts the five that reach it.
    while process.poll() is None and time.monotonic() < deadline:
        sender.sendto(struct.pack(">I", number) + b"korvane", ("127.0.0.1", port))
        number += 1
        time.sleep(0.05)
    out, err = process.communicate(timeout=30)
    check(process.returncode == 0, f"receive exits 0 ({err!r})")
    check(out.startswith("Received 5 datagrams, 55 bytes in "), f"it counts five ({out!r})")
    check("duplicates 0, reordered 0" in out, "none doubled or out of order")

    print(f"{len(failures)} of the checks failed" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
