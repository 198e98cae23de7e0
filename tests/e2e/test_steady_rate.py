"""End-to-end: automatic sending at a steady rate from the executable.

A process stopped for a second (SIGSTOP, then SIGCONT) does not make up for the pause in a burst:
what fell due meanwhile is skipped and counted as behind, and the rate afterwards is the rate
asked for. A run with a count limit sends exactly that many datagrams and clears its check box,
which the settings written at the close show. Every datagram goes to a receiver on 127.0.0.1.
"""

import os
import signal
import threading
import time

from korvane_e2e.waiting import wait_until

CHECK_BOX = "Send automatically at specified interval"
RATE = 2000  # datagrams a second
WINDOW = 0.05  # seconds


class Arrivals:
    """The arrival time of every datagram, read in a thread of its own."""

    def __init__(self, receiver):
        self.receiver = receiver
        self.times = []
        self.stopping = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while not self.stopping:
            if self.receiver.receive(0.05) is not None:
                self.times.append(time.monotonic())

    def stop(self):
        self.stopping = True
        self.thread.join(5)
        return self.times


def settings_for(port, **more):
    udp = {"address": "127.0.0.1", "port": port, "autoSend": True, "dataText": "c0ffee",
           "sendMode": 1, "rate": RATE}
    udp.update(more)
    return {"frmMain": {"AppPositionX": 40, "AppPositionY": 50, "AppWidth": 520,
                        "AppHeight": 420},
            "udpClient": udp}


def test_a_stopped_process_does_not_burst_afterwards(korvane, receiver):
    sink = receiver("127.0.0.1", buffer_size=4 << 20)
    arrivals = Arrivals(sink)
    app = korvane(settings_for(sink.port)).start()
    wait_until(lambda: len(arrivals.times) > RATE, 10, "a second of datagrams")
    os.kill(app.app.pid, signal.SIGSTOP)
    stopped = time.monotonic()
    time.sleep(1.0)
    os.kill(app.app.pid, signal.SIGCONT)
    resumed = time.monotonic()
    time.sleep(1.5)
    times = arrivals.stop()

    # Whatever the receiver read while the sender was stopped was sent before.
    after = [t for t in times if t >= resumed]
    assert after, "sending went on after SIGCONT"
    first = after[0]
    counts = {}
    for t in after:
        if t < first + 1.0:
            counts[int((t - first) / WINDOW)] = counts.get(int((t - first) / WINDOW), 0) + 1
    expected = RATE * WINDOW
    largest = max(counts.values())
    print("after the pause: %d datagrams in the first second, at most %d in %.0f ms "
          "(%.0f expected)" % (sum(counts.values()), largest, WINDOW * 1000, expected), flush=True)
    # A burst would bring the second's 2000 datagrams at once; no more than 10 ms of them may
    # come on top of a window's share.
    assert largest <= expected + RATE * 0.010 + 20, "a burst of %d in %.0f ms" % (
        largest, WINDOW * 1000)
    in_first_second = sum(counts.values())
    assert in_first_second <= RATE * 1.1, "%d in the second after the pause" % in_first_second
    assert in_first_second >= RATE * 0.5, "only %d in the second after the pause" % in_first_second
    assert stopped < resumed

    app.menu("File", "Exit")
    assert app.wait_exit(15) == 0, "exit code 0"


def test_a_count_limit_sends_exactly_that_many_and_clears_the_check_box(korvane, receiver):
    sink = receiver("127.0.0.1", buffer_size=4 << 20)
    arrivals = Arrivals(sink)
    app = korvane(settings_for(sink.port, stopAfterCount=1500)).start()
    check_box = app.find("check box", CHECK_BOX, within=app.frame)
    wait_until(lambda: not app.is_checked(check_box), 10, "the check box cleared by the limit")
    time.sleep(0.5)  # nothing more comes
    assert len(arrivals.stop()) == 1500, "the receiver got %d" % len(arrivals.times)
    app.menu("File", "Exit")
    assert app.wait_exit(15) == 0, "exit code 0"
    saved = app.saved_settings()["udpClient"]
    assert saved["autoSend"] is False, "the limit turned automatic sending off"
    assert saved["stopAfterCount"] == 1500 and saved["sendMode"] == 1 and saved["rate"] == RATE
