"""A desktop for runs of the program: a display (Xvfb, with openbox as window manager when the
kind asks for one, or weston for Qt's Wayland platform), a home folder with its XDG folders,
and a runtime folder of mode 700.

Nothing the desktop's programs keep (caches, recent files, sockets) is shared with another test.
The environment for programs on this desktop is `env`; the buses (buses.py) are the process's
and must be started first.
"""

import os
import shutil
import tempfile

from .display import Openbox, Weston, Xvfb

# A bare X server; the same with a window manager; a Wayland compositor and no X server.
KINDS = ("xvfb", "openbox", "weston")


class Desktop:

    def __init__(self, kind="xvfb", size=(1280, 1024)):
        if kind not in KINDS:
            raise ValueError("desktop kind %r: one of %s" % (kind, ", ".join(KINDS)))
        self.kind = kind
        self.size = size
        self.platform = "wayland" if kind == "weston" else "xcb"  # Qt's platform plugin
        self.display = None  # the X server (Xvfb) or the compositor (Weston)
        self.window_manager = None
        self.home = None
        self.runtime = None
        self.env = None

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.stop()
            raise

    def __exit__(self, *failure):
        self.stop()
        return False

    def start(self):
        self.env = dict(os.environ)
        # The tests find controls by their English names: the caller's language is not theirs.
        # A test that wants another language says so in its run's environment.
        for variable in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            self.env.pop(variable, None)
        self.env["LANG"] = "C.UTF-8"
        self._make_home()
        # The runtime folder is apart from the executable's folder, which then holds only what
        # the application writes there.
        self.runtime = tempfile.mkdtemp(prefix="korvane-e2e-runtime-")
        self.env["XDG_RUNTIME_DIR"] = self.runtime
        if self.kind == "weston":
            self._start_weston()
            return self
        self.display = Xvfb(self.size).start()
        self.env["DISPLAY"] = self.display.name
        if self.kind == "openbox":
            self.window_manager = Openbox(self.env).start()
        return self

    def _start_weston(self):
        if self.env.get("LSAN_OPTIONS"):
            # Mesa's EGL drivers, which Qt's Wayland platform loads, keep allocations for the
            # process's life and are unloaded before a sanitizer build's leak check: only a full
            # unwind reaches the library that the suppressions name.
            self.env["LSAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
        self.display = Weston(self.env, self.size).start()
        self.env["WAYLAND_DISPLAY"] = Weston.SOCKET

    def _make_home(self):
        self.home = tempfile.mkdtemp(prefix="korvane-e2e-home-")
        folders = {"XDG_CONFIG_HOME": ".config", "XDG_CACHE_HOME": ".cache",
                   "XDG_DATA_HOME": ".local/share", "XDG_STATE_HOME": ".local/state"}
        self.env["HOME"] = self.home
        for variable, relative in folders.items():
            path = os.path.join(self.home, relative)
            os.makedirs(path, mode=0o700)
            self.env[variable] = path

    def stop(self):
        for part in (self.window_manager, self.display):
            if part is not None:
                part.stop()
        for folder in (self.runtime, self.home):
            if folder is not None:
                shutil.rmtree(folder, ignore_errors=True)
