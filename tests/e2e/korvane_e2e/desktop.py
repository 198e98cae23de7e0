"""A desktop for runs of the program: a display (Xvfb, with openbox as window manager when the
kind asks for one), a home folder with its XDG folders, and a runtime folder of mode 700.

Nothing the desktop's programs keep (caches, recent files, sockets) is shared with another test.
The environment for programs on this desktop is `env`; the buses (buses.py) are the process's
and must be started first.
"""

import os
import shutil
import tempfile

from .display import Openbox, Xvfb

KINDS = ("xvfb", "openbox")  # a bare X server; the same with a window manager


class Desktop:

    def __init__(self, kind="xvfb"):
        if kind not in KINDS:
            raise ValueError("desktop kind %r: one of %s" % (kind, ", ".join(KINDS)))
        self.kind = kind
        self.display = None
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
        self.display = Xvfb().start()
        self.env = dict(os.environ, DISPLAY=self.display.name)
        self._make_home()
        # The runtime folder is apart from the executable's folder, which then holds only what
        # the application writes there.
        self.runtime = tempfile.mkdtemp(prefix="korvane-e2e-runtime-")
        self.env["XDG_RUNTIME_DIR"] = self.runtime
        if self.kind == "openbox":
            self.window_manager = Openbox(self.env).start()
        return self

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
