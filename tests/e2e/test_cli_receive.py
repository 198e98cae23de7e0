"""korvane-cli receive, the real executable, fed by korvane-cli send inside the test's private
network namespace: a clean run loses nothing, a run through an nftables rule that drops every
100th datagram on the input path loses exactly those; groups joined by interface, both families,
datagrams too short for the stamps, usage errors, signals."""

import json
import os
import signal
import socket
import subprocess
import time

import pytest

from korvane_e2e.cli import (drop_every_hundredth, free_port, make_veth, remove_link,
                             remove_table, wait_bound)

STAMPS = ["--sequence", "0:8", "--timestamp", "8"]


def receive(cli, port, args):
    process = cli.start(["receive", "--port", str(port), "--json"] + args)
    wait_bound(port, process)
    return process


def finish(cli, process):
    code, out, err = cli.finish(process, timeout=60)
    assert code == 0, err
    lines = out.splitlines()
    assert len(lines) == 1, out
    return json.loads(lines[0])


def send(cli, args):
    result = cli.run(["send"] + args)
    assert result.returncode == 0, result.stderr
    return result


@pytest.mark.parametrize("sender,receiver", [
    (["--address", "127.0.0.1"], []),
    (["--address", "::1"], ["--address", "::1"]),
    (["--address", "239.1.2.3", "--interface", "lo"],
     ["--address", "239.1.2.3", "--interface", "lo"]),
    # IPv6 multicast needs an interface that has it: from one end of a veth pair to the other.
    (["--address", "ff15::4b", "--interface", "kvcr0", "--no-loop"],
     ["--address", "ff15::4b", "--interface", "kvcr1"]),
])
def test_a_clean_run_loses_nothing(cli, sender, receiver):
    veth = "kvcr0" in sender
    if veth:
        make_veth("kvcr0", "kvcr1")
    try:
        port = free_port()
        process = receive(cli, port, STAMPS + ["--count", "5000", "--seconds", "30"] + receiver)
        # Paced, so that even a receive buffer the size of an ordinary user's keeps up.
        send(cli, sender + ["--port", str(port), "--count", "5000", "--rate", "50k"] + STAMPS)
        figures = finish(cli, process)
    finally:
        if veth:
            remove_link("kvcr0")
    assert figures["datagrams"] == 5000
    assert figures["bytes"] == 5000 * 266
    assert (figures["expected"], figures["lost"], figures["duplicates"],
            figures["reordered"], figures["tooShort"]) == (5000, 0, 0, 0, 0)
    assert (figures["firstSequence"], figures["lastSequence"]) == (0, 4999)
    # One clock on both ends: the delay is small and never negative.
    assert 0 <= figures["delayMinMs"] <= figures["delayMeanMs"] <= figures["delayMaxMs"] < 5000
    assert figures["jitterMs"] >= 0


@pytest.mark.parametrize("path", [["--address", "127.0.0.1"],
                                  ["--address", "239.1.2.3", "--interface", "lo"]])
def test_every_hundredth_dropped_on_input_is_the_exact_loss(cli, path):
    port = free_port()
    drop_every_hundredth(port)
    try:
        receiver = path if path[1] != "127.0.0.1" else []
        process = receive(cli, port, STAMPS + ["--count", "9900", "--seconds", "60"] + receiver)
        # A steady 100,000 a second: the loopback's queue never overflows, so the rule's drops
        # are the only loss.
        result = send(cli, path + ["--port", str(port), "--count", "10000", "--rate", "100k",
                                   "--json"] + STAMPS)
        assert json.loads(result.stdout)["datagrams"] == 10000
        figures = finish(cli, process)
    finally:
        remove_table()
    assert figures["datagrams"] == 9900
    assert (figures["expected"], figures["lost"], figures["duplicates"]) == (10000, 100, 0)


def test_text_summary_names_every_figure(cli):
    port = free_port()
    process = cli.start(["receive", "--port", str(port), "--count", "3"] + STAMPS)
    wait_bound(port, process)
    send(cli, ["--address", "127.0.0.1", "--port", str(port), "--count", "3"] + STAMPS)
    code, out, err = cli.finish(process)
    assert code == 0, err
    assert out.startswith("Received 3 datagrams, 798 bytes in ")
    for part in ("0 too short", "expected 3, lost 0, duplicates 0, reordered 0",
                 "(numbers 0 to 2)", "delay min ", " ms, jitter "):
        assert part in out
    assert out.count("\n") == 1


def test_datagrams_too_short_for_the_stamps_are_counted_apart(cli):
    port = free_port()
    process = receive(cli, port, STAMPS + ["--count", "5"])
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        for payload in (b"", b"\x00" * 15, bytes(8) + bytes(8), b"\x00" * 7,
                        (1).to_bytes(8, "big") + bytes(8) + b"tail"):
            s.sendto(payload, ("127.0.0.1", port))
    figures = finish(cli, process)
    assert figures["datagrams"] == 5
    assert figures["tooShort"] == 3
    assert (figures["expected"], figures["lost"]) == (2, 0)


def test_no_delay_is_reported_when_no_datagram_carried_a_send_time(cli):
    """A delay of 0.000 ms would read as measured: with nothing to measure there is none."""
    port = free_port()
    process = receive(cli, port, STAMPS + ["--count", "2"])
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        for payload in (b"", b"\x00" * 15):
            s.sendto(payload, ("127.0.0.1", port))
    figures = finish(cli, process)
    assert figures["tooShort"] == 2
    for name in ("delayMinMs", "delayMeanMs", "delayMaxMs", "jitterMs"):
        assert name not in figures

    result = cli.run(["receive", "--port", str(free_port()), "--seconds", "0.3"] + STAMPS)
    assert result.returncode == 0, result.stderr
    assert "delay" not in result.stdout and "jitter" not in result.stdout
    assert "no send time" in result.stdout


@pytest.mark.parametrize("number", [signal.SIGINT, signal.SIGTERM])
def test_a_signal_ends_receiving_with_exit_0_and_the_summary(cli, number):
    port = free_port()
    process = receive(cli, port, STAMPS)
    send(cli, ["--address", "127.0.0.1", "--port", str(port), "--count", "7"] + STAMPS)
    time.sleep(0.3)
    process.send_signal(number)
    figures = finish(cli, process)
    assert figures["datagrams"] == 7
    assert figures["lost"] == 0


def test_seconds_end_a_run_where_nothing_came(cli):
    result = cli.run(["receive", "--port", str(free_port()), "--seconds", "0.3", "--json"])
    assert result.returncode == 0, result.stderr
    figures = json.loads(result.stdout)
    assert (figures["datagrams"], figures["bytes"], figures["rate"]) == (0, 0, 0)


@pytest.mark.parametrize("args,named", [
    ([], "--port is required"),
    (["--port", "70000"], "--port takes a port number from 1 to 65535"),
    (["--port", "9", "--sequence", "4:2"], "--sequence takes a byte offset"),
    (["--port", "9", "--sequence", "x"], "--sequence takes a byte offset"),
    (["--port", "9", "--timestamp", "65528"], "--timestamp takes a byte offset from 0 to 65527"),
    (["--port", "9", "--timestamp", "8:4"], "--timestamp takes a byte offset"),
    (["--port", "9", "--sequence", "0:8", "--timestamp", "4"],
     "--sequence and --timestamp take places that overlap: The sequence number (bytes 0-7) and"),
    (["--port", "9", "--address", "group.example"], "--address takes a multicast group"),
    (["--port", "9", "--count"], "--count needs a value"),
    (["--port", "9", "--rate", "5"], 'unknown option "--rate"'),
])
def test_usage_errors_exit_2_with_one_line_naming_the_option(cli, args, named):
    result = cli.run(["receive"] + args)
    assert result.returncode == 2
    assert result.stdout == ""
    lines = result.stderr.splitlines()
    assert len(lines) == 1, result.stderr
    assert named in lines[0]


def test_a_port_in_use_exits_1_saying_so(cli):
    with socket.socket(socket.AF_INET6, socket.SOCK_DGRAM) as s:
        s.bind(("::", 0))
        result = cli.run(["receive", "--port", str(s.getsockname()[1]), "--seconds", "1"])
    assert result.returncode == 1
    assert "Cannot receive on every local address port" in result.stderr
    assert "Address already in use" in result.stderr


def test_a_smaller_receive_buffer_than_asked_is_told_once(cli, isolation):
    # Only root may pass net.core.rmem_max; an ordinary user is granted less than the 64 MiB.
    prefix = []
    if isolation.real_root:
        prefix = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
    elif os.geteuid() != 0:
        pytest.skip("not an ordinary user here, nor root who can become one")
    port = free_port()
    result = subprocess.run(prefix + [cli.executable, "receive", "--port", str(port),
                                      "--seconds", "0.5"],
                            env=cli.environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, timeout=30)
    assert result.returncode == 0, result.stderr
    lines = result.stderr.splitlines()
    assert len(lines) == 1, result.stderr
    assert "the receive buffer is" in lines[0] and "less than the 67108864 asked for" in lines[0]
    assert result.stdout.startswith("Received 0 datagrams")
    # --quiet leaves the notice out with the summary.
    quiet = subprocess.run(prefix + [cli.executable, "receive", "--port", str(port),
                                     "--seconds", "0.2", "--quiet"],
                           env=cli.environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True, timeout=30)
    assert (quiet.returncode, quiet.stdout, quiet.stderr) == (0, "", "")
