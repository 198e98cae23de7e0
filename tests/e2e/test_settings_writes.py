"""End-to-end: the settings reach the file a moment after a change, not only at the close, so
an abrupt end (the X server gone, kill -9) keeps them; and nothing is written while nothing
changes, idle or sending at full rate. (ctest runs the minute as an entry of its own.)
"""

import ctypes
import os
import signal
import struct
import time

import pytest

IN_CLOSE_WRITE = 0x008
IN_MOVED_TO = 0x080


class FileWrites:
    """Every write of one file, seen through inotify on its folder: a new file renamed over it
    or the file itself rewritten in place."""

    def __init__(self, path):
        self.name = os.fsencode(os.path.basename(path))
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        assert self.fd >= 0, os.strerror(ctypes.get_errno())
        watch = libc.inotify_add_watch(self.fd, os.fsencode(os.path.dirname(path)),
                                       IN_CLOSE_WRITE | IN_MOVED_TO)
        assert watch >= 0, os.strerror(ctypes.get_errno())
        self.times = []
        self.awaiting_close = False

    def count(self):
        """How many writes so far; their times (monotonic) are in self.times."""
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return len(self.times)
            offset = 0
            while offset < len(data):
                _, mask, _, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0")
                offset += 16 + length
                if name == self.name:
                    # A file renamed into place is closed after the rename: one write.
                    renamed = bool(mask & IN_MOVED_TO)
                    if renamed or not self.awaiting_close:
                        self.times.append(time.monotonic())
                    self.awaiting_close = renamed

    def close(self):
        os.close(self.fd)


def settings(port, auto_send=False):
    return {
        "frmMain": {"AppPositionX": 40, "AppPositionY": 50, "AppWidth": 600, "AppHeight": 450},
        "udpClient": {"address": "127.0.0.1", "port": port, "autoSend": auto_send,
                      "dataText": "c0ffee", "sendIntervalMin": 1, "sendIntervalMax": 1,
                      "datagramsPerTickMin": 1, "datagramsPerTickMax": 1},
    }


def stored_port(app):
    return app.saved_settings()["udpClient"]["port"]


# How the run ends, and how long after the change.
ENDINGS = [
    pytest.param("x-server", 3.0, id="x-server-ends-3s-after"),
    pytest.param("kill", 3.0, id="kill-9-3s-after"),
    # At once, before the moment has passed: the program's exit writes what was waiting.
    pytest.param("x-server", 0.0, id="x-server-ends-at-once"),
]


@pytest.mark.parametrize("ending, wait", ENDINGS)
def test_an_abrupt_end_keeps_a_change(korvane, desktop, new_desktop, ending, wait):
    # An X server of its own to end; the accessibility bus stays.
    display = new_desktop() if ending == "x-server" else desktop
    app = korvane(settings(4711), desktop=display).start()
    app.type_into(app.find("text", "Port"), "5000")
    time.sleep(wait)  # the user's pause before the end comes
    if wait:
        assert stored_port(app) == 5000, "written before the end"
    if ending == "kill":
        app.app.kill()
    else:
        os.killpg(display.display.process.pid, signal.SIGTERM)
    app.wait_exit(10)
    assert stored_port(app) == 5000


def test_minute_idle_and_minute_sending_write_nothing(korvane, receiver):
    """Both minutes at once, on one display: no write after the first in either."""
    receiver = receiver()
    idle = korvane(settings(4711))
    sending = korvane(settings(receiver.port, auto_send=True))
    runs = {"idle": idle, "sending at full rate": sending}
    watches = {name: FileWrites(app.settings_file) for name, app in runs.items()}
    try:
        for app in runs.values():
            app.start()
        assert receiver.receive(5) is not None, "automatic sending runs"
        time.sleep(60)
        assert sending.app.poll() is None and idle.app.poll() is None
        assert receiver.drain(), "still sending at the end of the minute"
        for name, watch in watches.items():
            assert watch.count() <= 1, "%s: %d writes" % (name, watch.count())
    finally:
        for watch in watches.values():
            watch.close()
