#!/usr/bin/python3
"""Soak run: the application sending at full rate for a bounded time with the log window open.

Usage: bench/soak.py [--seconds N] [--rate R] [build folder]
       (default build/release, else build/dev)

Runs bench/korvane_soak (the application plus four threads logging 500 texts/s each) inside a
private network namespace made here (only the loopback interface; multicast and broadcast
routed onto it), under Xvfb with the accessibility bus. The settings file beside it sends
automatically every 1 ms, 128 datagrams per tick, a 16-byte payload, to a receiver on
127.0.0.1 in a process of its own; with --rate R it sends at the steady rate of R datagrams a
second instead (sendMode 1). With View > Log open it measures, for --seconds:

  rate      datagrams per second at the sender (the namespace's UDP OutDatagrams) and at the
            receiver, against the nominal 128,000/s; receive-buffer drops (RcvbufErrors);
  memory    VmRSS and VmHWM of the process, sampled every few seconds;
  probes    how late the GUI answers while sending: a key typed into the data memo until the
            memo shows it, and a click on the View menu until its items are on screen; the
            same probes are repeated after sending has stopped, as the baseline;
  stop      a click on "Send automatically at specified interval" until the last datagram
            (sender and receiver side, judged by a quiet gap), and that none comes later.

Then it leaves through File > Exit and checks the exit code and the settings file written.
Exit code 0 when every check passes, 1 when one fails, 77 when the run cannot be made here.
"""

import argparse
import multiprocessing
import os
import re
import select
import socket
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from korvane_e2e.desktop import Desktop  # noqa: E402
from korvane_e2e.program import Korvane  # noqa: E402
from korvane_e2e.script import run_isolated  # noqa: E402
from korvane_e2e.waiting import wait_until  # noqa: E402

NOMINAL_RATE = 128 * 1000  # 128 datagrams every 1 ms
PAYLOAD = bytes(range(16))
DATA_TEXT = " ".join("%02x" % b for b in PAYLOAD)
CHECK_BOX = "Send automatically at specified interval"
MEMO = "Data to send (hex string, e.g. ABCDEF0123456789)"
SO_RCVBUFFORCE = getattr(socket, "SO_RCVBUFFORCE", 33)
SETTINGS_KEYS = {
    "frmMain": {"AppWidth", "AppHeight", "AppPositionX", "AppPositionY", "Maximized",
                "AlwaysOnTop"},
    "Logging": {"LogToFile", "Flush", "MaxFileSize", "MaxUiLogLines"},
    "udpClient": {"bindAddress", "address", "port", "dataText", "autoSend", "sendIntervalMin",
                  "sendIntervalMax", "datagramsPerTickMin", "datagramsPerTickMax", "sendType",
                  "unicastTtl", "multicastTtl", "multicastLoop", "multicastInterface"},
}


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?",
                        help="build folder holding bench/korvane_soak (default build/release "
                             "or build/dev)")
    parser.add_argument("--seconds", type=float, default=60.0,
                        help="length of the full-rate phase (default 60)")
    parser.add_argument("--rate", type=int, default=0,
                        help="send at this steady rate (datagrams a second) instead of 128 "
                             "datagrams every 1 ms")
    parser.add_argument("--sample-every", type=float, default=5.0,
                        help="seconds between memory and rate samples (default 5)")
    parser.add_argument("--quiet-gap", type=float, default=0.3,
                        help="silence that counts as stopped, in seconds (default 0.3)")
    parser.add_argument("--max-growth-mib", type=float, default=50.0,
                        help="allowed VmRSS growth from the first to the last sample (default 50)")
    args = parser.parse_args()
    if args.rate:
        global NOMINAL_RATE
        NOMINAL_RATE = args.rate
    if args.seconds <= 0 or args.seconds > 3600:
        parser.error("--seconds must be above 0 and at most 3600")
    if args.sample_every <= 0:
        parser.error("--sample-every must be above 0")
    return args


def soak_executable(build):
    if build is None:
        candidates = [os.path.join(ROOT, "build", b) for b in ("release", "dev")]
        build = next((c for c in candidates
                      if os.access(os.path.join(c, "bench", "korvane_soak"), os.X_OK)),
                     candidates[0])
    return os.path.join(os.path.abspath(build), "bench", "korvane_soak")


# --- receiver -------------------------------------------------------------------------------

def _receive(conn, shared, stop, expected_size):
    """Counts datagrams until stop is set. shared: count, bytes, time of the last datagram
    (CLOCK_MONOTONIC, comparable with the parent's time.monotonic()), wrong sizes."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        sock.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 8 << 20)
    except OSError:  # not allowed: as much as net.core.rmem_max grants
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
    sock.bind(("127.0.0.1", 0))
    conn.send((sock.getsockname()[1], sock.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF)))
    conn.close()
    sock.setblocking(False)
    poller = select.poll()
    poller.register(sock, select.POLLIN)
    buffer = bytearray(65536)
    count = total = wrong = 0
    while not stop.is_set():
        if not poller.poll(50):
            continue
        # Everything already queued, before publishing the counts.
        while True:
            try:
                n = sock.recv_into(buffer)
            except BlockingIOError:
                break
            count += 1
            total += n
            if n != expected_size:
                wrong += 1
        shared[2] = time.monotonic()
        shared[0] = count
        shared[1] = total
        shared[3] = wrong


class Receiver:
    """A counting UDP receiver on 127.0.0.1 in a process of its own, so that the driver's work
    never holds it up."""

    def __init__(self, expected_size):
        context = multiprocessing.get_context("fork")
        self.shared = context.RawArray("d", 4)
        self.stop_event = context.Event()
        parent, child = context.Pipe()
        self.process = context.Process(target=_receive, daemon=True,
                                       args=(child, self.shared, self.stop_event, expected_size))
        self.process.start()
        child.close()
        if not parent.poll(10):
            raise AssertionError("the receiver did not start")
        self.port, self.rcvbuf = parent.recv()

    @property
    def count(self):
        return int(self.shared[0])

    @property
    def bytes(self):
        return int(self.shared[1])

    @property
    def last(self):
        return self.shared[2]

    @property
    def wrong_size(self):
        return int(self.shared[3])

    def close(self):
        self.stop_event.set()
        self.process.join(5)
        if self.process.is_alive():
            self.process.kill()
            self.process.join()


# --- measurements ---------------------------------------------------------------------------

def udp_counters():
    """The namespace's UDP counters (/proc/net/snmp): only this run's traffic is in it."""
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Udp:")]
    return {name: int(value) for name, value in zip(rows[0][1:], rows[1][1:])}


def proc_status(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM", "Threads"):
                values[key] = int(rest.split()[0])
    return values


def cpu_seconds(pid):
    """CPU time (user + system) of the whole process and of its main (GUI) thread."""
    def read(path):
        with open(path) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return read("/proc/%d/stat" % pid), read("/proc/%d/task/%d/stat" % (pid, pid))


class Sample:
    def __init__(self, t, phase, status, cpu, udp, received, log_seq):
        self.t = t
        self.phase = phase
        self.cpu, self.gui_cpu = cpu
        self.rss = status.get("VmRSS", 0)
        self.hwm = status.get("VmHWM", 0)
        self.threads = status.get("Threads", 0)
        self.out = udp["OutDatagrams"]
        self.rcvbuf_errors = udp["RcvbufErrors"]
        self.received = received
        self.log_seq = log_seq


class XInput:
    """Pointer and key input through the X server's XTEST extension, sent from this process:
    the moment the server has taken an input is known to a fraction of a millisecond, where an
    xdotool process adds its own start-up of tens of milliseconds or more."""

    def __init__(self, display_name):
        from Xlib import display
        self.display = display.Display(display_name)
        self.root = self.display.screen().root

    def _fake(self, event_type, detail=0, **kw):
        from Xlib.ext import xtest
        xtest.fake_input(self.display, event_type, detail, **kw)

    def move(self, x, y):
        from Xlib import X
        self._fake(X.MotionNotify, 0, root=self.root, x=x, y=y)
        self.display.sync()
        # The pointer's arrival (enter and motion events) is handled before a click comes; the
        # probes time from the click on.
        time.sleep(0.02)

    def click(self):
        """A left click; returns the time at which the server had taken it."""
        from Xlib import X
        self._fake(X.ButtonPress, 1)
        self._fake(X.ButtonRelease, 1)
        self.display.sync()
        return time.monotonic()

    def key(self, name):
        """Presses and releases the key with this keysym name; returns as click() does."""
        from Xlib import X, XK
        code = self.display.keysym_to_keycode(XK.string_to_keysym(name))
        if code == 0:
            raise AssertionError("no key for %r" % name)
        self._fake(X.KeyPress, code)
        self._fake(X.KeyRelease, code)
        self.display.sync()
        return time.monotonic()

    def close(self):
        try:
            self.display.close()
        except Exception:  # the server went first
            pass


# --- the run --------------------------------------------------------------------------------

class Soak:
    def __init__(self, args, app, receiver):
        self.args = args
        self.app = app
        self.rx = receiver
        self.samples = []
        self.probes = {"key (sending)": [], "menu (sending)": [], "key (stopped)": [],
                       "menu (stopped)": []}
        self.failures = []
        self.memo_text = DATA_TEXT
        self.log_view = None
        self.log_frame = None
        self.sending_started = None
        self.x = None

    def fail(self, message):
        print("CHECK FAILED: " + message, flush=True)
        self.failures.append(message)

    # --- helpers ---

    def click_at(self, accessible):
        """Moves the pointer onto the widget, then clicks; returns when the click has been
        handed to the X server."""
        x, y, w, h = self.app.extents(accessible)
        self.keep_clear_of_log_window(x + w // 2, y + h // 2)
        self.x.move(x + w // 2, y + h // 2)
        return self.x.click()

    def keep_clear_of_log_window(self, x, y):
        """No window manager stacks the windows: a point under the log window would hit it."""
        if self.log_frame is None:
            return
        lx, ly, lw, lh = self.app.extents(self.log_frame)
        if lx <= x < lx + lw and ly <= y < ly + lh:
            self.app.xdotool("search", "--onlyvisible", "--name", "^Log$", "windowmove", "%@",
                             "700", "700")
            wait_until(lambda: self.app.extents(self.log_frame)[0] >= 690, 5,
                       "the log window to move aside")

    def log_tail_sequence(self):
        """The highest feeder sequence number at the end of the log view, or None."""
        if self.log_view is None:
            return None
        try:
            text = self.log_view.queryText()
            n = text.characterCount
            tail = text.getText(max(0, n - 400), n)
        except Exception:
            return None
        numbers = [int(m) for m in re.findall(r"feeder \d text (\d+)", tail)]
        return max(numbers) if numbers else None

    def sample(self, phase="sending"):
        pid = self.app.app.pid
        s = Sample(time.monotonic(), phase, proc_status(pid), cpu_seconds(pid), udp_counters(),
                   self.rx.count, self.log_tail_sequence())
        self.samples.append(s)
        print("  t=%5.1f s  RSS %7.1f MiB  HWM %7.1f MiB  sent %10d  received %10d" % (
            s.t - self.sending_started, s.rss / 1024, s.hwm / 1024, s.out, s.received),
            flush=True)

    # --- probes ---

    def key_probe(self, label):
        """A key typed into the focused memo until the memo's text shows it. Alternates a
        space and its deletion, so the payload stays the same."""
        memo = self.app.find("text", MEMO)
        state = memo.getState()
        import pyatspi
        if not state.contains(pyatspi.STATE_FOCUSED):
            for attempt in range(3):
                self.click_at(memo)
                if self.poll(lambda: memo.getState().contains(pyatspi.STATE_FOCUSED), 3):
                    break
                print("  (the click gave the memo no focus; again)", flush=True)
            else:
                raise AssertionError("no keyboard focus in the memo after three clicks")
            self.app.xdotool("key", "--clearmodifiers", "ctrl+End")
            wait_until(lambda: self.caret_at_end(memo), 10, "the caret at the memo's end")
        if self.memo_text.endswith(" ") and self.memo_text != DATA_TEXT:
            key, expected = "BackSpace", self.memo_text[:-1]
        else:
            key, expected = "space", self.memo_text + " "
        sent = self.x.key(key)
        seen = self.poll(lambda: self.app.text_of(memo) == expected, 10)
        if seen is None:
            self.fail("%s: the memo did not show the typed key within 10 s" % label)
            return
        self.memo_text = expected
        self.probes[label].append(seen - sent)

    @staticmethod
    def caret_at_end(memo):
        text = memo.queryText()
        return text.caretOffset == text.characterCount

    def menu_probe(self, label):
        """A click on the View menu until its Log item is on screen; then the item is clicked,
        which brings the log window to the front."""
        bar = self.app.find("menu bar")
        view = self.app.find("menu item", "View", within=bar)
        item = self.find_item(view, "Log")
        sent = self.click_at(view)

        def item_on_screen():
            x, y, w, h = self.app.extents(item)
            return w > 0 and h > 0 and x > 0 and y > 0
        seen = self.poll(item_on_screen, 10)
        if seen is None:
            self.fail("%s: the View menu did not open within 10 s" % label)
            self.app.xdotool("key", "Escape")
            return
        self.probes[label].append(seen - sent)
        self.click_at(item)
        import pyatspi
        wait_until(lambda: not item.getState().contains(pyatspi.STATE_SHOWING) or
                   self.app.extents(item)[2] <= 0, 10, "the View menu to close")

    @staticmethod
    def find_item(menu, name):
        """A menu's item, also while the menu is closed."""
        import pyatspi
        item = pyatspi.findDescendant(
            menu, lambda a: a is not None and a.getRoleName() == "menu item" and a.name == name)
        if item is None:
            raise AssertionError("no item %r in the %s menu" % (name, menu.name))
        return item

    @staticmethod
    def poll(condition, timeout):
        """The time at which condition() first held (polled as fast as the bus answers), or
        None on the deadline."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                if condition():
                    return time.monotonic()
            except Exception:
                pass
            time.sleep(0.001)
        return None

    # --- phases ---

    def wait_for_sending(self):
        self.x = XInput(self.app.env["DISPLAY"])
        wait_until(lambda: self.rx.count > 1000, 15, "automatic datagrams at the receiver")
        self.sending_started = time.monotonic()

    def open_log_window(self):
        self.app.menu("View", "Log")
        self.log_frame = self.app.find_dialog("frame", "Log", timeout=15)
        self.log_view = wait_until(
         lambda: next((t for t in self.app.find_all("text", within=self.log_frame)), None), 10,
         "the log view")
        wait_until(lambda: self.log_tail_sequence() is not None, 10,
                   "feeder texts in the log view")

    def soak(self):
        """The full-rate phase: a sample every --sample-every seconds, and a probe halfway
        between two samples, alternately the key and the menu probe."""
        every = self.args.sample_every
        end = self.sending_started + self.args.seconds
        self.sample()
        next_sample = self.samples[0].t + every
        next_probe = self.samples[0].t + every / 2
        probes = 0
        while time.monotonic() < end:
            if time.monotonic() >= next_probe:
                if probes % 2 == 0:
                    self.key_probe("key (sending)")
                else:
                    self.menu_probe("menu (sending)")
                probes += 1
                next_probe += every
            if next_sample < end and time.monotonic() >= next_sample:
                self.sample()
                next_sample += every
            time.sleep(0.01)
        self.sample()

    def stop_probe(self):
        """Unchecks the box; the time to the last datagram, at the sender and the receiver."""
        box = self.app.find("check box", CHECK_BOX)
        x, y, w, h = self.app.extents(box)
        self.keep_clear_of_log_window(x + w // 2, y + h // 2)
        self.x.move(x + w // 2, y + h // 2)
        before_click = time.monotonic()
        clicked = self.x.click()
        gap = self.args.quiet_gap
        out = udp_counters()["OutDatagrams"]
        out_changed = clicked
        deadline = clicked + 10
        while True:
            now = time.monotonic()
            value = udp_counters()["OutDatagrams"]
            if value != out:
                out, out_changed = value, now
            quiet_since = max(self.rx.last, out_changed, clicked)
            if now - quiet_since >= gap:
                break
            if now > deadline:
                self.fail("sending did not stop within 10 s of the click")
                break
            time.sleep(0.002)
        result = {
            "click taken by the X server in": clicked - before_click,
            # OutDatagrams is polled every 2 ms, so this is an upper bound.
            "sender (OutDatagrams) quiet after": max(0.0, out_changed - clicked),
            "receiver last datagram after": max(0.0, self.rx.last - clicked),
        }
        # Nothing may come after the quiet gap.
        count, out = self.rx.count, udp_counters()["OutDatagrams"]
        time.sleep(2.0)
        late_rx = self.rx.count - count
        late_out = udp_counters()["OutDatagrams"] - out
        result["late datagrams (2 s watch)"] = max(late_rx, late_out)
        import pyatspi
        checked = box.getState().contains(pyatspi.STATE_CHECKED)
        if checked:
            self.fail("the check box is still checked after the click")
        worst = max(result["sender (OutDatagrams) quiet after"],
                    result["receiver last datagram after"])
        if worst > 1.0:
            self.fail("sending stopped %.3f s after the click (bound 1 s)" % worst)
        if late_rx or late_out:
            self.fail("%d datagram(s) received, %d sent, after a %.0f ms quiet gap" % (
                late_rx, late_out, gap * 1000))
        self.stop_result = result
        print("stopped: %s" % ", ".join(
            "%s %.1f ms" % (k, v * 1000) if isinstance(v, float) else "%s %d" % (k, v)
            for k, v in result.items()), flush=True)

    def idle_probes(self, count):
        for i in range(count):
            self.key_probe("key (stopped)")
            self.menu_probe("menu (stopped)")
        self.sample("stopped")

    def leave(self, port):
        self.app.menu("File", "Exit")
        code = self.app.wait_exit(30)
        self.exit_code = code
        if code != 0:
            self.fail("exit code %s" % code)
        try:
            saved = self.app.saved_settings()
        except (OSError, ValueError) as e:
            self.fail("settings file unreadable: %s" % e)
            return
        for group, keys in SETTINGS_KEYS.items():
            missing = keys - set(saved.get(group, {}))
            if missing:
                self.fail("settings file: %s lacks %s" % (group, ", ".join(sorted(missing))))
        conf = saved.get("udpClient", {})
        expected = {"address": "127.0.0.1", "port": port, "autoSend": False,
                    "sendIntervalMin": 1, "sendIntervalMax": 1, "datagramsPerTickMin": 128,
                    "datagramsPerTickMax": 128, "dataText": self.memo_text, "sendType": 0}
        for key, value in expected.items():
            if conf.get(key) != value:
                self.fail("settings file: udpClient.%s is %r, expected %r"
                          % (key, conf.get(key), value))

    # --- report ---

    def report(self):
        s = self.samples
        print()
        print("=== soak summary: %.0f s at full rate, nominal %d datagrams/s ===" % (
            self.args.seconds, NOMINAL_RATE))
        print("%7s %8s %8s %7s %9s %9s %6s %6s %6s %8s  %s" % (
            "t (s)", "RSS MiB", "HWM MiB", "threads", "sent/s", "recv/s", "drops", "CPU %",
            "GUI %", "log seq", "phase"))
        for prev, cur in zip([None] + s[:-1], s):
            rates = ("", "", "", "", "")
            if prev is not None:
                dt = cur.t - prev.t
                rates = ("%.0f" % ((cur.out - prev.out) / dt),
                         "%.0f" % ((cur.received - prev.received) / dt),
                         str(cur.rcvbuf_errors - prev.rcvbuf_errors),
                         "%.0f" % (100 * (cur.cpu - prev.cpu) / dt),
                         "%.0f" % (100 * (cur.gui_cpu - prev.gui_cpu) / dt))
            print("%7.1f %8.1f %8.1f %7d %9s %9s %6s %6s %6s %8s  %s" % (
                (cur.t - self.sending_started, cur.rss / 1024, cur.hwm / 1024, cur.threads)
                + rates + ("" if cur.log_seq is None else cur.log_seq, cur.phase)))
        print("  (log seq: the newest feeder text shown in the log view; each feeder logs "
              "500/s. CPU %: the whole process; GUI %: its main thread)")
        full = [x for x in s if x.phase == "sending"]
        first, last = full[0], full[-1]
        dt = last.t - first.t
        sent_rate = (last.out - first.out) / dt if dt > 0 else 0
        recv_rate = (last.received - first.received) / dt if dt > 0 else 0
        print()
        print("rate (full-rate phase, %.1f s)" % dt)
        print("  sent      %10.0f datagrams/s  = %5.1f %% of nominal" % (
            sent_rate, 100 * sent_rate / NOMINAL_RATE))
        print("  received  %10.0f datagrams/s  = %5.1f %% of nominal, %5.1f %% of sent" % (
            recv_rate, 100 * recv_rate / NOMINAL_RATE,
            100 * recv_rate / sent_rate if sent_rate else 0))
        print("  receive-buffer drops %d, wrong-size datagrams %d, receiver buffer %d bytes" % (
            last.rcvbuf_errors - first.rcvbuf_errors, self.rx.wrong_size, self.rx.rcvbuf))
        growth = (s[-1].rss - s[0].rss) / 1024
        print("memory")
        print("  first sample  VmRSS %7.1f MiB  VmHWM %7.1f MiB" % (s[0].rss / 1024,
                                                                     s[0].hwm / 1024))
        print("  last sample   VmRSS %7.1f MiB  VmHWM %7.1f MiB   growth %+.1f MiB (bound %.0f)"
              % (s[-1].rss / 1024, s[-1].hwm / 1024, growth, self.args.max_growth_mib))
        if len(s) > 2:
            # The log view fills to its capacity in the first seconds; after that it is flat.
            print("  from the second sample on      VmRSS growth %+.1f MiB, VmHWM growth %+.1f MiB"
                  % ((s[-1].rss - s[1].rss) / 1024, (s[-1].hwm - s[1].hwm) / 1024))
        if growth > self.args.max_growth_mib:
            self.fail("VmRSS grew %.1f MiB (bound %.0f MiB)" % (growth, self.args.max_growth_mib))
        seqs = [x.log_seq for x in full if x.log_seq is not None]
        if len(seqs) < 2 or seqs[-1] <= seqs[0]:
            self.fail("the log view showed no new feeder texts while sending (%r)" % seqs)
        print("GUI probes (from the input handed to the X server to its effect seen on the "
              "accessibility bus), ms")
        print("  %-16s %4s %8s %8s %8s   %s" % ("probe", "n", "median", "max", "min",
                                              "median vs stopped"))
        for kind in ("key", "menu"):
            busy = [v * 1000 for v in self.probes[kind + " (sending)"]]
            idle = [v * 1000 for v in self.probes[kind + " (stopped)"]]
            for label, values in ((kind + " (sending)", busy), (kind + " (stopped)", idle)):
                if not values:
                    print("  %-16s %4d" % (label, 0))
                    continue
                ratio = ""
                if values is busy and idle:
                    ratio = "x%.1f" % (statistics.median(busy) / max(statistics.median(idle),
                                                                     0.001))
                print("  %-16s %4d %8.1f %8.1f %8.1f   %s" % (
                    label, len(values), statistics.median(values), max(values), min(values),
                    ratio))
        print("stop (click on \"%s\")" % CHECK_BOX)
        for key, value in self.stop_result.items():
            if isinstance(value, float):
                print("  %-36s %8.1f ms" % (key, value * 1000))
            else:
                print("  %-36s %8d" % (key, value))
        print("exit code %s; settings file %s" % (
            getattr(self, "exit_code", "?"),
            "complete" if not [f for f in self.failures if "settings" in f] else "FAULTY"))


def main():
    args = parse_args()
    executable = soak_executable(args.build)
    if not os.access(executable, os.X_OK):
        print("no executable at %s: build the korvane_soak target first" % executable)
        return 2
    receiver = Receiver(len(PAYLOAD))
    settings = {
        "frmMain": {"AppPositionX": 20, "AppPositionY": 20, "AppWidth": 520, "AppHeight": 420},
        "Logging": {"LogToFile": False},
        "udpClient": {"address": "127.0.0.1", "port": receiver.port, "dataText": DATA_TEXT,
                      "autoSend": True, "sendIntervalMin": 1, "sendIntervalMax": 1,
                      "datagramsPerTickMin": 128, "datagramsPerTickMax": 128, "sendType": 0},
    }
    if args.rate:
        settings["udpClient"].update(sendMode=1, rate=args.rate)
    desktop = Desktop()
    app = Korvane(desktop, executable, settings)
    soak = Soak(args, app, receiver)
    failed = False
    try:
        print("soak: %s, %.0f s, receiver on 127.0.0.1:%d" % (executable, args.seconds,
                                                                 receiver.port), flush=True)
        desktop.start()
        app.start()
        soak.wait_for_sending()
        soak.open_log_window()
        print("sending and logging; log window open", flush=True)
        soak.soak()
        soak.stop_probe()
        soak.idle_probes(3)
        soak.leave(receiver.port)
        soak.report()
    except Exception as e:  # a failed wait, or the driver itself
        failed = True
        print("FAILED: %s: %s" % (type(e).__name__, e), flush=True)
    finally:
        if soak.x is not None:
            soak.x.close()
        app.stop()
        desktop.stop()
        receiver.close()
        if (failed or soak.failures) and app.output_text():
            print("--- application output ---\n" + app.output_text(), flush=True)
        app.remove_folder()
    if failed or soak.failures:
        print("SOAK FAILED: %d check(s)" % len(soak.failures))
        return 1
    print("SOAK PASSED")
    return 0


if __name__ == "__main__":
    parse_args()  # fail fast on bad options, before entering the namespace
    run_isolated(main)
