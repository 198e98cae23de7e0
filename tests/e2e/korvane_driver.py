"""Runs the built Korvane executable the way a user does, for end-to-end tests.

The test process re-executes itself twice: first inside a private network namespace (only the
loopback interface, with routes that keep multicast and broadcast on it), then inside a private
D-Bus session. There it starts its own X server and accessibility bus, copies the executable
into a temporary folder with a prepared settings file beside it, and starts it. Widgets are
found by role and name over the accessibility bus, as a screen reader finds them; clicks and
keystrokes go through the X server (xdotool), as a user's do.

Every wait has a deadline. Exit code 77 means the test was skipped.
"""

import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
STAGE = "KORVANE_E2E_STAGE"
UNSHARE = "/usr/bin/unshare"
PYTHON = "/usr/bin/python3"


def skip(reason):
    print("SKIPPED: " + reason, flush=True)
    sys.exit(SKIP)


def _run(args):
    return subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def run_isolated(main):
    """Runs main() inside a private network namespace and D-Bus session; exits with its code."""
    stage = os.environ.get(STAGE)
    script = os.path.abspath(sys.argv[0])
    if stage is None:
        for flags in (["-n"], ["-r", "-n"]):
            if _run([UNSHARE] + flags + ["true"]) == 0:
                env = dict(os.environ, **{STAGE: "netns"})
                os.execve(UNSHARE, [UNSHARE] + flags + ["--", PYTHON, script] + sys.argv[1:], env)
        skip("no private network namespace can be made here (unshare -n)")
    if stage == "netns":
        _enter_loopback_only_network()
        runner = shutil.which("dbus-run-session")
        if runner is None:
            skip("dbus-run-session is not installed")
        env = dict(os.environ, **{STAGE: "session"})
        os.execve(runner, [runner, "--", PYTHON, script] + sys.argv[1:], env)
    sys.exit(main())


def _enter_loopback_only_network():
    for args in (["ip", "link", "set", "lo", "up"],
                 ["ip", "route", "add", "224.0.0.0/4", "dev", "lo"],
                 ["ip", "route", "add", "255.255.255.255", "dev", "lo"]):
        if _run(args) != 0:
            skip("cannot configure the loopback interface: " + " ".join(args))
    interfaces = [name for _, name in socket.if_nameindex()]
    if interfaces != ["lo"]:
        print("FAILED: the namespace has interfaces %s" % interfaces, flush=True)
        sys.exit(1)


def wait_until(condition, timeout, what):
    """Polls condition() until it returns something true; raises on the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception:  # the accessibility tree changes under our feet while the app works
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(0.05)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Receiver:
    """A UDP socket on 127.0.0.1 or in a multicast group on the loopback interface."""

    def __init__(self, address="127.0.0.1", port=0, group=None):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind((group or address, port))
        if group:
            request = struct.pack("4s4s", socket.inet_aton(group), socket.inet_aton("127.0.0.1"))
            self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, request)
        self.port = self.sock.getsockname()[1]

    def receive(self, timeout=5.0):
        """The next datagram's payload, or None when none comes in time."""
        self.sock.settimeout(timeout)
        try:
            return self.sock.recv(65536)
        except (socket.timeout, BlockingIOError):
            return None

    def drain(self):
        """Every datagram waiting now."""
        got = []
        while True:
            data = self.receive(0.0)
            if data is None:
                return got
            got.append(data)

    def close(self):
        self.sock.close()


class Korvane:
    """One run of the application in a temporary folder, on a private X server."""

    def __init__(self, executable, settings):
        self.folder = tempfile.mkdtemp(prefix="korvane-e2e-")
        self.executable = os.path.join(self.folder, "korvane")
        shutil.copy2(executable, self.executable)
        self.settings_file = os.path.join(self.folder, "korvane.json")
        with open(self.settings_file, "w") as f:
            json.dump(settings, f)
        self.output = os.path.join(self.folder, "output.txt")
        self.xvfb = None
        self.bus = None
        self.app = None
        self.env = None
        self.frame = None

    # --- start and stop -------------------------------------------------------------------

    def start(self):
        for tool in ("Xvfb", "xdotool"):
            if shutil.which(tool) is None:
                skip(tool + " is not installed")
        launcher = "/usr/libexec/at-spi-bus-launcher"
        if not os.access(launcher, os.X_OK):
            skip("at-spi2-core is not installed")
        try:
            import pyatspi  # noqa: F401  (python3-pyatspi)
        except ImportError:
            skip("python3-pyatspi is not installed")

        self._start_xvfb()
        self.bus = subprocess.Popen([launcher, "--launch-immediately"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
        app_env = dict(self.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       XDG_RUNTIME_DIR=self.folder)
        self.started_at = time.monotonic()
        with open(self.output, "w") as out:
            self.app = subprocess.Popen([self.executable], cwd=self.folder, env=app_env,
                                        stdout=out, stderr=subprocess.STDOUT)
        self.frame = wait_until(self._find_frame, 30, "the main window on the accessibility bus")
        return self

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            check(time.monotonic() < deadline, "Xvfb did not report its display in time")
            chunk = os.read(read_end, 16)
            check(chunk, "Xvfb ended before it reported its display")
            number += chunk
        os.close(read_end)
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip())

    def _find_frame(self):
        import pyatspi
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "Korvane":
                for i in range(app.childCount):
                    child = app.getChildAtIndex(i)
                    if child.getRoleName() == "frame" and child.name == "Korvane":
                        return child
        return None

    def wait_exit(self, timeout):
        """Waits for the process to end; returns its exit code."""
        try:
            return self.app.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the application did not end within %.0f s" % timeout)

    def stop(self):
        if self.app is not None and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        for process in (self.bus, self.xvfb):
            if process is not None and process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()

    def remove_folder(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def print_output(self):
        if os.path.exists(self.output):
            with open(self.output, errors="replace") as f:
                text = f.read().strip()
            if text:
                print("--- application output ---\n" + text, flush=True)

    def saved_settings(self):
        with open(self.settings_file) as f:
            return json.load(f)

    # --- finding widgets -------------------------------------------------------------------

    def find(self, role, name=None, within=None, timeout=10):
        """The first showing widget with this role (and name), searched breadth first."""
        import pyatspi

        def matches(a):
            return (a is not None and a.getRoleName() == role
                    and (name is None or a.name == name)
                    and a.getState().contains(pyatspi.STATE_SHOWING))

        root = within or self.frame
        what = "%s %r" % (role, name) if name is not None else role
        return wait_until(lambda: pyatspi.findDescendant(root, matches, True), timeout, what)

    def find_all(self, role, within=None):
        import pyatspi
        return pyatspi.findAllDescendants(within or self.frame,
                                          lambda a: a is not None and a.getRoleName() == role)

    def find_dialog(self, role, name, timeout=10):
        """A top-level window of the application other than the main window."""
        import pyatspi

        def look():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "Korvane":
                    for i in range(app.childCount):
                        child = app.getChildAtIndex(i)
                        if (child.getRoleName() == role and child.name == name and
                                child.getState().contains(pyatspi.STATE_SHOWING)):
                            return child
            return None

        return wait_until(look, timeout, "%s %r" % (role, name))

    def dialog_gone(self, role, name):
        try:
            self.find_dialog(role, name, timeout=0)
            return False
        except AssertionError:
            return True

    def status_line(self):
        """The text of the status line (the second panel of the status bar)."""
        bar = self.find("status bar", "Status line")
        labels = [bar.getChildAtIndex(i) for i in range(bar.childCount)]
        labels = [a for a in labels if a.getRoleName() == "label"]
        labels.sort(key=lambda a: self.extents(a)[0])
        return labels[1].name

    def text_of(self, accessible):
        text = accessible.queryText()
        return text.getText(0, text.characterCount)

    @staticmethod
    def extents(accessible):
        import pyatspi
        e = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    # --- using widgets ---------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool"] + list(args), env=self.env, check=True,
                       stdout=subprocess.DEVNULL, timeout=30)

    def click(self, accessible):
        """A left click in the middle of the widget (there is no window manager: this also
        gives the window the keyboard focus)."""
        x, y, w, h = self.extents(accessible)
        self.xdotool("mousemove", "--sync", str(x + w // 2), str(y + h // 2))
        self.xdotool("click", "1")

    def type_into(self, accessible, text):
        """Replaces the edit's text as a user does: click, select all, type."""
        self.click(accessible)
        wait_until(lambda: self._focused(accessible), 5, "the keyboard focus on " + accessible.name)
        self.xdotool("key", "--clearmodifiers", "ctrl+a")
        if text:
            self.xdotool("type", "--delay", "5", text)
        else:
            self.xdotool("key", "BackSpace")
        wait_until(lambda: self.text_of(accessible) == text, 5,
                   "%r in %s" % (text, accessible.name))

    def choose(self, combo, item):
        """Opens the drop-down list with a click and picks the item by typing it."""
        self.click(combo)
        self.xdotool("type", "--delay", "20", item)
        self.xdotool("key", "Return")
        wait_until(lambda: combo.name == item, 5, "%r chosen in the list" % item)

    def press(self, accessible):
        """The widget's default action (press a button, activate a menu item)."""
        action = accessible.queryAction()
        action.doAction(0)

    @staticmethod
    def _focused(accessible):
        import pyatspi
        return accessible.getState().contains(pyatspi.STATE_FOCUSED)

    def menu(self, menu_name, item_name):
        """Opens a menu of the menu bar with a click and clicks one of its items."""
        menu = self.find("menu item", menu_name, within=self.find("menu bar"))
        self.click(menu)
        item = self.find("menu item", item_name, within=menu)
        wait_until(lambda: self.extents(item)[2] > 0 and self.extents(item)[0] > 0, 5,
                   "the %s menu to open" % menu_name)
        self.click(item)
