"""End-to-end: the live figures of automatic sending and the totals it logs when it stops.

Automatic sending is switched on with its check box against a receiver on 127.0.0.1 at a rate
the receiver keeps up with. While it runs, a field at the right end of the status bar shows the
datagrams sent and the rate, and grows; when it is switched off the field goes away and the log
window shows one line with the totals, whose count equals what the receiver got.
"""

import re
import time

from korvane_e2e.waiting import wait_until

CHECK_BOX = "Send automatically at specified interval"
FIGURES = re.compile(r"^(\d+) datagrams, (\d+)/s$")
SUMMARY = re.compile(r"^Automatic sending stopped: (\d+) datagrams, (\d+) bytes in "
                     r"([0-9.]+) s \(([0-9.]+) datagrams/s\), seed (\d+)$")


class Counter:
    """Counts what arrives, read whenever the test waits."""

    def __init__(self, receiver):
        self.receiver = receiver
        self.count = 0
        self.sizes = set()

    def take(self):
        for data in self.receiver.drain():
            self.count += 1
            self.sizes.add(len(data))
        return self.count

    def quiet_for(self, seconds):
        """Reads until nothing has come for `seconds`."""
        last = time.monotonic()
        while time.monotonic() - last < seconds:
            if self.receiver.receive(0.05) is not None:
                self.count += 1
                last = time.monotonic()
        return self.count


def status_labels(app):
    bar = app.find("status bar", "Status line")
    labels = [bar.getChildAtIndex(i) for i in range(bar.childCount)]
    labels = [a for a in labels if a is not None and a.getRoleName() == "label"]
    return sorted(labels, key=lambda a: app.extents(a)[0])


def figures(app, counter):
    counter.take()
    labels = status_labels(app)
    if len(labels) != 3:
        return None
    match = FIGURES.match(labels[2].name)
    return (int(match.group(1)), labels) if match else None


def log_lines(app, window):
    text = app.text_of(app.find("text", within=window))
    return text.split("\n") if text else []


def test_live_figures_and_totals(korvane, receiver):
    counter = Counter(receiver("127.0.0.1", buffer_size=4 << 20))
    settings = {
        "frmMain": {"AppPositionX": 40, "AppPositionY": 50, "AppWidth": 520, "AppHeight": 420},
        "udpClient": {"address": "127.0.0.1", "port": counter.receiver.port, "autoSend": False,
                      "dataText": "c0ffee", "sendIntervalMin": 20, "sendIntervalMax": 20,
                      "datagramsPerTickMin": 5, "datagramsPerTickMax": 5},
    }
    app = korvane(settings).start()
    assert len(status_labels(app)) == 2, "no figures while automatic sending is off"
    app.menu("View", "Log")
    log_window = app.find_dialog("frame", "Log")
    wait_until(lambda: "Application started" in log_lines(app, log_window), 5, "the log window")

    check_box = app.find("check box", CHECK_BOX, within=app.frame)
    app.click(check_box)
    wait_until(lambda: app.is_checked(check_box), 5, "automatic sending on")
    first, labels = wait_until(lambda: figures(app, counter), 10, "the live figures")
    # Right of the status line, at the bar's right end.
    bar = app.extents(app.find("status bar", "Status line"))
    field = app.extents(labels[2])
    line = app.extents(labels[1])
    assert field[0] >= line[0] + line[2], "the figures are right of the status line"
    assert field[0] + field[2] >= bar[0] + bar[2] - 30, \
        "the figures end at the bar's right end: %s in %s" % (field, bar)
    later = wait_until(lambda: (figures(app, counter) or (0,))[0] >= first + 50 and
                       figures(app, counter), 10, "the figures to grow")
    assert int(FIGURES.match(later[1][2].name).group(2)) > 0, "a rate above 0/s"
    wait_until(lambda: counter.take() >= 200, 10, "200 datagrams at the receiver")

    app.click(check_box)
    wait_until(lambda: not app.is_checked(check_box), 5, "automatic sending off")
    wait_until(lambda: len(status_labels(app)) == 2, 5, "the figures to go away")
    received = counter.quiet_for(0.5)
    summary = wait_until(
        lambda: [m for m in map(SUMMARY.match, log_lines(app, log_window)) if m], 5,
        "the totals in the log window")
    assert len(summary) == 1, "one summary line: %s" % [m.group(0) for m in summary]
    count, size, seconds, rate, _ = summary[0].groups()
    assert int(count) == received, \
        "the summary counts %s, the receiver got %d" % (count, received)
    assert int(size) == 3 * received, "bytes %s for %d datagrams of 3" % (size, received)
    assert counter.sizes == {3}, "datagram sizes %s" % counter.sizes
    assert float(seconds) > 0 and abs(float(rate) - received / float(seconds)) < 1, \
        "rate %s for %d in %s s" % (rate, received, seconds)
    print("summary: %s" % summary[0].group(0), flush=True)

    app.menu("File", "Exit")
    assert app.wait_exit(15) == 0, "exit code 0"
