"""korvane-cli send, the real executable, against receivers in the test's private network
namespace: unicast of both families, multicast by a named interface (a veth pair for IPv6),
a bound source address, the payload byte for byte, the settings file honoured and left as it
was, the JSON summary, paced sending, usage errors, failed sends and signals."""

import json
import os
import pty
import signal
import socket
import struct
import subprocess
import time

import pytest

from korvane_e2e.cli import Socket, make_veth, remove_link
from korvane_e2e.waiting import wait_until

PAYLOAD_266 = bytes.fromhex("3AE284B1C598C68ED3ACC59ED0A9D087C5A6CF9AC4A6") + bytes(244)


@pytest.fixture
def sockets():
    made = []

    def make(*args, **options):
        s = Socket(*args, **options)
        made.append(s)
        return s

    yield make
    for s in made:
        s.close()


def sent_ok(result):
    assert result.returncode == 0, result.stderr
    return result


@pytest.mark.parametrize("family,address", [(socket.AF_INET, "127.0.0.1"),
                                            (socket.AF_INET6, "::1")])
def test_count_arrives_exactly_with_the_default_payload(cli, sockets, family, address):
    receiver = sockets(family, address)
    result = sent_ok(cli.run(["send", "--address", address, "--port", str(receiver.port),
                              "--count", "2500"]))
    got = receiver.receive_all()
    assert len(got) == 2500
    assert all(payload == PAYLOAD_266 for payload, _ in got)
    assert result.stdout.startswith("Sent 2500 datagrams, 665000 bytes in ")
    assert result.stdout.count("\n") == 1
    assert result.stderr == ""


def test_payload_from_hex_and_from_a_file_byte_for_byte(cli, sockets, tmp_path):
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    port = str(receiver.port)
    sent_ok(cli.run(["send", "--address", "127.0.0.1", "--port", port,
                     "--hex", "0x00, 0xff 7F\n80 0a"]))
    assert [p for p, _ in receiver.receive_all()] == [bytes([0x00, 0xFF, 0x7F, 0x80, 0x0A])]

    # Every byte value, and the largest IPv4 datagram.
    for data in (bytes(range(256)) * 3, os.urandom(65507), b""):
        path = tmp_path / "payload.bin"
        path.write_bytes(data)
        sent_ok(cli.run(["send", "--address", "127.0.0.1", "--port", port,
                         "--payload-file", str(path), "--count", "3"]))
        assert [p for p, _ in receiver.receive_all()] == [data] * 3


def test_payload_from_a_pipe_and_standard_input_byte_for_byte(cli, sockets, tmp_path):
    """A pipe is a file a shell gives as readily as a regular one (`<(xxd -r -p hex.txt)`)."""
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    data = os.urandom(65507)
    pipe = tmp_path / "payload.pipe"
    os.mkfifo(pipe)
    process = cli.start(["send", "--address", "127.0.0.1", "--port", str(receiver.port),
                         "--payload-file", str(pipe), "--count", "2"])

    def program_reads():
        # A pipe opens for writing once its reader has it open; a program that refused it
        # has ended instead.
        assert process.poll() is None, "korvane-cli ended: %s" % process.communicate()[1]
        try:
            return os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            return None

    writer = wait_until(program_reads, 10, "korvane-cli to open the pipe")
    os.set_blocking(writer, True)
    with os.fdopen(writer, "wb") as stream:
        stream.write(data)
    code, _, err = cli.finish(process)
    assert code == 0, err
    assert [p for p, _ in receiver.receive_all()] == [data] * 2

    result = subprocess.run([cli.executable, "send", "--address", "127.0.0.1", "--port",
                             str(receiver.port), "--payload-file", "-"], input=data,
                            env=cli.environment, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60)
    assert result.returncode == 0, result.stderr
    assert [p for p, _ in receiver.receive_all()] == [data]


def test_a_stream_that_never_ends_is_refused_not_read_for_ever(cli):
    with open("/dev/zero", "rb") as endless:
        result = subprocess.run([cli.executable, "send", "--address", "127.0.0.1", "--port",
                                 "9", "--payload-file", "-"], stdin=endless,
                                env=cli.environment, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, timeout=30)
    assert result.returncode == 2
    assert result.stderr.splitlines() == [
        "korvane-cli: --payload-file takes at most 16 MiB from a stream; standard input holds "
        "more (a datagram carries at most 65527 bytes)"]
    assert result.stdout == ""


def test_ipv4_multicast_leaves_by_the_named_interface(cli, sockets):
    receiver = sockets(socket.AF_INET, group="239.1.2.3", interface="lo")
    sent_ok(cli.run(["send", "--address", "239.1.2.3", "--port", str(receiver.port),
                     "--interface", "lo", "--multicast-ttl", "4", "--count", "10"]))
    assert len(receiver.receive_all()) == 10


def test_ipv6_multicast_crosses_a_veth_pair_from_the_named_end(cli, sockets):
    make_veth("kvcli0", "kvcli1")
    try:
        receiver = sockets(socket.AF_INET6, group="ff15::4b", interface="kvcli1")
        # A member on the sending end makes the host loop a copy back unless told not to;
        # members of the group on this host see both copies.
        local = sockets(socket.AF_INET6, group="ff15::4b", interface="kvcli0")
        local.sock.close()
        local.sock = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
        local.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        local.sock.bind(("::", receiver.port))
        local.sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_JOIN_GROUP,
                              socket.inet_pton(socket.AF_INET6, "ff15::4b")
                              + struct.pack("@I", socket.if_nametoindex("kvcli0")))
        for loop, copies in (([], 5), (["--no-loop"], 0)):
            sent_ok(cli.run(["send", "--address", "ff15::4b", "--port", str(receiver.port),
                             "--interface", "kvcli0", "--count", "5"] + loop))
            got = wait_until(lambda: receiver.receive_all(), 5, "the group's datagrams")
            assert len(got) == 5 + copies
            assert {source for _, source in got} == {"fd00:4b::1"}
            assert len(local.receive_all(quiet=0.2)) == 5 + copies
    finally:
        remove_link("kvcli0")


def test_bind_chooses_the_source_address(cli, sockets):
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    sent_ok(cli.run(["send", "--address", "127.0.0.1", "--port", str(receiver.port),
                     "--bind", "127.0.0.7", "--count", "4"]))
    assert [source for _, source in receiver.receive_all()] == ["127.0.0.7"] * 4


def test_settings_file_is_the_starting_point_and_stays_unchanged(cli, sockets, tmp_path):
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    other = sockets(socket.AF_INET, "127.0.0.1")
    settings = tmp_path / "korvane.json"
    settings.write_text(json.dumps({
        "frmMain": {"AppWidth": 500},
        "udpClient": {"address": "127.0.0.1", "port": receiver.port, "dataText": "c0 ff ee",
                      "bindAddress": "127.0.0.9", "unicastTtl": 7, "autoSend": True,
                      "sendIntervalMin": 1, "sendIntervalMax": 1},
    }, indent=1) + "\n// kept as it is\n")
    before = settings.read_bytes()
    mtime = os.stat(settings).st_mtime_ns
    # autoSend in the file does not make it pace: one datagram, back to back.
    sent_ok(cli.run(["send", "--settings", str(settings)]))
    assert receiver.receive_all() == [(bytes.fromhex("c0ffee"), "127.0.0.9")]
    # The file's TTL, then the option's over it.
    sent_ok(cli.run(["send", "--settings", str(settings), "--count", "2"]))
    assert receiver.receive_ttls() == [7, 7]
    sent_ok(cli.run(["send", "--settings", str(settings), "--ttl", "3"]))
    assert receiver.receive_ttls() == [3]
    # Options override the file's values, whichever comes first.
    sent_ok(cli.run(["send", "--port", str(other.port), "--settings", str(settings),
                     "--hex", "01", "--count", "2"]))
    assert other.receive_all() == [(b"\x01", "127.0.0.9")] * 2
    assert receiver.receive_all() == []
    assert settings.read_bytes() == before
    assert os.stat(settings).st_mtime_ns == mtime
    assert sorted(os.listdir(tmp_path)) == sorted(["korvane.json", "runtime"])


def test_json_summary_is_one_object_with_every_figure(cli, sockets):
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    result = sent_ok(cli.run(["send", "--address", "127.0.0.1", "--port", str(receiver.port),
                              "--hex", "0102", "--count", "300", "--seed", "77", "--json"]))
    lines = result.stdout.splitlines()
    assert len(lines) == 1
    figures = json.loads(lines[0])
    assert figures["datagrams"] == 300
    assert figures["bytes"] == 600
    assert figures["failed"] == 0
    assert figures["behindSchedule"] == 0
    assert figures["seed"] == 77
    assert figures["seconds"] >= 0
    assert figures["rate"] >= 0
    assert len(receiver.receive_all()) == 300


def test_fragments_are_leading_parts_repeatable_by_seed(cli, sockets):
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    data = bytes(range(200))
    args = ["send", "--address", "127.0.0.1", "--port", str(receiver.port),
            "--hex", data.hex(), "--fragments", "--count", "50", "--seed", "4242"]
    sent_ok(cli.run(args))
    first = [p for p, _ in receiver.receive_all()]
    assert len(first) == 50
    assert all(data.startswith(p) for p in first)
    assert len({len(p) for p in first}) > 10
    sent_ok(cli.run(args))
    assert [p for p, _ in receiver.receive_all()] == first


def test_paced_by_interval_and_per_tick_stops_at_the_count(cli, sockets):
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    result = sent_ok(cli.run(["send", "--address", "127.0.0.1", "--port", str(receiver.port),
                              "--interval", "20", "--per-tick", "3", "--count", "10",
                              "--json"]))
    assert json.loads(result.stdout)["datagrams"] == 10
    assert len(receiver.receive_all()) == 10
    # Ticks of three, an interval apart: the fourth tick sends the last one.
    assert json.loads(result.stdout)["seconds"] >= 0.06


@pytest.mark.parametrize("per_tick,limit,sent", [((0, 0), ["--seconds", "0.2"], 0),
                                                   ((0, 2), ["--count", "20"], 20)],
                         ids=["none", "none to two"])
def test_a_tick_of_no_datagrams_from_the_settings_file_is_no_failure(cli, sockets, tmp_path,
                                                                     per_tick, limit, sent):
    """A settings file may give 0 datagrams per tick, as the window takes it: such a tick sends
    nothing and fails nothing."""
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    settings = tmp_path / "korvane.json"
    settings.write_text(json.dumps({"udpClient": {
        "address": "127.0.0.1", "port": receiver.port, "datagramsPerTickMin": per_tick[0],
        "datagramsPerTickMax": per_tick[1]}}))
    result = sent_ok(cli.run(["send", "--settings", str(settings), "--interval", "1", "--json"]
                             + limit))
    figures = json.loads(result.stdout)
    assert (figures["datagrams"], figures["failed"]) == (sent, 0)
    assert len(receiver.receive_all()) == sent


@pytest.mark.parametrize("args,named", [
    (["--bogus"], '"--bogus"'),
    (["--port"], "--port needs a value: a port number from 1 to 65535"),
    (["--port", "0"], '--port takes a port number from 1 to 65535, not "0"'),
    (["--port", "65536"], "--port takes a port number from 1 to 65535"),
    (["--port", "42x"], "--port takes a port number"),
    (["--port=-1"], "--port takes a port number"),
    (["--count", "0"], "--count takes a number of datagrams from 1 to"),
    (["--count", "99999999999999999999"], "--count takes a number of datagrams"),
    (["--seconds", "0"], "--seconds takes a number of seconds above 0"),
    (["--seconds", "nan"], "--seconds takes a number of seconds above 0"),
    (["--interval", "5-2"], "--interval takes milliseconds MIN or MIN-MAX"),
    (["--interval", "0"], "--interval takes milliseconds MIN or MIN-MAX, each from 1"),
    (["--interval", "10", "--per-tick", "129"], "--per-tick takes datagrams per tick"),
    (["--per-tick", "2"], "--per-tick takes effect with --interval"),
    (["--ttl", "256"], "--ttl takes a TTL or hop limit from 0 to 255"),
    (["--multicast-ttl", "0"], "--multicast-ttl takes a TTL or hop limit from 1 to 255"),
    (["--hex", "123"], "--hex takes an even number of hex digits"),
    (["--hex", "12", "--payload-file", "/dev/null"], "use one of them"),
    (["--payload-file", "/nonexistent/file"], "--payload-file takes a readable file"),
    (["--settings", "/nonexistent/korvane.json"], "--settings takes a readable settings file"),
    (["--bind", "somewhere"], "--bind takes a local IPv4 or IPv6 address"),
    (["--address", "fe80::zz"], "--address takes an IPv4 or IPv6 address or a host name"),
    (["--seed", "-3"], "--seed takes a seed from 0 to 2147483647"),
    (["--seed", "2147483648"], "--seed takes a seed from 0 to 2147483647"),
    (["--json=yes"], "--json takes no value"),
    (["stray"], 'unexpected argument "stray"'),
    (["--rate", "0"], "--rate takes datagrams per second from 1 to 10000000"),
    (["--rate", "1.5"], "--rate takes datagrams per second"),
    (["--rate", "11M"], "--rate takes datagrams per second"),
    (["--rate", "5G"], "--rate takes datagrams per second"),
    (["--rate", "5k", "--interval", "10"], "use one of them"),
    (["--rate", "5k", "--per-tick", "2"], "--per-tick takes effect with --interval"),
    (["--rate", "5k", "--count", "4294967296"], "--count takes a number of datagrams from 1 to "
                                                "4294967295 with --rate"),
    # A stamp that does not fit the (default, 266-byte) payload: the option of that stamp.
    (["--sequence", "263"], "--sequence takes a place inside the payload: The sequence number "
                            "at byte 263 needs a payload of at least 267 bytes"),
    (["--sequence", "0", "--timestamp", "262"], "--timestamp takes a place inside the payload: "
                                                "The send time at byte 262 needs"),
    (["--sequence", "0:8", "--timestamp", "4"], "--sequence and --timestamp take places that "
                                                "overlap"),
])
def test_usage_errors_exit_2_with_one_line_naming_the_option(cli, args, named):
    result = cli.run(["send", "--address", "127.0.0.1", "--port", "9"] + args)
    assert result.returncode == 2
    assert result.stdout == ""
    lines = result.stderr.splitlines()
    assert len(lines) == 1, result.stderr
    assert lines[0].startswith("korvane-cli: ")
    assert named in lines[0]


def test_stamps_of_a_settings_file_that_do_not_fit_name_the_file(cli, tmp_path):
    settings = tmp_path / "korvane.json"
    settings.write_text(json.dumps({"udpClient": {"sequenceOffset": 0, "timestampOffset": 300}}))
    result = cli.run(["send", "--settings", str(settings), "--address", "127.0.0.1",
                      "--port", "9"])
    assert result.returncode == 2
    assert result.stderr.splitlines() == [
        "korvane-cli: --settings: the stamps of the settings file do not fit: The send time at "
        "byte 300 needs a payload of at least 308 bytes"]


def test_settings_file_that_is_not_json_is_a_usage_error(cli, tmp_path):
    settings = tmp_path / "korvane.json"
    settings.write_text("{ not json")
    result = cli.run(["send", "--settings", str(settings)])
    assert result.returncode == 2
    assert "--settings takes a JSON settings file" in result.stderr
    assert settings.read_text() == "{ not json"


@pytest.mark.parametrize("args,why", [
    # Not this host's address.
    (["--bind", "192.0.2.1"], "UDP client: Failed to bind to 192.0.2.1 address"),
    (["--address", "239.1.2.3", "--interface", "korvane-none0"],
     "UDP client: Failed to bind to korvane-none0 interface"),
    (["--payload-file", "LARGE"], "Message too long"),
    # The namespace has no name server: the lookup fails on this host.
    (["--address", "korvane-no-such-host.invalid"],
     'Cannot resolve host name "korvane-no-such-host.invalid"'),
])
def test_a_failed_send_exits_1_saying_why_with_the_summary(cli, tmp_path, args, why):
    large = tmp_path / "large.bin"
    large.write_bytes(bytes(65508))
    args = [str(large) if a == "LARGE" else a for a in args]
    result = cli.run(["send", "--address", "127.0.0.1", "--port", "9", "--count", "5"] + args)
    assert result.returncode == 1
    assert why in result.stderr
    assert len(result.stderr.splitlines()) == 1
    assert result.stdout.startswith("Sent 0 datagrams, 0 bytes in ")
    assert "1 failed" in result.stdout


@pytest.mark.parametrize("args", [
    ["send", "--address", "127.0.0.1", "--port", "9"],
    ["receive", "--port", "9", "--seconds", "0.1"],
    ["send", "--help"],
    ["--version"],
], ids=["send", "receive", "help", "version"])
def test_output_that_cannot_be_written_is_a_failure(cli, args):
    """What a script reads is standard output: when it cannot be written (a full disk), the
    program says so and exits 1 rather than 0 with nothing written."""
    with open("/dev/full", "w") as full:
        result = subprocess.run([cli.executable] + args, env=cli.environment, stdout=full,
                                stderr=subprocess.PIPE, text=True, timeout=30)
    assert result.returncode == 1
    assert result.stderr == ("korvane-cli: cannot write to standard output: No space left on "
                             "device\n")


@pytest.mark.parametrize("number", [signal.SIGINT, signal.SIGTERM])
def test_a_signal_ends_paced_sending_with_exit_0_and_the_summary(cli, sockets, number):
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    process = cli.start(["send", "--address", "127.0.0.1", "--port", str(receiver.port),
                         "--rate", "200", "--json"])
    receiver.sock.settimeout(10)
    receiver.sock.recv(65536)  # it has started sending
    time.sleep(0.1)
    process.send_signal(number)
    code, out, err = cli.finish(process, timeout=10)
    assert code == 0, err
    figures = json.loads(out)
    got = 1 + len(receiver.receive_all())
    assert figures["datagrams"] == got
    assert figures["failed"] == 0


@pytest.mark.parametrize("number", [signal.SIGINT, signal.SIGTERM])
def test_a_signal_while_the_first_lookup_hangs_is_no_failure(cli, name_server, number):
    server = name_server(silent=True, resolver_options=("timeout:30", "attempts:1"))
    process = cli.start(["send", "--address", "hangs.test", "--port", "9", "--json"])
    wait_until(lambda: server.queries("hangs.test") >= 1, 5, "the query at the name server")
    process.send_signal(number)
    code, out, err = cli.finish(process, timeout=10)
    assert (code, err) == (0, "")
    figures = json.loads(out)
    assert (figures["datagrams"], figures["failed"]) == (0, 0)


def test_a_progress_line_on_a_terminal_at_most_four_times_a_second(cli, sockets):
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    terminal, end = pty.openpty()
    process = cli.start(["send", "--address", "127.0.0.1", "--port", str(receiver.port),
                         "--interval", "10", "--seconds", "1.5"], stderr=end)
    os.close(end)
    shown = b""
    while True:
        try:
            chunk = os.read(terminal, 4096)
        except OSError:  # the other end closed
            break
        if not chunk:
            break
        shown += chunk
    os.close(terminal)
    code, out, _ = cli.finish(process)
    assert code == 0
    assert out.startswith("Sent ")
    lines = [t for t in shown.decode().split("\r") if t]
    # Each text is rewritten in place and the line is wiped at the end, before the summary.
    assert lines[-1] == "\x1b[K"
    progress = lines[:-1]
    assert progress and all(t.startswith("sent ") and t.endswith("\x1b[K") for t in progress)
    assert len(progress) <= 4 * 1.5 + 2


def test_seconds_alone_send_back_to_back_until_then(cli, sockets):
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    result = sent_ok(cli.run(["send", "--address", "127.0.0.1", "--port", str(receiver.port),
                              "--hex", "00", "--seconds", "0.3", "--json"]))
    figures = json.loads(result.stdout)
    assert figures["datagrams"] > 1000
    assert figures["seconds"] >= 0.3


@pytest.mark.parametrize("limit", [["--count", "30000"], ["--seconds", "1"]])
def test_a_steady_rate_ends_exactly_at_its_limit(cli, sockets, limit):
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    result = sent_ok(cli.run(["send", "--address", "127.0.0.1", "--port", str(receiver.port),
                              "--rate", "30k", "--json"] + limit))
    figures = json.loads(result.stdout)
    if limit[0] == "--count":
        assert figures["datagrams"] == 30000
    else:
        # Every datagram of the second's schedule went out, or was skipped as behind when the
        # machine was too busy to send it in time; nothing else.
        assert figures["datagrams"] + figures["behindSchedule"] == 30000
    assert len(receiver.receive_all()) == figures["datagrams"]
    assert 0.9 <= figures["seconds"] <= 10


def test_a_seed_repeats_a_paced_run(cli, sockets):
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    data = bytes(range(256)) * 4
    args = ["send", "--address", "127.0.0.1", "--port", str(receiver.port), "--hex", data.hex(),
            "--fragments", "--seed", "9", "--json"]
    runs = []
    for pace in (["--rate", "2000", "--count", "40"], ["--interval", "1", "--per-tick", "1-9",
                                                      "--count", "40"]):
        for _ in range(2):
            figures = json.loads(sent_ok(cli.run(args + pace)).stdout)
            assert figures["seed"] == 9
            runs.append([len(p) for p, _ in receiver.receive_all()])
    assert runs[0] == runs[1] and runs[2] == runs[3]
    assert all(len(r) == 40 for r in runs)
    assert len(set(runs[0])) > 10


@pytest.mark.parametrize("pace", [[], ["--interval", "1", "--per-tick", "128"],
                                  ["--rate", "100k"]], ids=["back to back", "interval", "rate"])
def test_datagrams_the_host_drops_are_dropped_never_sent(cli, sockets, pace):
    """Loopback slowed to 1 MB/s with a queue of 100 KB: most of 3,000 datagrams sent back to
    back or paced faster than that are dropped by this host. Each is counted once, as sent or as
    dropped, and no more are dealt with than the count; what counts as sent is what the receiver
    got; the run says why it exits 1."""
    receiver = sockets(socket.AF_INET, "127.0.0.1")
    subprocess.run(["tc", "qdisc", "add", "dev", "lo", "root", "tbf", "rate", "8mbit", "burst",
                    "80kb", "limit", "100kb"], check=True)
    try:
        result = cli.run(["send", "--address", "127.0.0.1", "--port", str(receiver.port),
                          "--count", "3000", "--json"] + pace)
        got = receiver.receive_all(quiet=1.0)  # the queue drains at 1 MB/s
    finally:
        subprocess.run(["tc", "qdisc", "del", "dev", "lo", "root"], check=True)
    figures = json.loads(result.stdout.splitlines()[-1])
    assert figures["dropped"] > 0, "the queue dropped nothing: the test sees nothing"
    assert figures["failed"] == 0
    assert figures["datagrams"] + figures["dropped"] == 3000
    assert figures["datagrams"] == len(got)
    assert result.returncode == 1
    assert "not sent: this host's send queue was full (ENOBUFS)" in result.stderr
