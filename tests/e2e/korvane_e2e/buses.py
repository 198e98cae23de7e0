"""The test process's own D-Bus session and accessibility bus.

Both are made once per process and last as long as it: this process's accessibility client
stays bound to the first accessibility bus it meets. Programs find the accessibility bus
through the session bus (org.a11y.Bus), so one serves every display the process starts.
"""

import os
import shutil
import subprocess
import tempfile

from .processes import require_tool, start_group, stop_group
from .waiting import wait_until

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

# Nothing of the desktop the tests were started from may be found: no display, no bus.
_FOREIGN = ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_PID",
            "DBUS_SESSION_BUS_WINDOWID", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE")


class Buses:
    """A session bus (its address in this process's environment, so everything started later
    uses it) and, unless left out, the accessibility bus on it. The buses' own home and runtime
    folders hold their sockets and whatever they keep."""

    def __init__(self, accessibility=True):
        self.with_accessibility = accessibility
        self.session = None
        self.accessibility = None
        self.folder = None
        self.address = None

    def start(self):
        require_tool("dbus-daemon")
        if self.with_accessibility:
            require_tool("dbus-send")
            require_tool(LAUNCHER)
        for name in _FOREIGN:
            os.environ.pop(name, None)
        self.folder = tempfile.mkdtemp(prefix="korvane-e2e-buses-")
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, HOME=self.folder, XDG_RUNTIME_DIR=runtime)
        read_end, write_end = os.pipe()
        self.session = start_group(["dbus-daemon", "--session", "--nofork",
                                    "--print-address=%d" % write_end],
                                   env=env, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.address = f.readline().strip()
        if not self.address:
            raise AssertionError("dbus-daemon did not report its address")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.address
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        if not self.with_accessibility:
            return self
        self.accessibility = start_group([LAUNCHER, "--launch-immediately"], env=env)
        wait_until(self._accessibility_bus_registered, 15, "the accessibility bus")
        # The accessibility client (python3-pyatspi), loaded once its bus is there.
        import pyatspi  # noqa: F401
        return self

    def _accessibility_bus_registered(self):
        assert self.accessibility.poll() is None, "at-spi-bus-launcher ended at start"
        reply = subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.a11y.Bus"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True, timeout=10)
        return reply.stdout.split() == ["boolean", "true"]

    def stop(self):
        stop_group(self.accessibility)
        stop_group(self.session)
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
