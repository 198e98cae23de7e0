"""X servers (Xvfb), the window manager (openbox), connections to them, and the Wayland
compositor (weston)."""

import os
import random
import shutil
import tempfile
import time

from . import namespace
from .processes import require_tool, start_group, stop_group
from .waiting import wait_until


class Xvfb:
    """An X server on a display number of its own, in this process's network namespace."""

    def __init__(self, size=(1280, 1024)):
        self.screen = "%dx%dx24" % size
        self.process = None
        self.name = None  # ":<number>" once started

    def start(self):
        """Servers starting at the same moment race for the lock files in /tmp, which every
        test shares, and the loser ends at once; so the number is drawn at random from a wide
        range, and a server that ends before it is ready is started again on another number."""
        require_tool("Xvfb")
        namespace.use_private_x_socket_folder()
        for _ in range(5):
            number = self._try(random.randrange(100, 30000))
            if number is not None:
                self.name = ":" + number
                return self
        raise AssertionError("Xvfb ended before it reported its display, five times")

    def _try(self, display):
        """Starts Xvfb on `display`; returns the display number it reports once ready, or None
        when it ended first."""
        read_end, write_end = os.pipe()
        # -noreset: by default the server starts over whenever its last client leaves (an
        # application run ending, the accessibility bus letting go), and a client that connects
        # meanwhile is refused ("could not connect to display").
        self.process = start_group(
            ["Xvfb", ":%d" % display, "-displayfd", str(write_end), "-screen", "0", self.screen,
             "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        try:
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline:
                    raise AssertionError("Xvfb did not report its display in time")
                chunk = os.read(read_end, 16)
                if not chunk:
                    self.process.wait()
                    self.process = None
                    return None
                number += chunk
        finally:
            os.close(read_end)
        return number.decode().strip()

    def stop(self):
        stop_group(self.process)


class Openbox:
    """openbox on a display, reading only its own copy of the system configuration; ready once
    it has claimed the screen (the EWMH check window on the root)."""

    def __init__(self, env):
        self.env = env
        self.process = None
        self.config = None

    def start(self):
        require_tool("openbox")
        self.config = tempfile.mkdtemp(prefix="korvane-e2e-openbox-")
        os.makedirs(os.path.join(self.config, "openbox"))
        rc = os.path.join(self.config, "openbox", "rc.xml")
        shutil.copy("/etc/xdg/openbox/rc.xml", rc)
        env = dict(self.env, XDG_CONFIG_HOME=self.config, XDG_CONFIG_DIRS=self.config)
        self.process = start_group(["openbox", "--config-file", rc], env=env)
        from Xlib import X
        d = connect(self.env["DISPLAY"])
        try:
            check_atom = d.intern_atom("_NET_SUPPORTING_WM_CHECK")

            def claimed():
                assert self.process.poll() is None, "openbox ended at start"
                return d.screen().root.get_full_property(check_atom, X.AnyPropertyType)

            wait_until(claimed, 15, "openbox to manage the screen")
        finally:
            d.close()
        return self

    def stop(self):
        stop_group(self.process)
        if self.config is not None:
            shutil.rmtree(self.config, ignore_errors=True)


class Weston:
    """A Wayland compositor (weston, its headless backend) whose socket is in the runtime
    folder of `env` (mode 700, the test's own)."""

    SOCKET = "wayland-korvane"

    def __init__(self, env, size=(1280, 1024)):
        self.env = env
        self.size = size
        self.process = None

    def start(self):
        require_tool("weston")
        self.process = start_group(
            ["weston", "--backend=headless-backend.so", "--socket=" + self.SOCKET,
             "--width=%d" % self.size[0], "--height=%d" % self.size[1], "--no-config",
             "--idle-time=0"], env=self.env)
        path = os.path.join(self.env["XDG_RUNTIME_DIR"], self.SOCKET)

        def listening():
            assert self.process.poll() is None, "weston ended at start"
            return os.path.exists(path)

        wait_until(listening, 15, "weston's socket")
        return self

    def stop(self):
        stop_group(self.process)


def _prefer_abstract_x_socket():
    """python-xlib connects through the socket file in /tmp/.X11-unix when it exists; that
    folder is shared with X servers in other network namespaces, which may use the same display
    number. The abstract socket belongs to this namespace's server, as libxcb (Qt, xdotool)
    prefers it."""
    from Xlib.support import unix_connect
    original = unix_connect._get_unix_socket
    if getattr(original, "abstract_first", False):
        return

    def connect_socket(address):
        if not address.startswith("\0"):
            try:
                return original("\0" + address)
            except OSError:
                pass
        return original(address)

    connect_socket.abstract_first = True
    unix_connect._get_unix_socket = connect_socket


def connect(display_name):
    """An Xlib connection to this namespace's X server `display_name`."""
    from Xlib import display
    _prefer_abstract_x_socket()
    return display.Display(display_name)
