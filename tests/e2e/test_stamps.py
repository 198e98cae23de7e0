"""End-to-end: stamped datagrams from the real executable.

A settings file turns on both stamps and automatic sending against a receiver on 127.0.0.1. The
datagrams carry the numbers 0, 1, 2, ... in order and a send time between the receiver's clock
readings around the run, the rest of the payload as typed; the byte count says the datagrams are
stamped; the log file names the offsets once; the settings file keeps the keys.
"""

import os
import struct
import time

from korvane_e2e.waiting import wait_until

PAYLOAD = "00112233445566778899aabbccddeeff"  # 16 bytes: stamps in 0-11, the rest as typed
STAMPS_LINE = ("Automatic sending with stamps: sequence number (4 bytes) at byte 0, "
               "send time (8 bytes) at byte 4")


def test_a_stamped_run(korvane, receiver):
    receiver = receiver("127.0.0.1", buffer_size=4 << 20)
    settings = {
        "Logging": {"LogToFile": True},
        "udpClient": {"address": "127.0.0.1", "port": receiver.port, "autoSend": True,
                      "dataText": PAYLOAD, "sendIntervalMin": 5, "sendIntervalMax": 5,
                      "datagramsPerTickMin": 8, "datagramsPerTickMax": 8,
                      "sequenceOffset": 0, "sequenceBytes": 4, "timestampOffset": 4},
    }
    got = []
    before = time.time_ns()
    app = korvane(settings).start()
    wait_until(lambda: got.extend(receiver.drain()) or len(got) >= 400, 20,
               "400 stamped datagrams")
    app.find("label", "16 B, stamped")
    app.menu("File", "Exit")
    assert app.wait_exit(15) == 0, "exit code 0"
    while True:
        data = receiver.receive(0.3)
        if data is None:
            break
        got.append(data)
    after = time.time_ns()

    numbers = [struct.unpack_from(">I", d, 0)[0] for d in got]
    assert numbers == list(range(len(got))), "numbers 0, 1, 2, ...: %s" % numbers[:20]
    times = [struct.unpack_from(">Q", d, 4)[0] for d in got]
    assert before <= min(times) and max(times) <= after, \
        "send times within the run: %d..%d outside %d..%d" % (min(times), max(times), before,
                                                             after)
    assert {d[12:] for d in got} == {bytes.fromhex(PAYLOAD)[12:]}, "the rest as typed"
    assert {len(d) for d in got} == {16}

    with open(os.path.join(app.folder, "korvane.log")) as f:
        lines = f.read().splitlines()
    assert lines.count(STAMPS_LINE) == 1, "one line naming the stamps: %s" % lines
    saved = app.saved_settings()["udpClient"]
    assert (saved["sequenceOffset"], saved["sequenceBytes"], saved["timestampOffset"]) == \
        (0, 4, 4), saved
